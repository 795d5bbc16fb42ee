/*
 * Runs reports inside the test process through ReportTest: the real engine, the log and the report
 * writers. It reads back either the log entries a run produced or the HTML page it wrote. Compare
 * and list reports into the log are checked entry by entry: type, level, message and the last
 * names of source and target. HTML pages are checked for escaping of hostile names,
 * well-formedness by xmllint, shaded row bands, the all-match row, and stopping at the size limit
 * with their own exit code.
 */
#include "report/html_reports.h"
#include "report/report_support.h"

#include <cstdio>
#include <map>

namespace {

using namespace reporttest;

// The default modification time that WriteFile gives. Adding 100 seconds makes one side of a pair
// newer.
constexpr std::int64_t kTime = 1700000000;

std::string Utf8(std::u16string_view text) {
    return platform::TextToUtf8(text);
}

// The last name of a program path.
std::string LastName(std::u16string_view path) {
    // Program paths use backslashes. When there is none, find_last_of gives npos, and npos + 1
    // wraps to 0, so the whole path is kept: "a.txt" stays "a.txt", while "x\\y\\a.txt" gives
    // "a.txt".
    return Utf8(path.substr(path.find_last_of(u'\\') + 1));
}

// What xmllint says of a file: empty when it is well-formed XML.
std::string XmlProblems(const std::string& host) {
    // Standard error is folded into the output, since that is where xmllint reports problems.
    const std::string command = "xmllint --noout '" + host + "' 2>&1";
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            output += buffer;
        }
        // A failed xmllint that printed nothing still counts as a problem, so the page's check
        // fails instead of passing silently.
        if (::pclose(pipe) != 0 && output.empty()) {
            output = "xmllint failed";
        }
    }
    return output;
}

class LogAndHtmlReport : public ReportTest {};

// One pair per outcome: new, matching, source newer, target newer, sizes differ, and a target-only
// orphan.
TEST_F(LogAndHtmlReport, CompareIntoTheLogWritesAnEntryPerFileAndTheCount) {
    const std::string dst = Target() + "/src";
    WriteFile(Source() + "/new.txt", "new");
    WriteFile(Source() + "/same.txt", "same");
    WriteFile(dst + "/same.txt", "same");
    WriteFile(Source() + "/newer.txt", "v2", kTime + 100);
    WriteFile(dst + "/newer.txt", "v1");
    WriteFile(Source() + "/older.txt", "v1");
    WriteFile(dst + "/older.txt", "v2", kTime + 100);
    // The times are equal, so only the sizes differ: 6 bytes against 5.
    WriteFile(Source() + "/size.txt", "longer");
    WriteFile(dst + "/size.txt", "short");
    WriteFile(dst + "/orphan.txt", "orphan");
    Select(Source());
    Report(bvxReportGroup::Compare, bvxReportGroup::OutputLog, "");
    ReportRun run = RunReport();
    ASSERT_EQ(run.status.exitCode, 0);

    std::vector<std::string> seen;
    for (const Entry& entry : run.entries) {
        // The run's start and end entries carry no comparison, so they are left out.
        if (entry.message.starts_with(u"Starting") || entry.message.starts_with(u"End of")) {
            continue;
        }
        EXPECT_EQ(entry.level, kLevelInformation);
        // An entry without a path contributes an empty name on its side of the "|".
        const std::string source = entry.source.empty() ? "" : LastName(entry.source);
        const std::string target = entry.target.empty() ? "" : LastName(entry.target);
        seen.push_back(std::to_string(entry.type) + " " + Utf8(entry.message) + " " + source + "|" +
                       target);
    }
    // The order is the one the engine writes, not alphabetical. The types are 3 for new, 5 for
    // each kind of update, 6 for an orphan, 4 for matching, and 0 for headings and the count. The
    // five differences are every pair except same.txt.
    const std::vector<std::string> expected = {
        "0 Comparing differences between the following files and directories:\n |",
        "0 Comparing:\n src|tgt",
        "3 The source file is new. new.txt|",
        "5 The source file is newer than the target file. newer.txt|newer.txt",
        "5 The target file is newer than the source file. older.txt|older.txt",
        "6 The target file is an orphan. |orphan.txt",
        "4 The source file matches the target file. same.txt|same.txt",
        "5 Files sizes differ.\n size.txt|size.txt",
        "0 Found 5 differences.\n |",
    };
    EXPECT_EQ(seen, expected);

    // Without differences, and with the matching files left out.
    fs::remove_all(Target());
    // Copying with the source times makes all five pairs match. Removing the target drops the
    // orphan.
    fs::create_directories(dst);
    for (const char* name : {"new.txt", "same.txt", "newer.txt", "older.txt", "size.txt"}) {
        fs::copy_file(Source() + "/" + name, dst + "/" + name);
        fs::last_write_time(dst + "/" + name, fs::last_write_time(Source() + "/" + name));
    }
    // With matches hidden, no matching entry appears and the log says there are no differences.
    // The status still counts the 5 matching files.
    profile_.reportOptions.JustShowDifferences = true;
    run = RunReport();
    ASSERT_EQ(run.status.exitCode, 0);
    int matching = 0;
    bool none = false;
    for (const Entry& entry : run.entries) {
        matching += entry.type == kTypeMatching;
        none = none || entry.message == u"No differences found.\n";
    }
    EXPECT_EQ(matching, 0);
    EXPECT_TRUE(none);
    EXPECT_EQ(run.status.matchingDone.files, 5);
}

// Only sources are listed, so the profile needs no target.
TEST_F(LogAndHtmlReport, ListIntoTheLogNamesEverySourceFile) {
    WriteFile(Source() + "/a.txt", "a");
    WriteFile(Source() + "/d/b.txt", "bb");
    Select(Source());
    profile_.targets.clear();
    Report(bvxReportGroup::FileList, bvxReportGroup::OutputLog, "");
    const ReportRun run = RunReport();
    ASSERT_EQ(run.status.exitCode, 0);
    std::vector<std::string> listed;
    for (const Entry& entry : run.entries) {
        if (entry.message == u"Source file:\n") {
            listed.push_back(LastName(entry.source));
        }
    }
    // The file in the subfolder is listed before the file of its parent folder.
    EXPECT_EQ(listed, (std::vector<std::string>{"b.txt", "a.txt"}));
    // 2 files of 1 and 2 bytes, so 3 bytes in all.
    EXPECT_EQ(run.status.newCopied, (bvxEngineCounter{2, 3}));
}

// Names that would be markup, a script, control characters, a byte that is
// not UTF-8 and a very long path: the page stays well-formed, shows each
// name by the host's characters, and holds no markup of its own making.
TEST_F(LogAndHtmlReport, PagesAreWellFormedAndShowHostileNamesAsText) {
    const std::string dst = Target() + "/src";
    const std::vector<std::string> names = {"<img src=x onerror=alert(1)>.txt",
                                            "a&b.txt",
                                            "quote\"s.txt",
                                            "it's.txt",
                                            "esc\x1b[2J.txt",
                                            "bad-\xff.txt",
                                            "<b>bold</b>"};
    for (const std::string& name : names) {
        WriteFile(Source() + "/" + name, "x");
    }
    std::string deep = Source();
    // The folder chain grows until the path is more than 300 characters longer than the source.
    while (deep.size() < Source().size() + 300) {
        deep += "/folder-with-a-long-name";
    }
    WriteFile(deep + "/leaf.txt", "leaf");
    // a&b.txt differs on the target, and the orphan with markup exists only there, so the compare
    // page must show both.
    WriteFile(dst + "/a&b.txt", "changed");
    WriteFile(dst + "/orphan <i>.txt", "o");
    Select(Source());

    // Each name as the page must show it. The five markup characters become entities. The control
    // byte and the non-UTF-8 byte become backslash-x text.
    const std::vector<std::string> shown = {"&lt;img src=x onerror=alert(1)&gt;.txt",
                                            "a&amp;b.txt",
                                            "quote&quot;s.txt",
                                            "it&#39;s.txt",
                                            "esc\\x1b[2J.txt",
                                            "bad-\\xff.txt",
                                            "orphan &lt;i&gt;.txt",
                                            "leaf.txt"};
    for (const int type : {bvxReportGroup::FileList, bvxReportGroup::Compare}) {
        const std::string page = type == bvxReportGroup::FileList ? "list.html" : "compare.html";
        Report(type, bvxReportGroup::OutputHTML, page);
        ASSERT_EQ(RunReport().status.exitCode, 0);
        EXPECT_EQ(XmlProblems(files_.Host(page)), "") << page;
        const std::string html = testsupport::ReadHostFile(files_.Host(page));
        for (const std::string& name : shown) {
            // The orphan exists only in the target, and a file list shows only sources.
            if (type == bvxReportGroup::FileList && name.starts_with("orphan")) {
                continue;
            }
            EXPECT_NE(html.find(name), std::string::npos) << page << ": " << name;
        }
        // None of the raw forms may appear anywhere in either page.
        for (const char* markup : {"<img", "<b>bold", "<i>", "\x1b", "\xff"}) {
            EXPECT_EQ(html.find(markup), std::string::npos) << page << ": " << markup;
        }
        EXPECT_TRUE(html.ends_with("</html>\n") || html.ends_with("</html>\n\n")) << page;
    }
}

// Four identical pairs. With differences only, the item yields the header row and one "All Files
// Match" row of class even.
TEST_F(LogAndHtmlReport, CompareRowsAreBandedAndAnItemWhoseFilesAllMatchSaysSo) {
    for (const char* name : {"a", "b", "c", "d"}) {
        WriteFile(Source() + "/" + name, name);
        WriteFile(Target() + "/src/" + name, name);
    }
    Select(Source());
    Report(bvxReportGroup::Compare, bvxReportGroup::OutputHTML, "same.html", true);
    ASSERT_EQ(RunReport().status.exitCode, 0);
    std::string html = testsupport::ReadHostFile(files_.Host("same.html"));
    EXPECT_NE(html.find("<tr class=\"header\"><td>Name</td><td>Compare</td></tr>\n<tr "
                        "class=\"even\"><td><b>&lt; All Files Match &gt;</b></td><td></td></tr>\n"
                        "</table>\n"),
              std::string::npos)
        << html;

    // All shown: no such row, and rows shaded in bands of three.
    profile_.reportOptions.JustShowDifferences = false;
    ASSERT_EQ(RunReport().status.exitCode, 0);
    html = testsupport::ReadHostFile(files_.Host("same.html"));
    EXPECT_EQ(html.find("All Files Match"), std::string::npos);
    std::vector<std::string> classes;
    for (std::size_t at = html.find("<tr class=\""); at != std::string::npos;
         at = html.find("<tr class=\"", at + 1)) {
        // 11 is the length of <tr class=", so begin points at the class name.
        const std::size_t begin = at + 11;
        classes.push_back(html.substr(begin, html.find('"', begin) - begin));
    }
    ASSERT_GE(classes.size(), 4u);
    // The last four rows are the files: after the folders above them.
    const std::vector<std::string> last(classes.end() - 4, classes.end());
    // classes starts with the header row and ends with the four file rows, so size - 5 is the
    // number of folder rows. The rows after the header are counted from 0, and shading changes
    // every three rows: i % 6 < 3 gives "even matching". With 2 folder rows, the files sit at 2 to
    // 5, giving even, then three plain.
    std::size_t folders = classes.size() - 5;
    std::vector<std::string> bands;
    for (std::size_t i = folders; i < folders + 4; ++i) {
        bands.push_back(i % 6 < 3 ? "even matching" : " matching");
    }
    EXPECT_EQ(last, bands);
}

TEST_F(LogAndHtmlReport, PageThatReachesItsLimitStopsWellFormedWithItsOwnExitCode) {
    // Long names, many folders: the size is checked at folder boundaries.
    const std::string name(240, 'n');
    for (int folder = 0; folder < 100; ++folder) {
        for (int file = 0; file < 60; ++file) {
            WriteFile(Source() + "/folder" + std::to_string(folder) + "/" + name +
                          std::to_string(file),
                      "x");
        }
    }
    Select(Source());
    // With no colours set, the page must carry the default colour of each status class, as checked
    // below.
    SetReportColors({});
    Report(bvxReportGroup::Compare, bvxReportGroup::OutputHTML, "big.html");
    const ReportRun run = RunReport();
    EXPECT_EQ(run.status.exitCode, kExitReportTooLarge);
    const std::string page = files_.Host("big.html");
    EXPECT_EQ(XmlProblems(page), "");
    const std::string html = testsupport::ReadHostFile(page);
    // 1572864 is 1.5 × 1048576. The page passes that limit by less than 200000 bytes, because it
    // stops only after the folder that crossed it.
    EXPECT_GT(html.size(), 1572864u);
    EXPECT_LT(html.size(), 1572864u + 200000u);
    EXPECT_NE(html.find("&lt; Warning: This report is incomplete. &gt;"), std::string::npos);
    // In the user's digit grouping.
    EXPECT_TRUE(std::regex_search(html, std::regex("greater than 1.?572.?864 bytes long")));
    EXPECT_TRUE(html.ends_with("</body>\n</html>\n"));
    // The default colours of the status classes.
    EXPECT_NE(html.find(".matching \t\t{ color:#0000ff }\n.update \t\t{ color:#804000 }\n"
                        ".orphan \t\t{ color:#ff0000 }\n.new \t\t\t{ color:#008000 }\n"),
              std::string::npos);
    // The too-large message must also reach the log at error level, not only show on the page.
    bool logged = false;
    for (const Entry& entry : run.entries) {
        logged =
            logged || (entry.message.starts_with(u"The HTML report being created is too large") &&
                       entry.level == kLevelError);
    }
    EXPECT_TRUE(logged);
}

} // namespace
