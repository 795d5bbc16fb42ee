/*
 * Buffers UTF-16 text in memory and writes it to a file as UTF-8 in large chunks. Open reserves
 * the buffer, Write appends and flushes first when the text would not fit, Flush converts and
 * writes the whole buffer, and Close flushes, closes and releases the memory. Each result passes
 * through Fail, which keeps it as the last error.
 */
#include "report/html_writer.h"

#include "platform/text.h"

namespace {

// The smallest capacity of the buffer, in UTF-16 code units.
constexpr std::size_t kInitialCapacity = 2048;

} // namespace

bvxHTMLWriter::~bvxHTMLWriter() {
    Close();
}

// Records every result it is given, success included, so LastError reflects the latest call that
// went through here.
platform::ErrorCode bvxHTMLWriter::Fail(platform::ErrorCode code) {
    lastError_ = code;
    return code;
}

platform::ErrorCode bvxHTMLWriter::Open(std::u16string_view path) {
    return Open(path, false, 0);
}

platform::ErrorCode bvxHTMLWriter::OpenOwnFile(std::u16string_view path,
                                               std::uint32_t permissions) {
    return Open(path, true, permissions);
}

platform::ErrorCode bvxHTMLWriter::Open(std::u16string_view path, bool ownFile,
                                        std::uint32_t permissions) {
    // Any file still open is flushed and closed first, and the old error is forgotten.
    Close();
    lastError_ = 0;
    buffer_.clear();
    if (capacity_ < kInitialCapacity) {
        capacity_ = kInitialCapacity;
    }
    buffer_.reserve(capacity_);
    if (path.empty()) {
        return Fail(platform::kErrorInvalidName);
    }
    if (ownFile) {
        return Fail(platform::OpenOwnOutputFile(file_, path, true, 0, permissions));
    }
    return Fail(file_.Open(path, platform::Access::ReadWrite, platform::Disposition::CreateAlways));
}

platform::ErrorCode bvxHTMLWriter::Write(std::u16string_view text) {
    if (!file_.IsOpen()) {
        return Fail(platform::kErrorInvalidHandle);
    }
    // When the text does not fit, the buffer is written out first. Text longer than the whole
    // capacity grows it by the text's length; for example, 3000 units against 2048 make the
    // capacity 5048.
    if (capacity_ - buffer_.size() < text.size()) {
        if (const platform::ErrorCode code = Flush(); code != 0) {
            return code;
        }
        if (capacity_ < text.size()) {
            capacity_ += text.size();
            buffer_.reserve(capacity_);
        }
    }
    buffer_.append(text);
    return 0;
}

platform::ErrorCode bvxHTMLWriter::WriteFormat(std::u16string_view format,
                                               platform::FormatArgs args) {
    return Write(platform::Sprintf(format, args));
}

platform::ErrorCode bvxHTMLWriter::Flush() {
    if (!file_.IsOpen()) {
        return Fail(platform::kErrorInvalidHandle);
    }
    if (buffer_.empty()) {
        return 0;
    }
    bytes_ = platform::TextToUtf8(buffer_);
    buffer_.clear();
    std::size_t done = 0;
    while (done < bytes_.size()) {
        std::uint32_t written = 0;
        const platform::ErrorCode code = file_.Write(
            bytes_.data() + done, static_cast<std::uint32_t>(bytes_.size() - done), written);
        if (code != 0) {
            return Fail(code);
        }
        // A write that succeeds but moves no bytes would loop forever, so it is reported as
        // kErrorWriteFault.
        if (written == 0) {
            return Fail(platform::kErrorWriteFault);
        }
        done += written;
    }
    return 0;
}

platform::ErrorCode bvxHTMLWriter::Close() {
    if (!file_.IsOpen()) {
        return lastError_;
    }
    const platform::ErrorCode flushed = Flush();
    const platform::ErrorCode closed = file_.Close();
    // Releases the buffer's memory. Setting capacity_ to 0 makes the next Open reserve the initial
    // size again.
    buffer_.clear();
    buffer_.shrink_to_fit();
    bytes_.clear();
    capacity_ = 0;
    return Fail(flushed != 0 ? flushed : closed);
}

std::int64_t bvxHTMLWriter::Size() const {
    std::int64_t size = 0;
    if (!file_.IsOpen() || file_.GetSize(size) != 0) {
        return 0;
    }
    return size;
}
