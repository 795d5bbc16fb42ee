/*
 * Checks how one source file is compared with one target file, which reason is given when they
 * differ, and in what order source and target children are paired. Each case builds two one-file
 * trees from Side records through OneFile. Settings turns run options into bvxCompareSettings, and
 * the test checks CompareFiles, DifferenceReason or PairOrder against the expected answer. The
 * security test adds a callback whose context struct records how often it is called and with which
 * attributes.
 */
#include "fs/compare.h"
#include "platform/file.h"
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

// One second in FileTime units; every offset below is a multiple or fraction of it, so 15 *
// kSecond / 10 is one and a half seconds.
constexpr platform::FileTime kSecond = 10000000;
// The FAT cases count on this being even, so that a two-second step lands exactly on kEven.
constexpr platform::FileTime kEven = 13300000000LL * kSecond; // an even second
// File system type codes as an entry carries them; Settings compares compression only when the
// target is kNtfs.
constexpr int kNtfs = 2;
constexpr int kFat32 = 3;
constexpr int kFat = 4;
constexpr int kXfs = 71;
constexpr int kNonWindowsNtfs = 79;

// Short names for the attribute bits, so that a case row fits on one line.
constexpr std::uint32_t kA = platform::kAttrArchive;
constexpr std::uint32_t kR = platform::kAttrReadOnly;
constexpr std::uint32_t kH = platform::kAttrHidden;
constexpr std::uint32_t kC = platform::kAttrCompressed;
constexpr std::uint32_t kE = platform::kAttrEncrypted;
constexpr std::uint32_t kI = platform::kAttrNotContentIndexed;

// Compression options for Settings: On puts kC in setMask and Off puts it in clearMask. Ignore
// turns compression comparison off, and 0 compares it without changing it.
constexpr std::int32_t kCompressionOn = 1;
constexpr std::int32_t kCompressionOff = 2;
constexpr std::int32_t kCompressionIgnore = 3;

// The defaults describe a 100-byte, archive-marked file on NTFS at kEven, so a case names only the
// fields it changes through designated initializers.
struct Side {
    int type = kNtfs;
    platform::FileTime time = kEven;
    std::int64_t size = 100;
    std::uint32_t attributes = kA;
};

// One file in a tree of its own, with the given data.
class OneFile {
public:
    // Builds a Q: root and a single child under it, then writes every field of the side onto the
    // child. extraFlags goes through SetFlags last, which is how the final case marks its target
    // Unavailable.
    explicit OneFile(const Side& side, std::uint16_t extraFlags = 0) {
        bvxDirectoryEntry root = tree_.InsertChild(nullptr, u"Q:", 0, platform::kAttrDirectory);
        entry_ = tree_.InsertChild(&root, u"f.txt", 0, 0);
        entry_.SetFileSystemType(side.type);
        entry_.SetTime(side.time);
        entry_.SetSize(side.size);
        entry_.SetAttributes(side.attributes);
        entry_.SetFlags(extraFlags);
    }
    const bvxDirectoryEntry& Entry() const { return entry_; }

private:
    // Declared before entry_, so the tree is built before the entry and destroyed after it.
    bvxDirectory tree_;
    bvxDirectoryEntry entry_;
};

// The settings a run with these options gives the comparison, for a source
// on NTFS and a target of the given type.
bvxCompareSettings Settings(bool archiveMode = false, bool recopy = false,
                            bool resetArchive = false, bool resetReadOnly = false,
                            std::int32_t compression = 0, int targetType = kNtfs) {
    bvxCompareSettings settings;
    settings.CopyOnlyArchiveBitFiles = archiveMode;
    settings.RecopyAll = recopy;
    // These are the bits the copy loses. For example, Settings(false, false, true, true) gives kA
    // | kR, and compression kCompressionOff adds kC.
    settings.clearMask = (resetArchive ? kA : 0) | (resetReadOnly ? kR : 0) |
                         (compression == kCompressionOff ? kC : 0);
    settings.setMask = compression == kCompressionOn ? kC : 0;
    // With a FAT32 or XFS target this is false whatever the option, so a compressed source still
    // matches an uncompressed target.
    settings.compressionCompared = compression != kCompressionIgnore && targetType == kNtfs;
    // The false case is the one whose expected answers ignore hidden and read-only on an XFS
    // target; networkListing passes true instead.
    settings.ignoredAttributes = bvxCompareSettings::IgnoredAttributes(kNtfs, targetType, false);
    return settings;
}

} // namespace

TEST(CompareFiles, Cases) {
    using R = bvxCompareResult;
    // targetFlags defaults to 0, and only the unavailable-target row sets it.
    struct Case {
        const char* what;
        Side source;
        Side target;
        bvxCompareSettings settings;
        R expected;
        std::uint16_t targetFlags = 0;
    };
    // Same as any XFS target except for the ignored mask, which with true leaves hidden compared,
    // so that row answers Differs.
    bvxCompareSettings networkListing = Settings(false, false, false, false, 0, kXfs);
    networkListing.ignoredAttributes = bvxCompareSettings::IgnoredAttributes(kNtfs, kXfs, true);
    // Worked times: a source at kEven + 1.5 s matches a FAT target at kEven, but one at kEven +
    // 2.5 s does not. A FAT32 target at kEven + 2 s matches a source at kEven + 0.5 s. A
    // non-Windows NTFS target may be one second behind the source but not one second ahead.
    const Case cases[] = {
        {"same", {}, {}, Settings(), R::Matching},
        {"sizes differ", {}, {.size = 101}, Settings(), R::Differs},
        {"FAT keeps even seconds, rounding down",
         {.time = kEven + 15 * kSecond / 10},
         {.type = kFat, .time = kEven},
         Settings(),
         R::Matching},
        {"FAT, more than the granularity apart",
         {.time = kEven + 25 * kSecond / 10},
         {.type = kFat, .time = kEven},
         Settings(),
         R::Differs},
        {"FAT32 rounds up",
         {.time = kEven + kSecond / 2},
         {.type = kFat32, .time = kEven + 2 * kSecond},
         Settings(),
         R::Matching},
        {"non-Windows NTFS one second behind",
         {.time = kEven + 7 * kSecond},
         {.type = kNonWindowsNtfs, .time = kEven + 6 * kSecond},
         Settings(),
         R::Matching},
        {"non-Windows NTFS one second ahead",
         {.time = kEven + 7 * kSecond},
         {.type = kNonWindowsNtfs, .time = kEven + 8 * kSecond},
         Settings(),
         R::Differs},
        {"archive mode: no archive bit matches whatever else differs",
         {.size = 5, .attributes = 0},
         {.time = kEven + kSecond},
         Settings(true),
         R::Matching},
        {"archive mode: the archive bit differs", {}, {}, Settings(true), R::Differs},
        {"archive mode with reset archive bit", {}, {}, Settings(true, false, true), R::Differs},
        {"recopy all", {}, {}, Settings(false, true), R::Differs},
        {"archive bit alone is not a difference",
         {.attributes = kA},
         {.attributes = 0},
         Settings(),
         R::Matching},
        {"read-only differs", {.attributes = kA | kR}, {.attributes = kA}, Settings(), R::Differs},
        {"read-only gone", {.attributes = kA}, {.attributes = kA | kR}, Settings(), R::Differs},
        {"hidden differs", {.attributes = kH}, {.attributes = 0}, Settings(), R::Differs},
        {"hidden gone", {.attributes = 0}, {.attributes = kH}, Settings(), R::Differs},
        {"target newer, same size", {}, {.time = kEven + 10 * kSecond}, Settings(), R::Differs},
        {"read-only reset on copy",
         {.attributes = kA | kR},
         {.attributes = kA},
         Settings(false, false, false, true),
         R::Matching},
        {"not-indexed is ignored", {.attributes = kI}, {.attributes = 0}, Settings(), R::Matching},
        {"compressed differs on NTFS",
         {.attributes = kC},
         {.attributes = 0},
         Settings(),
         R::Differs},
        {"compressed ignored off NTFS",
         {.attributes = kC},
         {.type = kFat32, .attributes = 0},
         Settings(false, false, false, false, 0, kFat32),
         R::Matching},
        {"compression ignored",
         {.attributes = kC},
         {.attributes = 0},
         Settings(false, false, false, false, 3),
         R::Matching},
        {"compression on",
         {.attributes = 0},
         {.attributes = kC},
         Settings(false, false, false, false, 1),
         R::Matching},
        {"compression off",
         {.attributes = kC},
         {.attributes = 0},
         Settings(false, false, false, false, 2),
         R::Matching},
        {"encrypted copies are not compressed",
         {.attributes = kE | kC},
         {.attributes = kE},
         Settings(),
         R::Matching},
        {"foreign file system compares no attributes",
         {.attributes = kH | kR},
         {.type = kXfs, .attributes = 0},
         Settings(false, false, false, false, 0, kXfs),
         R::Matching},
        {"foreign file system listing real attributes compares them",
         {.attributes = kH},
         {.type = kXfs, .attributes = 0},
         networkListing,
         R::Differs},
        {"unavailable target makes the source new",
         {},
         {},
         Settings(),
         R::New,
         bvxEntryFlag::Unavailable},
    };
    // Every case builds fresh trees for both sides, so no state carries from row to row; the row's
    // text labels any failure.
    for (const Case& c : cases) {
        const OneFile source(c.source);
        const OneFile target(c.target, c.targetFlags);
        EXPECT_EQ(CompareFiles(source.Entry(), target.Entry(), c.settings), c.expected) << c.what;
    }
}

// The security comparison is the costly one: asked only when everything
// else agrees, with the attributes the copy gets, and its answer decides.
TEST(CompareFiles, SecurityIsAskedLastAndDecides) {
    // Shared with the callback through securityContext: how many calls were made, the attributes
    // passed last, and the answer to give.
    struct Asked {
        int count = 0;
        std::uint32_t copyAttributes = 0;
        bool differs = false;
    };
    // resetReadOnly is on, so the copy's attributes lose kR before they reach the callback.
    bvxCompareSettings settings = Settings(false, false, false, true);
    settings.securityDiffers = [](void* context, const bvxDirectoryEntry&, const bvxDirectoryEntry&,
                                  std::uint32_t copyAttributes) {
        // The callback receives securityContext back as a void pointer and casts it to the Asked
        // it was set to.
        Asked& asked = *static_cast<Asked*>(context);
        ++asked.count;
        asked.copyAttributes = copyAttributes;
        return asked.differs;
    };
    Asked asked;
    settings.securityContext = &asked;
    const OneFile source({.attributes = kA | kR});
    const OneFile target({.attributes = kA});
    // The files differ only in read-only, which the reset clears on the copy, so everything else
    // agrees; the callback is reached, and its false answer keeps the pair Matching.
    EXPECT_EQ(CompareFiles(source.Entry(), target.Entry(), settings), bvxCompareResult::Matching);
    EXPECT_EQ(asked.count, 1);
    EXPECT_EQ(asked.copyAttributes, kA); // read-only is reset on the copy
    // Only the callback's answer changes, and the same pair now compares as Differs.
    asked.differs = true;
    EXPECT_EQ(CompareFiles(source.Entry(), target.Entry(), settings), bvxCompareResult::Differs);
    // The size differs, so the comparison ends before security is asked; the count stays at the 2
    // calls made above.
    const OneFile longer({.size = 101, .attributes = kA | kR});
    EXPECT_EQ(CompareFiles(longer.Entry(), target.Entry(), settings), bvxCompareResult::Differs);
    EXPECT_EQ(asked.count, 2);
}

// Each row has several differences at once, and the expected reason shows which one wins: a newer
// time on either side beats size, and size beats attributes.
TEST(CompareFiles, DifferenceReasonInOrderOfPrecedence) {
    struct Case {
        Side source;
        Side target;
        bvxDifference expected;
    };
    // In the last row the source is one second later than a FAT target; this is reported as
    // AttributesDiffer, not as a newer source.
    const Case cases[] = {
        {{.time = kEven + 10 * kSecond, .size = 1}, {}, bvxDifference::SourceNewer},
        {{.size = 1}, {.time = kEven + 10 * kSecond}, bvxDifference::TargetNewer},
        {{.size = 1}, {}, bvxDifference::SizesDiffer},
        {{.attributes = kR}, {}, bvxDifference::AttributesDiffer},
        {{.time = kEven + kSecond}, {.type = kFat, .time = kEven}, bvxDifference::AttributesDiffer},
    };
    for (const Case& c : cases) {
        const OneFile source(c.source);
        const OneFile target(c.target);
        EXPECT_EQ(DifferenceReason(source.Entry(), target.Entry()), c.expected);
    }
}

// PairOrder is negative when the source comes first, positive when the target does, and zero for a
// pair.
TEST(PairOrder, Cases) {
    struct Case {
        const char16_t* source;
        bool sourceFolder;
        const char16_t* target;
        bool targetFolder;
        int expected;
        bool roots = false;
    };
    // Names equal without case fall back to code units, so README sorts before Readme. For roots,
    // C: and c: pair with a drive target named C, and \\srv pairs with SRV.
    const Case cases[] = {
        {u"b", true, u"a", false, -1}, // folders first, whatever the names
        {u"a", false, u"b", true, 1},
        {u"a", false, u"B", false, -1},
        {u"Readme", false, u"Readme", false, 0},
        {u"Readme", false, u"README", false, 1}, // README sorts first: an orphan
        {u"README", false, u"Readme", false, -1},
        {u"x\xDC80", false, u"x\xDC80", false, 0},
        {u"C:", true, u"C", true, 0, true},
        {u"c:", true, u"C", true, 0, true},
        {u"\\\\srv", true, u"SRV", true, 0, true},
        {u"C:", true, u"D", true, -1, true},
    };
    for (const Case& c : cases) {
        bvxDirectory sourceTree;
        bvxDirectory targetTree;
        bvxDirectoryEntry source;
        bvxDirectoryEntry target;
        // Only the directory attribute separates a folder from a file in these rows.
        const auto kind = [](bool folder) { return folder ? platform::kAttrDirectory : 0u; };
        // Roots go in without a parent, and only the target root gets the Drive flag, as the root
        // rows expect.
        if (c.roots) {
            source = sourceTree.InsertChild(nullptr, c.source, 0, kind(c.sourceFolder));
            target = targetTree.InsertChild(nullptr, c.target, 0, kind(c.targetFolder));
            target.AddFlags(bvxEntryFlag::Drive);
        } else {
            // Non-root rows put each entry under its own Q: root in its own tree, so only the
            // names and kinds of the two children differ.
            bvxDirectoryEntry sourceRoot =
                sourceTree.InsertChild(nullptr, u"Q:", 0, platform::kAttrDirectory);
            bvxDirectoryEntry targetRoot =
                targetTree.InsertChild(nullptr, u"Q:", 0, platform::kAttrDirectory);
            source = sourceTree.InsertChild(&sourceRoot, c.source, 0, kind(c.sourceFolder));
            target = targetTree.InsertChild(&targetRoot, c.target, 0, kind(c.targetFolder));
        }
        // The names are converted to UTF-8 only for the failure message.
        EXPECT_EQ(PairOrder(source, target), c.expected)
            << platform::TextToUtf8(c.source) << " / " << platform::TextToUtf8(c.target);
    }
}
