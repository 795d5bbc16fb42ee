#include "fs/memory_block.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <vector>

TEST(PointerStack, ElementZeroIsNullAndGrowsByTen) {
    bvxPointerStack stack;
    EXPECT_EQ(stack.Count(), 0u);
    EXPECT_EQ(stack[0], nullptr);
    EXPECT_EQ(stack.Capacity(), 10u);
    std::vector<int> values(25);
    for (int& value : values) {
        ASSERT_TRUE(stack.Push(&value));
    }
    EXPECT_EQ(stack.Capacity(), 30u);
    EXPECT_EQ(stack[0], nullptr);
    EXPECT_EQ(stack[1], &values[0]);
    EXPECT_EQ(stack[25], &values[24]);

    bvxPointerStack copy;
    copy = stack;
    EXPECT_EQ(copy.Count(), 25u);
    EXPECT_EQ(copy[0], nullptr);
    EXPECT_EQ(copy[25], &values[24]);
    EXPECT_EQ(copy.Pop(), &values[24]);
    EXPECT_EQ(stack.Count(), 25u); // the copy walks on its own
}

TEST(MemoryBlock, CutsRecordsFromSixteenKiBChunks) {
    bvxMemoryBlock block;
    EXPECT_EQ(block.Allocate(0), nullptr);
    EXPECT_EQ(block.Allocate(16 * 1024 + 1), nullptr);

    std::set<unsigned char*> seen;
    for (int i = 0; i < 1000; ++i) {
        auto* record = static_cast<unsigned char*>(block.Allocate(45));
        ASSERT_NE(record, nullptr);
        std::memset(record, i & 0xFF, 45);
        seen.insert(record);
    }
    EXPECT_EQ(seen.size(), 1000u);
    // 364 records of 45 bytes fit a chunk; the 4-byte tails are dropped.
    EXPECT_EQ(block.ChunkCount(), 3u);
    EXPECT_EQ(block.BytesInUse(), 3u * 16 * 1024);
    EXPECT_EQ(block.FreeFragmentCount(), 0u);

    block.ReleaseAll();
    EXPECT_EQ(block.ChunkCount(), 0u);
    EXPECT_NE(block.Allocate(16 * 1024), nullptr);
    EXPECT_EQ(block.ChunkCount(), 1u);
}

TEST(MemoryBlock, FreeListRules) {
    bvxMemoryBlock block;
    auto* a = static_cast<unsigned char*>(block.Allocate(5));
    auto* b = static_cast<unsigned char*>(block.Allocate(6));
    auto* c = static_cast<unsigned char*>(block.Allocate(40));
    ASSERT_TRUE(a && b && c);

    // A fragment of 5 bytes is never reused.
    block.Release(a, 5);
    EXPECT_EQ(block.FreeFragmentCount(), 0u);

    // A request that fits a released fragment exactly takes all of it.
    block.Release(b, 6);
    EXPECT_EQ(block.Allocate(6), b);
    EXPECT_EQ(block.FreeFragmentCount(), 0u);

    // First fit from the head; the rest of a larger fragment stays in its
    // place in the list while more than 5 bytes are left.
    block.Release(c, 40);
    EXPECT_EQ(block.Allocate(30), c);
    EXPECT_EQ(block.FreeFragmentCount(), 1u);
    EXPECT_EQ(block.FreeBytes(), 10u);
    EXPECT_EQ(block.Allocate(8), c + 30); // 2 bytes would be left: all 10 go
    EXPECT_EQ(block.FreeFragmentCount(), 0u);

    // When the tail of the current chunk is too small, it joins the free list
    // before a new chunk is started, and later serves a request that fits.
    auto* big = static_cast<unsigned char*>(block.Allocate(16 * 1024 - 20));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(block.ChunkCount(), 2u);
    EXPECT_EQ(block.FreeFragmentCount(), 1u); // the old chunk's tail
    const std::size_t tailBytes = block.FreeBytes();
    EXPECT_EQ(tailBytes, 16u * 1024 - 5 - 6 - 40);
    auto* fromTail = static_cast<unsigned char*>(block.Allocate(200));
    EXPECT_EQ(fromTail, c + 40);
}

TEST(MemoryBlock, FragmentsAreReusedAcrossChunks) {
    bvxMemoryBlock block;
    std::vector<unsigned char*> records;
    for (int i = 0; i < 2000; ++i) {
        records.push_back(static_cast<unsigned char*>(block.Allocate(37)));
    }
    const std::size_t chunks = block.ChunkCount();
    for (unsigned char* record : records) {
        block.Release(record, 37);
    }
    EXPECT_EQ(block.FreeFragmentCount(), 2000u + chunks - 1);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_NE(block.Allocate(37), nullptr);
    }
    EXPECT_EQ(block.ChunkCount(), chunks);
}

TEST(MemoryBlock, ReferencesNameRecordsInEveryChunk) {
    bvxMemoryBlock block;
    std::vector<std::pair<void*, bvxMemoryBlock::Ref>> records;
    for (int i = 0; i < 1500; ++i) {
        bvxMemoryBlock::Ref ref = 0;
        void* record = block.Allocate(37, ref);
        ASSERT_NE(record, nullptr);
        records.emplace_back(record, ref);
    }
    ASSERT_GT(block.ChunkCount(), 2u);
    block.Release(records[10].first, 37);
    bvxMemoryBlock::Ref reused = 0;
    EXPECT_EQ(block.Allocate(37, reused), records[10].first);
    EXPECT_EQ(reused, records[10].second);
    for (const auto& [record, ref] : records) {
        EXPECT_NE(ref, 0u);
        EXPECT_EQ(block.Address(ref), record);
        EXPECT_EQ(block.RefOf(record), ref);
    }
    EXPECT_EQ(block.Address(0), nullptr);
    int outside = 0;
    EXPECT_EQ(block.RefOf(&outside), 0u);
}
