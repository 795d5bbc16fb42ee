// Reports: what a run would do, written before anything is copied. A report
// run scans and counts like a backup, then walks the trees once more with one
// of the writers here instead of deleting and copying: a list of the files
// selected, or a comparison of each source file with its target, written as
// text, as an HTML page or into the run's log.
//
// A report never changes the source or the target, and never asks anything
// itself: its failures are logged, and the log decides who hears of them.
// Names come from other people's disks; a report shows them with the host's
// own printable characters, control characters and bytes that are not UTF-8
// escaped, so a name can neither break a line of the text nor the markup of
// the page.
#pragma once

#include "engine/engine_status.h"
#include "engine/file_arbeiter.h"
#include "platform/clock.h"
#include "platform/errors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class bvxBackupProfile;
class bvxReportGroup;

// A program path as a report shows it: the host path, escaped.
std::u16string ReportPath(std::u16string_view path);
// A file or folder name as a report shows it, escaped.
std::u16string ReportName(std::u16string_view name);
// The same, appended to out.
void AppendReportName(std::u16string& out, std::u16string_view name);
// Text for an HTML page: what would be markup (& < > " ') as references.
std::u16string HtmlEscaped(std::u16string_view text);

// Whether a report file name stands for standard output: "CON" (the
// console's name in profiles written elsewhere) or /dev/stdout.
bool IsStandardOutputName(std::u16string_view path);

// The folders and the file a report has put on its page, one name per level
// from the tree's root, so that each line or row can be placed under the
// folders already shown and only the missing ones are added.
class bvxReportPagePath {
public:
    // Forgets the page: the next entry brings its whole path.
    void Clear();
    // The names from the root down to the entry: a source entry's own, or
    // for a target entry, the source root's below which the target root
    // stands in. sourceRoot may be empty (not valid).
    void SetRoots(const bvxDirectoryEntry& sourceRoot, const bvxDirectoryEntry& targetRoot);
    // Puts the entry on the page; returns the level from which its path is
    // new there (its folders from that level down, then the entry itself).
    // The page then holds the entry's path, readable through Names().
    std::size_t Place(const bvxDirectoryEntry& entry, bool targetSide);
    // Takes the names as already shown (the lines above an item's contents).
    void Assume(std::vector<std::u16string> names);
    const std::vector<std::u16string>& Names() const { return names_; }

private:
    void ChainOf(const bvxDirectoryEntry& entry, bool targetSide,
                 std::vector<std::u16string>& chain) const;

    std::vector<std::u16string> names_;
    std::vector<std::u16string> sourceRootChain_;
    std::size_t targetRootDepth_ = 0;
    bool haveTargetRoot_ = false;
    // The folder of the last entry placed, whose path is on the page: its
    // next files need no climb.
    const void* lastParent_ = nullptr;
    bool lastTargetSide_ = false;
    std::size_t lastParentLength_ = 0;
};

// The base of every report writer: the run it writes for, and what all of
// them share (the profile's name, the selection, counting, the log entries).
class bvxReportWriter : public bvxFileArbeiter {
public:
    bvxReportWriter(bvxBrevanolithEngineForWorker& engineRun, const bvxReportGroup& options,
                    std::u16string path);
    // Hands on the matching files counted last.
    ~bvxReportWriter() override;

protected:
    bvxBrevanolithEngineForWorker& Run() { return run_; }
    const bvxReportGroup& Options() const { return options_; }
    const std::u16string& Path() const { return path_; }
    bvxBackupProfile& Profile();
    // The profile's path, or its title when it has none, as shown.
    std::u16string ProfileName();
    // The local time when the report was begun.
    platform::FileTime CreationTime() const;
    std::int64_t ElapsedSeconds() const;

    // The selected items, normalised and grouped: each as "+ path" or
    // "- path", with whether it starts a group.
    struct SelectionLine {
        bool startsGroup = false;
        std::u16string text;
    };
    std::vector<SelectionLine> Selection();

    // The report's totals, which the run's end summary shows.
    void CountNew(const bvxDirectoryEntry& source);
    void CountMatching(const bvxDirectoryEntry& source);
    void CountUpdated(const bvxDirectoryEntry& source);
    void CountOrphan(const bvxDirectoryEntry& target);

    // The versions folder of the target being compared with: its path and
    // what it holds; false when there is none (or the report lists sources
    // only).
    struct VersionTotals {
        std::u16string folder;
        std::int64_t files = 0;
        std::int64_t bytes = 0;
    };
    bool TargetVersions(VersionTotals& totals);

    // A log entry written whatever the log's options say.
    void LogEntry(int level, int type, std::uint32_t buttons, std::u16string_view message,
                  std::u16string_view sourcePath = {}, platform::FileTime sourceTime = 0,
                  std::u16string_view targetPath = {}, platform::FileTime targetTime = 0);
    // The report file could not be opened (code 0: it has no name), or
    // written: logged, and the run ends with the code.
    void FailToOpen(platform::ErrorCode code);
    void FailToWrite(platform::ErrorCode code);
    // A report file that is the profile, the run's log, or a source or
    // target item would destroy it: logged, and the run ends with 87. True
    // then.
    bool RefusesReportPath();

private:
    void FlushMatching();

    bvxBrevanolithEngineForWorker& run_;
    const bvxReportGroup& options_;
    std::u16string path_;
    // Matching files are the bulk of a comparison: they reach the run's
    // status in batches, as the counting walk's do.
    bvxCounterBatch pendingMatching_;
};

// The level of a line: ". " once per level below the root.
std::u16string Indentation(std::size_t level);
