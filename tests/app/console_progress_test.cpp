/*
 * Checks how copy progress becomes terminal text. ConsoleDisplayOfPhase maps a phase number to a
 * display kind, and ComposeProgressLine turns a bvxConsoleProgressFigures into one line,
 * optionally cut to a width. bvxConsoleProgress decides when that line is written, either
 * rewritten in place or as plain lines, and bvxConsoleRateAverager smooths the transfer rate. The
 * lines are compared with literal text, so the C locale is set before any number is formatted.
 */
#include "app/console_progress.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using Display = bvxConsoleProgressFigures::Display;

// Numbers as the C locale writes them (no thousands separator, a decimal
// point), whatever the machine's locale: the lines are compared with
// literal text. Set before anything in this test program formats a number,
// and inherited by the programs it starts.
const bool kLocaleSet = ::setenv("LC_ALL", "C.UTF-8", 1) == 0;

// Figures a quarter of the way through a copy: 3 * 1048576 bytes shows as 3.00 M, 1536 bytes per
// second as 1.50 K/s, and 3725 seconds as 1:02:05 (one hour, two minutes, five seconds).
bvxConsoleProgressFigures CopyingFigures() {
    bvxConsoleProgressFigures figures;
    figures.phase = 14;
    figures.display = Display::Copying;
    figures.phaseText = u"Copying files...";
    figures.currentItem = u"C:\\data\\photos\\2026\\holiday\\beach.jpg";
    figures.doneFiles = 1234;
    figures.plannedFiles = 5000;
    figures.doneBytes = 3 * 1048576;
    figures.plannedBytes = 12 * 1048576;
    figures.bytesPerSecond = 1536;
    figures.remainingSeconds = 3725;
    return figures;
}

TEST(ConsoleProgress, TheLineShowsWhatThePhaseIsAbout) {
    bvxConsoleProgressFigures scanning;
    scanning.phase = 6;
    scanning.display = ConsoleDisplayOfPhase(6);
    scanning.phaseText = u"Scanning source directories...";
    scanning.sourceFiles = 12345;
    scanning.sourceBytes = 2048;
    // Checked before the first comparison, so a failed setenv shows as its own failure rather than
    // as a mismatch of number formatting.
    ASSERT_TRUE(kLocaleSet);
    // Scanning shows counts for both sides; 2048 bytes reads 2.00 K, while zero bytes stays a bare
    // 0 with no unit.
    EXPECT_EQ(ComposeProgressLine(scanning, 0),
              u"Scanning source directories...  source 12345 files (2.00 K), target 0 files (0)");

    bvxConsoleProgressFigures counting;
    counting.display = ConsoleDisplayOfPhase(10);
    counting.phaseText = u"Comparing directories...";
    counting.comparedFiles = 10;
    counting.sourceFiles = 1000;
    EXPECT_EQ(ComposeProgressLine(counting, 0),
              u"Comparing directories...  10/1000 source files compared");

    EXPECT_EQ(ComposeProgressLine(CopyingFigures(), 0),
              u"Copying files...  25%  1234/5000 files, 3.00 M/12.00 M bytes, 1.50 K/s, 1:02:05 "
              u"left  C:\\data\\photos\\2026\\holiday\\beach.jpg");

    bvxConsoleProgressFigures nothingPlanned;
    nothingPlanned.display = ConsoleDisplayOfPhase(17);
    nothingPlanned.phaseText = u"Finished";
    // A Copying display with nothing planned shows 0/0 and no percentage.
    EXPECT_EQ(ComposeProgressLine(nothingPlanned, 0), u"Finished  0/0 files, 0/0 bytes");

    // A message of several lines, or a name with a control character, stays
    // on the one line.
    bvxConsoleProgressFigures multiline;
    multiline.phaseText = u"An unrecoverable error was encountered. ";
    multiline.currentItem = u"The profile x.bu\n\nCould not be opened.\r\n\tname\x1b[2J";
    // Each run of line breaks and tabs becomes one space and the escape character is dropped. The
    // phase text's trailing space is trimmed before the two-space separator.
    EXPECT_EQ(ComposeProgressLine(multiline, 0), u"An unrecoverable error was encountered.  The "
                                                 u"profile x.bu Could not be opened. name [2J");

    bvxConsoleProgressFigures failed;
    failed.display = ConsoleDisplayOfPhase(1);
    failed.phaseText = u"Initializing...";
    // Phase 1 maps to a display with no figures, so only the phase text remains.
    EXPECT_EQ(ComposeProgressLine(failed, 0), u"Initializing...");

    EXPECT_EQ(ConsoleDisplayOfPhase(2), Display::Blank);
    EXPECT_EQ(ConsoleDisplayOfPhase(9), Display::Scanning);
    EXPECT_EQ(ConsoleDisplayOfPhase(11), Display::Counting);
    EXPECT_EQ(ConsoleDisplayOfPhase(20), Display::Copying);
    EXPECT_EQ(ConsoleDisplayOfPhase(21), Display::Blank);
}

TEST(ConsoleProgress, ALongLineFitsTheTerminalWithBothEndsOfThePath) {
    const bvxConsoleProgressFigures figures = CopyingFigures();
    const std::u16string full = ComposeProgressLine(figures, 0);
    for (std::size_t width : {200u, 120u, 100u, 90u, 40u, 10u, 1u}) {
        const std::u16string line = ComposeProgressLine(figures, width);
        EXPECT_LE(line.size(), width) << width;
        // The first 16 characters are exactly "Copying files...", so the phase text stays whole
        // whenever it fits and is cut from the right below that.
        EXPECT_EQ(line.substr(0, std::min<std::size_t>(width, 16)),
                  full.substr(0, std::min<std::size_t>(width, 16)));
    }
    // Room for 25 characters of the path: its start, "...", and its end.
    const std::u16string line = ComposeProgressLine(figures, full.find(u"C:\\") + 25);
    EXPECT_NE(line.find(u"  C:\\data...liday\\beach.jpg"), std::u16string::npos)
        << std::string(line.begin(), line.end());
}

TEST(ConsoleProgress, OnATerminalOneLineIsRewrittenOnlyWhenItChanges) {
    std::u16string screen;
    bvxConsoleProgress progress(
        bvxConsoleProgress::Style::InPlace, [&](std::u16string_view text) { screen += text; },
        [] { return std::size_t{60}; });
    bvxConsoleProgressFigures figures = CopyingFigures();
    progress.Show(figures, 0);
    progress.Show(figures, 300);
    EXPECT_EQ(screen.find(u"\r"), 0u);
    EXPECT_EQ(screen.find(u"\r", 1), std::u16string::npos);
    EXPECT_EQ(screen.find(u'\n'), std::u16string::npos);
    // The second Show, with unchanged figures, wrote nothing. What remains is one carriage return,
    // the line cut to 59 of the 60 columns, and a three-character trailer.
    EXPECT_EQ(screen.size(), 1 + 59 + 3u);

    figures.doneFiles += 1;
    progress.Show(figures, 600);
    progress.Clear();
    EXPECT_EQ(screen.substr(screen.size() - 4), u"\r\x1b[K");
    const std::size_t cleared = screen.size();
    // A second Clear writes nothing once the line is already gone.
    progress.Clear();
    EXPECT_EQ(screen.size(), cleared);
}

TEST(ConsoleProgress, IntoAFileEachPhaseGetsALineAndThenOneNowAndAgain) {
    std::u16string file;
    bvxConsoleProgress progress(
        bvxConsoleProgress::Style::PlainLines, [&](std::u16string_view text) { file += text; },
        nullptr);
    bvxConsoleProgressFigures figures = CopyingFigures();
    figures.phase = 10;
    figures.display = Display::Counting;
    progress.Show(figures, 1000);
    figures.phase = 14;
    figures.display = Display::Copying;
    progress.Show(figures, 1100);
    figures.doneFiles += 1;
    progress.Show(figures, 1200);
    // Lines are written once for each new phase (at 1000 and 1100) and once when a full interval
    // has passed since 1100. Nothing is written for the change at 1200, nor at 1200 plus the
    // interval, which is measured from the last line written.
    progress.Show(figures, 1100 + bvxConsoleProgress::kPlainLineInterval);
    progress.Show(figures, 1200 + bvxConsoleProgress::kPlainLineInterval);
    std::size_t lines = 0;
    for (char16_t c : file) {
        lines += c == u'\n';
    }
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(file.find(u'\r'), std::u16string::npos);
    EXPECT_EQ(file.find(u'\x1b'), std::u16string::npos);
}

TEST(ConsoleProgress, TheRateIsTheAverageOfSamplesTakenAtMostOnceASecond) {
    bvxConsoleRateAverager rate;
    EXPECT_EQ(rate.Sample(0, 0, 10), 0);             // no copy time yet: no sample
    EXPECT_EQ(rate.Sample(1000, 1000, 20), 1000);    // 1000 bytes in 1 s
    EXPECT_EQ(rate.Sample(100000, 1500, 500), 1000); // too soon for another sample
    // This comes 1001 ms after the sample at 20, so it counts. Here 5000 bytes over 2 s weighs as
    // two seconds against the first sample's one.
    EXPECT_EQ(rate.Sample(5000, 2000, 1021), (1000 * 1 + 2500 * 2) / 3);
    // 500 ms counts as a whole second, so the result is (1000 + 5000 + 10) / (1 + 2 + 1) = 1502.
    EXPECT_EQ(rate.Sample(10, 500, 2022), (1000 + 5000 + 10) / 4); // under 1 s counts as 1
}

} // namespace
