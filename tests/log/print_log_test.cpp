#include "fs/formatting.h"
#include "log/log_file.h"
#include "log/print_log.h"
#include "log_test_support.h"
#include "platform/drives.h"
#include "platform/text.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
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

namespace {

// Sets the time zone for one scope and puts the one before back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* before = std::getenv("TZ")) {
            before_ = before;
            had_ = true;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (had_) {
            ::setenv("TZ", before_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::string before_;
    bool had_ = false;
};

} // namespace

// The lines made from what records share are the lines made field by field,
// record for record, whatever the records hold and however often a folder
// or a minute comes back.
TEST(PrintLog, LinesMadeFastAreTheLinesMadeFieldByField) {
    constexpr platform::FileTime kSecond = platform::kTicksPerSecond;
    constexpr platform::FileTime kDay = 86400 * kSecond;
    // 2024-03-31 00:59:30 UTC, half a minute before Amsterdam's clocks went
    // forward; 2024-04-06 14:59:30 UTC, before Lord Howe Island's went back
    // by half an hour; 1900-01-01, when Amsterdam's offset had seconds.
    const platform::FileTime spring = 133563203700000000LL;
    const platform::FileTime autumn = 133568891700000000LL;
    const platform::FileTime old = 94354848000000000LL;
    const std::vector<platform::FileTime> times = {0,
                                                   spring,
                                                   spring + 29 * kSecond,
                                                   spring + 30 * kSecond,
                                                   spring + 31 * kSecond,
                                                   spring + 89 * kSecond,
                                                   spring + 12345,
                                                   spring + 182 * kDay,
                                                   old,
                                                   autumn,
                                                   autumn + 31 * kSecond,
                                                   autumn + 60 * kSecond,
                                                   old + 61 * kSecond,
                                                   -5 * kSecond,
                                                   1,
                                                   0x7FFFFFFFFFFFFFFFLL};
    const std::vector<std::u16string> paths = {
        u"",
        u"C:\\",
        u"C:",
        u"C:\\data\\report.odt",
        u"C:\\data\\Report.odt",
        u"C:\\data\\sub\\..\\x.txt",
        u"C:\\data\\.\\y",
        u"C:\\data\\ends with a dot.",
        u"C:\\data\\ends with a blank ",
        u"C:\\data\\st\uF02Ar.txt",
        u"C:\\data\\B\u00fcro\\caf\u00e9.txt",
        u"C:\\data\\tab\there",
        u"C:\\data\\what?.txt",
        u"C:/data/forward/slashes",
        u"C:\\data\\..",
        u"c:\\Data\\x",
        u"Q:\\mapped\\drive.txt",
        u"R:\\unmapped\\drive.txt",
        u"\\\\server\\share\\folder\\file.txt",
        u"\\\\server\\share\\file.txt",
        u"\\\\server\\share",
        u"\\\\server",
        u"\\\\server\\\\share\\x",
        u"\\\\?\\C:\\long\\form.txt",
        u"\\\\?\\UNC\\server\\share\\x",
        u"relative\\name",
        u"C:\\e\\a\uF009b\uF00Ac\xDCFF\uF01B.txt",
        u"C:\\data\\bidi\u202Etxt.exe",
    };
    const std::vector<std::u16string> messages = {u"",
                                                  u"Copied new file.",
                                                  u"  blanks at both ends  ",
                                                  u"line\nbreaks\r\nand\ttabs\t",
                                                  u"\x1b[2Jcleared",
                                                  u"caf\u00e9",
                                                  u"\u009b31m",
                                                  u"st\uF02Ar"};
    // A share and a drive of their own, for paths that map to them.
    platform::SetConfiguredShares({{u"server", u"share", "/srv/the share", ""}});
    platform::SetConfiguredDrives({{u'Q', "/mnt/q"}});
    for (const char* zone : {"UTC", "Europe/Amsterdam", "Australia/Lord_Howe"}) {
        for (const bool utc : {false, true}) {
            TimeZone timeZone(zone);
            const bool utcBefore = ShowTimesInUtc();
            SetShowTimesInUtc(utc);
            bvxRecordLines lines;
            std::size_t n = 0;
            // Each time, path and message several times over, in changing
            // company, so that what is kept is met again.
            for (int round = 0; round < 3; ++round) {
                for (const std::u16string& path : paths) {
                    for (std::size_t t = 0; t < times.size(); t += 1 + round) {
                        bvxLogEntry entry;
                        entry.time = times[t];
                        entry.level = static_cast<int>(n % 5);
                        entry.type = static_cast<int>(n % 9);
                        entry.message = messages[n % messages.size()];
                        entry.sourcePath = path;
                        entry.sourceTime = times[(t + n) % times.size()];
                        entry.targetPath = paths[(n * 7) % paths.size()];
                        entry.targetTime = times[(t * 3 + 1) % times.size()];
                        std::string fast;
                        lines.Append(entry, fast);
                        ASSERT_EQ(fast, RecordLine(entry))
                            << zone << (utc ? " shown in UTC" : "") << ", record " << n;
                        ++n;
                    }
                }
            }
            SetShowTimesInUtc(utcBefore);
        }
    }
    platform::SetConfiguredShares({});
    platform::SetConfiguredDrives({});
}

// A log shows the names its run met: printing it later, when the disk holds
// the names in another case or not at all, prints the same.
TEST(PrintLog, NamesArePrintedAsTheLogRecordedThem) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder.Host("Data"));
    WriteBytes(folder.Host("Data/Report.txt"), {'x'});
    const std::u16string path = folder.Path("names.bul");
    const std::u16string recorded = folder.Path("Data") + u"\\REPORT.txt";
    {
        bvxLogFile log;
        ASSERT_EQ(log.OpenForAppend(path, false, 0), 0u);
        bvxLogEntry entry;
        entry.time = 133500000000000000LL;
        entry.message = u"Copied new file.";
        entry.sourcePath = recorded;
        ASSERT_EQ(log.Append(entry), 0u);
        ASSERT_EQ(log.Close(), 0u);
    }
    const Printed printed = Print(path);
    EXPECT_EQ(printed.status, 0);
    EXPECT_NE(printed.out.find("\t" + folder.Host("Data").string() + "/REPORT.txt\t"),
              std::string::npos)
        << printed.out;
}
