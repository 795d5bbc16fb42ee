// One file copied: its steps in the order the copy makes them. Each step
// either hands the copy on or ends it, skipped with a code or already
// copied (a link or a special file).
#include "engine/file_copier_detail.h"

using namespace file_copier_detail;

ErrorCode bvxFileCopyRoutines::CopyOneFile(const std::u16string& targetPath, int targetType,
                                           const bvxCopyEntry& source, int /*sourceType*/,
                                           bvxCopyCounter countCopied,
                                           bvxCopyCounter countSkipped) {
    if (run.Settings().skipLongNames && targetPath.size() > 256) {
        Event(log_events::kFileNameTooLong, {.sourcePath = source.path, .targetPath = targetPath});
        run.Count(countSkipped, 1, source.size);
        return platform::kErrorFilenameExcedRange;
    }
    FileCopy copy(source, targetPath, targetType, countCopied, countSkipped);
    if (run.Settings().hashContents) {
        if (!hasher) {
            hasher = std::make_unique<platform::ContentHasher>();
        }
        hasher->Reset();
        copy.hasher = hasher.get();
    }
    const bool complete = OpenSource(copy) && ReadSourceSecurity(copy) && OpenTarget(copy) &&
                          CompressTarget(copy) && MarkSparse(copy) && CopyData(copy, copy.code) &&
                          CompleteTarget(copy) && GiveFinalAttributes(copy) &&
                          ResetSourceArchiveBit(copy);
    if (complete) {
        copy.in.Close();
        if (copy.hashed) {
            // Complete on disk, whether or not the run stops now.
            run.RecordHashedCopy({.targetPath = targetPath,
                                  .size = copy.hasher->Length(),
                                  .time = copy.keptTime,
                                  .hash = copy.hasher->Digest()});
        }
        if (run.IsStopping()) {
            return SkipCopy(copy, 0);
        }
        run.Count(countCopied, 1, 0);
        return 0;
    }
    if (copy.ending == FileCopy::Ending::Copied) {
        run.Count(countCopied, 1, 0);
        return 0;
    }
    return SkipCopy(copy, copy.code);
}

ErrorCode bvxFileCopyRoutines::SkipCopy(FileCopy& copy, ErrorCode code) {
    copy.in.Close();
    copy.out.Close();
    if (copy.created) {
        // A part of a file must never stand where a copy is expected, and
        // a partial name never outlives its copy.
        platform::DeleteFile(copy.writePath);
    }
    if (copy.partial && copy.oldAttributes != kInvalidAttributes) {
        // The old file stays, as it was.
        platform::SetFileAttributes(copy.targetPath, copy.oldAttributes);
    }
    run.Count(copy.countCopied, 0, -copy.copiedBytes);
    if (code != 0 && run.IsFatalError(code)) {
        run.Finish(code);
    }
    run.Count(copy.countSkipped, 1, copy.source.size);
    return code;
}

// The source opened and its first block read. Links and special files are
// copied here already, as they have no data to read.
bool bvxFileCopyRoutines::OpenSource(FileCopy& copy) {
    const bvxLogEvent* failedStep = nullptr;
    const ErrorCode code = RetryWhileAsked([&] { return TryOpenSource(copy, failedStep); },
                                           [&](ErrorCode failed) {
                                               return ErrorEvent(*failedStep, failed, copy.Files(),
                                                                 kButtonsSkipRetryCancelCopy);
                                           });
    if (code != 0) {
        return copy.Skip(code);
    }
    return copy.ending == FileCopy::Ending::None;
}

ErrorCode bvxFileCopyRoutines::TryOpenSource(FileCopy& copy, const bvxLogEvent*& failedStep) {
    const bvxCopyEntry& source = copy.source;
    const std::u16string& targetPath = copy.targetPath;
    bvxDiskBuffer& buffer = run.DiskBuffer();
    const bool verify = run.Option(bvxCopierOption::Verify);
    // A link or a special file is copied here already: the copy ends, copied
    // or skipped, with no question left to ask.
    const auto copiedHere = [&copy](ErrorCode result) -> ErrorCode {
        if (result != 0) {
            copy.Skip(result);
        } else {
            copy.Copied();
        }
        return 0;
    };
    ErrorCode code = buffer.PrepareBuffers(source.path, targetPath, verify);
    if (code != 0) {
        failedStep = &log_events::kSourceOpenFailed;
        return code;
    }
    copy.originalAttributes = source.AttributesValid() ? source.attributes : kInvalidAttributes;
    if (IsJunctionLike(copy.originalAttributes)) {
        Event(log_events::kJunctionSkipped, copy.Files());
        copy.Skip(platform::kErrorNotSupported);
        return 0;
    }
    DropCompressionFor(copy.targetType);
    copy.attributes =
        Adjusted(copy.originalAttributes == kInvalidAttributes ? 0 : copy.originalAttributes);
    if (copy.originalAttributes != kInvalidAttributes &&
        (copy.originalAttributes & kAttrReparsePoint) != 0 &&
        (run.Settings().missingVolumeFeatures & kMissingReparse) == 0) {
        std::string linkTarget;
        if (platform::ReadSymbolicLink(source.path, linkTarget) == 0) {
            return copiedHere(CopyLink(copy));
        }
    }
    if (copy.originalAttributes != kInvalidAttributes &&
        (copy.originalAttributes & kAttrDevice) != 0) {
        // Pipes, sockets and devices have no data to copy, and opening
        // one could wait forever.
        return copiedHere(CopySpecial(copy));
    }
    // Sources are read through the system's cache: reading around it
    // makes every read wait for the disk even when the data is in
    // memory, several times slower than a plain copy. Verification
    // still reads around the cache, where it must see the disk. The
    // copy leaves the source's access time alone. Below the item's
    // folder no link is followed: whoever may change the sources must
    // not make the run read what it was not asked to.
    code = copy.in.Open(source.path, platform::Access::Read, platform::Disposition::OpenExisting,
                        platform::kFlagSequentialScan | platform::kFlagBackupSemantics |
                            platform::kFlagNoAccessTime | platform::kFlagNoLinkInName);
    if (code == platform::kErrorFileNotFound || code == platform::kErrorPathNotFound) {
        copy.Skip(code); // vanished since the scan
        return 0;
    }
    if (code == platform::kErrorStoppedOnSymlink || (code == 0 && !IsScannedFile(copy))) {
        copy.in.Close();
        Event(log_events::kSourceReplacedSinceScan, copy.Files());
        copy.Skip(code != 0 ? code : platform::kErrorBadfile);
        return 0;
    }
    if (code != 0) {
        failedStep = &log_events::kSourceOpenFailed;
        return code;
    }
    // The times are taken before the data: a source that changes while it
    // is copied leaves a copy with the older time, which the next run
    // finds different.
    platform::GetExactTimes(copy.in, copy.times);
    code = copy.in.Read(buffer.TransferStart(), buffer.Size(), copy.firstLength);
    if (code == 0 && copy.firstLength == 0 && run.Option(bvxCopierOption::NeverCopyZeroByteFiles)) {
        Event(log_events::kZeroByteFile, copy.Files(), kButtonsSkipCancel);
        copy.Skip(platform::kErrorHandleEof);
        return 0;
    }
    if (code != 0) {
        copy.in.Close();
        failedStep = &log_events::kSourceReadFailed;
        return code;
    }
    // Read-only, hidden and system come back once the data is in.
    copy.creationFlags =
        (copy.attributes | platform::kFlagBackupSemantics) & ~kReadOnlyHiddenSystem;
    return 0;
}

// Whether the open source is the file the scan saw, where the scan said.
bool bvxFileCopyRoutines::IsScannedFile(const FileCopy& copy) {
    if (copy.source.fileIndex == 0) {
        return true;
    }
    std::uint64_t volumeSerial = 0;
    std::uint64_t fileIndex = 0;
    return copy.in.GetIdentity(volumeSerial, fileIndex) != 0 ||
           (volumeSerial == copy.source.volumeSerial && fileIndex == copy.source.fileIndex);
}

// What the copy carries of the source's security: its descriptor, or where
// the run carries none, its permission bits, so that no copy is readable by
// more people than its original.
bool bvxFileCopyRoutines::ReadSourceSecurity(FileCopy& copy) {
    if (run.Settings().plainTargetCreation) {
        platform::SecurityDescriptor own;
        if (platform::ReadSecurity(copy.in, own) == 0) {
            copy.permissions = own.mode | ((copy.attributes & kAttrReadOnly) == 0 ? 0200 : 0);
        }
        return true;
    }
    const ErrorCode code = security.ReadFrom(copy.in);
    if (code != 0) {
        if (copy.targetPath.find(u"\\windows\\", 1) != std::u16string::npos) {
            return copy.Skip(code);
        }
        if (ErrorEvent(log_events::kSourceSecurityNotRead, code, copy.Files(),
                       kButtonsOkCancelIgnoreBoth) == kAnswerCancelCopy) {
            return copy.Skip(code);
        }
        return true;
    }
    copy.carried = *security.AsSecurityAttributes();
    // The read-only attribute decides about write permission, so that the
    // options that set and clear it keep working.
    if ((copy.attributes & kAttrReadOnly) == 0) {
        copy.carried.mode |= 0200;
    }
    copy.descriptor = &copy.carried;
    return true;
}

// The target opened: a new file under its own name, an existing one under
// the partial name until the copy is complete. It allows nobody more from
// its first moment than it will when its permissions are set. The user's
// attributes and the security follow at once.
bool bvxFileCopyRoutines::OpenTarget(FileCopy& copy) {
    const std::u16string& targetPath = copy.targetPath;
    const std::uint32_t finalPermissions = copy.descriptor != nullptr       ? copy.descriptor->mode
                                           : copy.permissions != 0xFFFFFFFF ? copy.permissions
                                                                            : 0600;
    if (run.Settings().plainTargetCreation && (copy.attributes & kAttrEncrypted) != 0) {
        ErrorEvent(log_events::kEncryptionNotSet, platform::kErrorAccessDenied, copy.Files(),
                   kButtonsSkipIgnoreAll);
        return copy.Skip(platform::kErrorAccessDenied);
    }
    const auto open = [&] {
        copy.writePath = targetPath;
        copy.partial = false;
        const ErrorCode code =
            copy.out.Open(targetPath, platform::Access::Write, platform::Disposition::CreateNew,
                          platform::kFlagOwnerOnly, finalPermissions);
        return code == platform::kErrorFileExists ? OpenPartialTarget(copy, finalPermissions)
                                                  : code;
    };
    bool parentsMade = false;
    const auto openMakingParents = [&] {
        const ErrorCode code = open();
        // The folders above come first (a target root that did not exist).
        if ((code == platform::kErrorPathNotFound || code == platform::kErrorCantResolveFilename) &&
            !std::exchange(parentsMade, true) && MakeParents(targetPath) == 0) {
            return open();
        }
        return code;
    };
    if (const ErrorCode code = RetryWhileAsked(openMakingParents, [&](ErrorCode failed) {
            return ErrorEvent(log_events::kTargetOpenFailed, failed, copy.Files(),
                              kButtonsSkipRetryCancelCopy);
        })) {
        return copy.Skip(code);
    }
    copy.created = true;
    // Before the permissions, which may leave the owner no right to add them.
    platform::CopyUserAttributes(copy.in, copy.out);
    if (copy.descriptor != nullptr) {
        // Failing to give the copy its owner is no reason to lose the data.
        platform::WriteSecurity(copy.out, *copy.descriptor);
    } else if (copy.permissions != 0xFFFFFFFF) {
        platform::WritePermissions(copy.out, copy.permissions);
    }
    return true;
}

ErrorCode bvxFileCopyRoutines::OpenPartialTarget(FileCopy& copy, std::uint32_t finalPermissions) {
    const std::u16string& targetPath = copy.targetPath;
    // The copy replaces the file in one step at the end, which a read-only,
    // hidden or system file would refuse.
    std::uint32_t existing = kInvalidAttributes;
    if (platform::GetFileAttributes(targetPath, existing) == 0 &&
        (existing & kReadOnlyHiddenSystem) != 0 && (existing & kAttrDirectory) == 0 &&
        platform::SetFileAttributes(targetPath, existing & ~kReadOnlyHiddenSystem) == 0) {
        copy.oldAttributes = existing;
    }
    copy.partial = true;
    // A name nobody has: whatever exists under a name like it may be a file
    // of the user's, and stays as it is.
    auto createPartial = [&](std::u16string_view namedAfter) {
        ErrorCode code = platform::kErrorFileExists;
        for (int attempt = 0; attempt < kPartialNameAttempts && code == platform::kErrorFileExists;
             ++attempt) {
            copy.writePath = PartialName(namedAfter, PartialRandomPart());
            code = copy.out.Open(
                copy.writePath, platform::Access::Write, platform::Disposition::CreateNew,
                platform::kFlagOwnerOnly | platform::kFlagMarkedPartial, finalPermissions);
            if (code == 0 && afterPartialMade) {
                afterPartialMade();
            }
        }
        return code;
    };
    ErrorCode code = createPartial(targetPath);
    if (code == platform::kErrorFilenameExcedRange || code == platform::kErrorInvalidName) {
        // No room beside a long name for what the partial name adds: it
        // keeps only the name's start.
        std::u16string_view start = NameOf(targetPath).substr(0, kPartialNameStart);
        if (start.back() >= 0xD800 && start.back() <= 0xDBFF) {
            start.remove_suffix(1); // never half of a pair
        }
        code = createPartial(std::u16string(ParentOf(targetPath)) + u"\\" + std::u16string(start));
    }
    if (code == platform::kErrorFilenameExcedRange || code == platform::kErrorInvalidName) {
        // No room for any partial name: write in place after all.
        copy.writePath = targetPath;
        copy.partial = false;
        code =
            copy.out.Open(targetPath, platform::Access::Write, platform::Disposition::CreateAlways,
                          platform::kFlagOwnerOnly, finalPermissions);
    }
    return code;
}

// Compression, where the target's file system offers it.
bool bvxFileCopyRoutines::CompressTarget(FileCopy& copy) {
    if (!run.IsNtfsType(copy.targetType)) {
        return true;
    }
    int action = 0; // 1 compress, 2 uncompress
    if ((copy.attributes & kAttrCompressed) != 0) {
        action = 1;
    } else if ((copy.attributes & kAttrEncrypted) == 0 &&
               (ParentAttributes(copy.source.path) & kAttrCompressed) != 0) {
        action = 2;
    }
    if (action == 0) {
        return true;
    }
    std::uint32_t answer = 0;
    const ErrorCode code =
        RetryWhileAsked([&] { return platform::SetCompression(copy.out, action == 1); },
                        [&](ErrorCode failed) {
                            return action == 1
                                       ? ErrorEvent(log_events::kCompressionNotSet, failed,
                                                    copy.Files(), kButtonsOkRetryCancelIgnoreBoth)
                                       : ErrorEvent(log_events::kCompressionNotCleared, failed,
                                                    copy.Files(), kButtonsOkRetryCancelIgnoreAll);
                        },
                        &answer);
    return answer == kAnswerCancelCopy ? copy.Skip(code) : true;
}

bool bvxFileCopyRoutines::MarkSparse(FileCopy& copy) {
    if ((copy.attributes & kAttrSparseFile) == 0) {
        return true;
    }
    if ((run.Settings().missingVolumeFeatures & kMissingSparse) != 0) {
        Event(log_events::kSparseUnsupported, copy.Files());
        return true;
    }
    const ErrorCode code = platform::SetSparse(copy.out);
    if (code == 0) {
        copy.sparse = true;
    } else if (ErrorEvent(log_events::kSparseNotSet, code, copy.Files(),
                          kButtonsOkCancelIgnoreBoth) == kAnswerCancelCopy) {
        return copy.Skip(code);
    }
    return true;
}

// The data in: the copy's times, then the file closed and, written under a
// partial name, put in place of the old one.
bool bvxFileCopyRoutines::CompleteTarget(FileCopy& copy) {
    const std::u16string& targetPath = copy.targetPath;
    if (platform::SetExactTimes(copy.out, copy.times) != 0) {
        const ErrorCode code = platform::GetLastError();
        if (targetPath.find(u"\\windows\\") == std::u16string::npos &&
            ErrorEvent(log_events::kTargetTimeNotSet, code, copy.Files(),
                       kButtonsOkCancelIgnoreBoth) == kAnswerCancelCopy) {
            run.Count(copy.countCopied, 1, 0);
            return copy.Skip(code);
        }
    }
    // The index keeps the time as the target's volume holds it, which may
    // be coarser than the source's.
    platform::ExactFileTimes kept;
    if (copy.hashed && platform::GetExactTimes(copy.out, kept) == 0) {
        copy.keptTime = platform::FileTimeFromUnix(kept.writeSeconds, kept.writeNanoseconds);
    } else {
        copy.hashed = false;
    }
    if (const ErrorCode code = copy.out.Close()) {
        // The last of the data can fail only now on some file systems.
        copy.dataComplete = false;
        ErrorEvent(log_events::kTargetWriteFailed, code, copy.Files(), kButtonsSkipCancel);
        return copy.Skip(code);
    }
    if (copy.partial) {
        // The complete copy is on disk before the old one goes: at every
        // moment one of the two is there. Where the run keeps versions, the
        // old one is in the versions folder before it goes from here.
        std::u16string versionPath;
        bvxVersionKeeper::Kept how = bvxVersionKeeper::Kept::Linked;
        bvxVersionKeeper* versions = run.Versions();
        if (versions != nullptr) {
            platform::FindData old;
            const std::int64_t oldSize = replacedSize_ >= 0 ? replacedSize_
                                         : platform::GetExactFindData(targetPath, old) == 0
                                             ? old.size
                                             : 0;
            if (const ErrorCode keptCode =
                    versions->KeepReplaced(targetPath, oldSize, versionPath, how)) {
                Event(log_events::kVersionNotKeptUpdated,
                      {keptCode, platform::SystemErrorText(keptCode)}, {.targetPath = targetPath});
                versions = nullptr;
            }
        }
        const ErrorCode code = platform::ReplaceFile(copy.writePath, targetPath);
        if (code != 0) {
            if (versions != nullptr) {
                versions->TakeBack(targetPath, versionPath, how);
            }
            ErrorEvent(log_events::kTargetWriteFailed, code, copy.Files(), kButtonsSkipCancel);
            return copy.Skip(code);
        }
        if (versions != nullptr) {
            if (copy.oldAttributes != kInvalidAttributes) {
                // Taken off for the replacement; the version keeps them.
                platform::SetFileAttributes(versionPath, copy.oldAttributes);
            }
            Event(log_events::kVersionKeptOfReplaced,
                  {.sourcePath = targetPath, .targetPath = versionPath});
        }
        copy.partial = false;
        // The mark goes only under the file's own name: until then, whatever
        // ends the program leaves a partial name the next run knows for its own.
        platform::UnmarkPartial(targetPath);
    }
    copy.created = false; // complete: from here on the copy stays
    return true;
}

// Attributes the new file does not have by itself.
bool bvxFileCopyRoutines::GiveFinalAttributes(FileCopy& copy) {
    const std::uint32_t finalAttributes =
        copy.creationFlags | (copy.originalAttributes == kInvalidAttributes
                                  ? 0
                                  : (copy.originalAttributes & kReadOnlyHiddenSystem));
    std::uint32_t natural = kAttrArchive;
    if (NameOf(copy.targetPath).starts_with(u".")) {
        natural |= kAttrHidden;
    }
    if ((copy.descriptor != nullptr && (copy.descriptor->mode & 0200) == 0) ||
        (copy.descriptor == nullptr && copy.permissions != 0xFFFFFFFF &&
         (copy.permissions & 0200) == 0)) {
        natural |= kAttrReadOnly;
    }
    const bvxCopierSettings& current = run.Settings();
    const std::uint32_t wanted =
        ((finalAttributes | current.setMask) & ~(current.clearMask | current.neverCopyMask)) &
        kSettableBits & ~kCreationOnlyBits;
    if (wanted == (natural & kSettableBits)) {
        return true;
    }
    const ErrorCode code = SetTargetAttributes(copy.targetPath, finalAttributes);
    if (code != 0 && ErrorEvent(log_events::kTargetAttributesNotSet, code, copy.Files(),
                                kButtonsOkCancelIgnoreBoth) == kAnswerCancelCopy) {
        run.Count(copy.countCopied, 1, 0);
        return copy.Skip(code);
    }
    return true;
}

bool bvxFileCopyRoutines::ResetSourceArchiveBit(FileCopy& copy) {
    if (!run.Option(bvxCopierOption::ResetArchiveBit) ||
        copy.originalAttributes == kInvalidAttributes) {
        return true;
    }
    const ErrorCode code =
        platform::SetFileAttributes(copy.source.path, copy.originalAttributes & ~kAttrArchive);
    if (code != 0 && ErrorEvent(log_events::kArchiveBitNotCleared, code, copy.Files(),
                                kButtonsSkipCancel) != kAnswerSkip) {
        run.Count(copy.countCopied, 1, 0);
        return copy.Skip(code);
    }
    return true;
}
