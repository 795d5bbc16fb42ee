#include "engine/file_copier_log.h"

#include "log/log.h"

std::uint32_t ReportCopierEventToLog(bvxLog& log, const bvxCopierEvent& event) {
    bvxLogFiles files;
    if (!event.sourcePath.empty()) {
        files.sourcePath = event.sourcePath;
        files.sourceTime = event.sourceTime;
    }
    if (!event.targetPath.empty()) {
        files.targetPath = event.targetPath;
        files.targetTime = event.targetTime;
    }
    const bvxLogEvent* silenceable = nullptr;
    switch (event.text) {
    case 2245:
        return log.AskOverwriteNewer(event.sourcePath, event.sourceTime, event.targetPath,
                                     event.targetTime, files, event.buttons);
    case 2337:
        return log.AskOverwriteReadOnly(files, event.buttons);
    case 2277:
        silenceable = &log_events::kCompressionNotSet;
        break;
    case 2278:
        silenceable = &log_events::kSparseNotSet;
        break;
    case 2279:
        silenceable = &log_events::kReparsePointNotCopied;
        break;
    case 2291:
        silenceable = &log_events::kCompressionNotCleared;
        break;
    case 2316:
        silenceable = &log_events::kEncryptionNotSet;
        break;
    case 2317:
        silenceable = &log_events::kEncryptionNotCleared;
        break;
    default:
        break;
    }
    if (silenceable != nullptr) {
        return log.AttributeWarning(*silenceable, {event.code, bvxLog::ErrorText(event.code)},
                                    files, event.buttons);
    }
    return log.LogEvent(event.level, event.type, event.buttons, event.always, event.message, files);
}
