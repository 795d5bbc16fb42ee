/*
 * Exercises bvxFileCopyRoutines against real files in scratch folders: new copies, updates,
 * matching files, folders, faults, verification and content hashing. Each case is checked on disk
 * and against the counters, events and hashed records that a FakeRun collects. Most tests build a
 * Pair of src and dst folders, write sources, pass EntryOf snapshots to the routines and read the
 * targets back. Crash tests fork a child and kill it from hooks the routines call
 * (beforeReplaceStep, afterPartialMade, onCount), then inspect what the parent finds on disk.
 * Hooks set in the parent are cleared by guard objects on scope exit; hooks set in a child end
 * with it.
 */
#include "copier_test_support.h"
#include "engine/disk_buffer.h"
#include "platform/confined.h"
#include "platform/drives.h"
#include "support/file_access.h"
#include "support/scratch_folder.h"
#include "support/scratch_mount.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using copiertest::EntryOf;
using copiertest::FakeRun;
using testsupport::ReadHostFile;
using testsupport::ScratchFileSystem;
using testsupport::ScratchFolder;
using testsupport::ScratchMount;

namespace {

// The same seed always gives the same bytes, so a case's data can be made again. Each byte keeps
// only the low 8 bits of a 32-bit draw.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator());
    }
    return bytes;
}

// Compares contents without printing megabytes of them.
::testing::AssertionResult SameContents(const std::string& path, const std::string& expected) {
    // On a mismatch, only the two sizes are reported, never the contents.
    const std::string actual = ReadHostFile(path);
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << path << ": " << actual.size() << " bytes, expected " << expected.size();
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    // lstat describes a link itself, not what it points to, so ExpectSameTimes can compare the
    // times of links too.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

void ExpectSameTimes(const std::string& source, const std::string& target) {
    const struct stat a = StatOf(source);
    const struct stat b = StatOf(target);
    // Only modification times are compared, down to the nanosecond; access times are not.
    EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << target;
    EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec) << target;
}

// A folder for the sources and one for the targets.
struct Pair {
    // Each Pair has its own scratch folder, so tests that make a Pair inside a loop start each
    // pass empty.
    ScratchFolder folder;
    Pair() {
        std::filesystem::create_directory(folder.Host("src"));
        std::filesystem::create_directory(folder.Host("dst"));
    }
    std::string Source(const std::string& name) const { return folder.Host("src/" + name); }
    std::string Target(const std::string& name) const { return folder.Host("dst/" + name); }
    // Turns a host path into the UTF-16 path form that the routines and EntryOf take.
    static std::u16string Path(const std::string& host) { return platform::FromHostPath(host); }
};

// A size-limited tmpfs, or none where the machine refuses the mount.
class SmallVolume {
public:
    // The mount needs privilege; when it fails, mounted_ stays false and the caller skips the
    // test.
    explicit SmallVolume(const std::string& where, const char* size) : where_(where) {
        std::filesystem::create_directories(where_);
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallVolume() {
        // A detached unmount still succeeds while files under the mount are open or in use.
        if (mounted_) {
            ::umount2(where_.c_str(), MNT_DETACH);
        }
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::string where_;
    bool mounted_ = false;
};

} // namespace

TEST(CopierDiskBuffer, UnitsRootsAndBufferReuse) {
    struct UnitCase {
        std::uint32_t first;
        std::uint32_t second;
        std::uint32_t unit;
    };
    // Each expected unit is the least common multiple of the two sizes. For example, 520 and 512
    // share a factor of 8, so the unit is 520*512/8 = 33280, while 512 and 4096 give 4096.
    for (const UnitCase& c : std::vector<UnitCase>{{512, 512, 512},
                                                   {512, 4096, 4096},
                                                   {4096, 512, 4096},
                                                   {512, 2048, 2048},
                                                   {520, 512, 520 * 512 / 8}}) {
        EXPECT_EQ(bvxDiskBuffer::CommonUnit(c.first, c.second), c.unit)
            << c.first << " " << c.second;
    }
    // A drive path keeps its letter and a backslash, a UNC path keeps server and share, and
    // forward slashes come back as backslashes.
    EXPECT_EQ(bvxDiskBuffer::VolumeRoot(u"C:\\a\\b"), u"C:\\");
    EXPECT_EQ(bvxDiskBuffer::VolumeRoot(u"\\\\srv\\share\\a\\b"), u"\\\\srv\\share\\");
    EXPECT_EQ(bvxDiskBuffer::VolumeRoot(u"D:/x"), u"D:\\");

    bvxDiskBuffer buffer;
    // An empty source path is refused with kErrorInvalidParameter.
    EXPECT_EQ(buffer.PrepareBuffers(u"", u"C:\\x", false), platform::kErrorInvalidParameter);
    ASSERT_EQ(buffer.PrepareBuffers(u"C:\\tmp\\a", u"C:\\tmp\\b", false), 0u);
    // With comparison off, no compare buffer is made.
    EXPECT_EQ(buffer.CompareStart(), nullptr);
    // The transfer buffer starts on a multiple of the unit, and its size is a whole number of
    // units no larger than kFirstTry.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.TransferStart()) % buffer.Unit(), 0u);
    EXPECT_EQ(buffer.Size() % buffer.Unit(), 0u);
    EXPECT_LE(buffer.Size(), bvxDiskBuffer::kFirstTry);
    unsigned char* first = buffer.TransferStart();
    ASSERT_EQ(buffer.PrepareBuffers(u"C:\\tmp\\c", u"C:\\tmp\\d", false), 0u);
    // Another pair of paths on the same volume roots keeps the same buffer rather than allocating
    // a new one.
    EXPECT_EQ(buffer.TransferStart(), first); // same volumes: kept
    // Asking for comparison on the same volumes adds a compare buffer.
    ASSERT_EQ(buffer.PrepareBuffers(u"C:\\tmp\\c", u"C:\\tmp\\d", true), 0u);
    EXPECT_NE(buffer.CompareStart(), nullptr);
}

// Every kind of file a backup meets, copied as new and compared byte for
// byte, time for time.
TEST(CopierCopyOneFile, NewFilesArriveWithDataTimesAndAttributes) {
    Pair pair;
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    struct Case {
        std::string name;
        std::size_t size;
    };
    // The sizes cover nothing, less than a block, exactly kFirstTry, and three blocks plus 777
    // bytes, so both full and partial last reads occur; the last two names test hidden files and
    // shell-hostile characters.
    const std::vector<Case> cases = {
        {"empty", 0},
        {"small", 1000},
        {"one-block", bvxDiskBuffer::kFirstTry},
        {"blocks-and-a-bit", 3 * bvxDiskBuffer::kFirstTry + 777},
        {".hidden", 10},
        {"name with \"quotes\" and spaces", 20},
    };
    for (const Case& c : cases) {
        // The seed is the size, so each case gets different data, except the two small named
        // cases, which only differ by length.
        const std::string data = RandomBytes(c.size, static_cast<unsigned>(c.size));
        pair.folder.WriteFile("src/" + c.name, data);
        const bvxCopyEntry source = EntryOf(Pair::Path(pair.Source(c.name)));
        ASSERT_TRUE(source.exists) << c.name;
        routines.CopyNewFile(source, Pair::Path(pair.Target(c.name)));
        EXPECT_TRUE(SameContents(pair.Target(c.name), data)) << c.name;
        ExpectSameTimes(pair.Source(c.name), pair.Target(c.name));
        EXPECT_EQ(EntryOf(Pair::Path(pair.Target(c.name))).attributes, source.attributes) << c.name;
    }
    // Every case counts as one new copy, and none counts as skipped.
    EXPECT_EQ(run.counters[bvxCopyCounter::NewCopied].files,
              static_cast<std::int64_t>(cases.size()));
    EXPECT_EQ(run.counters[bvxCopyCounter::NewSkipped].files, 0);
    // Events are allowed, but every event raised must carry number 2240.
    EXPECT_TRUE(run.events.empty() || run.Count(2240) == static_cast<int>(run.events.size()));
}

TEST(CopierCopyOneFile, ReadOnlySystemAndClearedArchiveComeBack) {
    Pair pair;
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    pair.folder.WriteFile("src/ro", "read only");
    pair.folder.WriteFile("src/sys", "system");
    const std::u16string ro = Pair::Path(pair.Source("ro"));
    const std::u16string sys = Pair::Path(pair.Source("sys"));
    ASSERT_EQ(platform::SetFileAttributes(ro, platform::kAttrReadOnly), 0u);
    // System and hidden are set together here; where that fails, the test is skipped.
    if (platform::SetFileAttributes(sys, platform::kAttrSystem | platform::kAttrHidden) != 0) {
        GTEST_SKIP() << "no user extended attributes here";
    }
    for (const char* name : {"ro", "sys"}) {
        const bvxCopyEntry source = EntryOf(Pair::Path(pair.Source(name)));
        routines.CopyNewFile(source, Pair::Path(pair.Target(name)));
        EXPECT_EQ(EntryOf(Pair::Path(pair.Target(name))).attributes, source.attributes) << name;
        ExpectSameTimes(pair.Source(name), pair.Target(name));
    }
    // With the read-only bit cleared by the options, the copy is writable.
    run.settings.clearMask = platform::kAttrReadOnly;
    // EntryOf(ro) is taken after the read-only bit was set, so only clearMask can keep that bit
    // off the copy.
    routines.CopyNewFile(EntryOf(ro), Pair::Path(pair.Target("ro2")));
    EXPECT_EQ(EntryOf(Pair::Path(pair.Target("ro2"))).attributes & platform::kAttrReadOnly, 0u);
}

TEST(CopierCopyOneFile, SparseFilesKeepTheirHoles) {
    Pair pair;
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    const std::string path = pair.Source("sparse");
    {
        // Writes 64 KiB at offset 0 and again at 64 MiB, then extends the file to 200 MiB, leaving
        // holes between and after the two runs.
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        const std::string chunk = RandomBytes(65536, 7);
        ASSERT_EQ(::pwrite(fd, chunk.data(), chunk.size(), 0), 65536);
        ASSERT_EQ(::pwrite(fd, chunk.data(), chunk.size(), 64LL << 20), 65536);
        ASSERT_EQ(::ftruncate(fd, 200LL << 20), 0); // ends in a hole
        ::close(fd);
    }
    const bvxCopyEntry source = EntryOf(Pair::Path(path));
    // Skipped where the source did not come out sparse.
    if ((source.attributes & platform::kAttrSparseFile) == 0) {
        GTEST_SKIP() << "the file system here keeps no holes";
    }
    routines.CopyNewFile(source, Pair::Path(pair.Target("sparse")));
    const struct stat a = StatOf(path);
    const struct stat b = StatOf(pair.Target("sparse"));
    EXPECT_EQ(b.st_size, a.st_size);
    // This allows 64 units of st_blocks slack (512 bytes each, so 32 KiB) over the source's
    // allocation; a filled 200 MiB file would far exceed it.
    EXPECT_LE(b.st_blocks, a.st_blocks + 64); // no hole was filled
    EXPECT_TRUE(SameContents(pair.Target("sparse"), ReadHostFile(path)));
    ExpectSameTimes(path, pair.Target("sparse"));
    // Only the two 64 KiB runs count as copied bytes, 131072 in all; holes are not counted.
    EXPECT_EQ(run.counters[bvxCopyCounter::NewCopied].bytes, 2 * 65536);
}

TEST(CopierCopyOneFile, LinksAreCarriedAsLinks) {
    Pair pair;
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    pair.folder.WriteFile("src/real", "data");
    // One link has a relative target and one has an absolute target that does not exist; both must
    // be copied as links, not followed.
    ASSERT_EQ(::symlink("real", pair.Source("link").c_str()), 0);
    ASSERT_EQ(::symlink("/nowhere/at/all", pair.Source("dangling").c_str()), 0);
    for (const char* name : {"link", "dangling"}) {
        routines.CopyNewFile(EntryOf(Pair::Path(pair.Source(name))), Pair::Path(pair.Target(name)));
        char buffer[256] = {};
        // readlink writes no terminating zero, so both buffers start zeroed and one byte is kept
        // back.
        ASSERT_GT(::readlink(pair.Target(name).c_str(), buffer, sizeof buffer - 1), 0) << name;
        char expected[256] = {};
        ::readlink(pair.Source(name).c_str(), expected, sizeof expected - 1);
        // The link text is carried over exactly as written, not resolved.
        EXPECT_STREQ(buffer, expected);
        ExpectSameTimes(pair.Source(name), pair.Target(name));
    }
    EXPECT_EQ(run.counters[bvxCopyCounter::NewCopied].files, 2);
}

TEST(CopierCopyOneFile, OwnerModeAndAccessListTravelWithTheSecurity) {
    // Giving a file to another owner needs privilege, so without it the test is skipped.
    if (!platform::CanChangeOwner()) {
        GTEST_SKIP() << "the process may not give files away";
    }
    Pair pair;
    FakeRun run;
    // plainTargetCreation false is the setting that carries owner, mode and access list;
    // PermissionsTravelWithoutTheSecurity covers true.
    run.settings.plainTargetCreation = false;
    bvxFileCopyRoutines routines(run);
    pair.folder.WriteFile("src/owned", "secret");
    const std::string path = pair.Source("owned");
    ASSERT_EQ(::chown(path.c_str(), 1234, 2345), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // An access list granting one more user read access (user 4321).
    const unsigned char acl[] = {2,    0, 0, 0,                          // version
                                 1,    0, 6, 0, 0xff, 0xff, 0xff, 0xff,  // user::rw-
                                 2,    0, 4, 0, 0xe1, 0x10, 0,    0,     // user:4321:r--
                                 4,    0, 4, 0, 0xff, 0xff, 0xff, 0xff,  // group::r--
                                 0x10, 0, 4, 0, 0xff, 0xff, 0xff, 0xff,  // mask::r--
                                 0x20, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}; // other::---
    // Where the file system refuses the access list, only owner, group and mode are checked.
    const bool hasAcl =
        ::setxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
    routines.CopyNewFile(EntryOf(Pair::Path(path)), Pair::Path(pair.Target("owned")));
    const struct stat st = StatOf(pair.Target("owned"));
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
    // All 12 mode bits are compared, including setuid, setgid and sticky.
    EXPECT_EQ(st.st_mode & 07777, StatOf(path).st_mode & 07777);
    if (hasAcl) {
        char copied[256];
        const ssize_t length = ::getxattr(pair.Target("owned").c_str(), "system.posix_acl_access",
                                          copied, sizeof copied);
        ASSERT_EQ(length, static_cast<ssize_t>(sizeof acl));
        // The copied list must match the one that was set, byte for byte.
        EXPECT_EQ(std::memcmp(copied, acl, sizeof acl), 0);
    }
}

// The user's own extended attributes travel with new and updated copies;
// the ones the program keeps for itself are its own on each side.
TEST(CopierCopyOneFile, UserAttributesTravelWithTheCopy) {
    Pair pair;
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    pair.folder.WriteFile("src/f", "contents");
    const std::string big(3000, 'b'); // more than a first small read takes
    auto set = [](const std::string& path, const char* name, const std::string& value) {
        return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
    };
    if (!set(pair.Source("f"), "user.note", "first")) {
        GTEST_SKIP() << "no user attributes here";
    }
    ASSERT_TRUE(set(pair.Source("f"), "user.big", big));
    // An attribute in the program's own user.brevanolith namespace, set on the source, must not
    // reach the target.
    ASSERT_TRUE(set(pair.Source("f"), "user.brevanolith.partial", "1"));
    auto get = [](const std::string& path, const char* name) {
        std::string value(8192, '\0');
        const ssize_t length = ::getxattr(path.c_str(), name, value.data(), value.size());
        // (none) stands for a missing attribute; 8192 bytes is enough for the 3000-byte value.
        return length < 0 ? std::string("(none)") : value.substr(0, length);
    };
    routines.CopyNewFile(EntryOf(Pair::Path(pair.Source("f"))), Pair::Path(pair.Target("f")));
    EXPECT_EQ(get(pair.Target("f"), "user.note"), "first");
    EXPECT_EQ(get(pair.Target("f"), "user.big"), big);
    EXPECT_EQ(get(pair.Target("f"), "user.brevanolith.partial"), "(none)");

    pair.folder.WriteFile("src/f", "changed contents");
    ASSERT_TRUE(set(pair.Source("f"), "user.note", "second"));
    // The update must carry the changed user.note and still leave the program's attribute off the
    // target.
    routines.UpdateFile(EntryOf(Pair::Path(pair.Source("f"))),
                        EntryOf(Pair::Path(pair.Target("f"))));
    EXPECT_EQ(ReadHostFile(pair.Target("f")), "changed contents");
    EXPECT_EQ(get(pair.Target("f"), "user.note"), "second");
    EXPECT_EQ(get(pair.Target("f"), "user.brevanolith.partial"), "(none)");
}

// An update writes beside the old copy, under a name nothing had, and
// replaces the copy only when complete. The user's own files of names like
// the program's partial names stay as they are.
TEST(CopierUpdate, ReplacesTheTargetOnlyWithACompleteCopy) {
    Pair pair;
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    pair.folder.WriteFile("src/f", "new contents, longer than before");
    pair.folder.WriteFile("dst/f", "old");
    // User files named like partial names, one without and one with an eight-hex-digit part,
    // placed before the update runs.
    const std::vector<std::string> users = {"dst/.f.bvcopy~", "dst/.f.0123abcd.bvcopy~"};
    for (const std::string& name : users) {
        pair.folder.WriteFile(name, "the user's " + name);
    }
    const std::u16string target = Pair::Path(pair.Target("f"));
    // The inode is recorded to show that the update replaces the target rather than rewriting it
    // in place.
    const ino_t before = StatOf(pair.Target("f")).st_ino;
    routines.UpdateFile(EntryOf(Pair::Path(pair.Source("f"))), EntryOf(target));
    EXPECT_EQ(ReadHostFile(pair.Target("f")), "new contents, longer than before");
    EXPECT_NE(StatOf(pair.Target("f")).st_ino, before);
    char mark[8];
    // The finished copy carries no partial mark.
    EXPECT_LT(::getxattr(pair.Target("f").c_str(), "user.brevanolith.partial", mark, sizeof mark),
              0);
    for (const std::string& name : users) {
        EXPECT_EQ(ReadHostFile(pair.folder.Host(name)), "the user's " + name);
        // Not a leftover of the program's, so never removed as one.
        routines.OrphanFile(EntryOf(Pair::Path(pair.folder.Host(name))));
        EXPECT_TRUE(std::filesystem::exists(pair.folder.Host(name))) << name;
    }
    // dst holds f and the two user files, 3 entries, so the update left no partial file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pair.folder.Host("dst")),
                            std::filesystem::directory_iterator()),
              3);
    EXPECT_EQ(run.counters[bvxCopyCounter::UpdatedCopied].files, 1);
    ExpectSameTimes(pair.Source("f"), pair.Target("f"));

    // Same size and time, and the attributes differ only where a copy
    // would not help (here: holes): only the attributes are set.
    run.events.clear();
    bvxCopyEntry source = EntryOf(Pair::Path(pair.Source("f")));
    // The sparse flag is added only in the entry; size and time already match after the update
    // above.
    source.attributes |= platform::kAttrSparseFile;
    const ino_t copied = StatOf(pair.Target("f")).st_ino;
    routines.UpdateFile(source, EntryOf(target));
    // The inode is unchanged, so no data was written.
    EXPECT_EQ(StatOf(pair.Target("f")).st_ino, copied);
    // One event 2258 is raised for the attributes-only step, and it still counts as an updated
    // copy, making 2.
    EXPECT_EQ(run.Count(2258), 1);
    EXPECT_EQ(run.counters[bvxCopyCounter::UpdatedCopied].files, 2);
}

// Every update writes under a name nothing had: a user's file that took the
// name an earlier update wrote under stays as it is, and the update after
// it still goes through.
TEST(CopierUpdate, EachUpdateWritesUnderANameOfItsOwn) {
    Pair pair;
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    pair.folder.WriteFile("dst/f", "old");
    // What the folder holds as the copy is put in place.
    static std::string folder;
    static std::set<std::string> before;
    static std::set<std::string> during;
    // The hook captures nothing, so the folder and the two name sets are statics; the hook lists
    // the folder each time it is called.
    folder = pair.folder.Host("dst");
    platform::beforeReplaceStep = [] {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            during.insert(entry.path().filename().string());
        }
    };
    // Clears the hook on any exit from the test, including an ASSERT that returns early.
    struct Unhook {
        ~Unhook() { platform::beforeReplaceStep = nullptr; }
    } unhook;
    std::set<std::string> users;
    for (int update = 1; update <= 4; ++update) {
        SCOPED_TRACE(update);
        const std::string contents = "update " + std::string(static_cast<std::size_t>(update), '#');
        pair.folder.WriteFile("src/f", contents);
        before.clear();
        during.clear();
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            before.insert(entry.path().filename().string());
        }
        routines.UpdateFile(EntryOf(Pair::Path(pair.Source("f"))),
                            EntryOf(Pair::Path(pair.Target("f"))));
        ASSERT_EQ(ReadHostFile(pair.Target("f")), contents);
        std::vector<std::string> partial;
        // Names present during the step but not before are the partial name this update wrote
        // under; std::set keeps both ranges sorted, as set_difference needs.
        std::set_difference(during.begin(), during.end(), before.begin(), before.end(),
                            std::back_inserter(partial));
        ASSERT_EQ(partial.size(), 1u);
        // The user makes a file of that very name.
        users.insert(partial[0]);
        pair.folder.WriteFile("dst/" + partial[0], "the user's " + partial[0]);
    }
    // Each of the four updates had to pick a name the user had not since taken, so four distinct
    // names were used and none of the user's files was overwritten.
    EXPECT_EQ(users.size(), 4u);
    for (const std::string& name : users) {
        EXPECT_EQ(ReadHostFile(pair.folder.Host("dst/" + name)), "the user's " + name);
    }
}

// A partial name that falls where the user has a file, or a link to a file
// elsewhere, is passed over for another: neither is written through, and
// the update goes through.
TEST(CopierUpdate, APartialNameThatIsTakenIsPassedOver) {
    static int drawn = 0;
    // Draws 0x0123abcd first and 0x89abcdef after that, so the first partial name tried is the one
    // the test has occupied.
    bvxFileCopyRoutines::partialRandomPart = [] {
        return drawn++ == 0 ? 0x0123abcdu : 0x89abcdefu;
    };
    struct Unhook {
        ~Unhook() { bvxFileCopyRoutines::partialRandomPart = nullptr; }
    } unhook;
    const std::string taken = "dst/.f.0123abcd.bvcopy~";
    const struct {
        const char* what;
        bool link;
    } cases[] = {{"a file", false}, {"a link", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pair pair;
        FakeRun run;
        bvxFileCopyRoutines routines(run);
        pair.folder.WriteFile("src/f", "new contents");
        pair.folder.WriteFile("dst/f", "old");
        pair.folder.WriteFile("elsewhere", "the user's own");
        if (c.link) {
            ASSERT_EQ(
                ::symlink(pair.folder.Host("elsewhere").c_str(), pair.folder.Host(taken).c_str()),
                0);
        } else {
            pair.folder.WriteFile(taken, "the user's own");
        }
        drawn = 0;
        routines.UpdateFile(EntryOf(Pair::Path(pair.Source("f"))),
                            EntryOf(Pair::Path(pair.Target("f"))));
        // Two draws mean the taken name was passed over exactly once.
        EXPECT_EQ(drawn, 2);
        EXPECT_EQ(ReadHostFile(pair.Target("f")), "new contents");
        EXPECT_EQ(ReadHostFile(pair.folder.Host(taken)), "the user's own");
        // A link stays a link, and the file it points to keeps its contents.
        EXPECT_EQ(std::filesystem::is_symlink(pair.folder.Host(taken)), c.link);
        EXPECT_EQ(ReadHostFile(pair.folder.Host("elsewhere")), "the user's own");
        // dst holds only f and the taken name, 2 entries, so the second partial name did not stay
        // behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pair.folder.Host("dst")),
                                std::filesystem::directory_iterator()),
                  2);
    }
}

// An update killed at any step of putting its copy in place leaves the
// file's name holding the old copy or the new one, never nothing, and
// nothing beside it that the next run would not know for a leftover of its
// own; while the data is written the old copy stays whole: a read-only old
// copy, and one whose name leaves no room for the partial name's additions,
// too.
TEST(CopierUpdate, AnUpdateKilledAtAnyStepLeavesTheOldCopyOrTheNew) {
    struct Case {
        const char* name;
        std::string file;
        mode_t oldMode;
    };
    const Case cases[] = {
        {"plain", "f", 0644},
        {"read-only", "f", 0444},
        {"long name", std::string(250, 'n'), 0644},
    };
    // Statics so that the capture-less hook in the child can read them.
    static int steps = 0;
    static int killAt = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool completed = false;
        // killAt runs from 1 to 7, and each pass kills the child at that hook call until a pass
        // finishes unkilled. For example, with killAt 3 the third call of either hook raises
        // SIGKILL.
        for (killAt = 1; !completed && killAt < 8; ++killAt) {
            Pair pair;
            pair.folder.WriteFile("src/" + c.file, "the new copy");
            pair.folder.WriteFile("dst/" + c.file, "old copy");
            ::chmod(pair.Target(c.file).c_str(), c.oldMode);
            // Forked so that SIGKILL ends only the child, and the parent can inspect dst
            // afterwards.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                steps = 0;
                platform::beforeReplaceStep = [] {
                    if (++steps == killAt) {
                        ::kill(::getpid(), SIGKILL);
                    }
                };
                // Both hooks share one counter, so steps counts the partial file's creation and
                // every replace step together.
                bvxFileCopyRoutines::afterPartialMade = platform::beforeReplaceStep;
                FakeRun run;
                const std::string target = pair.Target(c.file);
                // On every count of copied bytes, the target must still read as the old copy; exit
                // code 3 reports that it changed while the data was being written.
                run.onCount = [&target](bvxCopyCounter, std::int64_t bytes) {
                    if (bytes > 0 && ReadHostFile(target) != "old copy") {
                        ::_exit(3);
                    }
                };
                bvxFileCopyRoutines routines(run);
                routines.UpdateFile(EntryOf(Pair::Path(pair.Source(c.file))),
                                    EntryOf(Pair::Path(target)));
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3)
                << "the old copy was changed while the data was written";
            // A normal exit means no kill fell within the steps the update took, so the update
            // completed.
            completed = WIFEXITED(status);
            const std::string left = ReadHostFile(pair.Target(c.file));
            EXPECT_TRUE(left == "old copy" || left == "the new copy")
                << "killed at step " << killAt << ": \"" << left << "\"";
            for (const auto& entry : std::filesystem::directory_iterator(pair.folder.Host("dst"))) {
                // Anything beside the target must be recognized by IsLeftover, so that a later run
                // can remove it.
                EXPECT_TRUE(entry.path().filename() == c.file ||
                            bvxFileCopyRoutines::IsLeftover(Pair::Path(entry.path().string())))
                    << "killed at step " << killAt << ": " << entry.path();
            }
            if (completed) {
                EXPECT_EQ(left, "the new copy");
                EXPECT_EQ(
                    std::distance(std::filesystem::directory_iterator(pair.folder.Host("dst")),
                                  std::filesystem::directory_iterator()),
                    1);
            }
        }
        // The update must finish within seven hook calls for every case.
        EXPECT_TRUE(completed);
    }
}

TEST(CopierUpdate, OlderSourcesFollowTheNewerFileOptions) {
    Pair pair;
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    pair.folder.WriteFile("src/f", "older source");
    pair.folder.WriteFile("dst/f", "newer target");
    // Sets the source's access and modification times to 1000000000 seconds, far older than the
    // target written just before.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, pair.Source("f").c_str(), old, 0);
    const bvxCopyEntry source = EntryOf(Pair::Path(pair.Source("f")));
    const bvxCopyEntry target = EntryOf(Pair::Path(pair.Target("f")));

    // NeverOverwriteNewer raises event 2271 and keeps the target.
    run.options = {bvxCopierOption::NeverOverwriteNewer};
    routines.UpdateFile(source, target);
    EXPECT_EQ(run.Count(2271), 1);
    run.options = {bvxCopierOption::WarnBeforeOverwriteNewer};
    // Answering No to 2245 skips the file; with the skip before, UpdatedSkipped reaches 2.
    run.answer = [](const bvxCopierEvent& e) { return e.number == 2245 ? kAnswerNo : 0u; };
    routines.UpdateFile(source, target);
    EXPECT_EQ(run.Count(2245), 1);
    EXPECT_EQ(ReadHostFile(pair.Target("f")), "newer target");
    EXPECT_EQ(run.counters[bvxCopyCounter::UpdatedSkipped].files, 2);
    // Answering Yes overwrites the newer target with the older source.
    run.answer = [](const bvxCopierEvent& e) { return e.number == 2245 ? kAnswerYes : 0u; };
    routines.UpdateFile(source, target);
    EXPECT_EQ(ReadHostFile(pair.Target("f")), "older source");
}

TEST(CopierMatching, CountedAlwaysAndLoggedOnlyWhenEveryMessageIsKept) {
    Pair pair;
    FakeRun run;
    // With keepsRoutineEvents false, no 2243 event is raised, but the match is still counted.
    run.keepsRoutineEvents = false;
    bvxFileCopyRoutines routines(run);
    pair.folder.WriteFile("src/f", "same");
    pair.folder.WriteFile("dst/f", "same");
    const bvxCopyEntry source = EntryOf(Pair::Path(pair.Source("f")));
    const bvxCopyEntry target = EntryOf(Pair::Path(pair.Target("f")));
    routines.MatchingFile(source, target);
    EXPECT_EQ(run.Count(2243), 0);
    run.keepsRoutineEvents = true;
    routines.MatchingFile(source, target);
    EXPECT_EQ(run.Count(2243), 1);
    EXPECT_EQ(run.counters[bvxCopyCounter::MatchingDone].files, 2);
    // Two matches of 4 bytes each give 8 bytes.
    EXPECT_EQ(run.counters[bvxCopyCounter::MatchingDone].bytes, 8);
}

TEST(CopierFaults, VanishedSourcesAreSkippedQuietlyAndEmptyFilesByOption) {
    Pair pair;
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    pair.folder.WriteFile("src/gone", "soon gone");
    pair.folder.WriteFile("src/empty", "");
    const bvxCopyEntry gone = EntryOf(Pair::Path(pair.Source("gone")));
    // The entry was taken before the removal, so the routines meet a source that has vanished: no
    // event, no target, one skip counted.
    std::filesystem::remove(pair.Source("gone"));
    routines.CopyNewFile(gone, Pair::Path(pair.Target("gone")));
    EXPECT_TRUE(run.events.empty());
    EXPECT_FALSE(std::filesystem::exists(pair.Target("gone")));
    EXPECT_EQ(run.counters[bvxCopyCounter::NewSkipped].files, 1);

    // NeverCopyZeroByteFiles raises 2794 for the empty source and counts it as skipped.
    run.options = {bvxCopierOption::NeverCopyZeroByteFiles};
    routines.CopyNewFile(EntryOf(Pair::Path(pair.Source("empty"))),
                         Pair::Path(pair.Target("empty")));
    EXPECT_EQ(run.Count(2794), 1);
    EXPECT_FALSE(std::filesystem::exists(pair.Target("empty")));
    EXPECT_EQ(run.counters[bvxCopyCounter::NewSkipped].files, 2);
}

// A target that cannot be made is asked about: Retry tries again (here once
// the way is clear), anything else skips the file.
TEST(CopierFaults, ATargetThatCannotBeMadeIsTriedAgainOnRetry) {
    Pair pair;
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    pair.folder.WriteFile("src/file", "data");
    // A file at dst/blocker makes dst/blocker/file impossible to create.
    pair.folder.WriteFile("dst/blocker", "a file where a folder belongs");
    const std::u16string target = Pair::Path(pair.Target("blocker/file"));
    const bvxCopyEntry source = EntryOf(Pair::Path(pair.Source("file")));
    run.answer = [](const bvxCopierEvent&) { return kAnswerSkip; };
    routines.CopyNewFile(source, target);
    EXPECT_EQ(run.Count(2232), 1);
    EXPECT_EQ(run.counters[bvxCopyCounter::NewSkipped].files, 1);

    // On event 2232 the answer first replaces the blocking file with a folder, so the retried
    // attempt succeeds; 2232 has then been raised twice in all.
    run.answer = [&pair](const bvxCopierEvent& event) -> std::uint32_t {
        if (event.number != 2232) {
            return 0;
        }
        std::filesystem::remove(pair.Target("blocker"));
        std::filesystem::create_directory(pair.Target("blocker"));
        return kAnswerRetry;
    };
    routines.CopyNewFile(source, target);
    EXPECT_EQ(run.Count(2232), 2);
    EXPECT_EQ(ReadHostFile(pair.Target("blocker/file")), "data");
    EXPECT_EQ(run.counters[bvxCopyCounter::NewCopied].files, 1);
}

// A source that cannot be opened is asked about: Retry opens it again (here
// once it can be read), anything else skips the file.
TEST(CopierFaults, AnUnreadableSourceIsTriedAgainOnRetry) {
    const struct {
        const char* what;
        bool retry;
    } cases[] = {{"skipped", false}, {"retried", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pair pair;
        FakeRun run;
        pair.folder.WriteFile("src/locked", "data");
        // Mode 0 makes the source unreadable without capabilities that bypass permissions.
        ASSERT_EQ(::chmod(pair.Source("locked").c_str(), 0), 0);
        run.answer = [&](const bvxCopierEvent& event) -> std::uint32_t {
            if (event.number != 2226 || !c.retry) {
                return event.number == 2226 ? kAnswerSkip : 0u;
            }
            ::chmod(pair.Source("locked").c_str(), 0600);
            return kAnswerRetry;
        };
        // Copied on a thread of its own that cannot read past permissions,
        // whoever runs the tests.
        bool dropped = false;
        // Capabilities are dropped only on this separate thread, which runs the copy and is
        // joined, so the test thread keeps its own capabilities.
        std::thread([&] {
            dropped = testsupport::DropFileAccessCapabilities();
            if (dropped) {
                bvxFileCopyRoutines routines(run);
                routines.CopyNewFile(EntryOf(Pair::Path(pair.Source("locked"))),
                                     Pair::Path(pair.Target("locked")));
            }
        }).join();
        if (!dropped) {
            GTEST_SKIP() << "the process cannot drop its file access capabilities";
        }
        // Exactly one 2226 event in both cases; after a retry the source has been made readable,
        // so the copy succeeds.
        EXPECT_EQ(run.Count(2226), 1);
        if (c.retry) {
            EXPECT_EQ(ReadHostFile(pair.Target("locked")), "data");
            EXPECT_EQ(run.counters[bvxCopyCounter::NewCopied].files, 1);
        } else {
            EXPECT_FALSE(std::filesystem::exists(pair.Target("locked")));
            EXPECT_EQ(run.counters[bvxCopyCounter::NewSkipped].files, 1);
        }
    }
}

// A full target volume: the failing file is reported and skipped, nothing
// copied before it suffers, an old copy being replaced stays whole, and
// once there is room again the copy completes.
TEST(CopierFaults, FullTargetVolumeSkipsOnlyTheFailingFile) {
    Pair pair;
    const std::string volume = pair.folder.Host("dst/small");
    // The 6 MiB volume holds the 3 MiB file, but the 4 MiB one no longer fits beside it.
    SmallVolume small(volume, "6m");
    if (!small.Mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    const std::string first = RandomBytes(3 << 20, 1);
    const std::string big = RandomBytes(4 << 20, 2);
    pair.folder.WriteFile("src/first", first);
    pair.folder.WriteFile("src/big", big);
    pair.folder.WriteFile("dst/small/old", "old copy");
    routines.CopyNewFile(EntryOf(Pair::Path(pair.Source("first"))), Pair::Path(volume + "/first"));
    routines.CopyNewFile(EntryOf(Pair::Path(pair.Source("big"))), Pair::Path(volume + "/big"));
    // The update of old with the 4 MiB source also runs out of room; the old copy must stay whole.
    routines.UpdateFile(EntryOf(Pair::Path(pair.Source("big"))),
                        EntryOf(Pair::Path(volume + "/old")));
    // Two 2233 events are raised, one for the new big file and one for the update.
    EXPECT_EQ(run.Count(2233), 2);
    EXPECT_TRUE(SameContents(volume + "/first", first));
    EXPECT_FALSE(std::filesystem::exists(volume + "/big"));
    EXPECT_EQ(ReadHostFile(volume + "/old"), "old copy");
    for (const auto& entry : std::filesystem::directory_iterator(volume)) {
        // No partial file of the failed update stays on the volume.
        EXPECT_FALSE(entry.path().string().ends_with(".bvcopy~")) << entry.path();
    }
    EXPECT_EQ(run.counters[bvxCopyCounter::NewCopied].files, 1);
    // 3 << 20 is 3145728 bytes, the first file only.
    EXPECT_EQ(run.counters[bvxCopyCounter::NewCopied].bytes, 3 << 20);
    EXPECT_EQ(run.counters[bvxCopyCounter::NewSkipped].files, 1);
    EXPECT_EQ(run.counters[bvxCopyCounter::UpdatedSkipped].files, 1);

    // Freeing the 3 MiB file leaves room for the 4 MiB copy to complete.
    std::filesystem::remove(volume + "/first");
    routines.CopyNewFile(EntryOf(Pair::Path(pair.Source("big"))), Pair::Path(volume + "/big"));
    EXPECT_TRUE(SameContents(volume + "/big", big));
}

// A copy killed half way leaves nothing that could pass for a good copy.
TEST(CopierFaults, ACopyKilledHalfWayIsFoundDifferent) {
    Pair pair;
    const std::string data = RandomBytes(64 << 20, 3);
    pair.folder.WriteFile("src/big", data);
    pair.folder.WriteFile("dst/old", "previous copy");
    for (const char* target : {"big", "old"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FakeRun run;
            // Dies after the first few blocks, as a killed run would.
            std::int64_t seen = 0;
            // Sums the bytes counted so far and kills the child once more than 8 MiB of the 64 MiB
            // source has been counted.
            run.onCount = [&seen](bvxCopyCounter, std::int64_t bytes) {
                seen += bytes;
                if (seen > (8 << 20)) {
                    ::kill(::getpid(), SIGKILL);
                }
            };
            bvxFileCopyRoutines routines(run);
            const std::u16string to = Pair::Path(pair.Target(target));
            if (std::string(target) == "old") {
                routines.UpdateFile(EntryOf(Pair::Path(pair.Source("big"))), EntryOf(to));
            } else {
                routines.CopyNewFile(EntryOf(Pair::Path(pair.Source("big"))), to);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The child must die by signal, not finish the copy.
        ASSERT_TRUE(WIFSIGNALED(status)) << target;
    }
    // The new file: its time is not the source's, so the next run copies it again.
    const struct stat source = StatOf(pair.Source("big"));
    const struct stat partial = StatOf(pair.Target("big"));
    // A difference in either size or time is enough for the next run to copy the file again.
    EXPECT_TRUE(partial.st_size != source.st_size ||
                partial.st_mtim.tv_sec != source.st_mtim.tv_sec ||
                partial.st_mtim.tv_nsec != source.st_mtim.tv_nsec);
    // The replaced file is untouched; its leftover, marked as the program's,
    // goes at the next run.
    EXPECT_EQ(ReadHostFile(pair.Target("old")), "previous copy");
    std::vector<std::string> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(pair.folder.Host("dst"))) {
        if (bvxFileCopyRoutines::IsLeftover(Pair::Path(entry.path().string()))) {
            leftovers.push_back(entry.path().string());
        }
    }
    // Exactly one leftover, from the interrupted update of old.
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_TRUE(leftovers[0].ends_with(".bvcopy~")) << leftovers[0];
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    // OrphanFile removes a leftover the program recognizes, unlike the user's lookalike files it
    // kept earlier.
    routines.OrphanFile(EntryOf(Pair::Path(leftovers[0])));
    EXPECT_FALSE(std::filesystem::exists(leftovers[0]));
}

// A source that changes all the time never verifies: five copies, then the
// question, and Retry goes on.
TEST(CopierVerify, ATargetThatKeepsDifferingIsCopiedFiveTimesThenAsked) {
    Pair pair;
    pair.folder.WriteFile("src/moving", RandomBytes(256 << 10, 4));
    FakeRun run;
    run.options = {bvxCopierOption::Verify};
    int questions = 0;
    // The first 2363 is answered Retry and later ones Skip; 2286 is answered Ok.
    run.answer = [&questions](const bvxCopierEvent& e) -> std::uint32_t {
        if (e.number == 2363) {
            return ++questions == 1 ? kAnswerRetry : kAnswerSkip;
        }
        return e.number == 2286 ? kAnswerOk : 0;
    };
    bvxFileCopyRoutines routines(run);
    const bvxCopyEntry source = EntryOf(Pair::Path(pair.Source("moving")));
    // Every copy changes the source afterwards, as a busy program would.
    int copies = 0;
    run.onCount = [&](bvxCopyCounter counter, std::int64_t bytes) {
        // Here each NewCopied report of 0 bytes is counted as one copy pass, after which the
        // source is rewritten with new bytes so that the next comparison fails.
        if (counter == bvxCopyCounter::NewCopied && bytes == 0) {
            ++copies;
            pair.folder.WriteFile("src/moving", RandomBytes(256 << 10, 100 + copies));
        }
    };
    routines.CopyNewFile(source, Pair::Path(pair.Target("moving")));
    // Traced: five copies, the question, Retry, a sixth copy, the question again, Skip; so there
    // are 6 copies and two 2363 events.
    EXPECT_EQ(copies, 6);
    EXPECT_EQ(run.Count(2363), 2);
    EXPECT_EQ(run.Count(2364), 5);
    EXPECT_EQ(run.Count(2286), 6);
    // Six passes still count as one copied file.
    EXPECT_EQ(run.counters[bvxCopyCounter::NewCopied].files, 1);
    EXPECT_EQ(run.phase, 14);

    // A faithful copy verifies at once.
    run.events.clear();
    run.onCount = nullptr;
    pair.folder.WriteFile("src/still", RandomBytes(3 << 20, 5));
    routines.CopyNewFile(EntryOf(Pair::Path(pair.Source("still"))),
                         Pair::Path(pair.Target("still")));
    // A stable source verifies on the first pass and raises none of the three events.
    EXPECT_EQ(run.Count(2286) + run.Count(2363) + run.Count(2364), 0);
}

TEST(CopierFolders, FoldersAreMadeWithTheirParentsTimesAndReadOnlyLast) {
    Pair pair;
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    std::filesystem::create_directories(pair.Source("a/b"));
    // A time with 123456789 nanoseconds checks that the folder's time is copied to full precision.
    const timespec old[2] = {{1200000000, 123456789}, {1200000000, 123456789}};
    ::utimensat(AT_FDCWD, pair.Source("a/b").c_str(), old, 0);
    const std::u16string folder = Pair::Path(pair.Source("a/b"));
    // Neither x nor y exists yet in dst; they are made on the way to b.
    const std::u16string target = Pair::Path(pair.Target("x/y/b"));
    routines.SourceOnlyFolder(EntryOf(folder), target);
    ASSERT_TRUE(std::filesystem::is_directory(pair.Target("x/y/b")));
    ExpectSameTimes(pair.Source("a/b"), pair.Target("x/y/b"));

    // A file where the folder should go: asked with Retry, then left alone.
    pair.folder.WriteFile("dst/clash", "a file");
    // Answering 0, which is not Retry, gives up after one 2530 and leaves the file in place.
    run.answer = [](const bvxCopierEvent&) { return 0u; };
    routines.SourceOnlyFolder(EntryOf(folder), Pair::Path(pair.Target("clash")));
    EXPECT_EQ(run.Count(2530), 1);
    EXPECT_EQ(ReadHostFile(pair.Target("clash")), "a file");

    // Read-only comes at the end, after the contents.
    platform::SetFileAttributes(folder, platform::kAttrReadOnly);
    // LeaveFolder sets read-only once the folder's contents are done, and the times survive it.
    routines.LeaveFolder(EntryOf(folder), target);
    EXPECT_NE(EntryOf(target).attributes & platform::kAttrReadOnly, 0u);
    ExpectSameTimes(pair.Source("a/b"), pair.Target("x/y/b"));
}

// What stands where a folder belongs in the target: a file is asked about,
// and Retry tries again (here once it is gone); a link, known beforehand or
// met on the way, goes without a question, and the folder is made in its
// place, never where it points.
TEST(CopierFolders, AFileWhereAFolderBelongsIsAskedAboutAndALinkReplaced) {
    Pair pair;
    FakeRun run;
    bvxFileCopyRoutines routines(run);
    const platform::ConfinedRoot confined(Pair::Path(pair.folder.Host("dst")),
                                          platform::Confines::Writing);
    std::filesystem::create_directories(pair.Source("a"));
    const bvxCopyEntry folder = EntryOf(Pair::Path(pair.Source("a")));
    pair.folder.WriteFile("dst/clash", "a file");
    // On 2530 the answer removes the clashing file and asks for Retry, so the folder is made on
    // the second attempt.
    run.answer = [&pair](const bvxCopierEvent& event) -> std::uint32_t {
        if (event.number != 2530) {
            return 0;
        }
        std::filesystem::remove(pair.Target("clash"));
        return kAnswerRetry;
    };
    routines.SourceOnlyFolder(folder, Pair::Path(pair.Target("clash")));
    EXPECT_EQ(run.Count(2530), 1);
    EXPECT_TRUE(std::filesystem::is_directory(pair.Target("clash")));

    std::filesystem::create_directories(pair.folder.Host("elsewhere"));
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "known" : "met on the way");
        const std::string link = pair.Target(known ? "known" : "met");
        ASSERT_EQ(::symlink(pair.folder.Host("elsewhere").c_str(), link.c_str()), 0);
        if (known) {
            routines.SourceOnlyFolder(folder, Pair::Path(link));
        } else {
            // Called directly, as a walk would meet the link on its way.
            routines.MakeTargetFolder(Pair::Path(link), 0xFFFFFFFF, 2, folder,
                                      bvxFileCopyRoutines::FolderMode::Create);
        }
        EXPECT_FALSE(std::filesystem::is_symlink(link));
        EXPECT_TRUE(std::filesystem::is_directory(link));
    }
    // Only the clash raised an event; neither link did.
    EXPECT_EQ(run.events, (std::vector<int>{2530}));
    // Nothing was created through either link.
    EXPECT_TRUE(std::filesystem::is_empty(pair.folder.Host("elsewhere")));
}

// Without the security (other file systems) the permission bits still
// travel: a private file never becomes readable by others in its copy.
TEST(CopierCopyOneFile, PermissionsTravelWithoutTheSecurity) {
    Pair pair;
    FakeRun run;
    run.settings.plainTargetCreation = true;
    bvxFileCopyRoutines routines(run);
    pair.folder.WriteFile("src/private", "mine");
    ASSERT_EQ(::chmod(pair.Source("private").c_str(), 0600), 0);
    std::filesystem::create_directory(pair.Source("closed"));
    ASSERT_EQ(::chmod(pair.Source("closed").c_str(), 0700), 0);
    routines.CopyNewFile(EntryOf(Pair::Path(pair.Source("private"))),
                         Pair::Path(pair.Target("private")));
    routines.SourceOnlyFolder(EntryOf(Pair::Path(pair.Source("closed"))),
                              Pair::Path(pair.Target("closed")));
    // The private file keeps 0600 and the closed folder keeps 0700.
    EXPECT_EQ(StatOf(pair.Target("private")).st_mode & 07777, 0600u);
    EXPECT_EQ(StatOf(pair.Target("closed")).st_mode & 07777, 0700u);
}

// With hashing on, every complete copy is recorded with the hash of exactly
// what it holds, whichever way its data went (the buffer, holes, a reflink,
// a partial name over an old copy), and the time the target really has.
TEST(CopierHashing, EveryCompleteCopyIsRecordedWithTheHashOfItsContents) {
    Pair pair;
    ScratchMount btrfs;
    // Mount returns an empty string on success and a reason otherwise, so an empty noBtrfs means
    // the btrfs volume is available.
    const std::string noBtrfs = btrfs.Mount(ScratchFileSystem::Btrfs);
    FakeRun run;
    run.settings.hashContents = true;
    bvxFileCopyRoutines routines(run);
    struct Case {
        std::string source;
        std::string target;
        std::size_t size;
        bool sparse;
    };
    std::vector<Case> cases = {
        {pair.Source("empty"), pair.Target("empty"), 0, false},
        {pair.Source("small"), pair.Target("small"), 1000, false},
        {pair.Source("blocks"), pair.Target("blocks"), 3 * bvxDiskBuffer::kFirstTry + 777, false},
        {pair.Source("sparse"), pair.Target("sparse"), 0, true},
    };
    if (noBtrfs.empty()) {
        // Both on one btrfs volume: the data is cloned, never read by the copy.
        cases.push_back({btrfs.Host("cloned"), btrfs.Host("cloned-copy"),
                         2 * bvxDiskBuffer::kFirstTry + 5, false});
    }
    for (const Case& c : cases) {
        if (c.sparse) {
            const int fd = ::open(c.source.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            const std::string chunk = RandomBytes(65536, 3);
            ASSERT_EQ(::pwrite(fd, chunk.data(), chunk.size(), 1 << 20), 65536);
            // Sparse source: 64 KiB of data at 1 MiB, and the file extended to 8 MiB.
            ASSERT_EQ(::ftruncate(fd, 8 << 20), 0); // ends in a hole
            ::close(fd);
        } else {
            std::ofstream(c.source, std::ios::binary) << RandomBytes(c.size, 11);
        }
        run.hashed.clear();
        const bvxCopyEntry source = EntryOf(Pair::Path(c.source));
        routines.CopyNewFile(source, Pair::Path(c.target));
        const std::string data = ReadHostFile(c.target);
        ASSERT_EQ(data, ReadHostFile(c.source)) << c.source;
        ASSERT_EQ(run.hashed.size(), 1u) << c.source;
        EXPECT_EQ(run.hashed[0].targetPath, Pair::Path(c.target));
        EXPECT_EQ(run.hashed[0].size, static_cast<std::int64_t>(data.size())) << c.source;
        // The hash must match what the target holds, read back from the target itself.
        EXPECT_EQ(run.hashed[0].hash, platform::HashOf(data.data(), data.size())) << c.source;
        const struct stat st = StatOf(c.target);
        // The recorded time is the target's own modification time, converted from its stat.
        EXPECT_EQ(run.hashed[0].time,
                  platform::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    }
    if (!noBtrfs.empty()) {
        std::cout << "[  SKIPPED ] the reflink case: " << noBtrfs << "\n";
    }

    // An update goes under a partial name and is recorded under the target's.
    pair.folder.WriteFile("src/small", "changed");
    run.hashed.clear();
    routines.UpdateFile(EntryOf(Pair::Path(pair.Source("small"))),
                        EntryOf(Pair::Path(pair.Target("small"))));
    ASSERT_EQ(run.hashed.size(), 1u);
    EXPECT_EQ(run.hashed[0].targetPath, Pair::Path(pair.Target("small")));
    // The record carries the hash of the 7 bytes "changed" under the target's name, not the
    // partial name.
    EXPECT_EQ(run.hashed[0].hash, platform::HashOf("changed", 7));

    // A copy that does not come about records nothing.
    run.hashed.clear();
    bvxCopyEntry gone = EntryOf(Pair::Path(pair.Source("small")));
    // The entry's path now names a file that does not exist, so no copy is made and nothing is
    // recorded.
    gone.path = Pair::Path(pair.Source("gone"));
    routines.CopyNewFile(gone, Pair::Path(pair.Target("gone")));
    EXPECT_TRUE(run.hashed.empty());
}
