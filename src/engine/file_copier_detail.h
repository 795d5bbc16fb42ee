// Inside the copy routines: what their files share. Not for use outside
// engine/file_copier_*.cpp.
#pragma once

#include "engine/copier_texts.h"
#include "engine/file_copier_routines.h"
#include "engine/versions.h"
#include "fs/retry.h"
#include "log/log_events.h"
#include "platform/confined.h"
#include "platform/find.h"
#include "platform/format.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace file_copier_detail {

using platform::ErrorCode;
using platform::kAttrArchive;
using platform::kAttrCompressed;
using platform::kAttrDevice;
using platform::kAttrDirectory;
using platform::kAttrEncrypted;
using platform::kAttrHidden;
using platform::kAttrNormal;
using platform::kAttrReadOnly;
using platform::kAttrReparsePoint;
using platform::kAttrSparseFile;
using platform::kAttrSystem;
using platform::kInvalidAttributes;

inline constexpr std::uint32_t kReadOnlyHiddenSystem = kAttrReadOnly | kAttrHidden | kAttrSystem;
// Bits that only matter when a file is created.
inline constexpr std::uint32_t kCreationOnlyBits = 0x20000000 | 0x2000000;
// The attributes a file can be given here.
inline constexpr std::uint32_t kSettableBits = 0x3127;
inline constexpr std::uint32_t kMissingSparse = 0x40;
inline constexpr std::uint32_t kMissingReparse = 0x80;
inline constexpr int kVerifyPhase = 15;
inline constexpr int kAttempts = 5;
inline constexpr char16_t kPartialSuffix[] = u".bvcopy~";
// Hex digits of the random part of a partial name: ".NAME.0123abcd.bvcopy~".
inline constexpr std::size_t kPartialRandomLength = 8;
inline constexpr int kPartialNameAttempts = 16;
// What a partial name keeps of a name too long for the whole of it.
inline constexpr std::size_t kPartialNameStart = 16;

inline bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

inline std::uint32_t PartialRandomPart() {
    if (bvxFileCopyRoutines::partialRandomPart != nullptr) {
        return bvxFileCopyRoutines::partialRandomPart();
    }
    thread_local std::mt19937 random{std::random_device{}()};
    return static_cast<std::uint32_t>(random());
}

inline bool IsJunctionLike(std::uint32_t attributes) {
    constexpr std::uint32_t bits = kAttrHidden | kAttrSystem | kAttrReparsePoint;
    return attributes != kInvalidAttributes && (attributes & bits) == bits;
}

inline std::u16string_view NameOf(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

inline std::u16string_view ParentOf(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
}

// Length of the part of a path that is its volume root without the last
// backslash: "C:", "\\server\share", with or without the long-name forms.
inline std::size_t RootLength(std::u16string_view path) {
    std::size_t start = 0;
    if (path.starts_with(u"\\\\?\\UNC\\")) {
        start = 8;
    } else if (path.starts_with(u"\\\\?\\")) {
        return path.size() >= 6 ? 6 : path.size();
    } else if (path.starts_with(u"\\\\")) {
        start = 2;
    } else {
        return std::min<std::size_t>(2, path.size());
    }
    // server and share
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) {
        return path.size();
    }
    end = path.find(u'\\', end + 1);
    return end == std::u16string_view::npos ? path.size() : end;
}

// Makes every missing folder above path (each without security); a
// folder that already exists counts as made.
ErrorCode MakeParents(std::u16string_view path);

// Whether path is a folder of its own still, not a link nor anything else
// put in its place.
bool IsStillAFolder(std::u16string_view path);

// A link inside the target (below the folder the run writes into), where
// the copy needs a folder. The target folder itself may be a link.
inline bool IsLinkInTarget(std::u16string_view path, std::uint32_t attributes) {
    return attributes != kInvalidAttributes && (attributes & kAttrReparsePoint) != 0 &&
           platform::IsBeneathConfinedRoot(path);
}

inline std::u16string Decimal(std::int64_t value) {
    return platform::Sprintf(u"%I64d", {static_cast<long long>(value)});
}

} // namespace file_copier_detail

// One file's copy as its steps hand it on (file_copier_one_file.cpp).
struct bvxFileCopyRoutines::FileCopy {
    FileCopy(const bvxCopyEntry& sourceEntry, const std::u16string& target, int type,
             bvxCopyCounter copied, bvxCopyCounter skipped)
        : source(sourceEntry), targetPath(target), targetType(type), countCopied(copied),
          countSkipped(skipped) {}

    // How a step ended the copy early, when it did.
    enum class Ending { None, Copied, Skipped };
    // Each returns false, so that a step ends with "return copy.Skip(code);".
    bool Skip(platform::ErrorCode failure) {
        ending = Ending::Skipped;
        code = failure;
        return false;
    }
    bool Copied() {
        ending = Ending::Copied;
        return false;
    }
    // The files its events are about.
    EventFiles Files() const { return {.sourcePath = source.path, .targetPath = targetPath}; }

    const bvxCopyEntry& source;
    const std::u16string& targetPath;
    int targetType;
    bvxCopyCounter countCopied;
    bvxCopyCounter countSkipped;
    Ending ending = Ending::None;
    platform::ErrorCode code = 0;

    // The source's attributes as found (kInvalidAttributes when unknown),
    // the ones the copy gets, and those it is created with.
    std::uint32_t originalAttributes = file_copier_detail::kInvalidAttributes;
    std::uint32_t attributes = 0;
    std::uint32_t creationFlags = 0;
    // The security the copy gets: a descriptor, or without one only the
    // permission bits (0xFFFFFFFF: none).
    const platform::SecurityDescriptor* descriptor = nullptr;
    platform::SecurityDescriptor carried;
    std::uint32_t permissions = 0xFFFFFFFF;

    std::u16string writePath; // the target, or its partial name until complete
    bool partial = false;
    // The old file's attributes, where read-only, hidden or system were
    // taken off it for the replacement.
    std::uint32_t oldAttributes = file_copier_detail::kInvalidAttributes;
    bool created = false;      // writePath is ours to remove when the copy fails
    bool dataComplete = false; // the target holds all of the data
    platform::File in;
    platform::File out;
    std::uint32_t firstLength = 0;
    std::int64_t copiedBytes = 0;
    bool sparse = false;
    platform::ExactFileTimes times;
    // Set when the contents were hashed as they passed (hashContents): the
    // hasher then holds all of them, and the target's time as it kept it.
    platform::ContentHasher* hasher = nullptr;
    bool hashed = false;
    platform::FileTime keptTime = 0;
};
