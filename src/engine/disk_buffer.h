// The copy buffers of a run: memory aligned to, and a multiple of, the
// sector sizes of both volumes, so that source files can be read without the
// system's cache. One per run; the buffers are kept while the volumes keep
// their sector sizes.
#pragma once

#include "platform/errors.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class bvxDiskBuffer {
public:
    bvxDiskBuffer() = default;
    bvxDiskBuffer(const bvxDiskBuffer&) = delete;
    bvxDiskBuffer& operator=(const bvxDiskBuffer&) = delete;

    // Makes the buffers fit the volumes of both paths; withCompare adds the
    // second buffer that verification reads the target into.
    // fails: 87 (an empty path), 14 (no memory even for one unit)
    platform::ErrorCode PrepareBuffers(std::u16string_view sourcePath,
                                       std::u16string_view targetPath, bool withCompare);
    void Free();

    unsigned char* TransferStart() const { return transferStart; }
    unsigned char* CompareStart() const { return compareStart; }
    std::uint32_t Unit() const { return unit; }
    std::uint32_t Size() const { return size; }

    // The volume root of a path as the sector-size query wants it: a UNC
    // path up to its fourth backslash, another path up to its first
    // backslash or slash, with a backslash appended.
    static std::u16string VolumeRoot(std::u16string_view path);
    // The smallest unit both sector sizes divide.
    static std::uint32_t CommonUnit(std::uint32_t first, std::uint32_t second);

    // The first try of the buffer size.
    static constexpr std::uint32_t kFirstTry = 0x200000;

private:
    static std::uint32_t SectorSizeOf(const std::u16string& root);
    bool Allocate(std::uint32_t bytes, bool withCompare, platform::ErrorCode& error);

    platform::AlignedBuffer transfer;
    platform::AlignedBuffer compare;
    unsigned char* transferStart = nullptr;
    unsigned char* compareStart = nullptr;
    std::u16string sourceRoot;
    std::uint32_t sourceSector = 0;
    std::u16string targetRoot;
    std::uint32_t targetSector = 0;
    std::uint32_t unit = 0;
    std::uint32_t size = 0;
};
