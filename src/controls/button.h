#pragma once

#include <vector>

#include "controls/control.h"

namespace controls {

// A push button.
class Button : public Control {
  public:
    Button(std::string name, Rect place, std::string caption)
        : Control(std::move(name), place), caption_(std::move(caption)) {}

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { caption_ = std::move(caption); }

    // The user presses the button; a disabled one does nothing.
    void click() {
        if (enabled()) Click.raise();
    }

    Event<> Click;

  private:
    std::string caption_;
};

// A check box: 0 unticked, 1 ticked, 2 greyed.
class CheckBox : public Control {
  public:
    static constexpr int Unchecked = 0;
    static constexpr int Checked = 1;
    static constexpr int Grayed = 2;

    CheckBox(std::string name, Rect place, std::string caption, int value = Unchecked)
        : Control(std::move(name), place), caption_(std::move(caption)), value_(value) {}

    const std::string& caption() const { return caption_; }
    int value() const { return value_; }
    bool checked() const { return value_ != Unchecked; }
    // Setting a new value by code raises Click, as the user's click does.
    void setValue(int value) {
        if (value == value_) return;
        value_ = value;
        Click.raise();
    }

    // The user clicks: ticks an unticked box, unticks the others.
    void click() {
        if (!enabled()) return;
        setValue(value_ == Unchecked ? Checked : Unchecked);
    }

    Event<> Click;

  private:
    std::string caption_;
    int value_;
};

// An option button; the buttons of one group exclude each other.
class OptionButton : public Control {
  public:
    OptionButton(std::string name, Rect place, std::string caption)
        : Control(std::move(name), place), caption_(std::move(caption)) {}

    const std::string& caption() const { return caption_; }
    bool value() const { return value_; }
    // Selecting a button clears the others of its group and raises its Click.
    void setValue(bool value) {
        if (value == value_) return;
        value_ = value;
        if (!value) return;
        for (OptionButton* other : group_)
            if (other != this) other->value_ = false;
        Click.raise();
    }

    // The buttons that exclude each other; every member gets the same list.
    static void group(std::vector<OptionButton*> members) {
        for (OptionButton* member : members)
            member->group_ = members;
    }

    void click() {
        if (enabled()) setValue(true);
    }

    Event<> Click;

  private:
    std::string caption_;
    bool value_ = false;
    std::vector<OptionButton*> group_;
};

}  // namespace controls
