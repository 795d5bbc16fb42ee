/*
 * Maps phase numbers to their display texts and builds a scrub's closing summary from a status
 * record. EnginePhaseText indexes a table by phase number. SetPhase relies on it to keep the
 * stored number and text in step. ScrubSummaryText reads the status's timer, verified counter and
 * findings, and formats them into the log's summary message.
 */
#include "engine/engine_status.h"

#include "engine/texts.h"
#include "fs/formatting.h"
#include "log/texts.h"
#include "platform/format.h"

const char16_t* EnginePhaseText(std::int32_t phase) {
    using namespace engine_texts;
    // The phase number is the index, so entries must follow the bvxEnginePhase numbering;
    // inserting a text in the middle shifts every later phase's text.
    static const char16_t* const kPhaseTexts[] = {
        kTextPhaseNotStarted,
        kTextPhaseInitializing,
        kTextPhaseParsingParameters,
        kTextPhaseCheckingSourceDrives,
        kTextPhaseCheckingTargetDrives,
        kTextPhaseSettingSecurity,
        kTextPhaseScanningSources,
        kTextPhaseScanningTarget,
        kTextPhaseBackingUpRegistries,
        kTextPhaseRestoringRegistries,
        kTextPhaseComparing,
        kTextPhaseCounting,
        kTextPhaseReporting,
        kTextPhaseDeleting,
        kTextPhaseCopying,
        kTextPhaseVerifying,
        kTextPhaseDeletingTemporaryFiles,
        kTextPhaseFinished,
        kTextPhaseStopping,
        kTextPhaseStoppedByUser,
        kTextPhaseUnrecoverableError,
        kTextPhaseStartingOpenFileCopy,
        kTextPhaseWaitingForQuietPoint,
    };
    // A number outside the table, such as -1 or 23, gets the empty text rather than reading past
    // the array.
    if (phase < 0 || phase >= static_cast<std::int32_t>(std::size(kPhaseTexts))) {
        return u"";
    }
    return kPhaseTexts[phase];
}

void bvxEngineStatus::SetPhase(std::int32_t newPhase) {
    phase = newPhase;
    // Both fields change together, so a caller copying the status never sees a number paired with
    // another phase's text.
    phaseText = EnginePhaseText(newPhase);
}

std::u16string ScrubSummaryText(const bvxEngineStatus& status) {
    auto integer = [](std::int64_t value) { return std::u16string(FormatInteger(value)); };
    const bvxScrubFindings& found = status.findings;
    // The arguments fill the summary's placeholders in this order: the run timer's elapsed value
    // divided by 1000 as a clock, then verified files and bytes, then each findings count.
    return platform::FormatMessageText(
        log_texts::kTextScrubSummary,
        {std::u16string(FormatClock(status.runTimer.Elapsed() / 1000)),
         integer(status.verified.files), integer(status.verified.bytes), integer(found.whole),
         integer(found.damaged), integer(found.changedOutside), integer(found.missing),
         integer(found.hashRecorded), integer(found.notRead), integer(found.marked)});
}
