// Names that only this host can hold, backed up and restored by the program
// itself: folders that differ only in case, names that already hold the
// characters the program uses for its own escapes, and names ending in a dot
// or a blank. Each must come back byte for byte, and none may take the place
// of another.
#include "app/e2e_support.h"
#include "engine/copy_e2e_support.h"
#include "platform/drives.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class NamesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Home());
        fs::create_directories(Source());
    }

    std::string Home() const { return scratch_.Host("home"); }
    std::string Source() const { return scratch_.Host("data"); }
    std::string Backup() const { return scratch_.Host("backup"); }
    std::string Copy() const { return Backup() + "/data"; }

    e2e::ProcessResult Brevanolith(const std::vector<std::string>& arguments) {
        return e2e::Run(arguments, Home(), scratch_.Host());
    }

    // A profile that backs up the source folder with all its contents into
    // the backup folder, and restores it from there.
    std::string SaveProfile() {
        bvxBackupProfile profile;
        profile.newDocument();
        profile.backupItems.addChecked(scratch_.Path(u"data"), true, true);
        profile.restoreItems.addChecked(scratch_.Path(u"data"), true, true);
        profile.setTarget(scratch_.Path(u"backup"));
        const std::string path = scratch_.Host("names.bu");
        EXPECT_EQ(profile.saveProfileFile(scratch_.Path(u"names.bu")).result, kProfileOk);
        return path;
    }

    testsupport::ScratchFolder scratch_;
};

bool Says(const e2e::ProcessResult& run, const std::string& line) {
    return run.out.find(line) != std::string::npos;
}

} // namespace

TEST_F(NamesEndToEnd, EveryNameComesBackByteForByte) {
    const std::string files[] = {
        // Folders that differ only in case, with a file of the same name each.
        "Dir/f",
        "dir/f",
        "dir/g",
        "DIR/sub/h",
        // Characters Windows cannot hold, beside the program's own form of them.
        "b*",
        "b\xEF\x80\xAA", // U+F02A
        "x\x01",
        "x\xEF\x80\x81", // U+F001
        // A dot or blank at the end is part of the name.
        "backup/f",
        "backup./f",
        "backup /f",
        "note.",
        "note",
    };
    int count = 0;
    for (const std::string& name : files) {
        copye2e::WriteFile(Source() + "/" + name, name + " " + std::to_string(count++));
    }
    const std::string profile = SaveProfile();
    const std::vector<std::string> backup = {"-b:" + profile, "-run:min", "-delete:minor"};

    e2e::ProcessResult run = Brevanolith(backup);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(copye2e::Describe(copye2e::CompareTrees(Source(), Copy())), "");
    EXPECT_TRUE(Says(run, "New files: " + std::to_string(count) + " for")) << run.out;

    run = Brevanolith(backup);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Says(run, "Matching files: " + std::to_string(count) + " for")) << run.out;
    EXPECT_TRUE(Says(run, "New files: 0 for 0 bytes")) << run.out;
    EXPECT_TRUE(Says(run, "Deleted files: 0 for 0 bytes")) << run.out;
    EXPECT_EQ(copye2e::Describe(copye2e::CompareTrees(Source(), Copy())), "");

    // Restored into an empty folder, the tree is the one backed up.
    const std::string original = scratch_.Host("original");
    fs::rename(Source(), original);
    fs::create_directories(Source());
    run = Brevanolith({"-r:" + profile, "-run:min"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Says(run, "New files: " + std::to_string(count) + " for")) << run.out;
    EXPECT_EQ(copye2e::Describe(copye2e::CompareTrees(original, Source(), false)), "");
}

// A target typed as a host path keeps its trailing dot; typed as a Windows
// path, whose system would drop the dot, it is refused with its error.
// Neither run touches the folder without the dot.
TEST_F(NamesEndToEnd, ATargetEndingInADotIsThatFolderOrRefused) {
    copye2e::WriteFile(Source() + "/f", "data");
    copye2e::WriteFile(Backup() + "/unrelated", "keep me");
    const std::string source = platform::TextToUtf8(platform::FromHostPath(Source())) + "\\*.*";

    e2e::ProcessResult run =
        Brevanolith({"-s:" + source, "-d:" + Backup() + ".", "-run:min", "-delete:minor"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "./data/f"), "data");

    const std::string windowsTarget =
        platform::TextToUtf8(platform::FromHostPath(scratch_.Host("other"))) + ".";
    fs::create_directories(scratch_.Host("other"));
    copye2e::WriteFile(scratch_.Host("other/unrelated"), "keep me too");
    const std::string log = scratch_.Host("refused.bul");
    run = Brevanolith(
        {"-s:" + source, "-d:" + windowsTarget, "-run:min", "-delete:minor", "-logname:" + log});
    EXPECT_TRUE(Says(run, "Skipped Files: 1 for 4 bytes")) << run.out;
    const e2e::ProcessResult printed = Brevanolith({"--print-log", log});
    EXPECT_NE(printed.out.find("The directory couldn't be created (123)"), std::string::npos)
        << printed.out;
    EXPECT_FALSE(fs::exists(scratch_.Host("other/data")));
    EXPECT_FALSE(fs::exists(scratch_.Host("other./data")));

    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(Backup())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"unrelated"});
    EXPECT_EQ(testsupport::ReadHostFile(scratch_.Host("other/unrelated")), "keep me too");
}

// A backup folder whose name differs from its source only in case (a volume
// that ignores case kept the old spelling) stays the partner of that source
// folder, unless its exact twin is there too.
TEST_F(NamesEndToEnd, AFolderPairsWithItsCaseTwinOnlyWithoutAnExactOne) {
    copye2e::WriteFile(Source() + "/Docs/f", "docs");
    copye2e::WriteFile(Source() + "/Dir/f", "upper");
    copye2e::WriteFile(Source() + "/dir/f", "lower");
    const std::string profile = SaveProfile();
    const std::vector<std::string> backup = {"-b:" + profile, "-run:min", "-delete:minor"};
    e2e::ProcessResult run = Brevanolith(backup);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    fs::rename(Copy() + "/Docs", Copy() + "/DOCS");
    fs::rename(Copy() + "/Dir", Copy() + "/DIR");
    copye2e::WriteFile(Source() + "/Docs/new", "new");
    // A second twin in the backup has no partner left: an orphan.
    copye2e::WriteFile(Copy() + "/docs/stale", "stale");

    run = Brevanolith(backup);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Says(run, "Matching files: 3 for")) << run.out;
    EXPECT_TRUE(Says(run, "New files: 1 for 3 bytes")) << run.out;
    EXPECT_TRUE(Says(run, "Deleted files: 1 for 5 bytes")) << run.out;
    EXPECT_FALSE(fs::exists(Copy() + "/docs"));
    EXPECT_EQ(testsupport::ReadHostFile(Copy() + "/DOCS/new"), "new");
    EXPECT_EQ(testsupport::ReadHostFile(Copy() + "/DIR/f"), "upper");
    EXPECT_EQ(testsupport::ReadHostFile(Copy() + "/dir/f"), "lower");
    EXPECT_FALSE(fs::exists(Copy() + "/Docs"));
    EXPECT_FALSE(fs::exists(Copy() + "/Dir"));
}

// Sources that differ only in case are two sources, however they reach the
// item list: typed on the command line, saved in a profile and read back.
TEST_F(NamesEndToEnd, SourcesThatDifferOnlyInCaseAreBothBackedUp) {
    copye2e::WriteFile(Source() + "/Doc/a", "upper");
    copye2e::WriteFile(Source() + "/doc/b", "lower");
    const std::string profile = scratch_.Host("twins.bu");
    e2e::ProcessResult run = Brevanolith({"-s:" + Source() + "/Doc/*.*," + Source() + "/doc/*.*",
                                          "-d:" + Backup(), "--save-profile", profile});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    run = Brevanolith({"--print-profile", profile});
    EXPECT_NE(run.out.find("data\\Doc\\*.*\"\n\t,+\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("data\\doc\\*.*\"\n\t;"), std::string::npos) << run.out;

    run = Brevanolith({"-b:" + profile, "-run:min"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/Doc/a"), "upper");
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/doc/b"), "lower");
}

// With the folder's contents straight in the target, two files that differ
// only in case are two target names on a volume that tells them apart, and a
// compare report pairs each with its own copy.
TEST_F(NamesEndToEnd, FilesThatDifferOnlyInCaseKeepTheirOwnTargets) {
    copye2e::WriteFile(Source() + "/Case.txt", "upper");
    copye2e::WriteFile(Source() + "/case.txt", "lower");
    const std::string profile = scratch_.Host("relative.bu");
    e2e::ProcessResult run = Brevanolith(
        {"-s:" + Source() + "/*.*", "-d:" + Backup(), "-name:r", "--save-profile", profile});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    run = Brevanolith({"-b:" + profile, "-run:min"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/Case.txt"), "upper");
    EXPECT_EQ(testsupport::ReadHostFile(Backup() + "/case.txt"), "lower");

    copye2e::WriteFile(Backup() + "/Case.txt", "changed in the backup");
    fs::last_write_time(Backup() + "/Case.txt",
                        fs::last_write_time(Source() + "/Case.txt") + std::chrono::hours(1));
    run = Brevanolith({"-o:" + profile, "-report:compare,text", "-reportname:CON"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Case.txt : Target file is newer"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("case.txt : Matching"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("File " + Source() + "/Case.txt"),
              run.out.rfind("File " + Source() + "/Case.txt"))
        << run.out;
}
