#include "log/print_log.h"

#include "fs/formatting.h"
#include "log/log.h"
#include "log/log_file.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/format.h"
#include "platform/text.h"

#include <filesystem>
#include <string>

namespace {

std::u16string TimeText(platform::FileTime time) {
    return time == 0 ? std::u16string() : std::u16string(FormatLocalDateTime(time));
}

// One record is one line: line ends and tabs inside a text become blanks.
std::u16string OneLine(std::u16string text) {
    for (char16_t& c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t') {
            c = u' ';
        }
    }
    return text;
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
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) {
        text.pop_back();
    }
    return "(" + std::to_string(error) + ") " + platform::TextToUtf8(text);
}

} // namespace

int PrintLogFile(std::u16string_view path, std::FILE* out, std::FILE* errors) {
    const std::string shownPath = platform::TextToUtf8(path);
    bvxLogFile log;
    const platform::ErrorCode opened = log.OpenForReading(path);
    if (opened != platform::kErrorSuccess) {
        std::fprintf(errors, "brevanolith: %s: %s\n", shownPath.c_str(), Describe(opened).c_str());
        return 2;
    }
    int damaged = 0;
    std::uint64_t recordNumber = 0;
    std::u16string line;
    bvxLogEntry entry;
    for (;;) {
        const platform::ErrorCode error = log.ReadNext(entry);
        if (error == platform::kErrorHandleEof) {
            break;
        }
        if (error != platform::kErrorSuccess) {
            ++damaged;
            std::fprintf(errors, "brevanolith: %s: damaged block after record %llu: %s\n",
                         shownPath.c_str(), static_cast<unsigned long long>(recordNumber),
                         Describe(error).c_str());
            continue;
        }
        ++recordNumber;
        line = TimeText(entry.time);
        line += u'\t';
        line += bvxLog::LevelName(entry.level);
        line += u'\t';
        line += bvxLog::TypeName(entry.type);
        line += u'\t';
        line += OneLine(entry.message);
        line += u'\t';
        line += OneLine(entry.sourcePath);
        line += u'\t';
        line += TimeText(entry.sourceTime);
        line += u'\t';
        line += OneLine(entry.targetPath);
        line += u'\t';
        line += TimeText(entry.targetTime);
        line += u'\n';
        const std::string bytes = platform::TextToUtf8(line);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
    }
    std::fflush(out);
    if (damaged > 0) {
        std::fprintf(errors, "brevanolith: %s: %d damaged block(s); the other records are shown\n",
                     shownPath.c_str(), damaged);
        return 1;
    }
    return 0;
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
