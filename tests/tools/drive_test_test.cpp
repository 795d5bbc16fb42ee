/*
 * Tests the drive test in two layers: the search for how a volume stores file times, run against
 * modelled time storage, and the whole drive test, both called directly and run as the built
 * program's --drive-test command. The whole test runs on the host file system, on a missing drive,
 * on a FAT image through FUSE and on a tmpfs where another user has planted a link. Cases that
 * need a mount or another user skip when the machine cannot give them.
 */
#include "platform/text.h"
#include "support/other_user.h"
#include "support/scratch_folder.h"
#include "support/scratch_mount.h"
#include "tools/drive_test.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Times count 100-nanosecond ticks, as the report's wording shows, so one second is ten million
// ticks.
constexpr std::int64_t kSecond = 10000000;

// Runs the search against a model of a volume's time storage.
std::pair<std::int64_t, std::int64_t> Search(const std::function<std::int64_t(std::int64_t)>& store,
                                             std::int64_t start) {
    bvGranularityAndRoundingFinder finder(1000);
    std::int64_t time = start;
    // Each stored time is fed back as the next time written. A search still unfinished after 5000
    // rounds yields -1, -1, which no case expects.
    for (int i = 0; i < 5000; ++i) {
        time = store(time);
        if (finder.Probe(time)) {
            return {finder.Granularity(), finder.Rounding()};
        }
    }
    return {-1, -1};
}

} // namespace

TEST(GranularityFinder, FindsHowAVolumeStoresTimes) {
    const std::int64_t two = 2 * kSecond;
    struct Case {
        const char* volume;
        std::function<std::int64_t(std::int64_t)> store;
        std::int64_t granularity;
        std::int64_t rounding;
    };
    // Rounding is what the volume adds before truncating. For "rounding up", start
    // 133000000001234567 plus 19999999 truncates to 133000000020000000, so the expected rounding
    // is two - 1. "Nearest" adds half, two / 2.
    const Case cases[] = {
        {"exact", [](std::int64_t t) { return t; }, 1, 0},
        {"even seconds, truncating", [two](std::int64_t t) { return t / two * two; }, two, 0},
        {"even seconds, rounding up", [two](std::int64_t t) { return (t + two - 1) / two * two; },
         two, two - 1},
        {"even seconds, nearest", [two](std::int64_t t) { return (t + two / 2) / two * two; }, two,
         two / 2},
        {"seconds", [](std::int64_t t) { return t / kSecond * kSecond; }, kSecond, 0},
        {"microseconds", [](std::int64_t t) { return t / 10 * 10; }, 10, 0},
    };
    for (const Case& c : cases) {
        // One start has sub-second ticks, one lies on an even-second boundary, and one lies one
        // tick below the next boundary, 133000000020000000, where truncating and rounding up
        // differ most.
        for (std::int64_t start :
             {133000000001234567LL, 133000000000000000LL, 133000000019999999LL}) {
            const auto [granularity, rounding] = Search(c.store, start);
            EXPECT_EQ(granularity, c.granularity) << c.volume << " " << start;
            EXPECT_EQ(rounding, c.rounding) << c.volume << " " << start;
        }
    }
}

TEST(GranularityFinder, GivesUpAfter2000Probes) {
    // A volume whose stored time never settles.
    std::int64_t counter = 0;
    bvGranularityAndRoundingFinder finder(0);
    bool finished = false;
    int probes = 0;
    while (!finished && probes < 3000) {
        // Two times five seconds apart, in alternation, so the stored time never settles on one
        // value.
        std::int64_t time = 133000000000000000LL + (counter++ % 2) * 5 * kSecond;
        finished = finder.Probe(time);
        ++probes;
    }
    EXPECT_TRUE(finished);
    // The finder must finish by its 2001st probe. Only when it gives up at exactly that probe does
    // the test expect both answers to be zero.
    EXPECT_LE(probes, 2001);
    if (probes == 2001) {
        EXPECT_EQ(finder.Granularity(), 0);
        EXPECT_EQ(finder.Rounding(), 0);
    }
}

TEST(DriveTest, ReportsNanosecondTimesOnTheHostFileSystem) {
    testsupport::ScratchFolder folder;
    std::int64_t granularity = 0;
    std::int64_t rounding = 0;
    std::u16string report;
    // TestDrive returns 0 on success and fills the granularity, the rounding and a text report.
    // The host file system here keeps nanosecond times, which come out as one tick.
    ASSERT_EQ(TestDrive(folder.Path(), granularity, rounding, report), 0u)
        << platform::TextToUtf8(report);
    EXPECT_EQ(granularity, 1);
    EXPECT_EQ(rounding, 0);
    const std::string text = platform::TextToUtf8(report);
    EXPECT_NE(text.find("Test location: "), std::string::npos) << text;
    EXPECT_NE(text.find("Date granularity:  0.000 seconds (1 100-nanosecond ticks)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nFile Flags Supported:\n"), std::string::npos);
    EXPECT_NE(text.find(" 0x00000002 = FILE_CASE_PRESERVED_NAMES\n"), std::string::npos);
}

TEST(DriveTest, AMissingDriveIsReportedWithItsCode) {
    std::int64_t granularity = 0;
    std::int64_t rounding = 0;
    std::u16string report;
    // No drive Q: exists, so the call must fail with path-not-found. The report must begin, since
    // rfind at 0 returning 0 means a prefix, with that error's message and code 3.
    EXPECT_EQ(TestDrive(u"Q:\\", granularity, rounding, report), platform::kErrorPathNotFound);
    EXPECT_EQ(platform::TextToUtf8(report).rfind("While getting volume information on Q:\\ "
                                                 "encountered error 3:\n ",
                                                 0),
              0u)
        << platform::TextToUtf8(report);
}

TEST(DriveTest, FatThroughFuseStoresEvenSeconds) {
    testsupport::ScratchMount fat;
    if (const std::string why = fat.Mount(testsupport::ScratchFileSystem::FatThroughFuse);
        !why.empty()) {
        GTEST_SKIP() << why;
    }
    std::int64_t granularity = 0;
    std::int64_t rounding = 0;
    std::u16string report;
    ASSERT_EQ(TestDrive(fat.Path(), granularity, rounding, report), 0u)
        << platform::TextToUtf8(report);
    // FAT keeps even seconds, 2 × 10000000 ticks, and truncates, so the rounding is 0.
    EXPECT_EQ(granularity, 20000000);
    EXPECT_EQ(rounding, 0);
    const std::string text = platform::TextToUtf8(report);
    EXPECT_EQ(text.rfind("Test location: " + platform::TextToUtf8(fat.Path()) + "\\\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("Date granularity:  2.000 seconds (20000000 100-nanosecond ticks)\n"
                        "Date rounding:  0.000 seconds (0 100-nanosecond ticks)\n"),
              std::string::npos)
        << text;
    // The drive test removes its scratch file from the volume root once it is done.
    EXPECT_FALSE(std::filesystem::exists(fat.Host("DriveTst.tmp")));
}

TEST(DriveTest, TheCommandPrintsTheReportAndTellsTheOutcome) {
    testsupport::ScratchFolder folder;
    const std::string command = std::string(BREVANOLITH_EXECUTABLE) + " --drive-test '" +
                                folder.Host() + "' > '" + folder.Host("out") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(testsupport::ReadHostFile(folder.Host("out")).find("(1 100-nanosecond ticks)"),
              std::string::npos);
    const std::string missing =
        std::string(BREVANOLITH_EXECUTABLE) + " --drive-test 'Q:\\x' >/dev/null";
    // A drive that does not exist must make the command exit with a nonzero status.
    EXPECT_NE(std::system(missing.c_str()), 0);
}

// The scratch file at the volume's root is the test's own: a link another
// user put there in its place is refused, and the file it names keeps its
// times; a plain file already there is used, as before.
TEST(DriveTest, AScratchFileLinkIsRefusedAndWhatItNamesKeepsItsTimes) {
    if (const std::string why = testsupport::OtherUserUnavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    testsupport::ScratchMount volume;
    if (const std::string why = volume.Mount(testsupport::ScratchFileSystem::Tmpfs); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ::chmod(std::filesystem::path(volume.MountPoint()).parent_path().c_str(), 0755);
    ::chmod(volume.MountPoint().c_str(), 01777);
    testsupport::ScratchFolder root;
    root.WriteFile("secret", "root only");
    ::chmod(root.Host("secret").c_str(), 0600);
    const auto before = std::filesystem::file_time_type::clock::now() - std::chrono::hours(100);
    std::filesystem::last_write_time(root.Host("secret"), before);
    ASSERT_TRUE(testsupport::RunAsOtherUser("ln -s '" + root.Host("secret") + "' '" +
                                            volume.Host("DriveTst.tmp") + "'"));

    const std::string command = std::string(BREVANOLITH_EXECUTABLE) + " --drive-test '" +
                                volume.MountPoint() + "' > '" + root.Host("out") + "'";
    // The program runs as root and must refuse the planted link, failing rather than writing
    // through it.
    EXPECT_NE(std::system(command.c_str()), 0);
    const std::string report = testsupport::ReadHostFile(root.Host("out"));
    EXPECT_NE(report.find("Can't write \"" + platform::TextToUtf8(volume.Path()) +
                          "\\DriveTst.tmp\" to the drive"),
              std::string::npos)
        << report;
    EXPECT_EQ(std::filesystem::last_write_time(root.Host("secret")), before);
    EXPECT_TRUE(std::filesystem::is_symlink(volume.Host("DriveTst.tmp")));

    // Under the sticky bit only the link's owner (or root) may remove it. A plain file then takes
    // its place, and a plain file must be accepted.
    ASSERT_TRUE(testsupport::RunAsOtherUser("rm '" + volume.Host("DriveTst.tmp") + "'"));
    std::ofstream(volume.Host("DriveTst.tmp")) << "left by an earlier test";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(testsupport::ReadHostFile(root.Host("out")).find("(1 100-nanosecond ticks)"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(volume.Host("DriveTst.tmp")));
}
