// Files copied ahead on several threads and finished in the order they came.
#include "engine/copy_ahead.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

struct Copies {
    std::mutex mutex;
    std::condition_variable copied;      // after each copy
    std::map<std::u16string, int> times; // copies made of each target
    std::set<int> slots;                 // the threads that made them
    // Each copy waits until the run's thread and a worker have both begun
    // one: however the threads are scheduled, the copies are then made on
    // both. Neither waits alone: a worker held lets the jobs pile up until
    // the run's thread copies, and the run's thread leaves jobs behind for
    // a worker whenever it copies.
    bool sideBySide = false;
    std::set<int> begun; // the threads that began a copy
};

constexpr auto kLongEnough = std::chrono::seconds(60);

// A job's number in its target; every seventh reports something.
std::u16string Target(int i) {
    std::u16string name = u"f";
    for (char c : std::to_string(i)) {
        name += static_cast<char16_t>(c);
    }
    return name;
}

bool Speaks(const std::u16string& target) {
    return std::stoi(std::string(target.begin() + 1, target.end())) % 7 == 0;
}

bvxCopyAhead::Copy Counting(Copies& copies) {
    return [&copies](bvxCopyJob& job, int slot) {
        if (job.target.back() == u'3') {
            // Some copies take a while, so that others overtake them.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::unique_lock lock(copies.mutex);
        if (copies.sideBySide) {
            copies.begun.insert(slot);
            copies.copied.notify_all();
            EXPECT_TRUE(copies.copied.wait_for(lock, kLongEnough, [&] {
                return copies.begun.count(0) != 0 && copies.begun.size() >= 2;
            })) << "the run's thread and the workers did not both take a job";
        }
        ++copies.times[job.target];
        copies.slots.insert(slot);
        copies.copied.notify_all();
        return !Speaks(job.target);
    };
}

} // namespace

// Whatever thread copies a job, the jobs are finished one by one in the
// order they came, each copied once, the ones that had something to report
// handed back uncopied. The run's thread either copies as soon as a few
// jobs wait, or leaves more than a worker's wake-up batch to the workers.
TEST(CopyAhead, FinishesInOrderWhicheverThreadCopied) {
    struct Case {
        int workers;
        std::size_t waiting;
    };
    for (const auto [workers, waiting] :
         {Case{0, 2}, Case{1, 2}, Case{3, 2}, Case{1, 32}, Case{3, 32}}) {
        SCOPED_TRACE(testing::Message() << workers << " workers, " << waiting << " waiting");
        Copies copies;
        copies.sideBySide = workers > 0;
        std::vector<std::u16string> finished;
        const bvxCopyAhead::Finish finish = [&](bvxCopyJob& job) {
            EXPECT_TRUE(job.attempted) << workers;
            EXPECT_EQ(job.copied, !Speaks(job.target));
            finished.push_back(job.target);
        };
        {
            bvxCopyAhead ahead(workers, Counting(copies));
            for (int i = 0; i < 600; ++i) {
                bvxCopyJob& job = ahead.Next();
                job.target = Target(i);
                ahead.Submit();
                EXPECT_TRUE(ahead.Writes(Target(i)));
                EXPECT_TRUE(ahead.Writes(u"F" + Target(i).substr(1)));
                ahead.Pump(finish, waiting, 64);
            }
            ahead.Drain(finish, false);
            EXPECT_TRUE(ahead.Idle());
            EXPECT_FALSE(ahead.Writes(Target(599)));
        }
        ASSERT_EQ(finished.size(), 600u);
        for (int i = 0; i < 600; ++i) {
            ASSERT_EQ(finished[static_cast<std::size_t>(i)], Target(i));
            EXPECT_EQ(copies.times[Target(i)], 1);
        }
        // The copies were made side by side where there were workers.
        EXPECT_GE(copies.slots.size(), workers > 0 ? 2u : 1u);
    }
}

// Fewer jobs than wake a worker are still all copied once the walk needs
// them finished, whether the run's thread or a worker copies them.
TEST(CopyAhead, AFewJobsAreCopiedWhenDrained) {
    for (const int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        Copies copies;
        bvxCopyAhead ahead(workers, Counting(copies));
        std::size_t submitted = 0;
        for (int rounds = 0; rounds < 50; ++rounds) {
            const int jobs = rounds % 4 + 1;
            submitted += static_cast<std::size_t>(jobs);
            // A worker still awake from the round before may copy a job
            // at once, and the walk's pump then finishes it.
            int finished = 0;
            const bvxCopyAhead::Finish finish = [&](bvxCopyJob& job) {
                EXPECT_TRUE(job.attempted);
                EXPECT_EQ(job.target, Target(rounds * 10 + ++finished));
            };
            for (int i = 1; i <= jobs; ++i) {
                ahead.Next().target = Target(rounds * 10 + i);
                ahead.Submit();
                ahead.Pump(finish, 100, 100);
            }
            ahead.Drain(finish, false);
            EXPECT_EQ(finished, jobs);
            EXPECT_TRUE(ahead.Idle());
        }
        EXPECT_EQ(copies.times.size(), submitted);
    }
}

// A worker woken for a batch that the run's thread then copied all by
// itself still takes the jobs that come later, without the run's thread
// copying or waiting for them.
TEST(CopyAhead, AWorkerWokenTooLateStaysAvailable) {
    Copies copies;
    bvxCopyAhead ahead(1, Counting(copies));
    const bvxCopyAhead::Finish none = [](bvxCopyJob&) {};
    int next = 0;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 8; ++i) {
            ahead.Next().target = Target(next++);
            ahead.Submit();
        }
        ahead.Drain(none, false);
    }
    {
        const std::lock_guard lock(copies.mutex);
        copies.slots.clear();
    }
    for (int i = 0; i < 16; ++i) {
        ahead.Next().target = Target(next++);
        ahead.Submit();
        ahead.Pump(none, 1000, 1000);
    }
    {
        // Nobody else copies them: the worker takes them, however late.
        std::unique_lock lock(copies.mutex);
        EXPECT_TRUE(
            copies.copied.wait_for(lock, kLongEnough, [&] { return copies.slots.count(1) != 0; }));
    }
    ahead.Drain(none, false);
}

// A run that stops finishes what no thread took without copying it.
TEST(CopyAhead, DiscardedJobsAreFinishedUnattempted) {
    Copies copies;
    bvxCopyAhead ahead(0, Counting(copies));
    for (int i = 1; i <= 5; ++i) {
        ahead.Next().target = Target(i);
        ahead.Submit();
        ahead.Pump([](bvxCopyJob&) { ADD_FAILURE() << "nothing is done yet"; }, 100, 100);
    }
    int finished = 0;
    ahead.Drain(
        [&](bvxCopyJob& job) {
            EXPECT_FALSE(job.attempted);
            EXPECT_FALSE(job.copied);
            EXPECT_EQ(job.target, Target(++finished));
        },
        true);
    EXPECT_EQ(finished, 5);
    EXPECT_TRUE(copies.times.empty());
    EXPECT_TRUE(ahead.Idle());
}

// While a worker copies into one folder, the run's thread takes the jobs of
// the next folder first (two threads adding names to one folder mostly wait
// for each other); a folder left is finished in its turn and copied by
// nobody; everything is still finished in the order it came, and a stop
// leaves alone a job a thread is still copying.
TEST(CopyAhead, ThreadsCopyIntoDifferentFoldersAndFinishFoldersInTurn) {
    std::mutex mutex;
    std::condition_variable changed;
    bool workerHolds = false;
    bool release = false;
    std::u16string holdAt; // the job the worker holds, or the first it takes
    std::vector<std::u16string> runThreadCopies;
    bvxCopyAhead ahead(1, [&](bvxCopyJob& job, int slot) {
        EXPECT_FALSE(job.leavesFolder);
        std::unique_lock lock(mutex);
        if (slot == 1 && !workerHolds && (holdAt.empty() || job.target == holdAt)) {
            workerHolds = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        } else if (slot == 0) {
            runThreadCopies.push_back(job.target);
            if (job.folder == 1) {
                release = true;
                changed.notify_all();
            }
        }
        return true;
    });
    std::vector<std::u16string> expected;
    auto submit = [&](const std::u16string& target, std::uint64_t folder, bool leaves) {
        bvxCopyJob& job = ahead.Next();
        job.target = target;
        job.folder = folder;
        job.leavesFolder = leaves;
        ahead.Submit();
        expected.push_back(target);
    };
    for (int i = 0; i < 8; ++i) {
        submit(u"a" + Target(i), 1, false); // eight wake the worker
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return workerHolds; }));
    }
    submit(u"a", 0, true);
    for (int i = 0; i < 4; ++i) {
        submit(u"b" + Target(i), 2, false);
    }
    std::vector<std::u16string> finished;
    ahead.Drain([&](bvxCopyJob& job) { finished.push_back(job.target); }, false);
    EXPECT_EQ(finished, expected);
    ASSERT_GE(runThreadCopies.size(), 5u);
    EXPECT_EQ(std::vector<std::u16string>(runThreadCopies.begin(), runThreadCopies.begin() + 5),
              (std::vector<std::u16string>{u"bf0", u"bf1", u"bf2", u"bf3", u"af1"}));

    // The worker copies a job of the next folder and holds the one after
    // it while the run stops: the jobs nobody took are dropped, the ones
    // being copied or copied are finished copied. The worker lets go only
    // once the stop has dropped the others: when the run's thread finishes
    // the first job.
    {
        const std::lock_guard lock(mutex);
        workerHolds = false;
        release = false;
        holdAt = u"c" + Target(1);
    }
    for (int i = 0; i < 8; ++i) {
        submit(u"c" + Target(i), 3, false);
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return workerHolds; }));
    }
    std::vector<std::u16string> copied;
    int dropped = 0;
    ahead.Drain(
        [&](bvxCopyJob& job) {
            if (job.attempted && job.copied) {
                copied.push_back(job.target);
            } else {
                ++dropped;
            }
            const std::lock_guard lock(mutex);
            release = true;
            changed.notify_all();
        },
        true);
    EXPECT_EQ(copied, (std::vector<std::u16string>{u"cf0", u"cf1"}));
    EXPECT_EQ(dropped, 6);
}
