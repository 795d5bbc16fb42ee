/*
 * Fills in the log's file fields from a copier event, routes it to the matching log operation, and
 * returns that operation's answer.
 */
#include "engine/file_copier_log.h"

#include "log/log.h"

std::uint32_t ReportCopierEventToLog(bvxLog& log, const bvxCopierEvent& event) {
    bvxLogFiles files;
    // Each time is carried only together with a non-empty path; otherwise the field keeps its
    // default.
    if (!event.sourcePath.empty()) {
        files.sourcePath = event.sourcePath;
        files.sourceTime = event.sourceTime;
    }
    if (!event.targetPath.empty()) {
        files.targetPath = event.targetPath;
        files.targetTime = event.targetTime;
    }
    // Events are recognised by number alone, so a copy of a table entry still matches.
    if (event.number == log_events::kOverwriteNewer.number) {
        return log.AskOverwriteNewer(event.sourcePath, event.sourceTime, event.targetPath,
                                     event.targetTime, files, event.buttons);
    }
    if (event.number == log_events::kOverwriteReadOnly.number) {
        return log.AskOverwriteReadOnly(files, event.buttons);
    }
    // The copier's warnings that a run stops asking about once answered with
    // "OK & Ignore".
    static constexpr const bvxLogEvent* kSilenceable[] = {
        &log_events::kCompressionNotSet,     &log_events::kSparseNotSet,
        &log_events::kReparsePointNotCopied, &log_events::kCompressionNotCleared,
        &log_events::kEncryptionNotSet,      &log_events::kEncryptionNotCleared,
    };
    for (const bvxLogEvent* silenceable : kSilenceable) {
        if (silenceable->number == event.number) {
            // The table's own entry is passed on, with the event's code and the log's text for
            // that code, in place of the event's message.
            return log.AttributeWarning(*silenceable, {event.code, bvxLog::ErrorText(event.code)},
                                        files, event.buttons);
        }
    }
    return log.LogEvent(event.level, event.type, event.buttons, event.always, event.message, files);
}
