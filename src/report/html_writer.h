// A buffered writer of UTF-8 text for HTML reports (no byte-order mark).
#pragma once

#include "platform/file.h"
#include "platform/format.h"

#include <cstdint>
#include <string>
#include <string_view>

class bvxHTMLWriter {
public:
    bvxHTMLWriter() = default;
    ~bvxHTMLWriter();
    bvxHTMLWriter(const bvxHTMLWriter&) = delete;
    bvxHTMLWriter& operator=(const bvxHTMLWriter&) = delete;

    // Creates or truncates the file.
    // fails: 3, 5, 14, 123
    platform::ErrorCode Open(std::u16string_view path);
    // The same for a file the program writes on its user's behalf
    // (platform::OpenOwnOutputFile): a new one gets these permission bits.
    // fails: also 222, 288, 681
    platform::ErrorCode OpenOwnFile(std::u16string_view path, std::uint32_t permissions);
    platform::ErrorCode Write(std::u16string_view text);
    // printf-style, without a length limit.
    platform::ErrorCode WriteFormat(std::u16string_view format, platform::FormatArgs args = {});
    // fails: 5, 112
    platform::ErrorCode Flush();
    platform::ErrorCode Close();
    // The file's size on disk (what was flushed); 0 when it cannot be read.
    std::int64_t Size() const;
    bool IsOpen() const { return file_.IsOpen(); }
    platform::ErrorCode LastError() const { return lastError_; }
    static const char16_t* CharsetName() { return u"UTF-8"; }

private:
    platform::ErrorCode Open(std::u16string_view path, bool ownFile, std::uint32_t permissions);
    platform::ErrorCode Fail(platform::ErrorCode code);

    platform::File file_;
    std::u16string buffer_;
    std::size_t capacity_ = 0;
    std::string bytes_;
    platform::ErrorCode lastError_ = 0;
};
