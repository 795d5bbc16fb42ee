#include "fs/compare.h"

#include "fs/file_system_types.h"
#include "fs/naming_texts.h"
#include "platform/file.h"
#include "platform/text.h"

#include <string>

namespace {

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

int Sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

int PairOrder(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target) {
    const bool sourceFolder = source.IsFolder();
    const bool targetFolder = target.IsFolder();
    if (sourceFolder != targetFolder) {
        return sourceFolder ? -1 : 1;
    }
    constexpr std::uint16_t kRootFlags = bvxEntryFlag::Drive | bvxEntryFlag::Computer;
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

bvxCompareResult CompareFiles(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target,
                              const bvxCompareSettings& settings) {
    if (target.Flags() & bvxEntryFlag::Unavailable) {
        return bvxCompareResult::New;
    }
    const std::uint32_t sourceListed = source.Attributes();
    if (settings.CopyOnlyArchiveBitFiles) {
        return (sourceListed & platform::kAttrArchive) ? bvxCompareResult::Differs
                                                       : bvxCompareResult::Matching;
    }
    if (settings.RecopyAll) {
        return bvxCompareResult::Differs;
    }
    const int sourceType = source.FileSystemType();
    const int targetType = target.FileSystemType();
    if (source.Size() != target.Size() ||
        CompareFileTimes(source.Time(), sourceType, target.Time(), targetType) != 0) {
        return bvxCompareResult::Differs;
    }

    // The attributes the copy will get.
    std::uint32_t sourceAttributes = sourceListed;
    if (settings.ResetArchiveBit) {
        sourceAttributes &= ~platform::kAttrArchive;
    }
    if (settings.ResetReadOnly) {
        sourceAttributes &= ~platform::kAttrReadOnly;
    }
    if (settings.Compression == bvxCompareSettings::CompressionOff) {
        sourceAttributes &= ~platform::kAttrCompressed;
    } else if (settings.Compression == bvxCompareSettings::CompressionOn) {
        sourceAttributes |= platform::kAttrCompressed;
        sourceAttributes &= ~platform::kAttrEncrypted;
    }
    if ((sourceAttributes & platform::kAttrEncrypted) &&
        (sourceAttributes & platform::kAttrCompressed)) {
        sourceAttributes &= ~platform::kAttrCompressed;
    }
    std::uint32_t targetAttributes = target.Attributes();

    std::uint32_t ignored = platform::kAttrNotContentIndexed | platform::kAttrNormal;
    if (settings.Compression == bvxCompareSettings::CompressionIgnore ||
        targetType != kFsTypeNtfs) {
        ignored |= platform::kAttrCompressed;
    }
    std::uint32_t leftOut = ignored | platform::kAttrArchive;
    if (!IsWindowsFileSystemType(sourceType) || !IsWindowsFileSystemType(targetType)) {
        leftOut |= ~platform::kAttrDirectory;
    }
    sourceAttributes &= ~leftOut;
    targetAttributes &= ~leftOut;
    return sourceAttributes != targetAttributes ? bvxCompareResult::Differs
                                                : bvxCompareResult::Matching;
}

bvxDifference DifferenceReason(const bvxDirectoryEntry& source, const bvxDirectoryEntry& target) {
    const int times = CompareFileTimes(source.Time(), source.FileSystemType(), target.Time(),
                                       target.FileSystemType());
    if (times > 0) {
        return bvxDifference::SourceNewer;
    }
    if (times < 0) {
        return bvxDifference::TargetNewer;
    }
    if (source.Size() != target.Size()) {
        return bvxDifference::SizesDiffer;
    }
    return bvxDifference::AttributesDiffer;
}
