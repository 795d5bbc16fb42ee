#include "engine/versions.h"
#include "platform/drives.h"
#include "support/scratch_folder.h"
#include "support/scratch_mount.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The names of the runs' folders of versions, which order the versions of a
// file: a second run of the same second comes after the first, and a name
// of anything else is no run's.
TEST(VersionFolderNames, ReadBackInTheirOrderAndRefuseOtherNames) {
    platform::FileTime time = 0;
    ASSERT_TRUE(platform::SystemTimeToFileTime({2024, 1, 0, 31, 18, 30, 5, 0}, time));
    EXPECT_EQ(VersionFolderName(time), u"20240131-183005");
    platform::FileTime first = 0;
    platform::FileTime second = 0;
    platform::FileTime tenth = 0;
    ASSERT_TRUE(ParseVersionFolderName(u"20240131-183005", first));
    ASSERT_TRUE(ParseVersionFolderName(u"20240131-183005.2", second));
    ASSERT_TRUE(ParseVersionFolderName(u"20240131-183005.10", tenth));
    EXPECT_EQ(first, time);
    EXPECT_LT(first, second);
    EXPECT_LT(second, tenth);
    for (const char16_t* name :
         {u"20240131-18300", u"20241331-183005", u"20240131_183005", u"20240131-183005.",
          u"20240131-183005.x", u".as-of-20240131-183005", u"20240131-183005.12345"}) {
        platform::FileTime ignored = 0;
        EXPECT_FALSE(ParseVersionFolderName(name, ignored)) << static_cast<int>(name[0]);
    }
}

// A copy about to be replaced keeps its name until the new copy takes it: a
// second name in the versions folder where the volume has them, else the
// copy moved there; taken back, it is where it was.
TEST(VersionKeeper, KeepsTheReplacedCopyWithOrWithoutSecondNames) {
    testsupport::ScratchFolder plain;
    testsupport::ScratchMount fat;
    const std::string fatProblem = fat.Mount(testsupport::ScratchFileSystem::FatThroughFuse);
    struct Case {
        const char* name;
        std::string root;
        bvxVersionKeeper::Kept expected;
    };
    std::vector<Case> cases = {
        {"second names", plain.Host("backup"), bvxVersionKeeper::Kept::Linked}};
    if (fatProblem.empty()) {
        cases.push_back({"FAT", fat.Host("backup"), bvxVersionKeeper::Kept::Moved});
    } else {
        std::printf("FAT left out: %s\n", fatProblem.c_str());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.root + "/data/f.txt";
        std::filesystem::create_directories(c.root + "/data");
        std::ofstream(file, std::ios::binary) << "old copy";
        bvxVersionKeeper keeper({platform::FromHostPath(c.root)}, platform::CurrentFileTime());
        std::u16string version;
        bvxVersionKeeper::Kept how = bvxVersionKeeper::Kept::Linked;
        ASSERT_EQ(keeper.KeepReplaced(platform::FromHostPath(file), 8, version, how), 0u);
        EXPECT_EQ(how, c.expected);
        std::string hostVersion;
        ASSERT_EQ(platform::ToHostPath(version, hostVersion), 0u);
        EXPECT_EQ(testsupport::ReadHostFile(hostVersion), "old copy");
        EXPECT_EQ(std::filesystem::exists(file), how == bvxVersionKeeper::Kept::Linked);
        EXPECT_EQ(keeper.KeptFiles(0), 1);
        keeper.TakeBack(platform::FromHostPath(file), version, how);
        EXPECT_EQ(testsupport::ReadHostFile(file), "old copy");
        EXPECT_FALSE(std::filesystem::exists(hostVersion));
        EXPECT_EQ(keeper.KeptFiles(0), 0);
    }
}
