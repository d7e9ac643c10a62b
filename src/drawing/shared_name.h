#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace drawing {

// A name that many objects of a drawing carry (a layer, a text style, a block): each text is
// held once in the process, and an object keeps only a pointer to it. Reads and assigns as
// text.
class SharedName {
  public:
    SharedName() : text_(&emptyText()) {}
    SharedName(std::string_view text) : text_(&intern(text)) {}
    SharedName(const char* text) : SharedName(std::string_view(text)) {}
    SharedName(const std::string& text) : SharedName(std::string_view(text)) {}

    const std::string& str() const { return *text_; }
    operator const std::string&() const { return *text_; }
    operator std::string_view() const { return *text_; }
    bool empty() const { return text_->empty(); }
    std::size_t size() const { return text_->size(); }
    const char* c_str() const { return text_->c_str(); }

    // Equal texts are the same text.
    friend bool operator==(const SharedName& a, const SharedName& b) { return a.text_ == b.text_; }
    friend bool operator==(const SharedName& a, std::string_view b) { return *a.text_ == b; }
    friend bool operator==(const SharedName& a, const std::string& b) { return *a.text_ == b; }
    friend bool operator==(const SharedName& a, const char* b) { return *a.text_ == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedName& n) {
        return out << *n.text_;
    }

  private:
    static const std::string& emptyText();
    static const std::string& intern(std::string_view text);

    const std::string* text_;
};

}  // namespace drawing
