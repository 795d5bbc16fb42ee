#include "log/compressor.h"
#include "log/reference_compressor.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Utf16Bytes(const std::u16string& text) {
    Bytes bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

// Inputs of the kinds a log sees, cut into the pieces a writer adds.
std::vector<Bytes> MakePieces(const std::string& kind, std::mt19937& random) {
    std::vector<Bytes> pieces;
    auto number = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int count = number(1, 60);
    for (int n = 0; n < count; ++n) {
        Bytes piece;
        const int size = number(0, 400);
        if (kind == "random") {
            for (int i = 0; i < size; ++i) {
                piece.push_back(static_cast<std::uint8_t>(number(0, 255)));
            }
        } else if (kind == "repetitive") {
            const int period = number(1, 7);
            for (int i = 0; i < size * 3; ++i) {
                piece.push_back(static_cast<std::uint8_t>('a' + (i % period)));
            }
        } else if (kind == "escapes") {
            for (int i = 0; i < size; ++i) {
                piece.push_back(static_cast<std::uint8_t>(number(0, 3) ? 0xA0 + number(0, 15)
                                                                       : number(0, 255)));
            }
        } else if (kind == "few symbols") {
            for (int i = 0; i < size; ++i) {
                piece.push_back(static_cast<std::uint8_t>(number(0, 2)));
            }
        } else { // paths
            static const char16_t* const kWords[] = {
                u"Users", u"Documents",     u"Projekte", u"\u6587\u4EF6", u"report",
                u"2024",  u"\u00C4nderung", u"photos",   u"\u0AA7\u0AAF"};
            std::u16string path = u"C:\\";
            const int depth = number(3, 12);
            for (int d = 0; d < depth; ++d) {
                path += kWords[number(0, 8)];
                path += d + 1 < depth ? u"\\" : u".txt";
            }
            Bytes time(8);
            for (auto& b : time) {
                b = static_cast<std::uint8_t>(number(0, 255));
            }
            piece = time;
            const Bytes text = Utf16Bytes(path);
            piece.insert(piece.end(), text.begin(), text.end());
            piece.insert(piece.end(), text.begin() + 6, text.end());
        }
        pieces.push_back(piece);
    }
    return pieces;
}

Bytes Decode(const std::uint8_t* data, int size, int expected) {
    Bytes out(expected + 1024);
    int produced = -1;
    EXPECT_EQ(bvxCompressor::Expand(out.data(), static_cast<int>(out.size()), produced, data, size),
              0u);
    out.resize(produced < 0 ? 0 : produced);
    return out;
}

} // namespace

// The fast search must choose exactly what the plain scan chooses, on every
// kind of input, including blocks that fill up and calls that are undone.
TEST(Compressor, SameOutputAsThePlainScan) {
    const char* kinds[] = {"random", "repetitive", "escapes", "few symbols", "paths"};
    std::mt19937 random(20240613);
    for (const char* kind : kinds) {
        for (int round = 0; round < 40; ++round) {
            bvxCompressor fast;
            ReferenceCompressor plain;
            ASSERT_EQ(fast.Reset(), 0u);
            plain.Reset();
            Bytes blockInput;
            for (const Bytes& piece : MakePieces(kind, random)) {
                const int size = static_cast<int>(piece.size());
                const auto fastResult = fast.Add(piece.data(), size);
                const auto plainResult = plain.Add(piece.data(), size);
                ASSERT_EQ(fastResult, static_cast<unsigned>(plainResult)) << kind;
                ASSERT_EQ(Bytes(fast.Output(), fast.Output() + fast.OutputSize()), plain.Output())
                    << kind << " round " << round;
                ASSERT_EQ(fast.InputSize(), plain.InputSize());
                if (fastResult == bvxCompressor::kBlockFull) {
                    EXPECT_EQ(Decode(fast.Output(), fast.OutputSize(), fast.InputSize()),
                              blockInput);
                    fast.Reset();
                    plain.Reset();
                    blockInput.clear();
                } else {
                    blockInput.insert(blockInput.end(), piece.begin(), piece.end());
                }
            }
            EXPECT_EQ(Decode(fast.Output(), fast.OutputSize(), fast.InputSize()), blockInput);
        }
    }
}

TEST(Compressor, CodesAndEscapes) {
    bvxCompressor compressor;
    // A literal of the code range is escaped: the byte, the escape position,
    // the byte again.
    const std::uint8_t escaped[] = {0xA7};
    ASSERT_EQ(compressor.Add(escaped, 1), 0u);
    EXPECT_EQ(Bytes(compressor.Output(), compressor.Output() + compressor.OutputSize()),
              (Bytes{0xA7, 0xFF, 0xFF, 0xA7}));

    // A repeat becomes one code with an absolute position: 10 bytes from 0.
    compressor.Reset();
    const std::uint8_t text[] = "abcdefghijabcdefghij";
    ASSERT_EQ(compressor.Add(text, 20), 0u);
    const Bytes expected = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0xA7, 0x00, 0x00};
    EXPECT_EQ(Bytes(compressor.Output(), compressor.Output() + compressor.OutputSize()), expected);

    // The longest match wins over an earlier shorter one, and a code never
    // copies more than 130 bytes.
    compressor.Reset();
    std::string input = "xyz1xyz12xyz123--xyz123";
    ASSERT_EQ(compressor.Add(reinterpret_cast<const std::uint8_t*>(input.data()),
                             static_cast<int>(input.size())),
              0u);
    const std::uint8_t* out = compressor.Output();
    const int size = compressor.OutputSize();
    // The last code copies "xyz123" (length field 3) from position 9.
    EXPECT_EQ(Bytes(out + size - 3, out + size), (Bytes{0xA3, 0x09, 0x00}));

    compressor.Reset();
    const Bytes zeros(400, 0);
    ASSERT_EQ(compressor.Add(zeros.data(), 400), 0u);
    EXPECT_EQ(Decode(compressor.Output(), compressor.OutputSize(), 400), zeros);
    // A copy never reaches into the bytes it produces, so a run of equal
    // bytes grows by doubling: 3 literals, codes of 3, 6, ..., 96, 130, 78.
    EXPECT_EQ(compressor.OutputSize(), 3 + 8 * 3);
}

TEST(Compressor, FullBlockUndoesTheWholeCall) {
    bvxCompressor compressor;
    std::mt19937 random(7);
    Bytes noise(5000);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random() % 0xA0);
    }
    ASSERT_EQ(compressor.Add(noise.data(), 5000), 0u);
    const int output = compressor.OutputSize();
    EXPECT_EQ(compressor.Add(noise.data(), 3500), bvxCompressor::kBlockFull);
    EXPECT_EQ(compressor.OutputSize(), output);
    EXPECT_EQ(compressor.InputSize(), 5000);
    // The block goes on as if the undone call never happened.
    const std::uint8_t tail[] = "tail";
    ASSERT_EQ(compressor.Add(tail, 4), 0u);
    Bytes expected = noise;
    expected.insert(expected.end(), tail, tail + 4);
    EXPECT_EQ(Decode(compressor.Output(), compressor.OutputSize(), 5004), expected);

    // Input made only of escaped bytes fills the output before the window:
    // the output never passes its buffer.
    compressor.Reset();
    const Bytes escapes(3000, 0xA5);
    Bytes varied(3000);
    for (auto& b : varied) {
        b = static_cast<std::uint8_t>(0xA0 + random() % 16);
    }
    int accepted = 0;
    while (compressor.Add(varied.data(), 3000) == 0) {
        accepted += 3000;
    }
    EXPECT_LE(compressor.OutputSize(), bvxCompressor::kBufferSize);
    EXPECT_EQ(compressor.InputSize(), accepted);
}

TEST(Compressor, ExpandRejectsBadStreams) {
    std::uint8_t out[300];
    int produced = 0;
    struct Case {
        Bytes input;
        int capacity;
        unsigned expected;
    };
    const Case cases[] = {
        {{}, 10, 0},                                      // nothing to do
        {{'a'}, 0, 122},                                  // no room at all
        {{'a', 'b', 'c', 0xA0, 0x00}, 300, 13},           // code cut short
        {{'a', 0xA7, 0xFF, 0xFF}, 300, 13},               // escape without its byte
        {{'a', 'b', 0xA0, 0x01, 0x00}, 300, 13},          // copies bytes not produced yet
        {{'a', 'b', 'c', 0xA0, 0x01, 0x00}, 300, 13},     // reaches one byte past them
        {{'a', 'b', 'c', 'd', 0xA0, 0x01, 0x00}, 300, 0}, // ends at the last one
        {{'a', 'b', 'c', 'd'}, 3, 122},                   // output too small
        {{'a', 'b', 'c', 0xA0, 0x00, 0x00}, 5, 122},
        {{'a', 'b', 'c', 0xA0, 0x00, 0x00}, 6, 0},
        {{0xAF, 0xFF, 0xFF, 0xAF, 0xA2, 0xFF, 0xFF, 0xA2}, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bvxCompressor::Expand(out, c.capacity, produced, c.input.data(),
                                        static_cast<int>(c.input.size())),
                  c.expected)
            << c.input.size() << " bytes, capacity " << c.capacity;
    }
    EXPECT_EQ(produced, 2);
    EXPECT_EQ(out[0], 0xAF);
    EXPECT_EQ(out[1], 0xA2);
}
