// The network branch of a tree: the workgroup shown when no domain is
// visible, computers that cannot be reached, and the log-in rules of a
// connection, against a real Samba server where one is needed.
#include "fs/directory.h"
#include "fs/network_resources.h"
#include "platform/file.h"
#include "platform/network/network.h"
#include "platform/text.h"
#include "support/samba_server.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Every test of this program keeps its SMB lookups on the loopback address.
class LoopbackSmbClient : public ::testing::Environment {
public:
    void SetUp() override { testsupport::UseLoopbackSmbClient(); }
};
// AddGlobalTestEnvironment takes ownership of the environment, and initialising this pointer
// registers it before main runs.
[[maybe_unused]] ::testing::Environment* const loopbackSmbClient =
    ::testing::AddGlobalTestEnvironment(new LoopbackSmbClient);

// A path made of two kVirtualMarker characters followed by Network names the virtual network root.
std::u16string NetworkRoot() {
    return std::u16string(2, bvxDirectory::kVirtualMarker) + u"Network";
}

// Records what the tree's callbacks receive and scripts their answers, so tests can check which
// errors were reported and how many credential prompts were made.
struct Hooks {
    std::vector<platform::ErrorCode> errors;
    int errorAnswer = bvxDirectory::kAnswerSkip;
    // Credentials typed, one pair per prompt; an empty user cancels.
    std::vector<std::pair<std::u16string, std::u16string>> typed;
    std::vector<std::u16string> askedFor;
    bool nobodyToAsk = false;

    // Logs each error code and returns errorAnswer, which is kAnswerSkip unless a test sets
    // another value.
    static int Error(void* context, std::uint32_t, platform::ErrorCode code, int,
                     std::u16string_view, std::u16string_view) {
        Hooks& hooks = *static_cast<Hooks*>(context);
        hooks.errors.push_back(code);
        return hooks.errorAnswer;
    }
    // The incoming user string holds the resource being asked about, which is what gets recorded.
    // The hook returns -1 when nobody can be asked, 0 to cancel when the script has no pair or an
    // empty user, and 1 with the scripted pair otherwise.
    static int Credentials(void* context, int, std::u16string& user, std::u16string& password) {
        Hooks& hooks = *static_cast<Hooks*>(context);
        hooks.askedFor.push_back(user);
        if (hooks.nobodyToAsk) {
            return -1;
        }
        // Prompts are counted from 0, so the nth prompt takes the nth scripted pair.
        const std::size_t next = hooks.askedFor.size() - 1;
        if (next >= hooks.typed.size() || hooks.typed[next].first.empty()) {
            return 0;
        }
        user = hooks.typed[next].first;
        password = hooks.typed[next].second;
        return 1;
    }
    // Both hooks get this object as their context, so it must outlive the tree's use of them.
    void Attach(bvxDirectory& tree) {
        tree.SetErrorHook(this, &Error);
        tree.SetCredentialsHook(this, &Credentials);
    }
};

TEST(NetworkBranch, WithoutADomainTheRootShowsTheLocalWorkgroup) {
    bvxDirectory tree;
    // With no domain in sight, listing the root yields exactly one child, the local workgroup.
    bvxDirectoryEntry network = tree.AddPath(NetworkRoot(), 0);
    ASSERT_EQ(tree.ListFolder(network), 0u);
    bvxDirectoryEntry group = network;
    ASSERT_TRUE(group.Down());
    EXPECT_EQ(group.Name(), u"Bvlocalgroup");
    EXPECT_TRUE(group.Flags() & bvxEntryFlag::NetworkGroup);
    EXPECT_FALSE(group.NextSibling());
}

TEST(NetworkBranch, AComputerThatCannotBeReachedIsMarkedAndNotListedAgain) {
    bvxDirectory tree;
    Hooks hooks;
    hooks.Attach(tree);
    bvxDirectoryEntry network = tree.AddPath(NetworkRoot(), 0);
    bvxDirectoryEntry computer =
        tree.InsertChild(&network, u"\\\\127.0.0.2", 0, platform::kAttrDirectory);
    ASSERT_TRUE(computer.Flags() & bvxEntryFlag::Computer);
    EXPECT_EQ(tree.ListFolder(computer), platform::kErrorBadNetpath);
    EXPECT_TRUE(computer.Flags() & bvxEntryFlag::Unavailable);
    EXPECT_EQ(hooks.errors, (std::vector<platform::ErrorCode>{platform::kErrorBadNetpath}));
    // Once the computer is marked Unavailable, a second listing returns 0 without trying again or
    // reporting a second error.
    EXPECT_EQ(tree.ListFolder(computer), 0u);
    EXPECT_EQ(hooks.errors.size(), 1u);
}

class NetworkBranchWithServer : public ::testing::Test {
protected:
    // Tests skip with the server's reason when the Samba server could not be started.
    void SetUp() override {
        if (!server_.Problem().empty()) {
            GTEST_SKIP() << server_.Problem();
        }
    }
    // Disconnecting after each test keeps a share connected by one test from affecting the next.
    void TearDown() override { platform::DisconnectAllShares(); }
    testsupport::SambaServer server_;
};

TEST_F(NetworkBranchWithServer, AComputerListsItsDiskSharesHiddenOnesIncluded) {
    // A share mounted here beforehand must not hide the others.
    for (const char16_t* mounted : {u"", u"data$"}) {
        SCOPED_TRACE(platform::TextToUtf8(mounted));
        // Each pass starts with no share connected; the second pass connects the hidden data$
        // share first.
        platform::DisconnectAllShares();
        if (*mounted != 0) {
            ASSERT_EQ(platform::ConnectShare(u"127.0.0.1", mounted, nullptr), 0u);
        }
        bvxDirectory tree;
        bvxDirectoryEntry network = tree.AddPath(NetworkRoot(), 0);
        bvxDirectoryEntry computer =
            tree.InsertChild(&network, u"\\\\127.0.0.1", 0, platform::kAttrDirectory);
        ASSERT_EQ(tree.ListFolder(computer), 0u);
        std::vector<std::u16string> names;
        bvxDirectoryEntry share = computer;
        for (bool more = share.Down(); more; more = share.NextSibling()) {
            names.emplace_back(share.Name());
            EXPECT_TRUE(share.Flags() & bvxEntryFlag::Share);
            EXPECT_FALSE(share.Flags() & bvxEntryFlag::Unavailable);
        }
        std::sort(names.begin(), names.end());
        // Every disk share is listed, the hidden data$ included, and none is marked unavailable.
        EXPECT_EQ(names, (std::vector<std::u16string>{u"data", u"data$", u"priv"}));
    }
}

TEST_F(NetworkBranchWithServer, LoggingInAsksAgainOnRetryAndCancelEndsIt) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::u16string, std::u16string>> typed;
        int errorAnswer;
        bool nobodyToAsk;
        platform::ErrorCode expected;
        std::size_t prompts;
    };
    // A wrong password followed by a retry succeeds at the second prompt. A wrong password with no
    // retry ends in kErrorLogonFailure. An empty user cancels, and having nobody to prompt gives
    // kErrorAccessDenied.
    const Case cases[] = {
        {"wrong, retry, right", {{u"bvuser", u"wrong"}, {u"bvuser", u"Secret1"}}, 16, false, 0, 2},
        {"wrong, no retry", {{u"bvuser", u"wrong"}}, 4, false, platform::kErrorLogonFailure, 1},
        {"cancelled", {{u"", u""}}, 16, false, platform::kErrorCancelled, 1},
        {"nobody to ask", {}, 16, true, platform::kErrorAccessDenied, 1},
    };
    for (const Case& c : cases) {
        platform::DisconnectAllShares();
        bvxDirectory tree;
        Hooks hooks;
        hooks.typed = c.typed;
        hooks.errorAnswer = c.errorAnswer;
        hooks.nobodyToAsk = c.nobodyToAsk;
        hooks.Attach(tree);
        EXPECT_EQ(ConnectResource(tree, u"\\\\127.0.0.1\\priv\\deep\\x", bvxResourceKind::Share),
                  c.expected)
            << c.name;
        EXPECT_EQ(hooks.askedFor.size(), c.prompts) << c.name;
        for (const std::u16string& resource : hooks.askedFor) {
            EXPECT_EQ(resource, u"\\\\127.0.0.1\\priv") << c.name;
        }
    }
}

} // namespace
