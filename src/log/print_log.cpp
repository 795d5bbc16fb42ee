#include "log/print_log.h"

#include "fs/formatting.h"
#include "log/log.h"
#include "log/log_file.h"
#include "log/printable_text.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/format.h"
#include "platform/text.h"

#include <filesystem>
#include <string>

namespace {

std::string TimeText(platform::FileTime time) {
    return time == 0 ? std::string() : platform::TextToUtf8(FormatDisplayDateTime(time));
}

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
    std::string line;
    bvxLogEntry entry;
    for (;;) {
        const platform::ErrorCode error = log.ReadNext(entry);
        if (error == platform::kErrorHandleEof) {
            break;
        }
        if (error != platform::kErrorSuccess) {
            ++damaged;
            std::fprintf(errors, "brevanolith: %s: damaged block after record %llu: %s.\n",
                         shownPath.c_str(), static_cast<unsigned long long>(recordNumber),
                         Describe(error).c_str());
            continue;
        }
        ++recordNumber;
        // One record is one line of tab-separated fields: the message's own
        // line ends become blanks, and whatever else a name or a damaged
        // record holds is escaped, so it can neither split the record nor
        // steer the terminal.
        line = TimeText(entry.time);
        line += '\t';
        line += PrintableText(bvxLog::LevelName(entry.level), bvxLineBreaks::Escaped);
        line += '\t';
        line += PrintableText(bvxLog::TypeName(entry.type), bvxLineBreaks::Escaped);
        line += '\t';
        line += PrintableText(entry.message, bvxLineBreaks::Blanks);
        line += '\t';
        line += PrintablePath(entry.sourcePath);
        line += '\t';
        line += TimeText(entry.sourceTime);
        line += '\t';
        line += PrintablePath(entry.targetPath);
        line += '\t';
        line += TimeText(entry.targetTime);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
    }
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
