// The hash of a file's contents that the index of a backup keeps: XXH3 with
// 128 bits, fed as the data passes, so that nothing is read twice for it.
//
// This is the only place that sees the hashing library; the rest of the
// program knows a hash as two numbers and its text. The hash finds damage
// and changes, not tampering by someone who means it: it is no cryptographic
// hash, and nothing may treat it as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct XXH3_state_s;

namespace platform {

struct ContentHash {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    friend bool operator==(const ContentHash&, const ContentHash&) = default;
    // As 32 lower-case hex digits, the high half first (the library's own
    // canonical form, so that its command-line tool names the same hash).
    std::string Text() const;
    // From its text; false for anything but 32 hex digits.
    static bool FromText(std::string_view text, ContentHash& hash);
};

class ContentHasher {
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;

    // Starts a new hash; whatever was fed before is forgotten.
    void Reset();
    void Update(const void* data, std::size_t size);
    // size zero bytes, as a hole in a sparse file reads.
    void UpdateZeros(std::int64_t size);
    // The hash of everything fed since Reset; feeding may go on after it.
    ContentHash Digest() const;
    // How many bytes were fed since Reset.
    std::int64_t Length() const { return length_; }

private:
    struct FreeState {
        void operator()(XXH3_state_s* state) const;
    };
    std::unique_ptr<XXH3_state_s, FreeState> state_;
    std::int64_t length_ = 0;
};

// The hash of one block held in memory.
ContentHash HashOf(const void* data, std::size_t size);

} // namespace platform
