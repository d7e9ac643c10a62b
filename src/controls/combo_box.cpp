#include "controls/combo_box.h"

#include "controls/collection_errors.h"

namespace controls {

const std::string& ComboBox::list(int index) const {
    if (index < 0 || index >= listCount())
        throwInvalidValue("List", "no entry " + std::to_string(index));
    return items_[static_cast<std::size_t>(index)];
}

void ComboBox::clear() {
    items_.clear();
    listIndex_ = -1;
}

void ComboBox::setListIndex(int index) {
    if (index < -1 || index >= listCount()) {
        throwInvalidValue("ListIndex", "no entry " + std::to_string(index));
    }
    listIndex_ = index;
    Click.raise();
}

std::string ComboBox::text() const {
    return listIndex_ < 0 ? std::string() : items_[static_cast<std::size_t>(listIndex_)];
}

}  // namespace controls
