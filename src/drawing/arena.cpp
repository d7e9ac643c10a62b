#include "drawing/arena.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace drawing {

namespace {

// Blocks grow from a page to this, so that a small drawing takes little and a large one few
// blocks.
constexpr std::size_t LargestBlock = std::size_t{1} << 20;
// Large blocks a thread keeps for its next arenas. None under AddressSanitizer, so that an
// entity used after its drawing has gone is caught there as a use of freed memory.
#if defined(__SANITIZE_ADDRESS__)
#define PINMARK_ARENA_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PINMARK_ARENA_CHECKED 1
#endif
#endif
#ifdef PINMARK_ARENA_CHECKED
constexpr std::size_t KeptBlocks = 0;
#else
constexpr std::size_t KeptBlocks = 16;
#endif

// Set once the thread's kept blocks are gone (the thread is ending): arenas ended after that
// give their blocks back directly.
thread_local bool keptGone = false;

struct Kept {
    unsigned char* blocks[KeptBlocks > 0 ? KeptBlocks : 1];
    std::size_t count = 0;
    ~Kept() {
        keptGone = true;
        while (count > 0)
            ::operator delete(blocks[--count]);
    }
};

Kept* kept() {
    if (keptGone || KeptBlocks == 0) return nullptr;
    thread_local Kept blocks;
    return &blocks;
}

}  // namespace

void Arena::grow(std::size_t size) {
    unsigned char* block = nullptr;
    std::size_t bytes = std::max(nextCapacity_, Header + size);
    if (Kept* k = kept(); k && k->count > 0 && Header + size <= LargestBlock) {
        block = k->blocks[--k->count];
        bytes = LargestBlock;
    } else {
        block = static_cast<unsigned char*>(::operator new(bytes));
    }
    std::memcpy(block, &block_, sizeof block_);
    std::memcpy(block + sizeof block_, &bytes, sizeof bytes);
    block_ = block;
    used_ = 0;
    capacity_ = bytes - Header;
    nextCapacity_ = std::min(std::max(nextCapacity_, bytes) * 2, LargestBlock);
}

Arena::~Arena() {
    while (block_) {
        unsigned char* previous;
        std::size_t bytes;
        std::memcpy(&previous, block_, sizeof previous);
        std::memcpy(&bytes, block_ + sizeof previous, sizeof bytes);
        Kept* k = bytes == LargestBlock ? kept() : nullptr;
        if (k && k->count + 1 <= KeptBlocks)
            k->blocks[k->count++] = block_;
        else
            ::operator delete(block_);
        block_ = previous;
    }
}

}  // namespace drawing
