#include "log/print_log.h"

#include "fs/formatting.h"
#include "log/log.h"
#include "log/log_file.h"
#include "log/printable_text.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/format.h"
#include "platform/network/network.h"
#include "platform/text.h"

#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

std::string Describe(platform::ErrorCode error) {
    if (error == bvxLogFile::kNotALog) {
        return "not a log file";
    }
    if (error == bvxLogFile::kOtherVersion) {
        return "a log file of another version";
    }
    if (error == bvxLogFile::kDamagedHeader) {
        return "a log file with a damaged header (13): its end offset lies outside its blocks";
    }
    std::u16string text = platform::SystemErrorText(error);
    // The caller ends the sentence.
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u'.')) {
        text.pop_back();
    }
    return "(" + std::to_string(error) + ") " + platform::TextToUtf8(text);
}

} // namespace

namespace {

std::string TimeText(platform::FileTime time) {
    return time == 0 ? std::string() : platform::TextToUtf8(FormatDisplayDateTime(time));
}

// A name that a path's host form takes as it is: no "." or "..", nothing a
// name cannot hold, no dot or blank at its end.
bool IsPlainName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") {
        return false;
    }
    for (const char16_t c : name) {
        if (c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|') {
            return false;
        }
    }
    return name.back() != u'.' && name.back() != u' ';
}

// A time the long way, as FormatDisplayDateTime shows it.
void AppendTimeText(platform::FileTime utc, std::string& out) {
    out += platform::TextToUtf8(FormatDisplayDateTime(utc));
}

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// Whether the folder part of a path ends at or below its volume: a drive
// ("C:"), or a share ("\\server\share"), so that the host form of the path
// is the folder's with the name after it.
bool FolderHoldsVolume(std::u16string_view folder) {
    if (folder.size() >= 2 && folder[1] == u':') {
        return folder.size() == 2 || IsSeparator(folder[2]);
    }
    if (folder.size() < 3 || !IsSeparator(folder[0]) || !IsSeparator(folder[1]) ||
        IsSeparator(folder[2]) || folder[2] == u'?') {
        return false;
    }
    const std::size_t serverEnd = folder.find_first_of(u"\\/", 2);
    return serverEnd != std::u16string_view::npos && serverEnd + 1 < folder.size() &&
           !IsSeparator(folder[serverEnd + 1]);
}

// The log is read and unpacked on a thread of its own while the lines are
// made on the caller's: batches of records pass from the one to the other
// and go back to be filled again, so that a record's strings are made once.
class AheadReader {
public:
    struct Read {
        bvxLogEntry entry;
        platform::ErrorCode error = 0;
    };
    struct Batch {
        std::vector<Read> reads;
        std::size_t count = 0;
    };

    explicit AheadReader(bvxLogFile& log) : log_(log) {
        for (int i = 0; i < kBatches; ++i) {
            auto batch = std::make_unique<Batch>();
            batch->reads.resize(kBatchRecords);
            empty_.push_back(std::move(batch));
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~AheadReader() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    AheadReader(const AheadReader&) = delete;
    AheadReader& operator=(const AheadReader&) = delete;

    // The next batch, in the log's order; none after the last. The batch
    // handed out before goes back.
    const Batch* Next() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (current_) {
            empty_.push_back(std::move(current_));
            changed_.notify_all();
        }
        changed_.wait(lock, [this] { return !full_.empty() || done_; });
        if (full_.empty()) {
            return nullptr;
        }
        current_ = std::move(full_.front());
        full_.pop_front();
        return current_.get();
    }

private:
    static constexpr int kBatches = 4;
    static constexpr std::size_t kBatchRecords = 512;

    void Run() {
        for (bool end = false; !end;) {
            std::unique_ptr<Batch> batch;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return !empty_.empty() || stop_; });
                if (stop_) {
                    return;
                }
                batch = std::move(empty_.front());
                empty_.pop_front();
            }
            batch->count = 0;
            while (batch->count < batch->reads.size()) {
                Read& read = batch->reads[batch->count];
                try {
                    read.error = log_.ReadNext(read.entry);
                } catch (const std::bad_alloc&) {
                    read.error = platform::kErrorOutOfMemory;
                    end = true;
                }
                if (read.error == platform::kErrorHandleEof) {
                    end = true;
                    break;
                }
                ++batch->count;
                if (end) {
                    break;
                }
            }
            std::lock_guard<std::mutex> lock(mutex_);
            full_.push_back(std::move(batch));
            done_ = end;
            changed_.notify_all();
        }
    }

    bvxLogFile& log_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> empty_;
    std::deque<std::unique_ptr<Batch>> full_;
    std::unique_ptr<Batch> current_;
    bool done_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace

std::string RecordLine(const bvxLogEntry& entry) {
    // One record is one line of tab-separated fields: the message's own
    // line ends become blanks, and whatever else a name or a damaged record
    // holds is escaped, so it can neither split the record nor steer the
    // terminal.
    std::string line = TimeText(entry.time);
    line += '\t';
    line += PrintableText(bvxLog::LevelName(entry.level), bvxLineBreaks::Escaped);
    line += '\t';
    line += PrintableText(bvxLog::TypeName(entry.type), bvxLineBreaks::Escaped);
    line += '\t';
    line += PrintableText(entry.message, bvxLineBreaks::Blanks);
    line += '\t';
    line += PrintableRecordedPath(entry.sourcePath);
    line += '\t';
    line += TimeText(entry.sourceTime);
    line += '\t';
    line += PrintableRecordedPath(entry.targetPath);
    line += '\t';
    line += TimeText(entry.targetTime);
    line += '\n';
    return line;
}

struct bvxRecordLines::Kept {
    // A minute of times as text, once it has been met twice: the text of
    // its first second, and where the digits of the seconds stand in it.
    struct Minute {
        std::int64_t minute = std::numeric_limits<std::int64_t>::min(); // UTC
        std::int64_t offset = 0; // to local time, the same all through the minute
        bool metTwice = false;
        bool usable = false;
        std::string text;
        std::size_t tens = std::string::npos;
        std::size_t units = std::string::npos;
    };
    static constexpr std::size_t kMinutes = 1024;
    std::array<Minute, kMinutes> minutes;
    // The host form of each folder that paths were met in, escaped, with
    // the separator a name follows it with.
    struct FolderHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const {
            return std::hash<std::string_view>()(std::string_view(
                reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)));
        }
    };
    struct SameFolder {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const {
            return a.size() == b.size() &&
                   std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
        }
    };
    std::unordered_map<std::u16string, std::string, FolderHash, SameFolder> folders;
    // The folder met last, which the next path is most often in too.
    const std::u16string* lastFolder = nullptr;
    const std::string* lastPrefix = nullptr;
    static constexpr std::size_t kMostFolders = 1 << 16;
    std::array<std::string, 16> levels;
    std::array<std::string, 16> types;
    std::array<bool, 16> levelKnown{};
    std::array<bool, 16> typeKnown{};

    void AppendTime(platform::FileTime utc, std::string& out);
    void BuildMinute(Minute& slot);
    void AppendPath(std::u16string_view path, std::string& out);
    static void AppendName(std::u16string_view text, std::string& out, bvxLineBreaks breaks);
    static void AppendKnown(std::array<std::string, 16>& texts, std::array<bool, 16>& known,
                            int value, std::u16string_view (*name)(int), std::string& out);
};

bvxRecordLines::bvxRecordLines() : kept_(std::make_unique<Kept>()) {}
bvxRecordLines::~bvxRecordLines() = default;

// The seconds of a time change two digits of its text and nothing else; a
// way of showing times where that is not so is shown the long way.
void bvxRecordLines::Kept::BuildMinute(Minute& slot) {
    constexpr std::int64_t kMinute = 60 * platform::kTicksPerSecond;
    slot.usable = false;
    slot.tens = slot.units = std::string::npos;
    // The local time moves with the UTC time all through the minute, by
    // whole minutes (so that its seconds are the UTC time's).
    const std::int64_t start = slot.minute * kMinute;
    platform::FileTime local = start;
    platform::FileTime localLast = start + 59 * platform::kTicksPerSecond;
    if (!ShowTimesInUtc() &&
        (!platform::FileTimeToLocalFileTime(start, local) ||
         !platform::FileTimeToLocalFileTime(localLast, localLast) ||
         localLast - local != 59 * platform::kTicksPerSecond || (local - start) % kMinute != 0)) {
        return;
    }
    slot.offset = local - start;
    auto text = [local](int second) {
        return platform::TextToUtf8(FormatDateTime(local + second * platform::kTicksPerSecond));
    };
    const std::string first = text(0);
    const std::string one = text(1);
    const std::string ten = text(10);
    const std::string last = text(59);
    slot.text = first;
    if (first == "***" || one.size() != first.size() || ten.size() != first.size() ||
        last.size() != first.size()) {
        return;
    }
    auto differences = [&first](const std::string& other) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (first[i] != other[i]) {
                at.push_back(i);
            }
        }
        return at;
    };
    const std::vector<std::size_t> units = differences(one);
    const std::vector<std::size_t> tens = differences(ten);
    const std::vector<std::size_t> both = differences(last);
    if (units.empty() && tens.empty() && both.empty()) {
        slot.usable = true; // the seconds are not shown
        return;
    }
    if (units.size() != 1 || tens.size() != 1 || both.size() != 2 || tens[0] >= units[0] ||
        both[0] != tens[0] || both[1] != units[0]) {
        return;
    }
    const std::size_t t = tens[0];
    const std::size_t u = units[0];
    if (first[t] == '0' && first[u] == '0' && one[u] == '1' && ten[t] == '1' && last[t] == '5' &&
        last[u] == '9') {
        slot.tens = t;
        slot.units = u;
        slot.usable = true;
    }
}

void bvxRecordLines::Kept::AppendTime(platform::FileTime utc, std::string& out) {
    constexpr std::int64_t kMinute = 60 * platform::kTicksPerSecond;
    if (utc == 0) {
        return;
    }
    // Times before 1601 and far past any real date (a damaged record) go the
    // long way: a minute's arithmetic near the end of the range would overflow.
    if (utc < 0 || utc > std::numeric_limits<std::int64_t>::max() / 2) {
        AppendTimeText(utc, out);
        return;
    }
    const std::int64_t minute = utc / kMinute;
    Minute& slot = minutes[static_cast<std::size_t>(minute) % kMinutes];
    if (slot.minute != minute) {
        // Met once: many times are never met again.
        slot.minute = minute;
        slot.metTwice = false;
        AppendTimeText(utc, out);
        return;
    }
    if (!slot.metTwice) {
        slot.metTwice = true;
        BuildMinute(slot);
    }
    if (!slot.usable) {
        AppendTimeText(utc, out);
        return;
    }
    const std::size_t at = out.size();
    out += slot.text;
    if (slot.units != std::string::npos) {
        const int second = static_cast<int>(utc % kMinute / platform::kTicksPerSecond);
        out[at + slot.tens] = static_cast<char>('0' + second / 10);
        out[at + slot.units] = static_cast<char>('0' + second % 10);
    }
}

void bvxRecordLines::Kept::AppendName(std::u16string_view text, std::string& out,
                                      bvxLineBreaks breaks) {
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char* to = out.data() + start;
    for (const char16_t c : text) {
        if (c < 0x20 || c > 0x7E) {
            out.resize(start);
            out += PrintableText(text, breaks);
            return;
        }
        *to++ = static_cast<char>(c);
    }
    if (breaks == bvxLineBreaks::Blanks) {
        while (out.size() > start && out.back() == ' ') {
            out.pop_back();
        }
    }
}

void bvxRecordLines::Kept::AppendPath(std::u16string_view path, std::string& out) {
    std::size_t slash = path.size();
    while (slash > 0 && !IsSeparator(path[slash - 1])) {
        --slash;
    }
    --slash; // npos when there is no separator
    if (slash == std::u16string_view::npos || !IsPlainName(path.substr(slash + 1)) ||
        !FolderHoldsVolume(path.substr(0, slash))) {
        out += PrintableRecordedPath(path);
        return;
    }
    const std::u16string_view folder = path.substr(0, slash);
    if (lastFolder != nullptr && SameFolder()(*lastFolder, folder)) {
        out += *lastPrefix;
        AppendName(path.substr(slash + 1), out, bvxLineBreaks::Escaped);
        return;
    }
    auto known = folders.find(folder);
    if (known == folders.end()) {
        if (folders.size() >= kMostFolders) {
            folders.clear();
            lastFolder = nullptr;
            lastPrefix = nullptr;
        }
        std::string prefix;
        std::string host;
        if (platform::IsOnConnectedShare(folder) || platform::MapPath(folder, host) != 0) {
            prefix = PrintableText(path.substr(0, slash + 1), bvxLineBreaks::Escaped);
        } else {
            if (host.empty() || host.back() != '/') {
                host += '/';
            }
            prefix = PrintableHostBytes(host);
        }
        known = folders.emplace(folder, std::move(prefix)).first;
    }
    lastFolder = &known->first;
    lastPrefix = &known->second;
    out += known->second;
    AppendName(path.substr(slash + 1), out, bvxLineBreaks::Escaped);
}

void bvxRecordLines::Kept::AppendKnown(std::array<std::string, 16>& texts,
                                       std::array<bool, 16>& known, int value,
                                       std::u16string_view (*name)(int), std::string& out) {
    if (value < 0 || value >= 16) {
        out += PrintableText(name(value), bvxLineBreaks::Escaped);
        return;
    }
    const auto index = static_cast<std::size_t>(value);
    if (!known[index]) {
        texts[index] = PrintableText(name(value), bvxLineBreaks::Escaped);
        known[index] = true;
    }
    out += texts[index];
}

void bvxRecordLines::Append(const bvxLogEntry& entry, std::string& out) {
    Kept& kept = *kept_;
    kept.AppendTime(entry.time, out);
    out += '\t';
    kept.AppendKnown(kept.levels, kept.levelKnown, entry.level, &bvxLog::LevelName, out);
    out += '\t';
    kept.AppendKnown(kept.types, kept.typeKnown, entry.type, &bvxLog::TypeName, out);
    out += '\t';
    kept.AppendName(entry.message, out, bvxLineBreaks::Blanks);
    out += '\t';
    kept.AppendPath(entry.sourcePath, out);
    out += '\t';
    kept.AppendTime(entry.sourceTime, out);
    out += '\t';
    kept.AppendPath(entry.targetPath, out);
    out += '\t';
    kept.AppendTime(entry.targetTime, out);
    out += '\n';
}

int PrintLogFile(std::u16string_view path, std::FILE* out, std::FILE* errors) {
    const std::string shownPath = PrintablePath(path);
    bvxLogFile log;
    const platform::ErrorCode opened = log.OpenForReading(path);
    if (opened != platform::kErrorSuccess) {
        std::fprintf(errors, "brevanolith: %s: %s.\n", shownPath.c_str(), Describe(opened).c_str());
        return 2;
    }
    int damaged = 0;
    std::uint64_t recordNumber = 0;
    // Lines go out in large pieces; what went wrong goes to errors after the
    // lines before it.
    constexpr std::size_t kPiece = 1 << 20;
    std::string text;
    text.reserve(kPiece + 4096);
    auto writeOut = [&] {
        std::fwrite(text.data(), 1, text.size(), out);
        text.clear();
    };
    bvxRecordLines lines;
    {
        AheadReader reader(log);
        while (const AheadReader::Batch* batch = reader.Next()) {
            for (std::size_t i = 0; i < batch->count; ++i) {
                const AheadReader::Read& read = batch->reads[i];
                if (read.error != platform::kErrorSuccess) {
                    ++damaged;
                    writeOut();
                    std::fflush(out);
                    std::fprintf(errors, "brevanolith: %s: damaged block after record %llu: %s.\n",
                                 shownPath.c_str(), static_cast<unsigned long long>(recordNumber),
                                 Describe(read.error).c_str());
                    continue;
                }
                ++recordNumber;
                lines.Append(read.entry, text);
                if (text.size() >= kPiece) {
                    writeOut();
                }
            }
        }
    }
    writeOut();
    std::fflush(out);
    const bool tail = log.SkippedTailBytes() > 0;
    if (tail) {
        std::fprintf(errors,
                     "brevanolith: %s: the %lld bytes from offset %lld on, after the log's end, "
                     "hold no records and were not read.\n",
                     shownPath.c_str(), static_cast<long long>(log.SkippedTailBytes()),
                     static_cast<long long>(log.SkippedTailOffset()));
    }
    if (damaged > 0) {
        std::fprintf(errors, "brevanolith: %s: %d damaged block(s); the other records are shown.\n",
                     shownPath.c_str(), damaged);
    }
    return damaged > 0 || tail ? 1 : 0;
}

int PrintLogCommand(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        std::fprintf(stderr, "Usage: brevanolith --print-log FILE.bul\n");
        return 2;
    }
    // A host path may be relative to the current folder; a program path
    // (C:\..., \\server\share\...) is taken as it is.
    const std::string& argument = arguments[0];
    std::u16string path;
    if (argument.size() >= 2 && (argument[1] == ':' || argument.rfind("\\\\", 0) == 0)) {
        path = platform::HostToText(argument);
    } else {
        std::error_code ignored;
        path = platform::FromHostPath(std::filesystem::absolute(argument, ignored).string());
    }
    return PrintLogFile(path, stdout, stderr);
}
