// What a run leaves out, and what it therefore must not touch: excluded
// items, wildcards and filters, a target inside its own source, and folders
// on which another file system is mounted. Runs of the brevanolith
// executable on real folders.
#include "app/e2e_support.h"
#include "platform/drives.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class EndToEndSelection : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Home());
        MakeSource();
    }
    void MakeSource() {
        fs::remove_all(Source());
        WriteFile(Source() + "/one/f1", "one");
        WriteFile(Source() + "/two/f2", "two");
        WriteFile(Source() + "/two/g2", "two too");
        WriteFile(Source() + "/top.txt", "top");
    }

    std::string Home() const { return scratch_.Host("home"); }
    std::string Source() const { return scratch_.Host("data"); }
    std::string Backup() const { return scratch_.Host("backup"); }
    std::string Log() const { return scratch_.Host("run.bul"); }
    // The program's form of a host path.
    std::u16string Path(const std::string& host) const { return platform::FromHostPath(host); }
    std::string Windows(const std::string& host) const { return platform::TextToUtf8(Path(host)); }
    std::string AllOf(const std::string& host) const { return Windows(host) + "\\*.*"; }
    const testsupport::ScratchFolder& Scratch() const { return scratch_; }

    static void WriteFile(const std::string& path, const std::string& content) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string Read(const std::string& path) { return testsupport::ReadHostFile(path); }
    static bool Exists(const std::string& path) { return fs::exists(path); }

    e2e::ProcessResult Brevanolith(std::vector<std::string> arguments) {
        return e2e::Run(arguments, Home(), scratch_.Host());
    }
    e2e::ProcessResult Logged(std::vector<std::string> arguments) {
        arguments.push_back("-logname:" + Log());
        arguments.push_back("-log:c");
        return Brevanolith(arguments);
    }
    std::string PrintedLog() {
        const e2e::ProcessResult printed = Brevanolith({"--print-log", Log()});
        EXPECT_EQ(printed.status, 0) << printed.err;
        return printed.out;
    }
    static std::size_t Occurrences(const std::string& text, const std::string& part) {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }

    // A profile over the source folder, saved beside the scratch folders.
    std::string SaveProfile(bvxBackupProfile& profile, const std::string& name) {
        profile.backupOptions.Log = Path(Log());
        profile.backupOptions.LogUseProfileName = false;
        profile.backupOptions.ClearLog = true;
        profile.restoreOptions.Log = Path(Log());
        profile.restoreOptions.LogUseProfileName = false;
        profile.restoreOptions.ClearLog = true;
        const std::string host = Scratch().Host(name);
        EXPECT_EQ(profile.saveProfileFile(Path(host)).result, kProfileOk);
        return host;
    }

private:
    testsupport::ScratchFolder scratch_;
};

// The user's newer work in an item left out of the restore list is neither
// overwritten with its older backup nor deleted as an orphan.
TEST_F(EndToEndSelection, ARestoreLeavesItsExcludedItemsAlone) {
    struct Case {
        const char* name;
        std::int32_t nameMode;
        const char* excluded; // below the source folder
        const char* kept;     // the user's work that must stay as it is
        const char* added;    // new work without a backup in the excluded item, if any
        const char* restored; // a file the restore must bring back
    };
    const Case cases[] = {
        {"excluded folder", bvxBackupProfile::Relative, "two", "two/f2", "two/later.txt", "one/f1"},
        {"excluded file", bvxBackupProfile::Relative, "two/f2", "two/f2", nullptr, "two/g2"},
        {"absolute names", bvxBackupProfile::Absolute, "two", "two/f2", "two/later.txt", "one/f1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSource();
        fs::remove_all(Backup());
        bvxBackupProfile profile;
        profile.newDocument();
        profile.nameMode = c.nameMode;
        profile.backupItems.addChecked(Path(Source()), true, true);
        profile.restoreItems.addChecked(Path(Source()), true, true);
        profile.restoreItems.addChecked(Path(Source() + "/" + c.excluded), false,
                                        fs::is_directory(Source() + "/" + c.excluded));
        profile.setTarget(Path(Backup()));
        profile.restoreOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
        profile.restoreOptions.WarnBeforeDelete = false;
        profile.restoreOptions.WarnBeforeOverwriteNewer = false;
        const std::string saved = SaveProfile(profile, "restore.bu");

        e2e::ProcessResult run = Brevanolith({"-b:" + saved, "-run:min"});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        ASSERT_FALSE(fs::is_empty(Backup()));

        WriteFile(Source() + "/" + c.kept, "new work");
        if (c.added != nullptr) {
            WriteFile(Source() + "/" + c.added, "more new work");
        }
        fs::remove(Source() + "/" + c.restored);

        run = Brevanolith({"-r:" + saved, "-run:min"});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(Read(Source() + "/" + c.kept), "new work");
        if (c.added != nullptr) {
            EXPECT_EQ(Read(Source() + "/" + c.added), "more new work");
        }
        EXPECT_TRUE(Exists(Source() + "/" + c.restored));
    }
}

// A restore brings back what its own list names and nothing more, however
// much more the backup list holds.
TEST_F(EndToEndSelection, ARestoreTakesOnlyWhatItsListNames) {
    struct Case {
        const char* name;
        std::vector<std::string> backedUp; // the backup list, below the source ("" the source)
        const char* restored;              // the restore list's one item
        std::vector<std::string> back;     // the files it brings back
    };
    const Case cases[] = {
        {"a folder of the backed-up folder", {""}, "one", {"one/f1"}},
        {"one of two backed-up folders", {"one", "two"}, "one", {"one/f1"}},
        {"a file of the backed-up folder", {""}, "two/g2", {"two/g2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSource();
        fs::remove_all(Backup());
        bvxBackupProfile profile;
        profile.newDocument();
        for (const std::string& item : c.backedUp) {
            profile.backupItems.addChecked(Path(item.empty() ? Source() : Source() + "/" + item),
                                           true, true);
        }
        const std::string restored = Source() + "/" + c.restored;
        profile.restoreItems.addChecked(Path(restored), true, fs::is_directory(restored));
        profile.setTarget(Path(Backup()));
        const std::string saved = SaveProfile(profile, "part.bu");
        e2e::ProcessResult run = Brevanolith({"-b:" + saved, "-run:min"});
        ASSERT_EQ(run.status, 0) << run.out << run.err;

        fs::remove_all(Source());
        run = Brevanolith({"-r:" + saved, "-run:min"});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        std::vector<std::string> back;
        if (fs::exists(Source())) {
            for (const auto& entry : fs::recursive_directory_iterator(Source())) {
                if (entry.is_regular_file()) {
                    back.push_back(fs::relative(entry.path(), Source()).string());
                }
            }
        }
        std::sort(back.begin(), back.end());
        EXPECT_EQ(back, c.back);
    }
}

// An excluded child of the root is left out when each child of the root is
// an item of its own.
TEST_F(EndToEndSelection, RelativeMinusOneLeavesOutAnExcludedChildOfTheRoot) {
    bvxBackupProfile profile;
    profile.newDocument();
    profile.nameMode = bvxBackupProfile::RelativeMinusOne;
    profile.backupItems.addChecked(Path(Source()), true, true);
    profile.backupItems.addChecked(Path(Source() + "/two"), false, true);
    profile.setTarget(Path(Backup()));
    const std::string saved = SaveProfile(profile, "minus-one.bu");

    const std::vector<std::vector<std::string>> runs = {
        {"-s:" + AllOf(Source()), "-s-:" + Source() + "/two", "-name:r", "-d:" + Backup()},
        {"-b:" + saved},
    };
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments.front());
        fs::remove_all(Backup());
        const e2e::ProcessResult run = Logged(arguments);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(Read(Backup() + "/one/f1"), "one");
        EXPECT_EQ(Read(Backup() + "/top.txt"), "top");
        EXPECT_FALSE(Exists(Backup() + "/two")) << "the excluded folder was copied";
    }
}

// Without "delete excluded files" the backups of whatever a run leaves out
// stay, and are no orphans; with it they go.
TEST_F(EndToEndSelection, BackupsOfExcludedFilesGoOnlyWhenAsked) {
    const std::string hidden = Source() + "/one/.hidden";
    WriteFile(hidden, "hidden");
    WriteFile(Source() + "/one/scratch.tmp", "temporary");
    // Everything dates from before the date window closes...
    for (const auto& entry : fs::recursive_directory_iterator(Source())) {
        fs::last_write_time(entry.path(),
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 4));
    }
    const std::vector<std::string> everything = {"-s:" + AllOf(Source()), "-d:" + Backup()};
    ASSERT_EQ(Logged(everything).status, 0);
    ASSERT_TRUE(Exists(Backup() + "/data/one/.hidden"));
    // ...but a source changed since, which the window leaves out.
    WriteFile(Source() + "/top.txt", "changed late");

    std::vector<std::string> leavingOut = everything;
    for (const std::string& option :
         {"-s-:" + Source() + "/two", std::string("-wild-:*.tmp"), std::string("-a:-h"),
          std::string("-to:1/1/2024"), std::string("-delete:minor")}) {
        leavingOut.push_back(option);
    }
    e2e::ProcessResult run = Logged(leavingOut);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string kept[] = {"two/f2", "two/g2", "one/scratch.tmp", "one/.hidden", "top.txt"};
    for (const std::string& name : kept) {
        EXPECT_TRUE(Exists(Backup() + "/data/" + name)) << name;
    }
    std::string log = PrintedLog();
    EXPECT_NE(log.find("Deleted files: 0 for 0 bytes."), std::string::npos) << log;
    EXPECT_EQ(log.find("orphan"), std::string::npos) << log;

    leavingOut.push_back("-delete:excluded");
    run = Logged(leavingOut);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const std::string& name : kept) {
        EXPECT_FALSE(Exists(Backup() + "/data/" + name)) << name;
    }
    EXPECT_EQ(Read(Backup() + "/data/one/f1"), "one");
    log = PrintedLog();
    EXPECT_NE(log.find("Deleted files: 5 for "), std::string::npos) << log;
}

// A target inside the source is not backed up into itself, however often
// the backup runs, and the log says once per run why it is left out.
TEST_F(EndToEndSelection, ATargetInsideItsSourceIsLeftOut) {
    const std::string inside = Source() + "/backup";
    const std::vector<std::string> arguments = {"-s:" + AllOf(Source()), "-d:" + inside,
                                                "-delete:minor"};
    for (const char* nameMode : {"-name:r", "-name:p"}) {
        SCOPED_TRACE(nameMode);
        // Each child of the source is an item of its own with -name:r.
        const std::string copied = std::string(nameMode) == "-name:r" ? inside : inside + "/data";
        fs::remove_all(inside);
        for (int round = 0; round < 2; ++round) {
            std::vector<std::string> withMode = arguments;
            withMode.push_back(nameMode);
            const e2e::ProcessResult run = Logged(withMode);
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_EQ(Read(copied + "/two/f2"), "two");
            EXPECT_FALSE(Exists(copied + "/backup"));
            const std::string log = PrintedLog();
            EXPECT_EQ(Occurrences(log, "is inside the source"), 1u) << log;
        }
    }
    // Restoring from it does not take the backup for an orphan of the
    // restore's target.
    bvxBackupProfile profile;
    profile.newDocument();
    profile.backupItems.addChecked(Path(Source()), true, true);
    profile.restoreItems.addChecked(Path(Source()), true, true);
    profile.setTarget(Path(inside));
    profile.restoreOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
    profile.restoreOptions.WarnBeforeDelete = false;
    const std::string saved = SaveProfile(profile, "inside.bu");
    fs::remove(Source() + "/one/f1");
    const e2e::ProcessResult run = Brevanolith({"-r:" + saved, "-run:min"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Read(Source() + "/one/f1"), "one");
    EXPECT_EQ(Read(inside + "/data/two/f2"), "two");
}

// The program's own entries in a target (earlier versions, the index) are
// no part of any backup: a run that deletes orphans leaves them, a backup
// does not take one it finds in a source, and a restore neither copies the
// backup's back nor deletes those of the folder it restores into.
TEST_F(EndToEndSelection, TheProgramsOwnEntriesAreNeverCopiedNorDeleted) {
    bvxBackupProfile profile;
    profile.newDocument();
    profile.nameMode = bvxBackupProfile::RelativeMinusOne;
    profile.backupItems.addChecked(Path(Source()), true, true);
    profile.restoreItems.addChecked(Path(Source()), true, true);
    profile.setTarget(Path(Backup()));
    for (bvxCopyOptions* options : {&profile.backupOptions, &profile.restoreOptions}) {
        options->DeleteDestination = bvxCopyOptions::DeleteOn;
        options->WarnBeforeDelete = false;
        // Versions kept without limit: the old ones planted here stay.
        options->VersionDays = 0;
        options->VersionCount = 0;
    }
    const std::string saved = SaveProfile(profile, "own.bu");
    const std::string backupVersion = "/.brevanolith-versions/20240101-000000/top.txt";
    const std::string sourceVersion = "/.brevanolith-versions/20240202-000000/one/f1";
    WriteFile(Source() + sourceVersion, "the user's earlier f1");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const e2e::ProcessResult run = Brevanolith({"-b:" + saved, "-run:min"});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(Read(Backup() + "/top.txt"), "top");
        EXPECT_FALSE(Exists(Backup() + sourceVersion));
        const std::string log = PrintedLog();
        EXPECT_NE(log.find("Deleted files: 0 for 0 bytes."), std::string::npos) << log;
        EXPECT_EQ(log.find("top.txt"), std::string::npos) << log;
        WriteFile(Backup() + backupVersion, "an earlier top");
    }
    EXPECT_EQ(Read(Backup() + backupVersion), "an earlier top");

    fs::remove(Source() + "/top.txt");
    const e2e::ProcessResult run = Brevanolith({"-r:" + saved, "-run:min"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Read(Source() + "/top.txt"), "top");
    EXPECT_FALSE(Exists(Source() + backupVersion));
    EXPECT_EQ(Read(Source() + sourceVersion), "the user's earlier f1");
    const std::string log = PrintedLog();
    EXPECT_EQ(log.find("20240101-000000"), std::string::npos) << log;
    EXPECT_EQ(log.find("20240202-000000"), std::string::npos) << log;
}

// A folder that another file system is mounted on is skipped with a warning
// that names it, and its backup stays.
TEST_F(EndToEndSelection, AMountInsideASourceKeepsItsBackup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root";
    }
    const std::string photos = Source() + "/photos";
    WriteFile(photos + "/p.jpg", "picture");
    const std::vector<std::string> arguments = {"-s:" + AllOf(Source()), "-d:" + Backup(),
                                                "-delete:minor"};
    ASSERT_EQ(Logged(arguments).status, 0);
    ASSERT_TRUE(Exists(Backup() + "/data/photos/p.jpg"));

    if (::mount("bvtest", photos.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "the kernel refused to mount a tmpfs";
    }
    WriteFile(photos + "/q.jpg", "on the mounted volume");
    const e2e::ProcessResult run = Logged(arguments);
    ::umount2(photos.c_str(), MNT_DETACH);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Read(Backup() + "/data/photos/p.jpg"), "picture");
    EXPECT_FALSE(Exists(Backup() + "/data/photos/q.jpg"));
    const std::string log = PrintedLog();
    EXPECT_NE(log.find("Deleted files: 0 for 0 bytes."), std::string::npos) << log;
    EXPECT_NE(log.find("mount point"), std::string::npos) << log;
    EXPECT_NE(log.find(Windows(photos)), std::string::npos) << log;
}

} // namespace
