// The network against a real Samba server on 127.0.0.1: shares listed over
// SMB, the error classes of a connection, user-space mounts and what they
// leave behind.
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/mount_table.h"
#include "platform/network/network.h"
#include "platform/text.h"
#include "support/other_user.h"
#include "support/samba_server.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace platform;

// Fixture for the tests that need the SMB server: each test is skipped when the server reports a
// problem, and TearDown disconnects every share so the next test starts with nothing mapped.
class NetworkTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any test's SetUp.
    static void SetUpTestSuite() { testsupport::UseLoopbackSmbClient(); }
    void SetUp() override {
        if (!server_.Problem().empty()) {
            GTEST_SKIP() << server_.Problem();
        }
    }
    void TearDown() override { DisconnectAllShares(); }

    // Both fields go through Utf8ToText, so callers pass plain char strings.
    static void Fill(NetCredentials& credentials, const char* user, const char* password) {
        credentials.userName = Utf8ToText(user);
        credentials.password = Utf8ToText(password);
    }
    static bool Mapped(std::u16string_view share) {
        std::string host;
        return MapPath(u"\\\\127.0.0.1\\" + std::u16string(share), host) == 0;
    }
    // Every file below the folders that must never hold the password.
    static bool AnyFileHolds(const std::string& folder, const std::string& secret) {
        // Errors go into ignored and are not checked, so an unreadable folder or file cannot stop
        // the search or fail the test.
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(
                 folder, fs::directory_options::skip_permission_denied, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            // Mounted shares are the server's files, not ours.
            if (it->path().filename() == "mnt") {
                // disable_recursion_pending keeps the iterator from entering this folder on its
                // next increment, and continue skips reading it.
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file(ignored) &&
                testsupport::ReadHostFile(it->path().string()).find(secret) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    testsupport::SambaServer server_;
};

// Expects the listing to include the hidden shares data$ and IPC$, with data$ flagged special as
// well as disk, and "Guest data" as the comment of data.
TEST_F(NetworkTest, ListsDiskSharesWithTypeAndCommentHiddenOnesIncluded) {
    std::vector<NetShare> shares;
    ASSERT_EQ(EnumerateShares(u"127.0.0.1", shares), 0u);
    // Returns a pointer into shares or nullptr; each ASSERT_NE comes before the matching
    // dereference.
    auto find = [&](std::u16string_view name) -> const NetShare* {
        for (const NetShare& share : shares) {
            if (share.name == name) {
                return &share;
            }
        }
        return nullptr;
    };
    ASSERT_NE(find(u"data"), nullptr);
    EXPECT_EQ(find(u"data")->type, kShareTypeDisk);
    EXPECT_EQ(find(u"data")->comment, u"Guest data");
    ASSERT_NE(find(u"data$"), nullptr);
    EXPECT_EQ(find(u"data$")->type, kShareTypeDisk | kShareTypeSpecial);
    ASSERT_NE(find(u"priv"), nullptr);
    ASSERT_NE(find(u"IPC$"), nullptr);
    EXPECT_EQ(find(u"IPC$")->type, kShareTypeIpc | kShareTypeSpecial);
}

// Each failure must map to its own error code, and no failed connection may leave its share
// mapped.
TEST_F(NetworkTest, ConnectionsFailWithTheirErrorClass) {
    struct Case {
        const char* name;
        std::u16string computer;
        std::u16string share;
        const char* user; // null: no credentials
        const char* password;
        ErrorCode expected;
    };
    const Case cases[] = {
        {"guest refused", u"127.0.0.1", u"priv", nullptr, nullptr, kErrorAccessDenied},
        {"wrong password", u"127.0.0.1", u"priv", "bvuser", "wrong", kErrorLogonFailure},
        {"no such share", u"127.0.0.1", u"nosuch", nullptr, nullptr, kErrorBadNetName},
        {"computer not reached", u"127.0.0.2", u"data", nullptr, nullptr, kErrorBadNetpath},
    };
    for (const Case& c : cases) {
        NetCredentials credentials;
        if (c.user != nullptr) {
            Fill(credentials, c.user, c.password);
        }
        // With no user in the case, a null pointer is passed, so ConnectShare is tried with no
        // credentials at all.
        EXPECT_EQ(ConnectShare(c.computer, c.share, c.user ? &credentials : nullptr), c.expected)
            << c.name;
        EXPECT_FALSE(Mapped(c.share)) << c.name;
    }
    // ConnectComputer must report the same classes for a whole computer as ConnectShare does for a
    // share.
    NetCredentials wrong;
    Fill(wrong, "bvuser", "wrong");
    EXPECT_EQ(ConnectComputer(u"127.0.0.1", &wrong), kErrorLogonFailure);
    EXPECT_EQ(ConnectComputer(u"127.0.0.2", nullptr), kErrorBadNetpath);
}

// The share is connected with the server's user and read through its mapped host path. The runtime
// folder must then be 0700, and neither it nor HOME may hold the password in any file.
// Disconnecting must unmap the share and remove every net- folder.
TEST_F(NetworkTest, AProtectedShareMountsPrivatelyAndLeavesNoPasswordBehind) {
    ASSERT_FALSE(Mapped(u"priv"));
    testsupport::ScratchFolder scratch;
    fs::create_directories(server_.ShareFolder("priv") + "/sub");
    std::ofstream(server_.ShareFolder("priv") + "/sub/f.txt") << "protected";

    NetCredentials credentials;
    Fill(credentials, testsupport::SambaServer::kUser, testsupport::SambaServer::kPassword);
    ASSERT_EQ(ConnectShare(u"127.0.0.1", u"priv", &credentials), 0u);
    std::string host;
    // The share is named PRIV here, yet FromHostPath gives it back as priv, the name it was
    // connected under.
    ASSERT_EQ(MapPath(u"\\\\127.0.0.1\\PRIV\\sub\\f.txt", host), 0u);
    EXPECT_EQ(testsupport::ReadHostFile(host), "protected");
    // The way back names the share.
    EXPECT_EQ(FromHostPath(host), u"\\\\127.0.0.1\\priv\\sub\\f.txt");
    // A second connection finds it mounted.
    EXPECT_EQ(ConnectShare(u"127.0.0.1", u"priv", nullptr), 0u);
    EXPECT_EQ(ConnectedShares().size(), 1u);

    const std::string runtime = NetworkRuntimeFolder();
    struct stat st {};
    ASSERT_EQ(::stat(runtime.c_str(), &st), 0);
    // Masking with 0777 drops the file type bits, leaving owner, group and other permissions to
    // compare with 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(AnyFileHolds(runtime, testsupport::SambaServer::kPassword));
    EXPECT_FALSE(AnyFileHolds(std::getenv("HOME"), testsupport::SambaServer::kPassword));

    // The computer's session serves the next share without asking again.
    EXPECT_EQ(ConnectShare(u"127.0.0.1", u"data$", nullptr), 0u);
    EXPECT_TRUE(Mapped(u"data$"));

    DisconnectAllShares();
    EXPECT_FALSE(Mapped(u"priv"));
    EXPECT_TRUE(ConnectedShares().empty());
    std::error_code ignored;
    // The runtime folder holds the program's other files too (its socket,
    // the crontab's lock): only the mounts' own folders must be gone.
    for (const auto& entry : fs::directory_iterator(runtime, ignored)) {
        // An entry starting with net- is a mount folder that disconnecting did not remove.
        if (entry.path().filename().string().starts_with("net-")) {
            ADD_FAILURE() << "left behind: " << entry.path();
        }
    }
}

// Points the fallback mount location at a sticky tmp, with XDG_RUNTIME_DIR unset and TMPDIR set to
// it. Another user creates this user's folder there first, world-writable. ConnectShare must then
// refuse with kErrorCannotMake and a message naming that folder.
TEST_F(NetworkTest, AMountFolderAnotherUserMadeFirstIsRefusedWithItsName) {
    if (const std::string why = testsupport::OtherUserUnavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    testsupport::ScratchFolder scratch;
    // Scratch is opened to 0755 and tmp made 01777, sticky and world-writable, so the other user
    // can reach tmp and create the folder in it.
    const std::string temporary = scratch.Host("tmp");
    fs::create_directory(temporary);
    ::chmod(scratch.Host().c_str(), 0755);
    ::chmod(temporary.c_str(), 01777);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is saved so it can be put back at the end; TMPDIR is simply unset there.
    const bool hadRuntime = runtime != nullptr;
    const std::string savedRuntime = hadRuntime ? runtime : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", temporary.c_str(), 1);
    // The name the test expects the code to choose for this user: a fixed prefix, a dash and the
    // effective user id.
    const std::string squatted = temporary + "/brevanolith-" + std::to_string(::geteuid());
    ASSERT_TRUE(testsupport::RunAsOtherUser("mkdir -m 777 '" + squatted + "'"));

    // Not access denied, which a caller would take for a wrong password.
    EXPECT_EQ(ConnectShare(u"127.0.0.1", u"data", nullptr), kErrorCannotMake);
    const std::string problem = TextToUtf8(ShareMountFolderProblem());
    EXPECT_NE(problem.find("\"" + squatted + "\" belongs to another user"), std::string::npos)
        << problem;
    EXPECT_FALSE(Mapped(u"data"));
    // An empty squatted folder shows that ConnectShare wrote nothing into it.
    EXPECT_TRUE(fs::is_empty(squatted));
    std::u16string checked;
    // The check must return the same error code and the same text as ShareMountFolderProblem.
    EXPECT_EQ(CheckShareMountFolder(checked), kErrorCannotMake);
    EXPECT_EQ(TextToUtf8(checked), problem);

    ::unsetenv("TMPDIR");
    if (hadRuntime) {
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    }
}

// A forked child connects and leaves through _exit. The parent finds the child's net-<pid>- folder
// and confirms that its mnt is still in the mount table. CleanStaleShareMounts must then unmount
// it and remove the folder.
TEST_F(NetworkTest, TheMountsOfAKilledRunAreTakenDownAtTheNextStart) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ends without its exit handlers, as a killed run would.
        ::_exit(ConnectShare(u"127.0.0.1", u"data", nullptr) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFEXITED is checked first because WEXITSTATUS means something only after a normal exit; 0
    // means the child's ConnectShare succeeded.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string folder;
    for (const auto& entry : fs::directory_iterator(NetworkRuntimeFolder())) {
        // The trailing dash after the pid keeps child 12 from matching a folder of pid 123.
        if (entry.path().filename().string().starts_with("net-" + std::to_string(child) + "-")) {
            folder = entry.path().string();
        }
    }
    ASSERT_FALSE(folder.empty());
    bool mounted = false;
    for (const MountEntry& entry : *CurrentMountTable()) {
        // mounted becomes true if any mount point equals the folder plus /mnt.
        mounted |= entry.mountPoint == folder + "/mnt";
    }
    ASSERT_TRUE(mounted);

    CleanStaleShareMounts();
    for (const MountEntry& entry : *CurrentMountTable()) {
        EXPECT_NE(entry.mountPoint, folder + "/mnt");
    }
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(NetworkTest, AFileMovedIntoAnotherKnowsItLiesOnTheShare) {
    // Whether a file lies on the share decides whether its attributes may be
    // listed (a listing makes the SMB helper drop its connection).
    std::ofstream(server_.ShareFolder("data") + "/moved.txt") << "on the share";
    ASSERT_EQ(ConnectShare(u"127.0.0.1", u"data", nullptr), 0u);
    testsupport::ScratchFolder scratch;
    scratch.WriteFile("local.txt", "on a disk");
    File file;
    ASSERT_EQ(file.Open(scratch.Path(u"local.txt"), Access::Read, Disposition::OpenExisting), 0u);
    ASSERT_FALSE(file.OnUserSpaceSmbShare());
    File onShare;
    ASSERT_EQ(
        onShare.Open(u"\\\\127.0.0.1\\data\\moved.txt", Access::Read, Disposition::OpenExisting),
        0u);
    ASSERT_TRUE(onShare.OnUserSpaceSmbShare());

    // Move assignment and move construction must carry the on-share flag to the target and leave
    // the source closed with no known state.
    file = std::move(onShare);
    EXPECT_TRUE(file.OnUserSpaceSmbShare());
    EXPECT_FALSE(onShare.IsOpen());
    EXPECT_EQ(onShare.KnownState(), nullptr);
    File moved(std::move(file));
    EXPECT_TRUE(moved.OnUserSpaceSmbShare());
    // text starts zeroed, and the string is built from the read count only, so bytes past the data
    // are never compared.
    char text[32] = {};
    std::uint32_t read = 0;
    ASSERT_EQ(moved.Read(text, sizeof text, read), 0u);
    EXPECT_EQ(std::string(text, read), "on the share");
}

// Only lines starting with = carry a host name. The .local suffix is dropped, so nas.local gives
// nas. A second address of the same computer adds no name, other names are kept whole, and a line
// with too few fields is skipped.
TEST(NetworkNames, DnsSdAnnouncementsNameTheirComputers) {
    const std::string output = "+;eth0;IPv4;NAS;_smb._tcp;local\n"
                               "=;eth0;IPv4;NAS;_smb._tcp;local;nas.local;10.0.0.5;445;\n"
                               "=;eth0;IPv6;NAS;_smb._tcp;local;nas.local;fe80::1;445;\n"
                               "=;eth0;IPv4;Box;_smb._tcp;local;box.example;10.0.0.6;445;\n"
                               "=;broken\n";
    EXPECT_EQ(ParseDnsSdComputers(output), (std::vector<std::u16string>{u"nas", u"box.example"}));
}

// An sshfs source maps to its server and the last folder of its remote path, with a user@ prefix
// and a trailing slash dropped; a root path and the smbnetfs source give no share.
TEST(NetworkNames, FuseAndGvfsMountsMapToTheirShares) {
    struct Case {
        const char* fileSystem;
        const char* source;
        const char16_t* server; // null: no share
        const char16_t* share;
    };
    const Case cases[] = {
        {"fuse.sshfs", "me@nas:/srv/backup", u"nas", u"backup"},
        {"fuse.sshfs", "nas:/srv/backup/", u"nas", u"backup"},
        {"fuse.sshfs", "nas:/", nullptr, nullptr},
        {"fuse.smbnetfs", "smbnetfs", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        MountEntry entry;
        entry.fileSystem = c.fileSystem;
        entry.source = c.source;
        entry.mountPoint = "/mnt/x";
        ShareMapping share;
        ASSERT_EQ(ShareOfMount(entry, share), c.server != nullptr) << c.source;
        if (c.server != nullptr) {
            EXPECT_EQ(share.server, c.server);
            EXPECT_EQ(share.share, c.share);
        }
    }
    ShareMapping share;
    // A gvfs folder name maps only when it is an smb-share with both server and share keys; an
    // extra key such as user is ignored.
    ASSERT_TRUE(ShareOfGvfsFolder("smb-share:server=nas,share=docs,user=me", share));
    EXPECT_EQ(share.server, u"nas");
    EXPECT_EQ(share.share, u"docs");
    EXPECT_FALSE(ShareOfGvfsFolder("sftp:host=nas", share));
    EXPECT_FALSE(ShareOfGvfsFolder("smb-share:server=nas", share));
}

} // namespace
