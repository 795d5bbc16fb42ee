/*
 * Sizes and aligns a run's copy buffers to the sector sizes of the source and target volumes.
 * PrepareBuffers finds each path's volume root and asks its sector size only when the root
 * changed. It keeps the buffers while both sizes stay the same; otherwise it allocates the largest
 * buffer it can, starting at kFirstTry and shrinking in whole common units.
 */
#include "engine/disk_buffer.h"

#include "platform/volume.h"

#include <algorithm>

std::u16string bvxDiskBuffer::VolumeRoot(std::u16string_view path) {
    std::size_t end = std::u16string_view::npos;
    // "\\server\share\dir\f" ends at its fourth backslash, giving "\\server\share\"; with fewer
    // than four backslashes the whole path is kept.
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
        int backslashes = 0;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == u'\\' && ++backslashes == 4) {
                end = i;
                break;
            }
        }
    } else {
        // "C:\dir\f" gives "C:\"; a path with no separator is kept whole.
        end = path.find_first_of(u"\\/");
    }
    std::u16string root(path.substr(0, end));
    root += u'\\';
    return root;
}

std::uint32_t bvxDiskBuffer::CommonUnit(std::uint32_t first, std::uint32_t second) {
    std::uint64_t result = 1;
    // The higher power of each prime is kept: 512 and 4096 give 2^12 = 4096. Both sizes must be
    // nonzero, which SectorSizeOf ensures.
    for (std::uint32_t prime : {2u, 3u, 5u, 7u, 11u, 13u}) {
        std::uint64_t firstPower = 1;
        while (first % prime == 0) {
            first /= prime;
            firstPower *= prime;
        }
        std::uint64_t secondPower = 1;
        while (second % prime == 0) {
            second /= prime;
            secondPower *= prime;
        }
        result *= std::max(firstPower, secondPower);
    }
    // What the small primes leave over is taken as it is, from both sides.
    result *= static_cast<std::uint64_t>(first) * second;
    // The cap makes sure the first try always holds at least one unit.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(result, kFirstTry));
}

std::uint32_t bvxDiskBuffer::SectorSizeOf(const std::u16string& root) {
    std::uint32_t sector = 0;
    if (platform::GetSectorSize(root, sector) != platform::kErrorSuccess || sector == 0) {
        return 512;
    }
    return sector;
}

void bvxDiskBuffer::Free() {
    transfer = platform::AlignedBuffer();
    compare = platform::AlignedBuffer();
    transferStart = nullptr;
    compareStart = nullptr;
    size = 0;
}

bool bvxDiskBuffer::Allocate(std::uint32_t bytes, bool withCompare, platform::ErrorCode& error) {
    if (!transfer.Allocate(bytes)) {
        error = platform::kErrorNotEnoughMemory;
        return false;
    }
    if (withCompare && !compare.Allocate(bytes)) {
        // A failure leaves neither buffer held.
        transfer = platform::AlignedBuffer();
        error = platform::kErrorNotEnoughMemory;
        return false;
    }
    return true;
}

platform::ErrorCode bvxDiskBuffer::PrepareBuffers(std::u16string_view sourcePath,
                                                  std::u16string_view targetPath,
                                                  bool withCompare) {
    if (sourcePath.empty() || targetPath.empty()) {
        return platform::kErrorInvalidParameter;
    }
    const std::uint32_t oldSourceSector = sourceSector;
    const std::uint32_t oldTargetSector = targetSector;
    std::u16string root = VolumeRoot(sourcePath);
    if (root != sourceRoot || sourceSector == 0) {
        sourceSector = SectorSizeOf(root);
        sourceRoot = std::move(root);
    }
    root = VolumeRoot(targetPath);
    if (root != targetRoot || targetSector == 0) {
        targetSector = SectorSizeOf(root);
        targetRoot = std::move(root);
    }
    // Only the sector sizes are compared, so a new volume with the same sizes keeps the buffers.
    if (sourceSector == oldSourceSector && targetSector == oldTargetSector &&
        transferStart != nullptr && (!withCompare || compareStart != nullptr)) {
        return platform::kErrorSuccess;
    }
    unit = CommonUnit(sourceSector, targetSector);
    platform::ErrorCode lastError = platform::kErrorSuccess;
    // Each try shrinks by a quarter, rounded down to whole units: with unit 4096 the tries are
    // 2097152, 1572864, then 1179648 bytes.
    for (std::uint64_t attempt = kFirstTry; attempt >= unit; attempt = attempt * 3 / 4) {
        Free();
        const auto bytes = static_cast<std::uint32_t>(attempt / unit * unit);
        if (!Allocate(bytes, withCompare, lastError)) {
            continue;
        }
        size = bytes;
        auto alignUp = [this](unsigned char* start) {
            const auto address = reinterpret_cast<std::uintptr_t>(start);
            return start + (unit - address % unit) % unit;
        };
        transferStart = alignUp(transfer.data());
        compareStart = withCompare ? alignUp(compare.data()) : nullptr;
        // A start that was moved up leaves less than the allocation after it, so one unit is
        // dropped: 2097152 bytes give 2093056 with unit 4096.
        if (transferStart != transfer.data() ||
            (compareStart != nullptr && compareStart != compare.data())) {
            size -= unit;
        }
        // A misaligned single unit leaves nothing, so smaller tries follow.
        if (size == 0) {
            continue;
        }
        return platform::kErrorSuccess;
    }
    Free();
    // The next call then asks the sector sizes again and allocates anew.
    sourceRoot.clear();
    targetRoot.clear();
    sourceSector = 0;
    targetSector = 0;
    unit = 0;
    return lastError != platform::kErrorSuccess ? lastError : platform::kErrorOutOfMemory;
}
