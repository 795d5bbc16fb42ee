// Writing and reading a log of one event per file, as a run that logs every
// file (LogAllMessages) produces: "Copied new file." with both paths and times.
#include "log/log_file.h"
#include "platform/drives.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Records written per WriteLog iteration, and the count ReadLog expects to read back.
constexpr int kRecords = 1000000;

// Files in the order a tree walk meets them: folders of a few dozen files
// with names of words and numbers; paths of 60 to 200 characters.
std::vector<bvxLogEntry> MakeEvents(int count) {
    static const char16_t* const kWords[] = {
        u"Documents", u"Projects",  u"Invoices", u"2023",    u"Photos",    u"Holiday",
        u"Budget",    u"Quarterly", u"Reports",  u"Archive", u"Customers", u"Drafts",
        u"Meeting",   u"Notes",     u"Final",    u"Scans",   u"Contracts", u"Design",
        u"Marketing", u"Website",   u"Source",   u"Backup",  u"Music",     u"Videos"};
    static const char16_t* const kExtensions[] = {u".docx", u".xlsx", u".pdf", u".jpg",
                                                  u".txt",  u".cpp",  u".png", u".mp3"};
    // The fixed seed gives the same events on every run.
    std::mt19937 random(42);
    // Returns a value from 0 to n-1.
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    std::vector<bvxLogEntry> events;
    platform::FileTime fileTime = 133000000000000000LL;
    while (static_cast<int>(events.size()) < count) {
        std::u16string folder = u"C:\\Users\\maria.lindqvist";
        // Gives 2 to 7 path levels below the user folder; about one level in three gets a second
        // word.
        const int depth = 2 + pick(6);
        for (int d = 0; d < depth; ++d) {
            folder += u'\\';
            folder += kWords[pick(24)];
            if (pick(3) == 0) {
                folder += u' ';
                folder += kWords[pick(24)];
            }
        }
        // Gives 5 to 44 files per folder, stopping early once count events exist.
        const int files = 5 + pick(40);
        for (int f = 0; f < files && static_cast<int>(events.size()) < count; ++f) {
            std::u16string name = kWords[pick(24)];
            name += u'_';
            name += platform::AsciiToText(std::to_string(1000 + pick(90000)));
            name += kExtensions[pick(8)];
            std::u16string source = folder + u'\\' + name;
            // Short paths get an extra subfolder inserted; long ones are cut to 195 characters and
            // end in .dat, which makes them 199 characters.
            if (source.size() < 60) {
                source = folder + u"\\Subfolder with a longer name\\" + name;
            }
            if (source.size() > 200) {
                source.resize(195);
                source += u".dat";
            }
            bvxLogEntry entry;
            entry.level = 0;
            entry.type = 3;
            entry.message = u"Copied new file.";
            entry.sourcePath = source;
            // The assignment also advances fileTime, so source times strictly increase, by 10^7 to
            // 10^12 ticks per file.
            entry.sourceTime = fileTime += 10000000LL * (1 + pick(100000));
            // substr(2) drops the C: drive, so the target is E:\Backup\Daily followed by the rest
            // of the source path.
            entry.targetPath = u"E:\\Backup\\Daily" + source.substr(2);
            entry.targetTime = entry.sourceTime;
            events.push_back(std::move(entry));
        }
    }
    return events;
}

// WriteLog and ReadLog use the same file, so ReadLog needs a log already written by WriteLog.
std::u16string LogPath() {
    const auto host = std::filesystem::temp_directory_path() / "bv-log-write-bench.bul";
    return platform::FromHostPath(host.string());
}

void WriteLog(benchmark::State& state) {
    // Distinct events enough that the compressor never sees a repeat in its
    // window; the run cycles through them with later times.
    const auto events = MakeEvents(20000);
    const std::u16string path = LogPath();
    std::int64_t size = 0;
    for (auto _ : state) {
        bvxLogFile log;
        if (log.OpenForAppend(path, true, 0) != 0) {
            state.SkipWithError("cannot open the log");
            return;
        }
        platform::FileTime now = 134000000000000000LL;
        for (int i = 0; i < kRecords; ++i) {
            // Only the time changes between copies of an event: it rises by 3000 plus (i % 7) ×
            // 1000, e.g. by 8000 when i is 5.
            bvxLogEntry entry = events[i % events.size()];
            entry.time = now += 3000 + (i % 7) * 1000;
            log.Append(entry);
        }
        // The size is taken before Close.
        size = log.FileSize();
        log.Close();
    }
    state.counters["records_per_second"] =
        benchmark::Counter(double(kRecords), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_record"] = double(size) / kRecords;
}

void ReadLog(benchmark::State& state) {
    const std::u16string path = LogPath();
    std::int64_t records = 0;
    for (auto _ : state) {
        bvxLogFile log;
        if (log.OpenForReading(path) != 0) {
            state.SkipWithError("write the log first");
            return;
        }
        bvxLogEntry entry;
        records = 0;
        while (log.ReadNext(entry) == 0) {
            ++records;
        }
    }
    // Checked once, after the loop, against the count of the last iteration's read.
    if (records != kRecords) {
        state.SkipWithError("the log did not read back whole");
    }
    state.counters["records_per_second"] =
        benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// WriteLog is registered first, so by default it runs before ReadLog, which then reads the file
// WriteLog has just written.
BENCHMARK(WriteLog)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ReadLog)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
