/*
 * Wraps the library's 128-bit XXH3 behind two numbers. `ContentHash` turns those numbers into 32
 * hex digits and back. `ContentHasher` owns a streaming state that `Reset` starts and
 * `Update`/`UpdateZeros` feed, and it counts the bytes fed alongside. `HashOf` hashes one block in
 * a single call. A block hashed by `HashOf` gives the same hash as the same bytes streamed after
 * `Reset`.
 */
#include "platform/content_hash.h"

#include <algorithm>
#include <array>
#include <new>
#include <xxhash.h>

namespace platform {

namespace {

ContentHash FromLibrary(XXH128_hash_t hash) {
    return {.high = hash.high64, .low = hash.low64};
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

std::string ContentHash::Text() const {
    std::string text(32, '0');
    constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // Digit i from the right of each half comes from bits 4i..4i+3, so for high = 0x1F, i = 0
        // puts 'f' at position 15 and i = 1 puts '1' at position 14.
        text[static_cast<std::size_t>(15 - i)] = kDigits[(high >> (4 * i)) & 0xF];
        text[static_cast<std::size_t>(31 - i)] = kDigits[(low >> (4 * i)) & 0xF];
    }
    return text;
}

bool ContentHash::FromText(std::string_view text, ContentHash& hash) {
    if (text.size() != 32) {
        return false;
    }
    ContentHash read;
    for (std::size_t i = 0; i < 32; ++i) {
        const int value = HexValue(text[i]);
        if (value < 0) {
            return false;
        }
        // Digits 0..15 shift into high and 16..31 into low, most significant first. So "…0001" at
        // the end of the text leaves low equal to 1.
        std::uint64_t& half = i < 16 ? read.high : read.low;
        half = (half << 4) | static_cast<std::uint64_t>(value);
    }
    // The output is touched only after all 32 digits have parsed, so a bad text leaves hash as it
    // was.
    hash = read;
    return true;
}

void ContentHasher::FreeState::operator()(XXH3_state_s* state) const {
    XXH3_freeState(state);
}

ContentHasher::ContentHasher() : state_(XXH3_createState()) {
    if (!state_) {
        // Without a state, every later call would have nothing to work on, so construction fails
        // outright.
        throw std::bad_alloc();
    }
    Reset();
}

ContentHasher::~ContentHasher() = default;

void ContentHasher::Reset() {
    XXH3_128bits_reset(state_.get());
    length_ = 0;
}

void ContentHasher::Update(const void* data, std::size_t size) {
    XXH3_128bits_update(state_.get(), data, size);
    length_ += static_cast<std::int64_t>(size);
}

void ContentHasher::UpdateZeros(std::int64_t size) {
    // Feeds holes from one shared 64 KiB block of zeros, so a 150000-byte hole is fed as 65536 +
    // 65536 + 18928. A size of zero or less feeds nothing.
    static constexpr std::array<unsigned char, 65536> kZeros{};
    while (size > 0) {
        const std::size_t part = static_cast<std::size_t>(
            std::min<std::int64_t>(size, static_cast<std::int64_t>(kZeros.size())));
        Update(kZeros.data(), part);
        size -= static_cast<std::int64_t>(part);
    }
}

ContentHash ContentHasher::Digest() const {
    return FromLibrary(XXH3_128bits_digest(state_.get()));
}

ContentHash HashOf(const void* data, std::size_t size) {
    return FromLibrary(XXH3_128bits(data, size));
}

} // namespace platform
