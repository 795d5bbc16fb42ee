// Moving file data inside the kernel, for the copier's fast paths.
//
// These calls give the same bytes as reading and writing through a buffer,
// only without passing them through the program. They never decide anything
// about holes: a caller that must keep a sparse file's holes copies its data
// ranges (QueryAllocatedRanges) one by one.
#pragma once

#include "platform/errors.h"
#include "platform/file.h"

#include <cstdint>
#include <string_view>

namespace platform {

// Makes target share all of source's data blocks (a reflink); target must be
// empty. Instant where it works, and holes stay holes.
// fails: 50 (the file systems cannot share blocks between these two files)
ErrorCode CloneFileData(File& source, File& target);

// Copies up to length bytes from offset of source to the same offset of
// target. copied is what was done, less than length only at the source's end.
// fails: 50 (not offered between these two files: read and write instead),
// 112 (the target volume is full), 23, 5
ErrorCode CopyFileRange(File& source, File& target, std::int64_t offset, std::int64_t length,
                        std::int64_t& copied);

// Access and modification times to the nanosecond (the program's file times
// keep only 100 ns), taken from a source before its data is read and given
// to the copy after its data is written.
struct ExactFileTimes {
    std::int64_t accessSeconds = 0;
    std::int64_t accessNanoseconds = 0;
    std::int64_t writeSeconds = 0;
    std::int64_t writeNanoseconds = 0;
};
// fails: 5, 6
ErrorCode GetExactTimes(const File& file, ExactFileTimes& times);
ErrorCode SetExactTimes(File& file, const ExactFileTimes& times);
// By path, for entries that are not opened (links, folders); links are not
// followed.
// fails: 2, 3, 5
ErrorCode GetExactTimes(std::u16string_view path, ExactFileTimes& times);
ErrorCode SetExactTimes(std::u16string_view path, const ExactFileTimes& times);

// Makes target a node of the same kind as source where source is neither a
// file, a folder nor a link: a named pipe, or a device node where the process
// may make one (CAP_MKNOD). Neither is ever opened. An entry already at
// target that is not a folder is replaced. Times and security are the
// caller's to copy.
// fails: 50 (a socket, or a kind that cannot be made here), 5 (no right to
// make device nodes), 2, 3
ErrorCode CreateSpecialLike(std::u16string_view source, std::u16string_view target);

// Writes count bytes at offset without moving the file position.
// fails: 112, 23, 5
ErrorCode WriteAt(File& file, const void* buffer, std::uint32_t count, std::int64_t offset,
                  std::uint32_t& bytesWritten);

// Sets the file's size without moving its position; a longer size is a hole.
// fails: 112, 5
ErrorCode SetFileSize(File& file, std::int64_t size);

} // namespace platform
