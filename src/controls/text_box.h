#pragma once

#include "controls/label.h"

namespace controls {

// A one-line edit box. Change runs for every change of the text, typed or set by code;
// a locked box refuses the user's typing but not the program's.
class TextBox : public Control {
  public:
    TextBox(std::string name, Rect place, std::string text = {})
        : Control(std::move(name), place), text_(std::move(text)) {}

    const std::string& text() const { return text_; }
    void setText(std::string text);

    bool locked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment alignment) { alignment_ = alignment; }

    // The user replaces the text. Returns false when the box refused (locked or disabled).
    bool type(std::string text);

    Event<> Change;

  private:
    std::string text_;
    bool locked_ = false;
    TextAlignment alignment_ = TextAlignment::Left;
};

}  // namespace controls
