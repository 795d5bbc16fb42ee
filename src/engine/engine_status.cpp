#include "engine/engine_status.h"

#include "engine/texts.h"

const char16_t* EnginePhaseText(std::int32_t phase) {
    using namespace engine_texts;
    static const char16_t* const kPhaseTexts[] = {
        kText2411, kText2400, kText2409, kText2417, kText2418, kText2431, kText2401, kText2402,
        kText2427, kText2428, kText2403, kText2413, kText2412, kText2404, kText2405, kText2421,
        kText2426, kText2407, kText2432, kText2406, kText2414, kText2429, kText2430,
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
