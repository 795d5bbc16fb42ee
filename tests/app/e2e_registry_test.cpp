// The registry through the program as its users run it: a backup carries the
// settings stores into the backup, a restore puts them back at the next
// start, and saving them never tears a store another process is writing.
#include "app/e2e_support.h"
#include "engine/registry_backup.h"
#include "fs/paths.h"
#include "platform/drives.h"
#include "platform/registry/registry.h"
#include "platform/text.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::RegistryKey;
using platform::RegistryRoot;

// Runs the program as separate processes against a settings folder under a scratch folder, and
// reads or writes the same registry stores from the test process in between through WithStores.
// Backups with registry options save numbered files into the backup. A restore leaves ".sav"
// copies of what it replaces, and the program applies the restored contents at its next start.
// Other cases cover the saved files being left out unless the settings folder is selected, and
// cleanup after failed or interrupted runs. They also cover refusing another computer's registry,
// rejecting a changed index, and keeping hives whole while a forked process commits transactions.
constexpr char16_t kSection[] = u"Registry Test";
// Machine key that SetSettings writes and MachineValue reads, so each check covers a machine store
// next to the user's profile string under kSection.
constexpr char16_t kMachineKey[] = u"Software\\RegistryTest";

class RegistryRuns : public ::testing::Test {
protected:
    // Every test starts with one file in the source, so every backup run has at least
    // source/file.txt to copy.
    void SetUp() override {
        fs::create_directories(Home());
        fs::create_directories(Source());
        std::ofstream(Source() + "/file.txt") << "data";
    }

    std::string Home() const { return scratch_.Host("home"); }
    std::string Source() const { return scratch_.Host("source"); }
    std::string Backup() const { return scratch_.Host("backup"); }
    // File written by --save-profile and later given to -b: and -r:, so backup and restore use the
    // same settings.
    std::string Profile() const { return scratch_.Host("registry.bu"); }

    // The name of a saved file of this computer.
    static std::string SavedName(int number, const char* extension = ".bur") {
        // The first character and the last four are dropped and the extension added. SavedName(2,
        // ".sav") and SavedName(2) therefore share a stem and differ only in extension, which lets
        // restore leftovers be matched to saved files.
        std::u16string name = RegistryFileName(u"", ComputerUncName(), number).substr(1);
        return platform::TextToUtf8(name.substr(0, name.size() - 4)) + extension;
    }

    // Works on the settings folder's stores from this process.
    template <typename Body> void WithStores(const std::string& home, Body body) {
        ::setenv("BREVANOLITH_HOME", home.c_str(), 1);
        // A failing ASSERT inside body only returns from the lambda, so the stores are still
        // closed and the variable still unset before the next program run opens the same folder.
        body();
        platform::CloseRegistryStores();
        ::unsetenv("BREVANOLITH_HOME");
    }

    // Return codes are ignored here; a missing key or value shows up as a mismatch in the caller's
    // comparison.
    static std::u16string MachineValue() {
        RegistryKey key;
        std::u16string value;
        RegistryKey::Open(RegistryRoot::LocalMachine, kMachineKey, key);
        key.QueryString(u"Value", value);
        return value;
    }
    // These ASSERTs end only this function on failure; gtest still records the test as failed.
    static void SetSettings(std::u16string_view user, std::u16string_view machine) {
        ASSERT_TRUE(platform::WriteProfileString(kSection, u"Colour", user));
        RegistryKey key;
        ASSERT_EQ(RegistryKey::Create(RegistryRoot::LocalMachine, kMachineKey, key), 0u);
        ASSERT_EQ(key.SetString(u"Value", machine), 0u);
    }

    // Files of a folder whose names hold the text.
    static std::vector<std::string> FilesWith(const std::string& folder, const std::string& text) {
        std::vector<std::string> found;
        // Recursive, and paths are kept relative to the folder, so files in subfolders come back
        // as "home/<name>". Only the file name is matched against the text.
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.find(text) != std::string::npos) {
                found.push_back(fs::relative(entry.path(), folder).string());
            }
        }
        // Sorted so the result can be compared with an expected vector regardless of directory
        // order.
        std::sort(found.begin(), found.end());
        return found;
    }

    // A saved hive's contents, read into a scratch store of their own.
    std::u16string ValueInHive(const std::string& hive, std::u16string_view keyPath,
                               std::u16string_view name) {
        std::u16string value;
        // A new numbered folder per call, so each hive is restored into empty stores that share
        // nothing with Home() or an earlier check.
        const std::string check = scratch_.Host("check-" + std::to_string(++checks_));
        fs::create_directories(check);
        WithStores(check, [&] {
            RegistryKey restored;
            RegistryKey::Create(RegistryRoot::Users, u"Check", restored);
            // The hive is loaded under Users\Check and keyPath is looked up below it. If the
            // restore fails, value stays empty.
            if (restored.RestoreKey(platform::FromHostPath(hive)) == 0) {
                RegistryKey key;
                restored.OpenSubKey(keyPath, key);
                key.QueryString(name, value);
            }
        });
        return value;
    }

    e2e::ProcessResult Brevanolith(const std::vector<std::string>& arguments) {
        // Each result carries status, out and err, which the tests print when an assertion fails.
        return e2e::Run(arguments, Home(), scratch_.Host());
    }

    testsupport::ScratchFolder scratch_;
    // Only ever incremented, which keeps the check folders' names unique within a test.
    int checks_ = 0;
};

} // namespace

TEST_F(RegistryRuns, BackupCarriesTheStoresAndRestoreBringsThemBackAtTheNextStart) {
    WithStores(Home(), [] {
        SetSettings(u"blue", u"before");
        RegistryKey hardware;
        ASSERT_EQ(RegistryKey::Create(RegistryRoot::LocalMachine, u"HARDWARE\\Devices", hardware),
                  0u);
    });
    // A first run leaves its history in the settings.
    ASSERT_EQ(Brevanolith({"-s:" + Source() + "/*.*", "-d:" + scratch_.Host("plain")}).status, 0);
    std::vector<std::u16string> history;
    // Entry names recorded by the first run; after the restore is applied, each must still be
    // listed.
    WithStores(Home(), [&] { history = platform::ProfileEntryNames(u"MetaLog"); });
    ASSERT_FALSE(history.empty());

    // Saves a profile rather than backing up directly; -b: then runs it, and -r: later restores
    // from the same profile.
    ASSERT_EQ(Brevanolith({"-s:" + Source() + "/*.*", "-d:" + Backup(), "-reg:br", "-warn:-z",
                           "--save-profile", Profile()})
                  .status,
              0);
    // Files a stopped machine left behind are in the way; they go.
    std::ofstream(Home() + "/BVReg001.bur") << "stale";
    // Stale files in the settings folder with the names a backup writes. After the backup, no
    // ".bur" may remain there.
    std::ofstream(Home() + "/" + SavedName(1)) << "stale";
    e2e::ProcessResult run = Brevanolith({"-b:" + Profile()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // File 0 is the index read below, and it lists two items, one per saved hive: items[0] is
    // Software and items[1] is under Users.
    const std::vector<std::string> saved{SavedName(0), SavedName(1), SavedName(2)};
    EXPECT_EQ(FilesWith(Backup(), "-Registry-"), saved);
    bvxRegistryRestoreInfo index;
    ASSERT_EQ(index.Read(platform::FromHostPath(Backup() + "/" + SavedName(0))), 0);
    ASSERT_EQ(index.Count(), 2u);
    EXPECT_TRUE(platform::EqualsNoCase(index.items[0].subKey, u"Software"));
    EXPECT_EQ(index.items[1].root, bvxRegistryRoot::Users);
    EXPECT_TRUE(fs::exists(Backup() + "/source/file.txt"));
    EXPECT_TRUE(FilesWith(Home(), ".bur").empty()) << "saved files were left in the source";

    // Values changed after the backup, so the restore's effect can be seen.
    WithStores(Home(), [] { SetSettings(u"red", u"after"); });
    // Unanswered, the question before a registry restore restores no key.
    const std::string asking = scratch_.Host("asking.bu");
    // Same backup but saved to a second profile; restoring with it must leave neither ".sav" nor
    // ".bur" files in the settings folder.
    ASSERT_EQ(Brevanolith({"-s:" + Source() + "/*.*", "-d:" + Backup(), "-reg:br", "-warn:z",
                           "--save-profile", asking})
                  .status,
              0);
    run = Brevanolith({"-r:" + asking});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(FilesWith(Home(), ".sav").empty());
    EXPECT_TRUE(FilesWith(Home(), ".bur").empty());

    // A restore with the first profile leaves ".sav" for saved files 1 and 2 and no ".bur" in the
    // settings folder.
    run = Brevanolith({"-r:" + Profile()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(FilesWith(Home(), ".bur").empty());
    EXPECT_EQ(FilesWith(Home(), ".sav"),
              (std::vector<std::string>{SavedName(1, ".sav"), SavedName(2, ".sav")}));
    // Nothing changes before the next start; the ".sav" files keep what the
    // restore replaced.
    WithStores(Home(), [] {
        EXPECT_EQ(platform::GetProfileString(kSection, u"Colour"), u"red");
        EXPECT_EQ(MachineValue(), u"after");
    });
    // File 1 held the machine Software hive, so RegistryTest is read directly below it. File 2
    // held the user hive, read at the application settings path plus kSection.
    EXPECT_EQ(ValueInHive(Home() + "/" + SavedName(1, ".sav"), u"RegistryTest", u"Value"),
              u"after");
    EXPECT_EQ(ValueInHive(Home() + "/" + SavedName(2, ".sav"),
                          platform::ApplicationSettingsPath() + u"\\" + kSection, u"Colour"),
              u"red");

    // The next start of the program, whatever it is started for.
    run = Brevanolith({"--print-profile", Profile()});
    ASSERT_EQ(run.status, 0) << run.err;
    WithStores(Home(), [&] {
        EXPECT_EQ(platform::GetProfileString(kSection, u"Colour"), u"blue");
        EXPECT_EQ(MachineValue(), u"before");
        const std::vector<std::u16string> now = platform::ProfileEntryNames(u"MetaLog");
        // Every entry recorded before the backup must survive the restore.
        for (const std::u16string& entry : history) {
            EXPECT_NE(std::find(now.begin(), now.end(), entry), now.end())
                << platform::TextToUtf8(entry);
        }
    });

    // Restoring again: the ".sav" files of the first restore give way to
    // the contents this one replaces.
    run = Brevanolith({"-r:" + Profile()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(ValueInHive(Home() + "/" + SavedName(2, ".sav"),
                          platform::ApplicationSettingsPath() + u"\\" + kSection, u"Colour"),
              u"blue");
}

TEST_F(RegistryRuns, WithWindowsOnlyWhenTheSettingsFolderIsSelected) {
    struct Case {
        const char* name;
        bool selectSettingsFolder;
    };
    // Each case writes to its own backup folder, so one case's files cannot satisfy the other's
    // check.
    for (const Case& c : {Case{"settings folder selected", true}, Case{"not selected", false}}) {
        SCOPED_TRACE(c.name);
        const std::string backup = Backup() + "-" + (c.selectSettingsFolder ? "with" : "without");
        std::vector<std::string> arguments{"-s:" + Source() + "/*.*", "-d:" + backup, "-reg:w",
                                           "-logname:" + scratch_.Host("with-windows.bul")};
        if (c.selectSettingsFolder) {
            // Selects the settings folder as a second source. Only then are the three saved files
            // in the backup, under "home/".
            arguments.push_back("-s+:" + Home() + "/*.*");
        }
        const e2e::ProcessResult run = Brevanolith(arguments);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::vector<std::string> saved = FilesWith(backup, "-Registry-");
        if (c.selectSettingsFolder) {
            EXPECT_EQ(saved,
                      (std::vector<std::string>{"home/" + SavedName(0), "home/" + SavedName(1),
                                                "home/" + SavedName(2)}));
        } else {
            EXPECT_TRUE(saved.empty());
        }
        // In both cases nothing is left in the settings folder itself.
        EXPECT_TRUE(FilesWith(Home(), ".bur").empty());
    }
}

TEST_F(RegistryRuns, RegistryBackupFileOpensNothing) {
    const std::string document = scratch_.Host("saved.bur");
    std::ofstream(document) << "BrevanolithRegistry";
    const e2e::ProcessResult run = Brevanolith({"-o:" + document});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "Registries can't be restored by opening a Brevanolith registry backup "
                       "file.\n\nA Backup profile must be created to restore the registry.\n");
}

// Another process writes two values in one transaction, over and over, while
// backups save the machine's keys: each saved hive holds a pair written
// together, and the writer loses no write.
TEST_F(RegistryRuns, HivesAreConsistentWhileAnotherProcessWrites) {
    // The child polls for this file to stop writing, then writes its commit count to the file at
    // last.
    const std::string stop = scratch_.Host("stop");
    const std::string last = scratch_.Host("last");
    // The stores exist before the writer and the runs race for them.
    WithStores(Home(), [] { SetSettings(u"blue", u"before"); });
    ::setenv("BREVANOLITH_HOME", Home().c_str(), 1);
    const pid_t writer = ::fork();
    // Child branch. _exit leaves without running gtest's or static teardown in the copy of the
    // test process, and exit code 1 marks any failed set or commit.
    if (writer == 0) {
        long written = 0;
        RegistryKey key;
        RegistryKey::Create(RegistryRoot::LocalMachine, u"Software\\Pair", key);
        while (!fs::exists(stop)) {
            const std::u16string value = platform::AsciiToText(std::to_string(written + 1));
            platform::RegistryTransaction transaction(RegistryRoot::LocalMachine);
            if (transaction.Status() != 0 || key.SetString(u"A", value) != 0 ||
                key.SetString(u"B", value) != 0 || transaction.Commit() != 0) {
                ::_exit(1);
            }
            ++written;
        }
        std::ofstream(last) << written;
        ::_exit(0);
    }
    ::unsetenv("BREVANOLITH_HOME");
    // Checked after unsetenv so the environment is restored even when fork failed.
    ASSERT_GT(writer, 0);

    std::vector<std::u16string> pairs;
    for (int n = 0; n < 3; ++n) {
        const std::string backup = Backup() + std::to_string(n);
        const e2e::ProcessResult run =
            Brevanolith({"-s:" + Source() + "/*.*", "-d:" + backup, "-reg:b"});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        bvxRegistryRestoreInfo index;
        ASSERT_EQ(index.Read(platform::FromHostPath(backup + "/" + SavedName(0))), 0);
        // Only the machine Software hive holds Pair. Its path is the backup folder plus the last
        // backslash-separated part of the file named in the index.
        for (const bvxRegistryRestoreInfoItem& item : index.items) {
            if (item.root != bvxRegistryRoot::LocalMachine ||
                !platform::EqualsNoCase(item.subKey, u"Software")) {
                continue;
            }
            const std::string hive =
                backup + "/" +
                platform::TextToUtf8(item.file.substr(item.file.find_last_of(u'\\') + 1));
            // A and B read from the same saved hive must be nonempty and equal; unequal values
            // would mean the save caught one transaction half written.
            const std::u16string a = ValueInHive(hive, u"Pair", u"A");
            EXPECT_FALSE(a.empty());
            EXPECT_EQ(a, ValueInHive(hive, u"Pair", u"B")) << "a torn pair in backup " << n;
            pairs.push_back(a);
        }
    }
    // One pair per backup. First and last differing shows the child committed between the first
    // and third backup.
    EXPECT_EQ(pairs.size(), 3u);
    ASSERT_FALSE(pairs.empty());
    EXPECT_NE(pairs.front(), pairs.back()) << "the writer was not writing during the backups";
    // Stopped only after all backups, so the writer ran through all of them. waitpid then requires
    // a clean exit 0.
    std::ofstream(stop) << "stop";
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::u16string written = platform::AsciiToText(testsupport::ReadHostFile(last));
    // The values left in the stores must equal the child's final count, so no commit was lost to
    // the backups.
    WithStores(Home(), [&] {
        RegistryKey key;
        std::u16string a;
        std::u16string b;
        ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, u"Software\\Pair", key), 0u);
        key.QueryString(u"A", a);
        key.QueryString(u"B", b);
        EXPECT_EQ(a, written);
        EXPECT_EQ(b, written);
    });
}

TEST_F(RegistryRuns, SavedFilesGoAfterAFailedOrAnInterruptedRun) {
    // A second source of the same name makes the run fail after the save.
    fs::create_directories(scratch_.Host("other/source"));
    const std::string log = scratch_.Host("failed.bul");
    e2e::ProcessResult run =
        Brevanolith({"-s:" + Source() + "/*.*", "-s+:" + scratch_.Host("other/source") + "/*.*",
                     "-d:" + Backup(), "-reg:b", "-logname:" + log});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string printed = Brevanolith({"--print-log", log}).out;
    EXPECT_NE(printed.find("was backed up"), std::string::npos) << printed;
    EXPECT_TRUE(FilesWith(Home(), ".bur").empty());

    // Enough files that the run is still at work when the interrupt comes.
    for (int folder = 0; folder < 20; ++folder) {
        const std::string path = Source() + "/many/" + std::to_string(folder);
        fs::create_directories(path);
        for (int file = 0; file < 1000; ++file) {
            std::ofstream(path + "/" + std::to_string(file)) << "x";
        }
    }
    e2e::Process process({"-s:" + Source() + "/*.*", "-d:" + Backup(), "-reg:b"}, Home(),
                         scratch_.Host());
    ASSERT_TRUE(process.Started());
    const std::string index = Home() + "/" + SavedName(0);
    // Polls every 500 microseconds, at most 20000 times, so about 10 seconds in all, until the
    // index file appears in the settings folder or the process ends.
    for (int i = 0; i < 20000 && !fs::exists(index) && !process.Ended(); ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_FALSE(process.Ended()) << "the run ended before it could be interrupted";
    // SIGINT while saved files may be in the settings folder. The run must end with status 3 and
    // leave no ".bur" behind.
    process.Signal(SIGINT);
    run = process.Wait(std::chrono::seconds(60));
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_TRUE(FilesWith(Home(), ".bur").empty());
}

// No remote registry answers here: another computer is refused with its
// message when every computer's registry is asked for, passed over quietly
// when only those with a selected Windows folder are; the files are copied.
TEST_F(RegistryRuns, AnotherComputersRegistryIsRefusedAndItsFilesAreCopied) {
    const std::string share = scratch_.Host("filer-media");
    fs::create_directories(share);
    std::ofstream(share + "/on-share.txt") << "share";
    WithStores(Home(), [&] {
        // Maps the share name to a local folder, so the run can copy the share's files while no
        // registry answers for that computer.
        platform::WriteProfileString(u"Shares", u"\\\\filer\\media", platform::Utf8ToText(share));
    });
    struct Case {
        const char* option;
        int status;
        bool refused;
    };
    // -reg:b fails with status 11 and both messages; -reg:w passes it over with status 0. Both
    // copy on-share.txt and save no registry files.
    for (const Case& c : {Case{"-reg:b", 11, true}, Case{"-reg:w", 0, false}}) {
        SCOPED_TRACE(c.option);
        const std::string backup = Backup() + c.option;
        const e2e::ProcessResult run =
            Brevanolith({"-s:\\\\filer\\media\\*.*", "-d:" + backup, c.option});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_EQ(testsupport::ReadHostFile(backup + "/media/on-share.txt"), "share");
        EXPECT_EQ(run.err.find("can't back up another computer's registry over the network") !=
                      std::string::npos,
                  c.refused)
            << run.err;
        EXPECT_EQ(run.err.find("The registry on \\\\filer was not backed up (10)") !=
                      std::string::npos,
                  c.refused)
            << run.err;
        EXPECT_TRUE(FilesWith(backup, "-Registry-").empty());
    }
}

// The index in a backup decides which files a restore writes and which keys
// it replaces: one that is damaged, or that names a file outside the
// settings folder, restores no key and writes nothing it names.
TEST_F(RegistryRuns, ChangedIndexInTheBackupRestoresNothing) {
    // Makes a real backup first, so every case below restores from a valid profile and only the
    // index text differs.
    WithStores(Home(), [] { SetSettings(u"blue", u"before"); });
    ASSERT_EQ(Brevanolith({"-s:" + Source() + "/*.*", "-d:" + Backup(), "-reg:br", "-warn:-z",
                           "--save-profile", Profile()})
                  .status,
              0);
    ASSERT_EQ(Brevanolith({"-b:" + Profile()}).status, 0);
    const std::string index = Backup() + "/" + SavedName(0);
    const std::string good = testsupport::ReadHostFile(index);
    ASSERT_FALSE(good.empty());
    const std::string outside = scratch_.Host("outside");
    fs::create_directories(outside);
    const std::u16string home = platform::FromHostPath(Home());
    const std::u16string hive = platform::Utf8ToText(SavedName(1));
    struct Case {
        const char* name;
        std::u16string text;
    };
    // Each case is a full index naming the settings folder. The faults are: two files but one key,
    // a file in another folder, "../" in the name, and a key below Software rather than Software
    // itself.
    const Case cases[] = {
        {"fewer keys than files", u"BrevanolithRegistry Computer=\"x\" Windows=\"" + home +
                                      u"\" Index=\"i\" Files=2 ; Key=HKEY_LOCAL_MACHINE "
                                      u"SubKey=\"Software\" File=\"" +
                                      home + u"\\" + hive + u"\";"},
        {"a file in another folder",
         u"BrevanolithRegistry Computer=\"x\" Windows=\"" + home +
             u"\" Index=\"i\" Files=1 ; Key=HKEY_LOCAL_MACHINE SubKey=\"Software\" File=\"" +
             platform::FromHostPath(outside) + u"\\" + hive + u"\";"},
        {"a file name with a slash",
         u"BrevanolithRegistry Computer=\"x\" Windows=\"" + home +
             u"\" Index=\"i\" Files=1 ; Key=HKEY_LOCAL_MACHINE SubKey=\"Software\" File=\"" + home +
             u"\\../outside/" + hive + u"\";"},
        {"a key below a subkey",
         u"BrevanolithRegistry Computer=\"x\" Windows=\"" + home +
             u"\" Index=\"i\" Files=1 ; Key=HKEY_LOCAL_MACHINE SubKey=\"Software\\RegistryTest\" "
             u"File=\"" +
             home + u"\\" + hive + u"\";"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index is truncated and overwritten with the case's text in UTF-8 before each
        // restore.
        std::ofstream(index, std::ios::binary | std::ios::trunc) << platform::TextToUtf8(c.text);
        const e2e::ProcessResult run = Brevanolith({"-r:" + Profile()});
        // Every case must fail and report invalid data without restoring anything. It must also
        // leave no ".sav" or ".bur" in the settings folder and nothing in the outside folder.
        EXPECT_NE(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.err.find("has invalid data in it"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("was restored"), std::string::npos) << run.err;
        EXPECT_TRUE(FilesWith(Home(), ".sav").empty());
        EXPECT_TRUE(FilesWith(Home(), ".bur").empty());
        EXPECT_TRUE(fs::is_empty(outside));
    }
}
