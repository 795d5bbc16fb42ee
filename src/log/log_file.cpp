/*
 * Stores log entries in one file as a fixed header followed by equal-sized blocks, with optional
 * circular reuse. On write, each entry is serialised, fed to a compressor and batched into packed
 * blocks. An entry too big to batch goes alone into a raw packed block or a chain of blocks. The
 * header's record count and end offset are rewritten only by Close, and OpenForAppend resumes
 * writing at that end offset. Reading starts at the end offset, runs to the end of the file and
 * then wraps to the first block. Each block is unpacked into records_, and every ReadNext call
 * parses one entry from it. An object is either a writer or a reader (readOnly_), and each open
 * closes what was open before.
 */
#include "log/log_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

using platform::ErrorCode;

namespace {

// The magic is written as 14 UTF-16 units, low byte first, without the terminator; kMagicSize is
// their byte count.
constexpr char16_t kMagicText[] = u"BrevanolithLog";
constexpr int kMagicSize = 28;
// Set in a block's length field when the record bytes are stored uncompressed; the lower bits then
// hold their byte length.
constexpr std::uint32_t kRawBit = 0x80000000u;
// Block kinds, kept in byte 0. A packed block has its count at byte 1, the unpacked length at 2,
// the stored length at 6 and data at 10. A chain start has its count at 1, the length at 2 and
// data at 6. Middle and end blocks have the piece length at 1 and data at 5.
constexpr std::uint8_t kKindPacked = 0;
constexpr std::uint8_t kKindChainStart = 1;
constexpr std::uint8_t kKindChainMiddle = 2;
constexpr std::uint8_t kKindChainEnd = 3;
// The largest count a string's 16-bit length field can hold. Because it is odd, a capped string
// keeps 32767 characters followed by one zero byte.
constexpr int kStringLimit = 65535;
// A compressed block decodes to no more than its compressor's window.
constexpr std::uint32_t kMaxUnpacked = bvxCompressor::kBufferSize;

// Little-endian writers and readers, so the file layout does not depend on the host's byte order.
void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}
void Put64(std::uint8_t* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}
std::uint16_t Get16(const std::uint8_t* at) {
    return std::uint16_t(at[0] | (at[1] << 8));
}
std::uint32_t Get32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
           (std::uint32_t(at[3]) << 24);
}
std::uint64_t Get64(const std::uint8_t* at) {
    return std::uint64_t(Get32(at)) | (std::uint64_t(Get32(at + 4)) << 32);
}

// Header layout: magic in bytes 0 to 27, version at 28, record count at 30, end offset at 34, and
// zeros up to kHeaderSize.
void MakeHeader(std::uint8_t* header, std::uint32_t count, std::int64_t endOffset) {
    std::memset(header, 0, bvxLogFile::kHeaderSize);
    for (int i = 0; i < kMagicSize / 2; ++i) {
        Put16(header + 2 * i, kMagicText[i]);
    }
    Put16(header + 28, bvxLogFile::kVersion);
    Put32(header + 30, count);
    Put64(header + 34, static_cast<std::uint64_t>(endOffset));
}

bool HasMagic(const std::uint8_t* header) {
    for (int i = 0; i < kMagicSize / 2; ++i) {
        if (Get16(header + 2 * i) != kMagicText[i]) {
            return false;
        }
    }
    return true;
}

// The stored byte count of a string: twice its length, capped. padded adds
// one byte that readers drop (they keep count / 2 characters).
int StoredLength(const std::u16string& text, bool padded) {
    // Example: a string of 40000 characters gives 80000 bytes, capped to 65535; PutString then
    // writes 32767 characters and one zero byte.
    const std::size_t bytes = std::min<std::size_t>(text.size() * 2, kStringLimit);
    return static_cast<int>(bytes) + (padded ? 1 : 0);
}

// Only an even count may take the extra byte; padding the capped count 65535 would give 65536,
// which the 16-bit length field cannot hold.
bool CanPad(const std::u16string& text) {
    return StoredLength(text, false) % 2 == 0;
}

std::uint8_t* PutString(std::uint8_t* at, const std::u16string& text, bool padded) {
    const int stored = StoredLength(text, padded);
    Put16(at, static_cast<std::uint16_t>(stored));
    at += 2;
    // stored / 2 leaves out the padding byte, and the min keeps the loop within the text when
    // padding made stored odd.
    const int characters = std::min(stored / 2, static_cast<int>(text.size()));
    for (int i = 0; i < characters; ++i) {
        Put16(at + 2 * i, text[i]);
    }
    at += 2 * characters;
    // An odd count, from padding or from capping, is backed by a real zero byte, so the reader's
    // skip of count bytes lands on the next field.
    if (stored % 2 != 0) {
        *at++ = 0;
    }
    return at;
}

// Serialises a record; pad[i] adds the droppable byte to the i-th string.
void Serialise(const bvxLogEntry& entry, platform::FileTime time, const bool pad[3],
               std::vector<std::uint8_t>& out, std::size_t& size) {
    // Layout: time 8, level 1, type 1, message with 2-byte count, source path with count, source
    // time 8, target path with count, target time 8.
    size = 8 + 1 + 1 + 2 + StoredLength(entry.message, pad[0]) + 2 +
           StoredLength(entry.sourcePath, pad[1]) + 8 + 2 + StoredLength(entry.targetPath, pad[2]) +
           8;
    if (out.size() < size) {
        // Grows with a block of slack; out is never shrunk here, so bytes past size may be left
        // from earlier records.
        out.resize(size + bvxLogFile::kBlockSize);
    }
    std::uint8_t* at = out.data();
    Put64(at, static_cast<std::uint64_t>(time));
    at[8] = static_cast<std::uint8_t>(entry.level);
    at[9] = static_cast<std::uint8_t>(entry.type);
    at = PutString(at + 10, entry.message, pad[0]);
    at = PutString(at, entry.sourcePath, pad[1]);
    Put64(at, static_cast<std::uint64_t>(entry.sourceTime));
    at = PutString(at + 8, entry.targetPath, pad[2]);
    Put64(at, static_cast<std::uint64_t>(entry.targetTime));
}

// A writer leaves the end offset only at a block boundary within the file;
// a writer that died leaves an older one, which is still such a boundary.
bool EndOffsetFits(std::uint64_t endOffset, std::int64_t fileSize) {
    // Example: kHeaderSize + 3 * kBlockSize fits a file at least that long, while one byte more
    // does not, since it is no block boundary.
    return endOffset >= static_cast<std::uint64_t>(bvxLogFile::kHeaderSize) &&
           endOffset <= static_cast<std::uint64_t>(fileSize) &&
           (endOffset - bvxLogFile::kHeaderSize) % bvxLogFile::kBlockSize == 0;
}

} // namespace

bvxLogFile::bvxLogFile() = default;

bvxLogFile::~bvxLogFile() {
    Close();
}

std::uint64_t bvxLogFile::EffectiveMaximum(std::uint64_t requested) {
    if (requested == 0) {
        return 0;
    }
    const std::uint64_t atLeast = std::max<std::uint64_t>(requested, 5 * kBlockSize);
    return atLeast / kBlockSize * kBlockSize + kHeaderSize;
}

// Returns every field to the closed state; endOffset_ becomes kHeaderSize, the offset of an empty
// log, and both buffers give back their memory.
void bvxLogFile::ResetState() {
    readOnly_ = false;
    position_ = 0;
    fileSize_ = 0;
    records_.clear();
    records_.shrink_to_fit();
    recordsFill_ = 0;
    recordsRead_ = 0;
    pending_ = 0;
    outputBefore_ = 0;
    inputBefore_ = 0;
    recordCount_ = 0;
    lastTime_ = 0;
    endOffset_ = kHeaderSize;
    wrapped_ = false;
    beforeFirstRecord_ = false;
    recordIndex_ = 0;
    ahead_.clear();
    ahead_.shrink_to_fit();
    aheadUsed_ = 0;
    aheadFill_ = 0;
}

// position_ is the logical offset that reads and writes count from; a seek that lands anywhere
// else counts as failure. The read-ahead is dropped because its bytes follow the old position.
ErrorCode bvxLogFile::SeekTo(std::int64_t position) {
    std::int64_t reached = -1;
    const ErrorCode error = file_.Seek(position, platform::SeekOrigin::Begin, &reached);
    if (error != platform::kErrorSuccess) {
        return error;
    }
    if (reached != position) {
        return platform::kErrorInvalidFunction;
    }
    position_ = position;
    aheadUsed_ = 0;
    aheadFill_ = 0;
    return platform::kErrorSuccess;
}

// One block's bytes (fewer only at the end of the file) from the piece read
// ahead, reading the next piece when it is used up. A piece that cannot be
// read is read again block by block, so that only the block that fails is
// lost, as without reading ahead.
ErrorCode bvxLogFile::ReadAhead(std::uint8_t* block, std::uint32_t& read) {
    // A piece is 256 blocks, read in one go and handed out one block per call.
    constexpr std::size_t kPiece = 256 * kBlockSize;
    read = 0;
    if (aheadFill_ - aheadUsed_ < static_cast<std::size_t>(kBlockSize)) {
        if (aheadUsed_ != aheadFill_) {
            // Only the end of the file leaves a part of a block.
            const std::size_t rest = aheadFill_ - aheadUsed_;
            std::memcpy(block, ahead_.data() + aheadUsed_, rest);
            aheadUsed_ = aheadFill_;
            read = static_cast<std::uint32_t>(rest);
            return platform::kErrorSuccess;
        }
        ahead_.resize(kPiece);
        aheadUsed_ = 0;
        aheadFill_ = 0;
        // A read may return fewer bytes than asked for, so the piece is filled until it is full or
        // a read returns nothing at the end of the file.
        while (aheadFill_ < kPiece) {
            std::uint32_t got = 0;
            const ErrorCode error = file_.Read(
                ahead_.data() + aheadFill_, static_cast<std::uint32_t>(kPiece - aheadFill_), got);
            if (error != platform::kErrorSuccess) {
                // All bytes handed out so far were added to position_ by FetchBlock, so position_
                // is the offset where this piece began, and the single-block read starts there.
                aheadFill_ = 0;
                const ErrorCode seek = SeekTo(position_);
                return seek != platform::kErrorSuccess ? seek : file_.Read(block, kBlockSize, read);
            }
            if (got == 0) {
                break;
            }
            aheadFill_ += got;
        }
    }
    const std::size_t take = std::min<std::size_t>(kBlockSize, aheadFill_ - aheadUsed_);
    std::memcpy(block, ahead_.data() + aheadUsed_, take);
    aheadUsed_ += take;
    read = static_cast<std::uint32_t>(take);
    return platform::kErrorSuccess;
}

// Empties the file through the handle that holds it: closing and opening it
// anew would let a second run in between, and both would write at the same
// offsets.
ErrorCode bvxLogFile::CreateFresh() {
    // Truncates to zero length, then writes a header with count 0 and the end offset right after
    // the header, leaving the handle just past it.
    ErrorCode error = SeekTo(0);
    if (error == platform::kErrorSuccess) {
        error = file_.SetEnd();
    }
    if (error != platform::kErrorSuccess) {
        return error;
    }
    std::uint8_t header[kHeaderSize];
    MakeHeader(header, 0, kHeaderSize);
    std::uint32_t written = 0;
    error = file_.Write(header, kHeaderSize, written);
    if (error != platform::kErrorSuccess) {
        return error;
    }
    return written == kHeaderSize ? platform::kErrorSuccess : platform::kErrorInvalidData;
}

ErrorCode bvxLogFile::OpenForAppend(std::u16string_view path, bool clear,
                                    std::uint64_t maximumBytes) {
    // Any file open before is closed first, which flushes it if it was open for writing.
    Close();
    path_ = std::u16string(path);
    maxSize_ = EffectiveMaximum(maximumBytes);

    // Every failure leaves the object closed and reset.
    auto fail = [this](ErrorCode error) {
        file_.Close();
        ResetState();
        return error;
    };
    ErrorCode error = platform::OpenOwnOutputFile(file_, path_, clear, platform::kFlagExclusive,
                                                  newFilePermissions_);
    if (error != platform::kErrorSuccess) {
        return fail(error);
    }
    std::uint8_t header[kHeaderSize];
    std::uint32_t read = 0;
    error = file_.Read(header, kHeaderSize, read);
    std::int64_t size = 0;
    if (error == platform::kErrorSuccess) {
        error = file_.GetSize(size);
    }
    // A missing, foreign or other-version header, or a file larger than the current limit, starts
    // a fresh log. The size check keeps a file that is already larger from leaving records beyond
    // the wrap point.
    const bool keep = error == platform::kErrorSuccess && read == kHeaderSize && HasMagic(header) &&
                      Get16(header + 28) == kVersion &&
                      (maxSize_ == 0 || static_cast<std::uint64_t>(size) <= maxSize_);
    if (!keep) {
        error = CreateFresh();
        if (error != platform::kErrorSuccess) {
            return fail(error);
        }
        MakeHeader(header, 0, kHeaderSize);
        size = kHeaderSize;
    }
    // The fresh header's end offset is kHeaderSize, which always passes this check.
    if (!EndOffsetFits(Get64(header + 34), size)) {
        // Writing at such an offset would overwrite older records or grow
        // the file to wherever the header points; the file stays as it is.
        return fail(kDamagedHeader);
    }
    // The count and end offset carry over from the previous writer; lastTime_ starts again at 0.
    recordCount_ = Get32(header + 30);
    const auto endOffset = static_cast<std::int64_t>(Get64(header + 34));
    fileSize_ = size;
    error = SeekTo(endOffset);
    if (error != platform::kErrorSuccess) {
        return fail(error);
    }
    endOffset_ = endOffset;
    // Serialise grows records_ when a record needs more than this.
    if (records_.size() < 2048) {
        records_.resize(2048);
    }
    error = compressor_.Reset();
    if (error != platform::kErrorSuccess) {
        return fail(error);
    }
    readOnly_ = false;
    return platform::kErrorSuccess;
}

ErrorCode bvxLogFile::WriteBlock(const std::uint8_t* block) {
    ErrorCode error;
    // In a circular log, a write at or past the limit goes back to the first block; because
    // EffectiveMaximum rounds to whole blocks, position_ reaches the limit exactly.
    if (maxSize_ != 0 && static_cast<std::uint64_t>(position_) >= maxSize_) {
        error = SeekTo(kHeaderSize);
        if (error != platform::kErrorSuccess) {
            return error;
        }
    }
    if (position_ < fileSize_) {
        // The records of the block about to go leave the count. A partial
        // block (a writer died while writing it) held no whole records.
        std::uint32_t read = 0;
        error = file_.Read(overwritten_.data(), kBlockSize, read);
        if (error != platform::kErrorSuccess) {
            return error;
        }
        // Only a whole block starting with a packed or chain-start kind carries a record count in
        // byte 1; middle and end blocks were counted with their chain start.
        if (read == kBlockSize &&
            (overwritten_[0] == kKindPacked || overwritten_[0] == kKindChainStart)) {
            // A block left behind by a writer that died was never counted.
            recordCount_ -= std::min<std::uint32_t>(recordCount_, overwritten_[1]);
        }
        // The read moved the handle one block on; the new block must go where the old one was.
        error = SeekTo(position_);
        if (error != platform::kErrorSuccess) {
            return error;
        }
    }
    std::uint32_t written = 0;
    error = file_.Write(block, kBlockSize, written);
    if (error != platform::kErrorSuccess) {
        return error;
    }
    if (written != kBlockSize) {
        return platform::kErrorInvalidData;
    }
    position_ += kBlockSize;
    // fileSize_ grows with the furthest block written, so later writes know when they reuse space.
    fileSize_ = std::max(fileSize_, position_);
    return platform::kErrorSuccess;
}

ErrorCode bvxLogFile::WritePackedBlock(int count, std::uint32_t unpackedLength,
                                       const std::uint8_t* data, int dataLength) {
    // Zero-filling leaves the unused bytes after the data as zeros. Callers keep dataLength within
    // kPackedData.
    block_.fill(0);
    block_[0] = kKindPacked;
    block_[1] = static_cast<std::uint8_t>(count);
    Put32(&block_[2], unpackedLength);
    Put32(&block_[6], static_cast<std::uint32_t>(dataLength));
    std::memcpy(&block_[10], data, dataLength);
    return WriteBlock(block_.data());
}

// One record alone, as it is. A chain's first block always carries 1018
// bytes and a chain ends with a block of at least one byte, so a record of
// 1015 to 1018 bytes fits neither form: it gets droppable bytes on its
// strings until it is 1019 bytes long.
ErrorCode bvxLogFile::WriteRaw(const bvxLogEntry& entry) {
    // recordsFill_ still holds the byte length of the entry that Append just serialised into
    // records_.
    std::size_t size = recordsFill_;
    if (size > static_cast<std::size_t>(kPackedData) &&
        size <= static_cast<std::size_t>(kChainFirstData)) {
        const std::u16string* strings[3] = {&entry.message, &entry.sourcePath, &entry.targetPath};
        bool pad[3] = {false, false, false};
        // Example: a 1016-byte record misses 3 bytes and pads all three strings; a 1018-byte
        // record misses 1 and pads the first string that allows it.
        std::size_t missing = kChainData - size;
        for (int i = 0; i < 3 && missing > 0; ++i) {
            if (CanPad(*strings[i])) {
                pad[i] = true;
                --missing;
            }
        }
        // Records are even-sized (their strings are whole characters), so
        // three bytes always suffice.
        if (missing > 0) {
            return platform::kErrorInvalidData;
        }
        // Serialised again with lastTime_, so the record keeps the timestamp Append gave it.
        Serialise(entry, lastTime_, pad, records_, size);
    }
    const std::uint8_t* record = records_.data();
    if (size <= static_cast<std::size_t>(kPackedData)) {
        // Raw packed block: count 1, and the raw bit tells the reader to copy the bytes without
        // expanding them.
        return WritePackedBlock(1, static_cast<std::uint32_t>(size) | kRawBit, record,
                                static_cast<int>(size));
    }
    block_.fill(0);
    block_[0] = kKindChainStart;
    block_[1] = 1;
    Put32(&block_[2], static_cast<std::uint32_t>(size) | kRawBit);
    // Example: a 1019-byte record sends 1018 bytes here and its last byte in a chain-end block.
    // Longer records fill middle blocks of kChainData bytes each before the end block.
    std::memcpy(&block_[6], record, kChainFirstData);
    ErrorCode error = WriteBlock(block_.data());
    std::size_t done = kChainFirstData;
    while (error == platform::kErrorSuccess && done < size) {
        const std::size_t piece = std::min<std::size_t>(size - done, kChainData);
        block_.fill(0);
        // The block that takes the last bytes is marked as the end, so the reader knows when to
        // stop collecting.
        block_[0] =
            size - done > static_cast<std::size_t>(kChainData) ? kKindChainMiddle : kKindChainEnd;
        Put32(&block_[1], static_cast<std::uint32_t>(piece));
        std::memcpy(&block_[5], record + done, piece);
        error = WriteBlock(block_.data());
        done += piece;
    }
    return error;
}

ErrorCode bvxLogFile::Append(const bvxLogEntry& entry) {
    if (!IsOpenForWriting()) {
        return platform::kErrorInvalidFunction;
    }
    // Stored times only go up. An entry at or before the last time gets the last time plus one, so
    // two entries at 100 are stored as 100 and 101; at the largest value, the time stays the same.
    if (entry.time > lastTime_) {
        lastTime_ = entry.time;
    } else if (lastTime_ < std::numeric_limits<platform::FileTime>::max()) {
        ++lastTime_;
    }
    const bool noPad[3] = {false, false, false};
    // records_ and recordsFill_ now hold this entry's bytes; both WriteRaw and the compressor read
    // them.
    Serialise(entry, lastTime_, noPad, records_, recordsFill_);

    for (;;) {
        const ErrorCode added = compressor_.Add(records_.data(), static_cast<int>(recordsFill_));
        if (added != platform::kErrorSuccess && added != bvxCompressor::kBlockFull) {
            return added;
        }
        // The record counts as pending even when Add reports kBlockFull; the branches below decide
        // where it goes.
        ++pending_;
        const bool full = added == bvxCompressor::kBlockFull;
        const int outputSize = compressor_.OutputSize();
        // The count byte of a block cannot say more than 255.
        if (!full && outputSize < kPackedData && pending_ < 255) {
            break;
        }
        ErrorCode error;
        // A lone record reaches here only when it filled the compressor or its output reached
        // kPackedData, so it is stored uncompressed by itself.
        if (pending_ == 1) {
            error = WriteRaw(entry);
        } else if (!full && outputSize <= kPackedData) {
            error = WritePackedBlock(pending_, static_cast<std::uint32_t>(compressor_.InputSize()),
                                     compressor_.Output(), outputSize);
        } else {
            // The block as it was before this record; the record starts the
            // next one.
            error = WritePackedBlock(pending_ - 1, static_cast<std::uint32_t>(inputBefore_),
                                     compressor_.Output(), outputBefore_);
            compressor_.Reset();
            pending_ = 0;
            outputBefore_ = 0;
            inputBefore_ = 0;
            if (error != platform::kErrorSuccess) {
                return error;
            }
            continue;
        }
        compressor_.Reset();
        pending_ = 0;
        if (error != platform::kErrorSuccess) {
            outputBefore_ = 0;
            inputBefore_ = 0;
            return error;
        }
        break;
    }
    // The count includes records still waiting in the compressor; Close writes them out.
    ++recordCount_;
    // Saved so that the next Append can write the block as it stands now if its record does not
    // fit.
    outputBefore_ = compressor_.OutputSize();
    inputBefore_ = compressor_.InputSize();
    return platform::kErrorSuccess;
}

ErrorCode bvxLogFile::Close() {
    ErrorCode result = platform::kErrorSuccess;
    if (file_.IsOpen() && !readOnly_) {
        // Records still waiting in the compressor go out as a last packed block before the header
        // is written.
        if (pending_ > 0) {
            result = WritePackedBlock(pending_, static_cast<std::uint32_t>(compressor_.InputSize()),
                                      compressor_.Output(), compressor_.OutputSize());
        }
        // The next writer resumes here, and a reader starts here, taking the blocks after it as
        // the oldest.
        const std::int64_t endOffset = position_;
        ErrorCode error = SeekTo(0);
        if (error != platform::kErrorSuccess) {
            error = platform::kErrorInvalidFunction;
        } else {
            std::uint8_t header[kHeaderSize];
            MakeHeader(header, recordCount_, endOffset);
            std::uint32_t written = 0;
            error = file_.Write(header, kHeaderSize, written);
            if (error == platform::kErrorSuccess && written != kHeaderSize) {
                error = platform::kErrorInvalidData;
            }
        }
        if (result == platform::kErrorSuccess) {
            result = error;
        }
    }
    if (file_.IsOpen()) {
        const ErrorCode error = file_.Close();
        if (result == platform::kErrorSuccess) {
            result = error;
        }
    }
    // A non-null output is taken as a compressor that was set up, and only that one is reset.
    if (compressor_.Output() != nullptr) {
        compressor_.Reset();
    }
    ResetState();
    return result;
}

ErrorCode bvxLogFile::OpenForReading(std::u16string_view path) {
    Close();
    path_ = std::u16string(path);
    maxSize_ = 0;
    auto fail = [this](ErrorCode error) {
        file_.Close();
        ResetState();
        return error;
    };
    ErrorCode error = file_.Open(path_, platform::Access::Read, platform::Disposition::OpenExisting,
                                 platform::kFlagRegularFileOnly);
    if (error != platform::kErrorSuccess) {
        return fail(error);
    }
    std::uint8_t header[kHeaderSize];
    std::uint32_t read = 0;
    error = file_.Read(header, kHeaderSize, read);
    if (error != platform::kErrorSuccess) {
        return fail(error);
    }
    // A short or foreign header and a header of another version give different errors.
    if (read < kHeaderSize || !HasMagic(header)) {
        return fail(kNotALog);
    }
    if (Get16(header + 28) != kVersion) {
        return fail(kOtherVersion);
    }
    std::int64_t size = 0;
    error = file_.GetSize(size);
    if (error != platform::kErrorSuccess) {
        return fail(error);
    }
    if (!EndOffsetFits(Get64(header + 34), size)) {
        return fail(kDamagedHeader);
    }
    recordCount_ = Get32(header + 30);
    endOffset_ = static_cast<std::int64_t>(Get64(header + 34));
    records_.resize(2048);
    readOnly_ = true;
    wrapped_ = false;
    beforeFirstRecord_ = true;
    recordIndex_ = 0;
    skippedTailOffset_ = 0;
    skippedTailBytes_ = 0;
    blockFromTail_ = false;
    // In a wrapped log, the blocks from the end offset to the end of the file are the oldest, so
    // reading starts there.
    if (SeekTo(endOffset_) != platform::kErrorSuccess) {
        return fail(kDamagedHeader);
    }
    return platform::kErrorSuccess;
}

// The next whole block in reading order: from the end offset to the end of
// the file, then from the first block up to the end offset. Every call moves
// forward or ends, so no file makes reading loop.
ErrorCode bvxLogFile::FetchBlock(std::uint8_t* block) {
    for (;;) {
        // After the wrap, the end offset is where the newest written block ended, so reading stops
        // there.
        if (wrapped_ && position_ >= endOffset_) {
            return platform::kErrorHandleEof;
        }
        std::uint32_t read = 0;
        const ErrorCode error = ReadAhead(block, read);
        if (error != platform::kErrorSuccess) {
            // Skip the block that cannot be read; when even that fails, the
            // log ends here.
            if (SeekTo(position_ + kBlockSize) != platform::kErrorSuccess) {
                // With wrapped_ set and endOffset_ 0, the next call returns end of file at once.
                wrapped_ = true;
                endOffset_ = 0;
            }
            return error;
        }
        if (read == 0) {
            // The file ended before the end offset, which only a file that shrank can cause;
            // reading stops instead of wrapping.
            if (wrapped_ || endOffset_ > position_) {
                return platform::kErrorHandleEof;
            }
            if (SeekTo(kHeaderSize) != platform::kErrorSuccess) {
                return platform::kErrorInvalidData;
            }
            wrapped_ = true;
            continue;
        }
        position_ += read;
        if (read < static_cast<std::uint32_t>(kBlockSize)) {
            // position_ has already moved past the partial block, so the next call reads nothing
            // and wraps.
            return platform::kErrorInvalidData;
        }
        return platform::kErrorSuccess;
    }
}

ErrorCode bvxLogFile::UnpackBlock() {
    recordsFill_ = 0;
    recordsRead_ = 0;
    for (;;) {
        ErrorCode error = FetchBlock(block_.data());
        if (error != platform::kErrorSuccess) {
            return error;
        }
        const std::uint8_t kind = block_[0];
        if (kind == kKindPacked) {
            const std::uint32_t unpacked = Get32(&block_[2]);
            const std::uint32_t stored = Get32(&block_[6]);
            // A record start has been seen, so chain pieces met later are errors, not leftovers of
            // an overwritten chain.
            beforeFirstRecord_ = false;
            if (stored > static_cast<std::uint32_t>(kPackedData)) {
                return platform::kErrorInvalidData;
            }
            if (unpacked & kRawBit) {
                if (records_.size() < stored) {
                    records_.resize(stored + kBlockSize);
                }
                std::memcpy(records_.data(), &block_[10], stored);
                recordsFill_ = stored;
                return platform::kErrorSuccess;
            }
            if (unpacked > kMaxUnpacked) {
                return platform::kErrorInvalidData;
            }
            // Expand gets a block of spare room, yet must produce exactly the stated length; any
            // other result is rejected.
            if (records_.size() < unpacked + kBlockSize) {
                records_.resize(unpacked + kBlockSize);
            }
            int produced = 0;
            error = bvxCompressor::Expand(records_.data(), static_cast<int>(unpacked + kBlockSize),
                                          produced, &block_[10], static_cast<int>(stored));
            if (error != platform::kErrorSuccess) {
                return error;
            }
            if (static_cast<std::uint32_t>(produced) != unpacked) {
                return platform::kErrorInvalidData;
            }
            recordsFill_ = unpacked;
            return platform::kErrorSuccess;
        }
        if (kind == kKindChainStart) {
            beforeFirstRecord_ = false;
            const std::uint32_t lengthField = Get32(&block_[2]);
            // Writers only chain raw records, so a chain start without the raw bit is rejected.
            if (!(lengthField & kRawBit)) {
                return platform::kErrorInvalidData;
            }
            const std::size_t length = lengthField & ~kRawBit;
            std::vector<std::uint8_t> record(&block_[6], &block_[6] + kChainFirstData);
            // Other writers store a record of 1015 to 1018 bytes as a chain
            // start alone.
            if (length <= static_cast<std::size_t>(kChainFirstData)) {
                record.resize(length);
            } else {
                for (;;) {
                    error = FetchBlock(block_.data());
                    if (error == platform::kErrorHandleEof) {
                        return platform::kErrorInvalidData;
                    }
                    if (error != platform::kErrorSuccess) {
                        return error;
                    }
                    const std::uint8_t pieceKind = block_[0];
                    if (pieceKind != kKindChainMiddle && pieceKind != kKindChainEnd) {
                        // Not part of this chain: it is read again as the
                        // start of the next record.
                        SeekTo(position_ - kBlockSize);
                        return platform::kErrorInvalidData;
                    }
                    const std::uint32_t piece = Get32(&block_[1]);
                    // Each piece must fit a chain block and must not push the record past its
                    // stated length.
                    if (piece > static_cast<std::uint32_t>(kChainData) ||
                        record.size() + piece > length) {
                        return platform::kErrorInvalidData;
                    }
                    record.insert(record.end(), &block_[5], &block_[5] + piece);
                    if (pieceKind == kKindChainEnd) {
                        break;
                    }
                }
                if (record.size() != length) {
                    return platform::kErrorInvalidData;
                }
            }
            if (records_.size() < record.size()) {
                records_.resize(record.size() + kBlockSize);
            }
            std::memcpy(records_.data(), record.data(), record.size());
            recordsFill_ = record.size();
            return platform::kErrorSuccess;
        }
        // beforeFirstRecord_ is true only from opening until the first record start, where a
        // circular log may begin in the middle of a chain.
        if ((kind == kKindChainMiddle || kind == kKindChainEnd) && beforeFirstRecord_) {
            // The rest of a chain whose start a circular log overwrote.
            continue;
        }
        return platform::kErrorInvalidData;
    }
}

ErrorCode bvxLogFile::ParseRecord(bvxLogEntry& entry) {
    // Parses one entry at recordsRead_. On short data it returns kErrorInsufficientBuffer and
    // leaves recordsRead_ unchanged.
    const std::uint8_t* data = records_.data();
    std::size_t at = recordsRead_;
    const std::size_t end = recordsFill_;
    auto take = [&](std::size_t count) {
        // The check compares the bytes left, end - at, so a large count cannot overflow at.
        if (end - at < count) {
            return false;
        }
        at += count;
        return true;
    };
    auto takeString = [&](std::u16string& text) {
        if (!take(2)) {
            return false;
        }
        const std::size_t bytes = Get16(data + at - 2);
        if (!take(bytes)) {
            return false;
        }
        const std::uint8_t* from = data + at - bytes;
        // An odd count was skipped whole by take, but only its even part becomes characters; the
        // padding byte is dropped.
        text.resize(bytes / 2);
        if constexpr (std::endian::native == std::endian::little) {
            // On a little-endian host, the stored bytes already match char16_t, so they are copied
            // directly.
            std::memcpy(text.data(), from, bytes / 2 * 2);
        } else {
            for (std::size_t i = 0; i < bytes / 2; ++i) {
                text[i] = Get16(from + 2 * i);
            }
        }
        return true;
    };
    if (!take(10)) {
        return platform::kErrorInsufficientBuffer;
    }
    entry.time = static_cast<platform::FileTime>(Get64(data + at - 10));
    // Level and type values above 3 and 6 are held at those limits.
    entry.level = std::min<int>(data[at - 2], 3);
    entry.type = std::min<int>(data[at - 1], 6);
    if (!takeString(entry.message) || !takeString(entry.sourcePath) || !take(8)) {
        return platform::kErrorInsufficientBuffer;
    }
    entry.sourceTime = static_cast<platform::FileTime>(Get64(data + at - 8));
    if (!takeString(entry.targetPath) || !take(8)) {
        return platform::kErrorInsufficientBuffer;
    }
    entry.targetTime = static_cast<platform::FileTime>(Get64(data + at - 8));
    recordsRead_ = at;
    return platform::kErrorSuccess;
}

ErrorCode bvxLogFile::ReadNext(bvxLogEntry& entry) {
    if (!file_.IsOpen() || !readOnly_) {
        return platform::kErrorInvalidFunction;
    }
    ErrorCode error = platform::kErrorSuccess;
    for (;;) {
        // When the block's records are used up, the next block with records is unpacked.
        if (recordsRead_ >= recordsFill_) {
            const bool beforeWrap = !wrapped_;
            const std::int64_t start = position_;
            error = UnpackBlock();
            // True only when the block was read before the wrap, from the part of the file after
            // the end offset.
            blockFromTail_ = beforeWrap && !wrapped_;
            blockStart_ = start;
        }
        if (error == platform::kErrorSuccess) {
            ++recordIndex_;
            error = ParseRecord(entry);
        }
        if (error == platform::kErrorSuccess || error == platform::kErrorHandleEof ||
            !blockFromTail_) {
            break;
        }
        // No block of records after the end offset: the log's own blocks
        // are the ones before it, and what follows is left unread.
        skippedTailOffset_ = blockStart_;
        skippedTailBytes_ = std::max<std::int64_t>(FileSize() - blockStart_, 0);
        blockFromTail_ = false;
        wrapped_ = true;
        recordsFill_ = 0;
        recordsRead_ = 0;
        error = SeekTo(kHeaderSize);
        if (error != platform::kErrorSuccess) {
            break;
        }
    }
    if (error != platform::kErrorSuccess) {
        recordsFill_ = 0;
        recordsRead_ = 0;
    }
    return error;
}

// Returns 0 when no file is open or its size cannot be read.
std::int64_t bvxLogFile::FileSize() const {
    std::int64_t size = 0;
    if (!file_.IsOpen() || file_.GetSize(size) != platform::kErrorSuccess) {
        return 0;
    }
    return size;
}

platform::FileTime bvxLogFile::LastWriteTime() const {
    platform::FileTime time = 0;
    // Returns 0 when no file is open or its times cannot be read; only the third time is asked
    // for.
    if (!file_.IsOpen() || file_.GetTimes(nullptr, nullptr, &time) != platform::kErrorSuccess) {
        return 0;
    }
    return time;
}
