// The contents of one file copy: its data, or a link or special file in its
// place.
#include "engine/file_copier_detail.h"

using namespace file_copier_detail;

namespace {

constexpr std::uint32_t kThroughBufferPart = 128 * 1024;

} // namespace

ErrorCode bvxFileCopyRoutines::CopyLink(FileCopy& copy) {
    const auto makeLink = [&] {
        std::string linkTarget;
        const ErrorCode code = platform::ReadSymbolicLink(copy.source.path, linkTarget);
        return code != 0 ? code : platform::CreateSymbolicLink(copy.targetPath, linkTarget);
    };
    const ErrorCode code = RetryWhileAsked(makeLink, [&](ErrorCode failed) {
        // A link gone since the scan is not asked about.
        return failed == platform::kErrorFileNotFound || failed == platform::kErrorPathNotFound
                   ? 0
                   : ErrorEvent(log_events::kTargetOpenFailed, failed, copy.Files(),
                                kButtonsSkipRetryCancelCopy);
    });
    if (code != 0) {
        return code;
    }
    if (platform::GetExactTimes(copy.source.path, copy.times) == 0) {
        platform::SetExactTimes(copy.targetPath, copy.times);
    }
    if (!run.Settings().plainTargetCreation &&
        security.ReadFrom(copy.source.path) == platform::kErrorSuccess) {
        security.WriteTo(copy.targetPath);
    }
    // A link holds no data: the scan counted it as empty, and so does the
    // copy, or the run would copy more than its whole.
    copy.copiedBytes = 0;
    return 0;
}

ErrorCode bvxFileCopyRoutines::CopySpecial(FileCopy& copy) {
    ErrorCode code = platform::CreateSpecialLike(copy.source.path, copy.targetPath);
    if ((code == platform::kErrorPathNotFound || code == platform::kErrorFileNotFound) &&
        MakeParents(copy.targetPath) == 0) {
        code = platform::CreateSpecialLike(copy.source.path, copy.targetPath);
    }
    if (code != 0) {
        ErrorEvent(log_events::kSpecialFileSkipped, code, copy.Files(), 0);
        return code;
    }
    platform::SecurityDescriptor own;
    if (!run.Settings().plainTargetCreation) {
        if (security.ReadFrom(copy.source.path) == 0) {
            security.WriteTo(copy.targetPath);
        }
    } else if (platform::ReadSecurity(copy.source.path, own) == 0) {
        platform::WritePermissions(copy.targetPath, own.mode);
    }
    if (platform::GetExactTimes(copy.source.path, copy.times) == 0) {
        platform::SetExactTimes(copy.targetPath, copy.times);
    }
    return 0;
}

bool bvxFileCopyRoutines::CopyData(FileCopy& copy, ErrorCode& code) {
    bvxDiskBuffer& buffer = run.DiskBuffer();
    const std::uint32_t blockSize = buffer.Size();
    unsigned char* data = buffer.TransferStart();
    auto advance = [&](std::int64_t bytes) {
        copy.copiedBytes += bytes;
        run.Count(copy.countCopied, 0, bytes);
        if (whileCopyingData) {
            whileCopyingData(run);
        }
    };
    auto writeFailed = [&](ErrorCode error) {
        code = error;
        ErrorEvent(log_events::kTargetWriteFailed, error, copy.Files(), kButtonsSkipCancel);
        return false;
    };
    auto readFailed = [&](ErrorCode error) {
        code = error;
        ErrorEvent(log_events::kSourceReadFailed, error, copy.Files(), kButtonsSkipCancel);
        return false;
    };
    auto isTargetSide = [](ErrorCode error) {
        return error == platform::kErrorDiskFull || error == platform::kErrorWriteProtect ||
               error == platform::kErrorHandleDiskFull;
    };
    // The hash is fed in file order, a hole as the zeros it reads as; data
    // that came out of order (ranges that overlap) leaves the copy unhashed.
    platform::ContentHasher* const hash = copy.hasher;
    std::int64_t hashedTo = 0;
    bool hashInOrder = true;
    auto feedHash = [&](std::int64_t offset, const unsigned char* bytes, std::uint32_t count) {
        if (hash == nullptr || !hashInOrder) {
            return;
        }
        if (offset < hashedTo) {
            hashInOrder = false;
            return;
        }
        hash->UpdateZeros(offset - hashedTo);
        hash->Update(bytes, count);
        hashedTo = offset + count;
    };
    auto hashComplete = [&](std::int64_t size) {
        if (hash != nullptr && hashInOrder && size >= hashedTo) {
            hash->UpdateZeros(size - hashedTo);
            copy.hashed = true;
        }
    };
    // Copies [offset, end) through the kernel where it can, else through the
    // buffer. The kernel's copies never show the data to the program: while
    // the contents are hashed, they pass through the buffer.
    bool kernelCopy = hash == nullptr;
    // Through the buffer, a part that stays in the processor's cache while
    // it is read, hashed and written goes about twice as fast as the whole
    // buffer at a time (measured on 100 MiB files); no-buffering needs whole
    // units.
    const std::uint32_t unit = std::max<std::uint32_t>(buffer.Unit(), 1);
    const std::uint32_t throughBuffer =
        std::min(blockSize, std::max(unit, kThroughBufferPart / unit * unit));
    auto copyRange = [&](std::int64_t offset, std::int64_t end, bool& sourceEnded) {
        sourceEnded = false;
        while (offset < end) {
            if (run.IsStopping()) {
                code = 0;
                return false;
            }
            const std::int64_t chunk =
                std::min<std::int64_t>(end - offset, kernelCopy ? blockSize : throughBuffer);
            std::int64_t done = 0;
            if (kernelCopy) {
                const ErrorCode error =
                    platform::CopyFileRange(copy.in, copy.out, offset, chunk, done);
                if (error == platform::kErrorNotSupported) {
                    kernelCopy = false;
                    continue;
                }
                if (error != 0) {
                    return isTargetSide(error) ? writeFailed(error) : readFailed(error);
                }
            } else {
                std::uint32_t got = 0;
                ErrorCode error = copy.in.Seek(offset, platform::SeekOrigin::Begin);
                if (error == 0) {
                    error = copy.in.Read(data, static_cast<std::uint32_t>(chunk), got);
                }
                if (error != 0) {
                    return readFailed(error);
                }
                feedHash(offset, data, got);
                std::uint32_t written = 0;
                error = platform::WriteAt(copy.out, data, got, offset, written);
                if (error != 0 || written < got) {
                    return writeFailed(error != 0 ? error : platform::kErrorDiskFull);
                }
                done = got;
            }
            if (done == 0) {
                sourceEnded = true;
                return true;
            }
            advance(done);
            offset += done;
            if (done < chunk) {
                sourceEnded = true;
                return true;
            }
        }
        return true;
    };

    if (copy.sparse) {
        // Only the data ranges are copied, so the holes stay holes.
        std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
        if (const ErrorCode error = platform::QueryAllocatedRanges(copy.in, ranges)) {
            return readFailed(error);
        }
        bool ended = false;
        for (const auto& [offset, length] : ranges) {
            if (!copyRange(offset, offset + length, ended)) {
                return false;
            }
            if (ended) {
                break;
            }
        }
        std::int64_t size = 0;
        if (const ErrorCode error = copy.in.GetSize(size)) {
            return readFailed(error);
        }
        if (const ErrorCode error = platform::SetFileSize(copy.out, size)) {
            code = error;
            ErrorEvent(log_events::kTargetEndNotSet, error, copy.Files(), kButtonsSkipCancel);
            return false;
        }
        hashComplete(size);
        copy.dataComplete = true;
        return true;
    }

    if (copy.firstLength == blockSize) {
        // More than one block: a reflink does all of it at once where the
        // file systems share blocks.
        std::int64_t size = 0;
        if (platform::CloneFileData(copy.in, copy.out) == 0 && copy.in.GetSize(size) == 0) {
            advance(size);
            copy.dataComplete = true;
            return hash == nullptr || HashWrittenData(copy, code);
        }
    }
    feedHash(0, data, copy.firstLength);
    if (copy.firstLength > 0) {
        std::uint32_t written = 0;
        const ErrorCode error = platform::WriteAt(copy.out, data, copy.firstLength, 0, written);
        if (error != 0 || written < copy.firstLength) {
            return writeFailed(error != 0 ? error : platform::kErrorDiskFull);
        }
        advance(copy.firstLength);
    }
    if (copy.firstLength == blockSize) {
        bool ended = false;
        std::int64_t offset = copy.firstLength;
        while (!ended) {
            const std::int64_t end = offset + std::int64_t{blockSize} * 64;
            const std::int64_t before = copy.copiedBytes;
            if (!copyRange(offset, end, ended)) {
                return false;
            }
            offset += copy.copiedBytes - before;
        }
    }
    hashComplete(copy.copiedBytes);
    copy.dataComplete = true;
    return true;
}

bool bvxFileCopyRoutines::HashWrittenData(FileCopy& copy, ErrorCode& code) {
    // The copy is read back as the volume now holds it: the source may have
    // changed since the kernel copied it.
    platform::File written;
    ErrorCode error = written.Open(
        copy.writePath, platform::Access::Read, platform::Disposition::OpenExisting,
        platform::kFlagSequentialScan | platform::kFlagNoAccessTime | platform::kFlagNoLinkInName);
    bvxDiskBuffer& buffer = run.DiskBuffer();
    for (std::uint32_t got = buffer.Size(); error == 0 && got > 0;) {
        if (run.IsStopping()) {
            code = 0;
            return false;
        }
        error = written.Read(buffer.TransferStart(), buffer.Size(), got);
        if (error == 0) {
            copy.hasher->Update(buffer.TransferStart(), got);
        }
    }
    if (error != 0) {
        // The copy itself is whole: it merely goes without a hash, as a copy
        // made before hashes were kept.
        copy.hasher->Reset();
        return true;
    }
    copy.hashed = true;
    return true;
}
