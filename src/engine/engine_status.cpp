#include "engine/engine_status.h"

#include "engine/texts.h"

const char16_t* EnginePhaseText(std::int32_t phase) {
    using namespace engine_texts;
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
    if (phase < 0 || phase >= static_cast<std::int32_t>(std::size(kPhaseTexts))) {
        return u"";
    }
    return kPhaseTexts[phase];
}

void bvxEngineStatus::SetPhase(std::int32_t newPhase) {
    phase = newPhase;
    phaseText = EnginePhaseText(newPhase);
}
