/*
 * Provides two bvxFile back ends and a whole-file replace. bvxDiskFile forwards each call to a
 * platform file and passes the platform results through Fail. bvxMemoryFile keeps the bytes in
 * buffer_, whose size is its capacity, with length_ as the end of content and position_ as the
 * cursor, both 32-bit. WriteFormat formats into UTF-16 and writes the bytes through Write.
 * ReplaceWholeFile checks the target, writes the bytes to a new temporary file beside it, flushes
 * it, gives it the old file's security, then renames it over the target.
 */
#include "fs/file_io.h"

#include "platform/text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

// Extra bytes added on each growth, so a run of small writes does not resize the buffer every
// time.
constexpr std::uint32_t kGrowthSlack = 4096;

} // namespace

platform::ErrorCode bvxFile::WriteFormat(std::u16string_view format, platform::FormatArgs args) {
    const std::u16string text = platform::Sprintf(format, args);
    std::string bytes;
    bytes.reserve(text.size() * 2);
    // Each UTF-16 unit goes out low byte first, so the file holds UTF-16LE whatever the host
    // order, with no byte-order mark; "Hi" becomes 48 00 69 00.
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    std::uint32_t written = 0;
    return Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), written);
}

bvxDiskFile::~bvxDiskFile() {
    file_.Close();
}

platform::ErrorCode bvxDiskFile::OpenRead(std::u16string_view path) {
    // Any file already open is closed first, even when the new path then turns out to be empty.
    if (file_.IsOpen()) {
        file_.Close();
    }
    if (path.empty()) {
        return Fail(platform::kErrorInvalidName);
    }
    return Fail(
        file_.Open(path, platform::Access::Read, platform::Disposition::OpenExisting, openFlags_));
}

platform::ErrorCode bvxDiskFile::Open(std::u16string_view path, int mode) {
    if (file_.IsOpen()) {
        file_.Close();
    }
    platform::Disposition disposition;
    // CreateNew fails if the file exists, CreateOrTruncate creates or empties it, and OpenAppend
    // opens or creates it; any other mode gives invalid parameter.
    switch (mode) {
    case CreateNew:
        disposition = platform::Disposition::CreateNew;
        break;
    case CreateOrTruncate:
        disposition = platform::Disposition::CreateAlways;
        break;
    case OpenAppend:
        disposition = platform::Disposition::OpenAlways;
        break;
    default:
        return Fail(platform::kErrorInvalidParameter);
    }
    if (path.empty()) {
        return Fail(platform::kErrorInvalidName);
    }
    // With ownOutput_ set, modes other than CreateNew go through OpenOwnOutputFile with the
    // truncate choice and ownOutputPermissions_; CreateNew always uses a plain read-write open.
    platform::ErrorCode code =
        ownOutput_ && mode != CreateNew
            ? platform::OpenOwnOutputFile(file_, path, mode == CreateOrTruncate, openFlags_,
                                          ownOutputPermissions_)
            : file_.Open(path, platform::Access::ReadWrite, disposition, openFlags_);
    // Append mode starts writing at the end; a failed seek becomes the result of the open.
    if (code == 0 && mode == OpenAppend) {
        code = file_.Seek(0, platform::SeekOrigin::End);
    }
    return Fail(code);
}

platform::ErrorCode bvxDiskFile::WriteSecurity(const platform::SecurityDescriptor& descriptor) {
    return Fail(platform::WriteSecurity(file_, descriptor));
}

platform::ErrorCode bvxDiskFile::Close() {
    // Closing a file that is not open succeeds and records 0.
    if (!file_.IsOpen()) {
        return Fail(0);
    }
    return Fail(file_.Close());
}

platform::ErrorCode bvxDiskFile::Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead) {
    bytesRead = 0;
    if (!file_.IsOpen()) {
        return Fail(platform::kErrorInvalidHandle);
    }
    return Fail(file_.Read(buffer, count, bytesRead));
}

platform::ErrorCode bvxDiskFile::Write(const void* buffer, std::uint32_t count,
                                       std::uint32_t& bytesWritten) {
    bytesWritten = 0;
    if (!file_.IsOpen()) {
        return Fail(platform::kErrorInvalidHandle);
    }
    return Fail(file_.Write(buffer, count, bytesWritten));
}

std::int64_t bvxDiskFile::Seek(std::int64_t position) {
    std::int64_t newPosition = -1;
    if (Fail(file_.Seek(position, platform::SeekOrigin::Begin, &newPosition)) != 0) {
        return -1;
    }
    return newPosition;
}

std::int64_t bvxDiskFile::Tell() {
    if (!file_.IsOpen()) {
        return 0;
    }
    return file_.Position();
}

platform::ErrorCode bvxDiskFile::SetEnd(std::int64_t position) {
    // After the end is set, the cursor goes back to where it was, or to the new end if that is
    // earlier: a cursor at 100 with the file cut to 40 ends at 40.
    const std::int64_t current = file_.Position();
    platform::ErrorCode code = file_.Seek(position, platform::SeekOrigin::Begin);
    if (code == 0) {
        code = file_.SetEnd();
    }
    file_.Seek(std::min(current, position), platform::SeekOrigin::Begin);
    return Fail(code);
}

std::int64_t bvxDiskFile::Size() {
    std::int64_t size = 0;
    if (Fail(file_.GetSize(size)) != 0) {
        return 0;
    }
    return size;
}

platform::ErrorCode bvxDiskFile::Flush() {
    if (!file_.IsOpen()) {
        return Fail(platform::kErrorInvalidHandle);
    }
    return Fail(file_.Flush());
}

bool bvxMemoryFile::Grow(std::uint64_t needed) {
    // The growth yields needed plus kGrowthSlack zeroed bytes, so needed 10 gives 4106; capacities
    // beyond the uint32 range fail because positions are 32-bit.
    if (needed <= buffer_.size()) {
        return true;
    }
    const std::uint64_t capacity = needed + kGrowthSlack;
    if (capacity > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    try {
        buffer_.resize(static_cast<std::size_t>(capacity), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The path is ignored; reading starts again at the first byte of the current content.
platform::ErrorCode bvxMemoryFile::OpenRead(std::u16string_view) {
    position_ = 0;
    return Fail(0);
}

platform::ErrorCode bvxMemoryFile::Open(std::u16string_view, int mode) {
    switch (mode) {
    case CreateNew:
    case CreateOrTruncate:
        // A new text must not keep the tail of an older, longer one.
        length_ = 0;
        position_ = 0;
        return Fail(0);
    case OpenAppend:
        // Append keeps the content and places the cursor at its end.
        position_ = length_;
        return Fail(0);
    default:
        return Fail(platform::kErrorInvalidParameter);
    }
}

platform::ErrorCode bvxMemoryFile::Close() {
    // Closing only rewinds; the content stays for a later OpenRead or Content.
    position_ = 0;
    return Fail(0);
}

platform::ErrorCode bvxMemoryFile::Read(void* buffer, std::uint32_t count,
                                        std::uint32_t& bytesRead) {
    // Reads stop at length_, not at the capacity; at or past the end, bytesRead is 0 and the
    // result is still success.
    const std::uint32_t available = position_ < length_ ? length_ - position_ : 0;
    bytesRead = std::min(count, available);
    if (bytesRead > 0) {
        std::memcpy(buffer, buffer_.data() + position_, bytesRead);
        position_ += bytesRead;
    }
    return Fail(0);
}

platform::ErrorCode bvxMemoryFile::Write(const void* buffer, std::uint32_t count,
                                         std::uint32_t& bytesWritten) {
    bytesWritten = 0;
    platform::ErrorCode code = 0;
    const std::uint64_t end = static_cast<std::uint64_t>(position_) + count;
    // If growth fails, the write still copies what fits in the current capacity and reports out of
    // memory with that partial count; with capacity 4106, cursor 4100 and count 10, it first asks
    // for 4116, which gives a capacity of 8212.
    if (end > buffer_.size() && !Grow(static_cast<std::uint64_t>(buffer_.size()) + count)) {
        code = platform::kErrorOutOfMemory;
    }
    const std::uint32_t room =
        buffer_.size() > position_ ? static_cast<std::uint32_t>(buffer_.size()) - position_ : 0;
    bytesWritten = std::min(count, room);
    if (bytesWritten > 0) {
        std::memcpy(buffer_.data() + position_, buffer, bytesWritten);
        position_ += bytesWritten;
        // Writing past length_ moves the end of content along with the cursor.
        length_ = std::max(length_, position_);
    }
    return Fail(code);
}

std::int64_t bvxMemoryFile::Seek(std::int64_t position) {
    // A negative position fails with the seek error and leaves the cursor where it was.
    if (position < 0) {
        Fail(platform::kErrorSeek);
        return -1;
    }
    std::uint64_t wanted = static_cast<std::uint64_t>(position);
    // Seeking past the end grows the buffer and extends length_ to the cursor; if growth fails,
    // the cursor stops at the capacity and out of memory is recorded, but the position is still
    // returned.
    if (!Grow(wanted)) {
        wanted = buffer_.size();
        Fail(platform::kErrorOutOfMemory);
    } else {
        Fail(0);
    }
    position_ = static_cast<std::uint32_t>(wanted);
    length_ = std::max(length_, position_);
    return position_;
}

platform::ErrorCode bvxMemoryFile::SetEnd(std::int64_t position) {
    if (position < 0) {
        return Fail(platform::kErrorInvalidParameter);
    }
    if (!Grow(static_cast<std::uint64_t>(position))) {
        return Fail(platform::kErrorOutOfMemory);
    }
    // Content is cut or extended to position; every byte after it up to the capacity is zeroed,
    // and a cursor lying beyond is pulled back to the end.
    length_ = static_cast<std::uint32_t>(position);
    std::fill(buffer_.begin() + length_, buffer_.end(), 0);
    position_ = std::min(position_, length_);
    return Fail(0);
}

void bvxMemoryFile::SetContent(const void* bytes, std::uint32_t count) {
    // The buffer becomes exactly count bytes, with no slack, and the cursor rewinds.
    buffer_.assign(static_cast<const unsigned char*>(bytes),
                   static_cast<const unsigned char*>(bytes) + count);
    length_ = count;
    position_ = 0;
    Fail(0);
}

std::vector<unsigned char> bvxMemoryFile::Content() const {
    // Returns a copy of the content only, without the slack beyond length_.
    return std::vector<unsigned char>(buffer_.begin(), buffer_.begin() + length_);
}

platform::ErrorCode SecurityOfReplacedFile(std::u16string_view path,
                                           std::optional<platform::SecurityDescriptor>& previous) {
    previous.reset();
    std::uint32_t attributes = 0;
    // Unreadable attributes are taken to mean there is no file, so previous stays empty and the
    // result is success.
    if (platform::GetExactFileAttributes(path, attributes) != 0) {
        return platform::kErrorSuccess; // nothing there to replace
    }
    // Reparse points and devices are refused rather than replaced.
    if ((attributes & platform::kAttrReparsePoint) != 0) {
        return platform::kErrorStoppedOnSymlink;
    }
    if ((attributes & platform::kAttrDevice) != 0) {
        return platform::kErrorBadFileType;
    }
    // A read-only file is not to be replaced, as it is not to be deleted;
    // found now, before anything is written beside it.
    if ((attributes & (platform::kAttrDirectory | platform::kAttrReadOnly)) != 0) {
        return platform::kErrorAccessDenied;
    }
    // previous holds a descriptor only on success; a failed read resets it and returns the error.
    previous.emplace();
    if (const platform::ErrorCode code = platform::ReadSecurity(path, *previous); code != 0) {
        previous.reset();
        return code;
    }
    return platform::kErrorSuccess;
}

platform::ErrorCode ReplaceWholeFile(std::u16string_view path, std::string_view bytes) {
    std::optional<platform::SecurityDescriptor> previous;
    if (const platform::ErrorCode code = SecurityOfReplacedFile(path, previous); code != 0) {
        return code;
    }
    const std::size_t cut = path.find_last_of(u'\\');
    if (cut == std::u16string_view::npos || cut + 1 == path.size()) {
        return platform::kErrorInvalidName;
    }
    // Beside the file, so that the rename stays on its volume; hidden, and
    // named for what it is should a crash leave it behind.
    const std::u16string stem = std::u16string(path.substr(0, cut + 1)) + u"." +
                                std::u16string(path.substr(cut + 1)) + u".";
    // For C:\docs\a.txt the names tried are C:\docs\.a.txt.1.bvsave~, then .2 and so on up to 100,
    // moving on only while the name already exists; CreateNew never overwrites a file left by an
    // earlier run.
    constexpr int kNameAttempts = 100;
    bvxDiskFile file;
    file.SetOpenFlags(platform::kFlagsOwnFile | platform::kFlagOwnerOnly);
    std::u16string temporary;
    platform::ErrorCode code = platform::kErrorFileExists;
    for (int number = 1; number <= kNameAttempts && (code == platform::kErrorFileExists ||
                                                     code == platform::kErrorAlreadyExists);
         ++number) {
        temporary = stem + platform::AsciiToText(std::to_string(number)) + u".bvsave~";
        code = file.Open(temporary, bvxFile::CreateNew);
    }
    if (code != 0) {
        return code;
    }
    // Pieces of at most 2^30 bytes fit Write's 32-bit count; a write that succeeds with 0 bytes
    // becomes a write fault, so the loop cannot spin forever.
    for (std::size_t done = 0; code == 0 && done < bytes.size();) {
        const auto piece = static_cast<std::uint32_t>(
            std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 30));
        std::uint32_t written = 0;
        code = file.Write(bytes.data() + done, piece, written);
        done += written;
        if (code == 0 && written == 0) {
            code = platform::kErrorWriteFault;
        }
    }
    // The new text must be on the disk before it takes the old one's place.
    code = code != 0 ? code : file.Flush();
    if (code == 0 && previous) {
        code = file.WriteSecurity(*previous);
        // A volume that keeps no access lists had none to carry.
        code = code == platform::kErrorNotSupported ? 0 : code;
    }
    // The file is closed whatever happened, and the first error is kept: a close failure counts
    // only when every step before it succeeded.
    const platform::ErrorCode closed = file.Close();
    code = code != 0 ? code : closed;
    code =
        code != 0 ? code : platform::MoveFile(temporary, path, platform::MoveMode::ReplaceExisting);
    // On any failure up to and including the rename, the temporary file is deleted.
    if (code != 0) {
        platform::DeleteFile(temporary);
        return code;
    }
    // Success is returned whatever FlushFolderOf does.
    platform::FlushFolderOf(path);
    return platform::kErrorSuccess;
}
