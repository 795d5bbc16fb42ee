/*
 * Reads and writes text files through a bvxFile: the writer emits UTF-16LE after an FF FE byte
 * order mark, and the scanner reads either that form or host-encoded bytes. Bytes pass from the
 * file into raw_, are decoded into the sliding window text_, and are cut into tokens from
 * position_ on, either at a set of delimiters or by ScanBasicToken. Each class uses the file it
 * was given, or creates and owns a bvxDiskFile when given none. Open must come before Write or
 * ReadToken, and both classes keep a failure in lastError_ and return it from Close.
 */
#include "fs/text_file.h"

#include "platform/text.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The reader refills its window when less than half of it is left, so that
// tokens rarely meet the window's end; one that does makes it read more.
constexpr std::size_t kWindowBytes = 65532;
// This limit is compared with the characters left in text_, while kWindowBytes counts the bytes of
// one read.
constexpr std::size_t kRefillBelow = 32767;

bool IsIdentifierStart(char16_t c) {
    return c == u'_' || platform::IsAlpha(c);
}
bool IsIdentifierPart(char16_t c) {
    return c == u'_' || platform::IsAlnum(c);
}

// How many bytes at the end of `bytes` start a UTF-8 sequence that the
// bytes do not complete; they wait for the next read.
std::size_t IncompleteUtf8Tail(std::string_view bytes) {
    // A sequence can only be incomplete when its lead byte is among the last three bytes. For
    // example, bytes ending E2 82 give 2, and bytes ending in an ASCII letter give 0.
    const std::size_t look = std::min<std::size_t>(bytes.size(), 3);
    for (std::size_t back = 1; back <= look; ++back) {
        const unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) {
            continue; // a continuation byte: keep looking for its lead
        }
        std::size_t length = 1;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
        }
        // A lead whose sequence already fits gives 0. A byte that is no valid lead counts as
        // length 1, so it is passed on rather than held back.
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

// Skips white space, then returns the span of a quoted string (doubled marks stay inside it), a
// run of digits, an identifier, or one other character. At the end of the text, begin equals end.
// For "  ab1 +", the span is 2 to 5.
BasicToken ScanBasicToken(std::u16string_view text, std::size_t position) {
    BasicToken token;
    while (position < text.size() && platform::IsSpace(text[position])) {
        ++position;
    }
    token.begin = position;
    if (position >= text.size()) {
        token.end = position;
        return token;
    }
    const char16_t first = text[position];
    if (first == u'"') {
        token.quoted = true;
        ++position;
        // A quote that is never closed runs to the end of the text, which makes the scanner read
        // more before it cuts the token.
        while (position < text.size()) {
            if (text[position] == u'"') {
                if (position + 1 < text.size() && text[position + 1] == u'"') {
                    position += 2;
                    continue;
                }
                ++position;
                break;
            }
            ++position;
        }
    } else if (platform::IsDigit(first)) {
        while (position < text.size() && platform::IsDigit(text[position])) {
            ++position;
        }
    } else if (IsIdentifierStart(first)) {
        while (position < text.size() && IsIdentifierPart(text[position])) {
            ++position;
        }
    } else {
        ++position;
    }
    token.end = position;
    return token;
}

// Text that does not start (after spaces) with a quotation mark stays unchanged. Quoted text loses
// its outer spaces and one enclosing pair, and doubled marks inside become one.
void UnquoteValue(std::u16string& text) {
    std::size_t begin = 0;
    while (begin < text.size() && platform::IsSpace(text[begin])) {
        ++begin;
    }
    if (begin >= text.size() || text[begin] != u'"') {
        return;
    }
    std::size_t end = text.size();
    while (end > begin && platform::IsSpace(text[end - 1])) {
        --end;
    }
    // One pair of quotation marks encloses the value; taking more would eat
    // quotation marks that belong to the value itself ("a""" is a").
    ++begin;
    if (end > begin && text[end - 1] == u'"') {
        // The closing mark is only the last one when it is not half of a
        // doubled pair: count the run of marks before the end.
        std::size_t run = 0;
        // For "a"", the run is 2, which is even, so the last mark is half of a pair and the value
        // is a". For "a", the run is 1, the mark is dropped, and the value is a.
        while (end - run > begin && text[end - 1 - run] == u'"') {
            ++run;
        }
        if (run % 2 == 1) {
            --end;
        }
    }
    std::u16string value;
    value.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] == u'"') {
            if (i + 1 < end && text[i + 1] == u'"') {
                value += u'"';
                ++i;
            }
            // A lone mark inside the value is dropped.
            continue;
        }
        value += text[i];
    }
    text = std::move(value);
}

bvxFileWriter::bvxFileWriter(bvxFile* file) : file_(file) {}

bvxFileWriter::~bvxFileWriter() {
    Close();
}

// Every result is stored, success included.
platform::ErrorCode bvxFileWriter::Fail(platform::ErrorCode code) {
    lastError_ = code;
    return code;
}

platform::ErrorCode bvxFileWriter::Open(std::u16string_view path, int mode) {
    if (file_ == nullptr) {
        // A file given by the caller stays the caller's; only a file created here is owned.
        ownedFile_ = std::make_unique<bvxDiskFile>();
        file_ = ownedFile_.get();
    } else if (file_->IsOpen()) {
        file_->Close();
    }
    lastError_ = 0;
    // Only the two creating modes are accepted, checked after any open file is closed.
    if (mode != bvxFile::CreateNew && mode != bvxFile::CreateOrTruncate) {
        return Fail(platform::kErrorInvalidParameter);
    }
    if (path.empty()) {
        return Fail(platform::kErrorInvalidName);
    }
    if (const platform::ErrorCode code = file_->Open(path, mode); code != 0) {
        return Fail(code);
    }
    // The scanner's Open looks for these same two bytes to choose UTF-16LE.
    static const unsigned char kByteOrderMark[] = {0xFF, 0xFE};
    std::uint32_t written = 0;
    platform::ErrorCode code = file_->Write(kByteOrderMark, 2, written);
    if (code == 0 && written != 2) {
        code = platform::kErrorWriteFault;
    }
    return Fail(code);
}

platform::ErrorCode bvxFileWriter::Write(std::u16string_view text) {
    // The first failure sticks, and later writes return it without writing until Open resets it.
    if (lastError_ != 0) {
        return lastError_; // the file is already incomplete
    }
    if (file_ == nullptr || !file_->IsOpen()) {
        return Fail(platform::kErrorInvalidHandle);
    }
    if (text.empty()) {
        return 0;
    }
    // bytes_ is reused between calls to hold two bytes per UTF-16 unit.
    bytes_.resize(text.size() * 2);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes_.data(), text.data(), bytes_.size()); // already UTF-16LE
    } else {
        // On big-endian hosts each unit is written low byte first.
        for (std::size_t i = 0; i < text.size(); ++i) {
            bytes_[2 * i] = static_cast<char>(text[i] & 0xFF);
            bytes_[2 * i + 1] = static_cast<char>(text[i] >> 8);
        }
    }
    std::uint32_t written = 0;
    platform::ErrorCode code =
        file_->Write(bytes_.data(), static_cast<std::uint32_t>(bytes_.size()), written);
    // A short write counts as a failure.
    if (code == 0 && written != bytes_.size()) {
        code = platform::kErrorWriteFault;
    }
    return Fail(code);
}

platform::ErrorCode bvxFileWriter::WriteFormat(std::u16string_view format,
                                               platform::FormatArgs args) {
    std::u16string text = platform::Sprintf(format, args);
    // Longer output is cut to kFormatLimit units before it is written.
    if (text.size() > kFormatLimit) {
        text.resize(kFormatLimit);
    }
    return Write(text);
}

// Returns the first writing error, or else the error of closing. The destructor calls this, and a
// second call only returns lastError_.
platform::ErrorCode bvxFileWriter::Close() {
    if (file_ == nullptr || !file_->IsOpen()) {
        return lastError_;
    }
    const platform::ErrorCode code = file_->Close();
    if (lastError_ == 0 && code != 0) {
        lastError_ = code;
    }
    return lastError_;
}

bvxFileScanner::bvxFileScanner(bvxFile* file) : file_(file) {}

bvxFileScanner::~bvxFileScanner() {
    Close();
}

platform::ErrorCode bvxFileScanner::Open(std::u16string_view path) {
    if (file_ == nullptr) {
        ownedFile_ = std::make_unique<bvxDiskFile>();
        file_ = ownedFile_.get();
    } else if (file_->IsOpen()) {
        file_->Close();
    }
    // Resets every piece of read state, so that a reused scanner starts fresh.
    token_.clear();
    raw_.clear();
    text_.clear();
    position_ = 0;
    endOfFile_ = false;
    unicode_ = false;
    lastError_ = 0;
    if (path.empty()) {
        lastError_ = platform::kErrorInvalidName;
        return lastError_;
    }
    if (const platform::ErrorCode code = file_->OpenRead(path); code != 0) {
        lastError_ = code;
        return code;
    }
    unsigned char mark[2] = {0, 0};
    std::uint32_t read = 0;
    const platform::ErrorCode code = file_->Read(mark, 2, read);
    if (code != 0) {
        lastError_ = code;
        file_->Close();
        return code;
    }
    // A file shorter than two bytes, or one without the mark, is read as host bytes from its
    // start, so the two bytes taken here are sought back over.
    if (read == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        unicode_ = true;
    } else if (file_->Seek(0) != 0) {
        // The file's own error is preferred, and kErrorSeek is used only when the file reports
        // none.
        lastError_ = file_->LastError() != 0 ? file_->LastError() : platform::kErrorSeek;
        file_->Close();
        return lastError_;
    }
    return 0;
}

platform::ErrorCode bvxFileScanner::Close() {
    if (file_ != nullptr && file_->IsOpen()) {
        file_->Close();
    }
    raw_.clear();
    text_.clear();
    position_ = 0;
    return lastError_;
}

void bvxFileScanner::SetDelimiters(std::u16string_view delimiters, bool skipAll) {
    delimiters_ = delimiters;
    skipAll_ = skipAll;
}

bool bvxFileScanner::Refill() {
    if (endOfFile_ || file_ == nullptr || !file_->IsOpen()) {
        endOfFile_ = true;
        return false;
    }
    // Text before position_ is consumed, so it is dropped and position_ restarts at 0.
    text_.erase(0, position_);
    position_ = 0;
    // A token longer than the window makes the read grow with the text, so
    // that its cost stays linear.
    const std::size_t want = std::max(kWindowBytes, text_.size() * 2);
    const std::size_t old = raw_.size();
    raw_.resize(old + want);
    std::uint32_t read = 0;
    const platform::ErrorCode code =
        file_->Read(raw_.data() + old, static_cast<std::uint32_t>(want), read);
    // raw_ may still hold the incomplete bytes of the last read, and the new bytes follow them.
    raw_.resize(old + read);
    if (code != 0) {
        lastError_ = code;
        endOfFile_ = true;
        return false;
    }
    // A read of zero bytes without an error marks the end, and Decode then takes every byte that
    // is left.
    if (read == 0) {
        endOfFile_ = true;
    }
    Decode(endOfFile_);
    return read > 0;
}

void bvxFileScanner::Decode(bool atEnd) {
    const std::size_t start = text_.size();
    if (unicode_) {
        // An odd last byte waits for the next read, and at the end it is dropped.
        const std::size_t usable = raw_.size() & ~std::size_t{1};
        for (std::size_t i = 0; i < usable; i += 2) {
            text_ += static_cast<char16_t>(static_cast<unsigned char>(raw_[i]) |
                                           (static_cast<unsigned char>(raw_[i + 1]) << 8));
        }
        raw_.erase(0, atEnd ? raw_.size() : usable);
    } else {
        // At the end, an incomplete UTF-8 tail is passed to HostToText as it is.
        const std::size_t usable = atEnd ? raw_.size() : raw_.size() - IncompleteUtf8Tail(raw_);
        text_ += platform::HostToText(std::string_view(raw_).substr(0, usable));
        raw_.erase(0, usable);
    }
    if (!keepZeroCharacters_) {
        // Zero characters become spaces in the newly decoded part only, unless keepZeroCharacters_
        // is set.
        std::replace(text_.begin() + static_cast<std::ptrdiff_t>(start), text_.end(), u'\0', u' ');
    }
}

const std::u16string& bvxFileScanner::ReadToken() {
    token_.clear();
    if (file_ == nullptr) {
        return token_;
    }
    for (;;) {
        // The end-of-file state does not stop the loop, so later calls again give an empty token
        // with kErrorHandleEof. Any other error gives an empty token.
        if (lastError_ != 0 && lastError_ != platform::kErrorHandleEof) {
            return token_;
        }
        if (!endOfFile_ && text_.size() - position_ < kRefillBelow) {
            Refill();
            continue;
        }
        const std::u16string_view window(text_);
        if (!delimiters_.empty()) {
            const std::size_t stop = window.find_first_of(delimiters_, position_);
            // A delimiter at the very end of the window may be followed by more delimiters to
            // skip, so more is read before the token is cut.
            if ((stop == std::u16string_view::npos || stop + 1 >= window.size()) && !endOfFile_) {
                Refill();
                continue;
            }
            if (position_ >= window.size()) {
                lastError_ = platform::kErrorHandleEof;
                return token_;
            }
            // The last token of the file, with no delimiter after it, runs to the end of the
            // window.
            const std::size_t end = stop == std::u16string_view::npos ? window.size() : stop;
            token_.assign(window.substr(position_, end - position_));
            position_ = end;
            if (position_ < window.size()) {
                ++position_;
                // With skipAll_, a run of delimiters counts as one. Without it, two adjacent
                // delimiters give an empty token.
                while (skipAll_ && position_ < window.size() &&
                       delimiters_.find(window[position_]) != std::u16string::npos) {
                    ++position_;
                }
            }
            return token_;
        }
        const BasicToken token = ScanBasicToken(window, position_);
        // A token that reaches the window's end may go on in data not read yet.
        if (token.end >= window.size() && !endOfFile_) {
            Refill();
            continue;
        }
        if (token.begin >= window.size()) {
            position_ = window.size();
            lastError_ = platform::kErrorHandleEof;
            return token_;
        }
        token_.assign(window.substr(token.begin, token.end - token.begin));
        position_ = token.end;
        if (token.quoted && unquote_) {
            UnquoteValue(token_);
        }
        // An empty quoted string is still returned as a token.
        if (!token_.empty() || token.quoted) {
            return token_;
        }
    }
}
