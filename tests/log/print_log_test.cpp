#include "log/log_file.h"
#include "log/print_log.h"
#include "log_test_support.h"
#include "platform/text.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, read);
    }
    return text;
}

struct Printed {
    int status = -1;
    std::string out;
    std::string errors;
};

Printed Print(const std::u16string& path) {
    Printed printed;
    std::FILE* out = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    printed.status = PrintLogFile(path, out, errors);
    printed.out = Contents(out);
    printed.errors = Contents(errors);
    std::fclose(out);
    std::fclose(errors);
    return printed;
}

std::size_t CountLines(const std::string& text) {
    std::size_t lines = 0;
    for (char c : text) {
        lines += c == '\n';
    }
    return lines;
}

} // namespace

TEST(PrintLog, OneLinePerRecordAndClearFailures) {
    TemporaryFolder folder;
    const std::u16string path = folder.Path("run.bul");
    {
        bvxLogFile log;
        ASSERT_EQ(log.OpenForAppend(path, false, 0), 0u);
        bvxLogEntry entry;
        entry.time = 133500000000000000LL;
        entry.level = 2;
        entry.type = 1;
        entry.message = u"Couldn't open\tthe source file\n(5): Access is denied.";
        entry.sourcePath = u"C:\\Daten\\B\u00fcro.txt";
        entry.sourceTime = 133400000000000000LL;
        ASSERT_EQ(log.Append(entry), 0u);
        for (int i = 0; i < 60; ++i) {
            bvxLogEntry other;
            other.time = entry.time + i;
            other.type = 3;
            other.message = u"Copied new file.";
            other.sourcePath = u"C:\\data\\" + std::u16string(300 + i, u'x');
            ASSERT_EQ(log.Append(other), 0u);
        }
        ASSERT_EQ(log.Close(), 0u);
    }
    Printed printed = Print(path);
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.errors, "");
    ASSERT_EQ(CountLines(printed.out), 61u);
    const std::string first = printed.out.substr(0, printed.out.find('\n'));
    // time, level, type, message, source path, source time, target path, target time
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = first.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(first.substr(start, tab - start));
    }
    fields.push_back(first.substr(start));
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_FALSE(fields[0].empty());
    EXPECT_EQ(fields[1], "Error");
    EXPECT_EQ(fields[2], "Error Messages");
    EXPECT_EQ(fields[3], "Couldn't open the source file (5): Access is denied.");
    EXPECT_EQ(fields[4], "/Daten/B\xC3\xBCro.txt"); // the host path
    EXPECT_FALSE(fields[5].empty());
    EXPECT_EQ(fields[6], "");
    EXPECT_EQ(fields[7], "");

    // A damaged block: the records around it are still printed.
    auto bytes = ReadBytes(folder.Host("run.bul"));
    ASSERT_GT(bytes.size(), 256u + 3 * 1024);
    bytes[256 + 2 * 1024] = 7;
    WriteBytes(folder.Host("damaged.bul"), bytes);
    printed = Print(folder.Path("damaged.bul"));
    EXPECT_EQ(printed.status, 1);
    EXPECT_GT(CountLines(printed.out), 40u);
    EXPECT_LT(CountLines(printed.out), 61u);
    EXPECT_EQ(printed.out.substr(0, first.size()), first);
    EXPECT_NE(printed.out.find(std::string(359, 'x') + "\t"), std::string::npos);
    EXPECT_NE(printed.errors.find("damaged"), std::string::npos);

    WriteBytes(folder.Host("text.bul"), {'h', 'i'});
    printed = Print(folder.Path("text.bul"));
    EXPECT_EQ(printed.status, 2);
    EXPECT_EQ(printed.out, "");
    EXPECT_NE(printed.errors.find("not a log file"), std::string::npos);
    EXPECT_EQ(Print(folder.Path("missing.bul")).status, 2);
}

// What follows a log's end and is no block of records (zeros appended, a
// sparse tail of any length) is told once and never read through; a log
// that wrapped still shows its oldest records, which lie after its end.
TEST(PrintLog, WhatLiesAfterTheLogsEndIsToldOnce) {
    TemporaryFolder folder;
    auto write = [](const std::u16string& path, int records, std::uint64_t maximum) {
        bvxLogFile log;
        ASSERT_EQ(log.OpenForAppend(path, false, maximum), 0u);
        for (int i = 0; i < records; ++i) {
            bvxLogEntry entry;
            entry.time = 133500000000000000LL + i;
            entry.message =
                u"record " + platform::AsciiToText(std::to_string(i)) + std::u16string(600, u'x');
            ASSERT_EQ(log.Append(entry), 0u);
        }
        ASSERT_EQ(log.Close(), 0u);
    };
    write(folder.Path("zeros.bul"), 20, 0);
    auto bytes = ReadBytes(folder.Host("zeros.bul"));
    const std::size_t size = bytes.size();
    bytes.resize(size + (std::size_t{10} << 20));
    WriteBytes(folder.Host("zeros.bul"), bytes);
    write(folder.Path("sparse.bul"), 20, 0);
    std::filesystem::resize_file(folder.Host("sparse.bul"), std::uintmax_t{20} << 30);
    for (const char* name : {"zeros.bul", "sparse.bul"}) {
        const Printed printed = Print(folder.Path(name));
        EXPECT_EQ(printed.status, 1) << name;
        EXPECT_EQ(CountLines(printed.out), 20u) << name;
        EXPECT_EQ(CountLines(printed.errors), 1u) << name << printed.errors;
        EXPECT_NE(
            printed.errors.find("from offset " + std::to_string(size) + " on, after the log's end"),
            std::string::npos)
            << printed.errors;
    }

    // A circular log that went round holds its oldest records after its end.
    write(folder.Path("circular.bul"), 200, 8 * 1024);
    const Printed printed = Print(folder.Path("circular.bul"));
    EXPECT_EQ(printed.status, 0) << printed.errors;
    EXPECT_GT(CountLines(printed.out), 8u);
    EXPECT_NE(printed.out.find("record 199"), std::string::npos);
}

// A crafted log (or a name on someone's disk) cannot set the terminal's title,
// clear the screen or split a record; every printable character of a host
// name shows as itself.
TEST(PrintLog, NamesAndMessagesCannotSteerTheTerminal) {
    TemporaryFolder folder;
    const std::u16string path = folder.Path("crafted.bul");
    {
        bvxLogFile log;
        ASSERT_EQ(log.OpenForAppend(path, false, 0), 0u);
        bvxLogEntry entry;
        entry.time = 133500000000000000LL;
        entry.level = 1;
        entry.type = 2;
        entry.message = u"\x1b]0;owned\x07\x1b[2JCleared\r\n\u009b31m. bidi\u202Etxt.exe";
        // "st*r.txt" as the program holds it; a tab, a line end, a byte
        // that is not UTF-8 and an escape character in a host name.
        entry.sourcePath = u"C:\\d\\st\uF02Ar.txt";
        entry.targetPath = u"C:\\e\\a\uF009b\uF00Ac";
        entry.targetPath += static_cast<char16_t>(0xDCFF);
        entry.targetPath += u"\uF01B.txt";
        // Bidirectional controls reorder what the terminal shows after them.
        entry.sourcePath += u"\u2067\u202A\u2069";
        ASSERT_EQ(log.Append(entry), 0u);
        ASSERT_EQ(log.Close(), 0u);
    }
    const Printed printed = Print(path);
    EXPECT_EQ(printed.status, 0);
    ASSERT_EQ(CountLines(printed.out), 1u);
    for (char c : printed.out) {
        EXPECT_TRUE(c == '\t' || c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
    }
    EXPECT_EQ(printed.out.find("\xC2\x9B"), std::string::npos);
    EXPECT_NE(printed.out.find("\t\\x1b]0;owned\\x07\\x1b[2JCleared \\xc2\\x9b31m. "
                               "bidi\\xe2\\x80\\xaetxt.exe\t"),
              std::string::npos)
        << printed.out;
    EXPECT_NE(printed.out.find("\t/d/st*r.txt\\xe2\\x81\\xa7\\xe2\\x80\\xaa\\xe2\\x81\\xa9\t"),
              std::string::npos)
        << printed.out;
    EXPECT_NE(printed.out.find("\t/e/a\\tb\\nc\\xff\\x1b.txt\t"), std::string::npos) << printed.out;
}
