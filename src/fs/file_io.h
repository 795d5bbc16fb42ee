// The file abstraction under the program's text readers and writers: a disk
// file or a growable memory file behind one interface.
//
// Every operation answers with a Windows error code (0 for success), unless it
// answers with a position or a size, and keeps the code as the file's last
// error. Nothing here throws.
#pragma once

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/security.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class bvxFile {
public:
    // Modes of Open.
    static constexpr int CreateNew = 0; // fails when the file exists
    static constexpr int CreateOrTruncate = 1;
    static constexpr int OpenAppend = 3; // opens or creates, moves to the end

    bvxFile() = default;
    bvxFile(const bvxFile&) = delete;
    bvxFile& operator=(const bvxFile&) = delete;
    virtual ~bvxFile() = default;

    // fails: 2, 3, 5, 32, 123
    virtual platform::ErrorCode OpenRead(std::u16string_view path) = 0;
    // fails: 3, 5, 80, 87 (other modes), 123
    virtual platform::ErrorCode Open(std::u16string_view path, int mode) = 0;
    virtual bool IsOpen() const = 0;
    virtual platform::ErrorCode Close() = 0;
    virtual platform::ErrorCode Read(void* buffer, std::uint32_t count,
                                     std::uint32_t& bytesRead) = 0;
    virtual platform::ErrorCode Write(const void* buffer, std::uint32_t count,
                                      std::uint32_t& bytesWritten) = 0;
    // Formats wide text and writes its code units (two bytes each,
    // little-endian) without conversion.
    virtual platform::ErrorCode WriteFormat(std::u16string_view format,
                                            platform::FormatArgs args = {});
    // Returns the new position (-1 on failure).
    virtual std::int64_t Seek(std::int64_t position) = 0;
    virtual std::int64_t Tell() = 0;
    // The position becomes the end of the file; the current position stays.
    virtual platform::ErrorCode SetEnd(std::int64_t position) = 0;
    virtual std::int64_t Size() = 0;

    platform::ErrorCode LastError() const { return lastError_; }

protected:
    platform::ErrorCode Fail(platform::ErrorCode code) {
        lastError_ = code;
        return code;
    }

    platform::ErrorCode lastError_ = 0;
};

class bvxDiskFile : public bvxFile {
public:
    bvxDiskFile() = default;
    ~bvxDiskFile() override;

    platform::ErrorCode OpenRead(std::u16string_view path) override;
    platform::ErrorCode Open(std::u16string_view path, int mode) override;
    bool IsOpen() const override { return file_.IsOpen(); }
    platform::ErrorCode Close() override;
    platform::ErrorCode Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead) override;
    platform::ErrorCode Write(const void* buffer, std::uint32_t count,
                              std::uint32_t& bytesWritten) override;
    std::int64_t Seek(std::int64_t position) override;
    std::int64_t Tell() override;
    platform::ErrorCode SetEnd(std::int64_t position) override;
    std::int64_t Size() override;
    // Makes what was written durable on the disk.
    // fails: 5, 23, 112
    platform::ErrorCode Flush();
    // Open flags for every later open: platform::kFlagsOwnFile for a file
    // the program writes for itself, kFlagRegularFileOnly for one it reads.
    void SetOpenFlags(std::uint32_t flags) { openFlags_ = flags; }
    // Owner, group, access lists and permissions, as platform::WriteSecurity.
    // fails: 5, 6, 50, 1307
    platform::ErrorCode WriteSecurity(const platform::SecurityDescriptor& descriptor);
    // For a file the program writes on its user's behalf (a report): later
    // opens that create or truncate go through platform::OpenOwnOutputFile,
    // and a file they make gets these permission bits.
    void SetOwnOutput(std::uint32_t permissions) {
        ownOutput_ = true;
        ownOutputPermissions_ = permissions;
    }

private:
    platform::File file_;
    std::uint32_t openFlags_ = 0;
    bool ownOutput_ = false;
    std::uint32_t ownOutputPermissions_ = 0600;
};

// Always open; grows as writes, seeks and SetEnd need room.
class bvxMemoryFile : public bvxFile {
public:
    bvxMemoryFile() = default;

    platform::ErrorCode OpenRead(std::u16string_view path) override;
    platform::ErrorCode Open(std::u16string_view path, int mode) override;
    bool IsOpen() const override { return true; }
    platform::ErrorCode Close() override;
    platform::ErrorCode Read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead) override;
    platform::ErrorCode Write(const void* buffer, std::uint32_t count,
                              std::uint32_t& bytesWritten) override;
    std::int64_t Seek(std::int64_t position) override;
    std::int64_t Tell() override { return position_; }
    platform::ErrorCode SetEnd(std::int64_t position) override;
    std::int64_t Size() override { return length_; }

    // Replaces the whole content and moves to the start.
    void SetContent(const void* bytes, std::uint32_t count);
    // The content (up to the largest position written).
    std::vector<unsigned char> Content() const;

private:
    bool Grow(std::uint64_t needed);

    std::vector<unsigned char> buffer_; // its size is the capacity
    std::uint32_t position_ = 0;
    std::uint32_t length_ = 0;
};

// What a file saved whole over path may find there: nothing, or a regular
// file, whose owner, group, access lists and permissions (in previous) the
// new one then takes, so that saving again neither opens it to others nor
// takes it from its owner. A link (whoever made it would choose what gets
// replaced), a folder, a device, a FIFO or a socket is refused, and so is a
// read-only file.
// fails: 5 (a folder, a read-only file), 222, 681, those of
// platform::ReadSecurity
platform::ErrorCode SecurityOfReplacedFile(std::u16string_view path,
                                           std::optional<platform::SecurityDescriptor>& previous);

// Puts bytes in the place of the file at path with one rename: at every
// moment the path holds the old file or the new one, whole, never nothing.
// The new text is written beside it under a name of its own, made durable
// and given the old file's security first; a new file is its owner's alone.
// fails: those of SecurityOfReplacedFile, and what writing and renaming meet
// (5 for a read-only file, 112, ...)
platform::ErrorCode ReplaceWholeFile(std::u16string_view path, std::string_view bytes);
