/*
 * Checks descriptor ownership and scope guards. A UniqueDescriptor move hands the descriptor on
 * and leaves the source invalid, and the last owner closes it. Move-assignment closes whatever the
 * target held, release gives up ownership without closing, and close empties the handle.
 * OnScopeExit runs its action on every way out of the scope unless Dismiss was called.
 */
#include "platform/scope_exit.h"
#include "platform/unique_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

using namespace platform;

namespace {

bool IsOpen(int fd) {
    // F_GETFD returns -1 for a descriptor number that is not open.
    return ::fcntl(fd, F_GETFD) != -1;
}

// A pipe's write end is closed when its read end sees the end of the data.
bool WriteEndClosed(const UniqueDescriptor& readEnd) {
    char c;
    return ::read(readEnd.get(), &c, 1) == 0;
}

} // namespace

TEST(UniqueDescriptor, EachDescriptorIsClosedOnceByItsLastOwner) {
    UniqueDescriptor readEnd;
    UniqueDescriptor writeEnd;
    ASSERT_TRUE(OpenPipe(readEnd, writeEnd));
    const int write = writeEnd.get();
    {
        UniqueDescriptor moved(std::move(writeEnd));
        EXPECT_FALSE(writeEnd.valid());
        EXPECT_EQ(moved.get(), write);
        UniqueDescriptor assigned;
        assigned = std::move(moved);
        UniqueDescriptor& same = assigned;
        assigned = std::move(same); // a handle moved onto itself stays open
        EXPECT_TRUE(IsOpen(write));
    }
    // Leaving the block destroyed assigned, the last owner, so the write end is now closed.
    EXPECT_TRUE(WriteEndClosed(readEnd));

    UniqueDescriptor other;
    ASSERT_TRUE(OpenPipe(other, writeEnd));
    const int replaced = other.get();
    other = std::move(readEnd); // the old read end goes now
    EXPECT_FALSE(IsOpen(replaced));

    // The released number is no longer owned, so it stays open until the explicit close below.
    const int released = writeEnd.release();
    EXPECT_FALSE(writeEnd.valid());
    EXPECT_TRUE(IsOpen(released));
    EXPECT_EQ(::close(released), 0);
    EXPECT_EQ(other.close(), 0);
    EXPECT_FALSE(other.valid());
}

TEST(ScopeExit, RunsOnEveryWayOutUnlessDismissed) {
    int runs = 0;
    const auto leave = [&runs](bool succeed) {
        // With succeed false the early return still runs the guard, raising runs to 1. On success
        // Dismiss stops it, so runs stays at 1.
        auto undo = OnScopeExit([&runs] { ++runs; });
        if (!succeed) {
            return;
        }
        undo.Dismiss();
    };
    leave(false);
    EXPECT_EQ(runs, 1);
    leave(true);
    EXPECT_EQ(runs, 1);
}
