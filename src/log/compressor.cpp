#include "log/compressor.h"

#include <bit>
#include <cstring>
#include <new>

using platform::ErrorCode;

namespace {

constexpr std::uint8_t kCodeMask = 0xF0;
constexpr std::uint8_t kCodeMark = 0xA0;

bool StartsCode(std::uint8_t byte) {
    return (byte & kCodeMask) == kCodeMark;
}

std::uint32_t KeyAt(const std::uint8_t* bytes) {
    return bytes[0] | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16);
}

// The key of a window position; the window has spare bytes to read past.
std::uint32_t WindowKeyAt(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value & 0xFFFFFF;
}

// 8192 buckets keep the table small enough to stay in the first-level cache.
constexpr int kHashBits = 13;

std::uint32_t HashOf(std::uint32_t key) {
    return (key * 2654435761u) >> (32 - kHashBits);
}

std::uint64_t Load64(const std::uint8_t* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The number of equal leading bytes, at most limit.
int CommonLength(const std::uint8_t* a, const std::uint8_t* b, int limit) {
    int length = 0;
    while (length + 8 <= limit) {
        const std::uint64_t difference = Load64(a + length) ^ Load64(b + length);
        if (difference != 0) {
            return length + std::countr_zero(difference) / 8;
        }
        length += 8;
    }
    while (length < limit && a[length] == b[length]) {
        ++length;
    }
    return length;
}

} // namespace

bvxCompressor::bvxCompressor() = default;
bvxCompressor::~bvxCompressor() = default;

bool bvxCompressor::EnsureBuffers() {
    if (window_) {
        return true;
    }
    constexpr int kHashSize = 1 << kHashBits;
    // Eight spare bytes let the match measure read whole words near the end.
    window_.reset(new (std::nothrow) std::uint8_t[kBufferSize + 8]());
    output_.reset(new (std::nothrow) std::uint8_t[kBufferSize]());
    buckets_.reset(new (std::nothrow) Bucket[kHashSize]());
    next_.reset(new (std::nothrow) std::int16_t[kBufferSize]);
    previous_.reset(new (std::nothrow) std::int16_t[kBufferSize]);
    if (!window_ || !output_ || !buckets_ || !next_ || !previous_) {
        window_.reset();
        return false;
    }
    return true;
}

ErrorCode bvxCompressor::Reset() {
    if (!EnsureBuffers()) {
        return platform::kErrorOutOfMemory;
    }
    windowUsed_ = 0;
    outputSize_ = 0;
    inputTotal_ = 0;
    budget_ = kBufferSize - kMaxMatch;
    indexed_ = 0;
    if (++generation_ == 0) {
        for (int i = 0; i < (1 << kHashBits); ++i) {
            buckets_[i].stamp = 0;
        }
        generation_ = 1;
    }
    return platform::kErrorSuccess;
}

// A position joins the chains once the two bytes after it are in the window,
// so its key is the window's own three bytes from there on.
void bvxCompressor::IndexPositionsUpTo(int windowSize) {
    const std::uint8_t* window = window_.get();
    Bucket* buckets = buckets_.get();
    std::int16_t* next = next_.get();
    std::int16_t* previous = previous_.get();
    const std::uint32_t generation = generation_;
    for (int position = indexed_; position + 2 < windowSize; ++position) {
        Bucket& bucket = buckets[HashOf(WindowKeyAt(window + position))];
        const auto at = static_cast<std::int16_t>(position);
        next[position] = kNoPosition;
        if (bucket.stamp != generation) {
            bucket.stamp = generation;
            bucket.first = at;
            previous[position] = kNoPosition;
        } else {
            next[bucket.last] = at;
            previous[position] = bucket.last;
        }
        bucket.last = at;
    }
    if (windowSize - 2 > indexed_) {
        indexed_ = windowSize - 2;
    }
}

// Takes the newest positions out of the chains again, newest first, so that
// each one is the last of its chain when it goes.
void bvxCompressor::UnindexPositionsFrom(int position) {
    for (int p = indexed_ - 1; p >= position; --p) {
        Bucket& bucket = buckets_[HashOf(WindowKeyAt(window_.get() + p))];
        const std::int16_t before = previous_[p];
        if (before == kNoPosition) {
            bucket.stamp = 0;
        } else {
            next_[before] = kNoPosition;
            bucket.last = before;
        }
    }
    if (position < indexed_) {
        indexed_ = position;
    }
}

// The hits are visited in ascending order and a hit of length L hides the
// next L - 1 positions, so the result is the one a scan of every position
// gives. Positions in the last two window bytes can only match two bytes, so
// they never decide anything and are not indexed yet.
void bvxCompressor::FindMatch(const std::uint8_t* input, int left, int& bestLength,
                              int& bestPosition) const {
    bestLength = 0;
    bestPosition = 0;
    if (left < 3) {
        return;
    }
    const std::uint32_t key = KeyAt(input);
    const Bucket& bucket = buckets_[HashOf(key)];
    if (bucket.stamp != generation_) {
        return;
    }
    const std::uint8_t* window = window_.get();
    const std::int16_t* next = next_.get();
    const int used = windowUsed_;
    int resume = 0;
    for (int position = bucket.first; position != kNoPosition; position = next[position]) {
        if (position < resume) {
            continue;
        }
        const int room = used - position;
        // No later hit can be longer than what is already found.
        if (room <= bestLength) {
            break;
        }
        if (WindowKeyAt(window + position) != key) {
            continue;
        }
        const int length = CommonLength(window + position, input, left < room ? left : room);
        if (length > bestLength) {
            bestLength = length;
            bestPosition = position;
            if (length == left) {
                break;
            }
        }
        resume = position + length;
    }
}

void bvxCompressor::EmitLiteral(std::uint8_t byte) {
    if (StartsCode(byte)) {
        output_[outputSize_++] = byte;
        output_[outputSize_++] = 0xFF;
        output_[outputSize_++] = 0xFF;
        output_[outputSize_++] = byte;
        budget_ -= 4;
    } else {
        output_[outputSize_++] = byte;
        budget_ -= 1;
    }
}

void bvxCompressor::EmitCopy(int length, int position) {
    const int field = length - 3;
    output_[outputSize_++] = static_cast<std::uint8_t>(kCodeMark | (field & 0x0F));
    output_[outputSize_++] = static_cast<std::uint8_t>(((field >> 4) << 5) | (position & 0x1F));
    output_[outputSize_++] = static_cast<std::uint8_t>(position >> 5);
    budget_ -= 3;
}

ErrorCode bvxCompressor::Add(const std::uint8_t* bytes, int count) {
    if (count <= 0) {
        return platform::kErrorSuccess;
    }
    if (!window_ && Reset() != platform::kErrorSuccess) {
        return platform::kErrorOutOfMemory;
    }
    const int savedOutput = outputSize_;
    const int savedBudget = budget_;
    const int savedWindow = windowUsed_;
    const int savedIndexed = indexed_;

    int consumed = 0;
    while (consumed < count && windowUsed_ <= kWindowLimit && budget_ > 0) {
        const std::uint8_t* input = bytes + consumed;
        int length;
        int position;
        FindMatch(input, count - consumed, length, position);
        if (length < 3) {
            EmitLiteral(*input);
            window_[windowUsed_++] = *input;
            consumed += 1;
        } else {
            // A code at the escape position must not read as the escape.
            const int cap = position == kEscapePosition ? kMaxMatch - 1 : kMaxMatch;
            if (length > cap) {
                length = cap;
            }
            EmitCopy(length, position);
            std::memcpy(window_.get() + windowUsed_, input, length);
            windowUsed_ += length;
            consumed += length;
        }
        IndexPositionsUpTo(windowUsed_);
    }
    if (consumed < count) {
        UnindexPositionsFrom(savedIndexed);
        outputSize_ = savedOutput;
        budget_ = savedBudget;
        windowUsed_ = savedWindow;
        return kBlockFull;
    }
    inputTotal_ += count;
    return platform::kErrorSuccess;
}

ErrorCode bvxCompressor::Expand(std::uint8_t* output, int capacity, int& produced,
                                const std::uint8_t* input, int count) {
    produced = 0;
    if (count <= 0) {
        return platform::kErrorSuccess;
    }
    if (capacity <= 0) {
        return platform::kErrorInsufficientBuffer;
    }
    int read = 0;
    while (read < count && produced < capacity) {
        const std::uint8_t byte = input[read];
        if (!StartsCode(byte)) {
            output[produced++] = byte;
            ++read;
            continue;
        }
        if (count - read < 3) {
            return platform::kErrorInvalidData;
        }
        const std::uint8_t b1 = input[read + 1];
        const std::uint8_t b2 = input[read + 2];
        const int field = ((b1 >> 5) << 4) | (byte & 0x0F);
        const int position = (b2 << 5) | (b1 & 0x1F);
        read += 3;
        // Writers put the literal's own byte into the escape's first byte
        // (A7 FF FF A7), so the position alone marks the escape.
        if (position == kEscapePosition) {
            if (read >= count) {
                return platform::kErrorInvalidData;
            }
            output[produced++] = input[read++];
            continue;
        }
        const int length = field + 3;
        if (capacity - produced < length) {
            return platform::kErrorInsufficientBuffer;
        }
        if (position + length > produced) {
            return platform::kErrorInvalidData;
        }
        std::memcpy(output + produced, output + position, length);
        produced += length;
    }
    if (read < count) {
        return platform::kErrorInsufficientBuffer;
    }
    return platform::kErrorSuccess;
}
