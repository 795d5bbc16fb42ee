/*
 * Tests CheckOwnPath, which judges a path against a rule (user folder, private folder or trusted
 * file) and reports a problem kind together with the entry at fault. It also tests
 * PrivateRuntimeFolder, which picks a runtime folder owned only by this user. The fixture makes a
 * scratch folder another user can pass through, holding a sticky world-writable tmp. This lets
 * tests have that user create folders, links and files through RunAsOtherUser. Each test is
 * skipped when no such user is available.
 */
#include "platform/own_folders.h"
#include "platform/text.h"
#include "support/other_user.h"
#include "support/scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Kind = platform::OwnershipProblem::Kind;
using platform::OwnPathRule;

// A scratch folder the other user may pass through, with a sticky "tmp" in
// it as /tmp is.
class OwnFolders : public ::testing::Test {
protected:
    // 0755 lets the other user pass through scratch; 01777 on tmp adds the sticky bit, so each
    // user can create entries there but cannot remove another's.
    void SetUp() override {
        if (const std::string why = testsupport::OtherUserUnavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ::chmod(scratch_.Host().c_str(), 0755);
        fs::create_directory(Tmp());
        ::chmod(Tmp().c_str(), 01777);
    }
    // Both variables are unset whatever their value was before the test, because the tests here
    // set them.
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("TMPDIR");
    }

    std::string Host(const std::string& name) const { return scratch_.Host(name); }
    std::string Tmp() const { return scratch_.Host("tmp"); }
    // chmod after create_directories sets the exact mode, which the umask cannot narrow; parent
    // folders made on the way keep their default mode.
    static void Make(const std::string& path, mode_t mode) {
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
    }

private:
    testsupport::ScratchFolder scratch_;
};

} // namespace

// The check looks at every entry on the way, so a world-writable parent (open) or a link's own
// location can be the entry blamed rather than the final one.
TEST_F(OwnFolders, EveryEntryOnTheWayIsLookedAt) {
    Make(Host("home"), 0755);
    // shared is group-writable with its group set to testsupport::kOtherUserId, so a user outside
    // this one may write it.
    Make(Host("shared"), 0770);
    ::chown(Host("shared").c_str(), 0, testsupport::kOtherUserId);
    Make(Host("own-group"), 0770); // root's group holds only root
    // The same group bits, but as the mask of a list that gives another user
    // the write.
    Make(Host("listed"), 0750);
    // An ACL entry gives another user write access, which the check is expected to find even
    // though the mode was set to 0750.
    ASSERT_EQ(std::system(("setfacl -m u:65534:rwx '" + Host("listed") + "'").c_str()), 0);
    Make(Host("open/home"), 0700);
    ::chmod(Host("open").c_str(), 0777);
    Make(Host("tmp/mine"), 0700);
    // The other user makes a private folder and a link to home inside tmp, so both are owned by
    // that user.
    ASSERT_TRUE(testsupport::RunAsOtherUser("mkdir -m 700 '" + Tmp() + "/theirs' && ln -s '" +
                                            Host("home") + "' '" + Tmp() + "/their-link'"));
    fs::create_symlink(Host("home"), Host("link-to-home"));
    // The relative target resolves from home, so the path leads through open, which is
    // world-writable.
    fs::create_symlink("../open/home", Host("home/link-through-open"));
    std::ofstream(Host("home/profile.bu")) << "x";
    std::ofstream(Host("home/everybody.bu")) << "x";
    ::chmod(Host("home/everybody.bu").c_str(), 0666);
    ASSERT_TRUE(testsupport::RunAsOtherUser("touch '" + Tmp() + "/their.bu'"));

    struct Case {
        std::string path;
        OwnPathRule rule;
        Kind kind;           // None: accepted
        std::string atFault; // the entry the problem names
    };
    // home/../home/. must resolve to home and pass. A folder checked as TrustedFile gives
    // NotAFile, a file checked as UserFolder gives NotAFolder, and a missing path gives Unusable.
    const Case cases[] = {
        {Host("home"), OwnPathRule::UserFolder, Kind::None, ""},
        {Host("tmp/mine"), OwnPathRule::PrivateFolder, Kind::None, ""},
        {Host("link-to-home"), OwnPathRule::UserFolder, Kind::None, ""},
        {Host("home/../home/."), OwnPathRule::UserFolder, Kind::None, ""},
        {Host("own-group"), OwnPathRule::UserFolder, Kind::None, ""},
        {Host("listed"), OwnPathRule::UserFolder, Kind::WritableByOthers, Host("listed")},
        {Host("home"), OwnPathRule::PrivateFolder, Kind::NotPrivate, Host("home")},
        {Host("shared"), OwnPathRule::UserFolder, Kind::WritableByOthers, Host("shared")},
        {Host("open/home"), OwnPathRule::UserFolder, Kind::WritableByOthers, Host("open")},
        {Host("home/link-through-open"), OwnPathRule::UserFolder, Kind::WritableByOthers,
         Host("open")},
        {Tmp() + "/theirs", OwnPathRule::UserFolder, Kind::OtherOwner, Tmp() + "/theirs"},
        {Tmp() + "/their-link", OwnPathRule::UserFolder, Kind::OtherOwner, Tmp() + "/their-link"},
        {Host("home/profile.bu"), OwnPathRule::UserFolder, Kind::NotAFolder,
         Host("home/profile.bu")},
        {Host("home/profile.bu"), OwnPathRule::TrustedFile, Kind::None, ""},
        {Host("home/everybody.bu"), OwnPathRule::TrustedFile, Kind::WritableByOthers,
         Host("home/everybody.bu")},
        {Tmp() + "/their.bu", OwnPathRule::TrustedFile, Kind::OtherOwner, Tmp() + "/their.bu"},
        {Host("home"), OwnPathRule::TrustedFile, Kind::NotAFile, Host("home")},
        {Host("missing"), OwnPathRule::UserFolder, Kind::Unusable, Host("missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        platform::OwnershipProblem problem;
        const platform::ErrorCode error = platform::CheckOwnPath(c.path, c.rule, problem);
        EXPECT_EQ(problem.kind, c.kind);
        // An error code of 0 must match the accepted cases exactly, and every refusal's text must
        // quote the entry at fault.
        EXPECT_EQ(error == 0, c.kind == Kind::None) << error;
        EXPECT_EQ(problem.path, c.atFault);
        if (c.kind != Kind::None) {
            const std::string text = platform::TextToUtf8(platform::OwnershipProblemText(problem));
            EXPECT_NE(text.find("\"" + c.atFault + "\""), std::string::npos) << text;
        }
    }
}

// First, an own 0700 XDG_RUNTIME_DIR gives a subfolder there. Second, one owned by another user is
// passed over for the per-uid folder in TMPDIR. Third, when another user has taken that folder, as
// a folder or as a link, the call fails with access denied and an empty result.
TEST_F(OwnFolders, TheRuntimeFolderIsOnlyEverThisUsersOwn) {
    // The runtime folder of the environment, when it is this user's own.
    Make(Host("run"), 0700);
    ::setenv("XDG_RUNTIME_DIR", Host("run").c_str(), 1);
    ::setenv("TMPDIR", Tmp().c_str(), 1);
    std::string folder;
    platform::OwnershipProblem problem;
    ASSERT_EQ(platform::PrivateRuntimeFolder(folder, problem), 0u)
        << platform::TextToUtf8(platform::OwnershipProblemText(problem));
    EXPECT_EQ(folder, Host("run") + "/brevanolith");
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    // 07777 also keeps the setuid, setgid and sticky bits, so exactly 0700 is required.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // One left by su (another user's) is passed over for the temporary folder.
    ASSERT_TRUE(testsupport::RunAsOtherUser("mkdir -m 700 '" + Tmp() + "/their-run'"));
    ::setenv("XDG_RUNTIME_DIR", (Tmp() + "/their-run").c_str(), 1);
    const std::string fallback = Tmp() + "/brevanolith-" + std::to_string(::geteuid());
    ASSERT_EQ(platform::PrivateRuntimeFolder(folder, problem), 0u)
        << platform::TextToUtf8(platform::OwnershipProblemText(problem));
    EXPECT_EQ(folder, fallback);
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // Removed so that the loop below can have the other user create the same name.
    fs::remove(fallback);

    // Taken first by another user, as a folder or as a link to a private
    // folder of this user's: refused, and the folder named.
    const std::string squats[] = {"mkdir -m 777 '" + fallback + "'",
                                  "ln -s '" + Host("run") + "' '" + fallback + "'"};
    ::unsetenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is unset so the fallback is the only choice; after each case the other user
    // removes the squat, since the sticky tmp keeps this user from removing it.
    for (const std::string& squat : squats) {
        SCOPED_TRACE(squat);
        ASSERT_TRUE(testsupport::RunAsOtherUser(squat));
        // A link to this user's own private folder is refused as well, because the link itself
        // belongs to the other user.
        EXPECT_EQ(platform::PrivateRuntimeFolder(folder, problem), platform::kErrorAccessDenied);
        EXPECT_EQ(folder, "");
        EXPECT_EQ(problem.kind, Kind::OtherOwner);
        EXPECT_EQ(problem.path, fallback);
        ASSERT_TRUE(testsupport::RunAsOtherUser("rm -rf '" + fallback + "'"));
    }
}
