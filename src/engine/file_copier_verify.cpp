#include "engine/file_copier_detail.h"

using namespace file_copier_detail;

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
    Log(2287, kTextVerifying, kLevelInformation, kTypeInformation, false, 0, source.path, 0,
        targetPath, 0);
    bvxDiskBuffer& buffer = run.DiskBuffer();
    platform::File in;
    platform::File out;
    [&] {
        if (const ErrorCode code = buffer.PrepareBuffers(source.path, targetPath, true)) {
            reportCode(2232, kTextTargetOpenFailed, code);
            return;
        }
        // Neither side is read through a link put in its place.
        const std::uint32_t flags = platform::kFlagNoBuffering | platform::kFlagBackupSemantics |
                                    platform::kFlagNoLinkInName;
        if (const ErrorCode code = in.Open(source.path, platform::Access::Read,
                                           platform::Disposition::OpenExisting, flags)) {
            reportCode(2226, kTextSourceOpenFailed, code);
            return;
        }
        if (const ErrorCode code = out.Open(targetPath, platform::Access::Read,
                                            platform::Disposition::OpenExisting, flags)) {
            reportCode(2232, kTextTargetOpenFailed, code);
            return;
        }
        std::int64_t sourceSize = 0;
        std::int64_t targetSize = 0;
        if (const ErrorCode code = in.GetSize(sourceSize)) {
            reportCode(2280, kTextSourceSizeUnknown, code);
            return;
        }
        if (const ErrorCode code = out.GetSize(targetSize)) {
            reportCode(2281, kTextTargetSizeUnknown, code);
            return;
        }
        if (sourceSize != targetSize) {
            reportText(2282,
                       platform::FormatMessageText(kTextVerifySizesDiffer,
                                                   {Decimal(sourceSize), Decimal(targetSize)}),
                       kLevelError, kTypeError);
            return;
        }
        std::uint32_t targetAttributes = kInvalidAttributes;
        if (const ErrorCode code = platform::GetFileAttributes(targetPath, targetAttributes)) {
            reportCode(2283, kTextTargetAttributesUnknown, code);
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
                kTextVerifyAttributesDiffer,
                {platform::Sprintf(u"0x%x", {expected & ~ignored}),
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
                reportCode(2227, kTextSourceReadFailed, sourceError);
                return;
            }
            if (const ErrorCode code = out.Read(buffer.CompareStart(), buffer.Size(), targetRead)) {
                reportCode(2285, kTextTargetReadFailed, code);
                return;
            }
            const std::size_t common = std::min(sourceRead, targetRead);
            const auto difference = std::mismatch(
                buffer.TransferStart(), buffer.TransferStart() + common, buffer.CompareStart());
            const std::int64_t index = difference.first - buffer.TransferStart();
            if (static_cast<std::size_t>(index) < common || sourceRead != targetRead) {
                reportText(2286,
                           platform::FormatMessageText(kTextVerifyContentDiffers,
                                                       {Decimal(compared + index)}),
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
