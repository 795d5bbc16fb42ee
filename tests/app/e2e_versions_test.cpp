// Earlier versions: what a backup replaces or deletes is kept in its
// versions folder, listed by --versions, brought back by a restore --as-of a
// time, and removed once past the profile's limits. Runs of the brevanolith
// executable on real folders.
#include "app/e2e_support.h"
#include "platform/drives.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class EndToEndVersions : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(Home()); }

    std::string Home() const { return scratch_.Host("home"); }
    std::string Source() const { return scratch_.Host("data"); }
    std::string Backup() const { return scratch_.Host("backup"); }
    std::string Copies() const { return Backup() + "/data"; }
    std::string Versions() const { return Backup() + "/.brevanolith-versions"; }
    std::string Log() const { return scratch_.Host("run.bul"); }
    std::u16string Path(const std::string& host) const { return platform::FromHostPath(host); }

    static void WriteFile(const std::string& path, const std::string& content) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string Read(const std::string& path) { return testsupport::ReadHostFile(path); }
    // A local time as the file's modification time, and back.
    static std::time_t LocalTime(int year, int month, int day) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = 12;
        t.tm_isdst = -1;
        return std::mktime(&t);
    }
    static void SetTime(const std::string& path, std::time_t time) {
        const timespec times[2] = {{time, 0}, {time, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    static std::time_t TimeOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mtime;
    }
    // Every file below folder, as paths relative to it.
    static std::vector<std::string> FilesBelow(const std::string& folder) {
        std::vector<std::string> files;
        if (fs::exists(folder)) {
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                if (entry.is_regular_file()) {
                    files.push_back(fs::relative(entry.path(), folder).string());
                }
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // A new profile over the source folder, whose options keep versions as
    // every new profile's do.
    std::string SaveProfile(const std::function<void(bvxBackupProfile&)>& change = {}) {
        bvxBackupProfile profile;
        profile.newDocument();
        profile.backupItems.addChecked(Path(Source()), true, true);
        profile.restoreItems.addChecked(Path(Source()), true, true);
        profile.setTarget(Path(Backup()));
        for (bvxCopyOptions* options : {&profile.backupOptions, &profile.restoreOptions}) {
            options->Log = Path(Log());
            options->LogUseProfileName = false;
            options->ClearLog = true;
        }
        if (change) {
            change(profile);
        }
        const std::string host = scratch_.Host("versions.bu");
        EXPECT_EQ(profile.saveProfileFile(Path(host)).result, kProfileOk);
        return host;
    }

    e2e::ProcessResult Brevanolith(const std::vector<std::string>& arguments) {
        return e2e::Run(arguments, Home(), scratch_.Host());
    }
    std::string PrintedLog() {
        const e2e::ProcessResult printed = Brevanolith({"--print-log", Log()});
        EXPECT_EQ(printed.status, 0) << printed.err;
        return printed.out;
    }
    static std::size_t Lines(const std::string& text, const std::string& part) {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }

    testsupport::ScratchFolder scratch_;
};

// A file changed three times over four backups has three earlier versions;
// a restore as of a time within each one's life brings that one back, byte
// for byte and with its time, and keeps the user's copy it replaces.
TEST_F(EndToEndVersions, ThreeChangesOverFourRunsAreThreeVersionsThatComeBackAsOfTheirTime) {
    const std::string profile = SaveProfile();
    const std::string file = Source() + "/doc/report.txt";
    const std::string contents[] = {"first draft", "second draft, longer", "third", "final text"};
    for (int run = 0; run < 4; ++run) {
        WriteFile(file, contents[run]);
        SetTime(file, LocalTime(2021 + run, 1, 1));
        const e2e::ProcessResult backup = Brevanolith({"-b:" + profile, "-run:invisible"});
        ASSERT_EQ(backup.status, 0) << backup.err;
    }
    EXPECT_EQ(Read(Copies() + "/doc/report.txt"), "final text");

    const e2e::ProcessResult listed = Brevanolith({"--versions", Copies() + "/doc/report.txt"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(Lines(listed.out, "\n"), 4u) << listed.out;
    EXPECT_EQ(Lines(listed.out, "\tcurrent\t"), 1u) << listed.out;
    EXPECT_EQ(Lines(listed.out, Versions() + "/"), 3u) << listed.out;
    // The folder lists the versions of what is below it.
    EXPECT_EQ(Brevanolith({"--versions", Copies()}).out, listed.out);

    const char* asOf[] = {"6/1/2021", "6/1/2022 08:30", "12/31/2023 23:00", "6/1/2024"};
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(asOf[run]);
        WriteFile(file, "the user's work of today");
        const e2e::ProcessResult restore =
            Brevanolith({"-r:" + profile, "--as-of", asOf[run], "-run:invisible"});
        ASSERT_EQ(restore.status, 0) << restore.err;
        EXPECT_EQ(Read(file), contents[run]);
        EXPECT_EQ(TimeOf(file), LocalTime(2021 + run, 1, 1));
    }
    // The user's copies the restores replaced are versions in the restored
    // folder; nothing of the restores' views stays in the backup.
    EXPECT_EQ(FilesBelow(Source() + "/.brevanolith-versions").size(), 4u);
    for (const std::string& kept : FilesBelow(Source() + "/.brevanolith-versions")) {
        EXPECT_EQ(Read(Source() + "/.brevanolith-versions/" + kept), "the user's work of today");
    }
    EXPECT_EQ(FilesBelow(Versions()).size(), 3u);
    // Before its first copy the file was not in the backup: left alone.
    WriteFile(file, "kept as it is");
    ASSERT_EQ(Brevanolith({"-r:" + profile, "--as-of", "6/1/2020", "-run:invisible"}).status, 0);
    EXPECT_EQ(Read(file), "kept as it is");
}

// Orphans go into the versions folder, not away; one that cannot go there
// stays where it is, and a copy that cannot be kept is replaced all the same,
// each with a warning.
TEST_F(EndToEndVersions, OrphanDeletionMovesIntoTheVersionsFolder) {
    const std::string profile = SaveProfile([](bvxBackupProfile& p) {
        p.backupOptions.DeleteDestination = bvxCopyOptions::DeleteOn;
        p.backupOptions.WarnBeforeDelete = false;
    });
    WriteFile(Source() + "/a/gone.txt", "deleted in the source");
    SetTime(Source() + "/a/gone.txt", LocalTime(2022, 1, 1));
    WriteFile(Source() + "/kept.txt", "one");
    ASSERT_EQ(Brevanolith({"-b:" + profile, "-run:invisible"}).status, 0);
    fs::remove_all(Source() + "/a");

    e2e::ProcessResult run = Brevanolith({"-b:" + profile, "-run:invisible"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(Copies() + "/a"));
    const std::vector<std::string> kept = FilesBelow(Versions());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].ends_with("/data/a/gone.txt")) << kept[0];
    EXPECT_EQ(Read(Versions() + "/" + kept[0]), "deleted in the source");
    std::string log = PrintedLog();
    EXPECT_NE(log.find("Moved the orphan into the versions folder instead of deleting it."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Deleted files: 1 for 21 bytes."), std::string::npos) << log;
    // A restore as of a time before the deletion brings it back.
    run = Brevanolith({"-r:" + profile, "--as-of", "6/1/2022", "-run:invisible"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read(Source() + "/a/gone.txt"), "deleted in the source");
    EXPECT_EQ(TimeOf(Source() + "/a/gone.txt"), LocalTime(2022, 1, 1));
    fs::remove_all(Source() + "/a");

    // A versions folder that cannot take anything.
    fs::remove_all(Versions());
    WriteFile(Versions(), "a file where the folder would be");
    WriteFile(Source() + "/b/gone too.txt", "x");
    ASSERT_EQ(Brevanolith({"-b:" + profile, "-run:invisible"}).status, 0);
    fs::remove_all(Source() + "/b");
    WriteFile(Source() + "/kept.txt", "two");
    run = Brevanolith({"-b:" + profile, "-run:console"});
    EXPECT_EQ(Read(Copies() + "/b/gone too.txt"), "x");
    EXPECT_EQ(Read(Copies() + "/kept.txt"), "two");
    log = PrintedLog();
    EXPECT_NE(log.find("Couldn't move the orphan into the versions folder"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Couldn't keep the copy being replaced as an earlier version"),
              std::string::npos)
        << log;
    EXPECT_NE(run.err.find("It was not deleted."), std::string::npos) << run.err;
}

// Versions past the limits go at the end of the next run, each named in the
// log: one kept longer ago than the days allow, and the oldest of a file
// with more versions than the count allows.
TEST_F(EndToEndVersions, VersionsPastTheLimitsGoWithTheNextRun) {
    const std::string profile = SaveProfile([](bvxBackupProfile& p) {
        p.backupOptions.VersionDays = 30;
        p.backupOptions.VersionCount = 2;
    });
    const std::string file = Source() + "/f.txt";
    const std::string old = Versions() + "/20200101-000000/data/old.txt";
    for (int run = 0; run < 4; ++run) {
        WriteFile(file, "version " + std::to_string(run));
        SetTime(file, LocalTime(2021 + run, 1, 1));
        // An old version beside no others, and beside more versions of a file
        // than the count allows.
        if (run == 0 || run == 3) {
            WriteFile(old, "kept in 2020");
        }
        ASSERT_EQ(Brevanolith({"-b:" + profile, "-run:invisible"}).status, 0);
        if (run == 0) {
            EXPECT_FALSE(fs::exists(old));
        }
    }
    EXPECT_FALSE(fs::exists(Versions() + "/20200101-000000")) << "an empty run folder stays";
    std::vector<std::string> kept;
    for (const std::string& version : FilesBelow(Versions())) {
        kept.push_back(Read(Versions() + "/" + version));
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"version 1", "version 2"}));
    const std::string log = PrintedLog();
    EXPECT_NE(log.find("it is older than 30 days"), std::string::npos) << log;
    EXPECT_NE(log.find("the file has 2 newer versions"), std::string::npos) << log;
    EXPECT_NE(log.find("Earlier versions: 1 kept by this run for 9 bytes, 2 removed."),
              std::string::npos)
        << log;
}

} // namespace
