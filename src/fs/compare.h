// Pairing and comparing a source entry with the entry at its target place:
// the decision that makes a backup incremental.
#pragma once

#include "fs/directory.h"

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

// The run settings the comparison reads, under their option names.
struct bvxCompareSettings {
    // Compression option values.
    static constexpr std::int32_t CompressionSame = 0;
    static constexpr std::int32_t CompressionOn = 1;
    static constexpr std::int32_t CompressionOff = 2;
    static constexpr std::int32_t CompressionIgnore = 3;

    bool CopyOnlyArchiveBitFiles = false;
    bool RecopyAll = false;
    bool ResetArchiveBit = false;
    bool ResetReadOnly = false;
    std::int32_t Compression = CompressionSame;

    // From a copy option set of the profile (bvxCopyOptions), read through
    // its option names; a template because the profile library sits above
    // this one.
    template <class CopyOptions> static bvxCompareSettings From(const CopyOptions& options) {
        bvxCompareSettings settings;
        settings.CopyOnlyArchiveBitFiles = options.CopyOnlyArchiveBitFiles != 0;
        settings.RecopyAll = options.RecopyAll != 0;
        settings.ResetArchiveBit = options.ResetArchiveBit != 0;
        settings.ResetReadOnly = options.ResetReadOnly != 0;
        settings.Compression = options.Compression;
        return settings;
    }
};

// The order in which a walk over a sorted source folder and its sorted target
// folder meets entries: negative, the source entry has no partner (new);
// positive, the target entry has none (orphan); 0, partners. Folders come
// before files; names compare without case, and names equal without case but
// not exactly are not partners, so "Readme" pairs with "Readme" and never
// with "README". At the roots (drive or computer entries) backslashes and
// colons are left out, and case never matters, so C: pairs with C.
int PairOrder(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target);

// Compares a pair of files. Each side's file-system type is its entry's; the
// walk gives every target entry the target volume's type.
bvxCompareResult CompareFiles(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target,
                              const bvxCompareSettings& settings);

// The reason for a pair already found to differ.
bvxDifference DifferenceReason(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target);
