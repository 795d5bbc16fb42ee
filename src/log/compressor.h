// The block compression of log files.
//
// A block's data is a stream of literals and 3-byte copy codes. A code copies
// 3 to 130 bytes from an absolute position of the block's own output, so each
// block decodes on its own. Bytes 0xA0-0xAF start codes; a literal byte of
// that range is written as an escape code (position 8191) followed by the
// byte. Nothing but the log file format uses this compression.
//
// The encoder's choice of match is part of the format as other writers
// produce it: at every step the window is searched from position 0 upward,
// the longest match wins (the earliest on equal length), and after each hit
// of length L the search continues L positions further on. This class gives
// exactly that result, but visits only the positions whose next three bytes
// equal the input's.
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <memory>

class bvxCompressor {
public:
    // A window holds at most 8191 bytes before a step, plus one code's 130.
    static constexpr int kWindowLimit = 8191;
    static constexpr int kMaxMatch = 130;
    static constexpr int kBufferSize = kWindowLimit + kMaxMatch; // 8321
    static constexpr int kEscapePosition = 8191;
    // Add's answer when the block cannot take the input.
    static constexpr platform::ErrorCode kBlockFull = 8;

    bvxCompressor();
    ~bvxCompressor();
    bvxCompressor(const bvxCompressor&) = delete;
    bvxCompressor& operator=(const bvxCompressor&) = delete;

    // Empties the block. fails: 14
    platform::ErrorCode Reset();

    // Appends input to the block. 8 when the block is full (its window or its
    // output budget is used up): the call is then undone entirely.
    // fails: 8, 14
    platform::ErrorCode Add(const std::uint8_t* bytes, int count);

    const std::uint8_t* Output() const { return output_.get(); }
    int OutputSize() const { return outputSize_; }
    int InputSize() const { return inputTotal_; }

    // Decodes one block's data into output (capacity bytes); produced receives
    // the number of bytes decoded. 13: the data are not a valid stream; 122:
    // the output area is too small.
    // fails: 13, 122
    static platform::ErrorCode Expand(std::uint8_t* output, int capacity, int& produced,
                                      const std::uint8_t* input, int count);

private:
    static constexpr std::int16_t kNoPosition = -1;

    bool EnsureBuffers();
    void IndexPositionsUpTo(int windowSize);
    void UnindexPositionsFrom(int position);
    void FindMatch(const std::uint8_t* input, int left, int& bestLength, int& bestPosition) const;
    void EmitLiteral(std::uint8_t byte);
    void EmitCopy(int length, int position);

    std::unique_ptr<std::uint8_t[]> window_;
    std::unique_ptr<std::uint8_t[]> output_;
    // Positions with equal three-byte prefixes, in ascending order: per hash
    // bucket the first and last position, per position the next and the
    // previous one. A bucket counts only when its stamp equals the current
    // generation, so that emptying the block does not clear the table.
    struct Bucket {
        std::uint32_t stamp;
        std::int16_t first;
        std::int16_t last;
    };
    std::unique_ptr<Bucket[]> buckets_;
    std::unique_ptr<std::int16_t[]> next_;
    std::unique_ptr<std::int16_t[]> previous_;
    std::uint32_t generation_ = 0;
    int indexed_ = 0; // positions below this are in the chains
    int windowUsed_ = 0;
    int outputSize_ = 0;
    int budget_ = 0;
    int inputTotal_ = 0;
};
