/*
 * Tests the scanner, writer and file classes of the text-file layer. Utf16 lays out text as
 * little-endian UTF-16, by default after the FF FE mark, and Tokens runs a scanner over a memory
 * file. Tokens expects end of file to be the only error, and the token that comes with it must be
 * empty. TempFolder gives the disk-file test a fresh host directory that is removed with its
 * contents on destruction, and ReadHostFile reads back what landed on disk.
 */
#include "fs/file_io.h"
#include "fs/text_file.h"
#include "platform/drives.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A memory file holding bytes, ready for a scanner.
std::vector<std::u16string> Tokens(const std::string& bytes, bool unquote = false) {
    bvxMemoryFile file;
    file.SetContent(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    bvxFileScanner scanner(&file);
    EXPECT_EQ(scanner.Open(u"memory"), 0u);
    scanner.SetUnquote(unquote);
    std::vector<std::u16string> tokens;
    for (;;) {
        const std::u16string token = scanner.ReadToken();
        // The first error ends the loop; any error other than end of file fails the calling test.
        if (scanner.LastError() != 0) {
            EXPECT_EQ(scanner.LastError(), platform::kErrorHandleEof);
            EXPECT_TRUE(token.empty());
            break;
        }
        tokens.push_back(token);
    }
    return tokens;
}

std::string Utf16(std::u16string_view text, bool mark = true) {
    std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

using Tokens_t = std::vector<std::u16string>;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bvfsXXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so it needs the writable buffer of pattern.
        host_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(host_, ignored);
    }
    std::string host(const std::string& name) const { return host_ + "/" + name; }
    std::u16string path(const std::string& name) const {
        return platform::FromHostPath(host(name));
    }

private:
    std::string host_;
};

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(FileScanner, TokenRule) {
    // An identifier with an underscore and digits is one token, and each punctuation mark is its
    // own token. A quoted string stays whole, with its doubled quotation marks and outer quotes
    // kept.
    EXPECT_EQ(Tokens(Utf16(u"  Name_1=42;(x)\n\t\"a \"\"b\"\" c\" +-/")),
              (Tokens_t{u"Name_1", u"=", u"42", u";", u"(", u"x", u")", u"\"a \"\"b\"\" c\"", u"+",
                        u"-", u"/"}));
    // Digits and letters are separate runs; an empty quoted string is a token.
    EXPECT_EQ(Tokens(Utf16(u"12ab \"\" x")), (Tokens_t{u"12", u"ab", u"\"\"", u"x"}));
    // Unquoting keeps a value's own quotation marks, also at its ends.
    EXPECT_EQ(Tokens(Utf16(u"\"\"\"a\"\"\" \"\""), true), (Tokens_t{u"\"a\"", u""}));
    // An unterminated string runs to the end.
    EXPECT_EQ(Tokens(Utf16(u"a \"open end")), (Tokens_t{u"a", u"\"open end"}));
}

TEST(FileScanner, EightBitTextIsUtf8AndKeepsInvalidBytes) {
    // No byte-order mark: UTF-8, with a Latin-1 byte kept as its escape unit.
    EXPECT_EQ(Tokens("\"caf\xC3\xA9\" \"\xE9t\xE9\""),
              (Tokens_t{u"\"caf\u00E9\"", u"\"\xDCE9t\xDCE9\""}));
    // A zero byte reads as a space, in both encodings.
    EXPECT_EQ(Tokens(std::string("a\0b", 3)), (Tokens_t{u"a", u"b"}));
    // The zero unit ends "a" in UTF-16 just as the zero byte does in 8-bit text.
    EXPECT_EQ(Tokens(Utf16(std::u16string(u"a\0b", 3))), (Tokens_t{u"a", u"b"}));
    // The mark is not read as text; without it FF FE would be text.
    EXPECT_EQ(Tokens(Utf16(u"x")), (Tokens_t{u"x"}));
}

TEST(FileScanner, LongTokensAcrossTheReadWindow) {
    // Multi-byte characters and quoted values that straddle the 64 KiB window.
    std::string bytes;
    std::u16string expected;
    // 70000 two-byte characters make 140000 bytes, more than two 64 KiB windows, so the quoted
    // token must be joined across window ends.
    for (int i = 0; i < 70000; ++i) {
        bytes += "\xC3\xA9";
        expected += u'\u00E9';
    }
    const std::vector<std::u16string> tokens = Tokens("\"" + bytes + "\" end", true);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], expected);
    EXPECT_EQ(tokens[1], u"end");

    std::u16string words;
    for (int i = 0; i < 30000; ++i) {
        words += u"word ";
    }
    // 30000 words of 5 units are 300000 bytes, testing that short tokens at window ends are
    // neither split nor lost.
    EXPECT_EQ(Tokens(Utf16(words)).size(), 30000u);
}

TEST(FileScanner, FieldsWithDelimiters) {
    const std::string bytes = Utf16(u"one\r\ntwo\n\nthree");
    bvxMemoryFile file;
    file.SetContent(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    bvxFileScanner scanner(&file);
    ASSERT_EQ(scanner.Open(u"memory"), 0u);
    scanner.SetDelimiters(u"\r\n");
    Tokens_t fields;
    while (true) {
        const std::u16string field = scanner.ReadToken();
        if (scanner.LastError() != 0) {
            break;
        }
        fields.push_back(field);
    }
    // One delimiter is skipped after each field, so CR LF leaves an empty one.
    EXPECT_EQ(fields, (Tokens_t{u"one", u"", u"two", u"", u"three"}));

    // Opening again restarts the same content from its first byte.
    ASSERT_EQ(scanner.Open(u"memory"), 0u);
    // With the second argument set, runs of delimiters collapse, so no empty fields appear.
    scanner.SetDelimiters(u"\r\n", true);
    EXPECT_EQ(scanner.ReadToken(), u"one");
    EXPECT_EQ(scanner.ReadToken(), u"two");
    EXPECT_EQ(scanner.ReadToken(), u"three");
}

TEST(FileWriter, WritesUtf16WithTheMarkAndCutsLongFormats) {
    bvxMemoryFile file;
    bvxFileWriter writer(&file);
    // The expected bytes start with FF FE, so the writer puts the mark before the text.
    ASSERT_EQ(writer.Open(u"TempFile", bvxFile::CreateOrTruncate), 0u);
    writer.Write(u"a\u00E9\n");
    writer.WriteFormat(u"%d-%s", {7, u"x"});
    const std::vector<unsigned char> content = file.Content();
    const std::string expected = Utf16(u"a\u00E9\n7-x");
    EXPECT_EQ(std::string(content.begin(), content.end()), expected);

    ASSERT_EQ(writer.Open(u"TempFile", bvxFile::CreateOrTruncate), 0u);
    writer.WriteFormat(u"%s", {std::u16string(70000, u'x')});
    // 70000 characters are cut to 65535 units, giving 2 bytes of mark plus 2 × 65535 bytes.
    EXPECT_EQ(file.Size(), 2 + 2 * 65535);
    // Mode 3 is rejected by the writer even though the memory file itself accepts it below.
    EXPECT_EQ(writer.Open(u"TempFile", 3), platform::kErrorInvalidParameter);
    EXPECT_EQ(writer.Open(u"", 1), platform::kErrorInvalidName);
}

TEST(MemoryFile, GrowsOnWriteSeekAndSetEnd) {
    bvxMemoryFile file;
    std::uint32_t count = 0;
    EXPECT_EQ(file.Write("abc", 3, count), 0u);
    // Seeking to 10 lengthens the 3-byte content to 10; the write at 10 then makes it 11.
    EXPECT_EQ(file.Seek(10), 10);
    EXPECT_EQ(file.Size(), 10); // a seek beyond the content lengthens it
    EXPECT_EQ(file.Write("z", 1, count), 0u);
    // SetEnd(2) cuts the content back to "ab" and leaves the position at the new end.
    EXPECT_EQ(file.SetEnd(2), 0u);
    EXPECT_EQ(file.Tell(), 2);
    char buffer[8] = {};
    file.Seek(0);
    EXPECT_EQ(file.Read(buffer, 8, count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    // Mode 3 keeps both the content and the position; mode 7 is rejected.
    EXPECT_EQ(file.Open(u"x", 3), 0u);
    EXPECT_EQ(file.Tell(), 2);
    EXPECT_EQ(file.Open(u"x", 7), platform::kErrorInvalidParameter);
}

TEST(DiskFile, ModesAndErrors) {
    TempFolder folder;
    const std::u16string path = folder.path("a.txt");
    bvxDiskFile file;
    EXPECT_EQ(file.OpenRead(u""), platform::kErrorInvalidName);
    EXPECT_EQ(file.OpenRead(path), platform::kErrorFileNotFound);
    // CreateNew succeeds only while the file is absent, as the second attempt shows.
    ASSERT_EQ(file.Open(path, bvxFile::CreateNew), 0u);
    std::uint32_t count = 0;
    file.Write("hello", 5, count);
    file.Close();
    EXPECT_EQ(file.Open(path, bvxFile::CreateNew), platform::kErrorFileExists);
    ASSERT_EQ(file.Open(path, bvxFile::OpenAppend), 0u);
    // OpenAppend starts at the end, so after "hello" the position is 5.
    EXPECT_EQ(file.Tell(), 5);
    file.Write("!", 1, count);
    // After "hello!" was written, SetEnd(3) leaves "hel" on disk, as the host read confirms.
    EXPECT_EQ(file.SetEnd(3), 0u);
    EXPECT_EQ(file.Size(), 3);
    file.Close();
    EXPECT_EQ(ReadHostFile(folder.host("a.txt")), "hel");
    // A closed file reports position 0, and mode 2 is rejected.
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.Open(path, 2), platform::kErrorInvalidParameter);
}
