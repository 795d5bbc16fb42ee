/*
 * bvxPointerStack is a growable array of pointers that holds its entries from index 1, with a null
 * at index 0. bvxMemoryBlock is an arena that carves records out of fixed-size chunks sliced from
 * larger runs obtained with malloc. The chunks sit in a pointer stack, so chunk numbers start at
 * 1, and in chunkStarts_, sorted by address, so a pointer can be turned back into a reference
 * packing chunk number and offset. Released records go onto a singly linked free list whose link
 * and size live in the freed bytes; Allocate tries that list before bumping the tail of the newest
 * chunk.
 */
#include "fs/memory_block.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// ---- bvxPointerStack ----

bvxPointerStack::bvxPointerStack() {
    Reserve(kGrowth);
}

bvxPointerStack::bvxPointerStack(const bvxPointerStack& other) {
    *this = other;
}

bvxPointerStack& bvxPointerStack::operator=(const bvxPointerStack& other) {
    if (this == &other) {
        return *this;
    }
    // count_ is reset first, so if growing fails the copy is left empty rather than holding stale
    // entries.
    count_ = 0;
    if (capacity_ < other.count_ && !Reserve(std::max(other.capacity_, kGrowth))) {
        return *this;
    }
    // A moved-from stack has no array even when no growth was needed above.
    if (!elements_) {
        Reserve(kGrowth);
    }
    // Copies count_ + 1 slots, including the null at index 0.
    std::copy(other.elements_.get(), other.elements_.get() + other.count_ + 1, elements_.get());
    count_ = other.count_;
    return *this;
}

bvxPointerStack::bvxPointerStack(bvxPointerStack&& other) noexcept
    : elements_(std::move(other.elements_)), count_(other.count_), capacity_(other.capacity_) {
    // The source is left with no array; with count and capacity both 0, its next Push reserves
    // kGrowth.
    other.count_ = 0;
    other.capacity_ = 0;
}

bvxPointerStack& bvxPointerStack::operator=(bvxPointerStack&& other) noexcept {
    elements_ = std::move(other.elements_);
    count_ = other.count_;
    capacity_ = other.capacity_;
    other.count_ = 0;
    other.capacity_ = 0;
    return *this;
}

bool bvxPointerStack::Reserve(std::size_t capacity) {
    // One slot more than capacity, for the null at index 0. The allocation is nothrow, so a
    // failure returns false and leaves the current array in place.
    std::unique_ptr<void*[]> grown(new (std::nothrow) void*[capacity + 1]);
    if (!grown) {
        return false;
    }
    grown[0] = nullptr;
    if (elements_) {
        std::copy(elements_.get() + 1, elements_.get() + count_ + 1, grown.get() + 1);
    }
    elements_ = std::move(grown);
    capacity_ = capacity;
    return true;
}

bool bvxPointerStack::Push(void* pointer) {
    // Grows by kGrowth slots whenever the stack is full; if that fails, the stack is unchanged.
    if (count_ == capacity_ && !Reserve(capacity_ + kGrowth)) {
        return false;
    }
    // The pre-increment fills from index 1, so the top is always elements_[count_].
    elements_[++count_] = pointer;
    return true;
}

void* bvxPointerStack::Pop() {
    if (count_ == 0) {
        return nullptr;
    }
    return elements_[count_--];
}

// ---- bvxMemoryBlock ----

bvxMemoryBlock::~bvxMemoryBlock() {
    ReleaseAll();
}

unsigned char* bvxMemoryBlock::FragmentAddress(FragmentRef ref) const {
    // The high bits give the chunk's stack index, counted from 1, and the low kOffsetBits bits
    // give the byte offset in it.
    const std::size_t chunk = ref >> kOffsetBits;
    const std::size_t offset = ref & ((1u << kOffsetBits) - 1);
    return static_cast<unsigned char*>(chunks_[chunk]) + offset;
}

bvxMemoryBlock::FragmentRef bvxMemoryBlock::FragmentRefOf(const unsigned char* pointer) const {
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    // upper_bound finds the first chunk starting past the pointer, so the one before it is the
    // only chunk that can hold it.
    auto it = std::upper_bound(
        chunkStarts_.begin(), chunkStarts_.end(), address,
        [](std::uintptr_t value, const ChunkStart& start) { return value < start.address; });
    if (it == chunkStarts_.begin()) {
        return kNoFragment;
    }
    --it;
    // A pointer past that chunk's end, such as one into memory between chunks, or a chunk whose
    // number does not fit a reference, gives kNoFragment.
    if (address >= it->address + kChunkSize || it->number > kMaxChunkNumber) {
        return kNoFragment;
    }
    return static_cast<FragmentRef>((it->number << kOffsetBits) | (address - it->address));
}

bvxMemoryBlock::FragmentRef bvxMemoryBlock::ReadNext(const unsigned char* fragment) {
    FragmentRef next;
    // The header lies in the freed bytes and may be unaligned, so it is read with memcpy: the next
    // reference first, then a 16-bit size.
    std::memcpy(&next, fragment, sizeof next);
    return next;
}

std::uint16_t bvxMemoryBlock::ReadSize(const unsigned char* fragment) {
    std::uint16_t size;
    std::memcpy(&size, fragment + sizeof(FragmentRef), sizeof size);
    return size;
}

void bvxMemoryBlock::WriteHeader(unsigned char* fragment, FragmentRef next, std::size_t size) {
    const auto size16 = static_cast<std::uint16_t>(size);
    std::memcpy(fragment, &next, sizeof next);
    std::memcpy(fragment + sizeof(FragmentRef), &size16, sizeof size16);
}

void bvxMemoryBlock::AppendFragment(unsigned char* pointer, std::size_t size) {
    // Pieces smaller than kSmallestKept are not listed; their bytes stay unused until ReleaseAll.
    if (pointer == nullptr || size < kSmallestKept) {
        return;
    }
    const FragmentRef ref = FragmentRefOf(pointer);
    if (ref == kNoFragment) {
        return; // not ours, or beyond what a reference can name: dropped
    }
    WriteHeader(pointer, kNoFragment, size);
    // Fragments are appended at the tail, so the list keeps release order; the old tail's size is
    // written again unchanged, along with its new link.
    if (freeTail_ == kNoFragment) {
        freeHead_ = ref;
    } else {
        unsigned char* last = FragmentAddress(freeTail_);
        WriteHeader(last, ref, ReadSize(last));
    }
    freeTail_ = ref;
    // largestFreeBound_ only rises here. It is an upper bound on the largest free fragment,
    // lowered to the exact value by a scan that finds nothing.
    largestFreeBound_ = std::max(largestFreeBound_, size);
}

void* bvxMemoryBlock::TakeFromFreeList(std::size_t size, Ref& taken) {
    // No fragment can be large enough, so the scan is skipped.
    if (size > largestFreeBound_) {
        return nullptr;
    }
    FragmentRef previous = kNoFragment;
    std::size_t largestSeen = 0;
    for (FragmentRef ref = freeHead_; ref != kNoFragment;) {
        unsigned char* fragment = FragmentAddress(ref);
        const FragmentRef next = ReadNext(fragment);
        const std::size_t fragmentSize = ReadSize(fragment);
        // First fit: the first fragment of at least size bytes is taken. With free sizes 40 then
        // 100, a request of 60 skips the 40 and splits the 100.
        if (fragmentSize >= size) {
            FragmentRef replacement = next;
            const std::size_t rest = fragmentSize - size;
            // A remainder smaller than kSmallestKept is handed out with the record, so the list
            // skips straight to next.
            if (rest >= kSmallestKept) {
                // The rest of the fragment takes its place in the list.
                replacement = ref + static_cast<FragmentRef>(size);
                WriteHeader(fragment + size, next, rest);
            }
            if (previous == kNoFragment) {
                freeHead_ = replacement;
            } else {
                unsigned char* before = FragmentAddress(previous);
                WriteHeader(before, replacement, ReadSize(before));
            }
            // If the tail was taken whole, its predecessor becomes the tail, or the list empties;
            // if it was split, the remainder stays the tail.
            if (freeTail_ == ref) {
                freeTail_ = replacement == next ? previous : replacement;
            }
            taken = ref;
            return fragment;
        }
        largestSeen = std::max(largestSeen, fragmentSize);
        previous = ref;
        ref = next;
    }
    largestFreeBound_ = largestSeen; // the whole list was seen: now exact
    return nullptr;
}

bvxMemoryBlock::Ref bvxMemoryBlock::RefOf(const void* pointer) const {
    const FragmentRef ref = FragmentRefOf(static_cast<const unsigned char*>(pointer));
    // kNoFragment maps to 0, which no record's reference can equal because chunk numbers start at
    // 1.
    return ref == kNoFragment ? 0 : ref;
}

void* bvxMemoryBlock::Allocate(std::size_t size) {
    Ref ignored;
    return Allocate(size, ignored);
}

void* bvxMemoryBlock::Allocate(std::size_t size, Ref& ref) {
    // Set first, so every failing return reports 0.
    ref = 0;
    if (size == 0 || size > kChunkSize) {
        return nullptr;
    }
    if (void* fragment = TakeFromFreeList(size, ref)) {
        return fragment;
    }
    // The old tail is saved and goes to the free list only after the new chunk is registered, so
    // if no chunk can be had it stays usable for smaller requests.
    if (tailSize_ < size) {
        unsigned char* oldTail = tail_;
        const std::size_t oldTailSize = tailSize_;
        if (chunks_.Count() >= kMaxChunkNumber) {
            return nullptr; // a further chunk could not be referenced
        }
        void* chunk = NextChunk();
        if (chunk == nullptr || !chunks_.Push(chunk)) {
            return nullptr; // an unused chunk stays in its run
        }
        // The chunk is taken from the run only after Push succeeds, so on failure NextChunk offers
        // it again.
        --chunksLeftInRun_;
        runTail_ += kChunkSize;
        // The chunk number is its stack index after the push, and the insertion keeps chunkStarts_
        // sorted by address for FragmentRefOf.
        const ChunkStart start{reinterpret_cast<std::uintptr_t>(chunk), chunks_.Count()};
        chunkStarts_.insert(std::upper_bound(chunkStarts_.begin(), chunkStarts_.end(), start,
                                             [](const ChunkStart& a, const ChunkStart& b) {
                                                 return a.address < b.address;
                                             }),
                            start);
        AppendFragment(oldTail, oldTailSize);
        tail_ = static_cast<unsigned char*>(chunk);
        tailSize_ = kChunkSize;
    }
    unsigned char* record = tail_;
    const auto* chunkStart = static_cast<const unsigned char*>(chunks_[chunks_.Count()]);
    // A record at offset 256 of chunk 2 gets (2 << kOffsetBits) | 256.
    ref = static_cast<Ref>((chunks_.Count() << kOffsetBits) |
                           static_cast<std::size_t>(record - chunkStart));
    tail_ += size;
    tailSize_ -= size;
    return record;
}

void bvxMemoryBlock::Release(void* pointer, std::size_t size) {
    // The given size is stored as the fragment's size and decides which later requests it can
    // serve.
    AppendFragment(static_cast<unsigned char*>(pointer), size);
}

void* bvxMemoryBlock::NextChunk() {
    if (chunksLeftInRun_ == 0) {
        // The run length is the number of chunks already held, kept between 1 and kLongestRun:
        // runs of 1, 1, 2, 4, 8 and so on up to the cap, which roughly doubles the total each
        // time.
        const std::size_t length = std::clamp<std::size_t>(chunks_.Count(), 1, kLongestRun);
        void* run = std::malloc(length * kChunkSize);
        if (run == nullptr) {
            return nullptr;
        }
        try {
            // A run that cannot be recorded would never be freed by ReleaseAll, so it is given
            // back at once.
            runs_.push_back(run);
        } catch (const std::bad_alloc&) {
            std::free(run);
            return nullptr;
        }
        runTail_ = static_cast<unsigned char*>(run);
        chunksLeftInRun_ = length;
    }
    // Returns the next unused chunk without taking it; Allocate advances runTail_.
    return runTail_;
}

void bvxMemoryBlock::ReleaseAll() {
    // Chunks are slices of runs, so freeing each run frees every chunk, and every pointer and
    // reference handed out becomes invalid.
    for (void* run : runs_) {
        std::free(run);
    }
    runs_.clear();
    runTail_ = nullptr;
    chunksLeftInRun_ = 0;
    chunks_.Clear();
    chunkStarts_.clear();
    tail_ = nullptr;
    tailSize_ = 0;
    freeHead_ = kNoFragment;
    freeTail_ = kNoFragment;
    largestFreeBound_ = 0;
}

std::size_t bvxMemoryBlock::FreeFragmentCount() const {
    std::size_t count = 0;
    // Both this count and FreeBytes walk the whole free list, so each costs time linear in its
    // length.
    for (FragmentRef ref = freeHead_; ref != kNoFragment; ref = ReadNext(FragmentAddress(ref))) {
        ++count;
    }
    return count;
}

std::size_t bvxMemoryBlock::FreeBytes() const {
    std::size_t bytes = 0;
    for (FragmentRef ref = freeHead_; ref != kNoFragment; ref = ReadNext(FragmentAddress(ref))) {
        bytes += ReadSize(FragmentAddress(ref));
    }
    return bytes;
}
