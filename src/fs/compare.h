// Pairing and comparing a source entry with the entry at its target place:
// the decision that makes a backup incremental.
#pragma once

#include "fs/directory.h"
#include "platform/file.h"

#include <cstdint>

// The outcome for a pair of files.
enum class bvxCompareResult {
    Matching = 0,
    Differs = 1,
    New = 2, // the target is unavailable: the source file counts as new
};

// Why a pair differs, in order of precedence.
enum class bvxDifference {
    SourceNewer = 0,
    TargetNewer = 1,
    SizesDiffer = 2,
    AttributesDiffer = 3,
};

// What a comparison needs to know of the run: its options, the attribute
// masks its copies get, and what the pair of volumes keeps. The walk fills it
// once per item and takes the masks from the run before each pair, since the
// copier may change them during a run.
struct bvxCompareSettings {
    bool CopyOnlyArchiveBitFiles = false;
    bool RecopyAll = false;
    // The compressed attribute counts: compression is not ignored and the
    // target is NTFS.
    bool compressionCompared = true;
    // Attributes the copy loses, gets and never carries.
    std::uint32_t clearMask = 0;
    std::uint32_t setMask = 0;
    std::uint32_t neverCopyMask = platform::kAttrNotContentIndexed | platform::kAttrNormal;
    // Attributes the pair of volumes cannot be compared on (IgnoredAttributes).
    std::uint32_t ignoredAttributes = platform::kAttrArchive;
    // Asked last, when everything else agrees; none when the run does not
    // carry security. copyAttributes are the attributes the copy gets.
    using SecurityDiffersHook = bool (*)(void* context, const bvxDirectoryEntry& source,
                                         const bvxDirectoryEntry& target,
                                         std::uint32_t copyAttributes);
    SecurityDiffersHook securityDiffers = nullptr;
    void* securityContext = nullptr;

    // The attributes left out for a pair of volumes. Between the Windows
    // file systems only the archive bit; otherwise the bits such volumes do
    // not keep, and nearly all of them unless the target's listing carries
    // real attributes (a network listing, entry flag 0x80).
    static std::uint32_t IgnoredAttributes(int sourceType, int targetType,
                                           bool targetListsAttributes);
};

// The order in which a walk over a sorted source folder and its sorted target
// folder meets entries: negative, the source entry has no partner (new);
// positive, the target entry has none (orphan); 0, partners. Folders come
// before files; names compare without case, and names equal without case but
// not exactly are not partners here, so "Readme" pairs with "Readme" before
// "README" is considered (the walk pairs the names of such a run that are
// left without an exact twin). At the roots (drive or computer entries) backslashes and
// colons are left out, and case never matters, so C: pairs with C.
int PairOrder(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target);

// Decides a pair of files: the one comparison of a source file with the file
// at its target place, for the engine's walk and everything that shows its
// outcome. Each side's times compare by its entry's file-system type.
bvxCompareResult CompareFiles(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target,
                              const bvxCompareSettings& settings);

// The reason for a pair already found to differ.
bvxDifference DifferenceReason(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target);
