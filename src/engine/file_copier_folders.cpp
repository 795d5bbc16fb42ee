// The target folders: made after their source folders, refreshed, and given
// their read-only attribute and times once their contents are in.
#include "engine/file_copier_detail.h"

using namespace file_copier_detail;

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

void bvxFileCopyRoutines::CarryFolderSecurity(const bvxCopyEntry& source,
                                              const std::u16string& mappedTarget) {
    const bvxCopierSettings& settings = run.Settings();
    if (settings.plainTargetCreation || !source.AttributesValid() || source.special ||
        (source.attributes & kAttrReparsePoint) != 0 || IsJunctionLike(source.attributes) ||
        RootLength(source.path) >= source.path.size() ||
        RootLength(mappedTarget) >= mappedTarget.size()) {
        return;
    }
    // Read-only, which LeaveFolder gives the folder after this, decides
    // about the owner's write permission, as for files.
    const bool readOnly =
        (((source.attributes | settings.setMask) & ~settings.clearMask) & kAttrReadOnly) != 0;
    if (CompareCarriedFolderSecurity(source.path, mappedTarget, readOnly) ==
            bvxSecurityDifference::None ||
        !IsStillAFolder(source.path)) {
        return;
    }
    const auto carry = [&] {
        if (const ErrorCode code = security.ReadFrom(source.path)) {
            return code;
        }
        platform::SecurityDescriptor carried = *security.AsSecurityAttributes();
        if (!readOnly) {
            carried.mode |= 0200;
        } else if ((carried.mode & 0200) != 0) {
            carried.mode &= ~0222u;
        }
        return platform::WriteSecurity(mappedTarget, carried);
    };
    RetryWhileAsked(carry, [&](ErrorCode code) {
        return ErrorEvent(log_events::kFolderSecurityNotUpdated, code,
                          {.sourcePath = source.path, .targetPath = mappedTarget},
                          kButtonsOkRetryCancelIgnoreBoth);
    });
}

bool file_copier_detail::IsStillAFolder(std::u16string_view path) {
    std::uint32_t attributes = kInvalidAttributes;
    return platform::GetExactFileAttributes(path, attributes) == 0 &&
           (attributes & kAttrDirectory) != 0 && (attributes & kAttrReparsePoint) == 0;
}

ErrorCode file_copier_detail::MakeParents(std::u16string_view path) {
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

ErrorCode bvxFileCopyRoutines::MakeTargetFolder(const std::u16string& path, std::uint32_t existing,
                                                int targetType, const bvxCopyEntry& source,
                                                FolderMode mode) {
    bvxCopierSettings& settings = run.Settings();
    if (settings.skipLongNames && path.size() > 248) {
        Event(log_events::kDirectoryNameTooLong, {.sourcePath = source.path, .targetPath = path});
        return 0;
    }
    const bool hasTemplate = source.exists && !source.special && source.AttributesValid() &&
                             RootLength(source.path) < source.path.size() &&
                             RootLength(path) < path.size();
    if ((hasTemplate && IsJunctionLike(source.attributes)) || run.IsStopping()) {
        return 0;
    }
    bool made = false;
    bool finished = false;
    // What a try's failure asks, if anything.
    enum class Question { None, Again, LinkNotRemoved, IsAFile, AccessDenied, NotCreated };
    Question question = Question::None;
    const auto makeOnce = [&]() -> ErrorCode {
        question = Question::None;
        if (IsLinkInTarget(path, existing)) {
            // A link where the folder belongs (a folder that was once a
            // link, or a link put there since): the link goes and the folder
            // takes its place, so nothing is written wherever it points.
            if (const ErrorCode removed = platform::DeleteFile(path);
                removed != 0 && removed != platform::kErrorFileNotFound) {
                question = Question::LinkNotRemoved;
                return removed;
            }
            existing = kInvalidAttributes;
            mode = FolderMode::Create;
        }
        if (mode == FolderMode::Refresh && existing != kInvalidAttributes &&
            (existing & kAttrDirectory) != 0) {
            made = true;
            return 0;
        }
        // A file where the folder belongs is never refreshed as if it were
        // the folder: creating the folder meets it and says so.
        const ErrorCode code = CreateFolderLike(path, source, hasTemplate, finished);
        if (finished) {
            return code;
        }
        if (code == 0 || code == 1008) {
            made = true;
            return code;
        }
        if (code == platform::kErrorAlreadyExists || code == platform::kErrorFileExists) {
            std::uint32_t attributes = kInvalidAttributes;
            if (platform::GetFileAttributes(path, attributes) == 0 &&
                IsLinkInTarget(path, attributes)) {
                existing = attributes;
                question = Question::Again;
            } else if (attributes != kInvalidAttributes && (attributes & kAttrDirectory) != 0) {
                made = true;
            } else {
                question = Question::IsAFile;
            }
            return code;
        }
        question =
            code == platform::kErrorAccessDenied ? Question::AccessDenied : Question::NotCreated;
        return code;
    };
    const auto ask = [&](ErrorCode code) -> std::uint32_t {
        const EventFiles files{.sourcePath = source.path, .targetPath = path};
        switch (question) {
        case Question::None:
            return 0;
        case Question::Again:
            return kAnswerRetry; // a link took the folder's place meanwhile
        case Question::LinkNotRemoved:
            ErrorEvent(log_events::kDirectoryNotCreated, code, files, kButtonsSkipCancel);
            return 0;
        case Question::IsAFile:
            return Event(log_events::kTargetFolderIsAFile, {.targetPath = path},
                         kButtonsOkRetryCancel);
        case Question::AccessDenied:
            if (!IsInOfflineCache(path) && !(hasTemplate && IsInOfflineCache(source.path))) {
                Event(log_events::kTargetFolderAccessDenied, {.sourcePath = source.path},
                      kButtonsOkCancelCopy);
            }
            return 0;
        case Question::NotCreated:
            return ErrorEvent((source.flags & 4) != 0 ? log_events::kSourceDirectoryFailed
                                                      : log_events::kDirectoryNotCreated,
                              code, files, kButtonsSkipRetryCancelCopy);
        }
        return 0;
    };
    const ErrorCode code = RetryWhileAsked(makeOnce, ask);
    if (finished) {
        return code;
    }
    if (!made || !hasTemplate) {
        return code;
    }
    if (const ErrorCode timeCode = GiveFolderTimes(path, source)) {
        return timeCode;
    }
    const std::uint32_t wanted = Adjusted(source.attributes);
    SetTargetAttributes(path, wanted & ~kAttrReadOnly);
    if (run.IsNtfsType(targetType)) {
        SetFolderCompression(path, wanted, source);
    }
    return 0;
}

// The folders above path and path itself, with its template's security
// (or its permissions alone, where the run carries no security). finished:
// the folder is not to be made after all (a template that is a file, or
// whose security cannot be read), and the result says why.
ErrorCode bvxFileCopyRoutines::CreateFolderLike(const std::u16string& path,
                                                const bvxCopyEntry& source, bool hasTemplate,
                                                bool& finished) {
    finished = false;
    const ErrorCode code = MakeParents(path);
    if (code != 0) {
        return code;
    }
    if (hasTemplate && !source.IsFolder()) {
        finished = true;
        return 0;
    }
    // A source folder that something else took the place of since the scan
    // (a link, by whoever may change the sources) lends the copy nothing:
    // it is made private.
    const bool template_ = hasTemplate && IsStillAFolder(source.path);
    if (hasTemplate && !template_) {
        security.Clear();
        const ErrorCode created = platform::CreateDirectory(path);
        if (created == 0) {
            platform::WritePermissions(path, 0700);
        }
        return created;
    }
    if (hasTemplate && !run.Settings().plainTargetCreation) {
        const ErrorCode readCode = security.ReadFrom(source.path);
        if (readCode == platform::kErrorAccessDenied || readCode == platform::kErrorPathNotFound ||
            readCode == 1008) {
            finished = true;
            return readCode;
        }
    } else {
        security.Clear();
    }
    const ErrorCode created = platform::CreateDirectory(path);
    if (created == 0 && hasTemplate && security.IsValid()) {
        security.WriteTo(path);
    } else if (created == 0 && hasTemplate) {
        platform::SecurityDescriptor own;
        if (platform::ReadSecurity(source.path, own) == 0) {
            platform::WritePermissions(path, own.mode | 0700);
        }
    }
    return created;
}

// The template's times onto the folder: 0, or the code of a failure the
// user answered with Cancel Copy.
ErrorCode bvxFileCopyRoutines::GiveFolderTimes(const std::u16string& path,
                                               const bvxCopyEntry& source) {
    const auto giveTimes = [&] {
        platform::ExactFileTimes times;
        ErrorCode code = platform::GetExactTimes(source.path, times);
        if (code == 0) {
            code = platform::SetExactTimes(path, times);
        }
        return path.find(u"\\windows\\CSC") != std::u16string::npos || IsInOfflineCache(source.path)
                   ? 0
                   : code;
    };
    std::uint32_t answer = 0;
    const ErrorCode code = RetryWhileAsked(
        giveTimes,
        [&](ErrorCode failed) {
            return ErrorEvent(log_events::kTargetTimeNotSet, failed,
                              {.sourcePath = source.path, .targetPath = path},
                              kButtonsOkRetryCancelIgnore);
        },
        &answer);
    if (answer == kAnswerOkAndIgnore) {
        run.SetAskModeIgnoreAll();
    }
    return answer == kAnswerCancelCopy ? code : 0;
}

void bvxFileCopyRoutines::SetFolderCompression(const std::u16string& path, std::uint32_t wanted,
                                               const bvxCopyEntry& source) {
    std::uint32_t current = 0;
    if (platform::GetFileAttributes(path, current) != 0) {
        current = 0;
    }
    const bool wantCompressed = (wanted & kAttrCompressed) != 0;
    if (((current & kAttrCompressed) != 0) != wantCompressed && ((current & kAttrEncrypted) == 0)) {
        const auto compress = [&] {
            platform::File folder;
            const ErrorCode code =
                folder.Open(path, platform::Access::Read, platform::Disposition::OpenExisting,
                            platform::kFlagBackupSemantics | platform::kFlagNoLinkInName);
            return code != 0 ? code : platform::SetCompression(folder, wantCompressed);
        };
        RetryWhileAsked(compress, [&](ErrorCode code) {
            return ErrorEvent(wantCompressed ? log_events::kCompressionNotSet
                                             : log_events::kCompressionNotCleared,
                              code, {.sourcePath = source.path, .targetPath = path},
                              kButtonsOkRetryCancelIgnoreBoth);
        });
    }
}
