/*
 * Decides how a walk pairs a source entry with a target entry, and whether a pair of files needs a
 * copy. PairOrder orders entries as the trees' sorted child lists do, so both sides can be walked
 * together. CompareFiles checks target availability, the run's options, size and time, then the
 * attributes the copy would get against the target's, and asks the security hook last.
 * DifferenceReason names why a pair already found to differ does so.
 */
#include "fs/compare.h"

#include "fs/file_system_types.h"
#include "fs/naming_texts.h"
#include "platform/file.h"
#include "platform/text.h"

#include <string>

namespace {

// Example: "C:" and "C:\" both become "C", so a drive pairs however its name was written.
std::u16string WithoutSeparators(std::u16string_view name) {
    std::u16string result;
    result.reserve(name.size());
    for (char16_t c : name) {
        if (c != u'\\' && c != u':') {
            result.push_back(c);
        }
    }
    return result;
}

// Brings any comparison result to -1, 0 or 1.
int Sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

int PairOrder(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target) {
    const bool sourceFolder = source.IsFolder();
    const bool targetFolder = target.IsFolder();
    // Folders come first: a source folder against a target file gives -1, so the folder is met
    // first and counts as having no partner.
    if (sourceFolder != targetFolder) {
        return sourceFolder ? -1 : 1;
    }
    // Partners that kept their name are most pairs of a walk.
    if (source.Name() == target.Name()) {
        return 0;
    }
    constexpr std::uint16_t kRootFlags = bvxEntryFlag::Drive | bvxEntryFlag::Computer;
    // Either side being a drive or computer entry is enough.
    if ((source.Flags() | target.Flags()) & kRootFlags) {
        return Sign(platform::CompareNoCase(WithoutSeparators(source.Name()),
                                            WithoutSeparators(target.Name())));
    }
    const int noCase = platform::CompareNoCase(source.Name(), target.Name());
    if (noCase != 0) {
        return Sign(noCase);
    }
    // The same tie-break as the trees' own order, so both sides agree.
    return Sign(source.Name().compare(target.Name()));
}

std::uint32_t bvxCompareSettings::IgnoredAttributes(int sourceType, int targetType,
                                                    bool targetListsAttributes) {
    // Between two Windows file systems every attribute but the archive bit is compared.
    if (IsWindowsFileSystemType(sourceType) && IsWindowsFileSystemType(targetType)) {
        return platform::kAttrArchive;
    }
    std::uint32_t ignored = targetType == kFsTypeNtfs ? 0x20u : 0x4E20u;
    // A target listing without real attributes leaves out a wider set, so bits it cannot show
    // never make a difference.
    if (!targetListsAttributes) {
        ignored |= 0x17FC7u;
    }
    return ignored;
}

bvxCompareResult CompareFiles(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target,
                              const bvxCompareSettings& settings) {
    // An unavailable target makes every file new, before any option or field is looked at.
    if (target.Flags() & bvxEntryFlag::Unavailable) {
        return bvxCompareResult::New;
    }
    const std::uint32_t sourceListed = source.Attributes();
    // In this mode only the source's archive bit decides; size, time and RecopyAll are not
    // consulted.
    if (settings.CopyOnlyArchiveBitFiles) {
        return (sourceListed & platform::kAttrArchive) ? bvxCompareResult::Differs
                                                       : bvxCompareResult::Matching;
    }
    if (settings.RecopyAll) {
        return bvxCompareResult::Differs;
    }
    if (source.Size() != target.Size() ||
        CompareFileTimes(source.Time(), source.FileSystemType(), target.Time(),
                         target.FileSystemType()) != 0) {
        return bvxCompareResult::Differs;
    }

    // The attributes the copy will get.
    std::uint32_t copyAttributes = (sourceListed & ~settings.clearMask) | settings.setMask;
    if (settings.setMask & platform::kAttrCompressed) {
        copyAttributes &= ~platform::kAttrEncrypted;
    }
    copyAttributes &= ~settings.neverCopyMask;
    // Encrypted and compressed cannot both stay; encrypted is kept.
    if ((copyAttributes & platform::kAttrEncrypted) &&
        (copyAttributes & platform::kAttrCompressed)) {
        copyAttributes &= ~platform::kAttrCompressed;
    }
    // `neverCopyMask` is taken from both sides so those bits never count.
    std::uint32_t targetAttributes = target.Attributes() & ~settings.neverCopyMask;
    std::uint32_t ignored = settings.ignoredAttributes;
    if (!settings.compressionCompared) {
        ignored |= platform::kAttrCompressed;
    }
    // The XOR keeps only bits that differ; any of them not ignored makes the pair differ.
    if (((copyAttributes ^ targetAttributes) & ~ignored) != 0) {
        return bvxCompareResult::Differs;
    }
    if (settings.securityDiffers != nullptr &&
        settings.securityDiffers(settings.securityContext, source, target, copyAttributes)) {
        return bvxCompareResult::Differs;
    }
    return bvxCompareResult::Matching;
}

bvxDifference DifferenceReason(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target) {
    const int times = CompareFileTimes(source.Time(), source.FileSystemType(), target.Time(),
                                       target.FileSystemType());
    // Time goes first: positive means the source is newer, whatever the sizes.
    if (times > 0) {
        return bvxDifference::SourceNewer;
    }
    if (times < 0) {
        return bvxDifference::TargetNewer;
    }
    if (source.Size() != target.Size()) {
        return bvxDifference::SizesDiffer;
    }
    // Also returned for pairs that differed only by option, archive bit or security, since times
    // and sizes then agree.
    return bvxDifference::AttributesDiffer;
}
