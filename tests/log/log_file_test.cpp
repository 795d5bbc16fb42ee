#include "log/compressor.h"
#include "log/log_file.h"
#include "log_test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr platform::FileTime kSomeTime = 133500000000000000LL; // mid 2024

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
std::uint64_t Get64(const std::vector<std::uint8_t>& b, std::size_t at) {
    return Get32(b, at) | (std::uint64_t(Get32(b, at + 4)) << 32);
}

bvxLogEntry Entry(platform::FileTime time, std::u16string message, std::u16string source = {},
                  std::u16string target = {}) {
    bvxLogEntry entry;
    entry.time = time;
    entry.level = 1;
    entry.type = 3;
    entry.message = std::move(message);
    entry.sourcePath = std::move(source);
    entry.sourceTime = source.empty() ? 0 : time - 5000;
    entry.targetPath = std::move(target);
    entry.targetTime = target.empty() ? 0 : time - 7000;
    return entry;
}

std::u16string RandomText(std::mt19937& random, std::size_t length, const std::string& kind) {
    std::u16string text;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned r = random();
        if (kind == "repetitive") {
            text += static_cast<char16_t>(u'a' + i % 3);
        } else if (kind == "escapes") {
            // Both bytes of every unit in 0xA0-0xAF: the worst case for size.
            text += static_cast<char16_t>(0xA0A0 + (r & 0x0F) + ((r >> 4 & 0x0F) << 8));
        } else {
            text += static_cast<char16_t>(0x20 + r % 0xD700);
        }
    }
    return text;
}

class LogFileTest : public ::testing::Test {
protected:
    TemporaryFolder folder_;
    std::u16string path_ = folder_.Path("run.bul");
};

} // namespace

TEST_F(LogFileTest, EmptyLogIsJustTheHeader) {
    bvxLogFile log;
    ASSERT_EQ(log.OpenForAppend(path_, false, 0), 0u);
    EXPECT_TRUE(log.IsOpenForWriting());
    ASSERT_EQ(log.Close(), 0u);
    const auto bytes = ReadBytes(folder_.Host("run.bul"));
    ASSERT_EQ(bytes.size(), 256u);
    const std::u16string magic = u"BrevanolithLog";
    for (std::size_t i = 0; i < magic.size(); ++i) {
        EXPECT_EQ(bytes[2 * i], magic[i]);
        EXPECT_EQ(bytes[2 * i + 1], 0);
    }
    EXPECT_EQ(bytes[28], 0x01);
    EXPECT_EQ(bytes[29], 0x05);
    EXPECT_EQ(Get32(bytes, 30), 0u);
    EXPECT_EQ(Get64(bytes, 34), 256u);
    for (std::size_t i = 42; i < 256; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    // Reading it moves to the first block and finds the end at once.
    bvxLogFile reader;
    ASSERT_EQ(reader.OpenForReading(path_), 0u);
    bvxLogEntry entry;
    EXPECT_EQ(reader.ReadNext(entry), platform::kErrorHandleEof);
    EXPECT_EQ(reader.ReadNext(entry), platform::kErrorHandleEof);
}

TEST(LogFileLimits, EffectiveMaximum) {
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 0},       {1, 5376},    {1024, 5376},   {5120, 5376},
        {6143, 5376}, {6144, 6400}, {10240, 10496}, {40000ull * 1024, 40960000ull + 256},
    };
    for (const auto& [requested, effective] : cases) {
        EXPECT_EQ(bvxLogFile::EffectiveMaximum(requested), effective) << requested;
    }
}

TEST_F(LogFileTest, TimesAreStrictlyIncreasing) {
    bvxLogFile log;
    ASSERT_EQ(log.OpenForAppend(path_, false, 0), 0u);
    ASSERT_EQ(log.Append(Entry(kSomeTime, u"a")), 0u);
    ASSERT_EQ(log.Append(Entry(kSomeTime, u"b")), 0u);
    ASSERT_EQ(log.Append(Entry(kSomeTime - 100, u"c")), 0u);
    ASSERT_EQ(log.Append(Entry(kSomeTime + 50, u"d")), 0u);
    EXPECT_EQ(log.RecordCount(), 4u);
    ASSERT_EQ(log.Close(), 0u);
    const auto entries = ReadLogEntries(path_);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].time, kSomeTime);
    EXPECT_EQ(entries[1].time, kSomeTime + 1);
    EXPECT_EQ(entries[2].time, kSomeTime + 2);
    EXPECT_EQ(entries[3].time, kSomeTime + 50);
}

// Records of every size, from empty strings to chains of several blocks, in
// texts that compress well, badly and worst, read back unchanged and in order.
TEST_F(LogFileTest, RecordsOfEverySizeReadBack) {
    std::mt19937 random(99);
    std::vector<bvxLogEntry> written;
    const char* kinds[] = {"random", "repetitive", "escapes"};
    platform::FileTime time = kSomeTime;
    // Lengths around every boundary: one packed block, the raw limit, the
    // chain's first piece, one and several chain pieces, the string cap.
    const std::size_t lengths[] = {0,    1,    2,    100,  490,  491,  492,  493,  494,
                                   495,  496,  497,  500,  507,  508,  509,  510,  511,
                                   1000, 1020, 1530, 2000, 3000, 5000, 9000, 33000};
    for (const char* kind : kinds) {
        for (std::size_t length : lengths) {
            // 32 bytes of fixed fields: a message of n units makes 32 + 2n.
            written.push_back(Entry(time += 1000, RandomText(random, length, kind)));
            written.push_back(Entry(time += 1000, u"", RandomText(random, length / 2, kind),
                                    RandomText(random, length / 3, kind)));
        }
    }
    {
        bvxLogFile log;
        ASSERT_EQ(log.OpenForAppend(path_, false, 0), 0u);
        for (const auto& entry : written) {
            ASSERT_EQ(log.Append(entry), 0u);
        }
        ASSERT_EQ(log.Close(), 0u);
    }
    // A string longer than 32767 units keeps its first 65535 bytes.
    for (auto& entry : written) {
        if (entry.message.size() > 32767) {
            entry.message.resize(32767);
        }
    }
    const auto entries = ReadLogEntries(path_);
    ASSERT_EQ(entries.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(entries[i], written[i]) << "record " << i;
    }
}

// A record of 1015 to 1018 bytes that does not compress fits neither a
// packed block nor a chain; it is stored as a 1019-byte chain whose strings
// carry a byte that readers drop.
TEST_F(LogFileTest, RawRecordsBetweenTheTwoForms) {
    std::mt19937 random(5);
    std::vector<bvxLogEntry> written;
    for (std::size_t recordSize : {1012u, 1014u, 1016u, 1018u, 1020u}) {
        const std::size_t units = (recordSize - 32) / 2;
        written.push_back(Entry(kSomeTime + recordSize, RandomText(random, units, "escapes")));
        written.push_back(
            Entry(kSomeTime + recordSize + 1, RandomText(random, units - 7, "escapes"),
                  RandomText(random, 4, "escapes"), RandomText(random, 3, "escapes")));
    }
    bvxLogFile log;
    ASSERT_EQ(log.OpenForAppend(path_, false, 0), 0u);
    for (const auto& entry : written) {
        ASSERT_EQ(log.Append(entry), 0u);
    }
    ASSERT_EQ(log.Close(), 0u);
    const auto bytes = ReadBytes(folder_.Host("run.bul"));
    // 1012, 1014: one packed raw block each; 1016, 1018: a chain start and a
    // one-byte end; 1020: a chain start and a two-byte end.
    std::vector<int> kinds;
    for (std::size_t at = 256; at < bytes.size(); at += 1024) {
        kinds.push_back(bytes[at]);
    }
    EXPECT_EQ(kinds, (std::vector<int>{0, 0, 0, 0, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3}));
    EXPECT_EQ(Get32(bytes, 256 + 1024 * 5 + 1), 1u);
    EXPECT_EQ(Get32(bytes, 256 + 1024 * 13 + 1), 2u);
    EXPECT_EQ(ReadLogEntries(path_), written);
}

TEST_F(LogFileTest, IncompressibleRecordClosesThePendingBlock) {
    std::mt19937 random(11);
    bvxLogFile log;
    ASSERT_EQ(log.OpenForAppend(path_, false, 0), 0u);
    ASSERT_EQ(log.Append(Entry(kSomeTime, u"first")), 0u);
    ASSERT_EQ(log.Append(Entry(kSomeTime + 1, u"second")), 0u);
    // Nothing is written while records are pending.
    EXPECT_EQ(log.FileSize(), 256);
    const auto big = Entry(kSomeTime + 2, RandomText(random, 700, "escapes"));
    ASSERT_EQ(log.Append(big), 0u);
    const auto small = Entry(kSomeTime + 3, RandomText(random, 400, "escapes"));
    ASSERT_EQ(log.Append(small), 0u);
    ASSERT_EQ(log.Close(), 0u);
    const auto bytes = ReadBytes(folder_.Host("run.bul"));
    ASSERT_EQ(bytes.size(), 256u + 4 * 1024);
    // The two small records compressed, then the big one raw as a chain,
    // then the last one on its own.
    EXPECT_EQ(bytes[256], 0);
    EXPECT_EQ(bytes[257], 2);
    EXPECT_EQ(Get32(bytes, 258) & 0x80000000u, 0u);
    EXPECT_EQ(bytes[256 + 1024], 1);
    EXPECT_EQ(Get32(bytes, 256 + 1024 + 2), 0x80000000u | (32 + 1400));
    EXPECT_EQ(bytes[256 + 2048], 3);
    EXPECT_EQ(bytes[256 + 3072], 0);
    EXPECT_EQ(bytes[256 + 3072 + 1], 1);
    EXPECT_EQ(Get32(bytes, 30), 4u);
    EXPECT_EQ(ReadLogEntries(path_).size(), 4u);
}

// A circular log keeps its size; the count drops by the records of every
// block overwritten, and a reader gets the newest records in order.
TEST_F(LogFileTest, CircularLogWraps) {
    std::mt19937 random(3);
    std::vector<bvxLogEntry> written;
    bvxLogFile log;
    ASSERT_EQ(log.OpenForAppend(path_, false, 1024), 0u);
    EXPECT_EQ(log.MaxSize(), 5376u);
    for (int i = 0; i < 300; ++i) {
        // Some records long enough for a chain, whose start gets overwritten.
        const std::size_t length = i % 37 == 0 ? 1500 : 20 + random() % 200;
        written.push_back(Entry(kSomeTime + i * 10, RandomText(random, length, "random"),
                                u"C:\\data\\file" + std::u16string(1, u'a' + i % 26)));
        ASSERT_EQ(log.Append(written.back()), 0u);
        ASSERT_LE(log.FileSize(), 5376);
    }
    ASSERT_EQ(log.Close(), 0u);
    const auto bytes = ReadBytes(folder_.Host("run.bul"));
    EXPECT_EQ(bytes.size(), 5376u);
    const auto entries = ReadLogEntries(path_);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(Get32(bytes, 30), entries.size());
    // The newest records, in order, ending with the last one written.
    const std::size_t first = written.size() - entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(entries[i], written[first + i]) << i;
    }
    // Appending to it again goes on where it ended.
    ASSERT_EQ(log.OpenForAppend(path_, false, 1024), 0u);
    ASSERT_EQ(log.Append(Entry(kSomeTime + 10000, u"again")), 0u);
    ASSERT_EQ(log.Close(), 0u);
    const auto again = ReadLogEntries(path_);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back().message, u"again");
    EXPECT_EQ(Get32(ReadBytes(folder_.Host("run.bul")), 30), again.size());
}

TEST_F(LogFileTest, ReplacesWhatIsNoLogOfThisVersion) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> content;
        std::uint64_t maximum;
    };
    std::vector<std::uint8_t> tooLarge(256 + 8 * 1024, 0);
    {
        bvxLogFile log;
        ASSERT_EQ(log.OpenForAppend(path_, false, 0), 0u);
        ASSERT_EQ(log.Append(Entry(kSomeTime, u"old")), 0u);
        ASSERT_EQ(log.Close(), 0u);
    }
    auto oldLog = ReadBytes(folder_.Host("run.bul"));
    auto otherVersion = oldLog;
    otherVersion[29] = 0x04;
    otherVersion[28] = 0x00;
    auto large = oldLog;
    large.resize(256 + 6 * 1024);
    const Case cases[] = {
        {"a text file", {'h', 'e', 'l', 'l', 'o'}, 0},
        {"another version", otherVersion, 0},
        {"larger than the maximum", large, 1024},
    };
    for (const Case& c : cases) {
        WriteBytes(folder_.Host("run.bul"), c.content);
        bvxLogFile log;
        ASSERT_EQ(log.OpenForAppend(path_, false, c.maximum), 0u) << c.what;
        EXPECT_EQ(log.RecordCount(), 0u) << c.what;
        ASSERT_EQ(log.Close(), 0u);
        EXPECT_EQ(ReadBytes(folder_.Host("run.bul")).size(), 256u) << c.what;
    }
    // A log within the limit is kept, and clear empties it.
    WriteBytes(folder_.Host("run.bul"), oldLog);
    bvxLogFile log;
    ASSERT_EQ(log.OpenForAppend(path_, false, 1024), 0u);
    EXPECT_EQ(log.RecordCount(), 1u);
    ASSERT_EQ(log.OpenForAppend(path_, true, 0), 0u);
    EXPECT_EQ(log.RecordCount(), 0u);
    ASSERT_EQ(log.Close(), 0u);
}

TEST_F(LogFileTest, ReaderRejectsOtherFiles) {
    std::vector<std::uint8_t> header(256, 0);
    const std::u16string magic = u"BrevanolithLog";
    for (std::size_t i = 0; i < magic.size(); ++i) {
        header[2 * i] = static_cast<std::uint8_t>(magic[i]);
    }
    auto wrongMagic = header;
    wrongMagic[0] = 'b';
    auto oldVersion = header;
    oldVersion[28] = 0x00;
    oldVersion[29] = 0x04;
    auto shortFile = header;
    shortFile.resize(200);
    auto unreachableEnd = header;
    unreachableEnd[28] = 0x01;
    unreachableEnd[29] = 0x05;
    unreachableEnd[41] = 0x80; // a negative end offset
    struct Case {
        const char* what;
        std::vector<std::uint8_t> content;
        unsigned expected;
    };
    const Case cases[] = {
        {"wrong magic", wrongMagic, bvxLogFile::kNotALog},
        {"version 0x0400", oldVersion, bvxLogFile::kOtherVersion},
        {"short", shortFile, bvxLogFile::kNotALog},
        {"empty", {}, bvxLogFile::kNotALog},
        {"end offset out of reach", unreachableEnd, 13},
    };
    for (const Case& c : cases) {
        WriteBytes(folder_.Host("run.bul"), c.content);
        bvxLogFile reader;
        EXPECT_EQ(reader.OpenForReading(path_), c.expected) << c.what;
        EXPECT_FALSE(reader.IsOpen()) << c.what;
    }
    bvxLogFile reader;
    EXPECT_EQ(reader.OpenForReading(folder_.Path("missing.bul")), platform::kErrorFileNotFound);
    bvxLogEntry entry;
    EXPECT_EQ(reader.ReadNext(entry), 1u);
    EXPECT_EQ(reader.Append(entry), 1u);
}

// A writer that dies leaves the old header: the new blocks are read first,
// then the old ones, and a damaged block costs only its own records.
TEST_F(LogFileTest, KilledWriterAndDamagedBlocks) {
    std::mt19937 random(17);
    std::vector<bvxLogEntry> before;
    std::vector<bvxLogEntry> after;
    bvxLogFile log;
    ASSERT_EQ(log.OpenForAppend(path_, false, 0), 0u);
    for (int i = 0; i < 40; ++i) {
        before.push_back(Entry(kSomeTime + i, RandomText(random, 300, "random")));
        ASSERT_EQ(log.Append(before.back()), 0u);
    }
    ASSERT_EQ(log.Close(), 0u);
    ASSERT_EQ(log.OpenForAppend(path_, false, 0), 0u);
    for (int i = 0; i < 40; ++i) {
        after.push_back(Entry(kSomeTime + 100 + i, RandomText(random, 300, "random")));
        ASSERT_EQ(log.Append(after.back()), 0u);
    }
    // The file as a killed run leaves it: the written blocks, the old header.
    auto killed = ReadBytes(folder_.Host("run.bul"));
    ASSERT_EQ(log.Close(), 0u);
    WriteBytes(folder_.Host("killed.bul"), killed);

    const auto entries = ReadLogEntries(folder_.Path("killed.bul"));
    ASSERT_GT(entries.size(), before.size());
    std::vector<bvxLogEntry> expected(after.begin(), after.begin() + (entries.size() - 40));
    expected.insert(expected.end(), before.begin(), before.end());
    EXPECT_EQ(entries, expected);

    // A damaged block: its records are lost, reading goes on after it.
    killed = ReadBytes(folder_.Host("run.bul"));
    killed[256 + 1024] = 9;
    WriteBytes(folder_.Host("damaged.bul"), killed);
    std::vector<unsigned> errors;
    const auto survivors = ReadLogEntries(folder_.Path("damaged.bul"), &errors);
    EXPECT_EQ(errors, std::vector<unsigned>{13});
    EXPECT_LT(survivors.size(), 80u);
    EXPECT_GT(survivors.size(), 70u);
    EXPECT_EQ(survivors.front(), before.front());
    EXPECT_EQ(survivors.back(), after.back());

    // A writer that continues the killed log never counts below zero.
    ASSERT_EQ(log.OpenForAppend(folder_.Path("killed.bul"), false, 0), 0u);
    ASSERT_EQ(log.Append(Entry(kSomeTime + 1000, u"next run")), 0u);
    ASSERT_EQ(log.Close(), 0u);
    const auto continued = ReadBytes(folder_.Host("killed.bul"));
    EXPECT_LE(Get32(continued, 30), 80u);
}

// End offsets a writer never leaves: past the file (however far), between
// two blocks, inside the header. The header is damaged: a reader says so,
// and a writer leaves the file as it is rather than write into or far
// beyond the damage.
TEST_F(LogFileTest, HeaderEndOffsetsThatDoNotFit) {
    bvxLogFile log;
    ASSERT_EQ(log.OpenForAppend(path_, false, 0), 0u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(log.Append(Entry(kSomeTime + i, std::u16string(600, u'a' + i))), 0u);
    }
    ASSERT_EQ(log.Close(), 0u);
    const auto good = ReadBytes(folder_.Host("run.bul"));
    ASSERT_GE(good.size(), 256u + 1024);
    struct Case {
        const char* what;
        std::uint64_t offset;
    };
    const Case cases[] = {
        {"1 TiB, between blocks", 1ull << 40},
        {"2^63, between blocks", 1ull << 63},
        {"largest, between blocks", 0xFFFFFFFFFFFFFFFFull},
        // On a block boundary, so that only the file's size rules them out;
        // from 2^63 on they are negative when taken as signed.
        {"1 TiB on a boundary", 256 + (1ull << 40)},
        {"2^63 on a boundary", (1ull << 63) + 256},
        {"the largest boundary", 0xFFFFFFFFFFFFFD00ull},
        {"one block beyond the file", good.size() + 1024},
        {"unaligned", 256 + 512},
        {"inside the header", 100},
        {"zero", 0},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        for (int i = 0; i < 8; ++i) {
            bytes[34 + i] = static_cast<std::uint8_t>(c.offset >> (8 * i));
        }
        WriteBytes(folder_.Host("odd.bul"), bytes);
        bvxLogFile reader;
        EXPECT_EQ(reader.OpenForReading(folder_.Path("odd.bul")), 13u) << c.what;
        EXPECT_FALSE(reader.IsOpen()) << c.what;
        bvxLogFile writer;
        EXPECT_EQ(writer.OpenForAppend(folder_.Path("odd.bul"), false, 0), 13u) << c.what;
        EXPECT_FALSE(writer.IsOpen()) << c.what;
        EXPECT_EQ(ReadBytes(folder_.Host("odd.bul")), bytes) << c.what;
        // Emptying the log is asked for: nothing of the damage is used.
        ASSERT_EQ(writer.OpenForAppend(folder_.Path("odd.bul"), true, 0), 0u) << c.what;
        ASSERT_EQ(writer.Close(), 0u);
        EXPECT_EQ(ReadBytes(folder_.Host("odd.bul")).size(), 256u) << c.what;
    }
    // Every block boundary within the file is a good end offset (a writer
    // that died leaves an older one).
    for (std::uint64_t offset = 256; offset <= good.size(); offset += 1024) {
        auto bytes = good;
        for (int i = 0; i < 8; ++i) {
            bytes[34 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
        }
        WriteBytes(folder_.Host("odd.bul"), bytes);
        const auto entries = ReadLogEntries(folder_.Path("odd.bul"));
        EXPECT_EQ(entries.size(), 3u) << offset;
        bvxLogFile writer;
        EXPECT_EQ(writer.OpenForAppend(folder_.Path("odd.bul"), false, 0), 0u) << offset;
    }
}

// A writer holds its log alone from the open to the close, whichever way
// the open went: a second writer is turned away before it can empty or
// write anything.
TEST_F(LogFileTest, TwoWritersNeverShareOneLog) {
    std::vector<std::uint8_t> aLog;
    {
        bvxLogFile log;
        ASSERT_EQ(log.OpenForAppend(path_, false, 0), 0u);
        ASSERT_EQ(log.Append(Entry(kSomeTime, u"old")), 0u);
        ASSERT_EQ(log.Close(), 0u);
        aLog = ReadBytes(folder_.Host("run.bul"));
    }
    auto tooLarge = aLog;
    tooLarge.resize(256 + 8 * 1024);
    struct Case {
        const char* what;
        std::optional<std::vector<std::uint8_t>> content; // none: no file
        bool clear;
        std::uint64_t maximum;
    };
    const Case cases[] = {
        {"a new file", std::nullopt, false, 0},
        {"emptied on request", aLog, true, 0},
        {"replaced: over the maximum", tooLarge, false, 1024},
        {"replaced: not a log", std::vector<std::uint8_t>{'h', 'i'}, false, 0},
        {"continued", aLog, false, 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(folder_.Host("run.bul"));
        if (c.content) {
            WriteBytes(folder_.Host("run.bul"), *c.content);
        }
        bvxLogFile first;
        ASSERT_EQ(first.OpenForAppend(path_, c.clear, c.maximum), 0u) << c.what;
        for (bool clear : {false, true}) {
            bvxLogFile second;
            EXPECT_EQ(second.OpenForAppend(path_, clear, 0), platform::kErrorSharingViolation)
                << c.what;
        }
        ASSERT_EQ(first.Append(Entry(kSomeTime + 10, u"first")), 0u);
        ASSERT_EQ(first.Close(), 0u);
        const auto entries = ReadLogEntries(path_);
        ASSERT_FALSE(entries.empty()) << c.what;
        EXPECT_EQ(entries.back().message, u"first") << c.what;
        bvxLogFile after;
        EXPECT_EQ(after.OpenForAppend(path_, false, 0), 0u) << c.what;
    }
}

// The log's name is the user's to point, not a way to write elsewhere: a
// link as its last component is refused, and so is anything that is not a
// regular file; no open waits on a FIFO.
TEST_F(LogFileTest, LinksAndSpecialFilesAreRefused) {
    WriteBytes(folder_.Host("victim.conf"), {'k', 'e', 'e', 'p'});
    std::filesystem::create_symlink(folder_.Host("victim.conf"), folder_.Host("link.bul"));
    std::filesystem::create_symlink(folder_.Host("nowhere.conf"), folder_.Host("dangling.bul"));
    for (const char* name : {"link.bul", "dangling.bul"}) {
        for (bool clear : {false, true}) {
            bvxLogFile log;
            EXPECT_EQ(log.OpenForAppend(folder_.Path(name), clear, 0),
                      platform::kErrorStoppedOnSymlink)
                << name;
        }
    }
    EXPECT_EQ(ReadBytes(folder_.Host("victim.conf")),
              (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(std::filesystem::exists(folder_.Host("nowhere.conf")));
    EXPECT_TRUE(std::filesystem::is_symlink(folder_.Host("link.bul")));

    ASSERT_EQ(::mkfifo(folder_.Host("fifo.bul").c_str(), 0600), 0);
    for (const std::u16string& special :
         {folder_.Path("fifo.bul"), std::u16string(u"C:\\dev\\zero")}) {
        bvxLogFile log;
        EXPECT_EQ(log.OpenForReading(special), platform::kErrorBadFileType);
        EXPECT_EQ(log.OpenForAppend(special, false, 0), platform::kErrorBadFileType);
    }
    // Reading through a link is harmless and stays possible.
    {
        bvxLogFile log;
        ASSERT_EQ(log.OpenForAppend(path_, false, 0), 0u);
        ASSERT_EQ(log.Close(), 0u);
    }
    std::filesystem::create_symlink(folder_.Host("run.bul"), folder_.Host("view.bul"));
    bvxLogFile reader;
    EXPECT_EQ(reader.OpenForReading(folder_.Path("view.bul")), 0u);
}
