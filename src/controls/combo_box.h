#pragma once

#include <vector>

#include "controls/control.h"

namespace controls {

// A drop-down list that offers a choice only (no typing). Indices count from 0; -1 is no
// selection. Selecting an entry, by the user or by code, raises Click.
class ComboBox : public Control {
  public:
    ComboBox(std::string name, Rect place) : Control(std::move(name), place) {}

    void addItem(std::string item) { items_.push_back(std::move(item)); }
    int listCount() const { return static_cast<int>(items_.size()); }
    const std::string& list(int index) const;
    void clear();

    int listIndex() const { return listIndex_; }
    // Throws automation::Error for an index outside -1 ... listCount() - 1.
    void setListIndex(int index);
    // The selected entry's text; empty when nothing is selected.
    std::string text() const;

    // The user picks an entry; a disabled list does nothing.
    void choose(int index) {
        if (enabled()) setListIndex(index);
    }

    Event<> Click;

  private:
    std::vector<std::string> items_;
    int listIndex_ = -1;
};

}  // namespace controls
