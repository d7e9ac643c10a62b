#include "controls/text_box.h"

namespace controls {

void TextBox::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    Change.raise();
}

bool TextBox::type(std::string text) {
    if (locked_ || !enabled()) return false;
    setText(std::move(text));
    return true;
}

}  // namespace controls
