// A scripted run log for engine tests: it records every event the run
// writes, answers questions from a script, and keeps the rules the real log
// applies to the orphan questions and to Cancel Copy.
#pragma once

#include "engine/engine.h"
#include "engine/run_log.h"
#include "profile/backup_profile.h"
#include "support/scratch_folder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace enginetest {

// One entry per call to RunScript::Record, kept in the order of the calls; path and text stay
// empty for events that carry none.
struct RecordedEvent {
    std::string name;
    std::u16string path;
    std::u16string text;
};

// What the tests script and read back; shared with the log the engine owns.
struct RunScript {
    // Guards events, answers, asked and onEvent, because Record is called from the engine's run
    // thread while the test thread calls Count.
    std::mutex mutex;
    std::vector<RecordedEvent> events;
    // Answers by event name; questions without an entry answer 0 (nobody
    // was asked). A list answers in turn and repeats its last answer.
    std::map<std::string, std::vector<int>> answers;
    // How often each scripted question has been answered so far, used as the index into its answer
    // list: with answers {1, 2} the first ask gets 1, the second and every later one 2. It grows
    // only for names that have a non-empty list.
    std::map<std::string, std::size_t> asked;
    // Returned by OpenLogForRun, so a test sets it false to make opening the log fail.
    bool opens = true;
    // Called on the run's thread for every event, before it is answered.
    std::function<void(const std::string&)> onEvent;

    // Appends the event, picks the answer and copies the hook under the lock, then calls the hook
    // after the lock is released, so a hook that calls Record or Count again does not block on the
    // non-recursive mutex.
    int Record(const std::string& name, std::u16string_view path = {},
               std::u16string_view text = {}) {
        std::function<void(const std::string&)> hook;
        int answer = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back({name, std::u16string(path), std::u16string(text)});
            if (auto found = answers.find(name); found != answers.end() && !found->second.empty()) {
                std::size_t& count = asked[name];
                // std::min clamps the index to the last answer: with {5, 6} and count 3 the index
                // is min(3, 1) = 1, so 6 is given again.
                answer = found->second[std::min(count, found->second.size() - 1)];
                ++count;
            }
            // Copied while locked so a test may replace onEvent without racing the call below.
            hook = onEvent;
        }
        if (hook) {
            hook(name);
        }
        return answer;
    }
    // Counts every recorded event with exactly this name, questions and plain log lines alike.
    std::size_t Count(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        std::size_t n = 0;
        for (const RecordedEvent& event : events) {
            n += event.name == name;
        }
        return n;
    }
};

// Function-local static holding the script that each ScriptedRunLog built by MakeScriptedRunLog
// will share; the factory gets no other way to reach it, so a test stores its script here before
// the engine builds its log.
inline std::shared_ptr<RunScript>& CurrentScript() {
    static std::shared_ptr<RunScript> script;
    return script;
}

// Stands in for the engine's run log: plain log calls only record an event, and question calls go
// through Question, which records the event and returns the scripted answer.
class ScriptedRunLog : public bvxRunLog {
public:
    explicit ScriptedRunLog(std::shared_ptr<RunScript> script) : script_(std::move(script)) {}

    // Settles the question from the copy options first: with deleting off the answer is No and
    // nothing is recorded, with deleting on but no warning it is Yes, and only when both allow a
    // question is AskDeleteOrphan recorded and answered.
    int AskDeleteOrphan(bvxCopyOptions& options, std::u16string_view path,
                        platform::FileTime) override {
        if (!(options.DeleteDestination & bvxCopyOptions::DeleteOn)) {
            return kAnswerNo;
        }
        if (!options.WarnBeforeDelete) {
            return kAnswerYes;
        }
        return Question("AskDeleteOrphan", path);
    }
    // Same order of rules from the profile: NeverOverwriteReadOnly wins over the warning flag, so
    // an AskDeleteReadOnlyOrphan event is recorded only when overwriting is allowed and the
    // warning is on.
    int AskDeleteReadOnlyOrphan(bvxBackupProfile& profile, std::u16string_view path,
                                platform::FileTime) override {
        if (profile.backupOptions.NeverOverwriteReadOnly) {
            return kAnswerNo;
        }
        if (!profile.backupOptions.WarnBeforeOverwriteReadOnly) {
            return kAnswerYes;
        }
        return Question("AskDeleteReadOnlyOrphan", path);
    }
    void LogReadOnlyOrphanKept(std::u16string_view path, platform::FileTime) override {
        script_->Record("LogReadOnlyOrphanKept", path);
    }
    void LogOrphanDeleted(std::u16string_view path, platform::FileTime) override {
        script_->Record("LogOrphanDeleted", path);
    }
    // Failures to delete always go to the script, so a scripted kAnswerCancelCopy here ends the
    // run.
    int LogOrphanFileNotDeleted(platform::ErrorCode, std::u16string_view path) override {
        return Question("LogOrphanFileNotDeleted", path);
    }
    int LogOrphanFolderNotDeleted(platform::ErrorCode, std::u16string_view path) override {
        return Question("LogOrphanFolderNotDeleted", path);
    }
    void LogBadParameter(std::int32_t, std::u16string_view problem) override {
        script_->Record("LogBadParameter", {}, problem);
    }
    void LogNoSourceFiles() override { Say("LogNoSourceFiles", u"No source files to copy."); }
    void LogNoTarget() override {
        Say("LogNoTarget", u"No target directory is specified for the copy.");
    }
    // The trailing newline is kept both in the recorded text and in LastLogMessage.
    void LogNoFilesToCopy() override { Say("LogNoFilesToCopy", u"No files to copy.\n"); }
    void LogNothingSelectedForRestore() override {
        Say("LogNothingSelectedForRestore", u"Nothing is selected for restore in this profile.");
    }
    void LogSameTargetName(std::u16string_view, std::u16string_view,
                           std::u16string_view target) override {
        script_->Record("LogSameTargetName", target);
    }
    void LogRelativeRestoreRoots(std::u16string_view, std::u16string_view, std::u16string_view,
                                 std::u16string_view) override {
        script_->Record("LogRelativeRestoreRoots");
    }
    int LogSourceNotAccessible(platform::ErrorCode, std::u16string_view source,
                               std::u16string_view) override {
        return Question("LogSourceNotAccessible", source);
    }
    int LogTargetNotAccessible(platform::ErrorCode, std::u16string_view,
                               std::u16string_view target) override {
        return Question("LogTargetNotAccessible", target);
    }
    int LogScanError(bvxScanSide, int, platform::ErrorCode, std::u16string_view,
                     std::u16string_view folderPath, std::u16string_view filePath, bool) override {
        // The recorded path is the file when one is given and the folder otherwise.
        return Question("LogScanError", filePath.empty() ? folderPath : filePath);
    }
    void LogTargetInsideSource(bool, std::u16string_view, std::u16string_view target) override {
        script_->Record("LogTargetInsideSource", target);
    }
    void LogMountPointSkipped(std::u16string_view path) override {
        script_->Record("LogMountPointSkipped", path);
    }
    int AskLongNames(bool, std::u16string_view firstName, std::int64_t) override {
        return Question("AskLongNames", firstName);
    }
    int AskNotEnoughSpace(std::uint64_t, std::uint64_t, std::u16string_view target) override {
        return Question("AskNotEnoughSpace", target);
    }
    void LogStopped() override { script_->Record("LogStopped"); }
    void LogUnrecoverable() override { script_->Record("LogUnrecoverable"); }
    int LogLostAttributes(std::u16string_view, std::u16string_view, std::u16string_view) override {
        return Question("LogLostAttributes");
    }
    int LogCannotDecrypt(std::u16string_view, std::u16string_view) override {
        return Question("LogCannotDecrypt");
    }
    int LogUnknownFileSystem(std::u16string_view root, std::u16string_view) override {
        return Question("LogUnknownFileSystem", root);
    }
    int LogNoTimeStamps() override { return Question("LogNoTimeStamps"); }
    int LogPrivilegeMissing(platform::ErrorCode, std::u16string_view computer,
                            std::u16string_view) override {
        return Question("LogPrivilegeMissing", computer);
    }
    // Keeps the run so Question can finish it on Cancel Copy; the run is kept even when the script
    // makes opening fail.
    bool OpenLogForRun(bvxBrevanolithEngineForWorker& run) override {
        run_ = &run;
        open_ = script_->opens;
        return open_;
    }
    // Clearing open_ makes LogFilePath return an empty path from here on.
    void CloseLog() override {
        script_->Record("CloseLog");
        open_ = false;
    }
    // A fixed path only while the log is open; empty before a successful OpenLogForRun and after
    // CloseLog.
    std::u16string LogFilePath() const override { return open_ ? u"C:\\test.bul" : u""; }
    std::u16string LastLogMessage() const override { return last_; }
    void LogRunStart(bvxRunKind, std::u16string_view name) override {
        script_->Record("LogRunStart", name);
    }
    void LogRunEnd(const bvxEngineStatus&) override { script_->Record("LogRunEnd"); }

private:
    void Say(const std::string& name, std::u16string_view text) {
        last_ = text;
        script_->Record(name, {}, text);
    }
    // Cancel Copy stops the run, as the log does for every question.
    int Question(const std::string& name, std::u16string_view path = {}) {
        const int answer = script_->Record(name, path);
        if (answer == kAnswerCancelCopy && run_) {
            run_->Finish(kExitStopped);
        }
        return answer;
    }

    std::shared_ptr<RunScript> script_;
    // Not owned; set by OpenLogForRun and not cleared by CloseLog.
    bvxBrevanolithEngineForWorker* run_ = nullptr;
    bool open_ = false;
    // Text of the last Say call; questions and other recorded events leave it unchanged.
    std::u16string last_;
};

// Has the signature the engine's log factory takes; the question sink is ignored and every log
// built shares whatever script CurrentScript holds at that moment.
inline std::unique_ptr<bvxRunLog> MakeScriptedRunLog(bvxQuestionSink*) {
    return std::make_unique<ScriptedRunLog>(CurrentScript());
}

// Runs a profile to its end with a fresh script; the engine stays for
// inspection.
struct FinishedRun {
    // Null when StartEngine fails, and status then stays default-constructed.
    std::unique_ptr<bvxBrevanolithEngine> engine;
    bvxEngineStatus status;
};

// Installs the scripted factory before starting, so the engine's log is built from CurrentScript,
// then waits up to 120 seconds for the run's end and reads the status through the caller's
// interface.
inline FinishedRun RunToEnd(const bvxBackupProfile& profile) {
    SetRunLogFactory(&MakeScriptedRunLog);
    FinishedRun result;
    result.engine = bvxBrevanolithEngineForCaller::StartEngine(nullptr, profile);
    if (result.engine) {
        result.engine->WaitForEnd(std::chrono::seconds(120));
        result.status = result.engine->Caller().GetStatus();
    }
    return result;
}

} // namespace enginetest
