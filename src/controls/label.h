#pragma once

#include "controls/control.h"

namespace controls {

enum class TextAlignment : std::uint8_t { Left, Right, Center };

// A caption the user cannot edit. Clicking it raises Click.
class Label : public Control {
  public:
    Label(std::string name, Rect place, std::string caption)
        : Control(std::move(name), place), caption_(std::move(caption)) {}

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { caption_ = std::move(caption); }

    bool singleBorder() const { return singleBorder_; }
    void setSingleBorder(bool on) { singleBorder_ = on; }
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool on) { wordWrap_ = on; }
    Color foreColor() const { return foreColor_; }
    void setForeColor(Color color) { foreColor_ = color; }
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment alignment) { alignment_ = alignment; }
    bool bold() const { return bold_; }
    void setBold(bool on) { bold_ = on; }

    // The user clicks the label.
    void click() {
        if (enabled()) Click.raise();
    }

    Event<> Click;

  private:
    std::string caption_;
    bool singleBorder_ = false;
    bool wordWrap_ = false;
    Color foreColor_ = BlackText;
    TextAlignment alignment_ = TextAlignment::Left;
    bool bold_ = false;
};

// A titled group box; the controls inside it are placed relative to it.
class Frame : public Control {
  public:
    Frame(std::string name, Rect place, std::string caption)
        : Control(std::move(name), place), caption_(std::move(caption)) {}

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { caption_ = std::move(caption); }

  private:
    std::string caption_;
};

}  // namespace controls
