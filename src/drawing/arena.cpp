#include "drawing/arena.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace drawing {

namespace {
// Blocks grow from a page to this, so that a small drawing takes little and a large one few
// blocks.
constexpr std::size_t LargestBlock = std::size_t{1} << 20;
}  // namespace

void Arena::grow(std::size_t size) {
    const std::size_t capacity = std::max(nextCapacity_ - Header, size);
    auto* block = static_cast<unsigned char*>(::operator new(Header + capacity));
    std::memcpy(block, &block_, sizeof block_);
    block_ = block;
    used_ = 0;
    capacity_ = capacity;
    nextCapacity_ = std::min(nextCapacity_ * 2, LargestBlock);
}

Arena::~Arena() {
    while (block_) {
        unsigned char* previous;
        std::memcpy(&previous, block_, sizeof previous);
        ::operator delete(block_);
        block_ = previous;
    }
}

}  // namespace drawing
