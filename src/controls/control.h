#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace controls {

// A colour as the window controls take it: red, green and blue from 0 to 255.
struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color BlackText{0, 0, 0};

// Place and size in twips. For a control inside a frame the place is relative to the frame.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Handlers of one event, run in the order they were connected.
template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;
    void connect(Handler handler) { handlers_.push_back(std::move(handler)); }
    void raise(Args... args) const {
        for (const auto& handler : handlers_)
            handler(args...);
    }

  private:
    std::vector<Handler> handlers_;
};

// What every window control has: its name, its place, and whether it is enabled and shown.
// A disabled control ignores the user: its user-side entry points do nothing.
class Control {
  public:
    Control(std::string name, Rect place) : name_(std::move(name)), place_(place) {}
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    const std::string& name() const { return name_; }
    const Rect& place() const { return place_; }
    void setPlace(Rect place) { place_ = place; }
    // The frame the control sits in; empty for a control placed directly on the window.
    const std::string& container() const { return container_; }
    void setContainer(std::string frame) { container_ = std::move(frame); }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }

    // The keyboard focus leaves the control: its Validate event runs. Returns false when a
    // handler kept the focus.
    bool loseFocus() {
        bool cancel = false;
        Validate.raise(cancel);
        return !cancel;
    }

    Event<bool&> Validate;

  private:
    std::string name_;
    Rect place_;
    std::string container_;
    bool enabled_ = true;
    bool visible_ = true;
};

}  // namespace controls
