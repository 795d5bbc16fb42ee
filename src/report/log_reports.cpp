/*
 * Reports the list and the comparison as entries in the run's log through LogEntry, one entry per
 * file, and hands each file to the run's counters. The comparison opens with a line for the
 * selection and one line per group of items. It counts new, updated and orphan files in
 * differences_. It ends with the version totals and a summary that depends on that count.
 */
#include "report/log_reports.h"

#include "fs/compare.h"
#include "fs/formatting.h"
#include "log/log.h"
#include "platform/format.h"
#include "profile/backup_profile.h"
#include "profile/file_list.h"
#include "report/texts.h"

void bvxListFilesLog::NewFile(bvxDirectoryEntry& source) {
    LogEntry(kLevelInformation, kTypeInformation, 0, report_texts::kTextSourceFileHeading,
             source.Path(), source.Time());
    CountNew(source);
}

// Works on a copy of the profile's items, so normalising and grouping leave the profile untouched.
// Only the first item of each group that is not excluded gets a "comparing" entry, which names the
// first target, or an empty string when there is none.
int bvxCompareFilesLog::BeforeWalk() {
    differences_ = 0;
    LogEntry(kLevelInformation, kTypeInformation, kAnswerOk, report_texts::kTextComparingSelection);
    bvxFileList items = Profile().backupItems;
    items.normalise();
    items.group();
    const std::u16string target = Profile().targets.empty() ? u"" : Profile().targets.front();
    for (const bvxFileItem& item : items.items()) {
        if (item.startsGroup() && !item.excluded()) {
            LogEntry(kLevelInformation, kTypeInformation, kAnswerOk, report_texts::kTextComparing,
                     item.path, 0, target);
        }
    }
    return 0;
}

void bvxCompareFilesLog::NewFile(bvxDirectoryEntry& source) {
    LogEntry(kLevelInformation, kTypeNew, 0, report_texts::kTextSourceIsNew, source.Path(),
             source.Time());
    ++differences_;
    CountNew(source);
}

// Matching files are counted but not logged when only differences are shown, and they never add to
// differences_.
void bvxCompareFilesLog::MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) {
    if (!Options().JustShowDifferences) {
        LogEntry(kLevelInformation, kTypeMatching, 0, report_texts::kTextSourceMatchesTarget,
                 source.Path(), source.Time(), target.Path(), target.Time());
    }
    CountMatching(source);
}

void bvxCompareFilesLog::UpdateFile(bvxDirectoryEntry& source, bvxDirectoryEntry& target) {
    // Starts as the attributes text, which the switch keeps for AttributesDiffer; the other
    // reasons replace it.
    const char16_t* text = report_texts::kTextAttributesDiffer;
    switch (DifferenceReason(source, target)) {
    case bvxDifference::SourceNewer:
        text = report_texts::kTextSourceIsNewer;
        break;
    case bvxDifference::TargetNewer:
        text = report_texts::kTextTargetIsNewer;
        break;
    case bvxDifference::SizesDiffer:
        text = report_texts::kTextSizesDiffer;
        break;
    case bvxDifference::AttributesDiffer:
        break;
    }
    LogEntry(kLevelInformation, kTypeUpdated, 0, text, source.Path(), source.Time(), target.Path(),
             target.Time());
    ++differences_;
    CountUpdated(source);
}

void bvxCompareFilesLog::OrphanFile(bvxDirectoryEntry& target) {
    // An orphan has no source, so the source path is empty and its time is 0.
    LogEntry(kLevelInformation, kTypeDeleted, 0, report_texts::kTextOrphanFound, {}, 0,
             target.Path(), target.Time());
    ++differences_;
    CountOrphan(target);
}

void bvxCompareFilesLog::AfterWalk() {
    if (VersionTotals versions; TargetVersions(versions)) {
        LogEntry(kLevelInformation, kTypeInformation, 0,
                 platform::FormatMessageText(report_texts::kTextVersionTotals,
                                             {std::u16string(FormatInteger(versions.files)),
                                              std::u16string(FormatInteger(versions.bytes))}),
                 {}, 0, versions.folder);
    }
    // Any difference gives an entry with the count, and none gives the no-differences entry.
    if (differences_ > 0) {
        LogEntry(kLevelInformation, kTypeInformation, kAnswerOk,
                 platform::FormatMessageText(report_texts::kTextDifferencesFound,
                                             {FormatUnsigned(differences_)}));
    } else {
        LogEntry(kLevelInformation, kTypeInformation, kAnswerOk, report_texts::kTextNoDifferences);
    }
}
