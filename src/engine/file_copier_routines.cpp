#include "engine/file_copier_routines.h"

#include "engine/copier_texts.h"
#include "platform/confined.h"
#include "platform/format.h"
#include "platform/text.h"

#include <algorithm>
#include <random>

namespace {

using platform::ErrorCode;
using platform::kAttrArchive;
using platform::kAttrCompressed;
using platform::kAttrDevice;
using platform::kAttrDirectory;
using platform::kAttrEncrypted;
using platform::kAttrHidden;
using platform::kAttrNormal;
using platform::kAttrReadOnly;
using platform::kAttrReparsePoint;
using platform::kAttrSparseFile;
using platform::kAttrSystem;
using platform::kInvalidAttributes;

constexpr std::uint32_t kReadOnlyHiddenSystem = kAttrReadOnly | kAttrHidden | kAttrSystem;
// Bits that only matter when a file is created.
constexpr std::uint32_t kCreationOnlyBits = 0x20000000 | 0x2000000;
// The attributes a file can be given here.
constexpr std::uint32_t kSettableBits = 0x3127;
constexpr std::uint32_t kMissingSparse = 0x40;
constexpr std::uint32_t kMissingReparse = 0x80;
constexpr int kVerifyPhase = 15;
constexpr int kAttempts = 5;
constexpr char16_t kPartialSuffix[] = u".bvcopy~";
// Hex digits of the random part of a partial name: ".NAME.0123abcd.bvcopy~".
constexpr std::size_t kPartialRandomLength = 8;
constexpr int kPartialNameAttempts = 16;

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

std::uint32_t PartialRandomPart() {
    thread_local std::mt19937 random{std::random_device{}()};
    return static_cast<std::uint32_t>(random());
}

bool IsJunctionLike(std::uint32_t attributes) {
    constexpr std::uint32_t bits = kAttrHidden | kAttrSystem | kAttrReparsePoint;
    return attributes != kInvalidAttributes && (attributes & bits) == bits;
}

std::u16string_view NameOf(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string_view ParentOf(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
}

// Length of the part of a path that is its volume root without the last
// backslash: "C:", "\\server\share", with or without the long-name forms.
std::size_t RootLength(std::u16string_view path) {
    std::size_t start = 0;
    if (path.starts_with(u"\\\\?\\UNC\\")) {
        start = 8;
    } else if (path.starts_with(u"\\\\?\\")) {
        return path.size() >= 6 ? 6 : path.size();
    } else if (path.starts_with(u"\\\\")) {
        start = 2;
    } else {
        return std::min<std::size_t>(2, path.size());
    }
    // server and share
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) {
        return path.size();
    }
    end = path.find(u'\\', end + 1);
    return end == std::u16string_view::npos ? path.size() : end;
}

ErrorCode MakeParents(std::u16string_view path);

// A link inside the target (below the folder the run writes into), where
// the copy needs a folder. The target folder itself may be a link.
bool IsLinkInTarget(std::u16string_view path, std::uint32_t attributes) {
    return attributes != kInvalidAttributes && (attributes & kAttrReparsePoint) != 0 &&
           platform::IsBeneathConfinedRoot(path);
}

std::u16string Decimal(std::int64_t value) {
    return platform::Sprintf(u"%I64d", {static_cast<long long>(value)});
}

} // namespace

struct bvxFileCopyRoutines::FileCopy {
    FileCopy(const bvxCopyEntry& sourceEntry, const std::u16string& target, bvxCopyCounter copied)
        : source(sourceEntry), targetPath(target), countCopied(copied) {}

    const bvxCopyEntry& source;
    const std::u16string& targetPath;
    bvxCopyCounter countCopied;
    std::u16string writePath; // the target, or its partial name until complete
    bool partial = false;
    bool created = false;      // writePath is ours to remove when the copy fails
    bool dataComplete = false; // the target holds all of the data
    platform::File in;
    platform::File out;
    std::uint32_t firstLength = 0;
    std::int64_t copiedBytes = 0;
    bool sparse = false;
    platform::ExactFileTimes times;
};

std::u16string bvxFileCopyRoutines::PartialName(std::u16string_view targetPath,
                                                std::uint32_t randomPart) {
    std::u16string name(ParentOf(targetPath));
    name += u"\\.";
    name += NameOf(targetPath);
    name += u'.';
    for (int shift = 28; shift >= 0; shift -= 4) {
        name += u"0123456789abcdef"[(randomPart >> shift) & 0xF];
    }
    name += kPartialSuffix;
    return name;
}

bool bvxFileCopyRoutines::IsPartialName(std::u16string_view path) {
    const std::u16string_view name = NameOf(path);
    const std::size_t suffix = std::char_traits<char16_t>::length(kPartialSuffix);
    if (name.size() <= 2 + kPartialRandomLength + suffix || name[0] != u'.' ||
        !name.ends_with(kPartialSuffix)) {
        return false;
    }
    const std::u16string_view random =
        name.substr(name.size() - suffix - kPartialRandomLength, kPartialRandomLength);
    return name[name.size() - suffix - kPartialRandomLength - 1] == u'.' &&
           std::all_of(random.begin(), random.end(), IsHexDigit);
}

bool bvxFileCopyRoutines::IsLeftover(std::u16string_view path) {
    return IsPartialName(path) && platform::IsMarkedPartial(path);
}

bool bvxFileCopyRoutines::IsInOfflineCache(std::u16string_view path) {
    return platform::ToUpper(path).find(u"\\WINDOWS\\CSC") != std::u16string::npos;
}

void bvxFileCopyRoutines::Log(int text, const char16_t* message, int level, int type, bool always,
                              std::uint32_t buttons, std::u16string_view sourcePath,
                              platform::FileTime sourceTime, std::u16string_view targetPath,
                              platform::FileTime targetTime) {
    // The log keeps an entry that is not always kept only when it keeps
    // every message; most runs would build one for every file in vain.
    if (!always && !run.KeepsRoutineEvents()) {
        return;
    }
    bvxCopierEvent event;
    event.text = text;
    event.message = message;
    event.level = level;
    event.type = type;
    event.always = always;
    event.buttons = buttons;
    event.sourcePath = sourcePath;
    event.sourceTime = sourceTime;
    event.targetPath = targetPath;
    event.targetTime = targetTime;
    run.Report(event);
}

std::uint32_t bvxFileCopyRoutines::ReportCode(int text, const char16_t* format, ErrorCode code,
                                              std::uint32_t buttons, int level, int type,
                                              std::u16string_view sourcePath,
                                              std::u16string_view targetPath) {
    bvxCopierEvent event;
    event.text = text;
    // Two texts show the code as text rather than as a number.
    if (text == 2392 || text == 2397) {
        event.message =
            platform::FormatMessageText(format, {Decimal(code), platform::SystemErrorText(code)});
    } else {
        event.message =
            platform::FormatMessageText(format, {code, platform::SystemErrorText(code)});
    }
    event.level = level;
    event.type = type;
    event.always = true;
    event.buttons = code != 0 && run.IsFatalError(code) ? kAnswerCancelCopy : buttons;
    event.sourcePath = sourcePath;
    event.targetPath = targetPath;
    event.code = code;
    return run.Report(event);
}

std::uint32_t bvxFileCopyRoutines::Adjusted(std::uint32_t attributes) const {
    const bvxCopierSettings& settings = run.Settings();
    std::uint32_t result = attributes | settings.setMask;
    if ((settings.setMask & kAttrCompressed) != 0) {
        result &= ~kAttrEncrypted;
    }
    result &= ~(settings.clearMask | settings.neverCopyMask);
    if ((result & kAttrEncrypted) != 0 && (result & kAttrCompressed) != 0) {
        result &= ~kAttrCompressed;
    }
    return result;
}

ErrorCode bvxFileCopyRoutines::SetTargetAttributes(std::u16string_view path,
                                                   std::uint32_t attributes) {
    const bvxCopierSettings& settings = run.Settings();
    const std::uint32_t wanted =
        (attributes | settings.setMask) & ~(settings.clearMask | settings.neverCopyMask);
    return platform::SetFileAttributes(path, wanted);
}

void bvxFileCopyRoutines::DropCompressionFor(int targetType) {
    if (!run.IsNtfsType(targetType)) {
        bvxCopierSettings& settings = run.Settings();
        settings.setMask &= ~kAttrCompressed;
        settings.clearMask &= ~kAttrCompressed;
    }
}

int bvxFileCopyRoutines::TargetTypeFor(std::u16string_view path, bool reset) {
    bvxCopierSettings& settings = run.Settings();
    if (reset) {
        settings.cachedTargetType = 0;
    }
    if (settings.cachedTargetType < 1 || settings.cachedTargetType > 79) {
        settings.cachedTargetType = run.FileSystemTypeOf(path);
    }
    return settings.cachedTargetType;
}

std::uint32_t bvxFileCopyRoutines::ParentAttributes(std::u16string_view path) {
    const std::u16string_view parent = ParentOf(path);
    if (parent != cachedParent) {
        cachedParent = std::u16string(parent);
        if (platform::GetFileAttributes(parent, cachedParentAttributes) != 0) {
            cachedParentAttributes = 0;
        }
    }
    return cachedParentAttributes;
}

// ---------------------------------------------------------------------------
// One file

ErrorCode bvxFileCopyRoutines::CopyOneFile(const std::u16string& targetPath, int targetType,
                                           const bvxCopyEntry& source, int /*sourceType*/,
                                           bvxCopyCounter countCopied,
                                           bvxCopyCounter countSkipped) {
    bvxCopierSettings& settings = run.Settings();
    if (settings.skipLongNames && targetPath.size() > 256) {
        Log(2384, kText2384, kLevelWarning, kTypeWarning, true, 0, source.path, 0, targetPath, 0);
        run.Count(countSkipped, 1, source.size);
        return platform::kErrorFilenameExcedRange;
    }
    FileCopy copy(source, targetPath, countCopied);
    auto skip = [&](ErrorCode code) {
        copy.in.Close();
        copy.out.Close();
        if (copy.created) {
            // A part of a file must never stand where a copy is expected, and
            // a partial name never outlives its copy.
            platform::DeleteFile(copy.writePath);
        }
        run.Count(countCopied, 0, -copy.copiedBytes);
        if (code != 0 && run.IsFatalError(code)) {
            run.Finish(code);
        }
        run.Count(countSkipped, 1, source.size);
        return code;
    };
    const bool verify = run.Option(bvxCopierOption::Verify);
    bvxDiskBuffer& buffer = run.DiskBuffer();
    std::uint32_t originalAttributes = kInvalidAttributes;
    std::uint32_t attributes = 0;
    for (;;) {
        ErrorCode code = buffer.PrepareBuffers(source.path, targetPath, verify);
        if (code != 0) {
            if (ReportCode(2226, kText2226, code, kButtonsSkipRetryCancelCopy, kLevelError,
                           kTypeError, source.path, targetPath) == kAnswerRetry) {
                continue;
            }
            return skip(code);
        }
        originalAttributes = source.AttributesValid() ? source.attributes : kInvalidAttributes;
        if (IsJunctionLike(originalAttributes)) {
            Log(2796, kText2796, kLevelWarning, kTypeInformation, false, 0, source.path, 0,
                targetPath, 0);
            return skip(platform::kErrorNotSupported);
        }
        DropCompressionFor(targetType);
        attributes = Adjusted(originalAttributes == kInvalidAttributes ? 0 : originalAttributes);
        if (originalAttributes != kInvalidAttributes &&
            (originalAttributes & kAttrReparsePoint) != 0 &&
            (settings.missingVolumeFeatures & kMissingReparse) == 0) {
            std::string linkTarget;
            if (platform::ReadSymbolicLink(source.path, linkTarget) == 0) {
                code = CopyLink(copy);
                if (code != 0) {
                    return skip(code);
                }
                run.Count(countCopied, 1, 0);
                return 0;
            }
        }
        if (originalAttributes != kInvalidAttributes && (originalAttributes & kAttrDevice) != 0) {
            // Pipes, sockets and devices have no data to copy, and opening
            // one could wait forever.
            code = CopySpecial(copy);
            if (code != 0) {
                return skip(code);
            }
            run.Count(countCopied, 1, 0);
            return 0;
        }
        // Sources are read through the system's cache: reading around it
        // makes every read wait for the disk even when the data is in
        // memory, several times slower than a plain copy. Verification
        // still reads around the cache, where it must see the disk.
        code =
            copy.in.Open(source.path, platform::Access::Read, platform::Disposition::OpenExisting,
                         platform::kFlagSequentialScan | platform::kFlagBackupSemantics);
        if (code == platform::kErrorFileNotFound || code == platform::kErrorPathNotFound) {
            return skip(code); // vanished since the scan
        }
        if (code != 0) {
            if (ReportCode(2226, kText2226, code, kButtonsSkipRetryCancelCopy, kLevelError,
                           kTypeError, source.path, targetPath) == kAnswerRetry) {
                continue;
            }
            return skip(code);
        }
        // The times are taken before the data: a source that changes while it
        // is copied leaves a copy with the older time, which the next run
        // finds different.
        platform::GetExactTimes(copy.in, copy.times);
        code = copy.in.Read(buffer.TransferStart(), buffer.Size(), copy.firstLength);
        if (code == 0 && copy.firstLength == 0 &&
            run.Option(bvxCopierOption::NeverCopyZeroByteFiles)) {
            Log(2794, kText2794, kLevelWarning, kTypeWarning, true, kButtonsSkipCancel, source.path,
                0, targetPath, 0);
            return skip(platform::kErrorHandleEof);
        }
        if (code != 0) {
            copy.in.Close();
            if (ReportCode(2227, kText2227, code, kButtonsSkipRetryCancelCopy, kLevelError,
                           kTypeError, source.path, targetPath) == kAnswerRetry) {
                continue;
            }
            return skip(code);
        }
        break;
    }

    // Read-only, hidden and system come back once the data is in.
    std::uint32_t creationFlags = attributes | platform::kFlagBackupSemantics;
    creationFlags &= ~kReadOnlyHiddenSystem;

    const platform::SecurityDescriptor* descriptor = nullptr;
    platform::SecurityDescriptor carried;
    // Without the security the permission bits still travel, so that no copy
    // is readable by more people than its original.
    std::uint32_t permissions = 0xFFFFFFFF;
    if (settings.plainTargetCreation) {
        platform::SecurityDescriptor own;
        if (platform::ReadSecurity(copy.in, own) == 0) {
            permissions = own.mode | ((attributes & kAttrReadOnly) == 0 ? 0200 : 0);
        }
    } else {
        const ErrorCode code = security.ReadFrom(copy.in);
        if (code != 0) {
            if (targetPath.find(u"\\windows\\", 1) != std::u16string::npos) {
                return skip(code);
            }
            if (ReportCode(2397, kText2397, code, kButtonsOkCancelIgnoreBoth, kLevelWarning,
                           kTypeWarning, source.path, targetPath) == kAnswerCancelCopy) {
                return skip(code);
            }
        } else {
            carried = *security.AsSecurityAttributes();
            // The read-only attribute decides about write permission, so that
            // the options that set and clear it keep working.
            if ((attributes & kAttrReadOnly) == 0) {
                carried.mode |= 0200;
            }
            descriptor = &carried;
        }
    }

    // Open the target: a new file under its own name, an existing one under
    // the partial name until the copy is complete. It allows nobody more from
    // its first moment than it will when its permissions are set.
    const std::uint32_t finalPermissions = descriptor != nullptr       ? descriptor->mode
                                           : permissions != 0xFFFFFFFF ? permissions
                                                                       : 0600;
    bool parentsMade = false;
    for (;;) {
        if (settings.plainTargetCreation && (attributes & kAttrEncrypted) != 0) {
            ReportCode(2316, kText2316, platform::kErrorAccessDenied, kButtonsSkipIgnoreAll,
                       kLevelWarning, kTypeWarning, source.path, targetPath);
            return skip(platform::kErrorAccessDenied);
        }
        copy.writePath = targetPath;
        copy.partial = false;
        ErrorCode code =
            copy.out.Open(targetPath, platform::Access::Write, platform::Disposition::CreateNew,
                          platform::kFlagOwnerOnly, finalPermissions);
        if (code == platform::kErrorFileExists) {
            // The copy replaces the file in one step at the end, which a
            // read-only, hidden or system file would refuse.
            std::uint32_t existing = kInvalidAttributes;
            if (platform::GetFileAttributes(targetPath, existing) == 0 &&
                (existing & kReadOnlyHiddenSystem) != 0 && (existing & kAttrDirectory) == 0) {
                platform::SetFileAttributes(targetPath, existing & ~kReadOnlyHiddenSystem);
            }
            copy.partial = true;
            // A name nobody has: whatever exists under a name like it may be
            // a file of the user's, and stays as it is.
            code = platform::kErrorFileExists;
            for (int attempt = 0;
                 attempt < kPartialNameAttempts && code == platform::kErrorFileExists; ++attempt) {
                copy.writePath = PartialName(targetPath, PartialRandomPart());
                code = copy.out.Open(copy.writePath, platform::Access::Write,
                                     platform::Disposition::CreateNew, platform::kFlagOwnerOnly,
                                     finalPermissions);
            }
            if (code == 0) {
                platform::MarkAsPartial(copy.out);
            }
            if (code == platform::kErrorFilenameExcedRange || code == platform::kErrorInvalidName) {
                // No room for the longer name: write in place after all.
                copy.writePath = targetPath;
                copy.partial = false;
                code = copy.out.Open(targetPath, platform::Access::Write,
                                     platform::Disposition::CreateAlways, platform::kFlagOwnerOnly,
                                     finalPermissions);
            }
        }
        if ((code == platform::kErrorPathNotFound || code == platform::kErrorCantResolveFilename) &&
            !parentsMade) {
            // The folders above come first (a target root that did not exist).
            parentsMade = true;
            if (MakeParents(targetPath) == 0) {
                continue;
            }
        }
        if (code != 0) {
            if (ReportCode(2232, kText2232, code, kButtonsSkipRetryCancelCopy, kLevelError,
                           kTypeError, source.path, targetPath) == kAnswerRetry) {
                continue;
            }
            return skip(code);
        }
        copy.created = true;
        break;
    }
    // Before the permissions, which may leave the owner no right to add them.
    platform::CopyUserAttributes(copy.in, copy.out);
    if (descriptor != nullptr) {
        // Failing to give the copy its owner is no reason to lose the data.
        platform::WriteSecurity(copy.out, *descriptor);
    } else if (permissions != 0xFFFFFFFF) {
        platform::WritePermissions(copy.out, permissions);
    }

    // Compression, where the target's file system offers it.
    if (run.IsNtfsType(targetType)) {
        int action = 0; // 1 compress, 2 uncompress
        if ((attributes & kAttrCompressed) != 0) {
            action = 1;
        } else if ((attributes & kAttrEncrypted) == 0 &&
                   (ParentAttributes(source.path) & kAttrCompressed) != 0) {
            action = 2;
        }
        while (action != 0) {
            const ErrorCode code = platform::SetCompression(copy.out, action == 1);
            if (code == 0) {
                break;
            }
            const std::uint32_t answer =
                action == 1 ? ReportCode(2277, kText2277, code, kButtonsOkRetryCancelIgnoreBoth,
                                         kLevelWarning, kTypeWarning, source.path, targetPath)
                            : ReportCode(2291, kText2291, code, kButtonsOkRetryCancelIgnoreAll,
                                         kLevelWarning, kTypeWarning, source.path, targetPath);
            if (answer == kAnswerRetry) {
                continue;
            }
            if (answer == kAnswerCancelCopy) {
                return skip(code);
            }
            break;
        }
    }

    if ((attributes & kAttrSparseFile) != 0) {
        if ((settings.missingVolumeFeatures & kMissingSparse) != 0) {
            Log(2327, kText2327, kLevelInformation, kTypeInformation, false, kAnswerOk, source.path,
                0, targetPath, 0);
        } else {
            const ErrorCode code = platform::SetSparse(copy.out);
            if (code != 0) {
                if (ReportCode(2278, kText2278, code, kButtonsOkCancelIgnoreBoth, kLevelWarning,
                               kTypeWarning, source.path, targetPath) == kAnswerCancelCopy) {
                    return skip(code);
                }
            } else {
                copy.sparse = true;
            }
        }
    }

    ErrorCode dataCode = 0;
    if (!CopyData(copy, dataCode)) {
        return skip(dataCode);
    }

    if (platform::SetExactTimes(copy.out, copy.times) != 0) {
        const ErrorCode code = platform::GetLastError();
        if (targetPath.find(u"\\windows\\") == std::u16string::npos &&
            ReportCode(2292, kText2292, code, kButtonsOkCancelIgnoreBoth, kLevelWarning,
                       kTypeWarning, source.path, targetPath) == kAnswerCancelCopy) {
            run.Count(countCopied, 1, 0);
            return skip(code);
        }
    }
    if (copy.partial) {
        // Complete: the name it gets next is the file's own.
        platform::UnmarkPartial(copy.out);
    }
    if (const ErrorCode code = copy.out.Close()) {
        // The last of the data can fail only now on some file systems.
        copy.dataComplete = false;
        ReportCode(2233, kText2233, code, kButtonsSkipCancel, kLevelError, kTypeError, source.path,
                   targetPath);
        return skip(code);
    }
    if (copy.partial) {
        // The complete copy is on disk before the old one goes: at every
        // moment one of the two is there.
        const ErrorCode code = platform::ReplaceFile(copy.writePath, targetPath);
        if (code != 0) {
            ReportCode(2233, kText2233, code, kButtonsSkipCancel, kLevelError, kTypeError,
                       source.path, targetPath);
            return skip(code);
        }
        copy.partial = false;
    }
    copy.created = false; // complete: from here on the copy stays

    // Attributes the new file does not have by itself.
    const std::uint32_t finalAttributes =
        creationFlags |
        (originalAttributes == kInvalidAttributes ? 0
                                                  : (originalAttributes & kReadOnlyHiddenSystem));
    std::uint32_t natural = kAttrArchive;
    if (NameOf(targetPath).starts_with(u".")) {
        natural |= kAttrHidden;
    }
    if ((descriptor != nullptr && (descriptor->mode & 0200) == 0) ||
        (descriptor == nullptr && permissions != 0xFFFFFFFF && (permissions & 0200) == 0)) {
        natural |= kAttrReadOnly;
    }
    const bvxCopierSettings& current = run.Settings();
    const std::uint32_t wanted =
        ((finalAttributes | current.setMask) & ~(current.clearMask | current.neverCopyMask)) &
        kSettableBits & ~kCreationOnlyBits;
    if (wanted != (natural & kSettableBits)) {
        const ErrorCode code = SetTargetAttributes(targetPath, finalAttributes);
        if (code != 0 && ReportCode(2237, kText2237, code, kButtonsOkCancelIgnoreBoth, kLevelError,
                                    kTypeError, source.path, targetPath) == kAnswerCancelCopy) {
            run.Count(countCopied, 1, 0);
            return skip(code);
        }
    }

    if (run.Option(bvxCopierOption::ResetArchiveBit) && originalAttributes != kInvalidAttributes) {
        const ErrorCode code =
            platform::SetFileAttributes(source.path, originalAttributes & ~kAttrArchive);
        if (code != 0) {
            const std::uint32_t answer =
                ReportCode(2343, kText2343, code, kButtonsSkipCancel, kLevelWarning, kTypeWarning,
                           source.path, targetPath);
            if (answer != kAnswerSkip) {
                run.Count(countCopied, 1, 0);
                return skip(code);
            }
        }
    }

    copy.in.Close();
    if (run.IsStopping()) {
        return skip(0);
    }
    run.Count(countCopied, 1, 0);
    return 0;
}

ErrorCode bvxFileCopyRoutines::CopyLink(FileCopy& copy) {
    for (;;) {
        std::string linkTarget;
        ErrorCode code = platform::ReadSymbolicLink(copy.source.path, linkTarget);
        if (code == 0) {
            code = platform::CreateSymbolicLink(copy.targetPath, linkTarget);
        }
        if (code == 0) {
            if (platform::GetExactTimes(copy.source.path, copy.times) == 0) {
                platform::SetExactTimes(copy.targetPath, copy.times);
            }
            if (!run.Settings().plainTargetCreation &&
                security.ReadFrom(copy.source.path) == platform::kErrorSuccess) {
                security.WriteTo(copy.targetPath);
            }
            copy.copiedBytes = static_cast<std::int64_t>(linkTarget.size());
            run.Count(copy.countCopied, 0, copy.copiedBytes);
            return 0;
        }
        if (code == platform::kErrorFileNotFound || code == platform::kErrorPathNotFound) {
            return code;
        }
        if (ReportCode(2232, kText2232, code, kButtonsSkipRetryCancelCopy, kLevelError, kTypeError,
                       copy.source.path, copy.targetPath) != kAnswerRetry) {
            return code;
        }
    }
}

ErrorCode bvxFileCopyRoutines::CopySpecial(FileCopy& copy) {
    ErrorCode code = platform::CreateSpecialLike(copy.source.path, copy.targetPath);
    if ((code == platform::kErrorPathNotFound || code == platform::kErrorFileNotFound) &&
        MakeParents(copy.targetPath) == 0) {
        code = platform::CreateSpecialLike(copy.source.path, copy.targetPath);
    }
    if (code != 0) {
        ReportCode(2853, kText2853, code, 0, kLevelWarning, kTypeWarning, copy.source.path,
                   copy.targetPath);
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
    };
    auto writeFailed = [&](ErrorCode error) {
        code = error;
        ReportCode(2233, kText2233, error, kButtonsSkipCancel, kLevelError, kTypeError,
                   copy.source.path, copy.targetPath);
        return false;
    };
    auto readFailed = [&](ErrorCode error) {
        code = error;
        ReportCode(2227, kText2227, error, kButtonsSkipCancel, kLevelError, kTypeError,
                   copy.source.path, copy.targetPath);
        return false;
    };
    auto isTargetSide = [](ErrorCode error) {
        return error == platform::kErrorDiskFull || error == platform::kErrorWriteProtect ||
               error == platform::kErrorHandleDiskFull;
    };
    // Copies [offset, end) through the kernel where it can, else through the buffer.
    bool kernelCopy = true;
    auto copyRange = [&](std::int64_t offset, std::int64_t end, bool& sourceEnded) {
        sourceEnded = false;
        while (offset < end) {
            if (run.IsStopping()) {
                code = 0;
                return false;
            }
            const std::int64_t chunk = std::min<std::int64_t>(end - offset, blockSize);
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
            ReportCode(2392, kText2392, error, kButtonsSkipCancel, kLevelError, kTypeError,
                       copy.source.path, copy.targetPath);
            return false;
        }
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
            return true;
        }
    }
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
    copy.dataComplete = true;
    return true;
}

// ---------------------------------------------------------------------------
// Verification

std::uint32_t bvxFileCopyRoutines::VerifyCopy(const std::u16string& targetPath, int targetType,
                                              const bvxCopyEntry& source, int /*sourceType*/,
                                              bool retryAllowed) {
    const int phase = run.Phase();
    run.SetPhase(kVerifyPhase);
    run.SetAskOverride(retryAllowed ? kOverrideNeverAsk : kOverrideNone);
    const std::uint32_t buttons = retryAllowed ? kAnswerRetry : kButtonsOkCancelCopy;
    bool matched = false;
    std::uint32_t answer = 0;
    auto reportCode = [&](int text, const char16_t* format, ErrorCode code) {
        answer = ReportCode(text, format, code, buttons, kLevelError, kTypeError, source.path,
                            targetPath);
    };
    auto reportText = [&](int text, std::u16string message, int level, int type) {
        bvxCopierEvent event;
        event.text = text;
        event.message = std::move(message);
        event.level = level;
        event.type = type;
        event.buttons = buttons;
        event.sourcePath = source.path;
        event.targetPath = targetPath;
        answer = run.Report(event);
    };
    Log(2287, kText2287, kLevelInformation, kTypeInformation, false, 0, source.path, 0, targetPath,
        0);
    bvxDiskBuffer& buffer = run.DiskBuffer();
    platform::File in;
    platform::File out;
    [&] {
        if (const ErrorCode code = buffer.PrepareBuffers(source.path, targetPath, true)) {
            reportCode(2232, kText2232, code);
            return;
        }
        const std::uint32_t flags = platform::kFlagNoBuffering | platform::kFlagBackupSemantics;
        if (const ErrorCode code = in.Open(source.path, platform::Access::Read,
                                           platform::Disposition::OpenExisting, flags)) {
            reportCode(2226, kText2226, code);
            return;
        }
        if (const ErrorCode code = out.Open(targetPath, platform::Access::Read,
                                            platform::Disposition::OpenExisting, flags)) {
            reportCode(2232, kText2232, code);
            return;
        }
        std::int64_t sourceSize = 0;
        std::int64_t targetSize = 0;
        if (const ErrorCode code = in.GetSize(sourceSize)) {
            reportCode(2280, kText2280, code);
            return;
        }
        if (const ErrorCode code = out.GetSize(targetSize)) {
            reportCode(2281, kText2281, code);
            return;
        }
        if (sourceSize != targetSize) {
            reportText(
                2282,
                platform::FormatMessageText(kText2282, {Decimal(sourceSize), Decimal(targetSize)}),
                kLevelError, kTypeError);
            return;
        }
        std::uint32_t targetAttributes = kInvalidAttributes;
        if (const ErrorCode code = platform::GetFileAttributes(targetPath, targetAttributes)) {
            reportCode(2283, kText2283, code);
            return;
        }
        const bvxCopierSettings& settings = run.Settings();
        std::uint32_t expected =
            (source.AttributesValid() ? source.attributes : 0) | settings.setMask;
        expected &= ~settings.clearMask;
        if ((expected & kAttrEncrypted) != 0 && (expected & kAttrCompressed) != 0) {
            expected &= ~kAttrCompressed;
        }
        std::uint32_t ignored = settings.neverCopyMask | settings.notAppliedMask | kAttrArchive;
        if (!run.IsNtfsType(targetType)) {
            ignored |= 0x17FC7;
        }
        // Holes, and the normal bit that stands for "no other bit", are not
        // the copy's to prove.
        ignored |= kAttrNormal | kAttrSparseFile;
        if (((expected ^ targetAttributes) & ~ignored) != 0) {
            bvxCopierEvent event;
            event.text = 2284;
            event.message = platform::FormatMessageText(
                kText2284, {platform::Sprintf(u"0x%x", {expected & ~ignored}),
                            platform::Sprintf(u"0x%x", {targetAttributes & ~ignored})});
            event.level = kLevelWarning;
            event.type = kTypeWarning;
            event.buttons = kButtonsOkCancelCopy;
            event.sourcePath = source.path;
            event.targetPath = targetPath;
            run.Report(event);
        }
        std::int64_t compared = 0;
        for (;;) {
            std::uint32_t sourceRead = 0;
            std::uint32_t targetRead = 0;
            const ErrorCode sourceError =
                in.Read(buffer.TransferStart(), buffer.Size(), sourceRead);
            if (sourceError != 0) {
                if (sourceError == platform::kErrorHandleEof ||
                    sourceError == platform::kErrorInvalidParameter) {
                    matched = true;
                    return;
                }
                reportCode(2227, kText2227, sourceError);
                return;
            }
            if (const ErrorCode code = out.Read(buffer.CompareStart(), buffer.Size(), targetRead)) {
                reportCode(2285, kText2285, code);
                return;
            }
            const std::size_t common = std::min(sourceRead, targetRead);
            const auto difference = std::mismatch(
                buffer.TransferStart(), buffer.TransferStart() + common, buffer.CompareStart());
            const std::int64_t index = difference.first - buffer.TransferStart();
            if (static_cast<std::size_t>(index) < common || sourceRead != targetRead) {
                reportText(2286,
                           platform::FormatMessageText(kText2286, {Decimal(compared + index)}),
                           kLevelError, kTypeError);
                return;
            }
            compared += sourceRead;
            if (sourceRead == 0 || sourceRead < buffer.Size()) {
                matched = true;
                return;
            }
        }
    }();
    in.Close();
    out.Close();
    run.SetPhase(phase);
    run.SetAskOverride(kOverrideNone);
    if (matched) {
        return 0;
    }
    return retryAllowed ? kAnswerRetry : answer;
}

// ---------------------------------------------------------------------------
// The copier's operations

void bvxFileCopyRoutines::NewFileTypes(const bvxCopyEntry& source,
                                       const std::u16string& mappedTarget, int& targetType,
                                       int& sourceType) {
    const bvxCopierSettings& settings = run.Settings();
    targetType = TargetTypeFor(mappedTarget, settings.restoreCopy);
    sourceType = settings.restoreCopy ? run.FileSystemTypeOf(source.path) : source.fileSystemType;
}

bool bvxFileCopyRoutines::CopiesQuietly(const bvxCopyEntry& source,
                                        const std::u16string& mappedTarget) const {
    // Links, holes and encryption each have something to say on some
    // volumes; verification asks after the copy; a name too long is skipped
    // with a word. Everything else is silent unless something fails.
    constexpr std::uint32_t kSpeaking =
        kAttrDirectory | kAttrReparsePoint | kAttrSparseFile | kAttrEncrypted | kAttrDevice;
    return source.AttributesValid() && (source.attributes & kSpeaking) == 0 &&
           !run.Option(bvxCopierOption::Verify) &&
           !(run.Settings().skipLongNames && mappedTarget.size() > 256);
}

void bvxFileCopyRoutines::NewFileCopiedElsewhere(const bvxCopyEntry& source,
                                                 const std::u16string& mappedTarget,
                                                 int targetType) {
    // What the copy changed of the run's settings, then what CopyNewFile
    // does after a copy that needs no verification.
    DropCompressionFor(targetType);
    run.Count(bvxCopyCounter::NewCopied, 1, 0);
    Log(2240, kText2240, kLevelInformation, kTypeNew, false, 0, source.path, source.time,
        mappedTarget, 0);
}

void bvxFileCopyRoutines::CopyNewFile(const bvxCopyEntry& source,
                                      const std::u16string& mappedTarget) {
    for (int attempt = 1;; ++attempt) {
        int targetType = 0;
        int sourceType = 0;
        NewFileTypes(source, mappedTarget, targetType, sourceType);
        if (!run.IsNtfsType(targetType) && source.AttributesValid() &&
            (source.attributes & kAttrEncrypted) != 0) {
            Log(2439, kText2439, kLevelError, kTypeWarning, true, 0, source.path, 0, mappedTarget,
                0);
            run.Count(bvxCopyCounter::NewSkipped, 1, source.size);
            return;
        }
        // A target that exists after all loses read-only, hidden and system
        // where the copy meets it (CopyOneFile), which spares every new file
        // a look for it.
        if (CopyOneFile(mappedTarget, targetType, source, sourceType, bvxCopyCounter::NewCopied,
                        bvxCopyCounter::NewSkipped) != 0) {
            return;
        }
        Log(2240, kText2240, kLevelInformation, kTypeNew, false, 0, source.path, source.time,
            mappedTarget, 0);
        if (!VerifyAgain(mappedTarget, targetType, source, sourceType, attempt,
                         bvxCopyCounter::NewCopied)) {
            return;
        }
    }
}

// After a copy: verifies it when asked to; true when the copy is to be made
// once more.
bool bvxFileCopyRoutines::VerifyAgain(const std::u16string& targetPath, int targetType,
                                      const bvxCopyEntry& source, int sourceType, int attempt,
                                      bvxCopyCounter countCopied) {
    if (!run.Option(bvxCopierOption::Verify)) {
        return false;
    }
    if (source.AttributesValid() && (source.attributes & kAttrDevice) != 0) {
        return false; // a pipe or device node has no data to compare
    }
    std::uint32_t result =
        VerifyCopy(targetPath, targetType, source, sourceType, attempt < kAttempts);
    if (run.IsStopping()) {
        return false;
    }
    if (result == 0) {
        if (attempt >= 2) {
            Log(2362, kText2362, kLevelInformation, kTypeInformation, true, 0, source.path, 0,
                targetPath, 0);
        }
        return false;
    }
    if (source.path.find(u"\\assembly\\GAC") != std::u16string::npos ||
        targetPath.find(u"\\assembly\\GAC") != std::u16string::npos) {
        return false;
    }
    if (attempt >= kAttempts) {
        bvxCopierEvent event;
        event.text = 2363;
        event.message = platform::FormatMessageText(kText2363, {attempt});
        event.level = kLevelWarning;
        event.type = kTypeWarning;
        event.buttons = kButtonsSkipRetryCancelCopy;
        event.sourcePath = source.path;
        event.targetPath = targetPath;
        result = run.Report(event);
    }
    if (result != kAnswerRetry) {
        return false;
    }
    run.Count(countCopied, -1, -source.size);
    Log(2364, kText2364, kLevelInformation, kTypeInformation, true, 0, source.path, 0, targetPath,
        0);
    return true;
}

// The user asked to be warned before this target is overwritten: only a Yes
// overwrites it. Without an answer (nobody could be asked) the target is
// kept, since the warning was wanted precisely because it matters.
bool bvxFileCopyRoutines::OverwriteAnswered(std::uint32_t answer, const bvxCopyEntry& source,
                                            const bvxCopyEntry& target) {
    if (answer == kAnswerYes || answer == kAnswerYesToAll) {
        return !run.IsStopping();
    }
    if (run.IsStopping()) {
        return false; // Cancel Copy: the run ends and the target stays
    }
    if (answer == 0) {
        Log(2851, kText2851, kLevelInformation, kTypeInformation, true, 0, source.path, source.time,
            target.path, target.time);
    }
    run.Count(bvxCopyCounter::UpdatedSkipped, 1, source.size);
    return false;
}

bvxSecurityDifference bvxFileCopyRoutines::CarriedSecurityDifference(const bvxCopyEntry& source,
                                                                     const bvxCopyEntry& target,
                                                                     std::uint32_t adjusted) {
    if (run.Settings().plainTargetCreation ||
        (source.AttributesValid() && (source.attributes & kAttrReparsePoint) != 0)) {
        return bvxSecurityDifference::None;
    }
    return CompareCarriedSecurity(source.path, target.path, (adjusted & kAttrReadOnly) != 0);
}

// The source's security onto the copy, as a copy of the file would get it:
// the owner's write bit follows the copy's read-only attribute.
ErrorCode bvxFileCopyRoutines::UpdateSecurity(const bvxCopyEntry& source,
                                              const bvxCopyEntry& target, std::uint32_t adjusted) {
    for (;;) {
        ErrorCode code = security.ReadFrom(source.path);
        if (code == 0) {
            platform::SecurityDescriptor carried = *security.AsSecurityAttributes();
            if ((adjusted & kAttrReadOnly) == 0) {
                carried.mode |= 0200;
            }
            code = platform::WriteSecurity(target.path, carried);
        }
        if (code == 0) {
            return 0;
        }
        const std::uint32_t answer =
            ReportCode(2855, kText2855, code, kButtonsOkRetryCancelIgnoreBoth, kLevelWarning,
                       kTypeWarning, source.path, target.path);
        if (answer != kAnswerRetry) {
            return code;
        }
    }
}

void bvxFileCopyRoutines::UpdateFile(const bvxCopyEntry& source, const bvxCopyEntry& target) {
    bvxCopierSettings& settings = run.Settings();
    if (settings.cachedTargetType < 1 || settings.cachedTargetType > 79) {
        settings.cachedTargetType = run.FileSystemTypeOf(target.path);
    }
    const int sourceType = source.fileSystemType;
    const int targetType = settings.cachedTargetType;
    if (run.CompareFileTimes(source.time, sourceType, target.time, targetType) < 0) {
        if (run.Option(bvxCopierOption::NeverOverwriteNewer)) {
            Log(2271, kText2271, kLevelWarning, kTypeWarning, false, 0, source.path, source.time,
                target.path, target.time);
            run.Count(bvxCopyCounter::UpdatedSkipped, 1, source.size);
            return;
        }
        if (run.Option(bvxCopierOption::WarnBeforeOverwriteNewer)) {
            bvxCopierEvent event;
            event.text = 2245;
            event.level = kLevelWarning;
            event.type = kTypeWarning;
            event.buttons = kButtonsYesNoAll;
            event.sourcePath = source.path;
            event.sourceTime = source.time;
            event.targetPath = target.path;
            event.targetTime = target.time;
            if (!OverwriteAnswered(run.Report(event), source, target)) {
                return;
            }
        }
        if (run.IsStopping()) {
            return;
        }
    }
    std::uint32_t adjusted = (source.AttributesValid() ? source.attributes : 0) | settings.setMask;
    if ((settings.setMask & kAttrCompressed) != 0) {
        adjusted &= ~kAttrEncrypted;
    }
    adjusted &= ~(settings.clearMask | settings.notAppliedMask);
    std::uint32_t ignoredMask = 0x610;
    const auto localClass = [](int type) {
        return type == 2 || type == 3 || type == 4 || type == 78;
    };
    if (!localClass(sourceType) || !localClass(targetType)) {
        ignoredMask |= 0x4620;
        if ((target.flags & 0x80) == 0) {
            ignoredMask |= 0x17FC7;
        }
    }
    if (!run.IsNtfsType(targetType) && source.AttributesValid() &&
        (source.attributes & kAttrEncrypted) != 0) {
        Log(2439, kText2439, kLevelError, kTypeWarning, true, 0, source.path, 0, target.path, 0);
        run.Count(bvxCopyCounter::UpdatedSkipped, 1, source.size);
        return;
    }
    const std::uint32_t targetAttributes =
        (target.AttributesValid() ? target.attributes : 0) & ~kAttrNormal;
    const bool archiveWanted = run.Option(bvxCopierOption::CopyOnlyArchiveBitFiles) &&
                               source.AttributesValid() && (source.attributes & kAttrArchive) != 0;
    ErrorCode result = 0;
    int attempt = 0;
    if (!run.Option(bvxCopierOption::RecopyAll) && !archiveWanted &&
        run.CompareFileTimes(source.time, sourceType, target.time, targetType) == 0 &&
        source.size == target.size &&
        ((adjusted ^ targetAttributes) & ~ignoredMask & ~kAttrNormal) == 0) {
        const bvxSecurityDifference difference =
            CarriedSecurityDifference(source, target, adjusted);
        if (difference != bvxSecurityDifference::None) {
            result = UpdateSecurity(source, target, adjusted);
            if (result != 0) {
                run.Count(bvxCopyCounter::UpdatedSkipped, 1, source.size);
                return;
            }
        }
        result = SetTargetAttributes(target.path, adjusted);
        if (result == 0) {
            if (difference == bvxSecurityDifference::None) {
                Log(2258, kText2258, kLevelInformation, kTypeUpdated, false, 0, source.path,
                    source.time, target.path, target.time);
            } else if (run.KeepsRoutineEvents()) {
                const char16_t* reason = difference == bvxSecurityDifference::Owner ? kText2854Owner
                                         : difference == bvxSecurityDifference::Permissions
                                             ? kText2854Permissions
                                             : kText2854AccessList;
                const std::u16string message = platform::FormatMessageText(kText2854, {reason});
                Log(2854, message.c_str(), kLevelInformation, kTypeUpdated, false, 0, source.path,
                    source.time, target.path, target.time);
            }
            run.Count(bvxCopyCounter::UpdatedCopied, 1, source.size);
        }
        if (result != 0 || !run.Option(bvxCopierOption::Verify)) {
            return;
        }
        VerifyAgain(target.path, targetType, source, sourceType, kAttempts,
                    bvxCopyCounter::UpdatedCopied);
        return;
    }
    for (attempt = 1;; ++attempt) {
        const bool readOnly = target.AttributesValid() && (target.attributes & kAttrReadOnly) != 0;
        if (readOnly && run.Option(bvxCopierOption::BackupNeverOverwriteReadOnly)) {
            Log(2338, kText2338, kLevelWarning, kTypeInformation, false, 0, source.path,
                source.time, target.path, target.time);
            run.Count(bvxCopyCounter::UpdatedSkipped, 1, source.size);
            return;
        }
        if (readOnly && run.Option(bvxCopierOption::BackupWarnBeforeOverwriteReadOnly)) {
            bvxCopierEvent event;
            event.text = 2337;
            event.level = kLevelWarning;
            event.type = kTypeWarning;
            event.buttons = kButtonsYesNoAll;
            event.sourcePath = source.path;
            event.targetPath = target.path;
            if (!OverwriteAnswered(run.Report(event), source, target)) {
                return;
            }
        }
        if (target.AttributesValid() && (target.attributes & kReadOnlyHiddenSystem) != 0) {
            platform::SetFileAttributes(target.path, target.attributes & ~kReadOnlyHiddenSystem &
                                                         ~kAttrDirectory);
        }
        result = CopyOneFile(target.path, targetType, source, sourceType,
                             bvxCopyCounter::UpdatedCopied, bvxCopyCounter::UpdatedSkipped);
        if (result != 0) {
            return;
        }
        Log(2242, kText2242, kLevelInformation, kTypeUpdated, false, 0, source.path, source.time,
            target.path, target.time);
        if (!VerifyAgain(target.path, targetType, source, sourceType, attempt,
                         bvxCopyCounter::UpdatedCopied)) {
            return;
        }
    }
}

void bvxFileCopyRoutines::MatchingFile(const bvxCopyEntry& source, const bvxCopyEntry& target) {
    if (run.Option(bvxCopierOption::ResetArchiveBit) && source.AttributesValid() &&
        (source.attributes & kAttrArchive) != 0) {
        for (;;) {
            const ErrorCode code =
                platform::SetFileAttributes(source.path, source.attributes & ~kAttrArchive);
            if (code == 0) {
                break;
            }
            const std::uint32_t answer =
                ReportCode(2343, kText2343, code, kButtonsSkipRetryCancelCopy, kLevelWarning,
                           kTypeWarning, source.path, target.path);
            if (answer == kAnswerCancelCopy) {
                return;
            }
            if (answer != kAnswerRetry) {
                break;
            }
        }
    }
    run.Count(bvxCopyCounter::MatchingDone, 1, source.size);
    Log(2243, kText2243, kLevelInformation, kTypeMatching, false, 0, source.path, source.time,
        target.path, target.time);
}

void bvxFileCopyRoutines::OrphanFile(const bvxCopyEntry& target) {
    if (IsLeftover(target.path)) {
        // What a killed run left of a copy: never a file of the user's.
        platform::DeleteFile(target.path);
        return;
    }
    if (!run.Option(bvxCopierOption::DeleteDestination)) {
        Log(2263, kText2263, kLevelInformation, kTypeDeleted, false, 0, {}, 0, target.path,
            target.time);
    }
}

void bvxFileCopyRoutines::SourceOnlyFolder(const bvxCopyEntry& source,
                                           const std::u16string& mappedTarget) {
    std::uint32_t attributes = source.attributes;
    if (!source.AttributesValid() || source.special) {
        attributes = kAttrDirectory;
    }
    if (IsJunctionLike(attributes)) {
        return;
    }
    if ((attributes & kAttrReparsePoint) != 0) {
        // A link to a folder goes to the target as a link; a mount point is
        // left alone.
        std::string linkTarget;
        if ((run.Settings().missingVolumeFeatures & kMissingReparse) == 0 &&
            platform::ReadSymbolicLink(source.path, linkTarget) == 0) {
            const std::u16string parent(ParentOf(mappedTarget));
            std::uint32_t parentAttributes = kInvalidAttributes;
            if (platform::GetFileAttributes(parent, parentAttributes) != 0) {
                bvxCopyEntry none;
                MakeTargetFolder(parent, kInvalidAttributes, TargetTypeFor(parent, false), none,
                                 FolderMode::Create);
            }
            if (platform::CreateSymbolicLink(mappedTarget, linkTarget) == 0) {
                platform::ExactFileTimes times;
                if (platform::GetExactTimes(source.path, times) == 0) {
                    platform::SetExactTimes(mappedTarget, times);
                }
            }
        }
        return;
    }
    const int targetType = TargetTypeFor(mappedTarget, false);
    // Only a folder of exactly this name is this folder's copy: "Dir" there
    // belongs to a source folder "Dir" beside this "dir".
    std::uint32_t existing = kInvalidAttributes;
    if (platform::GetExactFileAttributes(mappedTarget, existing) != 0) {
        MakeTargetFolder(mappedTarget, kInvalidAttributes, targetType, source, FolderMode::Create);
    } else if (!run.IsStopping()) {
        MakeTargetFolder(mappedTarget, existing, targetType, source, FolderMode::Refresh);
    }
}

void bvxFileCopyRoutines::LeaveFolder(const bvxCopyEntry& source,
                                      const std::u16string& mappedTarget) {
    if (!source.AttributesValid() || source.special ||
        (source.attributes & kAttrReparsePoint) != 0) {
        return;
    }
    const bvxCopierSettings& settings = run.Settings();
    const std::uint32_t wanted = (source.attributes | settings.setMask) & ~settings.clearMask;
    if ((wanted & kAttrReadOnly) != 0) {
        SetTargetAttributes(mappedTarget, wanted);
    }
    // The folder's times last: copying its contents changed them.
    platform::ExactFileTimes times;
    if (platform::GetExactTimes(source.path, times) == 0) {
        platform::SetExactTimes(mappedTarget, times);
    }
}

// ---------------------------------------------------------------------------
// Folders

namespace {

ErrorCode MakeParents(std::u16string_view path) {
    const std::size_t root = RootLength(path);
    const std::u16string_view parent = ParentOf(path);
    if (parent.size() <= root) {
        return parent.size() < root && path.size() > root ? platform::kErrorInvalidName : 0;
    }
    std::uint32_t attributes = kInvalidAttributes;
    if (platform::GetFileAttributes(parent, attributes) == 0 &&
        !IsLinkInTarget(parent, attributes)) {
        return (attributes & kAttrDirectory) != 0 ? 0 : platform::kErrorAlreadyExists;
    }
    if (attributes != kInvalidAttributes) {
        // A link where a folder of the target belongs: the link goes, so
        // that nothing is written wherever it points.
        if (const ErrorCode code = platform::DeleteFile(parent)) {
            return code;
        }
    }
    if (const ErrorCode code = MakeParents(parent)) {
        return code;
    }
    const ErrorCode code = platform::CreateDirectory(parent);
    return code == platform::kErrorAlreadyExists ? 0 : code;
}

} // namespace

ErrorCode bvxFileCopyRoutines::MakeTargetFolder(const std::u16string& path, std::uint32_t existing,
                                                int targetType, const bvxCopyEntry& source,
                                                FolderMode mode) {
    bvxCopierSettings& settings = run.Settings();
    if (settings.skipLongNames && path.size() > 248) {
        Log(2385, kText2385, kLevelWarning, kTypeWarning, true, 0, source.path, 0, path, 0);
        return 0;
    }
    const bool hasTemplate = source.exists && !source.special && source.AttributesValid() &&
                             RootLength(source.path) < source.path.size() &&
                             RootLength(path) < path.size();
    if ((hasTemplate && IsJunctionLike(source.attributes)) || run.IsStopping()) {
        return 0;
    }
    bool made = false;
    ErrorCode code = 0;
    for (;;) {
        if (IsLinkInTarget(path, existing)) {
            // A link where the folder belongs (a folder that was once a
            // link, or a link put there since): the link goes and the folder
            // takes its place, so nothing is written wherever it points.
            if (const ErrorCode removed = platform::DeleteFile(path);
                removed != 0 && removed != platform::kErrorFileNotFound) {
                ReportCode(2231, kText2231, removed, kButtonsSkipCancel, kLevelError, kTypeError,
                           source.path, path);
                return removed;
            }
            existing = kInvalidAttributes;
            mode = FolderMode::Create;
        }
        if (mode == FolderMode::Refresh && existing != kInvalidAttributes &&
            (existing & kAttrDirectory) != 0) {
            made = true;
            break;
        }
        // A file where the folder belongs is never refreshed as if it were
        // the folder: creating the folder meets it and says so.
        code = MakeParents(path);
        if (code == 0) {
            if (hasTemplate && !source.IsFolder()) {
                return 0;
            }
            if (hasTemplate && !settings.plainTargetCreation) {
                const ErrorCode readCode = security.ReadFrom(source.path);
                if (readCode == platform::kErrorAccessDenied ||
                    readCode == platform::kErrorPathNotFound || readCode == 1008) {
                    return readCode;
                }
            } else {
                security.Clear();
            }
            code = platform::CreateDirectory(path);
            if (code == 0 && hasTemplate && security.IsValid()) {
                security.WriteTo(path);
            } else if (code == 0 && hasTemplate) {
                platform::SecurityDescriptor own;
                if (platform::ReadSecurity(source.path, own) == 0) {
                    platform::WritePermissions(path, own.mode | 0700);
                }
            }
        }
        if (code == 0 || code == 1008) {
            made = true;
            break;
        }
        if (code == platform::kErrorAlreadyExists || code == platform::kErrorFileExists) {
            std::uint32_t attributes = kInvalidAttributes;
            if (platform::GetFileAttributes(path, attributes) == 0 &&
                IsLinkInTarget(path, attributes)) {
                existing = attributes;
                continue;
            }
            if (attributes != kInvalidAttributes && (attributes & kAttrDirectory) != 0) {
                made = true;
                break;
            }
            bvxCopierEvent event;
            event.text = 2530;
            event.message = kText2530;
            event.level = kLevelError;
            event.type = kTypeError;
            event.buttons = kButtonsOkRetryCancel;
            event.targetPath = path;
            if (run.Report(event) == kAnswerRetry) {
                continue;
            }
            return code;
        }
        if (code == platform::kErrorAccessDenied) {
            if (!IsInOfflineCache(path) && !(hasTemplate && IsInOfflineCache(source.path))) {
                bvxCopierEvent event;
                event.text = 2529;
                event.message = kText2529;
                event.level = kLevelError;
                event.type = kTypeError;
                event.buttons = kButtonsOkCancelCopy;
                event.sourcePath = source.path;
                run.Report(event);
            }
            return code;
        }
        std::uint32_t answer = 0;
        if ((source.flags & 4) != 0) {
            answer = ReportCode(2294, kText2294, code, kButtonsSkipRetryCancelCopy, kLevelError,
                                kTypeError, source.path, path);
        } else {
            answer = ReportCode(2231, kText2231, code, kButtonsSkipRetryCancelCopy, kLevelError,
                                kTypeError, source.path, path);
        }
        if (answer == kAnswerRetry) {
            continue;
        }
        return code;
    }
    if (!made || !hasTemplate) {
        return code;
    }
    for (;;) {
        platform::ExactFileTimes times;
        ErrorCode timeCode = platform::GetExactTimes(source.path, times);
        if (timeCode == 0) {
            timeCode = platform::SetExactTimes(path, times);
        }
        if (timeCode == 0 || path.find(u"\\windows\\CSC") != std::u16string::npos ||
            IsInOfflineCache(source.path)) {
            break;
        }
        const std::uint32_t answer =
            ReportCode(2292, kText2292, timeCode, kButtonsOkRetryCancelIgnore, kLevelWarning,
                       kTypeWarning, source.path, path);
        if (answer == kAnswerRetry) {
            continue;
        }
        if (answer == kAnswerOkAndIgnore) {
            run.SetAskModeIgnoreAll();
        }
        if (answer == kAnswerCancelCopy) {
            return timeCode;
        }
        break;
    }
    std::uint32_t wanted = Adjusted(source.attributes);
    SetTargetAttributes(path, wanted & ~kAttrReadOnly);
    if (!run.IsNtfsType(targetType)) {
        return 0;
    }
    std::uint32_t current = 0;
    if (platform::GetFileAttributes(path, current) != 0) {
        current = 0;
    }
    const bool wantCompressed = (wanted & kAttrCompressed) != 0;
    if (((current & kAttrCompressed) != 0) != wantCompressed && ((current & kAttrEncrypted) == 0)) {
        for (;;) {
            platform::File folder;
            ErrorCode compressionCode =
                folder.Open(path, platform::Access::Read, platform::Disposition::OpenExisting,
                            platform::kFlagBackupSemantics);
            if (compressionCode == 0) {
                compressionCode = platform::SetCompression(folder, wantCompressed);
            }
            if (compressionCode == 0) {
                break;
            }
            const std::uint32_t answer =
                wantCompressed
                    ? ReportCode(2277, kText2277, compressionCode, kButtonsOkRetryCancelIgnoreBoth,
                                 kLevelWarning, kTypeWarning, source.path, path)
                    : ReportCode(2291, kText2291, compressionCode, kButtonsOkRetryCancelIgnoreBoth,
                                 kLevelWarning, kTypeWarning, source.path, path);
            if (answer != kAnswerRetry) {
                break;
            }
        }
    }
    return 0;
}
