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
    first_.reset(new (std::nothrow) std::int16_t[kHashSize]);
    last_.reset(new (std::nothrow) std::int16_t[kHashSize]);
    stamp_.reset(new (std::nothrow) std::uint32_t[kHashSize]());
    next_.reset(new (std::nothrow) std::int16_t[kBufferSize]);
    if (!window_ || !output_ || !first_ || !last_ || !stamp_ || !next_) {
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
        std::memset(stamp_.get(), 0, sizeof(std::uint32_t) << kHashBits);
        generation_ = 1;
    }
    return platform::kErrorSuccess;
}

static std::uint32_t HashOf(std::uint32_t key, int bits) {
    return (key * 2654435761u) >> (32 - bits);
}

// A position joins the chains once the two bytes after it are in the window,
// so its key is the window's own three bytes from there on.
void bvxCompressor::IndexPositionsUpTo(int windowSize) {
    for (int position = indexed_; position + 2 < windowSize; ++position) {
        const std::uint32_t hash = HashOf(KeyAt(window_.get() + position), kHashBits);
        next_[position] = kNoPosition;
        if (stamp_[hash] != generation_) {
            stamp_[hash] = generation_;
            first_[hash] = static_cast<std::int16_t>(position);
        } else {
            next_[last_[hash]] = static_cast<std::int16_t>(position);
        }
        last_[hash] = static_cast<std::int16_t>(position);
        indexed_ = position + 1;
    }
}

void bvxCompressor::RebuildIndex() {
    if (++generation_ == 0) {
        std::memset(stamp_.get(), 0, sizeof(std::uint32_t) << kHashBits);
        generation_ = 1;
    }
    indexed_ = 0;
    IndexPositionsUpTo(windowUsed_);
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
    const std::uint32_t hash = HashOf(key, kHashBits);
    if (stamp_[hash] != generation_) {
        return;
    }
    const std::uint8_t* window = window_.get();
    int resume = 0;
    for (int position = first_[hash]; position != kNoPosition; position = next_[position]) {
        if (position < resume) {
            continue;
        }
        const int room = windowUsed_ - position;
        // No later hit can be longer than what is already found.
        if (room <= bestLength) {
            break;
        }
        if (KeyAt(window + position) != key) {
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
        outputSize_ = savedOutput;
        budget_ = savedBudget;
        windowUsed_ = savedWindow;
        RebuildIndex();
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
