/*
 * These tests cover the settings registry the program keeps in store files. They check typed
 * values and keys under several roots, with names that match in any case, and the profile-setting
 * helpers layered on keys. They also check transactions, the recovery of damaged stores, hive
 * encoding, and saving, restoring and replacing keys. The fixture points BREVANOLITH_HOME at a
 * fresh temporary folder, so the store files and hive files of each test land there and are
 * removed afterwards. Forked children inherit that variable, so they share the parent's stores
 * through the same files.
 */
#include "platform/drives.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/text.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// Every test gets a settings folder of its own.
class RegistryTest : public ::testing::Test {
protected:
    // mkdtemp rewrites the trailing XXXXXX in place, so pattern ends up naming the folder it made.
    // A fatal assertion here stops the test before its body runs.
    void SetUp() override {
        char pattern[] = "/tmp/bv-registry-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ::setenv("BREVANOLITH_HOME", folder_.c_str(), 1);
    }
    // The variable is cleared before the folder goes, and remove_all takes the stores, hives and
    // kept-aside files with it.
    void TearDown() override {
        ::unsetenv("BREVANOLITH_HOME");
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
};

// Runs body in a child process and returns its exit status.
template <typename Body> pid_t Spawn(Body body) {
    // The child runs body and leaves through _exit with body's result, so the copied test process
    // never returns into gtest or runs its destructors. The parent gets the child's pid back.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body());
    }
    return pid;
}

// Blocks until the child ends and returns its exit code. A child that did not exit normally, such
// as one killed by a signal, gives 100, which keeps it apart from the bodies' own codes 0, 1 and
// 2.
int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

} // namespace

TEST_F(RegistryTest, ValuesRoundTripWithTheirTypes) {
    RegistryKey key;
    // Create makes every missing key along the path. Calls return 0 on success and an error code
    // otherwise.
    ASSERT_EQ(RegistryKey::Create(RegistryRoot::CurrentUser, u"Software\\Test\\Values", key), 0u);

    // The text holds non-ASCII letters, a backslash, quotes and an unpaired surrogate unit.
    // Reading it back equal at the QueryString check means the store keeps the UTF-16 units
    // exactly.
    const std::u16string text = u"Gr\u00fc\u00dfe \\ \"quoted\" \xd800 end";
    const std::vector<std::uint8_t> blob = {0, 1, 0, 255};
    ASSERT_EQ(key.SetString(u"Text", text), 0u);
    // The empty name is the key's default value. ValueNames lists it first, before the named
    // values.
    ASSERT_EQ(key.SetString(u"", u"default value"), 0u);
    ASSERT_EQ(key.SetDword(u"Dword", 0xfffffffeu), 0u);
    ASSERT_EQ(key.SetQword(u"Qword", 0x123456789abcdef0ull), 0u);
    ASSERT_EQ(key.SetBinary(u"Blob", blob), 0u);
    // An empty binary value still exists: querying it succeeds and gives an empty vector.
    ASSERT_EQ(key.SetBinary(u"Empty", {}), 0u);

    RegistryKey again;
    // Path and value names are looked up ignoring case, yet Path() at the end still returns the
    // spelling used at creation.
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::CurrentUser, u"SOFTWARE\\test\\VALUES", again), 0u);
    std::u16string readText;
    std::uint32_t dword = 0;
    std::uint64_t qword = 0;
    std::vector<std::uint8_t> readBlob;
    EXPECT_EQ(again.QueryString(u"text", readText), 0u);
    EXPECT_EQ(readText, text);
    EXPECT_EQ(again.QueryString(u"", readText), 0u);
    EXPECT_EQ(readText, u"default value");
    EXPECT_EQ(again.QueryDword(u"DWORD", dword), 0u);
    EXPECT_EQ(dword, 0xfffffffeu);
    EXPECT_EQ(again.QueryQword(u"Qword", qword), 0u);
    EXPECT_EQ(qword, 0x123456789abcdef0ull);
    // A Dword value read as a Qword is widened without sign extension: 0xfffffffe stays
    // 0xfffffffe.
    EXPECT_EQ(again.QueryQword(u"Dword", qword), 0u);
    EXPECT_EQ(qword, 0xfffffffeull);
    EXPECT_EQ(again.QueryBinary(u"Blob", readBlob), 0u);
    EXPECT_EQ(readBlob, blob);
    EXPECT_EQ(again.QueryBinary(u"Empty", readBlob), 0u);
    EXPECT_TRUE(readBlob.empty());

    // Wrong types and missing names.
    EXPECT_EQ(again.QueryDword(u"Text", dword), kErrorInvalidData);
    // A value of the wrong type gives kErrorInvalidData rather than being converted. A missing
    // name gives kErrorFileNotFound instead, so callers can tell the two apart.
    EXPECT_EQ(again.QueryString(u"Dword", readText), kErrorInvalidData);
    EXPECT_EQ(again.QueryString(u"Missing", readText), kErrorFileNotFound);

    // Writing under another case keeps one value, and its new type.
    ASSERT_EQ(again.SetDword(u"TEXT", 7), 0u);
    EXPECT_EQ(again.QueryDword(u"Text", dword), 0u);
    EXPECT_EQ(dword, 7u);
    std::vector<std::u16string> names;
    ASSERT_EQ(again.ValueNames(names), 0u);
    EXPECT_EQ(names,
              (std::vector<std::u16string>{u"", u"Blob", u"Dword", u"Empty", u"Qword", u"TEXT"}));
    std::u16string name;
    RegistryType type = RegistryType::None;
    // EnumValue uses the same order as ValueNames: index 0 is the default value, 1 is Blob and 2
    // is Dword.
    EXPECT_EQ(again.EnumValue(2, name, type), 0u);
    EXPECT_EQ(name, u"Dword");
    EXPECT_EQ(type, RegistryType::Dword);
    // Index 6 is one past the six values, so it reports that no items remain.
    EXPECT_EQ(again.EnumValue(6, name, type), kErrorNoMoreItems);

    // Deleting ignores case too; the second delete finds nothing.
    EXPECT_EQ(again.DeleteValue(u"blob"), 0u);
    EXPECT_EQ(again.DeleteValue(u"blob"), kErrorFileNotFound);
    EXPECT_EQ(again.Path(), u"Software\\Test\\Values");
}

TEST_F(RegistryTest, KeysCreateEnumerateAndDelete) {
    RegistryKey root;
    // An empty path opens the root itself.
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::CurrentUser, u"", root), 0u);
    RegistryKey key;
    bool created = false;
    // Missing intermediate keys are made as well. The created flag is false on the second call
    // because that path, which differs only in case, finds the existing key.
    ASSERT_EQ(root.CreateSubKey(u"A\\b\\C", key, &created), 0u);
    EXPECT_TRUE(created);
    ASSERT_EQ(root.CreateSubKey(u"a\\B\\c", key, &created), 0u);
    EXPECT_FALSE(created);
    ASSERT_EQ(root.CreateSubKey(u"A\\alpha", key), 0u);
    ASSERT_EQ(key.SetDword(u"x", 1), 0u);

    RegistryKey a;
    ASSERT_EQ(root.OpenSubKey(u"a", a), 0u);
    std::vector<std::u16string> names;
    ASSERT_EQ(a.SubKeyNames(names), 0u);
    // The subkey keeps its first spelling "b": creating it again as "B" does not rename it, unlike
    // the value write that renamed "Text". Names come back sorted.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"b"}));
    std::u16string name;
    EXPECT_EQ(a.EnumKey(1, name), 0u);
    EXPECT_EQ(name, u"b");
    EXPECT_EQ(a.EnumKey(2, name), kErrorNoMoreItems);

    RegistryKey missing;
    EXPECT_EQ(root.OpenSubKey(u"A\\nothing", missing), kErrorFileNotFound);
    EXPECT_FALSE(missing.IsOpen());
    // An empty path component between two backslashes is refused. So is a single name 256 units
    // long.
    EXPECT_EQ(root.OpenSubKey(u"A\\\\b", missing), kErrorInvalidParameter);
    EXPECT_EQ(root.CreateSubKey(std::u16string(256, u'k'), missing), kErrorInvalidParameter);

    // A key with subkeys is deleted only as a tree.
    EXPECT_EQ(a.DeleteSubKey(u"b"), kErrorAccessDenied);
    EXPECT_EQ(a.DeleteSubKey(u"b\\c"), 0u);
    EXPECT_EQ(a.DeleteSubKey(u"b"), 0u);
    EXPECT_EQ(a.DeleteTree(u"alpha"), 0u);
    EXPECT_EQ(a.SubKeyNames(names), 0u);
    EXPECT_TRUE(names.empty());

    // A key deleted under an open handle says so; a closed handle too.
    EXPECT_EQ(root.DeleteTree(u"A"), 0u);
    EXPECT_EQ(a.SetDword(u"x", 1), kErrorKeyDeleted);
    EXPECT_EQ(key.SubKeyNames(names), kErrorKeyDeleted);
    RegistryKey closed;
    // A handle that was never opened gives kErrorInvalidHandle, not a key error.
    EXPECT_EQ(closed.SetDword(u"x", 1), kErrorInvalidHandle);

    // The classes root lives inside the machine's store.
    RegistryKey classes;
    // A key made under ClassesRoot can be read through LocalMachine's Software\Classes in another
    // case. Path() stays relative to the root the handle was opened from.
    ASSERT_EQ(RegistryKey::Create(RegistryRoot::ClassesRoot, u".bu", classes), 0u);
    ASSERT_EQ(classes.SetString(u"", u"Brevanolith.Profile"), 0u);
    RegistryKey machine;
    EXPECT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Software\\Classes\\.BU", machine),
              0u);
    EXPECT_EQ(classes.Path(), u".bu");
    // CurrentUser and LocalMachine are kept in separate store files in the settings folder.
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/registry-user.db"));
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/registry-machine.db"));

    // Only the local computer can be reached: any other name gives kErrorBadNetpath, while an
    // empty name connects locally.
    EXPECT_EQ(ConnectRegistry(u"\\\\some-other-computer", RegistryRoot::LocalMachine, machine),
              kErrorBadNetpath);
    EXPECT_EQ(ConnectRegistry(u"", RegistryRoot::LocalMachine, machine), 0u);
}

TEST_F(RegistryTest, ApplicationSettings) {
    // Missing entries return the caller's default.
    EXPECT_EQ(GetProfileInt(u"General", u"Missing", 42), 42);
    EXPECT_EQ(GetProfileString(u"General", u"Missing", u"dflt"), u"dflt");
    ASSERT_TRUE(WriteProfileInt(u"General", u"Number", -5));
    ASSERT_TRUE(WriteProfileString(u"General", u"Digits", u"123abc"));
    ASSERT_TRUE(WriteProfileString(u"General", u"Word", u"abc"));
    ASSERT_TRUE(WriteProfileString(u"Other", u"Text", u"x"));
    // Section and entry names match in any case.
    EXPECT_EQ(GetProfileInt(u"general", u"number", 0), -5);
    // A string entry is read as its leading digits: "123abc" gives 123. "abc" has no digits, so
    // the default 9 comes back.
    EXPECT_EQ(GetProfileInt(u"General", u"Digits", 0), 123);
    EXPECT_EQ(GetProfileInt(u"General", u"Word", 9), 9);
    // An integer entry is not turned into text; the default is returned.
    EXPECT_EQ(GetProfileString(u"General", u"Number", u"not text"), u"not text");
    EXPECT_EQ(ProfileSectionNames(), (std::vector<std::u16string>{u"General", u"Other"}));

    RegistryKey key;
    // Each profile section is a key under CurrentUser Software\Brevanolith\Brevanolith, so the
    // plain key calls reach it.
    EXPECT_EQ(RegistryKey::Open(RegistryRoot::CurrentUser,
                                u"Software\\Brevanolith\\Brevanolith\\General", key),
              0u);

    EXPECT_TRUE(DeleteProfileEntry(u"General", u"Word"));
    EXPECT_TRUE(DeleteProfileSection(u"Other"));
    EXPECT_FALSE(ProfileSectionExists(u"Other"));
    EXPECT_TRUE(DeleteAllProfileSections());
    EXPECT_TRUE(ProfileSectionNames().empty());
    // Once every section is gone, the number falls back to the default 1.
    EXPECT_EQ(GetProfileInt(u"General", u"Number", 1), 1);
}

TEST_F(RegistryTest, TransactionKeepsOrDropsItsWrites) {
    {
        // While the transaction lives, profile writes on the CurrentUser store go into it. Leaving
        // the scope without Commit throws those writes away.
        RegistryTransaction transaction(RegistryRoot::CurrentUser);
        ASSERT_EQ(transaction.Status(), 0u);
        WriteProfileInt(u"T", u"Dropped", 1);
    }
    EXPECT_EQ(GetProfileInt(u"T", u"Dropped", 0), 0);
    {
        RegistryTransaction transaction(RegistryRoot::CurrentUser);
        WriteProfileInt(u"T", u"Kept", 1);
        EXPECT_EQ(transaction.Commit(), 0u);
    }
    EXPECT_EQ(GetProfileInt(u"T", u"Kept", 0), 1);
}

namespace {

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening for both input and output keeps the existing bytes, since the file is not truncated. The
// given bytes are overwritten at offset.
void WriteBytes(const std::string& path, std::size_t offset, const std::string& bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Today's local date as YYYYMMDD, for matching the date in the name of the kept-aside file.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

} // namespace

// A store that fails its check when it is opened is moved aside whole, its
// bytes untouched, and a fresh store with nothing in it takes its place. The
// recovery is reported once: the fresh store passes the next check.
TEST_F(RegistryTest, DamagedStoreIsKeptAsideAndReplacedByAFreshOne) {
    // Each case damages the store file after it has been closed. The damage function is a plain
    // function pointer, so the lambdas capture nothing.
    const struct {
        const char* name;
        void (*damage)(const std::string& path);
    } cases[] = {
        {"garbage over the header",
         [](const std::string& path) { WriteBytes(path, 0, std::string(100, 'G')); }},
        {"a damaged page in the middle",
         [](const std::string& path) {
             // Overwrites the middle 4096-byte page: a 40-page file, for example, gets page 20, at
             // offset 81920.
             const std::size_t pages = std::filesystem::file_size(path) / 4096;
             WriteBytes(path, pages / 2 * 4096, std::string(4096, '\xA5'));
         }},
        {"a truncated store",
         [](const std::string& path) {
             // Cuts the file to half its length.
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own subfolder, named 0, 1 or 2 by its index, so stores and kept-aside
        // files from earlier cases do not mix.
        const std::string home = folder_ + "/" + std::to_string(&c - cases);
        ::setenv("BREVANOLITH_HOME", home.c_str(), 1);
        const std::string store = home + "/registry-user.db";
        // Enough entries for the store to span many pages.
        for (int i = 0; i < 400; ++i) {
            ASSERT_TRUE(WriteProfileString(u"Old", AsciiToText("E" + std::to_string(i)),
                                           std::u16string(100, u'x')));
        }
        // Closing the stores leaves no -wal file behind, as the next line checks, so the damage
        // hits the only copy of the data.
        CloseRegistryStores();
        ASSERT_FALSE(std::filesystem::exists(store + "-wal"));
        c.damage(store);
        // The damaged bytes are saved first, so they can later be compared with the kept-aside
        // copy.
        const std::string damaged = ReadBytes(store);
        const std::size_t before = RegistryStoreRecoveries().size();

        // This write opens the damaged store, which triggers the recovery. The old section is
        // therefore gone, and exactly one new recovery is recorded.
        ASSERT_TRUE(WriteProfileInt(u"New", u"Value", 7));
        EXPECT_EQ(GetProfileInt(u"New", u"Value", 0), 7);
        EXPECT_FALSE(ProfileSectionExists(u"Old"));
        const std::vector<RegistryStoreRecovery> recoveries = RegistryStoreRecoveries();
        ASSERT_EQ(recoveries.size(), before + 1);
        const RegistryStoreRecovery& recovery = recoveries.back();
        EXPECT_EQ(recovery.store, store);
        EXPECT_EQ(std::filesystem::path(recovery.keptAs).parent_path(), home);
        // The kept-aside file lies beside the store and carries today's date in its name.
        EXPECT_NE(recovery.keptAs.find(Today()), std::string::npos) << recovery.keptAs;
        EXPECT_EQ(ReadBytes(recovery.keptAs), damaged);

        // Closing and reopening must find the fresh store sound, so the recovery count stays the
        // same and the kept file is left alone.
        CloseRegistryStores();
        EXPECT_EQ(GetProfileInt(u"New", u"Value", 0), 7);
        EXPECT_EQ(RegistryStoreRecoveries().size(), before + 1) << "a second report";
        EXPECT_EQ(ReadBytes(recovery.keptAs), damaged);
    }
}

// A store that cannot be opened at all is an error, and nothing is moved.
TEST_F(RegistryTest, StoreThatCannotBeOpenedIsAnError) {
    const std::string store = folder_ + "/registry-user.db";
    // A folder sitting where the store file should be cannot be opened. This gives kErrorCantopen
    // and is not treated as damage, so nothing is moved and no recovery is recorded.
    std::filesystem::create_directories(store + "/inside");
    const std::size_t before = RegistryStoreRecoveries().size();
    EXPECT_EQ(OpenRegistryStore(RegistryRoot::CurrentUser), kErrorCantopen);
    EXPECT_FALSE(WriteProfileInt(u"New", u"Value", 7));
    EXPECT_EQ(RegistryStoreRecoveries().size(), before);
    EXPECT_TRUE(std::filesystem::exists(store + "/inside"));
}

// Two processes that each read a counter and write it increased, many times
// over, end with every increment and every entry they wrote.
TEST_F(RegistryTest, TwoProcessesWritingLoseNothing) {
    constexpr int kRounds = 200;
    WriteProfileInt(u"Shared", u"Counter", 0); // the parent has a store open too
    // writer(id) makes the child's body. Each round reads the counter, writes it plus one and
    // writes its own entry, all in one transaction. It returns 1 if a transaction cannot start and
    // 2 if a write or commit fails.
    auto writer = [](int id) {
        return [id] {
            for (int i = 0; i < kRounds; ++i) {
                RegistryTransaction transaction(RegistryRoot::CurrentUser);
                if (transaction.Status() != 0) {
                    return 1;
                }
                // The far-off default makes a missing counter show as a wildly wrong total rather
                // than a plausible one.
                const int counter = GetProfileInt(u"Shared", u"Counter", -1000000);
                if (!WriteProfileInt(u"Shared", u"Counter", counter + 1) ||
                    !WriteProfileInt(u"Shared",
                                     u"P" + std::u16string(1, char16_t(u'0' + id)) + u"-" +
                                         AsciiToText(std::to_string(i)),
                                     i) ||
                    transaction.Commit() != 0) {
                    return 2;
                }
            }
            return 0;
        };
    };
    const pid_t first = Spawn(writer(1));
    const pid_t second = Spawn(writer(2));
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);
    // Two writers each add 200, so any lost update leaves the counter below 400. The entry count
    // is the counter plus 400 entries, which is 401.
    EXPECT_EQ(GetProfileInt(u"Shared", u"Counter", 0), 2 * kRounds);
    EXPECT_EQ(ProfileEntryNames(u"Shared").size(), 1u + 2 * kRounds);
}

// Runs without the fixture, because EncodeHive and DecodeHive work on memory only.
TEST(RegistryHive, EncodedTreesDecodeAndDamagedOnesAreRefused) {
    RegistryTree tree;
    tree.values.push_back({u"", RegistryType::String, {'a', 0, 0, 0}});
    tree.values.push_back({u"n\u00e4me", RegistryType::Binary, {}});
    RegistryTree sub;
    sub.name = u"Sub";
    sub.values.push_back({u"d", RegistryType::Dword, {1, 2, 3, 4}});
    sub.subkeys.push_back(RegistryTree{u"Deeper", {}, {}});
    tree.subkeys.push_back(sub);

    const std::vector<std::uint8_t> bytes = EncodeHive(tree);
    RegistryTree back;
    ASSERT_EQ(DecodeHive(bytes, back), 0u);
    // Re-encoding the decoded tree gives identical bytes, so decoding keeps everything the encoder
    // wrote.
    EXPECT_EQ(EncodeHive(back), bytes);
    ASSERT_EQ(back.subkeys.size(), 1u);
    EXPECT_EQ(back.subkeys[0].subkeys[0].name, u"Deeper");

    // Every shorter file, and one with bytes after its end, is not a hive.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + size);
        EXPECT_EQ(DecodeHive(cut, back), kErrorNotRegistryFile) << size;
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(DecodeHive(longer, back), kErrorNotRegistryFile);
    // A subkey name with a backslash would reach another key.
    RegistryTree bad;
    // The encoder writes the name as given; it is the decoder that refuses it.
    bad.subkeys.push_back(RegistryTree{u"a\\b", {}, {}});
    EXPECT_EQ(DecodeHive(EncodeHive(bad), back), kErrorNotRegistryFile);
}

TEST_F(RegistryTest, HiveFilesSaveRestoreAndReplaceAtTheNextStart) {
    RegistryKey source;
    ASSERT_EQ(RegistryKey::Create(RegistryRoot::LocalMachine, u"SOFTWARE\\Source", source), 0u);
    ASSERT_EQ(source.SetString(u"Name", u"saved"), 0u);
    RegistryKey deep;
    ASSERT_EQ(source.CreateSubKey(u"One\\Two", deep), 0u);
    ASSERT_EQ(deep.SetQword(u"q", 99), 0u);

    // Hive paths are given in the form the registry calls take, converted from the host path.
    const std::u16string hive = FromHostPath(folder_ + "/source.bur");
    ASSERT_EQ(source.SaveKey(hive), 0u);
    // SaveKey will not overwrite an existing file.
    EXPECT_EQ(source.SaveKey(hive), kErrorAlreadyExists);

    // Restoring replaces whatever the key held, at once.
    RegistryKey target;
    ASSERT_EQ(RegistryKey::Create(RegistryRoot::Users, u"Target", target), 0u);
    ASSERT_EQ(target.SetDword(u"old", 1), 0u);
    ASSERT_EQ(target.RestoreKey(hive), 0u);
    std::vector<std::u16string> names;
    ASSERT_EQ(target.ValueNames(names), 0u);
    // Only "Name" remains: restoring replaced the old value instead of merging with it.
    EXPECT_EQ(names, std::vector<std::u16string>{u"Name"});
    RegistryKey restoredDeep;
    ASSERT_EQ(target.OpenSubKey(u"one\\two", restoredDeep), 0u);
    std::uint64_t q = 0;
    EXPECT_EQ(restoredDeep.QueryQword(u"q", q), 0u);
    EXPECT_EQ(q, 99u);

    // Replacing waits for the next start; the old contents are kept aside.
    RegistryKey users;
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::Users, u"", users), 0u);
    ASSERT_EQ(source.SetString(u"Name", u"changed later"), 0u);
    const std::u16string newer = FromHostPath(folder_ + "/newer.bur");
    ASSERT_EQ(source.SaveKey(newer), 0u);
    const std::u16string old = FromHostPath(folder_ + "/old.sav");
    // The replacement is only recorded. The key's current contents are written to old.sav straight
    // away, while the target goes on reading "saved".
    ASSERT_EQ(ReplaceKey(users, u"Target", newer, old), 0u);
    std::u16string text;
    ASSERT_EQ(target.QueryString(u"Name", text), 0u);
    EXPECT_EQ(text, u"saved");
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/old.sav"));

    // Applying the pending replacements stands in for the next start. The handle already open on
    // Target then sees the new contents.
    ASSERT_EQ(ApplyPendingRegistryReplacements(), 0u);
    ASSERT_EQ(target.QueryString(u"Name", text), 0u);
    EXPECT_EQ(text, u"changed later");
    // Carried out once only.
    ASSERT_EQ(target.SetString(u"Name", u"edited"), 0u);
    ASSERT_EQ(ApplyPendingRegistryReplacements(), 0u);
    ASSERT_EQ(target.QueryString(u"Name", text), 0u);
    EXPECT_EQ(text, u"edited");

    // Files that are not hives are refused before anything changes.
    const std::string junk = folder_ + "/junk.bur";
    std::FILE* file = std::fopen(junk.c_str(), "w");
    std::fputs("not a hive", file);
    std::fclose(file);
    // Both calls check the file before changing anything, so the Name value is still readable
    // afterwards.
    EXPECT_EQ(target.RestoreKey(FromHostPath(junk)), kErrorNotRegistryFile);
    EXPECT_EQ(ReplaceKey(users, u"Target", FromHostPath(junk), FromHostPath(folder_ + "/x.sav")),
              kErrorNotRegistryFile);
    EXPECT_EQ(target.QueryString(u"Name", text), 0u);
    // A hive file that does not exist gives kErrorFileNotFound.
    EXPECT_EQ(target.RestoreKey(FromHostPath(folder_ + "/missing.bur")), kErrorFileNotFound);
}

// A key saved while another process writes the store is one state of it:
// values written together in one transaction are saved together, never
// some from before a commit and some from after it. The other process
// commits in the middle of every save, after the key's first value is read.
TEST_F(RegistryTest, ASavedKeyIsOneStateWhileAnotherProcessWrites) {
    constexpr int kValues = 40;
    constexpr int kSaves = 20;
    int ask[2];
    int committed[2];
    // The ask pipe carries the parent's requests to the writer. The committed pipe carries back 1
    // for a successful commit, or 0 before the writer gives up.
    ASSERT_EQ(::pipe(ask), 0);
    ASSERT_EQ(::pipe(committed), 0);
    // Sets every value to the round's number in one transaction: once at
    // once, then once for each byte asked, until the asking end is closed.
    const pid_t writer = Spawn([&] {
        ::close(ask[1]);
        ::close(committed[0]);
        RegistryKey key;
        if (RegistryKey::Create(RegistryRoot::LocalMachine, u"Software\\Set", key) != 0) {
            return 1;
        }
        char byte = 0;
        // Round 0 commits without being asked. Each later round needs one byte from the parent.
        // read returns 0 once the parent closes its end, which ends the loop and lets the writer
        // exit with 0.
        for (int round = 0; round == 0 || ::read(ask[0], &byte, 1) == 1; ++round) {
            const std::u16string value = AsciiToText(std::to_string(round));
            RegistryTransaction transaction(RegistryRoot::LocalMachine);
            for (int i = 0; i < kValues; ++i) {
                if (key.SetString(u"v" + AsciiToText(std::to_string(i)), value) != 0) {
                    return 1;
                }
            }
            // A failed commit is still reported, as 0, so the parent's read does not block
            // forever.
            const char done = transaction.Commit() == 0 ? 1 : 0;
            if (::write(committed[1], &done, 1) != 1 || done == 0) {
                return 1;
            }
        }
        return 0;
    });
    // If fork fails it returns -1, and the test stops here.
    ASSERT_GT(writer, 0);
    ::close(ask[0]);
    ::close(committed[1]);
    // These are static so that the hook lambda, which captures nothing, can still reach them.
    static int askFd;
    static int committedFd;
    static int commits;
    askFd = ask[1];
    committedFd = committed[0];
    commits = 0;
    char first = 0;
    // Waiting for round 0 makes sure the key exists with all 40 values before the first save
    // starts.
    ASSERT_EQ(::read(committedFd, &first, 1), 1);
    ASSERT_EQ(first, 1);
    // During each save's tree read, the hook asks the writer for another round and waits for its
    // confirmation. A commit counts only if the writer reports success.
    RegistryStore::whileReadingTree = [] {
        const char byte = 1;
        char done = 0;
        if (::write(askFd, &byte, 1) == 1 && ::read(committedFd, &done, 1) == 1 && done == 1) {
            ++commits;
        }
    };
    // The destructor clears the hook on every way out of the test, including failed ASSERTs, so
    // later code never writes to the closed pipes.
    struct Unhook {
        ~Unhook() { RegistryStore::whileReadingTree = nullptr; }
    } unhook;

    RegistryKey key;
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Software\\Set", key), 0u);
    std::set<std::vector<std::uint8_t>> states;
    for (int save = 0; save < kSaves; ++save) {
        SCOPED_TRACE(save);
        const std::string hive = folder_ + "/set" + std::to_string(save) + ".bur";
        ASSERT_EQ(key.SaveKey(FromHostPath(hive)), 0u);
        std::ifstream in(hive, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        RegistryTree tree;
        ASSERT_EQ(DecodeHive(bytes, tree), 0u);
        ASSERT_EQ(tree.values.size(), static_cast<std::size_t>(kValues));
        int torn = 0;
        for (const RegistryTreeValue& value : tree.values) {
            // Counts values whose data differs from the first value. Any count above zero means
            // the save mixed two rounds.
            torn += value.data != tree.values.front().data;
        }
        EXPECT_EQ(torn, 0) << "values of different transactions in one saved key";
        states.insert(tree.values.front().data);
    }
    ::close(askFd);
    ::close(committedFd);
    EXPECT_EQ(Wait(writer), 0);
    // Another state committed during each save, and each save saw the one
    // before it.
    EXPECT_EQ(commits, kSaves);
    EXPECT_EQ(states.size(), static_cast<std::size_t>(kSaves));
}

// A run deletes the hive files it restored before the program starts again,
// and a start may be killed while it replaces a key: the key is then either
// all old or all new, and the next start finishes the job.
TEST_F(RegistryTest, PendingReplacementOutlivesItsFileAndAKilledStart) {
    // The large value count makes applying take long enough for the kill to land partway through.
    constexpr int kValues = 2000;
    RegistryKey users;
    RegistryKey source;
    RegistryKey target;
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::Users, u"", users), 0u);
    ASSERT_EQ(RegistryKey::Create(RegistryRoot::Users, u"Source", source), 0u);
    ASSERT_EQ(RegistryKey::Create(RegistryRoot::Users, u"Target", target), 0u);
    {
        RegistryTransaction transaction(RegistryRoot::Users);
        for (int i = 0; i < kValues; ++i) {
            const std::u16string name = u"v" + AsciiToText(std::to_string(i));
            ASSERT_EQ(source.SetString(name, u"new"), 0u);
            ASSERT_EQ(target.SetString(name, u"old"), 0u);
        }
        ASSERT_EQ(transaction.Commit(), 0u);
    }
    const std::string hive = folder_ + "/new.bur";
    ASSERT_EQ(source.SaveKey(FromHostPath(hive)), 0u);
    // The hive is deleted right after the replacement is recorded. A later apply must therefore
    // work without the file.
    ASSERT_EQ(ReplaceKey(users, u"Target", FromHostPath(hive), FromHostPath(folder_ + "/new.sav")),
              0u);
    std::filesystem::remove(hive);

    // Returns how many values of Target read "new". It returns -1 when the key cannot be opened or
    // listed, or when it does not hold exactly 2000 values.
    auto countNew = [&] {
        RegistryKey key;
        std::vector<std::u16string> names;
        if (RegistryKey::Open(RegistryRoot::Users, u"Target", key) != 0 ||
            key.ValueNames(names) != 0) {
            return -1;
        }
        int count = 0;
        for (const std::u16string& name : names) {
            std::u16string value;
            count += key.QueryString(name, value) == 0 && value == u"new";
        }
        return names.size() == static_cast<std::size_t>(kValues) ? count : -1;
    };
    bool applied = false;
    // Up to 40 attempts, with the kill delayed by attempt times 5 ms: 0 ms first, then 5, 10, and
    // up to 195 ms.
    for (int attempt = 0; attempt < 40 && !applied; ++attempt) {
        // The child says when its stores are open; the kill then falls
        // further and further into its replacements.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = Spawn([&] {
            // The child signals only after its store is open, so the delay is measured from when
            // the apply can begin.
            OpenRegistryStore(RegistryRoot::Users);
            const char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            return static_cast<int>(ApplyPendingRegistryReplacements());
        });
        char byte = 0;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ::usleep(static_cast<useconds_t>(attempt * 5000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const int fresh = countNew();
        // After each kill, Target must read either all old (0) or all new (2000) values. The loop
        // stops once some child finished before it was killed.
        ASSERT_TRUE(fresh == 0 || fresh == kValues) << "half replaced: " << fresh;
        applied = fresh == kValues;
    }
    if (!applied) {
        // If no child got through, the parent finishes the replacement itself.
        ASSERT_EQ(ApplyPendingRegistryReplacements(), 0u);
    }
    EXPECT_EQ(countNew(), kValues);
}

// The folder of the saved hives is always this settings folder, even in a
// store that came from another computer; the product name is the host's.
TEST_F(RegistryTest, WindowsInformationNamesThisSettingsFolder) {
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Create(RegistryRoot::LocalMachine, kWindowsVersionKey, key), 0u);
    ASSERT_EQ(key.SetString(u"SystemRoot", u"C:\\home\\someone-else\\.config\\brevanolith"), 0u);
    ASSERT_EQ(key.SetString(u"ProductName", u"Kept"), 0u);
    // WriteWindowsInformation overwrites SystemRoot with this settings folder, in program path
    // form, and leaves an existing ProductName as it was.
    ASSERT_EQ(WriteWindowsInformation(), 0u);
    std::u16string value;
    ASSERT_EQ(key.QueryString(u"SystemRoot", value), 0u);
    EXPECT_EQ(value, FromHostPath(folder_));
    ASSERT_EQ(key.QueryString(u"ProductName", value), 0u);
    EXPECT_EQ(value, u"Kept");

    // Each pair gives os-release text and the product name expected from it. PRETTY_NAME wins over
    // NAME, and NAME is used alone when there is no PRETTY_NAME. Single quotes and backslash
    // escapes are undone, and text with neither field gives "Linux".
    const std::pair<const char*, const char16_t*> releases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         u"Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Fedora\n", u"Fedora"},
        {"PRETTY_NAME='Single \"quoted\"'\n", u"Single \"quoted\""},
        {"PRETTY_NAME=\"Esc\\\"aped\"\n", u"Esc\"aped"},
        {"ID=unknown\n", u"Linux"},
    };
    for (const auto& [text, name] : releases) {
        EXPECT_EQ(ProductNameFromOsRelease(text), name) << text;
    }
}
