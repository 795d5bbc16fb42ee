// The program's text files: a UTF-16LE writer (with the mark FF FE) and a
// reader that splits text into tokens or fields.
//
// The reader accepts UTF-16LE with the mark, or 8-bit text taken as UTF-8;
// bytes that are not valid UTF-8 become the escape units U+DC80..U+DCFF, so
// no byte of a hand-edited file is lost on the way in. Zero characters read
// as spaces.
#pragma once

#include "fs/file_io.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The basic token rule shared by the profile reader and the command line:
// white space is skipped; a quotation mark starts a quoted string that ends
// at a quotation mark not followed by a second one (an unterminated string
// runs to the end); a digit starts a run of digits; a letter or "_" starts a
// run of letters, digits and "_"; any other character is a token by itself.
struct BasicToken {
    std::size_t begin = 0; // where the token starts (after the white space)
    std::size_t end = 0;   // one past its last character
    bool quoted = false;
};
BasicToken ScanBasicToken(std::u16string_view text, std::size_t position);

// Removes the one pair of quotation marks around a value (after trimming
// white space) and turns each doubled quotation mark inside into one; text
// that does not start with a quotation mark is left alone.
void UnquoteValue(std::u16string& text);

class bvxFileWriter {
public:
    static constexpr std::size_t kFormatLimit = 65535;

    // Writes to `file` (not owned), or to a disk file of its own.
    explicit bvxFileWriter(bvxFile* file = nullptr);
    ~bvxFileWriter();
    bvxFileWriter(const bvxFileWriter&) = delete;
    bvxFileWriter& operator=(const bvxFileWriter&) = delete;

    // Mode 0 creates a new file, 1 creates or truncates; then FF FE.
    // fails: 3, 5, 80, 87, 112, 123
    platform::ErrorCode Open(std::u16string_view path, int mode);
    platform::ErrorCode Write(std::u16string_view text);
    // printf-style; output beyond 65,535 characters is cut.
    platform::ErrorCode WriteFormat(std::u16string_view format, platform::FormatArgs args = {});
    platform::ErrorCode Close();
    platform::ErrorCode LastError() const { return lastError_; }
    bvxFile* File() const { return file_; }

private:
    platform::ErrorCode Fail(platform::ErrorCode code);

    std::unique_ptr<bvxFile> ownedFile_;
    bvxFile* file_ = nullptr;
    std::string bytes_;
    platform::ErrorCode lastError_ = 0;
};

class bvxFileScanner {
public:
    // Reads from `file` (not owned), or from a disk file of its own.
    explicit bvxFileScanner(bvxFile* file = nullptr);
    ~bvxFileScanner();
    bvxFileScanner(const bvxFileScanner&) = delete;
    bvxFileScanner& operator=(const bvxFileScanner&) = delete;

    // fails: 2, 3, 5, 14, 123
    platform::ErrorCode Open(std::u16string_view path);
    // The next token, or with delimiters the next field. Past the end the
    // result is empty and the last error 38.
    const std::u16string& ReadToken();
    const std::u16string& Token() const { return token_; }
    // While not empty, ReadToken returns the text up to the next delimiter
    // and skips one delimiter after it (or all of them with skipAll).
    void SetDelimiters(std::u16string_view delimiters, bool skipAll = false);
    const std::u16string& Delimiters() const { return delimiters_; }
    void SetUnquote(bool unquote) { unquote_ = unquote; }
    // Zero characters read as spaces, unless a reader that must refuse text
    // holding them keeps them.
    void SetKeepZeroCharacters(bool keep) { keepZeroCharacters_ = keep; }
    platform::ErrorCode Close();
    platform::ErrorCode LastError() const { return lastError_; }
    bool IsUnicode() const { return unicode_; }
    bool IsOpen() const { return file_ != nullptr && file_->IsOpen(); }

private:
    // Reads more of the file into the text window; false at the end.
    bool Refill();
    void Decode(bool atEnd);

    std::unique_ptr<bvxFile> ownedFile_;
    bvxFile* file_ = nullptr;
    std::u16string token_;
    std::string raw_;     // bytes not yet decoded
    std::u16string text_; // decoded text
    std::size_t position_ = 0;
    platform::ErrorCode lastError_ = 0;
    bool endOfFile_ = false;
    bool unquote_ = false;
    bool keepZeroCharacters_ = false;
    bool unicode_ = false;
    std::u16string delimiters_;
    bool skipAll_ = false;
};
