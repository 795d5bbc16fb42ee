/*
 * Checks text reports, written to a file by the engine inside the test process, against their
 * exact text. The files hold UTF-16LE with a byte-order mark and CRLF line ends. ReadTextReport
 * turns them into UTF-8, and WithoutRunTimes replaces the run times with placeholders. The
 * TextReport helpers build the expected text from the real scratch paths: Header and Heading for
 * the titles, AncestorLines for the folders above each item, and Level with Root for the dot
 * indentation. MakeCompareTree builds one tree with every kind of pair, which the compare tests
 * reuse. The tests also check the counts in the run status and the exit code and error entry when
 * no file can be written.
 */
#include "report/report_support.h"

#include <sys/stat.h>

namespace {

using namespace reporttest;

// The default time of WriteFile, so kTime + 100 makes one file newer.
constexpr std::int64_t kTime = 1700000000;

class TextReport : public ReportTest {
protected:
    // Every kind of pair: new, matching, updated for each reason, orphans
    // (one in a folder that only the target has), nested folders on both
    // sides and on one side; and a second item whose files all match.
    void MakeCompareTree() {
        const std::string src = Source();
        const std::string dst = Target() + "/src";
        WriteFile(src + "/new.txt", "new");
        WriteFile(src + "/same.txt", "same");
        WriteFile(dst + "/same.txt", "same");
        WriteFile(src + "/newer.txt", "v2", kTime + 100);
        WriteFile(dst + "/newer.txt", "v1");
        WriteFile(src + "/older.txt", "v1");
        WriteFile(dst + "/older.txt", "v2", kTime + 100);
        WriteFile(src + "/size.txt", "longer");
        WriteFile(dst + "/size.txt", "short");
        // Same content and time. Only the permissions set just below differ, which must give "File
        // attributes differ".
        WriteFile(src + "/attr.txt", "attr");
        WriteFile(dst + "/attr.txt", "attr");
        ::chmod((src + "/attr.txt").c_str(), 0600);
        ::chmod((dst + "/attr.txt").c_str(), 0644);
        WriteFile(src + "/sub/deep/nested.txt", "nested");
        WriteFile(dst + "/sub/deep/nested.txt", "nested");
        WriteFile(src + "/sub/fresh/new2.txt", "new too");
        // Orphans: one beside the source files, and one in a folder, sub/gone, that only the
        // target has.
        WriteFile(dst + "/orphan.txt", "orphan");
        WriteFile(dst + "/sub/gone/old.txt", "old");
        // A second item whose only pair matches, for the "all files match" line.
        WriteFile(Source("src2") + "/m.txt", "m");
        WriteFile(Target() + "/src2/m.txt", "m");
        Select(src);
        Select(Source("src2"));
    }

    // Expects both items of MakeCompareTree to be selected, in the order src then src2. The run
    // time stands as TIME, as WithoutRunTimes writes it.
    std::string Header(const std::string& title, const std::string& underline,
                       const std::string& scope) const {
        return "\r\n\r\n" + title + "\r\n" + underline + "\r\n\r\nReport created on TIME.\r\n\r\n" +
               scope + "The profile has these directories and files selected:\r\n\r\n+ " +
               Source() + "\r\n\r\n+ " + Source("src2") + "\r\n\r\n";
    }
    // The dashes under a heading are as many as the characters of its text.
    static std::string Heading(const std::string& text) {
        return "\r\n\r\n" + text + "\r\n" + std::string(text.size(), '-') + "\r\n\r\n";
    }
    std::string Level(int level) const {
        std::string text;
        for (int i = 0; i < level; ++i) {
            text += ". ";
        }
        return text;
    }
    // The level of the source folder itself.
    int Root() const {
        int level = 0;
        for ([[maybe_unused]] const fs::path& part : fs::path(Source()).relative_path()) {
            ++level;
        }
        return level;
    }
};

TEST_F(TextReport, CompareShowsEveryFileWithItsStatusUnderItsFolders) {
    MakeCompareTree();
    Report(bvxReportGroup::Compare, bvxReportGroup::OutputText, "compare.txt");
    const ReportRun run = RunReport();
    ASSERT_EQ(run.status.exitCode, 0);

    const int r = Root();
    auto line = [&](int level, const std::string& text) {
        return Level(r + level) + text + "\r\n";
    };
    // Within a folder, subfolders come first and then files by name, with orphans placed among
    // them by name.
    const std::string expected =
        Header("Brevanolith Profile File Compare", "====== ===== ======= ==== =======",
               "Report compares source and target files selected in the profile report "
               "test\r\nAll source and target files are reported.\r\n\r\n") +
        Heading("Directory of " + Source()) + AncestorLines(Source()) + line(0, "src") +
        line(1, "sub") + line(2, "deep") + line(3, "nested.txt : Matching") + line(2, "fresh") +
        line(3, "new2.txt : New source file") + line(2, "gone") +
        line(3, "old.txt : No Source file (Orphan)") +
        line(1, "attr.txt : File attributes differ") + line(1, "new.txt : New source file") +
        line(1, "newer.txt : Source file is newer") + line(1, "older.txt : Target file is newer") +
        line(1, "orphan.txt : No Source file (Orphan)") + line(1, "same.txt : Matching") +
        line(1, "size.txt : File sizes differ") + Heading("Directory of " + Source("src2")) +
        AncestorLines(Source("src2")) + line(0, "src2") + line(1, "m.txt : Matching") +
        "\r\n\r\nEnd profile source and target compare.  Elapsed time: ELAPSED.\r\n\r\n";
    EXPECT_EQ(WithoutRunTimes(ReadTextReport(files_.Host("compare.txt"))), expected);

    // The end summary shows what the report found.
    EXPECT_EQ(run.status.newCopied.files, 2);
    EXPECT_EQ(run.status.matchingDone.files, 3);
    // attr, newer, older and size are the updates.
    EXPECT_EQ(run.status.updatedCopied.files, 4);
    EXPECT_EQ(run.status.deleted.files, 2);
    // The orphans hold "orphan" and "old": 6 + 3 = 9 bytes.
    EXPECT_EQ(run.status.deleted.bytes, 9);
}

// Shorter status words. Matching files and folders without differences are dropped, and src2
// shrinks to its heading and one all-match line.
TEST_F(TextReport, DifferencesShowOnlyWhatDiffersAndSayWhenAllMatch) {
    MakeCompareTree();
    Report(bvxReportGroup::Compare, bvxReportGroup::OutputText, "differences.txt", true);
    const ReportRun run = RunReport();
    ASSERT_EQ(run.status.exitCode, 0);

    const int r = Root();
    auto line = [&](int level, const std::string& text) {
        return Level(r + level) + text + "\r\n";
    };
    const std::string expected =
        Header("Brevanolith Profile File Compare", "====== ===== ======= ==== =======",
               "Report compares source and target files selected in the profile report "
               "test\r\nJust differences between the source and target files are "
               "reported.\r\n\r\n") +
        Heading("Directory of " + Source()) + AncestorLines(Source()) + line(0, "src") +
        line(1, "sub") + line(2, "fresh") + line(3, "new2.txt : New File") + line(2, "gone") +
        line(3, "old.txt : No Source (Orphan)") + line(1, "attr.txt : File attributes differ") +
        line(1, "new.txt : New File") + line(1, "newer.txt : Source Newer") +
        line(1, "older.txt : Target Newer") + line(1, "orphan.txt : No Source (Orphan)") +
        line(1, "size.txt : File sizes differ") + Heading("Directory of " + Source("src2")) +
        "< All files match >\r\n" +
        "\r\n\r\nEnd profile source and target compare.  Elapsed time: ELAPSED.\r\n\r\n";
    EXPECT_EQ(WithoutRunTimes(ReadTextReport(files_.Host("differences.txt"))), expected);
    EXPECT_EQ(run.status.matchingDone.files, 3);
}

TEST_F(TextReport, ListShowsTheSelectedFilesWithTimeSizeAndAttributes) {
    WriteFile(Source() + "/a.txt", "12345");
    // One hour later than a.txt, so its time must read 23:13:20 instead of 22:13:20.
    WriteFile(Source() + "/d/e/b.txt", "b", kTime + 3600);
    ::chmod((Source() + "/d/e/b.txt").c_str(), 0444);
    // A single file as an item of its own.
    WriteFile(Source("one") + "/single.txt", "single");
    Select(Source());
    // The last argument is false for a single file, unlike the folder selections.
    profile_.backupItems.addChecked(platform::FromHostPath(Source("one") + "/single.txt"), true,
                                    false);
    // A list report needs no target.
    profile_.targets.clear();
    Report(bvxReportGroup::FileList, bvxReportGroup::OutputText, "list.txt");
    const ReportRun run = RunReport();
    ASSERT_EQ(run.status.exitCode, 0);

    // Time (UTC, as the C locale writes it), size and attribute letters.
    auto fileLine = [&](int level, const std::string& name, const std::string& details) {
        return Level(level) + name + " : \t" + details + "\r\n";
    };
    const int r = Root();
    // The single-file item comes first, both in the selection lines and in the body. 1700000000 in
    // UTC reads 11/14/23 22:13:20. The read-only b.txt gets the letters RA.
    const std::string expected =
        "\r\n\r\nBrevanolith Profile Report\r\n====== ===== ======= ======\r\n\r\nReport "
        "created on TIME.\r\n\r\nList of source files selected in profile report "
        "test\r\n\r\nThe profile has these directories and files selected:\r\n\r\n+ " +
        Source("one") + "/single.txt\r\n\r\n+ " + Source() + "\r\n\r\n" +
        Heading("File " + Source("one") + "/single.txt") + AncestorLines(Source("one")) + Level(r) +
        "one\r\n" + fileLine(r + 1, "single.txt", "11/14/23 22:13:20 \t6 bytes \tA") +
        Heading("Directory of " + Source()) + AncestorLines(Source()) + Level(r) + "src\r\n" +
        Level(r + 1) + "d\r\n" + Level(r + 2) + "e\r\n" +
        fileLine(r + 3, "b.txt", "11/14/23 23:13:20 \t1 bytes \tRA") +
        fileLine(r + 1, "a.txt", "11/14/23 22:13:20 \t5 bytes \tA") +
        "\r\n\r\nEnd profile report.  Elapsed time: ELAPSED.\r\n\r\n";
    EXPECT_EQ(WithoutRunTimes(ReadTextReport(files_.Host("list.txt"))), expected);
    // 3 files of 5 + 1 + 6 = 12 bytes.
    EXPECT_EQ(run.status.newCopied, (bvxEngineCounter{3, 12}));
}

// Characters that are valid on the host, such as * : and é, are shown as they are. A tab, the byte
// 0xff and DEL are written as backslash escapes.
TEST_F(TextReport, NamesShowTheHostsCharactersWithControlsAndForeignBytesEscaped) {
    WriteFile(Source() + "/st*r:x.txt", "1");
    WriteFile(Source() + "/tab\there.txt", "1");
    WriteFile(Source() + "/bad-\xff.txt", "1");
    WriteFile(Source() + "/del\x7f.txt", "1");
    WriteFile(Source() + "/caf\xc3\xa9.txt", "1");
    Select(Source());
    Report(bvxReportGroup::Compare, bvxReportGroup::OutputText, "names.txt", true);
    ASSERT_EQ(RunReport().status.exitCode, 0);
    const std::string text = ReadTextReport(files_.Host("names.txt"));
    for (const char* shown :
         {"st*r:x.txt : New File", "tab\\there.txt : New File", "bad-\\xff.txt : New File",
          "del\\x7f.txt : New File", "caf\xc3\xa9.txt : New File"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    }
}

TEST_F(TextReport, FileThatCannotBeWrittenOrHasNoNameEndsTheRunWithItsCode) {
    WriteFile(Source() + "/a.txt", "a");
    Select(Source());
    struct Case {
        std::string reportName;
        int output;
        std::uint32_t exitCode;
        const char16_t* message;
    };
    // The exit code for a file that can't be opened also appears in the message, in parentheses.
    const Case cases[] = {
        // A missing folder: the file cannot be made.
        {"missing/compare.txt", bvxReportGroup::OutputText, 3,
         u"Brevanolith couldn't open the report file for writing (3)"},
        {"missing/compare.html", bvxReportGroup::OutputHTML, 3,
         u"Brevanolith couldn't open the report file for writing (3)"},
        // No name at all is a bad parameter before anything is scanned.
        {"", bvxReportGroup::OutputText, 87, u"No report file name set for report"},
    };
    for (const Case& c : cases) {
        // Each case reuses the same profile with only the output kind and the report name changed.
        Report(bvxReportGroup::Compare, c.output, c.reportName);
        const ReportRun run = RunReport();
        EXPECT_EQ(run.status.exitCode, c.exitCode) << c.reportName;
        bool logged = false;
        for (const Entry& entry : run.entries) {
            // The message must be logged at error level, not only be present somewhere in the log.
            logged = logged || (entry.message.find(c.message) != std::u16string::npos &&
                                entry.level == kLevelError);
        }
        EXPECT_TRUE(logged) << c.reportName;
    }
}

} // namespace
