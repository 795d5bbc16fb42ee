// A run's progress on the terminal.
//
// What the progress window shows, as one line: the phase, what the run found
// or has done of what it planned, the rate, the remaining time and the item
// at hand. On a terminal the line is rewritten in place a few times a second;
// into a file or a pipe it is written as plain lines, one per phase and then
// now and again, so that a captured log stays readable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The figures of one look at a run's status.
struct bvxConsoleProgressFigures {
    enum class Display { Blank, Scanning, Counting, Copying };

    int phase = 0;
    Display display = Display::Blank;
    std::u16string phaseText;
    std::u16string currentItem;
    std::int64_t sourceFiles = 0;
    std::int64_t sourceBytes = 0;
    std::int64_t targetFiles = 0;
    std::int64_t targetBytes = 0;
    std::int64_t comparedFiles = 0; // source files classified while counting
    std::int64_t doneFiles = 0;     // copied or skipped of the planned files
    std::int64_t doneBytes = 0;
    std::int64_t plannedFiles = 0;
    std::int64_t plannedBytes = 0;
    std::int64_t bytesPerSecond = 0;
    std::int64_t remainingSeconds = 0;
};

// What a phase number shows, as the progress window chooses it.
bvxConsoleProgressFigures::Display ConsoleDisplayOfPhase(int phase);

// The line for these figures, at most `width` characters (0: no limit). The
// current item is shortened in its middle, the rest is cut at the end.
std::u16string ComposeProgressLine(const bvxConsoleProgressFigures& figures, std::size_t width);

// The average copy rate over the last 48 samples taken at most once a second,
// each the whole amount so far over the whole copy time so far.
class bvxConsoleRateAverager {
public:
    // bytes per second; `tick` is the millisecond tick count of now.
    std::int64_t Sample(std::int64_t bytes, std::uint32_t milliseconds, std::uint32_t tick);

private:
    static constexpr int kSlots = 48;
    static constexpr std::uint32_t kInterval = 1000;
    std::int64_t rates_[kSlots] = {};
    std::int64_t times_[kSlots] = {};
    int nextSlot_ = 0;
    std::uint32_t nextSampleTick_ = 0;
};

class bvxEngineStatus;

// The figures of a look at the run's status: the same computation for the
// terminal's line and for the progress window. `tick` is the millisecond tick
// count of now; the averager keeps the rate between looks.
bvxConsoleProgressFigures ProgressFiguresOfStatus(const bvxEngineStatus& status, bool recopyAll,
                                                  bvxConsoleRateAverager& rate, std::uint32_t tick);

class bvxConsoleProgress {
public:
    enum class Style { InPlace, PlainLines };
    using Write = std::function<void(std::u16string_view text)>;
    using Width = std::function<std::size_t()>;

    bvxConsoleProgress(Style style, Write write, Width width)
        : style_(style), write_(std::move(write)), width_(std::move(width)) {}

    // Shows the figures of now (a monotonic millisecond count).
    void Show(const bvxConsoleProgressFigures& figures, std::uint64_t nowMilliseconds);
    // Takes the in-place line off the screen, so that other text can follow.
    void Clear();

    // Plain lines come at each phase and otherwise at most this often.
    static constexpr std::uint64_t kPlainLineInterval = 5000;

private:
    Style style_;
    Write write_;
    Width width_;
    bool lineShown_ = false;
    std::u16string lastLine_;
    int lastPhase_ = -1;
    std::uint64_t lastPlainLine_ = 0;
};
