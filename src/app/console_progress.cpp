/*
 * Turns the engine's status into progress lines on a console. ProgressFiguresOfStatus reduces a
 * status to figures, and a bvxConsoleRateAverager that the caller keeps across calls turns them
 * into a speed. ComposeProgressLine fits the phase, the figures and the current item into one line
 * of a given width. bvxConsoleProgress::Show writes that line in one of two ways: it rewrites one
 * terminal line in place, or it appends lines no more often than an interval allows. Clear erases
 * a line shown in place.
 */
#include "app/console_progress.h"

#include "app/console_texts.h"
#include "engine/engine_status.h"
#include "fs/formatting.h"
#include "log/printable_text.h"
#include "platform/format.h"
#include "platform/text.h"

#include <algorithm>

namespace {

// One line, whatever the texts hold: a message may span lines, and a file
// name may hold any character but the path separator.
std::u16string OnOneLine(std::u16string_view text) {
    std::u16string line;
    line.reserve(text.size());
    for (char16_t c : text) {
        // C0 controls, DEL and C1 controls all become one blank. A control that follows a blank is
        // dropped, so a CR LF pair or a blank before a line break leaves a single blank.
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
        if (control && !line.empty() && line.back() == u' ') {
            continue;
        }
        line.push_back(control ? u' ' : c);
    }
    return line;
}

// Keeps the start and the end of a long text, which tell the most about a path.
std::u16string ShortenInMiddle(std::u16string_view text, std::size_t width) {
    if (text.size() <= width) {
        return std::u16string(text);
    }
    // Below five columns there is no room for the three dots and text on both sides, so nothing is
    // shown.
    if (width < 5) {
        return std::u16string();
    }
    const std::size_t keep = width - 3;
    // A third of the kept columns goes to the start and the rest to the end. For width 20, 17
    // characters are kept: 5 at the start, "...", then the last 12.
    const std::size_t head = keep / 3;
    const std::size_t tail = keep - head;
    return std::u16string(text.substr(0, head)) + u"..." +
           std::u16string(text.substr(text.size() - tail));
}

std::u16string Figures(const bvxConsoleProgressFigures& figures) {
    using Display = bvxConsoleProgressFigures::Display;
    switch (figures.display) {
    case Display::Blank:
        return {};
    case Display::Scanning:
        return platform::FormatMessageText(kConsoleScanning, {FormatInteger(figures.sourceFiles),
                                                              FormatSize(figures.sourceBytes),
                                                              FormatInteger(figures.targetFiles),
                                                              FormatSize(figures.targetBytes)});
    case Display::Counting:
        return platform::FormatMessageText(kConsoleCounting, {FormatInteger(figures.comparedFiles),
                                                              FormatInteger(figures.sourceFiles)});
    case Display::Copying: {
        // The share done first: on a narrow terminal the end of the line goes.
        std::u16string text;
        // Only computed when something is planned, so there is no division by zero. For example,
        // 250 of 1000 bytes gives 25.
        if (figures.plannedBytes > 0) {
            text = platform::FormatMessageText(kConsolePercent,
                                               {figures.doneBytes * 100 / figures.plannedBytes});
        }
        text += platform::FormatMessageText(
            kConsoleCopying, {FormatInteger(figures.doneFiles), FormatInteger(figures.plannedFiles),
                              FormatSize(figures.doneBytes), FormatSize(figures.plannedBytes)});
        // The speed and the time left appear only once the averager has a speed above zero.
        if (figures.bytesPerSecond > 0) {
            text += u", " + platform::FormatMessageText(kConsoleRate,
                                                        {FormatSize(figures.bytesPerSecond),
                                                         FormatClock(figures.remainingSeconds)});
        }
        return text;
    }
    }
    return {};
}

} // namespace

// Phases 3 to 9 show the scanning counts, 10 and 11 the comparing counts, and 12 to 20 the copying
// counts. Every other phase shows no figures.
bvxConsoleProgressFigures::Display ConsoleDisplayOfPhase(int phase) {
    using Display = bvxConsoleProgressFigures::Display;
    if (phase >= 3 && phase <= 9) {
        return Display::Scanning;
    }
    if (phase == 10 || phase == 11) {
        return Display::Counting;
    }
    if (phase >= 12 && phase <= 20) {
        return Display::Copying;
    }
    return Display::Blank;
}

std::u16string ComposeProgressLine(const bvxConsoleProgressFigures& figures, std::size_t width) {
    std::u16string line = OnOneLine(figures.phaseText);
    while (!line.empty() && (line.back() == u' ' || line.back() == u'\n')) {
        line.pop_back();
    }
    const std::u16string numbers = Figures(figures);
    if (!numbers.empty()) {
        line += u"  " + numbers;
    }
    const std::u16string item = OnOneLine(figures.currentItem);
    // A width of 0 means no limit: the item is added whole, for the appended lines of the plain
    // style.
    if (width == 0) {
        if (!item.empty()) {
            line += u"  " + item;
        }
        return line;
    }
    // When the phase and figures alone fill the width, they are cut and the current item is left
    // out.
    if (line.size() >= width) {
        line.resize(width);
        return line;
    }
    const std::size_t room = width - line.size();
    // Two of the remaining columns go to the blanks before the item, and the item is shortened in
    // the middle to fit the rest.
    if (!item.empty() && room > 2) {
        line += u"  " + ShortenInMiddle(item, room - 2);
        // ShortenInMiddle gives an empty text below five columns, and this removes the two blanks
        // that would then be left dangling.
        while (!line.empty() && line.back() == u' ') {
            line.pop_back();
        }
    }
    return line;
}

std::int64_t bvxConsoleRateAverager::Sample(std::int64_t bytes, std::uint32_t milliseconds,
                                            std::uint32_t tick) {
    // A new sample is taken only once tick has passed the previous sample tick plus kInterval. The
    // bytes and milliseconds count from the start of the timer, so each sample is the average
    // speed so far. Times below a second count as one second.
    if (tick > nextSampleTick_ && milliseconds != 0) {
        nextSampleTick_ = tick + kInterval;
        std::int64_t seconds = milliseconds / 1000;
        if (seconds == 0) {
            seconds = 1;
        }
        times_[nextSlot_] = seconds;
        rates_[nextSlot_] = bytes / seconds;
        nextSlot_ = (nextSlot_ + 1) % kSlots;
    }
    std::int64_t weighted = 0;
    std::int64_t totalSeconds = 0;
    for (int i = 0; i < kSlots; ++i) {
        // The samples in the ring are weighted by their seconds. For example, 100 bytes/s over 2 s
        // and 200 bytes/s over 4 s give (200 + 800) / 6 = 166.
        weighted += rates_[i] * times_[i];
        totalSeconds += times_[i];
    }
    return totalSeconds == 0 ? 0 : weighted / totalSeconds;
}

void bvxConsoleProgress::Show(const bvxConsoleProgressFigures& figures,
                              std::uint64_t nowMilliseconds) {
    if (style_ == Style::InPlace) {
        // With no width callback, 80 columns are assumed.
        const std::size_t columns = width_ ? width_() : 80;
        // One column short of the edge, or the terminal wraps the line.
        const std::u16string line = ComposeProgressLine(figures, columns > 1 ? columns - 1 : 1);
        // An unchanged line is not written again, so an unchanged status causes no terminal
        // output.
        if (lineShown_ && line == lastLine_) {
            return;
        }
        // The carriage return goes back to the first column, and ESC [K erases what a longer
        // previous line left to the right.
        write_(u"\r" + line + u"\x1b[K");
        lineShown_ = true;
        lastLine_ = line;
        return;
    }
    const bool newPhase = figures.phase != lastPhase_;
    // In the plain style a line is written when the phase changes, or otherwise only after
    // kPlainLineInterval milliseconds.
    if (!newPhase && nowMilliseconds - lastPlainLine_ < kPlainLineInterval) {
        return;
    }
    const std::u16string line = ComposeProgressLine(figures, 0);
    // The phase is recorded even when the line below turns out to be unchanged and is not written.
    lastPhase_ = figures.phase;
    if (line == lastLine_) {
        return;
    }
    write_(line + u"\n");
    lastLine_ = line;
    lastPlainLine_ = nowMilliseconds;
}

void bvxConsoleProgress::Clear() {
    // Only an in-place line that is still shown is erased; the plain style's lines stay.
    if (style_ == Style::InPlace && lineShown_) {
        write_(u"\r\x1b[K");
        lineShown_ = false;
    }
}

bvxConsoleProgressFigures ProgressFiguresOfStatus(const bvxEngineStatus& status, bool recopyAll,
                                                  bvxConsoleRateAverager& rate,
                                                  std::uint32_t tick) {
    bvxConsoleProgressFigures figures;
    figures.phase = status.phase;
    figures.display = ConsoleDisplayOfPhase(status.phase);
    figures.phaseText = status.phaseText;
    // Paths as the host spells them; a failed run's message on one line.
    figures.currentItem = platform::Utf8ToText(
        status.phase == 20 ? PrintableText(status.errorText, bvxLineBreaks::Blanks)
                           : PrintablePath(status.currentItem));
    figures.sourceFiles = status.sourceFound.files;
    figures.sourceBytes = status.sourceFound.bytes;
    figures.targetFiles = status.targetFound.files;
    figures.targetBytes = status.targetFound.bytes;
    figures.comparedFiles =
        status.matchingTotal.files + status.updatedTotal.files + status.newTotal.files;

    // A status with files to verify is taken to be a scrub, and its figures count what has been
    // read.
    if (status.verifyTotal.files > 0) {
        // A scrub: what it has read of what there is to read.
        figures.doneFiles = status.verified.files;
        figures.doneBytes = status.verified.bytes;
        figures.plannedFiles = status.verifyTotal.files;
        figures.plannedBytes = status.verifyTotal.bytes;
        figures.bytesPerSecond =
            rate.Sample(status.verified.bytes, status.copyTimer.Elapsed(), tick);
        if (figures.bytesPerSecond > 0) {
            // Held at 0 so that more bytes read than planned never gives a negative time.
            figures.remainingSeconds = std::max<std::int64_t>(
                0, (figures.plannedBytes - figures.doneBytes) / figures.bytesPerSecond);
        }
        return figures;
    }
    // As the progress window counts: matching files only when they are
    // copied again.
    bvxEngineCounter done = status.updatedCopied;
    done.Add(status.newCopied.files, status.newCopied.bytes);
    bvxEngineCounter skipped = status.updatedSkipped;
    skipped.Add(status.newSkipped.files, status.newSkipped.bytes);
    bvxEngineCounter planned = status.updatedTotal;
    planned.Add(status.newTotal.files, status.newTotal.bytes);
    // Matching files count toward the plan and the progress only when they are copied again.
    if (recopyAll) {
        done.Add(status.matchingDone.files, status.matchingDone.bytes);
        skipped.Add(status.matchingSkipped.files, status.matchingSkipped.bytes);
        planned.Add(status.matchingTotal.files, status.matchingTotal.bytes);
    }
    // Skipped files count as done, but the speed below uses only the bytes actually copied.
    figures.doneFiles = done.files + skipped.files;
    figures.doneBytes = done.bytes + skipped.bytes;
    figures.plannedFiles = planned.files;
    figures.plannedBytes = planned.bytes;
    figures.bytesPerSecond = rate.Sample(done.bytes, status.copyTimer.Elapsed(), tick);
    if (figures.bytesPerSecond > 0) {
        // The time left covers only what was neither copied nor skipped. For example, 1000 bytes
        // planned, 200 copied, 100 skipped at 50 bytes/s gives 700 / 50 = 14 seconds.
        figures.remainingSeconds =
            (planned.bytes - skipped.bytes - done.bytes) / figures.bytesPerSecond;
    }
    return figures;
}
