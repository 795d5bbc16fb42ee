// The log's file changes while a run writes it: a full file is continued in
// a numbered one, and the file is let go of while the run copies it.
#include "fs/paths.h"
#include "log/log.h"
#include "log/texts.h"

void bvxLog::Suspend() {
    if (suspended_ || !file_.IsOpenForWriting()) {
        return;
    }
    suspended_ = true;
    suspendedPath_ = file_.Path();
    suspendedMaximum_ = file_.MaxSize();
    file_.Close();
}

void bvxLog::Resume() {
    if (!suspended_) {
        return;
    }
    suspended_ = false;
    // A file that cannot be opened again loses the held events, and later
    // events find no log.
    file_.OpenForAppend(suspendedPath_, false, suspendedMaximum_);
    for (const bvxLogEntry& entry : heldEntries_) {
        file_.Append(entry);
    }
    heldEntries_.clear();
    suspendedPath_.clear();
}

void bvxLog::CheckRollover() {
    if (rollingOver_ || suspended_ || !file_.IsOpenForWriting() ||
        file_.RecordCount() < kRolloverRecords) {
        return;
    }
    rollingOver_ = true;
    const std::u16string current = file_.Path();
    int number = 1;
    std::u16string next;
    if (!UniqueFileName(current, number, &next)) {
        CannotOpenNewLog(current);
        if (run_ != nullptr) {
            run_->Finish(platform::kErrorCancelled);
        }
        rollingOver_ = false;
        return;
    }
    Event(log_events::kLogContinuedInNewFile, {next, static_cast<int>(kRolloverRecords)});
    const std::uint64_t maximum = file_.MaxSize();
    file_.Close();
    if (file_.OpenForAppend(next, false, maximum) != platform::kErrorSuccess) {
        // No file is open to hold the event: it can only be put to the user.
        messageText_ = platform::FormatMessageText(log_texts::kTextNoNewLogFile, {next});
        bvxQuestionSink* sink = run_ != nullptr ? run_->QuestionSink() : nullptr;
        const int askMode = run_ != nullptr ? run_->Profile().activeOptions().Ignore
                                            : bvxCopyOptions::IgnoreNothing;
        if (sink != nullptr &&
            ShouldAsk(askMode, kOverrideAlwaysAsk, kLevelError, kAnswerCancelCopy, false)) {
            entry_.sourcePath.clear();
            PutQuestion(*sink, kLevelError, kAnswerCancelCopy, {});
        }
        if (run_ != nullptr) {
            run_->Finish(platform::kErrorCancelled);
        }
        rollingOver_ = false;
        return;
    }
    Event(log_events::kLogContinuedFrom, {current});
    rollingOver_ = false;
}
