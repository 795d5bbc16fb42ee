/*
 * Checks two small engine parts alone: bvxSimpleFileList, which keeps paths sorted or in the order
 * added, merges paths equal apart from the drive letter's case and answers lookups and covering
 * queries; and the engine's phase texts and its list of fatal error codes.
 */
#include "engine/engine.h"
#include "engine/engine_status.h"
#include "engine/simple_file_list.h"

#include <gtest/gtest.h>

namespace {

TEST(SimpleFileList, KeepsPathOrderAndReplacesEqualPaths) {
    bvxSimpleFileList list;
    for (const char16_t* path : {u"C:\\b", u"C:\\a\\x", u"C:\\A", u"C:\\a b", u"c:\\b"}) {
        list.Add(path);
    }
    // A folder sorts right before its contents; equal paths (the drive letter
    // in any case) are one entry, holding the spelling added last; a name
    // that differs only in case is another entry.
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.Get(0), u"C:\\A");
    EXPECT_EQ(list.Get(1), u"C:\\a\\x");
    EXPECT_EQ(list.Get(2), u"C:\\a b");
    EXPECT_EQ(list.Get(3), u"c:\\b");
    // Lookups follow the same rule: the drive letter may differ in case, the rest must match
    // exactly, so C:\A\X is not found and C:\a\X\deep is not covered.
    EXPECT_EQ(list.Find(u"c:\\a\\x"), 1);
    EXPECT_EQ(list.Find(u"C:\\A\\X"), -1);
    EXPECT_EQ(list.Find(u"C:\\c"), -1);
    EXPECT_TRUE(list.CoversPath(u"C:\\a\\x\\deep"));
    EXPECT_FALSE(list.CoversPath(u"C:\\a\\X\\deep"));
    // C:\ab starts with the text C:\a but is not inside that folder.
    EXPECT_FALSE(list.CoversPath(u"C:\\ab"));
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0u);

    // Unsorted: the order of adding stays; c:\z replaces C:\z in its first place, and C:\Z,
    // differing beyond the drive letter, is a third entry.
    bvxSimpleFileList unsorted(false);
    unsorted.Add(u"C:\\z");
    unsorted.Add(u"C:\\a");
    unsorted.Add(u"c:\\z");
    unsorted.Add(u"C:\\Z");
    ASSERT_EQ(unsorted.Count(), 3u);
    EXPECT_EQ(unsorted.Get(0), u"c:\\z");
    EXPECT_EQ(unsorted.Find(u"C:\\a"), 1);
    EXPECT_EQ(unsorted.Find(u"C:\\A"), -1);
}

TEST(EngineStatus, PhasesCarryTheirTexts) {
    bvxEngineStatus status;
    EXPECT_EQ(status.phaseText, u"The Brevanolith engine hasn't been started yet.");
    struct Case {
        bvxEnginePhase phase;
        const char16_t* text;
    };
    for (const Case& c :
         {Case{bvxEnginePhase::Initializing, u"Initializing..."},
          Case{bvxEnginePhase::CheckingTargets, u"Checking target drives"},
          Case{bvxEnginePhase::Comparing, u"Comparing directories..."},
          Case{bvxEnginePhase::Stopped, u"Stopped by user request."},
          Case{bvxEnginePhase::WaitingForQuietPoint,
               u"Creating cache file... Waiting for an open file quiet point..."}}) {
        status.SetPhase(static_cast<std::int32_t>(c.phase));
        EXPECT_EQ(status.phaseText, c.text);
    }
    // Numbers outside the known phases give an empty text.
    status.SetPhase(23);
    EXPECT_EQ(status.phaseText, u"");
    status.SetPhase(-1);
    EXPECT_EQ(status.phaseText, u"");
}

TEST(EngineStatus, FatalErrorsAreTheOnesThatEndACopy) {
    for (std::uint32_t code : {7u, 21u, 39u, 112u, 1309u}) {
        EXPECT_TRUE(bvxBrevanolithEngineForWorker::IsFatalError(code)) << code;
    }
    for (std::uint32_t code : {0u, 2u, 5u, 32u, 1223u}) {
        EXPECT_FALSE(bvxBrevanolithEngineForWorker::IsFatalError(code)) << code;
    }
}

} // namespace
