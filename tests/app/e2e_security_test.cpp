// A change of a file's owner, permissions or access list reaches its copy on
// the next run, without the data being copied again, in both directions.
#include "app/e2e_support.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// An access list that lets one more user read the file, in the form the
// kernel keeps it.
void GrantReading(const std::string& path, std::uint32_t user) {
    // Two 16-bit fields and one 32-bit field pack into 8 bytes with no padding, so the five
    // entries take 40 bytes and, after the 4-byte version, the whole value is 44 bytes.
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    const std::uint32_t version = 2;
    const Entry entries[] = {
        {0x01, 6, kNone}, {0x02, 4, user}, {0x04, 4, kNone}, {0x10, 4, kNone}, {0x20, 4, kNone}};
    std::string value(reinterpret_cast<const char*>(&version), sizeof version);
    value.append(reinterpret_cast<const char*>(entries), sizeof entries);
    // With flags 0 the call creates the list or replaces one already there; a failing ASSERT here
    // returns only from this helper, not from the calling test, though the failure is still
    // recorded.
    ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size(), 0), 0)
        << std::strerror(errno);
}

// A snapshot of everything the tests compare between a file and its copy; the inode lets a test
// tell an in-place update from a fresh write.
struct Security {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    ino_t inode = 0;
    std::string accessList;
};

// lstat describes a symbolic link itself rather than what it points to, which the link test relies
// on for the owner; if lstat fails the zeroed stat leaves every field 0.
Security SecurityOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file type, so
    // a regular file at 0100644 yields 0644.
    Security security{st.st_uid, st.st_gid, st.st_mode & 07777, st.st_ino, {}};
    char list[256];
    const ssize_t length = ::getxattr(path.c_str(), "system.posix_acl_access", list, sizeof list);
    // When the file has no access list or the read fails, accessList stays empty, so an empty
    // string covers both cases.
    if (length > 0) {
        security.accessList.assign(list, static_cast<std::size_t>(length));
    }
    return security;
}

class SecurityChanges : public ::testing::Test {
protected:
    std::string Source() const { return scratch_.Host("data"); }
    std::string Backup() const { return scratch_.Host("backup"); }
    std::string Log() const { return scratch_.Host("run.bul"); }

    // Every run of the executable gets the same scratch home and scratch folder, so the tests'
    // runs share one setting.
    e2e::ProcessResult Brevanolith(const std::vector<std::string>& arguments) {
        return e2e::Run(arguments, scratch_.Host("home"), scratch_.Host());
    }
    // Both sides agree, and the copy is the same file it was (not copied again).
    void ExpectCarried(const std::string& original, const std::string& copy, ino_t inodeBefore) {
        const Security want = SecurityOf(original);
        const Security got = SecurityOf(copy);
        EXPECT_EQ(got.owner, want.owner);
        EXPECT_EQ(got.group, want.group);
        EXPECT_EQ(got.mode, want.mode);
        EXPECT_EQ(got.accessList, want.accessList);
        EXPECT_EQ(got.inode, inodeBefore) << "the data was copied again";
    }
    // The run's summary and its log: one updated file and why.
    void ExpectOneUpdate(const e2e::ProcessResult& run, const char* reason) {
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Updated files: 1 for"), std::string::npos) << run.out;
        const e2e::ProcessResult log = Brevanolith({"--print-log", Log()});
        EXPECT_NE(log.out.find(reason), std::string::npos) << log.out;
    }

    testsupport::ScratchFolder scratch_;
};

// name serves both as the file's name and as the trace label, apply makes the change on the
// original, and reason is the text the log must give for the update.
struct Change {
    const char* name;
    std::function<void(const std::string&)> apply;
    const char* reason;
};

// Built once on first call and shared by later calls; the "given away" change does nothing unless
// the process runs as the superuser.
const std::vector<Change>& Changes() {
    static const std::vector<Change> changes = {
        {"made private", [](const std::string& f) { ::chmod(f.c_str(), 0600); },
         "its permissions differed"},
        {"made executable", [](const std::string& f) { ::chmod(f.c_str(), 0755); },
         "its permissions differed"},
        {"given away",
         [](const std::string& f) {
             if (::geteuid() == 0) {
                 // A failing ASSERT here returns only from the lambda.
                 ASSERT_EQ(::chown(f.c_str(), 4321, 4321), 0);
             }
         },
         "its owner or group differed"},
        {"shared through an access list", [](const std::string& f) { GrantReading(f, 4321); },
         "its access list differed"},
    };
    return changes;
}

} // namespace

// The source is given in the program's own path form with a \*.* pattern, and its copies land
// under the target in a folder named after the source folder, "data".
TEST_F(SecurityChanges, ReachTheBackupWithoutCopyingTheData) {
    const std::vector<std::string> arguments = {
        "-s:" + platform::TextToUtf8(platform::FromHostPath(Source())) + "\\*.*", "-d:" + Backup(),
        "-run:min", "-log:ac", "-logname:" + Log()};
    fs::create_directories(Source());
    for (const Change& change : Changes()) {
        // The skip matches by the name string, so it must stay equal to the entry's name in
        // Changes().
        if (std::string(change.name) == "given away" && ::geteuid() != 0) {
            continue; // only the superuser gives files away
        }
        SCOPED_TRACE(change.name);
        const std::string original = Source() + "/" + change.name;
        const std::string copy = Backup() + "/data/" + change.name;
        // Each case starts from 0644, so every change departs from a known mode, e.g. "made
        // executable" moves it to 0755.
        std::ofstream(original) << "contents";
        ::chmod(original.c_str(), 0644);
        // The first run makes the copy; its inode is taken only after that, as the baseline for
        // "not copied again".
        ASSERT_EQ(Brevanolith(arguments).status, 0);
        const ino_t inode = SecurityOf(copy).inode;

        change.apply(original);
        ExpectOneUpdate(Brevanolith(arguments), change.reason);
        ExpectCarried(original, copy, inode);
        // A third run must find nothing left to update, showing the change was carried in full the
        // first time.
        const e2e::ProcessResult again = Brevanolith(arguments);
        EXPECT_NE(again.out.find("Updated files: 0 for"), std::string::npos) << again.out;
        // Removing both sides lets the next case start from a missing copy.
        fs::remove(original);
        fs::remove(copy);
    }
}

// A restore puts back what the backup holds: a file whose permissions were
// opened up since, or that was shared through an access list (which leaves
// its permission bits as they were), gets its old security back.
TEST_F(SecurityChanges, ReachTheOriginalOnRestore) {
    // mode is the permission set before the backup; apply alters the original only after it is
    // backed up.
    struct Case {
        const char* name;
        mode_t mode;
        std::function<void(const std::string&)> apply;
    };
    const Case cases[] = {
        {"opened up", 0600, [](const std::string& f) { ::chmod(f.c_str(), 0666); }},
        {"shared through an access list", 0644,
         [](const std::string& f) { GrantReading(f, 4321); }},
    };
    fs::create_directories(Source());
    bvxBackupProfile profile;
    profile.newDocument();
    profile.backupItems.addChecked(scratch_.Path(u"data"), true, true);
    profile.restoreItems.addChecked(scratch_.Path(u"data"), true, true);
    profile.setTarget(scratch_.Path(u"backup"));
    profile.backupOptions.LogAllMessages = true;
    profile.restoreOptions.LogAllMessages = true;
    const std::string profilePath = scratch_.Host("daily.bu");
    ASSERT_EQ(profile.saveProfileFile(scratch_.Path(u"daily.bu")).result, kProfileOk);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = Source() + "/secret.txt";
        std::ofstream(original) << "contents";
        ::chmod(original.c_str(), c.mode);
        ASSERT_EQ(Brevanolith({"-b:" + profilePath, "-run:min"}).status, 0);
        c.apply(original);
        // The inode is taken after the change, so the restore must update the existing original
        // rather than replace it.
        const ino_t inode = SecurityOf(original).inode;
        const e2e::ProcessResult run = Brevanolith({"-r:" + profilePath, "-run:min"});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Updated files: 1 for"), std::string::npos) << run.out;
        // The backup copy is now the wanted side and the original the one checked.
        ExpectCarried(Backup() + "/data/secret.txt", original, inode);
        EXPECT_EQ(SecurityOf(original).mode, c.mode);
        // The backup was taken before any access list was granted, so the restored original must
        // have none.
        EXPECT_EQ(SecurityOf(original).accessList, "");
        fs::remove(original);
    }
}

// A folder's owner, permissions and access list reach its copy at the next
// backup, and a restore gives the original folder back what the backup
// holds, as for files.
TEST_F(SecurityChanges, FoldersCarryTheirsBothWays) {
    const std::string folder = Source() + "/priv";
    const std::string copy = Backup() + "/data/priv";
    fs::create_directories(folder);
    std::ofstream(folder + "/notes.txt") << "contents";
    ::chmod(folder.c_str(), 0755);
    bvxBackupProfile profile;
    profile.newDocument();
    profile.backupItems.addChecked(scratch_.Path(u"data"), true, true);
    profile.restoreItems.addChecked(scratch_.Path(u"data"), true, true);
    profile.setTarget(scratch_.Path(u"backup"));
    const std::string profilePath = scratch_.Host("daily.bu");
    ASSERT_EQ(profile.saveProfileFile(scratch_.Path(u"daily.bu")).result, kProfileOk);
    ASSERT_EQ(Brevanolith({"-b:" + profilePath, "-run:min"}).status, 0);
    // The folder's copy must start at 0755 so the first change is a real difference.
    ASSERT_EQ(SecurityOf(copy).mode, 0755u);

    // No log reasons are checked for folders, so each reason is empty.
    const Change changes[] = {
        {"made private", [](const std::string& f) { ::chmod(f.c_str(), 0700); }, ""},
        {"given away",
         [](const std::string& f) {
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(f.c_str(), 4321, 4321), 0);
             }
         },
         ""},
        {"shared through an access list", [](const std::string& f) { GrantReading(f, 4321); }, ""},
    };
    // Changes are applied to the same folder one after another and never undone, so later cases
    // start from the earlier ones' result, e.g. "given away" runs on a folder already at 0700.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(folder);
        const e2e::ProcessResult run = Brevanolith({"-b:" + profilePath, "-run:min"});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const Security want = SecurityOf(folder);
        const Security got = SecurityOf(copy);
        EXPECT_EQ(got.owner, want.owner);
        EXPECT_EQ(got.group, want.group);
        EXPECT_EQ(got.mode, want.mode);
        EXPECT_EQ(got.accessList, want.accessList);
    }

    // What the backup holds after all the changes is what the restore must bring back after the
    // folder is opened to 0777.
    const Security backedUp = SecurityOf(copy);
    ::chmod(folder.c_str(), 0777);
    const e2e::ProcessResult run = Brevanolith({"-r:" + profilePath, "-run:min"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(SecurityOf(folder).mode, backedUp.mode);
    EXPECT_EQ(SecurityOf(folder).accessList, backedUp.accessList);
    EXPECT_EQ(SecurityOf(folder).owner, backedUp.owner);
}

// A copied link is given its owner itself, never through what it points to:
// another user's link to a private file of root's leaves that file root's,
// in a backup and in a restore.
TEST_F(SecurityChanges, ALinkGetsItsOwnerWithoutWhatItPointsTo) {
    // Only the superuser can give the link to another user with lchown.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser gives files away";
    }
    const std::string secret = scratch_.Host("secret");
    std::ofstream(secret) << "root's own";
    ::chmod(secret.c_str(), 0600);
    fs::create_directories(Source());
    const std::string link = Source() + "/link";
    // The link belongs to user 4321 while the root-owned file it points to stays at 0600, so any
    // owner change that followed the link would show on that file.
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 4321, 4321), 0);
    bvxBackupProfile profile;
    profile.newDocument();
    profile.backupItems.addChecked(scratch_.Path(u"data"), true, true);
    profile.restoreItems.addChecked(scratch_.Path(u"data"), true, true);
    profile.setTarget(scratch_.Path(u"backup"));
    const std::string profilePath = scratch_.Host("links.bu");
    ASSERT_EQ(profile.saveProfileFile(scratch_.Path(u"links.bu")).result, kProfileOk);

    // The backup writes the link's copy into the target, and the restore writes it back at the
    // link's own place.
    const struct {
        const char* run;
        std::string copy;
    } runs[] = {{"-b:", Backup() + "/data/link"}, {"-r:", link}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.run);
        // fs::remove deletes the link, not its target, so each run has to create the link anew and
        // set its owner.
        fs::remove(r.copy);
        const e2e::ProcessResult run = Brevanolith({r.run + profilePath, "-run:min"});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        ASSERT_TRUE(fs::is_symlink(r.copy));
        EXPECT_EQ(SecurityOf(r.copy).owner, 4321u);
        // The target is read through lstat on a plain file, so these fields are its own; root's
        // ownership and 0600 must survive both runs.
        const Security kept = SecurityOf(secret);
        EXPECT_EQ(kept.owner, 0u) << "the file the link points to was given away";
        EXPECT_EQ(kept.group, 0u);
        EXPECT_EQ(kept.mode, 0600u);
    }
}
