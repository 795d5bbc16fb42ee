// The two allocation helpers under the directory trees: a growable stack of
// pointers and a block allocator that cuts many small records from 16 KiB
// chunks, so that a tree of hundreds of thousands of entries costs one system
// allocation per chunk and is freed at once.
//
// This is the one place of the program that hands out raw memory; everything
// it hands out dies with the block (or with ReleaseAll).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A growable array of pointers. Element 0 is always null; pushed pointers are
// elements 1 to Count(), so a stack can be walked with 1-based indexes and
// element Count() is the top.
class bvxPointerStack {
public:
    bvxPointerStack();
    bvxPointerStack(const bvxPointerStack& other);
    bvxPointerStack& operator=(const bvxPointerStack& other);
    bvxPointerStack(bvxPointerStack&& other) noexcept;
    bvxPointerStack& operator=(bvxPointerStack&& other) noexcept;
    ~bvxPointerStack() = default;

    // false when the stack could not grow (nothing is pushed then).
    bool Push(void* pointer);
    // Removes and returns the top, or null when the stack is empty.
    void* Pop();
    void* Top() const { return elements_[count_]; }
    void Clear() { count_ = 0; }

    std::size_t Count() const { return count_; }
    std::size_t Capacity() const { return capacity_; }
    // index 0 .. Count(); element 0 is null.
    void* operator[](std::size_t index) const { return elements_[index]; }
    void*& operator[](std::size_t index) { return elements_[index]; }

private:
    static constexpr std::size_t kGrowth = 10;
    bool Reserve(std::size_t capacity);

    std::unique_ptr<void*[]> elements_;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0; // usable elements, not counting element 0
};

// A block allocator for records of up to 16 KiB. Released fragments go to a
// free list that is searched first-fit; every fragment in the list keeps, in
// its first six bytes, a 32-bit reference to the next fragment and its size
// as an unsigned 16-bit value, so fragments of 5 bytes or less are dropped.
//
// Records are not aligned: a record may start at any byte, so callers read
// and write their fields with memcpy. Requests of even sizes only (as the name
// store makes) stay 2-byte aligned.
class bvxMemoryBlock {
public:
    static constexpr std::size_t kChunkSize = 16 * 1024;
    // A fragment must hold the free-list header to be kept.
    static constexpr std::size_t kSmallestKept = 6;

    // A 32-bit name for a record of the block: its chunk number (from 1) and
    // its offset in the chunk; 0 names nothing. Records keep such references
    // to each other instead of pointers. A block holds at most 2^18 - 2
    // chunks (4 GiB), so that every record has one.
    using Ref = std::uint32_t;

    bvxMemoryBlock() = default;
    ~bvxMemoryBlock();
    bvxMemoryBlock(const bvxMemoryBlock&) = delete;
    bvxMemoryBlock& operator=(const bvxMemoryBlock&) = delete;

    // Null when the size is 0 or above 16 KiB or memory is short.
    void* Allocate(std::size_t size);
    // The same, handing back the record's reference too.
    void* Allocate(std::size_t size, Ref& ref);
    void* Address(Ref ref) const {
        return ref ? static_cast<unsigned char*>(chunks_[ref >> kOffsetBits]) +
                         (ref & ((Ref{1} << kOffsetBits) - 1))
                   : nullptr;
    }
    // The reference of a record of this block (a search over the chunks); 0
    // for a pointer that is not inside the block.
    Ref RefOf(const void* pointer) const;
    // Gives a record back; size must be the size it was allocated with.
    void Release(void* pointer, std::size_t size);
    void ReleaseAll();

    std::size_t ChunkCount() const { return chunks_.Count(); }
    std::size_t BytesInUse() const { return chunks_.Count() * kChunkSize; }
    // Fragments waiting in the free list and their bytes (for tests and
    // memory figures).
    std::size_t FreeFragmentCount() const;
    std::size_t FreeBytes() const;

private:
    // Fragments are named by chunk number (1-based, as in the stack) and
    // offset, packed into 32 bits, so that the list header fits in six bytes
    // on every platform.
    using FragmentRef = std::uint32_t;
    static constexpr FragmentRef kNoFragment = 0xFFFFFFFF;
    static constexpr int kOffsetBits = 14; // offsets 0 .. 16383
    static constexpr std::size_t kMaxChunkNumber = (std::size_t{1} << (32 - kOffsetBits)) - 2;

    unsigned char* FragmentAddress(FragmentRef ref) const;
    FragmentRef FragmentRefOf(const unsigned char* pointer) const;
    static FragmentRef ReadNext(const unsigned char* fragment);
    static std::uint16_t ReadSize(const unsigned char* fragment);
    static void WriteHeader(unsigned char* fragment, FragmentRef next, std::size_t size);
    void AppendFragment(unsigned char* pointer, std::size_t size);
    void* TakeFromFreeList(std::size_t size, Ref& taken);

    // The next unused chunk of the current run, allocating a longer run when
    // it is used up; the caller takes it by moving runTail_ on.
    void* NextChunk();

    bvxPointerStack chunks_;
    // Chunks come in runs of one allocation each, doubling in length up to
    // kLongestRun chunks: a large tree asks the system for memory a few dozen
    // times instead of once per chunk.
    static constexpr std::size_t kLongestRun = 64;
    std::vector<void*> runs_;
    unsigned char* runTail_ = nullptr;
    std::size_t chunksLeftInRun_ = 0;
    // Chunk start addresses in address order, to name a released fragment.
    struct ChunkStart {
        std::uintptr_t address;
        std::size_t number;
    };
    std::vector<ChunkStart> chunkStarts_;
    unsigned char* tail_ = nullptr; // free tail of the newest chunk
    std::size_t tailSize_ = 0;
    FragmentRef freeHead_ = kNoFragment;
    FragmentRef freeTail_ = kNoFragment;
    // No fragment in the list is larger than this; lets a request that nothing
    // can satisfy skip the first-fit search.
    std::size_t largestFreeBound_ = 0;
};
