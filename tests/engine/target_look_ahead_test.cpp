// Targets looked at ahead of the worker, handed over in the list's order.
#include "engine/target_look_ahead.h"
#include "platform/text.h"
#include "profile/file_list.h"
#include "support/scratch_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// Many more items than the look-ahead holds at once, so that it waits for
// room again and again: every third file is missing, every fifth item is not
// wanted, and the worker passes over every seventh wanted one (a source that
// could not be read).
TEST(TargetLookAhead, HandsOverEachWantedLookInOrderWhateverTheWorkerSkips) {
    testsupport::ScratchFolder folder;
    constexpr int kItems = 2000;
    bvxFileList list;
    for (int i = 0; i < kItems; ++i) {
        const std::string name = "f" + std::to_string(100000 + i);
        if (i % 3 != 0) {
            std::ofstream(folder.Host(name)) << std::string(static_cast<std::size_t>(i % 50), 'x');
        }
        bvxFileItem item;
        item.path = folder.Path(platform::Utf8ToText(name));
        item.secondPath = item.path;
        list.append(std::move(item));
    }
    const auto wanted = [](std::size_t index) { return index % 5 != 0; };
    TargetLookAhead lookAhead(list, wanted);
    int taken = 0;
    for (std::size_t i = 0; i < list.count(); ++i) {
        platform::FindData data;
        platform::ErrorCode error = 0;
        if (!wanted(i)) {
            EXPECT_FALSE(lookAhead.Take(i, data, error)) << i;
            continue;
        }
        if (++taken % 7 == 0) {
            continue;
        }
        ASSERT_TRUE(lookAhead.Take(i, data, error)) << i;
        if (i % 3 == 0) {
            EXPECT_EQ(error, platform::kErrorFileNotFound) << i;
        } else {
            ASSERT_EQ(error, 0u) << i;
            EXPECT_EQ(data.size, static_cast<std::int64_t>(i % 50)) << i;
        }
    }
    platform::FindData data;
    platform::ErrorCode error = 0;
    EXPECT_FALSE(lookAhead.Take(list.count(), data, error));
}

// A run that stops early leaves the thread waiting for room: it ends anyway.
TEST(TargetLookAhead, EndsWhileItWaitsForTheWorker) {
    testsupport::ScratchFolder folder;
    bvxFileList list;
    for (int i = 0; i < 1000; ++i) {
        bvxFileItem item;
        item.path = folder.Path(u"missing");
        item.secondPath = item.path;
        list.append(std::move(item));
    }
    TargetLookAhead lookAhead(list, [](std::size_t) { return true; });
    platform::FindData data;
    platform::ErrorCode error = 0;
    EXPECT_TRUE(lookAhead.Take(0, data, error));
}

} // namespace
