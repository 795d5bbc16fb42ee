// Log files (.bul): one open log, as writer or as reader.
//
// A log is a 256-byte header and blocks of exactly 1024 bytes, each holding
// whole records (compressed or raw) or one piece of a record too long for a
// block. With a maximum size the log is circular: at the maximum the writer
// goes back to the first block and overwrites the oldest. Records are never
// changed once written; readers get them oldest first.
//
// The header is brought up to date only by Close. A writer that dies leaves
// the old record count and end offset, and the file still reads: the blocks
// after the old end come first, then the ones before it.
//
// Header (little-endian, unaligned):
//   0  28  "BrevanolithLog" as UTF-16LE, no terminator
//   28  2  version 0x0501
//   30  4  record count
//   34  8  end offset: just after the newest block (256 when empty)
//   42 214 zero
// Block kinds (first byte):
//   0 packed: [1] records, [2..5] unpacked length (bit 31: stored raw),
//     [6..9] stored length D <= 1014, [10..] data
//   1 chain start: [1] 1, [2..5] record length | bit 31, [6..1023] first bytes
//   2 chain middle: [1..4] 1019, [5..] next bytes
//   3 chain end: [1..4] L (1..1019), [5..] last bytes
// Record: time 8, level 1, type 1, message, source path, source time 8,
// target path, target time 8; a string is a 16-bit byte count and UTF-16LE.
#pragma once

#include "log/compressor.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/file.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct bvxLogEntry {
    platform::FileTime time = 0;
    int level = 0; // 0 Information, 1 Warning, 2 Error, 3 Debug
    int type = 0;  // 0 Information .. 6 Deleted
    std::u16string message;
    std::u16string sourcePath;
    platform::FileTime sourceTime = 0;
    std::u16string targetPath;
    platform::FileTime targetTime = 0;

    bool operator==(const bvxLogEntry&) const = default;
};

class bvxLogFile {
public:
    static constexpr int kHeaderSize = 256;
    static constexpr int kBlockSize = 1024;
    static constexpr std::uint16_t kVersion = 0x0501;
    // The most data a packed block holds, and the first piece of a chain.
    static constexpr int kPackedData = 1014;
    static constexpr int kChainFirstData = 1018;
    static constexpr int kChainData = 1019;
    // OpenForReading's answers for a file that is no log, or a log of
    // another version.
    static constexpr platform::ErrorCode kNotALog = static_cast<platform::ErrorCode>(-1);
    static constexpr platform::ErrorCode kOtherVersion = static_cast<platform::ErrorCode>(-2);
    // A log whose header's end offset is no block boundary within the file.
    static constexpr platform::ErrorCode kDamagedHeader = platform::kErrorInvalidData;

    bvxLogFile();
    ~bvxLogFile();
    bvxLogFile(const bvxLogFile&) = delete;
    bvxLogFile& operator=(const bvxLogFile&) = delete;

    // Opens or creates a log for writing, and holds it exclusively until
    // Close; clear empties it first. A file that is no log of this version,
    // or larger than the maximum, is replaced; a log with a damaged header
    // is left alone (kDamagedHeader). A link as the last component of the
    // path, or anything but a regular file, is refused.
    // So is a file of another user (288), which is never written. A new
    // file gets the permissions of SetNewFilePermissions.
    // maximumBytes 0 means unlimited; others become at least five blocks.
    // fails: 1, 2, 3, 5, 13, 14, 32, 123, 206, 222, 288, 681 and other file
    // errors
    platform::ErrorCode OpenForAppend(std::u16string_view path, bool clear,
                                      std::uint64_t maximumBytes);
    // The permission bits of the logs OpenForAppend makes (0600 at first).
    void SetNewFilePermissions(std::uint32_t permissions) { newFilePermissions_ = permissions; }
    // fails: 1 (not open for writing), 13, 14, file errors (the record is lost)
    platform::ErrorCode Append(const bvxLogEntry& entry);
    // Writes what is pending and the header (writer) and closes.
    // fails: 1, 13, file errors
    platform::ErrorCode Close();

    // fails: kNotALog, kOtherVersion, kDamagedHeader, 222 (not a regular
    // file), file errors
    platform::ErrorCode OpenForReading(std::u16string_view path);
    // The next record, oldest first. 38 at the end. After a failure the next
    // call goes on with the next block.
    // What lies after the header's end offset is read first only while it
    // holds blocks of records (the oldest ones of a log that wrapped): the
    // first thing there that is no block of records (zeros appended to the
    // file, a sparse tail, anything else) ends that part, and reading goes
    // on from the first block. SkippedTail tells where that was.
    // fails: 1 (not open for reading), 13, 14, 38, 122, file errors
    platform::ErrorCode ReadNext(bvxLogEntry& entry);
    // The offset and length of the part after the end offset that was left
    // unread (length 0 when there was none).
    std::int64_t SkippedTailOffset() const { return skippedTailOffset_; }
    std::int64_t SkippedTailBytes() const { return skippedTailBytes_; }

    bool IsOpen() const { return file_.IsOpen(); }
    bool IsOpenForWriting() const { return file_.IsOpen() && !readOnly_; }
    std::uint32_t RecordCount() const { return recordCount_; }
    const std::u16string& Path() const { return path_; }
    // The effective maximum (0: unlimited).
    std::uint64_t MaxSize() const { return maxSize_; }
    std::int64_t FileSize() const;
    platform::FileTime LastWriteTime() const;

    // The effective maximum for a requested one.
    static std::uint64_t EffectiveMaximum(std::uint64_t requested);

private:
    platform::ErrorCode CreateFresh();
    platform::ErrorCode SeekTo(std::int64_t position);
    platform::ErrorCode WriteBlock(const std::uint8_t* block);
    platform::ErrorCode WritePackedBlock(int count, std::uint32_t unpackedLength,
                                         const std::uint8_t* data, int dataLength);
    platform::ErrorCode WriteRaw(const bvxLogEntry& entry);
    platform::ErrorCode FetchBlock(std::uint8_t* block);
    platform::ErrorCode ReadAhead(std::uint8_t* block, std::uint32_t& read);
    platform::ErrorCode UnpackBlock();
    platform::ErrorCode ParseRecord(bvxLogEntry& entry);
    void ResetState();

    platform::File file_;
    std::uint32_t newFilePermissions_ = 0600;
    bool readOnly_ = false;
    std::u16string path_;
    std::uint64_t maxSize_ = 0;
    std::int64_t position_ = 0;
    std::int64_t fileSize_ = 0;

    // The record being stored, or the unpacked records of the block being read.
    std::vector<std::uint8_t> records_;
    std::size_t recordsFill_ = 0;
    std::size_t recordsRead_ = 0;
    std::array<std::uint8_t, kBlockSize> block_{};
    // A reader takes the file in large pieces, block after block from here;
    // a seek drops what was read ahead.
    std::vector<std::uint8_t> ahead_;
    std::size_t aheadUsed_ = 0;
    std::size_t aheadFill_ = 0;
    std::array<std::uint8_t, kBlockSize> overwritten_{};
    bvxCompressor compressor_;
    int pending_ = 0;
    int outputBefore_ = 0;
    int inputBefore_ = 0;

    std::uint32_t recordCount_ = 0;
    platform::FileTime lastTime_ = 0;
    std::int64_t endOffset_ = kHeaderSize;
    bool wrapped_ = false;
    // Until the first record starts: a circular log's oldest blocks may be the
    // tail of a chain whose start was overwritten.
    bool beforeFirstRecord_ = false;
    std::uint32_t recordIndex_ = 0;
    std::int64_t skippedTailOffset_ = 0;
    std::int64_t skippedTailBytes_ = 0;
    // Where the block being read began, and whether it lies after the end
    // offset (read before the reading wrapped).
    std::int64_t blockStart_ = 0;
    bool blockFromTail_ = false;
};
