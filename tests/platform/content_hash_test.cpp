#include "platform/content_hash.h"

#include <gtest/gtest.h>
#include <string>

using platform::ContentHash;
using platform::ContentHasher;

// The library's published hash of nothing, in its canonical text: a hash fed
// in pieces, with zeros fed as holes, must come out as the same bytes fed at
// once, or a scrub would take every copy for damaged.
TEST(ContentHash, PiecesZerosAndTextAgreeWithOneBlock) {
    ContentHasher hasher;
    EXPECT_EQ(hasher.Digest().Text(), "99aa06d3014798d86001c324468d497f");

    std::string data(300000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>((i * 7919) >> 3);
    }
    std::fill(data.begin() + 1000, data.begin() + 200000, '\0');
    hasher.Update(data.data(), 1000);
    hasher.UpdateZeros(199000);
    hasher.Update(data.data() + 200000, data.size() - 200000);
    EXPECT_EQ(hasher.Length(), static_cast<std::int64_t>(data.size()));
    const ContentHash whole = platform::HashOf(data.data(), data.size());
    EXPECT_EQ(hasher.Digest(), whole);

    ContentHash back;
    ASSERT_TRUE(ContentHash::FromText(whole.Text(), back));
    EXPECT_EQ(back, whole);
    for (const char* bad :
         {"", "99aa06d3014798d86001c324468d497", "99AA06D3014798D86001C324468D497F",
          "99aa06d3014798d86001c324468d497g"}) {
        EXPECT_FALSE(ContentHash::FromText(bad, back)) << bad;
    }

    hasher.Reset();
    EXPECT_EQ(hasher.Length(), 0);
    EXPECT_EQ(hasher.Digest(), platform::HashOf("", 0));
}
