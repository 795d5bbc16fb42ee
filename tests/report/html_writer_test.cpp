/*
 * Checks that bvxHTMLWriter writes UTF-16 input as UTF-8 without a byte-order mark, through
 * several writes. It also checks that an empty file name is refused.
 */
#include "platform/errors.h"
#include "report/html_writer.h"
#include "support/scratch_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(HTMLWriter, BufferedUtf8WithoutMark) {
    testsupport::ScratchFolder folder;
    bvxHTMLWriter writer;
    ASSERT_EQ(writer.Open(folder.Path(u"r.html")), 0u);
    // 5000 characters of two UTF-8 bytes each, so 10000 bytes in one write.
    std::u16string big(5000, u'\u00E9');
    writer.Write(u"<p>");
    writer.Write(big);
    writer.WriteFormat(u"%d</p>", {42});
    EXPECT_EQ(writer.Close(), 0u);
    std::string expected = "<p>";
    for (int i = 0; i < 5000; ++i) {
        expected += "\xC3\xA9";
    }
    expected += "42</p>";
    // The file starts with "<p>", so no byte-order mark precedes it.
    EXPECT_EQ(ReadHostFile(folder.Host("r.html")), expected);
    // An empty name fails with kErrorInvalidName instead of opening anything.
    EXPECT_EQ(writer.Open(u""), platform::kErrorInvalidName);
}
