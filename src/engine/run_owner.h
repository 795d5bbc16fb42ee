// Whoever owns a run: the progress window, or the terminal of a run started
// from the command line. The engine hands its owner everything through this
// one interface and knows nothing of windows or terminals.
//
// What the run hands over comes on the run's own thread: its questions (Ask)
// and every entry it writes into its log (EntryLogged). The owner reads the
// run's status, waits for its end and may ask it to stop on its own thread,
// through bvxBrevanolithEngineForCaller.
#pragma once

#include "log/log.h"

#include <cstdint>
#include <string_view>

class bvxRunOwner : public bvxQuestionSink, public bvxLogObserver {
public:
    // Whether a person can answer the run's questions (a window that may be
    // shown, a terminal with someone at it). When not, no question is put:
    // each one gets the answer 0 at once, and the run never waits.
    virtual bool CanAsk() const = 0;

    std::uint32_t Ask(bvxQuestion&) override { return 0; }
    void EntryLogged(const bvxLogEntry&, std::u16string_view) override {}
};
