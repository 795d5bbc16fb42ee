#include "engine/versions.h"

#include <gtest/gtest.h>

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
