/*
 * Runs the whole engine against scratch source and target folders and checks its exit codes,
 * phases, counters and what is left on disk. Each test fills a bvxBackupProfile through the
 * fixture, then RunToEnd drives the run; the shared RunScript from CurrentScript counts the log
 * events and questions the run raises and supplies scripted answers keyed by event name. A fresh
 * script is made in SetUp and again wherever one test does several runs, so counts start at zero.
 * The script's onEvent hook can hold the run or note its thread, and SetReportWriterFactory swaps
 * in a report writer for one test.
 */
#include "engine/engine.h"
#include "engine/engine_run.h"
#include "engine/engine_test_support.h"
#include "engine/file_arbeiter.h"
#include "fs/omitted_paths.h"
#include "log/history/history.h"
#include "platform/drives.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "support/file_access.h"
#include "support/scratch_folder.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using enginetest::CurrentScript;
using enginetest::RunScript;
using enginetest::RunToEnd;

// Writes a file with a given size and modification time (seconds since 1970).
void MakeFile(const std::string& path, std::size_t size, std::int64_t mtime = 1700000000) {
    // Makes the parent folders first; the stream in the block is closed before the time is set, so
    // no write on closing moves the modification time again.
    fs::create_directories(fs::path(path).parent_path());
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(size, 'x');
    }
    // Converts seconds since 1970 to the file clock; the default 1700000000 and the 1700000100
    // used for newer files are 100 seconds apart.
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(mtime))));
}

class EngineRunTest : public ::testing::Test {
protected:
    // Each test gets its own home folder, a fresh script with no counts or answers, and
    // WarnBeforeDelete off, so deletion, when a test enables it, asks nothing unless the test
    // turns warnings back on.
    void SetUp() override {
        ::setenv("BREVANOLITH_HOME", home_.Host().c_str(), 1);
        CurrentScript() = std::make_shared<RunScript>();
        profile_.backupOptions.UIMode = bvxCopyOptions::Invisible;
        profile_.backupOptions.WarnBeforeDelete = false;
        profile_.title = u"test profile";
    }
    void TearDown() override { ::unsetenv("BREVANOLITH_HOME"); }

    // Host paths under the scratch folder's src and dst, with name, when given, joined by a slash.
    std::string Source(const std::string& name = "") const {
        return files_.Host("src") + (name.empty() ? "" : "/" + name);
    }
    std::string Target(const std::string& name = "") const {
        return files_.Host("dst") + (name.empty() ? "" : "/" + name);
    }
    // The program's form of a source path: the scratch folder as the program names it, a
    // backslash, then name with backslashes between its folders.
    std::u16string SourcePath(std::u16string_view name) const {
        return platform::FromHostPath(files_.Host("src")) + u"\\" + std::u16string(name);
    }
    // Adds the source as a checked item with its contents; tests that leave a folder out call
    // addChecked with false as the second argument.
    void Select(std::u16string_view name) {
        profile_.backupItems.addChecked(SourcePath(name), true, true);
    }
    void TargetIs(const std::string& host) { profile_.setTarget(platform::FromHostPath(host)); }
    // Read afresh on each call, since tests replace CurrentScript between runs.
    RunScript& Script() { return *CurrentScript(); }

    testsupport::ScratchFolder home_;
    testsupport::ScratchFolder files_;
    bvxBackupProfile profile_;
};

// No backup items: the run fails before scanning anything, with exit code 1 and the phase Failed,
// and tells the user to check the log.
TEST_F(EngineRunTest, NothingToCopyEndsWithOneBeforeAnyScan) {
    TargetIs(Target());
    enginetest::FinishedRun run = RunToEnd(profile_);
    ASSERT_TRUE(run.engine);
    EXPECT_EQ(run.status.exitCode, 1);
    EXPECT_EQ(run.status.phase, static_cast<std::int32_t>(bvxEnginePhase::Failed));
    EXPECT_EQ(run.status.errorText, u"No source files to copy.");
    EXPECT_EQ(run.status.currentItem, u"Try checking the log for more information.");
    EXPECT_EQ(Script().Count("LogNoSourceFiles"), 1u);
    EXPECT_EQ(run.status.sourceFound.files, 0);
    EXPECT_EQ(Script().Count("LogRunEnd"), 1u);
    EXPECT_FALSE(run.engine->Caller().IsRunning());

    // The history holds the outcome (the log records the start).
    std::vector<bvxMetaLogEntry> history;
    bvxMetaLog::LoadHistory(history);
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back().event, HistoryEventText(kHistoryStoppedByError));
}

// Items but no target: the run logs LogNoTarget once and ends with 1.
TEST_F(EngineRunTest, MissingTargetFolderSettingEndsWithOne) {
    MakeFile(Source("a/f.txt"), 3);
    Select(u"a");
    enginetest::FinishedRun run = RunToEnd(profile_);
    EXPECT_EQ(run.status.exitCode, 1);
    EXPECT_EQ(Script().Count("LogNoTarget"), 1u);
}

// With the scripted log refusing to open, the run ends with 1501 and never records its start.
TEST_F(EngineRunTest, NoLogEndsWithNoLog) {
    MakeFile(Source("a/f.txt"), 3);
    Select(u"a");
    TargetIs(Target());
    Script().opens = false;
    enginetest::FinishedRun run = RunToEnd(profile_);
    EXPECT_EQ(run.status.exitCode, 1501);
    EXPECT_EQ(Script().Count("LogRunStart"), 0u);
}

// The target folder two levels down does not exist yet: both files are new, 10 + 20 = 30 bytes,
// and nothing can be an orphan.
TEST_F(EngineRunTest, TargetThatDoesNotExistYetMakesEveryFileNew) {
    MakeFile(Source("a/f1.txt"), 10);
    MakeFile(Source("a/sub/f2.txt"), 20);
    Select(u"a");
    TargetIs(Target("not/yet"));
    enginetest::FinishedRun run = RunToEnd(profile_);
    EXPECT_EQ(run.status.exitCode, 0);
    EXPECT_EQ(run.status.phase, static_cast<std::int32_t>(bvxEnginePhase::Finished));
    EXPECT_EQ(run.status.newTotal, (bvxEngineCounter{2, 30}));
    EXPECT_EQ(run.status.sourceFound, (bvxEngineCounter{2, 30}));
    EXPECT_EQ(run.status.orphanTotal, (bvxEngineCounter{}));
}

TEST_F(EngineRunTest, CountingMatchesWhatIsOnDisk) {
    // Relative names: the target of src/a is dst/a.
    MakeFile(Source("a/new.txt"), 11);
    MakeFile(Source("a/sub/new2.txt"), 12);
    MakeFile(Source("a/same.txt"), 13);
    MakeFile(Target("a/same.txt"), 13);
    MakeFile(Source("a/bigger.txt"), 40);
    MakeFile(Target("a/bigger.txt"), 14);
    MakeFile(Source("a/newer.txt"), 15, 1700000100);
    MakeFile(Target("a/newer.txt"), 15, 1700000000);
    MakeFile(Target("a/orphan.txt"), 16);
    MakeFile(Target("a/gone/deep/orphan2.txt"), 17);
    // A folder in the source and a file of the same name in the target are
    // no pair: the folder's file is new and the target file an orphan.
    MakeFile(Source("a/both/inner.txt"), 18);
    MakeFile(Target("a/both"), 19);
    // A name without an exact twin pairs with one that differs only in case
    // (a target volume that ignores case keeps the old spelling), and stays
    // apart from it when its exact twin is there.
    MakeFile(Source("a/Case.txt"), 20);
    MakeFile(Target("a/case.txt"), 21);
    MakeFile(Source("a/Twin.txt"), 22);
    MakeFile(Source("a/twin.txt"), 23);
    MakeFile(Target("a/twin.txt"), 23);
    Select(u"a");
    TargetIs(Target());
    enginetest::FinishedRun run = RunToEnd(profile_);
    ASSERT_EQ(run.status.exitCode, 0);
    // New: new.txt 11, sub/new2.txt 12, both/inner.txt 18 and Twin.txt 22, kept apart because
    // twin.txt has its exact twin. Matching: same.txt 13 and twin.txt 23. Updated: bigger.txt by
    // size, newer.txt by time and Case.txt, paired with case.txt; their targets weigh 14 + 15 +
    // 21. Orphans: orphan.txt 16, orphan2.txt 17 and the file both 19.
    EXPECT_EQ(run.status.newTotal, (bvxEngineCounter{4, 11 + 12 + 18 + 22}));
    EXPECT_EQ(run.status.matchingTotal, (bvxEngineCounter{2, 13 + 23}));
    EXPECT_EQ(run.status.updatedTotal, (bvxEngineCounter{3, 40 + 15 + 20}));
    EXPECT_EQ(run.status.updatedTargetTotal, (bvxEngineCounter{3, 14 + 15 + 21}));
    EXPECT_EQ(run.status.orphanTotal, (bvxEngineCounter{3, 16 + 17 + 19}));
    // Nine source files: the four new, two matching and three updated.
    EXPECT_EQ(run.status.sourceFound,
              (bvxEngineCounter{9, 11 + 12 + 13 + 40 + 15 + 18 + 20 + 22 + 23}));
    // Deletion is off: the orphans are counted as kept, and stay.
    EXPECT_EQ(run.status.deleted, (bvxEngineCounter{}));
    EXPECT_TRUE(fs::exists(Target("a/orphan.txt")));
}

// a\tmp is left out, so skip.txt is not new; with DeleteExcluded its backup old.txt (7 bytes)
// counts as an orphan and is deleted, a/tmp goes with it, and no LogOrphanFileNotDeleted is
// written.
TEST_F(EngineRunTest, ExcludedFolderInsideASelectedFolderIsCountedOnce) {
    MakeFile(Source("a/keep.txt"), 5);
    MakeFile(Target("a/keep.txt"), 5);
    MakeFile(Source("a/tmp/skip.txt"), 6);
    MakeFile(Target("a/tmp/old.txt"), 7);
    Select(u"a");
    profile_.backupItems.addChecked(SourcePath(u"a\\tmp"), false, true);
    // The copies of what is left out go only when that is asked for too.
    profile_.backupOptions.DeleteDestination =
        bvxCopyOptions::DeleteOn | bvxCopyOptions::DeleteExcluded;
    TargetIs(Target());
    enginetest::FinishedRun run = RunToEnd(profile_);
    ASSERT_EQ(run.status.exitCode, 0);
    EXPECT_EQ(run.status.matchingTotal, (bvxEngineCounter{1, 5}));
    EXPECT_EQ(run.status.newTotal, (bvxEngineCounter{}));
    EXPECT_EQ(run.status.orphanTotal, (bvxEngineCounter{1, 7}));
    EXPECT_EQ(run.status.deleted, (bvxEngineCounter{1, 7}));
    EXPECT_FALSE(fs::exists(Target("a/tmp")));
    EXPECT_EQ(Script().Count("LogOrphanFileNotDeleted"), 0u);
}

// A path the user always omits is left out of the backup, not deleted from it.
TEST_F(EngineRunTest, OmittedPathsKeepTheirBackupUnlessExcludedFilesAreDeleted) {
    MakeFile(Source("a/keep.txt"), 5);
    MakeFile(Target("a/keep.txt"), 5);
    MakeFile(Source("a/cache/c.bin"), 6);
    MakeFile(Target("a/cache/c.bin"), 6);
    SetUserOmittedPaths({SourcePath(u"a\\cache")});
    Select(u"a");
    TargetIs(Target());
    // Two runs on one profile: with DeleteOn alone the omitted cache keeps its backup and no
    // orphan is counted; adding DeleteExcluded makes c.bin an orphan of 6 bytes that is deleted.
    // keep.txt matches in both.
    const std::int16_t settings[] = {bvxCopyOptions::DeleteOn,
                                     bvxCopyOptions::DeleteOn | bvxCopyOptions::DeleteExcluded};
    for (const std::int16_t deleteDestination : settings) {
        profile_.backupOptions.DeleteDestination = deleteDestination;
        enginetest::FinishedRun run = RunToEnd(profile_);
        EXPECT_EQ(run.status.exitCode, 0);
        const bool deleted = deleteDestination & bvxCopyOptions::DeleteExcluded;
        EXPECT_EQ(run.status.orphanTotal, (bvxEngineCounter{deleted ? 1 : 0, deleted ? 6 : 0}));
        EXPECT_EQ(fs::exists(Target("a/cache/c.bin")), !deleted);
        EXPECT_EQ(run.status.matchingTotal, (bvxEngineCounter{1, 5}));
    }
    // The omitted paths are not part of profile_, so they are cleared here for the tests that
    // follow.
    SetUserOmittedPaths({});
}

// Two orphans, 5 + 6 = 11 bytes, are deleted; a/old and its deeper folder go too, and the matching
// kept.txt stays.
TEST_F(EngineRunTest, DeleteDestinationDeletesOrphanFilesAndFolders) {
    MakeFile(Source("a/kept.txt"), 4);
    MakeFile(Target("a/kept.txt"), 4);
    MakeFile(Target("a/orphan.txt"), 5);
    MakeFile(Target("a/old/deeper/orphan2.txt"), 6);
    Select(u"a");
    TargetIs(Target());
    profile_.backupOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
    enginetest::FinishedRun run = RunToEnd(profile_);
    ASSERT_EQ(run.status.exitCode, 0);
    EXPECT_EQ(run.status.deleted, (bvxEngineCounter{2, 11}));
    EXPECT_EQ(run.status.orphanSkipped, (bvxEngineCounter{}));
    EXPECT_FALSE(fs::exists(Target("a/orphan.txt")));
    EXPECT_FALSE(fs::exists(Target("a/old")));
    EXPECT_TRUE(fs::exists(Target("a/kept.txt")));
    EXPECT_EQ(Script().Count("LogOrphanDeleted"), 2u);
}

// Orphan folders without a single file in them still go, though the run
// met no orphan file at all.
TEST_F(EngineRunTest, EmptyOrphanFoldersGoWithoutOrphanFiles) {
    MakeFile(Source("a/kept.txt"), 4);
    MakeFile(Target("a/kept.txt"), 4);
    // a/empty holds only a folder, so orphanTotal stays empty while both folders go.
    fs::create_directories(Target("a/empty/inner"));
    Select(u"a");
    TargetIs(Target());
    profile_.backupOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
    enginetest::FinishedRun run = RunToEnd(profile_);
    ASSERT_EQ(run.status.exitCode, 0);
    EXPECT_EQ(run.status.orphanTotal, (bvxEngineCounter{}));
    EXPECT_FALSE(fs::exists(Target("a/empty")));
    EXPECT_TRUE(fs::exists(Target("a/kept.txt")));
}

TEST_F(EngineRunTest, OrphanQuestionsDecideEachFile) {
    MakeFile(Source("a/kept.txt"), 4);
    MakeFile(Target("a/o1.txt"), 5);
    MakeFile(Target("a/o2.txt"), 6);
    MakeFile(Target("a/o3.txt"), 7);
    Select(u"a");
    TargetIs(Target());
    profile_.backupOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
    profile_.backupOptions.WarnBeforeDelete = true;
    // Yes deletes; No and an unasked question (0) keep the file.
    Script().answers["AskDeleteOrphan"] = {kAnswerYes, kAnswerNo, 0};
    enginetest::FinishedRun run = RunToEnd(profile_);
    ASSERT_EQ(run.status.exitCode, 0);
    EXPECT_EQ(Script().Count("AskDeleteOrphan"), 3u);
    EXPECT_FALSE(fs::exists(Target("a/o1.txt")));
    EXPECT_TRUE(fs::exists(Target("a/o2.txt")));
    EXPECT_TRUE(fs::exists(Target("a/o3.txt")));
    // o1 deleted (5 bytes); o2 and o3 kept, 6 + 7 = 13 bytes, each asked about once.
    EXPECT_EQ(run.status.deleted, (bvxEngineCounter{1, 5}));
    EXPECT_EQ(run.status.orphanSkipped, (bvxEngineCounter{2, 13}));
}

// The first orphan question cancels the copy: the run stops with 1223 and phase Stopped, asks
// nothing more, and neither orphan is deleted.
TEST_F(EngineRunTest, CancelCopyOnAnOrphanStopsTheRun) {
    MakeFile(Source("a/kept.txt"), 4);
    MakeFile(Target("a/o1.txt"), 5);
    MakeFile(Target("a/o2.txt"), 6);
    Select(u"a");
    TargetIs(Target());
    profile_.backupOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
    profile_.backupOptions.WarnBeforeDelete = true;
    Script().answers["AskDeleteOrphan"] = {kAnswerCancelCopy};
    enginetest::FinishedRun run = RunToEnd(profile_);
    EXPECT_EQ(run.status.exitCode, 1223);
    EXPECT_EQ(run.status.phase, static_cast<std::int32_t>(bvxEnginePhase::Stopped));
    EXPECT_EQ(Script().Count("AskDeleteOrphan"), 1u);
    EXPECT_EQ(Script().Count("LogStopped"), 1u);
    EXPECT_TRUE(fs::exists(Target("a/o1.txt")));
    EXPECT_TRUE(fs::exists(Target("a/o2.txt")));
}

// a is renamed after the profile names it, so its source cannot be reached; b still runs with
// deletion on.
TEST_F(EngineRunTest, SourceRenamedAwayKeepsItsBackup) {
    MakeFile(Source("a/f.txt"), 4);
    MakeFile(Source("b/g.txt"), 5);
    MakeFile(Target("a/f.txt"), 4);
    MakeFile(Target("a/sub/h.txt"), 6);
    MakeFile(Target("b/g.txt"), 5);
    MakeFile(Target("b/orphan.txt"), 7);
    Select(u"a");
    Select(u"b");
    TargetIs(Target());
    profile_.backupOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
    fs::rename(Source("a"), Source("a-renamed"));
    enginetest::FinishedRun run = RunToEnd(profile_);
    // The run goes on with the other item and tells about the missing one.
    EXPECT_EQ(run.status.exitCode, 0);
    EXPECT_EQ(Script().Count("LogSourceNotAccessible"), 1u);
    EXPECT_TRUE(fs::exists(Target("a/f.txt")));
    EXPECT_TRUE(fs::exists(Target("a/sub/h.txt")));
    // Nothing of it is counted as an orphan either.
    EXPECT_EQ(run.status.orphanTotal, (bvxEngineCounter{1, 7}));
    // b's orphan, 7 bytes, is the only one counted and deleted.
    EXPECT_FALSE(fs::exists(Target("b/orphan.txt")));
    EXPECT_EQ(run.status.matchingTotal, (bvxEngineCounter{1, 5}));
}

TEST_F(EngineRunTest, UnreadableSourceFolderKeepsItsBackup) {
    MakeFile(Source("a/f.txt"), 4);
    MakeFile(Source("a/locked/x.txt"), 4);
    MakeFile(Target("a/f.txt"), 4);
    MakeFile(Target("a/locked/x.txt"), 4);
    MakeFile(Target("a/locked/y.txt"), 5);
    // No permissions at all on a/locked, so the scan of it fails.
    fs::permissions(Source("a/locked"), fs::perms::none);
    Select(u"a");
    TargetIs(Target());
    // With deletion on, the backup of the unreadable folder must still not be taken for orphans.
    profile_.backupOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
    // The run starts from a thread of its own that cannot read past
    // permissions, whoever runs the tests.
    bool dropped = false;
    enginetest::FinishedRun run;
    // Dropping capabilities on a thread of its own leaves the test's main thread able to put the
    // permissions back after the join.
    std::thread([&] {
        // False when capabilities cannot be dropped; the run is then not started at all.
        dropped = testsupport::DropFileAccessCapabilities();
        if (dropped) {
            run = RunToEnd(profile_);
        }
    }).join();
    // Restored before any skip or check, so nothing later leaves the folder unreadable.
    fs::permissions(Source("a/locked"), fs::perms::owner_all);
    if (!dropped) {
        GTEST_SKIP() << "the process cannot drop its file access capabilities";
    }
    EXPECT_EQ(run.status.exitCode, 0);
    // The unreadable folder is logged once; x.txt and y.txt in its backup stay and are not
    // orphans, and only f.txt (4 bytes) matches.
    EXPECT_EQ(Script().Count("LogScanError"), 1u);
    EXPECT_TRUE(fs::exists(Target("a/locked/x.txt")));
    EXPECT_TRUE(fs::exists(Target("a/locked/y.txt")));
    EXPECT_EQ(run.status.orphanTotal, (bvxEngineCounter{}));
    EXPECT_EQ(run.status.matchingTotal, (bvxEngineCounter{1, 4}));
}

// The target is read beside the source on a thread of its own; its errors
// still come after the source's, are asked on the run's thread, and their
// answers decide the run as before.
TEST_F(EngineRunTest, TargetScanErrorsComeAfterTheSourceOnTheRunThread) {
    // Each case answers the target's scan error: 0 lets the run go on and copy new.txt,
    // kAnswerCancelCopy stops it with kExitStopped before new.txt is copied.
    struct Case {
        int targetAnswer;
        std::int32_t exitCode;
        bool newFileCopied;
    };
    const std::vector<Case> cases = {
        {0, 0, true},
        {kAnswerCancelCopy, kExitStopped, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.targetAnswer);
        // Every case starts from empty folders, a fresh script and a profile of its own, so
        // nothing of the previous case's run or answers carries over.
        fs::remove_all(Source());
        fs::remove_all(Target());
        CurrentScript() = std::make_shared<enginetest::RunScript>();
        bvxBackupProfile profile;
        profile.backupOptions.UIMode = bvxCopyOptions::Invisible;
        profile.title = u"test profile";
        profile.backupItems.addChecked(SourcePath(u"a"), true, true);
        profile.setTarget(platform::FromHostPath(Target()));
        MakeFile(Source("a/f.txt"), 4);
        MakeFile(Source("a/s-locked/x.txt"), 4);
        MakeFile(Source("a/new.txt"), 3);
        MakeFile(Target("a/f.txt"), 4);
        MakeFile(Target("a/t-locked/y.txt"), 5);
        fs::permissions(Source("a/s-locked"), fs::perms::none);
        fs::permissions(Target("a/t-locked"), fs::perms::none);
        // The first scan error, the source's, gets 0; the second, the target's, gets the case's
        // answer. The order is checked below.
        Script().answers["LogScanError"] = {0, test.targetAnswer};
        std::mutex mutex;
        std::vector<std::pair<std::string, std::thread::id>> threads;
        // Notes the thread of every event, so all of them can be checked to come from a single
        // thread.
        Script().onEvent = [&](const std::string& name) {
            std::lock_guard<std::mutex> lock(mutex);
            threads.emplace_back(name, std::this_thread::get_id());
        };
        bool dropped = false;
        enginetest::FinishedRun run;
        std::thread([&] {
            dropped = testsupport::DropFileAccessCapabilities();
            if (dropped) {
                run = RunToEnd(profile);
            }
        }).join();
        fs::permissions(Source("a/s-locked"), fs::perms::owner_all);
        fs::permissions(Target("a/t-locked"), fs::perms::owner_all);
        if (!dropped) {
            // GTEST_SKIP returns from the whole test, so no later case runs either.
            GTEST_SKIP() << "the process cannot drop its file access capabilities";
        }
        EXPECT_EQ(run.status.exitCode, test.exitCode);
        std::vector<std::u16string> scanErrors;
        for (const enginetest::RecordedEvent& event : Script().events) {
            if (event.name == "LogScanError") {
                scanErrors.push_back(event.path);
            }
        }
        // Two scan errors, the source's first and the target's second, though the two were read
        // side by side.
        ASSERT_EQ(scanErrors.size(), 2u);
        EXPECT_NE(scanErrors[0].find(u"s-locked"), std::u16string::npos);
        EXPECT_NE(scanErrors[1].find(u"t-locked"), std::u16string::npos);
        ASSERT_FALSE(threads.empty());
        // Every event came from the thread of the first one, though the target was scanned on
        // another.
        for (const auto& [name, id] : threads) {
            EXPECT_EQ(id, threads.front().second) << name;
        }
        EXPECT_EQ(fs::exists(Target("a/new.txt")), test.newFileCopied);
        // Whatever the answer, the unreadable target folder keeps its file.
        EXPECT_TRUE(fs::exists(Target("a/t-locked/y.txt")));
    }
}

TEST_F(EngineRunTest, StopRequestEndsWithCancelled) {
    for (int i = 0; i < 50; ++i) {
        MakeFile(Source("a/f" + std::to_string(i) + ".txt"), 1);
    }
    Select(u"a");
    TargetIs(Target());
    profile_.backupOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
    MakeFile(Target("a/orphan.txt"), 1);

    // The stop arrives while the run writes its first entry.
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    bvxBrevanolithEngine* engine = nullptr;
    // Holds the run inside its first log event until the stop has been requested, so the stop is
    // certain to be seen before any scan starts.
    Script().onEvent = [&](const std::string& name) {
        if (name != "LogRunStart") {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stopped; });
    };
    // Installs the scripted log so that the run's events reach the script and its hook.
    SetRunLogFactory(&enginetest::MakeScriptedRunLog);
    std::unique_ptr<bvxBrevanolithEngine> owned =
        bvxBrevanolithEngineForCaller::StartEngine(nullptr, profile_);
    ASSERT_TRUE(owned);
    engine = owned.get();
    // Here RequestStop answers with 1223, the code passed in.
    EXPECT_EQ(engine->Caller().RequestStop(1223), 1223);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex and only then notified, so the waiting hook cannot miss the change.
        stopped = true;
    }
    changed.notify_all();
    ASSERT_TRUE(engine->WaitForEnd(std::chrono::seconds(60)));
    bvxEngineStatus status = engine->Caller().GetStatus();
    EXPECT_EQ(status.exitCode, 1223);
    EXPECT_EQ(status.phase, static_cast<std::int32_t>(bvxEnginePhase::Stopped));
    // Stopped before the scan: no source file counted, the orphan still there, and LogStopped and
    // LogRunEnd once each.
    EXPECT_EQ(status.sourceFound.files, 0);
    EXPECT_EQ(Script().Count("LogStopped"), 1u);
    EXPECT_EQ(Script().Count("LogRunEnd"), 1u);
    EXPECT_TRUE(fs::exists(Target("a/orphan.txt")));
    // The engine's own exit code agrees with the status.
    EXPECT_EQ(engine->ExitCode(), 1223);
}

TEST_F(EngineRunTest, SpaceCheckAsksWhenTheTargetIsTooSmall) {
    // A sparse source file larger than the free space of the target, sized
    // again before every run: other programs on the machine may free
    // gigabytes between one run and the next, so the margin is generous and
    // the free space is read again each time.
    std::error_code error;
    // The file starts empty and is grown with resize_file, which leaves it sparse where the file
    // system allows, so the disk does not fill.
    fs::create_directories(Source("a"));
    { std::ofstream(Source("a/huge.bin")); }
    // Resizes the sparse file to 4 GiB above the current free space and returns that size; a
    // failure is left in error for the caller.
    auto tooLarge = [&] {
        const std::uintmax_t size = fs::space(files_.Host()).available + (std::uintmax_t{4} << 30);
        fs::resize_file(Source("a/huge.bin"), size, error);
        return size;
    };
    tooLarge();
    if (error) {
        GTEST_SKIP() << "this file system cannot hold a sparse file larger than its free space";
    }
    Select(u"a");
    TargetIs(Target());

    struct Case {
        int answer;
        std::int32_t exitCode;
    };
    // Answers 0 and kAnswerOk let the run go on and end with 0; kAnswerCancelCopy ends it with
    // 1223. Each run must ask once and count the whole file as new bytes.
    for (const Case& c : {Case{0, 0}, Case{kAnswerOk, 0}, Case{kAnswerCancelCopy, 1223}}) {
        fs::remove_all(Target(), error); // a run that goes on copies the file
        const std::uintmax_t size = tooLarge();
        ASSERT_FALSE(error) << error.message();
        CurrentScript() = std::make_shared<RunScript>();
        // A fresh script per case, so counts start at zero and its single answer meets the single
        // space question.
        Script().answers["AskNotEnoughSpace"] = {c.answer};
        enginetest::FinishedRun run = RunToEnd(profile_);
        EXPECT_EQ(Script().Count("AskNotEnoughSpace"), 1u) << "answer " << c.answer;
        EXPECT_EQ(run.status.exitCode, c.exitCode) << "answer " << c.answer;
        EXPECT_EQ(run.status.newTotal.bytes, static_cast<std::int64_t>(size));
    }

    // With enough room, nothing is asked.
    fs::resize_file(Source("a/huge.bin"), 10);
    CurrentScript() = std::make_shared<RunScript>();
    enginetest::FinishedRun run = RunToEnd(profile_);
    EXPECT_EQ(Script().Count("AskNotEnoughSpace"), 0u);
    EXPECT_EQ(run.status.exitCode, 0);
}

// x\data and y\data both end in data, so their targets would share one name; the run refuses
// before scanning, with exit code 1.
TEST_F(EngineRunTest, TwoSourcesWithOneTargetNameEndBeforeAnyScan) {
    MakeFile(Source("x/data/f.txt"), 1);
    MakeFile(Source("y/data/g.txt"), 1);
    profile_.backupItems.addChecked(SourcePath(u"x\\data"), true, true);
    profile_.backupItems.addChecked(SourcePath(u"y\\data"), true, true);
    TargetIs(Target());
    enginetest::FinishedRun run = RunToEnd(profile_);
    EXPECT_EQ(run.status.exitCode, 1);
    EXPECT_EQ(Script().Count("LogSameTargetName"), 1u);
    EXPECT_EQ(run.status.sourceFound.files, 0);
}

// The warning and the error are both logged; the error ends the run with its code, 87, before any
// scan.
TEST_F(EngineRunTest, CommandLineErrorsAreLoggedAndSevereOnesEndTheRun) {
    MakeFile(Source("a/f.txt"), 1);
    Select(u"a");
    TargetIs(Target());
    profile_.addError(bvxBackupProfileError::Warning, 87, u"odd option");
    profile_.addError(bvxBackupProfileError::Error, 87, u"bad option");
    enginetest::FinishedRun run = RunToEnd(profile_);
    EXPECT_EQ(run.status.exitCode, 87);
    EXPECT_EQ(Script().Count("LogBadParameter"), 2u);
    EXPECT_EQ(run.status.sourceFound.files, 0);
}

// A report writer that notes what the walk hands it.
struct NotingWriter : bvxFileArbeiter {
    // Static, because the engine makes the writer through the factory and the test never holds the
    // instance.
    static inline std::vector<std::string> seen;
    void NewFile(bvxDirectoryEntry& source) override { seen.push_back("new " + Name(source)); }
    void UpdateFile(bvxDirectoryEntry& source, bvxDirectoryEntry&) override {
        seen.push_back("updated " + Name(source));
    }
    void MatchingFile(bvxDirectoryEntry& source, bvxDirectoryEntry&) override {
        seen.push_back("matching " + Name(source));
    }
    void OrphanFile(bvxDirectoryEntry& target) override {
        seen.push_back("orphan " + Name(target));
    }
    static std::string Name(const bvxDirectoryEntry& entry) {
        return platform::TextToUtf8(entry.Name());
    }
};

// Handed to SetReportWriterFactory; the engine and report group are not used.
std::unique_ptr<bvxFileArbeiter> MakeNotingWriter(bvxBrevanolithEngineForWorker&,
                                                  const bvxReportGroup&) {
    return std::make_unique<NotingWriter>();
}

// A file list report reads only the sources: both files come to the writer as new, 3 + 4 = 7
// bytes, and no target file is found.
TEST_F(EngineRunTest, FileListReportScansOnlyTheSources) {
    MakeFile(Source("a/f.txt"), 3);
    MakeFile(Source("a/g.txt"), 4);
    Select(u"a");
    profile_.runMode = bvxBackupProfile::RunReport;
    profile_.reportOptions.Type = bvxReportGroup::FileList;
    profile_.reportOptions.Output = bvxReportGroup::OutputLog;
    NotingWriter::seen.clear();
    SetReportWriterFactory(&MakeNotingWriter);
    enginetest::FinishedRun run = RunToEnd(profile_);
    SetReportWriterFactory(nullptr);
    EXPECT_EQ(run.status.exitCode, 0);
    EXPECT_EQ(run.status.sourceFound, (bvxEngineCounter{2, 7}));
    EXPECT_EQ(run.status.targetFound, (bvxEngineCounter{}));
    EXPECT_EQ(NotingWriter::seen, (std::vector<std::string>{"new f.txt", "new g.txt"}));

    // A report into a file needs the file's name.
    profile_.reportOptions.Output = bvxReportGroup::OutputHTML;
    CurrentScript() = std::make_shared<RunScript>();
    run = RunToEnd(profile_);
    // HTML output with no file name set is a bad parameter: exit code 87, logged once.
    EXPECT_EQ(run.status.exitCode, 87);
    EXPECT_EQ(Script().Count("LogBadParameter"), 1u);
}

// The files differ only in name length; skipping long names is asked once for the run, not per
// file.
TEST_F(EngineRunTest, LongTargetNamesAreAskedAboutOnce) {
    // Target names of 249 characters and more are long; 248 is not.
    const std::u16string base = platform::FromHostPath(Target()) + u"\\a\\";
    // The file name that makes the full target path, base plus name, exactly targetLength
    // characters long; base ends with "\a\".
    auto nameFor = [&](std::size_t targetLength) {
        return std::string(targetLength - base.size(), 'n');
    };
    MakeFile(Source("a/" + nameFor(248)), 1);
    MakeFile(Source("a/" + nameFor(249)), 1);
    MakeFile(Source("a/" + nameFor(250)), 1);
    Select(u"a");
    TargetIs(Target());
    Script().answers["AskLongNames"] = {kAnswerSkip};
    enginetest::FinishedRun run = RunToEnd(profile_);
    EXPECT_EQ(run.status.exitCode, 0);
    ASSERT_EQ(Script().Count("AskLongNames"), 1u);
    // 249 and 250 are long, so two; the answer Skip is kept and asked only once, and the first
    // long name noted is the one of 249 characters.
    EXPECT_EQ(run.engine->Worker().longNameCount, 2);
    EXPECT_TRUE(run.engine->Worker().skipLongNames);
    EXPECT_EQ(run.engine->Worker().firstLongName.size(), 249u);
}

TEST_F(EngineRunTest, RelativeMinusOnePutsTheContentsStraightIntoTheTarget) {
    MakeFile(Source("a/f.txt"), 3);
    MakeFile(Source("a/sub/g.txt"), 4);
    MakeFile(Target("f.txt"), 3);
    MakeFile(Target("sub/g.txt"), 4);
    MakeFile(Target("sub/orphan.txt"), 5);
    Select(u"a");
    TargetIs(Target());
    profile_.nameMode = bvxBackupProfile::RelativeMinusOne;
    enginetest::FinishedRun run = RunToEnd(profile_);
    EXPECT_EQ(run.status.exitCode, 0);
    EXPECT_EQ(run.status.matchingTotal, (bvxEngineCounter{2, 7}));
    EXPECT_EQ(run.status.orphanTotal, (bvxEngineCounter{1, 5}));
    EXPECT_EQ(run.status.newTotal, (bvxEngineCounter{}));
}

TEST_F(EngineRunTest, CopyOptionsDecideHowPairsCount) {
    MakeFile(Source("a/same.txt"), 5);
    MakeFile(Target("a/same.txt"), 5);
    MakeFile(Source("a/newer.txt"), 6, 1700000100);
    MakeFile(Target("a/newer.txt"), 6);
    // An older version put back into the source must reach the backup too.
    MakeFile(Source("a/older.txt"), 7);
    MakeFile(Target("a/older.txt"), 7, 1700000100);
    // Made read-only, and made writable again: the copy's permissions differ.
    MakeFile(Source("a/locked.txt"), 8);
    MakeFile(Target("a/locked.txt"), 8);
    fs::permissions(Source("a/locked.txt"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    MakeFile(Source("a/unlocked.txt"), 9);
    MakeFile(Target("a/unlocked.txt"), 9);
    fs::permissions(Target("a/unlocked.txt"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Select(u"a");
    TargetIs(Target());
    // Plain: newer.txt and older.txt differ in time, locked.txt and unlocked.txt in permissions,
    // so 4 are updated and only same.txt matches. RecopyAll updates all 5.
    struct Case {
        const char* name;
        bool recopyAll;
        bool archiveBitOnly;
        std::int64_t updated;
        std::int64_t matching;
    };
    // Files written here carry the archive bit (any change sets it), so the
    // archive-bit mode updates both, whatever their times.
    for (const Case& c : {Case{"plain", false, false, 4, 1}, Case{"recopy all", true, false, 5, 0},
                          Case{"archive bit", false, true, 5, 0}}) {
        CurrentScript() = std::make_shared<RunScript>();
        profile_.backupOptions.RecopyAll = c.recopyAll;
        profile_.backupOptions.CopyOnlyArchiveBitFiles = c.archiveBitOnly;
        enginetest::FinishedRun run = RunToEnd(profile_);
        EXPECT_EQ(run.status.exitCode, 0) << c.name;
        EXPECT_EQ(run.status.updatedTotal.files, c.updated) << c.name;
        EXPECT_EQ(run.status.matchingTotal.files, c.matching) << c.name;
    }
}

TEST_F(EngineRunTest, ItemsInsideOtherItemsAreWalkedOnce) {
    // a is selected, a\tmp left out, and a\tmp\keep selected again.
    MakeFile(Source("a/f.txt"), 1);
    MakeFile(Target("a/f.txt"), 1);
    MakeFile(Source("a/tmp/skip.txt"), 2);
    MakeFile(Target("a/tmp/old.txt"), 3);
    MakeFile(Source("a/tmp/keep/k.txt"), 4);
    MakeFile(Target("a/tmp/keep/k.txt"), 4);
    MakeFile(Target("a/tmp/keep/gone.txt"), 5);
    MakeFile(Source("a/tmp/keep/n.txt"), 6);
    Select(u"a");
    profile_.backupItems.addChecked(SourcePath(u"a\\tmp"), false, true);
    profile_.backupItems.addChecked(SourcePath(u"a\\tmp\\keep"), true, true);
    profile_.backupOptions.DeleteDestination =
        bvxCopyOptions::DeleteOn | bvxCopyOptions::DeleteExcluded;
    TargetIs(Target());
    enginetest::FinishedRun run = RunToEnd(profile_);
    ASSERT_EQ(run.status.exitCode, 0);
    // f.txt 1 and k.txt 4 match, n.txt 6 is new; old.txt 3 is an orphan because a\tmp is left out
    // with DeleteExcluded on, gone.txt 5 because keep has no such file.
    EXPECT_EQ(run.status.matchingTotal, (bvxEngineCounter{2, 1 + 4}));
    EXPECT_EQ(run.status.newTotal, (bvxEngineCounter{1, 6}));
    EXPECT_EQ(run.status.orphanTotal, (bvxEngineCounter{2, 3 + 5}));
    EXPECT_EQ(run.status.deleted, (bvxEngineCounter{2, 3 + 5}));
    EXPECT_TRUE(fs::exists(Target("a/tmp/keep/k.txt")));
    EXPECT_FALSE(fs::exists(Target("a/tmp/old.txt")));
    // The folder that holds the kept item stays without complaint.
    EXPECT_EQ(Script().Count("LogOrphanFolderNotDeleted"), 0u);
}

// An item left out two folders below the selected one, among many files of
// their own item each: its entries are still met by its own item alone.
TEST_F(EngineRunTest, ItemsFarInsideOtherItemsAreWalkedOnce) {
    MakeFile(Source("a/f.txt"), 1);
    MakeFile(Target("a/f.txt"), 1);
    MakeFile(Source("a/x/tmp/skip.txt"), 2);
    MakeFile(Target("a/x/tmp/old.txt"), 3);
    Select(u"a");
    profile_.backupItems.addChecked(SourcePath(u"a\\x\\tmp"), false, true);
    // Twenty single-file items under b, each added checked without contents; a\x\tmp is the only
    // one left out.
    for (int i = 0; i < 20; ++i) {
        const std::string name = "b/f" + std::to_string(i);
        MakeFile(Source(name), 10);
        profile_.backupItems.addChecked(
            SourcePath(u"b\\f" + platform::Utf8ToText(std::to_string(i))), true, false);
    }
    profile_.backupOptions.DeleteDestination =
        bvxCopyOptions::DeleteOn | bvxCopyOptions::DeleteExcluded;
    TargetIs(Target());
    enginetest::FinishedRun run = RunToEnd(profile_);
    ASSERT_EQ(run.status.exitCode, 0);
    // Only a's f.txt matches; the 20 files of 10 bytes are new; old.txt, 3 bytes, is the single
    // orphan and is deleted, and skip.txt is never copied.
    EXPECT_EQ(run.status.matchingTotal, (bvxEngineCounter{1, 1}));
    EXPECT_EQ(run.status.newTotal, (bvxEngineCounter{20, 20 * 10}));
    EXPECT_EQ(run.status.orphanTotal, (bvxEngineCounter{1, 3}));
    EXPECT_EQ(run.status.deleted, (bvxEngineCounter{1, 3}));
    EXPECT_FALSE(fs::exists(Target("a/x/tmp/old.txt")));
    EXPECT_FALSE(fs::exists(Target("a/x/tmp/skip.txt")));
}

// Files of one folder named one by one: each gets its place in the target and the
// type the run learnt of the target volume, and one that went away after the
// profile was made is told about while the others are copied.
TEST_F(EngineRunTest, FilesNamedOneByOneGetTheirTargetsAndTheTargetVolumesType) {
    // gone.txt is selected and then removed, so the profile names a file the run cannot reach.
    const char* names[] = {"a.txt", "b.txt", "gone.txt", "c.txt"};
    for (const char* name : names) {
        MakeFile(Source(std::string("x/") + name), 3);
        Select(u"x\\" + platform::Utf8ToText(name));
    }
    MakeFile(Target("b.txt"), 3);
    TargetIs(Target());
    fs::remove(Source("x/gone.txt"));
    enginetest::FinishedRun run = RunToEnd(profile_);
    ASSERT_EQ(run.status.exitCode, 0);
    // gone.txt is told about once and the other three items still run.
    EXPECT_EQ(Script().Count("LogSourceNotAccessible"), 1u);
    // a.txt and c.txt are new, 3 + 3 bytes; b.txt matches the 3-byte file already in the target
    // root.
    EXPECT_EQ(run.status.newTotal, (bvxEngineCounter{2, 6}));
    EXPECT_EQ(run.status.matchingTotal, (bvxEngineCounter{1, 3}));
    // Each item's target type must equal the nonzero type the worker found for the target volume,
    // and its second path must be the target root plus its own name; only gone.txt's target does
    // not exist.
    const int targetType = run.engine->Worker().targetFileSystemType;
    EXPECT_NE(targetType, 0);
    const bvxFileList& items = run.engine->Caller().Profile().backupItems;
    ASSERT_EQ(items.count(), 4u);
    for (const bvxFileItem& item : items.items()) {
        SCOPED_TRACE(platform::TextToUtf8(item.path));
        EXPECT_EQ(item.targetType, targetType);
        const std::u16string name = item.path.substr(item.path.rfind(u'\\') + 1);
        std::string host;
        ASSERT_EQ(platform::ToHostPath(item.secondPath, host), 0u);
        EXPECT_EQ(fs::exists(host), name != u"gone.txt");
        EXPECT_EQ(host, Target(platform::TextToUtf8(name)));
    }
}

// Enough files named one by one have their targets looked at beside the
// scan of their sources: the run still finds, copies and refuses what a look
// at one target after the other would.
TEST_F(EngineRunTest, ManyFilesNamedOneByOneMeetTheirTargetsAsFound) {
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i);
        MakeFile(Source("x/" + name), 5);
        // As a profile file names a file: not as a folder with its contents.
        profile_.backupItems.addChecked(SourcePath(u"x\\" + platform::Utf8ToText(name)), true,
                                        false);
    }
    MakeFile(Target("f1"), 5);                  // the same
    MakeFile(Target("f2"), 5, 1600000000);      // older
    fs::create_directories(Target("f3/inner")); // a folder where the file goes
    fs::remove(Source("x/f4"));                 // gone since the profile was made
    MakeFile(Source("elsewhere"), 7);           // a link in the target leads here
    fs::create_symlink(Source("elsewhere"), Target("f5"));
    TargetIs(Target());
    enginetest::FinishedRun run = RunToEnd(profile_);
    ASSERT_EQ(run.status.exitCode, 0);
    EXPECT_EQ(Script().Count("LogSourceNotAccessible"), 1u);
    // Targets f1, f2 and the link f5 are found as files (3); f1 matches; f2 and f5 are updated;
    // the folder f3 and the other names count as new, 36 out of the 39 sources left.
    EXPECT_EQ(run.status.targetFound.files, 3);
    EXPECT_EQ(run.status.matchingTotal, (bvxEngineCounter{1, 5}));
    EXPECT_EQ(run.status.updatedTotal.files, 2);
    EXPECT_EQ(run.status.newTotal.files, 36);
    // The folder stays, and the link is replaced, never written through.
    EXPECT_TRUE(fs::is_directory(Target("f3/inner")));
    EXPECT_FALSE(fs::is_symlink(Target("f5")));
    EXPECT_EQ(fs::file_size(Source("elsewhere")), 7u);
    EXPECT_EQ(fs::file_size(Target("f5")), 5u);
}

TEST_F(EngineRunTest, UnreachableTargetDriveRemovesTheItems) {
    MakeFile(Source("a/f.txt"), 1);
    MakeFile(Source("b/g.txt"), 1);
    Select(u"a");
    Select(u"b");
    // A drive letter that nothing maps.
    profile_.setTarget(u"Q:\\backup");
    enginetest::FinishedRun run = RunToEnd(profile_);
    EXPECT_EQ(run.status.exitCode, 1);
    // The drive is asked about once; without its items nothing is left.
    EXPECT_EQ(Script().Count("LogScanError"), 1u);
    EXPECT_EQ(Script().Count("LogNoFilesToCopy"), 1u);
    // No source was scanned once the items were gone.
    EXPECT_EQ(run.status.sourceFound.files, 0);
}

} // namespace
