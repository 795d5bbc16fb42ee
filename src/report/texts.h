// The reports' own texts: the lines of the text reports, the log entries of
// the log reports and the page pieces of the HTML reports.
#pragma once

#include "fs/naming_texts.h"

namespace report_texts {

// Text reports.
inline constexpr char16_t kListTitle[] = u"Brevanolith Profile Report\r\n";
// The text report lines end in \r\n, while the log entries below end in \n alone and the HTML
// pieces in \n. This underline ends with an empty line that sets the title block apart from what
// follows.
inline constexpr char16_t kListTitleUnderline[] = u"====== ===== ======= ======\r\n\r\n";
inline constexpr char16_t kCompareTitle[] = u"Brevanolith Profile File Compare\r\n";
inline constexpr char16_t kCompareTitleUnderline[] = u"====== ===== ======= ==== =======\r\n\r\n";
// Inserts use the %n!s! form: numbered from 1, with the type between the exclamation marks. Here
// the single insert is the creation time, taken as a string.
inline constexpr char16_t kCreatedOn[] = u"Report created on %1!s!.\r\n\r\n";
inline constexpr char16_t kListOfProfile[] =
    u"List of source files selected in profile %1!s!\r\n\r\n";
inline constexpr char16_t kCompareOfProfile[] =
    u"Report compares source and target files selected in the profile %1!s!\r\n";
// Neither this text nor kAllFiles carries a line ending, unlike the lines around them. Whatever
// places them must supply its own line break.
inline constexpr char16_t kJustDifferences[] =
    u"Just differences between the source and target files are reported.";
inline constexpr char16_t kAllFiles[] = u"All source and target files are reported.";
inline constexpr char16_t kSelectionHeading[] =
    u"The profile has these directories and files selected:\r\n";
// This heading and kDirectoryHeading end without a line break. The line that follows them is left
// to the code that writes the listing.
inline constexpr char16_t kFileHeading[] = u"File %1!s!";
inline constexpr char16_t kDirectoryHeading[] = u"Directory of %1!s!";
inline constexpr char16_t kAllFilesMatch[] = u"< All files match >\r\n";
// Both ending texts open with two line breaks, which leave an empty line after the last entry of
// the listing. Their one insert is the elapsed time, passed as text.
inline constexpr char16_t kListEnd[] = u"\r\n\r\nEnd profile report.  Elapsed time: %1!s!.\r\n\r\n";
inline constexpr char16_t kCompareEnd[] =
    u"\r\n\r\nEnd profile source and target compare.  Elapsed time: %1!s!.\r\n\r\n";

// The status of a file in the full compare report.
inline constexpr char16_t kLineNewSource[] = u"New source file";
// These are the long status words of the full compare report. kLineMatching and kMatching hold the
// same words but are separate arrays, so rewording one leaves the other unchanged.
inline constexpr char16_t kLineMatching[] = u"Matching";
inline constexpr char16_t kLineSourceNewer[] = u"Source file is newer";
inline constexpr char16_t kLineTargetNewer[] = u"Target file is newer";
inline constexpr char16_t kLineAttributesDiffer[] = u"File attributes differ";
inline constexpr char16_t kLineSizesDiffer[] = u"File sizes differ";
inline constexpr char16_t kLineOrphan[] = u"No Source file (Orphan)";

// The status of a file in the differences report and the HTML compare.
inline constexpr char16_t kNewFile[] = u"New File";
inline constexpr char16_t kMatching[] = u"Matching";
inline constexpr char16_t kSourceNewer[] = u"Source Newer";
inline constexpr char16_t kTargetNewer[] = u"Target Newer";
inline constexpr char16_t kAttributesDiffer[] = u"File attributes differ";
inline constexpr char16_t kSizesDiffer[] = u"File sizes differ";
inline constexpr char16_t kOrphan[] = u"No Source (Orphan)";

// Log entries.
// The outcomes of a comparison are the comparison's own.
using ::kTextOrphanFound;
using ::kTextSourceIsNew;
using ::kTextSourceIsNewer;
using ::kTextSourceMatchesTarget;
using ::kTextTargetIsNewer;
// A log entry ends in \n only, not in the \r\n of the text report.
inline constexpr char16_t kTextSourceFileHeading[] = u"Source file:\n";
inline constexpr char16_t kTextSizesDiffer[] = u"Files sizes differ.\n";
inline constexpr char16_t kTextAttributesDiffer[] = u"File attributes differ.\n";
inline constexpr char16_t kTextComparingSelection[] =
    u"Comparing differences between the following files and directories:\n";
inline constexpr char16_t kTextComparing[] = u"Comparing:\n";
inline constexpr char16_t kTextNoDifferences[] = u"No differences found.\n";
// The count is a string insert (!s!), so the number reaches this text already formatted.
inline constexpr char16_t kTextDifferencesFound[] = u"Found %1!s! differences.\n";
// There are three inserts: %1 is the numeric error code (!d!), %2 the error's text and %3 the
// report file name. The adjacent literals are joined into one string.
inline constexpr char16_t kTextReportNotOpened[] =
    u"Brevanolith couldn't open the report file for writing (%1!d!):  %2!s!\nReport file name: "
    u"%3!s!";
inline constexpr char16_t kTextReportNotWritten[] =
    u"Brevanolith couldn't write to the report file (%1!d!):  %2!s!\nReport file name: %3!s!";
inline constexpr char16_t kBlankReportName[] = u"< Report file name is blank. >";
// What a report file name may not be, and why.
inline constexpr char16_t kReportNameTaken[] =
    u"Brevanolith won't write the report over %1!s!; give the report a name of its own.\nReport "
    u"file name: %2!s!";
// This text and the three after it are each worded to complete the sentence of kReportNameTaken at
// its %1. For example, "won't write the report over the run's log".
inline constexpr char16_t kTakenByProfile[] = u"the profile";
inline constexpr char16_t kTakenByLog[] = u"the run's log";
inline constexpr char16_t kTakenBySource[] = u"a source item";
inline constexpr char16_t kTakenByTarget[] = u"a target item";
// The inserts appear out of order: %2, the byte limit, comes before %1, the file name. Arguments
// are passed by number, so the file name goes first.
inline constexpr char16_t kTextHtmlReportTooLarge[] =
    u"The HTML report being created is too large (greater than %2!s! bytes long).\nUse either "
    u"the log file or the text file format options when creating big reports.\n\nHTML report "
    u"file: %1!s!\n";

// HTML pages. The pieces are those of the page as it was first drawn, made
// well-formed: the head holds the style sheet, no paragraph is left open, a
// table is closed only when one was opened, and the warning of a report cut
// short is a block of its own before the usual ending.
inline constexpr char16_t kHtmlDocumentStart[] =
    u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
    u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
    u"<html xmlns=\"http://www.w3.org/1999/xhtml\">\n";
// This piece comes after kHtmlDocumentStart. %1 is the charset name and %2 goes into the title.
// The <style> element is left open for kTextHtmlListStyle, and kTextHtmlListStart closes it.
inline constexpr char16_t kTextHtmlListHead[] =
    u"<head>\n\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1!s!\" />"
    u"\n\t<title>Brevanolith Report on %2!s!</title>\n<style type=\"text/css\">\n";
// This piece has no inserts: its percent signs are CSS lengths. The classes it defines are used by
// the rows below: .r aligns right, .c centres, .even shades banded rows and .directory sets folder
// names in bold.
inline constexpr char16_t kTextHtmlListStyle[] =
    u"BODY \t\t{ FONT-SIZE: 0.75em; MARGIN: 2% 10% 10%; COLOR: #000000; FONT-FAMILY: 'verdana', "
    u"'andale mono','courier new',monospace; BACKGROUND-COLOR: #ffffff }\n"
    u"H3 \t \t\t{ FONT-WEIGHT: bold; FONT-SIZE: 1.75em; COLOR: #ff9900; FONT-FAMILY: arial, "
    u"san-serif }\n"
    u".r\t\t\t{ text-align: right; }\n"
    u".c\t\t\t{ text-align: center; }\n"
    u"PRE  \t\t{ MARGIN: 10px 10px 20px; COLOR: #0066cc; FONT-SIZE: 1.0em; FONT-FAMILY: 'andale "
    u"mono','courier new',monospace }\n"
    u".list \t\t{ BORDER-COLLAPSE: collapse; border-spacing: 0 }\n"
    u".list TD \t{ PADDING-RIGHT: 5px; PADDING-LEFT: 5px; PADDING-BOTTOM: 5px; PADDING-TOP: 5px; "
    u"FONT-SIZE: 0.8em; FONT-FAMILY: 'andale mono','courier new',monospace }\n"
    u".list .directory { FONT-WEIGHT: bold }\n"
    u"TABLE \t\t{ MARGIN-BOTTOM: 20px; WIDTH: 100% }\n"
    u"TD \t\t\t{ BORDER-BOTTOM: #cccccc 1px solid; WHITE-SPACE: nowrap }\n"
    u"TABLE .header { FONT-WEIGHT: bold }\n"
    u".even \t\t{ BACKGROUND-COLOR: #eeeeee }\n"
    u".title \t\t{ FONT-WEIGHT: bold }\n"
    u".footer \t{ TEXT-ALIGN: right }\n";
// This piece closes the style and head and opens the body. %1 is the creation time and %2 the
// profile. It leaves <pre> open for the selection lines, which kTextHtmlListSelectionEnd then
// closes.
inline constexpr char16_t kTextHtmlListStart[] =
    u"</style>\n</head>\n<body>\n<h3>Brevanolith Profile Report</h3>\n<div>Report created on "
    u"%1!s!.</div>\n<div>List of source files selected in profile %2!s!.</div>\n<p><b>The "
    u"profile has these directories and files selected:</b>\n<pre>\n";
inline constexpr char16_t kTextHtmlListSelectionEnd[] = u"</pre>\n</p>\n";
// This piece and kTextHtmlListFolderTable each open a three-column table with its header row and
// leave the table open for rows. kTextHtmlTableEnd closes it.
inline constexpr char16_t kTextHtmlListFileTable[] =
    u"<div class=\"list title\">File %1!s!</div>\n<table class=\"list\">\n<tr "
    u"class=\"header\"><td>Name</td><td class=\"c\">Time</td><td class=\"r\">Bytes</td></tr>\n";
inline constexpr char16_t kTextHtmlListFolderTable[] =
    u"<div class=\"list title\">Directory of %1!s!</div>\n<table class=\"list\">\n<tr "
    u"class=\"header\"><td>Name</td><td class=\"c\">Time</td><td class=\"r\">Bytes</td></tr>\n";
// %1 and %2 run together in the name cell with nothing between them. The two empty cells fill the
// Time and Bytes columns of the header. The banded form differs only by class "even".
inline constexpr char16_t kTextHtmlListFolderRowBanded[] =
    u"<tr class=\"even\"><td class=\"directory\">%1!s!%2!s!</td><td></td><td></td></tr>\n";
inline constexpr char16_t kTextHtmlListFolderRow[] =
    u"<tr><td class=\"directory\">%1!s!%2!s!</td><td></td><td></td></tr>\n";
// Four inserts fill three cells: %1 and %2 the name cell, %3 the centred time and %4 the
// right-aligned byte count.
inline constexpr char16_t kTextHtmlListFileRowBanded[] =
    u"<tr class=\"even\"><td>%1!s!%2!s!</td><td class=\"c\">%3!s!</td><td "
    u"class=\"r\">%4!s!</td></tr>\n";
inline constexpr char16_t kTextHtmlListFileRow[] =
    u"<tr><td>%1!s!%2!s!</td><td class=\"c\">%3!s!</td><td class=\"r\">%4!s!</td></tr>\n";
inline constexpr char16_t kTextHtmlListEnd[] =
    u"<p class=\"footer\">\nEnd profile report.  Elapsed time: %1!s!.\n</p>\n</body>\n</html>\n\n";
inline constexpr char16_t kTextHtmlTableEnd[] = u"</table>\n";
// %1 is the byte limit. Angle brackets are written as &lt; and &gt; so the page shows them rather
// than reading them as markup. The class "even" gives the block the shaded background of banded
// rows.
inline constexpr char16_t kTextHtmlIncomplete[] =
    u"<div class=\"even\">\n<h3>&lt; Warning: This report is incomplete. &gt;</h3>\n<p>\nThe "
    u"HTML file for this report is too large to be able to continue (greater than %1!s! bytes "
    u"long).<br />\nUse either the log file or the text file format options when creating big "
    u"reports.<br />\n</p>\n</div>\n";
// The compare head takes the same two inserts as the list head: the charset and the title's text.
// It too leaves <style> open.
inline constexpr char16_t kTextHtmlCompareHead[] =
    u"<head>\n    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1!s!\" />\n"
    u"    <title>Brevanolith Compare %2!s!</title>\n<style type=\"text/css\">\n";
// These are the list styles again in lower case, without .r and .c. The compare rows use neither
// class.
inline constexpr char16_t kTextHtmlCompareStyle[] =
    u"body\t\t\t{ background-color:#FFFFFF; margin:10%; margin-top:2%; font-family:'verdana', "
    u"'andale mono','courier new',monospace; font-size:0.75em; color:#000000; }\n"
    u"h3\t\t\t\t{ font-family:arial, san-serif; font-size:1.75em; font-weight:bold; "
    u"color:#FF9900; }\n"
    u"pre\t\t\t\t{ font-family:'andale mono','courier new',monospace; font-size:1.0em; "
    u"margin:10px; margin-bottom:20px; color:#0066CC; }\n"
    u".list\t\t\t{ border-collapse: collapse; border-spacing: 0; }\n"
    u".list td\t\t{ font-family:'andale mono','courier new',monospace; font-size:0.8em; "
    u"padding:5px; }\n"
    u".list .directory{ font-weight:bold; }\n"
    u"table\t\t\t{ width:100%; margin-bottom:20px; }\n"
    u"td\t\t\t\t{ white-space:nowrap; border-bottom:1px #CCCCCC solid; }\n"
    u"table .header\t{ font-weight:bold; }\n"
    u".even\t\t\t{ background-color:#EEEEEE; }\n"
    u".title\t\t\t{ font-weight:bold; }\n"
    u".footer\t\t\t{ text-align:right; }\n";
// Each colour insert follows a '#', so it must be bare hex digits. For example, FF0000 gives
// "color:#FF0000". The four classes are meant for the class inserts of the compare rows.
inline constexpr char16_t kTextHtmlCompareColors[] =
    u".matching \t\t{ color:#%1!s! }\n.update \t\t{ color:#%2!s! }\n.orphan \t\t{ color:#%3!s! "
    u"}\n.new \t\t\t{ color:#%4!s! }\n";
// This piece closes the style and head. %1 is the creation time, %2 the profile and %3 a line of
// its own in a div. <pre> is left open for the selection.
inline constexpr char16_t kTextHtmlCompareStart[] =
    u"</style></head>\n<body>\n<h3>Brevanolith Profile File Compare</h3>\n<div>Report created "
    u"on %1!s!.</div>\n<div>Report compares source and target files selected in the profile "
    u"%2!s!</div>\n<div>%3!s!</div>\n<p><b>The profile has these directories and files "
    u"selected:</b>\n<pre>\n";
inline constexpr char16_t kTextHtmlCompareSelectionEnd[] = u"</pre>\n</p>\n";
// Compare tables have two columns, Name and Compare. Each opens a table that
// kTextHtmlCompareTableEnd closes.
inline constexpr char16_t kTextHtmlCompareFolderTable[] =
    u"<div class=\"list title\">Directory of %1!s!</div>\n<table class=\"list\">\n<tr "
    u"class=\"header\"><td>Name</td><td>Compare</td></tr>\n";
inline constexpr char16_t kTextHtmlCompareFileTable[] =
    u"<div class=\"list title\">File %1!s!</div>\n<table class=\"list\">\n<tr "
    u"class=\"header\"><td>Name</td><td>Compare</td></tr>\n";
// %1 is a class for the whole row. %2 and %3 join in the name cell, and the compare cell holds
// only a space.
inline constexpr char16_t kTextHtmlCompareFolderRow[] =
    u"<tr class=\"%1!s!\"><td class=\"directory\">%2!s!%3!s!</td><td> </td></tr>\n";
// %1 and %2 are two class names separated by a space. A row can therefore be both banded and
// coloured, for example class="even orphan". %5 holds the status text.
inline constexpr char16_t kTextHtmlCompareFileRow[] =
    u"<tr class=\"%1!s! %2!s!\"><td>%3!s!%4!s!</td><td>%5!s!</td></tr>\n";
inline constexpr char16_t kTextHtmlCompareTableEnd[] = u"</table>\n";
inline constexpr char16_t kTextHtmlCompareEnd[] =
    u"<p class=\"footer\">\nEnd profile source and target compare.  Elapsed time: "
    u"%1!s!.\n</p>\n</body>\n</html>\n";
// The versions folder of the target, which a report shows as one line of totals.
inline constexpr char16_t kVersionTotals[] =
    u"\r\nEarlier versions: the versions folder %1!s! holds %2!s! files for %3!s! bytes.\r\n";
// This is the HTML form of kVersionTotals, set as a right-aligned footer paragraph. It keeps the
// same three inserts: folder, file count and byte count.
inline constexpr char16_t kTextHtmlVersionTotals[] =
    u"<p class=\"footer\">\nEarlier versions: the versions folder %1!s! holds %2!s! files for "
    u"%3!s! bytes.\n</p>\n";
// The log form drops the folder and has no line ending, so its inserts are numbered %1 for files
// and %2 for bytes.
inline constexpr char16_t kTextVersionTotals[] =
    u"Earlier versions: the versions folder holds %1!s! files for %2!s! bytes.";
// Two cells match the two columns of the compare table. The angle brackets are escaped as
// entities.
inline constexpr char16_t kTextHtmlAllFilesMatch[] =
    u"<tr class=\"even\"><td><b>&lt; All Files Match &gt;</b></td><td></td></tr>\n";

} // namespace report_texts
