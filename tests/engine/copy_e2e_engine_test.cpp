// Whole runs of the engine with the standard copier on a tree with every
// kind of entry: backup, nothing changed, some changes with orphans deleted,
// and a restore into an emptied source.
#include "copy_e2e_support.h"
#include "engine/copy_ahead.h"
#include "engine/engine.h"
#include "engine/engine_run.h"
#include "engine/file_arbeiter.h"
#include "engine/file_copier_standard.h"
#include "engine_test_support.h"
#include "support/other_user.h"
#include "support/scratch_folder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using enginetest::CurrentScript;
using enginetest::RunScript;
using enginetest::RunToEnd;
namespace fs = std::filesystem;

namespace {

// A scripted log that also takes the copier's events.
class CopierScriptedLog : public enginetest::ScriptedRunLog {
public:
    using ScriptedRunLog::ScriptedRunLog;
    bool KeepsRoutineEvents() const override { return true; }
    std::uint32_t ReportCopierEvent(const bvxCopierEvent& event) override {
        const std::string name = "copier" + std::to_string(event.number);
        const int answer = CurrentScript()->Record(name, event.sourcePath, event.message);
        if (answer == 1024) {
            stopOnCancel = true;
        }
        return askOverride == kOverrideNeverAsk ? 0u : static_cast<std::uint32_t>(answer);
    }
    int SetCopierAskOverride(int mode) override {
        const int previous = askOverride;
        askOverride = mode;
        return previous;
    }
    int askOverride = 0;
    bool stopOnCancel = false;
};

std::unique_ptr<bvxRunLog> MakeCopierLog(bvxQuestionSink*) {
    return std::make_unique<CopierScriptedLog>(CurrentScript());
}

enginetest::FinishedRun RunCopy(const bvxBackupProfile& profile) {
    // RunToEnd installs its own log; this one also takes the copier's events.
    SetRunLogFactory(&MakeCopierLog);
    enginetest::FinishedRun result;
    result.engine = bvxBrevanolithEngineForCaller::StartEngine(nullptr, profile);
    if (result.engine) {
        result.engine->WaitForEnd(std::chrono::seconds(300));
        result.status = result.engine->Caller().GetStatus();
    }
    return result;
}

class CopyEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("BREVANOLITH_HOME", home_.Host().c_str(), 1);
        CurrentScript() = std::make_shared<RunScript>();
        for (bvxCopyOptions* options : {&profile_.backupOptions, &profile_.restoreOptions}) {
            options->UIMode = bvxCopyOptions::Invisible;
            options->WarnBeforeDelete = false;
        }
        profile_.title = u"copy test";
        fs::create_directories(Source());
        fs::create_directories(Target());
        profile_.backupItems.addChecked(platform::FromHostPath(Source()), true, true);
        profile_.setTarget(platform::FromHostPath(Target()));
    }
    void TearDown() override { ::unsetenv("BREVANOLITH_HOME"); }

    std::string Source() const { return files_.Host("src"); }
    std::string Target() const { return files_.Host("dst"); }
    // Where the source folder lands in the target.
    std::string Copy() const { return files_.Host("dst/src"); }

    testsupport::ScratchFolder home_;
    testsupport::ScratchFolder files_;
    bvxBackupProfile profile_;
};

} // namespace

TEST_F(CopyEndToEnd, BackupMatchUpdateDeleteAndRestore) {
    const int files = copye2e::MakeTree(Source());

    enginetest::FinishedRun first = RunCopy(profile_);
    ASSERT_EQ(first.status.exitCode, 0);
    EXPECT_EQ(first.status.newCopied.files, files);
    EXPECT_EQ(first.status.newSkipped.files, 0);
    EXPECT_EQ(copye2e::Describe(copye2e::CompareTrees(Source(), Copy())), "");

    // Nothing changed: nothing copied, every file matching. A target folder
    // whose times were changed behind the program's back gets the source's
    // again all the same.
    const timespec elsewhen[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (Copy() + "/folder").c_str(), elsewhen, 0), 0);
    CurrentScript() = std::make_shared<RunScript>();
    enginetest::FinishedRun second = RunCopy(profile_);
    ASSERT_EQ(second.status.exitCode, 0);
    EXPECT_EQ(second.status.newCopied.files, 0);
    EXPECT_EQ(second.status.updatedCopied.files, 0);
    EXPECT_EQ(second.status.matchingDone.files, files);
    EXPECT_EQ(copye2e::Describe(copye2e::CompareTrees(Source(), Copy())), "");

    // Two changed, one added, one deleted: exactly those, and the orphan goes.
    copye2e::WriteFile(Source() + "/folder/small.txt", "changed, and longer than before\n");
    copye2e::WriteFile(Source() + "/big.bin", copye2e::Bytes(5 * 1024 * 1024 + 123, 9));
    copye2e::WriteFile(Source() + "/folder/added.txt", "new");
    fs::remove(Source() + "/folder/Case.txt");
    // The link to a folder goes as a link: the folder it led to stays whole.
    fs::remove(Source() + "/link-to-folder");
    profile_.backupOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
    CurrentScript() = std::make_shared<RunScript>();
    enginetest::FinishedRun third = RunCopy(profile_);
    ASSERT_EQ(third.status.exitCode, 0);
    EXPECT_EQ(third.status.newCopied.files, 1);
    EXPECT_EQ(third.status.updatedCopied.files, 2);
    EXPECT_EQ(third.status.deleted.files, 2);
    EXPECT_FALSE(fs::is_symlink(Copy() + "/link-to-folder"));
    EXPECT_EQ(copye2e::Describe(copye2e::CompareTrees(Source(), Copy())), "");

    // A restore into an emptied source brings every file back.
    const std::string saved = files_.Host("saved");
    fs::rename(Source(), saved);
    fs::create_directories(Source());
    profile_.restoreDirection = true;
    profile_.runMode = bvxBackupProfile::RunCopy;
    profile_.restoreItems.addChecked(platform::FromHostPath(Source()), true, true);
    CurrentScript() = std::make_shared<RunScript>();
    enginetest::FinishedRun restore = RunCopy(profile_);
    ASSERT_EQ(restore.status.exitCode, 0);
    EXPECT_EQ(copye2e::Describe(copye2e::CompareTrees(saved, Source(), false)), "");
}

TEST_F(CopyEndToEnd, VerificationThatNeverSucceedsAsksAfterFiveCopies) {
    copye2e::WriteFile(Source() + "/moving.bin", copye2e::Bytes(200000, 1));
    profile_.backupOptions.Verify = true;
    // Every finished copy is followed by a change of its source, as a busy
    // program would do.
    int changes = 0;
    CurrentScript()->onEvent = [&](const std::string& name) {
        if (name == "copier2287") {
            copye2e::WriteFile(Source() + "/moving.bin", copye2e::Bytes(200000, 100 + ++changes));
        }
    };
    CurrentScript()->answers["copier2286"] = {1};
    CurrentScript()->answers["copier2363"] = {4};
    enginetest::FinishedRun run = RunCopy(profile_);
    EXPECT_EQ(run.status.exitCode, 0);
    EXPECT_EQ(CurrentScript()->Count("copier2363"), 1u);
    EXPECT_EQ(CurrentScript()->Count("copier2364"), 4u);
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(run.status.newCopied.files, 1);
}

// A file rewritten while it is copied keeps its older time on the copy, so
// that the next run sees the difference and copies it again. The rewrite
// starts at the copier's first read of the source; the file is large, so the
// rest of its data is still being read when the new time is set.
TEST_F(CopyEndToEnd, ASourceRewrittenDuringItsCopyIsCopiedAgainByTheNextRun) {
    const std::string big = Source() + "/growing.bin";
    const std::string block = copye2e::Bytes(1 << 20, 7);
    std::string contents;
    for (int i = 0; i < 96; ++i) {
        contents += block;
    }
    copye2e::WriteFile(big, contents);
    const timespec before{1600000000, 123456789};
    const timespec after{1600000600, 987654321};
    const timespec beforeTimes[2] = {before, before};
    ASSERT_EQ(::utimensat(AT_FDCWD, big.c_str(), beforeTimes, 0), 0);

    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, big.c_str(), IN_ACCESS), 0);
    bool rewritten = false;
    std::thread rewriter([&] {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 60000) != 1) {
            return;
        }
        // Same size, other bytes, a later time: only the time tells.
        const int fd = ::open(big.c_str(), O_WRONLY);
        const timespec afterTimes[2] = {after, after};
        rewritten = ::pwrite(fd, "changed", 7, static_cast<off_t>(contents.size()) - 7) == 7 &&
                    ::futimens(fd, afterTimes) == 0;
        ::close(fd);
    });
    enginetest::FinishedRun first = RunCopy(profile_);
    rewriter.join();
    ::close(watch);
    ASSERT_EQ(first.status.exitCode, 0);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(first.status.newCopied.files, 1);
    struct stat copied {};
    ASSERT_EQ(::stat((Copy() + "/growing.bin").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mtim.tv_sec, before.tv_sec);
    EXPECT_EQ(copied.st_mtim.tv_nsec, before.tv_nsec);

    CurrentScript() = std::make_shared<RunScript>();
    enginetest::FinishedRun second = RunCopy(profile_);
    ASSERT_EQ(second.status.exitCode, 0);
    EXPECT_EQ(second.status.updatedCopied.files, 1);
    EXPECT_EQ(copye2e::Describe(copye2e::CompareTrees(Source(), Copy())), "");
}

// New files are copied on several threads, yet the log hears of them in the
// walk's order, and a copy that has something to say (here: an empty file
// that is not to be copied) says it once, on the run's thread: the files of
// a folder, and files named one by one as items of their own.
TEST_F(CopyEndToEnd, FilesCopiedSideBySideAreReportedInOrderFromTheRunThread) {
    std::vector<std::u16string> expected;
    int empty = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(1000 + i);
        const bool skip = i % 17 == 5;
        copye2e::WriteFile(Source() + "/" + name, skip ? "" : copye2e::Bytes(100 + i, i));
        expected.push_back((skip ? u"copier2794 " : u"copier2240 ") +
                           platform::FromHostPath(Source() + "/" + name));
        empty += skip;
    }
    profile_.backupOptions.NeverCopyZeroByteFiles = true;
    static std::size_t mostUnfinished = 0;
    bvxCopyAhead::afterSubmit = [](std::size_t unfinished) {
        mostUnfinished = std::max(mostUnfinished, unfinished);
    };
    for (const bool oneByOne : {false, true}) {
        SCOPED_TRACE(oneByOne ? "files as items" : "their folder as the item");
        std::string copies = Copy();
        if (oneByOne) {
            fs::remove_all(Target());
            fs::create_directories(Target());
            copies = Target();
            profile_.backupItems.clear();
            for (int i = 0; i < 300; ++i) {
                profile_.backupItems.addChecked(
                    platform::FromHostPath(Source() + "/f" + std::to_string(1000 + i)), true,
                    false);
            }
        }
        CurrentScript() = std::make_shared<RunScript>();
        mostUnfinished = 0;
        std::mutex mutex;
        std::set<std::thread::id> threads;
        CurrentScript()->onEvent = [&](const std::string&) {
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        };
        enginetest::FinishedRun run = RunCopy(profile_);
        ASSERT_EQ(run.status.exitCode, 0);
        EXPECT_EQ(run.status.newCopied.files, 300 - empty);
        EXPECT_EQ(run.status.newSkipped.files, empty);
        EXPECT_EQ(threads.size(), 1u);
        // Many handed over before the first is finished.
        EXPECT_GT(mostUnfinished, 8u);
        std::vector<std::u16string> reported;
        for (const enginetest::RecordedEvent& event : CurrentScript()->events) {
            if (event.name == "copier2240" || event.name == "copier2794") {
                reported.push_back(std::u16string(event.name.begin(), event.name.end()) + u" " +
                                   event.path);
            }
        }
        EXPECT_EQ(reported, expected);
        for (int i = 0; i < 300; ++i) {
            const std::string name = "/f" + std::to_string(1000 + i);
            ASSERT_EQ(fs::exists(copies + name), i % 17 != 5) << name;
            if (i % 17 != 5) {
                EXPECT_EQ(copye2e::ReadFile(copies + name), copye2e::ReadFile(Source() + name));
            }
        }
    }
    bvxCopyAhead::afterSubmit = nullptr;
}

// While the files of one folder are still being copied on other threads the
// walk goes on into the next folders: each folder still ends up with its
// source's times and permissions, set after everything inside it was
// written, and a folder that has something to say (here: a name too long,
// skipped) says it in its place among the files, once, and is not made.
TEST_F(CopyEndToEnd, FoldersMadeWhileFilesAreStillCopiedGetTheirTimesLast) {
    const std::u16string copyRoot = platform::FromHostPath(Copy()) + u"\\";
    // Too long for a folder (over 248), and so for the files in it (over 256).
    const std::string longName(254 - copyRoot.size() - 2, 'n');
    std::vector<std::string> folders = {"a", "a/b", "a/b/c", "a/" + longName, "d", "d/e", "f"};
    for (const std::string& folder : folders) {
        for (int i = 0; i < 40; ++i) {
            copye2e::WriteFile(Source() + "/" + folder + "/f" + std::to_string(i),
                               copye2e::Bytes(50 + i, i));
        }
    }
    ASSERT_EQ(::chmod((Source() + "/a/b").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((Source() + "/d/e").c_str(), 0555), 0); // read-only, set last
    const timespec when[2] = {{1500000000, 111}, {1500000000, 222222222}};
    for (const std::string& folder : folders) {
        ASSERT_EQ(::utimensat(AT_FDCWD, (Source() + "/" + folder).c_str(), when, 0), 0);
    }
    CurrentScript()->answers["AskLongNames"] = {kAnswerSkip};

    enginetest::FinishedRun run = RunCopy(profile_);
    ASSERT_EQ(run.status.exitCode, 0);
    EXPECT_EQ(run.status.newCopied.files, 6 * 40);
    EXPECT_EQ(run.status.newSkipped.files, 40);
    ::chmod((Source() + "/d/e").c_str(), 0755);
    ::chmod((Copy() + "/d/e").c_str(), 0755);
    std::vector<copye2e::Difference> differences = copye2e::CompareTrees(Source(), Copy());
    std::erase_if(differences, [&](const copye2e::Difference& difference) {
        return difference.path.starts_with("a/" + longName);
    });
    EXPECT_EQ(copye2e::Describe(differences), "");
    struct stat folder {};
    ASSERT_EQ(::stat((Copy() + "/a/b").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_FALSE(fs::exists(Copy() + "/a/" + longName));

    // The long folder's word comes after the files walked before it (its
    // sibling's, whose subfolders come before them) and before the files
    // walked after it (its parent's).
    std::vector<std::u16string> order;
    for (const enginetest::RecordedEvent& event : CurrentScript()->events) {
        if (event.name == "copier2385") {
            order.push_back(u"long folder");
        } else if (event.name == "copier2240" && event.path.ends_with(u"\\f0")) {
            order.push_back(event.path.substr(0, event.path.size() - 3));
        }
    }
    EXPECT_EQ(std::count(order.begin(), order.end(), u"long folder"), 1);
    const auto at = [&](const std::u16string& what) {
        return std::find(order.begin(), order.end(), what) - order.begin();
    };
    EXPECT_EQ(at(u"long folder"), at(platform::FromHostPath(Source() + "/a/b")) + 1);
    EXPECT_EQ(at(u"long folder") + 1, at(platform::FromHostPath(Source() + "/a")));
}

// With the capabilities a backup keeps owners on volumes that hold them, the
// first run included, so that a restore can bring them back.
TEST_F(CopyEndToEnd, OwnersTravelToTheBackupAndBack) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving files away to another owner needs root";
    }
    fs::remove_all(Target()); // the first backup makes its target folder
    copye2e::WriteFile(Source() + "/owned.txt", "kept by someone else");
    ASSERT_EQ(::chown((Source() + "/owned.txt").c_str(), 1234, 2345), 0);
    ASSERT_EQ(::chmod((Source() + "/owned.txt").c_str(), 0640), 0);

    ASSERT_EQ(RunCopy(profile_).status.exitCode, 0);
    struct stat copied {};
    ASSERT_EQ(::stat((Copy() + "/owned.txt").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_uid, 1234u);
    EXPECT_EQ(copied.st_gid, 2345u);
    EXPECT_EQ(copied.st_mode & 07777, 0640u);

    fs::remove(Source() + "/owned.txt");
    profile_.restoreDirection = true;
    profile_.runMode = bvxBackupProfile::RunCopy;
    profile_.restoreItems.addChecked(platform::FromHostPath(Source()), true, true);
    CurrentScript() = std::make_shared<RunScript>();
    ASSERT_EQ(RunCopy(profile_).status.exitCode, 0);
    struct stat restored {};
    ASSERT_EQ(::stat((Source() + "/owned.txt").c_str(), &restored), 0);
    EXPECT_EQ(restored.st_uid, 1234u);
    EXPECT_EQ(restored.st_gid, 2345u);
}

namespace {

// What the swap between two deletions needs: a lambda with no capture.
std::string swappedFolder;
std::string swapVictim;
int deletionsSeen = 0;

void SwapFolderForALink(const std::u16string&) {
    if (++deletionsSeen == 3) {
        fs::rename(swappedFolder, swappedFolder + ".moved");
        fs::create_directory_symlink(swapVictim, swappedFolder);
    }
}

} // namespace

// Another process swaps a folder of orphans for a link to elsewhere while
// they are deleted: the deletion may fail or go on in the moved folder, but
// nothing where the link leads is ever deleted.
TEST_F(CopyEndToEnd, AFolderSwappedForALinkDuringDeletionDeletesNothingElsewhere) {
    copye2e::WriteFile(Source() + "/kept.txt", "kept");
    const std::string victim = files_.Host("victim");
    for (int i = 0; i < 20; ++i) {
        copye2e::WriteFile(Copy() + "/gone/f" + std::to_string(i), "orphan");
        copye2e::WriteFile(victim + "/f" + std::to_string(i), "victim's");
    }
    profile_.backupOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
    swappedFolder = Copy() + "/gone";
    swapVictim = victim;
    deletionsSeen = 0;
    bvxFileDeleter::afterOrphanDeleted = &SwapFolderForALink;
    const enginetest::FinishedRun run = RunCopy(profile_);
    bvxFileDeleter::afterOrphanDeleted = nullptr;
    EXPECT_GE(deletionsSeen, 3);
    EXPECT_EQ(run.status.exitCode, 0);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(copye2e::ReadFile(victim + "/f" + std::to_string(i)), "victim's") << i;
    }
    EXPECT_EQ(copye2e::ReadFile(Copy() + "/kept.txt"), "kept");
}

// A profile made by clicks in the trees: a folder checked, a subfolder of it
// unchecked and a folder inside that checked again. A restore needs a
// restore selection, says so when there is none, and brings back exactly
// the files chosen, each from where the backup put it.
TEST_F(CopyEndToEnd, ClicksInTheTreesRestoreWhatTheyChoose) {
    const std::u16string source = platform::FromHostPath(Source());
    profile_.backupItems.clear();
    profile_.checkBackupItem(source, true, true);
    profile_.checkBackupItem(source + u"\\T", false, true);
    profile_.checkBackupItem(source + u"\\T\\K", true, true);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "T/t.txt", "T/K/k.txt"}) {
        copye2e::WriteFile(Source() + "/" + name, name);
    }
    ASSERT_EQ(RunCopy(profile_).status.exitCode, 0);
    EXPECT_TRUE(fs::exists(Copy() + "/T/K/k.txt"));
    EXPECT_FALSE(fs::exists(Copy() + "/T/t.txt"));
    for (const char* name : {"a.txt", "b.txt", "T/K/k.txt"}) {
        fs::remove(Source() + "/" + name);
    }
    profile_.restoreDirection = true;
    profile_.runMode = bvxBackupProfile::RunCopy;

    bvxBackupProfile unchosen;
    unchosen.copyAllFrom(profile_);
    unchosen.restoreItems.clear();
    CurrentScript() = std::make_shared<RunScript>();
    const enginetest::FinishedRun refused = RunCopy(unchosen);
    EXPECT_EQ(refused.status.exitCode, 1);
    EXPECT_EQ(refused.status.phaseText, u"Nothing is selected for restore in this profile.");
    EXPECT_EQ(CurrentScript()->Count("LogNothingSelectedForRestore"), 1u);
    EXPECT_EQ(CurrentScript()->Count("LogUnrecoverable"), 0u);

    // Everything unchecked in the restore tree, then two of the three files
    // checked: one inside the folder the backup took back in.
    profile_.checkRestoreItem(source, false, true);
    profile_.checkRestoreItem(source + u"\\a.txt", true, false);
    profile_.checkRestoreItem(source + u"\\T\\K\\k.txt", true, false);
    CurrentScript() = std::make_shared<RunScript>();
    ASSERT_EQ(RunCopy(profile_).status.exitCode, 0);
    EXPECT_EQ(copye2e::ReadFile(Source() + "/a.txt"), "a.txt");
    EXPECT_EQ(copye2e::ReadFile(Source() + "/T/K/k.txt"), "T/K/k.txt");
    EXPECT_FALSE(fs::exists(Source() + "/b.txt"));
}

namespace {

std::string swapScript;

// Names, owners, permission bits and extended attributes of what lies in a folder.
std::string Snapshot(const std::string& folder) {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        char names[1024] = {};
        const ssize_t length = ::llistxattr(entry.path().c_str(), names, sizeof names);
        text += entry.path().string() + " " + std::to_string(st.st_uid) + " " +
                std::to_string(st.st_mode) + " " +
                std::string(names, length > 0 ? static_cast<std::size_t>(length) : 0) + "\n";
    }
    return text;
}

void SwapSourcesAsTheirOwner() {
    EXPECT_TRUE(testsupport::RunAsOtherUser(swapScript)) << swapScript;
}

} // namespace

// The owner of a source folder swaps what a root run scanned for links to
// another user's private files, or for another file, before the copy: the
// run reads none of it, says so, and skips those files for this run. Nor
// does it carry the owner and permissions of a folder of theirs, or reset
// an archive bit through such a link.
TEST_F(CopyEndToEnd, SourcesSwappedAfterTheScanCarryNoOtherUsersFiles) {
    if (const std::string why = testsupport::OtherUserUnavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    constexpr uid_t kVictim = 4321;
    ::chmod(files_.Host().c_str(), 0755);
    // The victim's private folder, and a file of theirs anyone may read.
    const std::string privateFolder = files_.Host("victim");
    copye2e::WriteFile(privateFolder + "/diary.txt", "the victim's diary");
    copye2e::WriteFile(privateFolder + "/same.txt", "the victim's");
    fs::create_directory(privateFolder + "/inner");
    copye2e::WriteFile(files_.Host("victim.txt"), "the victim's letter");
    for (const std::string& path : {privateFolder, privateFolder + "/diary.txt",
                                    privateFolder + "/same.txt", privateFolder + "/inner"}) {
        ASSERT_EQ(::chown(path.c_str(), kVictim, kVictim), 0);
    }
    ASSERT_EQ(::chmod(privateFolder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod((privateFolder + "/inner").c_str(), 0750), 0);
    ASSERT_EQ(::chmod((privateFolder + "/same.txt").c_str(), 0444), 0);
    ASSERT_EQ(::chown(files_.Host("victim.txt").c_str(), kVictim, kVictim), 0);
    ASSERT_EQ(::chmod(files_.Host("victim.txt").c_str(), 0644), 0);
    // The sources, all of them their owner's.
    copye2e::WriteFile(Source() + "/zz_sub/diary.txt", "the owner's diary");
    copye2e::WriteFile(Source() + "/zz_sub/inner/inside.txt", "the owner's");
    copye2e::WriteFile(Source() + "/old/same.txt", "the owner's");
    copye2e::WriteFile(Source() + "/letter.txt", "the owner's letter");
    copye2e::WriteFile(Source() + "/notes.txt", "the owner's notes");
    copye2e::WriteFile(Source() + "/kept.txt", "kept");
    ASSERT_TRUE(testsupport::RunAsOtherUser("true"));
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + Source() + "'").c_str()), 0);
    // A folder backed up before, whose file still matches its copy.
    fs::create_directories(Copy());
    ASSERT_EQ(std::system(("cp -a '" + Source() + "/old' '" + Copy() + "/old'").c_str()), 0);
    profile_.backupOptions.ResetArchiveBit = true;

    const std::string src = "'" + Source() + "'";
    swapScript = "rm -r " + src + "/zz_sub " + src + "/old && ln -s '" + privateFolder + "' " +
                 src + "/zz_sub && ln -s '" + privateFolder + "' " + src + "/old && rm " + src +
                 "/letter.txt && ln -s '" + files_.Host("victim.txt") + "' " + src +
                 "/letter.txt && echo replaced > " + src + "/notes.new && mv " + src +
                 "/notes.new " + src + "/notes.txt";
    const std::string victimBefore = Snapshot(privateFolder);
    beforeCopyRun = &SwapSourcesAsTheirOwner;
    const enginetest::FinishedRun run = RunCopy(profile_);
    beforeCopyRun = nullptr;

    EXPECT_EQ(run.status.exitCode, 0);
    EXPECT_EQ(copye2e::ReadFile(Copy() + "/kept.txt"), "kept");
    for (const auto& entry : fs::recursive_directory_iterator(Target())) {
        if (entry.is_regular_file()) {
            const std::string contents = copye2e::ReadFile(entry.path().string());
            EXPECT_EQ(contents.find("victim"), std::string::npos) << entry.path();
            EXPECT_NE(contents, "replaced") << entry.path();
        }
    }
    EXPECT_FALSE(fs::exists(Copy() + "/letter.txt"));
    EXPECT_FALSE(fs::exists(Copy() + "/notes.txt"));
    EXPECT_FALSE(fs::exists(Copy() + "/zz_sub/diary.txt"));
    EXPECT_FALSE(fs::exists(Copy() + "/zz_sub/inner/inside.txt"));
    EXPECT_EQ(CurrentScript()->Count("copier2857"), 4u);
    EXPECT_EQ(run.status.newSkipped.files, 4);
    // The folders made for the swapped ones let nobody in, and are nobody's
    // but the run's.
    for (const char* made : {"/zz_sub", "/zz_sub/inner"}) {
        struct stat folder {};
        ASSERT_EQ(::lstat((Copy() + made).c_str(), &folder), 0) << made;
        EXPECT_EQ(folder.st_mode & 07777, 0700u) << made;
        EXPECT_EQ(folder.st_uid, ::getuid()) << made;
    }
    // The victim's files kept their permissions and attributes.
    EXPECT_EQ(Snapshot(privateFolder), victimBefore);
}

// Files named one by one as items, against targets that are already there:
// a copy of the same file, an older one, and a link put where a copy
// belongs. The link goes and the copy takes its place; what it pointed to
// stays as it was.
TEST_F(CopyEndToEnd, FileItemsMeetTheirTargetsAsTheyAre) {
    const std::vector<std::string> names{"same.txt", "older.txt", "linked.txt"};
    profile_.backupItems.clear();
    for (const std::string& name : names) {
        copye2e::WriteFile(Source() + "/" + name, "new " + name);
        profile_.backupItems.addChecked(platform::FromHostPath(Source() + "/" + name), true, false);
    }
    // A link among them goes as a link, read from its folder like the files.
    const std::string outside = files_.Host("outside.txt");
    copye2e::WriteFile(outside, "outside");
    fs::create_symlink(outside, Source() + "/link.txt");
    profile_.backupItems.addChecked(platform::FromHostPath(Source() + "/link.txt"), true, false);
    ASSERT_EQ(RunCopy(profile_).status.exitCode, 0);
    EXPECT_EQ(fs::read_symlink(Target() + "/link.txt"), outside);
    const std::string victim = files_.Host("victim.txt");
    copye2e::WriteFile(victim, "victim's");
    copye2e::WriteFile(Target() + "/older.txt", "old");
    const timespec past[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (Target() + "/older.txt").c_str(), past, 0), 0);
    fs::remove(Target() + "/linked.txt");
    fs::create_symlink(victim, Target() + "/linked.txt");

    CurrentScript() = std::make_shared<RunScript>();
    const enginetest::FinishedRun run = RunCopy(profile_);
    EXPECT_EQ(run.status.exitCode, 0);
    EXPECT_EQ(run.status.matchingDone.files, 2);
    EXPECT_EQ(copye2e::ReadFile(victim), "victim's");
    EXPECT_FALSE(fs::is_symlink(Target() + "/linked.txt"));
    for (const std::string& name : names) {
        EXPECT_EQ(copye2e::ReadFile(Target() + "/" + name), "new " + name) << name;
    }
    std::string events;
    for (const enginetest::RecordedEvent& event : CurrentScript()->events) {
        events += event.name + " ";
    }
    EXPECT_EQ(events,
              "LogRunStart copier2243 copier2242 copier2242 copier2243 LogRunEnd CloseLog ");
}
