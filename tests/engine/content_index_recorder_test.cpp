#include "engine/content_index_recorder.h"
#include "engine_test_support.h"
#include "platform/content_index.h"
#include "support/scratch_folder.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>

namespace {

using platform::ContentIndex;

// The run's log, noting which thread logged what the recorder met.
class IndexLog : public enginetest::ScriptedRunLog {
public:
    IndexLog() : ScriptedRunLog(std::make_shared<enginetest::RunScript>()) {}
    void LogContentIndexRenewed(std::u16string_view) override {
        ++renewed;
        threads.push_back(std::this_thread::get_id());
    }
    void LogContentIndexUnusable(platform::ErrorCode, std::u16string_view) override {
        ++unusable;
        threads.push_back(std::this_thread::get_id());
    }
    int renewed = 0;
    int unusable = 0;
    std::vector<std::thread::id> threads;
};

std::map<std::string, std::int64_t> Sizes(const std::u16string& folder) {
    std::map<std::string, std::int64_t> sizes;
    std::unique_ptr<ContentIndex> index;
    EXPECT_EQ(ContentIndex::Open(folder, ContentIndex::Creation::ExistingOnly, index), 0u);
    if (index) {
        index->ForEach([&](std::int64_t, const ContentIndex::Entry& entry) {
            sizes[entry.path] = entry.size;
            return true;
        });
    }
    return sizes;
}

// An ASCII name as program text.
std::u16string Text(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

class ContentIndexRecorderTest : public ::testing::Test {
protected:
    void TearDown() override {
        bvxContentIndexRecorder::batchChanges = 4096;
        bvxContentIndexRecorder::whileWriting = nullptr;
    }
    testsupport::ScratchFolder folder;
};

} // namespace

// The changes reach the index in the order they were handed over, whether
// the run's thread had to wait for room (batches of 3) or never did, and
// whatever was handed over is committed by the time the recorder is gone.
TEST_F(ContentIndexRecorderTest, ChangesLandInTheOrderTheyCame) {
    for (const std::int64_t batch : {std::int64_t{3}, std::int64_t{4096}}) {
        SCOPED_TRACE(batch);
        testsupport::ScratchFolder target;
        bvxContentIndexRecorder::batchChanges = batch;
        // Each change written slowly: a commit that returned before the
        // changes handed over were in would leave them out.
        static std::thread::id testThread;
        static std::atomic<int> writtenElsewhere;
        testThread = std::this_thread::get_id();
        writtenElsewhere = 0;
        bvxContentIndexRecorder::whileWriting = [] {
            writtenElsewhere += std::this_thread::get_id() != testThread ? 1 : 0;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        };
        IndexLog log;
        {
            bvxContentIndexRecorder recorder(target.Path(), log);
            const auto record = [&](std::u16string_view name, std::int64_t size) {
                const std::u16string path = target.Path(name);
                recorder.Record({.targetPath = path, .size = size, .time = 1, .hash = {}});
            };
            for (int i = 0; i < 300; ++i) {
                record(Text("f" + std::to_string(i)), i);
            }
            record(u"gone", 1);
            recorder.Forget(target.Path(u"gone"));
            recorder.Forget(target.Path(u"back"));
            record(u"back", 2);
            record(u"twice", 3);
            record(u"twice", 4);
            recorder.Record(
                {.targetPath = folder.Path(u"elsewhere"), .size = 5, .time = 1, .hash = {}});
            recorder.Commit();
            EXPECT_EQ(Sizes(target.Path()).size(), 302u);
            record(u"after commit", 6);
        }
        const std::map<std::string, std::int64_t> sizes = Sizes(target.Path());
        EXPECT_EQ(sizes.size(), 303u);
        EXPECT_EQ(sizes.at("f0"), 0);
        EXPECT_EQ(sizes.at("f299"), 299);
        EXPECT_FALSE(sizes.contains("gone"));
        EXPECT_EQ(sizes.at("back"), 2);
        EXPECT_EQ(sizes.at("twice"), 4);
        EXPECT_EQ(sizes.at("after commit"), 6);
        EXPECT_EQ(log.renewed + log.unusable, 0);
        // Written by the recorder's own thread, not the run's.
        EXPECT_EQ(writtenElsewhere, 308);
    }
}

// What the recorder meets on its own thread is said in the run's log on the
// run's thread, once: a damaged index started anew, one that cannot be
// written at all given up.
TEST_F(ContentIndexRecorderTest, WhatTheIndexMetIsLoggedOnTheRunsThread) {
    struct Case {
        const char* what;
        bool damaged; // else a folder stands where the index belongs
    };
    for (const Case& c : {Case{"damaged", true}, Case{"unusable", false}}) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchFolder target;
        const std::string indexPath = target.Host(".brevanolith-index.db");
        if (c.damaged) {
            std::ofstream(indexPath) << std::string(4096, 'x');
        } else {
            std::filesystem::create_directory(indexPath);
        }
        IndexLog log;
        {
            bvxContentIndexRecorder recorder(target.Path(), log);
            for (int i = 0; i < 100; ++i) {
                const std::u16string path = target.Path(Text("f" + std::to_string(i)));
                recorder.Record({.targetPath = path, .size = i, .time = 1, .hash = {}});
            }
        }
        EXPECT_EQ(log.renewed, c.damaged ? 1 : 0);
        EXPECT_EQ(log.unusable, c.damaged ? 0 : 1);
        for (const std::thread::id id : log.threads) {
            EXPECT_EQ(id, std::this_thread::get_id());
        }
        if (c.damaged) {
            EXPECT_EQ(Sizes(target.Path()).size(), 100u);
        }
    }
}
