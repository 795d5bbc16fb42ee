// A plain reading of the block compression: every step scans the whole
// window from position 0. The program's compressor must give the same bytes.
#pragma once

#include <cstdint>
#include <vector>

class ReferenceCompressor {
public:
    // 0, or 8 when the block is full (the call is undone).
    int Add(const std::uint8_t* bytes, int count) {
        if (count <= 0) {
            return 0;
        }
        const std::size_t savedOutput = output_.size();
        const int savedBudget = budget_;
        const std::size_t savedWindow = window_.size();
        const std::vector<std::int64_t> savedKeys = keys_;
        CompleteKeys(bytes, count);
        int i = 0;
        while (i < count && window_.size() <= 8191 && budget_ > 0) {
            const int left = count - i;
            int best = 0;
            int bestPosition = 0;
            if (left >= 3) {
                const std::int64_t key = bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16);
                const int used = static_cast<int>(window_.size());
                for (int p = 0; p < used;) {
                    if (keys_[p] != key) {
                        ++p;
                        continue;
                    }
                    const int limit = std::min(left, used - p);
                    int length = 0;
                    while (length < limit && window_[p + length] == bytes[i + length]) {
                        ++length;
                    }
                    if (length > best) {
                        best = length;
                        bestPosition = p;
                    }
                    p += length > 0 ? length : 1;
                }
            }
            if (best < 3) {
                const std::uint8_t b = bytes[i];
                if ((b & 0xF0) == 0xA0) {
                    output_.insert(output_.end(), {b, 0xFF, 0xFF, b});
                    budget_ -= 4;
                } else {
                    output_.push_back(b);
                    budget_ -= 1;
                }
                Enter(bytes, count, i, 1);
                i += 1;
            } else {
                int length = std::min(best, bestPosition == 8191 ? 129 : 130);
                const int field = length - 3;
                output_.push_back(static_cast<std::uint8_t>(0xA0 | (field & 0x0F)));
                output_.push_back(
                    static_cast<std::uint8_t>(((field >> 4) << 5) | (bestPosition & 0x1F)));
                output_.push_back(static_cast<std::uint8_t>(bestPosition >> 5));
                budget_ -= 3;
                Enter(bytes, count, i, length);
                i += length;
            }
        }
        if (i < count) {
            output_.resize(savedOutput);
            budget_ = savedBudget;
            window_.resize(savedWindow);
            keys_ = savedKeys;
            return 8;
        }
        inputTotal_ += count;
        return 0;
    }

    void Reset() {
        output_.clear();
        window_.clear();
        keys_.clear();
        budget_ = 8321 - 130;
        inputTotal_ = 0;
    }

    const std::vector<std::uint8_t>& Output() const { return output_; }
    int InputSize() const { return inputTotal_; }

private:
    // A key is the byte and the two input bytes after it. Where the input
    // ended before them, the next call's first bytes complete it.
    static constexpr std::int64_t kIncomplete = -1;

    void Enter(const std::uint8_t* bytes, int count, int from, int length) {
        for (int j = from; j < from + length; ++j) {
            window_.push_back(bytes[j]);
            keys_.push_back(j + 2 < count ? bytes[j] | (bytes[j + 1] << 8) | (bytes[j + 2] << 16)
                                          : kIncomplete);
        }
    }

    void CompleteKeys(const std::uint8_t* bytes, int count) {
        const int used = static_cast<int>(window_.size());
        for (int p = std::max(0, used - 2); p < used; ++p) {
            if (keys_[p] != kIncomplete) {
                continue;
            }
            std::uint8_t three[3];
            int have = 0;
            for (int q = p; q < used && have < 3; ++q) {
                three[have++] = window_[q];
            }
            for (int q = 0; q < count && have < 3; ++q) {
                three[have++] = bytes[q];
            }
            if (have == 3) {
                keys_[p] = three[0] | (three[1] << 8) | (three[2] << 16);
            }
        }
    }

    std::vector<std::uint8_t> output_;
    std::vector<std::uint8_t> window_;
    std::vector<std::int64_t> keys_;
    int budget_ = 8321 - 130;
    int inputTotal_ = 0;
};
