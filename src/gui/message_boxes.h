#pragma once

#include <QWidget>
#include <functional>

#include "controls/message_box.h"

namespace gui {

// Message boxes on screen, with the buttons, icon and title asked for; a box without a
// title of its own bears the program's title.
class QtMessageBoxes : public controls::MessageBoxes {
  public:
    controls::MessageAnswer show(const std::string& text, const std::string& title,
                                 controls::MessageButtons buttons,
                                 controls::MessageIcon icon) override;

    // Run before a box opens: the windows show what the command did so far.
    std::function<void()> beforeShow;
};

// Line breaks as the program writes them (a carriage return alone, or with a line feed)
// turned into the ones Qt shows.
QString messageText(const std::string& text);

}  // namespace gui
