#pragma once

#include <memory>
#include <string>
#include <vector>

namespace controls {

// One picture of an image list. The picture is named, not drawn: the window layer maps the
// name to an icon.
class ListImage {
  public:
    ListImage(int index, std::string key, std::string picture)
        : index_(index), key_(std::move(key)), picture_(std::move(picture)) {}

    int index() const { return index_; }
    const std::string& key() const { return key_; }
    const std::string& picture() const { return picture_; }

  private:
    int index_;
    std::string key_;
    std::string picture_;
};

// The pictures of an image list, by index from 1.
class ListImages {
  public:
    int count() const { return static_cast<int>(images_.size()); }
    ListImage& add(std::string picture, std::string key = {});
    // Throws automation::Error for an index outside 1 … count.
    ListImage& item(int index);
    const ListImage& item(int index) const;
    bool contains(int index) const { return index >= 1 && index <= count(); }
    void clear() { images_.clear(); }

  private:
    std::vector<std::unique_ptr<ListImage>> images_;
};

// An image list, as attached to a tree view.
class ImageList {
  public:
    ListImages& listImages() { return images_; }
    const ListImages& listImages() const { return images_; }

  private:
    ListImages images_;
};

}  // namespace controls
