#include "controls/image_list.h"

#include "controls/collection_errors.h"

namespace controls {

ListImage& ListImages::add(std::string picture, std::string key) {
    images_.push_back(std::make_unique<ListImage>(count() + 1, std::move(key), std::move(picture)));
    return *images_.back();
}

ListImage& ListImages::item(int index) {
    if (!contains(index)) throwIndexOutOfBounds("ListImages", index);
    return *images_[static_cast<std::size_t>(index - 1)];
}

const ListImage& ListImages::item(int index) const {
    return const_cast<ListImages*>(this)->item(index);
}

}  // namespace controls
