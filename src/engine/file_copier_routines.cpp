// The copy routines' shared steps (texts, attributes, the target's type) and
// the copier's operations on a pair of files.
#include "engine/file_copier_detail.h"
#include "platform/scope_exit.h"

using namespace file_copier_detail;

// Builds the name of a partial copy in the target's folder: the parent, a backslash and a dot, the
// target's own name, a dot, eight lowercase hex digits of randomPart and kPartialSuffix. For
// example, randomPart 0x1A2B gives the digits 00001a2b, so a target named f.txt becomes
// .f.txt.00001a2b followed by the suffix.
std::u16string bvxFileCopyRoutines::PartialName(std::u16string_view targetPath,
                                                std::uint32_t randomPart) {
    std::u16string name(ParentOf(targetPath));
    name += u"\\.";
    name += NameOf(targetPath);
    name += u'.';
    // Shifting from 28 down to 0 in steps of 4 takes the eight nibbles from most to least
    // significant, so leading zeros are written and the field always has eight characters.
    for (int shift = 28; shift >= 0; shift -= 4) {
        name += u"0123456789abcdef"[(randomPart >> shift) & 0xF];
    }
    name += kPartialSuffix;
    return name;
}

// Reverses PartialName on the last path component: a leading dot, a dot just before a field of
// kPartialRandomLength hex digits, and the suffix at the end.
bool bvxFileCopyRoutines::IsPartialName(std::u16string_view path) {
    const std::u16string_view name = NameOf(path);
    const std::size_t suffix = std::char_traits<char16_t>::length(kPartialSuffix);
    // The strict size test asks for at least one character of the copied file's own name besides
    // the two dots. It also keeps the index of the dot before the random field at two or more, so
    // that dot can never be the leading one.
    if (name.size() <= 2 + kPartialRandomLength + suffix || name[0] != u'.' ||
        !name.ends_with(kPartialSuffix)) {
        return false;
    }
    const std::u16string_view random =
        name.substr(name.size() - suffix - kPartialRandomLength, kPartialRandomLength);
    return name[name.size() - suffix - kPartialRandomLength - 1] == u'.' &&
           std::all_of(random.begin(), random.end(), IsHexDigit);
}

// The name alone could match a file the user made, so the platform's partial marking must be on
// the file as well before it counts as a leftover.
bool bvxFileCopyRoutines::IsLeftover(std::u16string_view path) {
    return IsPartialName(path) && platform::IsMarkedPartial(path);
}

bool bvxFileCopyRoutines::IsInOfflineCache(std::u16string_view path) {
    // Upper-casing the path makes the match ignore case, and the text may appear anywhere in the
    // path, not only at its start.
    return platform::ToUpper(path).find(u"\\WINDOWS\\CSC") != std::u16string::npos;
}

std::uint32_t bvxFileCopyRoutines::Event(const bvxLogEvent& event, const EventFiles& files,
                                         std::uint32_t buttons) {
    // With no inserts, the other overload uses the event's text as it stands instead of formatting
    // it.
    return Event(event, {}, files, buttons);
}

std::uint32_t bvxFileCopyRoutines::Event(const bvxLogEvent& event, platform::FormatArgs inserts,
                                         const EventFiles& files, std::uint32_t buttons) {
    // The log keeps an entry that is not always kept only when it keeps
    // every message; most runs would build one for every file in vain.
    if (!event.always && !run.KeepsRoutineEvents()) {
        return 0;
    }
    // When the event sets callerButtons, the buttons come from the caller; otherwise the event's
    // own fixed buttons are used. A filtered event returns 0, and callers read 0 as no answer.
    return Report(event,
                  inserts.size() == 0 ? std::u16string(event.text)
                                      : platform::FormatMessageText(event.text, inserts),
                  files, event.callerButtons ? buttons : event.buttons);
}

// Formats the event's text with the code and its system text, then reports it with the code
// attached.
std::uint32_t bvxFileCopyRoutines::ErrorEvent(const bvxLogEvent& event, ErrorCode code,
                                              const EventFiles& files, std::uint32_t buttons) {
    // Two texts show the code as text rather than as a number.
    const bool codeAsText = event.number == log_events::kTargetEndNotSet.number ||
                            event.number == log_events::kSourceSecurityNotRead.number;
    std::u16string message =
        codeAsText
            ? platform::FormatMessageText(event.text,
                                          {Decimal(code), platform::SystemErrorText(code)})
            : platform::FormatMessageText(event.text, {code, platform::SystemErrorText(code)});
    // A nonzero code that the run calls fatal makes this pass kAnswerCancelCopy instead of the
    // caller's buttons, whatever the caller asked for. A zero code is never checked for fatality.
    return Report(event, std::move(message), files,
                  code != 0 && run.IsFatalError(code) ? kAnswerCancelCopy : buttons, code);
}

std::uint32_t bvxFileCopyRoutines::Report(const bvxLogEvent& event, std::u16string message,
                                          const EventFiles& files, std::uint32_t buttons,
                                          ErrorCode code) {
    // Copies the event's number, level, type and always flag and the pair's paths and times into
    // one copier event. The run's answer to that event is returned unchanged.
    bvxCopierEvent copierEvent;
    copierEvent.number = event.number;
    copierEvent.message = std::move(message);
    copierEvent.level = event.level;
    copierEvent.type = event.type;
    copierEvent.always = event.always;
    copierEvent.buttons = buttons;
    copierEvent.sourcePath = files.sourcePath;
    copierEvent.sourceTime = files.sourceTime;
    copierEvent.targetPath = files.targetPath;
    copierEvent.targetTime = files.targetTime;
    copierEvent.code = code;
    return run.Report(copierEvent);
}

// Runs the set mask first, then the clear and never-copy masks. For example, an encrypted source
// with compression in the set mask comes out compressed and not encrypted. A source that is both,
// with neither in the masks, keeps encryption and loses compression.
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

// Applies the same set and clear masks as Adjusted but without its rule between compression and
// encryption, and returns the platform's error code.
ErrorCode bvxFileCopyRoutines::SetTargetAttributes(std::u16string_view path,
                                                   std::uint32_t attributes) {
    const bvxCopierSettings& settings = run.Settings();
    const std::uint32_t wanted =
        (attributes | settings.setMask) & ~(settings.clearMask | settings.neverCopyMask);
    return platform::SetFileAttributes(path, wanted);
}

void bvxFileCopyRoutines::DropCompressionFor(int targetType) {
    // The settings are shared by the whole run, so a target that is not NTFS removes compression
    // from both masks for every later file too.
    if (!run.IsNtfsType(targetType)) {
        bvxCopierSettings& settings = run.Settings();
        settings.setMask &= ~kAttrCompressed;
        settings.clearMask &= ~kAttrCompressed;
    }
}

// Keeps the target's file-system type in the shared settings. Any value outside 1 to 79, including
// the 0 that reset writes, counts as not yet known and causes a fresh lookup.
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
    // A one-entry cache keyed by the parent folder: files in a row from the same folder need only
    // one lookup.
    if (parent != cachedParent) {
        cachedParent = std::u16string(parent);
        // A failed lookup caches 0 as well, so that folder is not asked again until another parent
        // comes between.
        if (platform::GetFileAttributes(parent, cachedParentAttributes) != 0) {
            cachedParentAttributes = 0;
        }
    }
    return cachedParentAttributes;
}

// ---------------------------------------------------------------------------
// The copier's operations

void bvxFileCopyRoutines::NewFileTypes(const bvxCopyEntry& source,
                                       const std::u16string& mappedTarget, int& targetType,
                                       int& sourceType) {
    const bvxCopierSettings& settings = run.Settings();
    // A restore copy resets the cached target type and asks the source's type afresh; otherwise
    // the cached target type and the type recorded in the entry are used.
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
    // An entry whose attributes are not valid never counts as quiet, because nothing shows it is
    // free of the speaking bits. The 256 is counted in UTF-16 code units of the mapped target.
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
    Event(log_events::kCopiedNew,
          {.sourcePath = source.path, .sourceTime = source.time, .targetPath = mappedTarget});
}

// Copies one new file, attempt after attempt, for as long as VerifyAgain asks for another.
void bvxFileCopyRoutines::CopyNewFile(const bvxCopyEntry& source,
                                      const std::u16string& mappedTarget) {
    for (int attempt = 1;; ++attempt) {
        int targetType = 0;
        int sourceType = 0;
        // The types are read again on each attempt because, on a restore copy, NewFileTypes resets
        // the cached target type.
        NewFileTypes(source, mappedTarget, targetType, sourceType);
        // Only an NTFS target can hold an encrypted file, so any other target skips it, counting
        // the skip with the source's size.
        if (!run.IsNtfsType(targetType) && source.AttributesValid() &&
            (source.attributes & kAttrEncrypted) != 0) {
            Event(log_events::kEncryptedFileSkipped,
                  {.sourcePath = source.path, .targetPath = mappedTarget});
            run.Count(bvxCopyCounter::NewSkipped, 1, source.size);
            return;
        }
        // A target that exists after all loses read-only, hidden and system
        // where the copy meets it (CopyOneFile), which spares every new file
        // a look for it.
        if (CopyOneFile(mappedTarget, targetType, source, sourceType, bvxCopyCounter::NewCopied,
                        bvxCopyCounter::NewSkipped) != 0) {
            // A nonzero result from CopyOneFile ends the file; no copied event is logged and no
            // verification is made.
            return;
        }
        Event(log_events::kCopiedNew,
              {.sourcePath = source.path, .sourceTime = source.time, .targetPath = mappedTarget});
        // VerifyAgain has already taken this copy back out of the counts when it returns true, so
        // the next attempt counts it only once.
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
    // Without the Verify option nothing is compared and no recopy happens.
    if (!run.Option(bvxCopierOption::Verify)) {
        return false;
    }
    if (source.AttributesValid() && (source.attributes & kAttrDevice) != 0) {
        return false; // a pipe or device node has no data to compare
    }
    // The last argument is true only while attempts remain below kAttempts.
    std::uint32_t result =
        VerifyCopy(targetPath, targetType, source, sourceType, attempt < kAttempts);
    if (run.IsStopping()) {
        return false;
    }
    // On a match the verified event is logged only after a recopy, so a first-time match adds no
    // entry.
    if (result == 0) {
        if (attempt >= 2) {
            Event(log_events::kVerified, {.sourcePath = source.path, .targetPath = targetPath});
        }
        return false;
    }
    // A mismatch under an assembly GAC path, on either side, never causes a recopy.
    if (source.path.find(u"\\assembly\\GAC") != std::u16string::npos ||
        targetPath.find(u"\\assembly\\GAC") != std::u16string::npos) {
        return false;
    }
    // Before the last attempt, the nonzero value from VerifyCopy is taken as the answer itself. At
    // the last attempt the user is asked, and an unanswered or filtered question (0) ends the
    // retries.
    if (attempt >= kAttempts) {
        result = Event(log_events::kVerifyRetriesExhausted, {attempt},
                       {.sourcePath = source.path, .targetPath = targetPath},
                       kButtonsSkipRetryCancelCopy);
    }
    if (result != kAnswerRetry) {
        return false;
    }
    // Takes one file and its size back out of the counter the failed copy added to, so the coming
    // copy counts only once.
    run.Count(countCopied, -1, -source.size);
    Event(log_events::kRecopying, {.sourcePath = source.path, .targetPath = targetPath});
    return true;
}

// The user asked to be warned before this target is overwritten: only a Yes
// overwrites it. Without an answer (nobody could be asked) the target is
// kept, since the warning was wanted precisely because it matters.
bool bvxFileCopyRoutines::OverwriteAnswered(const bvxLogEvent& question, FileTimes times,
                                            const bvxCopyEntry& source,
                                            const bvxCopyEntry& target) {
    EventFiles files{.sourcePath = source.path, .targetPath = target.path};
    // FileTimes::Shown adds both files' times to the question; Left sends the paths alone.
    if (times == FileTimes::Shown) {
        files.sourceTime = source.time;
        files.targetTime = target.time;
    }
    // The log words these questions itself, with the files' times.
    const std::uint32_t answer = Report(question, {}, files, kButtonsYesNoAll);
    // Even a Yes does not overwrite once the run is stopping.
    if (answer == kAnswerYes || answer == kAnswerYesToAll) {
        return !run.IsStopping();
    }
    if (run.IsStopping()) {
        return false; // Cancel Copy: the run ends and the target stays
    }
    // Only a missing answer logs that the target was kept. No, and any other answer except Cancel
    // Copy, count the file as skipped without that entry.
    if (answer == 0) {
        Event(log_events::kUnansweredTargetKept, PairFiles(source, target));
    }
    run.Count(bvxCopyCounter::UpdatedSkipped, 1, source.size);
    return false;
}

bvxSecurityDifference bvxFileCopyRoutines::CarriedSecurityDifference(const bvxCopyEntry& source,
                                                                     const bvxCopyEntry& target,
                                                                     std::uint32_t adjusted) {
    // No security is compared when the run creates targets plainly, or when the source is a
    // reparse point.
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
    const auto carry = [&] {
        if (const ErrorCode code = security.ReadFrom(source.path)) {
            return code;
        }
        // The descriptor is copied so that setting the owner's write bit leaves the one held by
        // security untouched.
        platform::SecurityDescriptor carried = *security.AsSecurityAttributes();
        if ((adjusted & kAttrReadOnly) == 0) {
            // 0200 is the owner's write permission in octal; a target that stays read-only keeps
            // the source's mode as it was read.
            carried.mode |= 0200;
        }
        return platform::WriteSecurity(target.path, carried);
    };
    // A failure is reported through kTargetSecurityNotUpdated with the caller's buttons.
    // UpdateWithoutData treats any nonzero result as a skipped file.
    return RetryWhileAsked(carry, [&](ErrorCode code) {
        return ErrorEvent(log_events::kTargetSecurityNotUpdated, code,
                          {.sourcePath = source.path, .targetPath = target.path},
                          kButtonsOkRetryCancelIgnoreBoth);
    });
}

void bvxFileCopyRoutines::UpdateFile(const bvxCopyEntry& source, const bvxCopyEntry& target) {
    bvxCopierSettings& settings = run.Settings();
    // The same check as TargetTypeFor, without a reset, so the type is looked up only when the
    // cache holds nothing valid.
    if (settings.cachedTargetType < 1 || settings.cachedTargetType > 79) {
        settings.cachedTargetType = run.FileSystemTypeOf(target.path);
    }
    const int sourceType = source.fileSystemType;
    const int targetType = settings.cachedTargetType;
    // A source older than its target goes on only if OverwritesNewer allows it. Equal times go on
    // to the comparison below.
    if (run.CompareFileTimes(source.time, sourceType, target.time, targetType) < 0 &&
        !OverwritesNewer(source, target)) {
        return;
    }
    // Works like Adjusted, but clears notAppliedMask instead of neverCopyMask and does not drop
    // compression from a file that stays encrypted.
    std::uint32_t adjusted = (source.AttributesValid() ? source.attributes : 0) | settings.setMask;
    if ((settings.setMask & kAttrCompressed) != 0) {
        adjusted &= ~kAttrEncrypted;
    }
    adjusted &= ~(settings.clearMask | settings.notAppliedMask);
    // Bits in ignoredMask may differ between the two sides without forcing a copy. The mask is
    // widened when either side's type is outside the local class, and widened again when the
    // target's flags lack 0x80.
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
        Event(log_events::kEncryptedFileSkipped,
              {.sourcePath = source.path, .targetPath = target.path});
        run.Count(bvxCopyCounter::UpdatedSkipped, 1, source.size);
        return;
    }
    const std::uint32_t targetAttributes =
        (target.AttributesValid() ? target.attributes : 0) & ~kAttrNormal;
    // With CopyOnlyArchiveBitFiles, a source that still has its archive bit is always copied, even
    // over a target that matches it.
    const bool archiveWanted = run.Option(bvxCopierOption::CopyOnlyArchiveBitFiles) &&
                               source.AttributesValid() && (source.attributes & kAttrArchive) != 0;
    // The same time, the same size and the same attributes outside the ignored bits mean the data
    // already matches. For example, if adjusted and the target differ only in a bit of
    // ignoredMask, the masked XOR is 0 and no data is copied.
    if (!run.Option(bvxCopierOption::RecopyAll) && !archiveWanted &&
        run.CompareFileTimes(source.time, sourceType, target.time, targetType) == 0 &&
        source.size == target.size &&
        ((adjusted ^ targetAttributes) & ~ignoredMask & ~kAttrNormal) == 0) {
        UpdateWithoutData(source, target, adjusted, sourceType, targetType);
        return;
    }
    UpdateByCopy(source, target, sourceType, targetType);
}

// A source older than its target: whether the options and the user let it
// overwrite the target after all.
bool bvxFileCopyRoutines::OverwritesNewer(const bvxCopyEntry& source, const bvxCopyEntry& target) {
    // NeverOverwriteNewer is checked first, so it wins over the warning option when both are set.
    if (run.Option(bvxCopierOption::NeverOverwriteNewer)) {
        Event(log_events::kTargetNewer, PairFiles(source, target));
        run.Count(bvxCopyCounter::UpdatedSkipped, 1, source.size);
        return false;
    }
    if (run.Option(bvxCopierOption::WarnBeforeOverwriteNewer)) {
        if (!OverwriteAnswered(log_events::kOverwriteNewer, FileTimes::Shown, source, target)) {
            return false;
        }
    }
    // Without either option the older source overwrites the target unless the run is stopping.
    return !run.IsStopping();
}

// The same data on both sides: only the attributes, and the security where
// the run carries it, are brought up to date.
void bvxFileCopyRoutines::UpdateWithoutData(const bvxCopyEntry& source, const bvxCopyEntry& target,
                                            std::uint32_t adjusted, int sourceType,
                                            int targetType) {
    const bvxSecurityDifference difference = CarriedSecurityDifference(source, target, adjusted);
    // If carrying the security fails, the file counts as skipped and its attributes are left as
    // they were.
    if (difference != bvxSecurityDifference::None &&
        UpdateSecurity(source, target, adjusted) != 0) {
        run.Count(bvxCopyCounter::UpdatedSkipped, 1, source.size);
        return;
    }
    // An attribute failure ends the file with no event and no count.
    if (SetTargetAttributes(target.path, adjusted) != 0) {
        return;
    }
    if (difference == bvxSecurityDifference::None) {
        Event(log_events::kAttributesUpdated, PairFiles(source, target));
    } else {
        const char16_t* reason =
            difference == bvxSecurityDifference::Owner         ? kTextSecurityOwnerDiffered
            : difference == bvxSecurityDifference::Permissions ? kTextSecurityPermissionsDiffered
                                                               : kTextSecurityAccessListDiffered;
        Event(log_events::kTargetSecurityUpdated, {reason}, PairFiles(source, target));
    }
    // The file counts as updated with the source's full size, although no data was written.
    run.Count(bvxCopyCounter::UpdatedCopied, 1, source.size);
    if (run.Option(bvxCopierOption::Verify)) {
        // Passing kAttempts makes any mismatch go straight to the retries-exhausted question. The
        // result is not used, so no copy follows here.
        VerifyAgain(target.path, targetType, source, sourceType, kAttempts,
                    bvxCopyCounter::UpdatedCopied);
    }
}

// The data copied over the target, attempt after attempt while the
// verification asks for another.
void bvxFileCopyRoutines::UpdateByCopy(const bvxCopyEntry& source, const bvxCopyEntry& target,
                                       int sourceType, int targetType) {
    for (int attempt = 1;; ++attempt) {
        // The read-only state comes from the target's entry, which does not change between
        // attempts.
        const bool readOnly = target.AttributesValid() && (target.attributes & kAttrReadOnly) != 0;
        if (readOnly && run.Option(bvxCopierOption::BackupNeverOverwriteReadOnly)) {
            Event(log_events::kReadOnlyTargetSkipped, PairFiles(source, target));
            run.Count(bvxCopyCounter::UpdatedSkipped, 1, source.size);
            return;
        }
        if (readOnly && run.Option(bvxCopierOption::BackupWarnBeforeOverwriteReadOnly)) {
            if (!OverwriteAnswered(log_events::kOverwriteReadOnly, FileTimes::Left, source,
                                   target)) {
                return;
            }
        }
        // Read-only, hidden and system are cleared so the copy can write over the target. The
        // directory bit is dropped from the value written, and the result is not checked.
        if (target.AttributesValid() && (target.attributes & kReadOnlyHiddenSystem) != 0) {
            platform::SetFileAttributes(target.path, target.attributes & ~kReadOnlyHiddenSystem &
                                                         ~kAttrDirectory);
        }
        // replacedSize_ holds the replaced target's size only while CopyOneFile runs. The scope
        // guard puts it back to -1 when the iteration ends, whichever way it leaves.
        replacedSize_ = target.size;
        const auto forget = platform::OnScopeExit([this] { replacedSize_ = -1; });
        if (CopyOneFile(target.path, targetType, source, sourceType, bvxCopyCounter::UpdatedCopied,
                        bvxCopyCounter::UpdatedSkipped) != 0) {
            return;
        }
        Event(log_events::kCopiedUpdated, PairFiles(source, target));
        if (!VerifyAgain(target.path, targetType, source, sourceType, attempt,
                         bvxCopyCounter::UpdatedCopied)) {
            return;
        }
    }
}

void bvxFileCopyRoutines::MatchingFile(const bvxCopyEntry& source, const bvxCopyEntry& target) {
    // Clears the source's archive bit only when ResetArchiveBit is set and the listed attributes
    // show the bit.
    if (run.Option(bvxCopierOption::ResetArchiveBit) && source.AttributesValid() &&
        (source.attributes & kAttrArchive) != 0) {
        std::uint32_t answer = 0;
        RetryWhileAsked(
            [&] {
                // Writes back the listed attributes without the archive bit, leaving every other
                // bit as it was read.
                return platform::SetFileAttributes(source.path, source.attributes & ~kAttrArchive);
            },
            [&](ErrorCode code) {
                return ErrorEvent(log_events::kArchiveBitNotCleared, code,
                                  {.sourcePath = source.path, .targetPath = target.path},
                                  kButtonsSkipRetryCancelCopy);
            },
            &answer);
        // Cancel Copy leaves the pair neither counted nor logged; a skip or success still counts
        // it as matching.
        if (answer == kAnswerCancelCopy) {
            return;
        }
    }
    run.Count(bvxCopyCounter::MatchingDone, 1, source.size);
    Event(log_events::kSourceAndTargetMatch, PairFiles(source, target));
}

void bvxFileCopyRoutines::OrphanFile(const bvxCopyEntry& target) {
    // IsLeftover needs both the partial name and the platform's mark, so a file of the user's with
    // a similar name is not deleted.
    if (IsLeftover(target.path)) {
        // What a killed run left of a copy: never a file of the user's.
        platform::DeleteFile(target.path);
        return;
    }
    // With DeleteDestination set, nothing is logged here for an orphan that is not a leftover.
    if (!run.Option(bvxCopierOption::DeleteDestination)) {
        Event(log_events::kOrphanFound, {.targetPath = target.path, .targetTime = target.time});
    }
}
