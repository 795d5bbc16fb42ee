// A copy read back beside its source: both opened, their sizes, the copy's
// attributes and then the data compared, in that order; the first step that
// cannot prove the copy ends the check with its question.
#include "engine/file_copier_detail.h"
#include "platform/scope_exit.h"

using namespace file_copier_detail;

// Holds the two opened files and the answer of the step that ended the check. OpenBoth has to run
// first, because the later steps read through in_ and out_.
class bvxFileCopyRoutines::Verification {
public:
    Verification(bvxFileCopyRoutines& routines, const bvxCopyEntry& source,
                 const std::u16string& targetPath, std::uint32_t buttons)
        : run_(routines.run), routines_(routines), source_(source), targetPath_(targetPath),
          buttons_(buttons) {}

    // Each returns false when it ended the check, and Answer() is then the
    // answer to its question.
    bool OpenBoth();
    bool SameSizes();
    // A difference of the attributes is only shown: the data decide.
    bool AttributesCompared(int targetType);
    bool SameData();
    std::uint32_t Answer() const { return answer_; }

private:
    // Both Fail overloads keep the answer and return false, so the && chain in VerifyCopy stops at
    // the failing step. This one reports an error code; the next one reports inserts.
    bool Fail(const bvxLogEvent& event, ErrorCode code) {
        answer_ = routines_.ErrorEvent(event, code, Files(), buttons_);
        return false;
    }
    bool Fail(const bvxLogEvent& event, platform::FormatArgs inserts) {
        answer_ = routines_.Event(event, inserts, Files(), buttons_);
        return false;
    }
    EventFiles Files() const { return {.sourcePath = source_.path, .targetPath = targetPath_}; }

    bvxCopierRun& run_;
    bvxFileCopyRoutines& routines_;
    const bvxCopyEntry& source_;
    const std::u16string& targetPath_;
    const std::uint32_t buttons_;
    std::uint32_t answer_ = 0;
    platform::File in_;
    platform::File out_;
};

// Returns 0 only when every step of the check passes. When retryAllowed is set, nothing is asked
// and any failure returns kAnswerRetry; otherwise the result is the answer to the question of the
// step that ended the check.
std::uint32_t bvxFileCopyRoutines::VerifyCopy(const std::u16string& targetPath, int targetType,
                                              const bvxCopyEntry& source, int /*sourceType*/,
                                              bool retryAllowed) {
    const int phase = run.Phase();
    run.SetPhase(kVerifyPhase);
    run.SetAskOverride(retryAllowed ? kOverrideNeverAsk : kOverrideNone);
    // After the files of the check are closed.
    const auto restore = platform::OnScopeExit([this, phase] {
        run.SetPhase(phase);
        run.SetAskOverride(kOverrideNone);
    });
    Event(log_events::kVerifying, {.sourcePath = source.path, .targetPath = targetPath});
    // The check's questions offer a retry when retrying is allowed, or else OK, Cancel and Copy.
    Verification check(*this, source, targetPath,
                       retryAllowed ? kAnswerRetry : kButtonsOkCancelCopy);
    if (check.OpenBoth() && check.SameSizes() && check.AttributesCompared(targetType) &&
        check.SameData()) {
        return 0;
    }
    return retryAllowed ? kAnswerRetry : check.Answer();
}

bool bvxFileCopyRoutines::Verification::OpenBoth() {
    // A failure to prepare the disk buffer is reported as the target not opening.
    if (const ErrorCode code = run_.DiskBuffer().PrepareBuffers(source_.path, targetPath_, true)) {
        return Fail(log_events::kTargetOpenFailed, code);
    }
    // Neither side is read through a link put in its place.
    const std::uint32_t flags =
        platform::kFlagNoBuffering | platform::kFlagBackupSemantics | platform::kFlagNoLinkInName;
    if (const ErrorCode code = in_.Open(source_.path, platform::Access::Read,
                                        platform::Disposition::OpenExisting, flags)) {
        return Fail(log_events::kSourceOpenFailed, code);
    }
    if (const ErrorCode code = out_.Open(targetPath_, platform::Access::Read,
                                         platform::Disposition::OpenExisting, flags)) {
        return Fail(log_events::kTargetOpenFailed, code);
    }
    return true;
}

bool bvxFileCopyRoutines::Verification::SameSizes() {
    std::int64_t sourceSize = 0;
    std::int64_t targetSize = 0;
    if (const ErrorCode code = in_.GetSize(sourceSize)) {
        return Fail(log_events::kSourceSizeUnknown, code);
    }
    if (const ErrorCode code = out_.GetSize(targetSize)) {
        return Fail(log_events::kTargetSizeUnknown, code);
    }
    if (sourceSize != targetSize) {
        // Both sizes go into the message, source first.
        return Fail(log_events::kVerifySizesDiffer, {Decimal(sourceSize), Decimal(targetSize)});
    }
    return true;
}

bool bvxFileCopyRoutines::Verification::AttributesCompared(int targetType) {
    std::uint32_t targetAttributes = kInvalidAttributes;
    if (const ErrorCode code = platform::GetFileAttributes(targetPath_, targetAttributes)) {
        return Fail(log_events::kTargetAttributesUnknown, code);
    }
    const bvxCopierSettings& settings = run_.Settings();
    // The expected attributes are the source's, or none when they are not valid, with the run's
    // set mask added and its clear mask taken away. When both encrypted and compressed remain,
    // only encrypted is expected: for example, a compressed source under a set mask that adds
    // encrypted is expected to be encrypted only.
    std::uint32_t expected =
        (source_.AttributesValid() ? source_.attributes : 0) | settings.setMask;
    expected &= ~settings.clearMask;
    if ((expected & kAttrEncrypted) != 0 && (expected & kAttrCompressed) != 0) {
        expected &= ~kAttrCompressed;
    }
    // Attributes the run never copies or does not apply are never compared, nor is the archive
    // bit. A target that is not NTFS also leaves a further fixed set uncompared.
    std::uint32_t ignored = settings.neverCopyMask | settings.notAppliedMask | kAttrArchive;
    if (!run_.IsNtfsType(targetType)) {
        ignored |= 0x17FC7;
    }
    // Holes, and the normal bit that stands for "no other bit", are not the
    // copy's to prove.
    ignored |= kAttrNormal | kAttrSparseFile;
    // Only the bits outside the ignored set count. A difference is reported with both values, its
    // answer is dropped, and the check goes on to the data.
    if (((expected ^ targetAttributes) & ~ignored) != 0) {
        routines_.Event(log_events::kVerifyAttributesDiffer,
                        {platform::Sprintf(u"0x%x", {expected & ~ignored}),
                         platform::Sprintf(u"0x%x", {targetAttributes & ~ignored})},
                        Files(), kButtonsOkCancelCopy);
    }
    return true;
}

bool bvxFileCopyRoutines::Verification::SameData() {
    bvxDiskBuffer& buffer = run_.DiskBuffer();
    std::int64_t compared = 0;
    for (;;) {
        std::uint32_t sourceRead = 0;
        std::uint32_t targetRead = 0;
        // Each pass reads one buffer's worth from each side into the two halves of the disk
        // buffer.
        if (const ErrorCode code = in_.Read(buffer.TransferStart(), buffer.Size(), sourceRead)) {
            // Reading past the end: everything before it was the same.
            return code == platform::kErrorHandleEof || code == platform::kErrorInvalidParameter ||
                   Fail(log_events::kSourceReadFailed, code);
        }
        if (const ErrorCode code = out_.Read(buffer.CompareStart(), buffer.Size(), targetRead)) {
            return Fail(log_events::kTargetReadFailed, code);
        }
        const std::size_t common = std::min(sourceRead, targetRead);
        const auto difference = std::mismatch(
            buffer.TransferStart(), buffer.TransferStart() + common, buffer.CompareStart());
        const std::int64_t index = difference.first - buffer.TransferStart();
        // The offset is the compared total plus the first differing index. When only the lengths
        // of the reads differ, the index is common. For example, after 65536 bytes compared, a
        // difference at index 10 of the next chunk is reported at offset 65546.
        if (static_cast<std::size_t>(index) < common || sourceRead != targetRead) {
            return Fail(log_events::kVerifyContentDiffers, {Decimal(compared + index)});
        }
        compared += sourceRead;
        // A read shorter than the buffer, or an empty one, means the end was reached. Since the
        // sizes were found equal and the reads matched, the data are the same.
        if (sourceRead == 0 || sourceRead < buffer.Size()) {
            return true;
        }
    }
}
