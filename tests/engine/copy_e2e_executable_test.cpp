// The program itself, run from the command line: a backup leaves a target
// equal to the source, a second run copies nothing, changes are copied
// exactly, a run killed half way is completed by the next one, and a full
// target volume loses nothing.
#include "copy_e2e_support.h"
#include "platform/text.h"
#include "support/scratch_folder.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

class CopyProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("BREVANOLITH_HOME", home_.Host().c_str(), 1);
        fs::create_directories(Source());
        fs::create_directories(Target());
    }
    void TearDown() override { ::unsetenv("BREVANOLITH_HOME"); }

    std::string Source() const { return files_.Host("src"); }
    std::string Target() const { return files_.Host("dst"); }
    std::string Copy() const { return Target() + "/src"; }

    std::vector<std::string> Arguments(const std::string& target, const char* mode) const {
        const std::u16string source = platform::FromHostPath(Source()) + u"\\*.*";
        std::vector<std::string> arguments = {BREVANOLITH_EXECUTABLE,
                                              "-s:" + platform::TextToUtf8(source), "-d:" + target,
                                              std::string("-run:") + mode};
        arguments.insert(arguments.end(), extra_.begin(), extra_.end());
        return arguments;
    }
    // Runs the program to its end: its exit status and what it printed.
    int Run(const std::string& target, std::string* output = nullptr) const {
        std::string command;
        for (const std::string& argument : Arguments(target, "min")) {
            command += "'" + argument + "' ";
        }
        command += "2>&1 </dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string text;
        char buffer[4096];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            text += buffer;
        }
        const int status = pipe != nullptr ? ::pclose(pipe) : -1;
        if (output != nullptr) {
            *output = text;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Starts the program without waiting for it.
    pid_t Start(const std::string& target) const {
        const std::vector<std::string> arguments = Arguments(target, "invisible");
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<char*> argv;
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return child;
    }

    testsupport::ScratchFolder home_;
    testsupport::ScratchFolder files_;
    std::vector<std::string> extra_;
};

bool Says(const std::string& output, const std::string& line) {
    return output.find(line) != std::string::npos;
}

} // namespace

TEST_F(CopyProgram, BackupThenNothingThenExactlyTheChanges) {
    const int files = copye2e::MakeTree(Source());
    std::string output;
    ASSERT_EQ(Run(Target(), &output), 0) << output;
    EXPECT_EQ(copye2e::Describe(copye2e::CompareTrees(Source(), Copy())), "");
    EXPECT_TRUE(Says(output, "New files: " + std::to_string(files) + " for")) << output;

    ASSERT_EQ(Run(Target(), &output), 0) << output;
    EXPECT_TRUE(Says(output, "Matching files: " + std::to_string(files) + " for")) << output;
    EXPECT_TRUE(Says(output, "Total files actually copied: 0 for 0 bytes")) << output;

    copye2e::WriteFile(Source() + "/folder/small.txt", "changed, and longer than before\n");
    copye2e::WriteFile(Source() + "/big.bin", copye2e::Bytes(5 * 1024 * 1024 + 123, 9));
    copye2e::WriteFile(Source() + "/folder/added.txt", "new");
    ASSERT_EQ(Run(Target(), &output), 0) << output;
    EXPECT_TRUE(Says(output, "New files: 1 for 3 bytes")) << output;
    EXPECT_TRUE(Says(output, "Updated files: 2 for")) << output;
    EXPECT_EQ(copye2e::Describe(copye2e::CompareTrees(Source(), Copy())), "");
}

// Killed with SIGKILL in the middle: the next run leaves the target equal
// to the source, with no piece of a copy left behind.
TEST_F(CopyProgram, ARunKilledHalfWayIsCompletedByTheNext) {
    for (int i = 0; i < 12; ++i) {
        copye2e::WriteFile(Source() + "/large" + std::to_string(i), copye2e::Bytes(16 << 20, i));
    }
    ASSERT_EQ(Run(Target()), 0);
    // Change them all, so that the next run replaces every copy.
    for (int i = 0; i < 12; ++i) {
        copye2e::WriteFile(Source() + "/large" + std::to_string(i),
                           copye2e::Bytes(16 << 20, 100 + i));
    }
    copye2e::WriteFile(Source() + "/new/one", copye2e::Bytes(24 << 20, 50));
    const pid_t child = Start(Target());
    // Wait until the run is copying, then kill it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool copying = false;
    while (!copying && std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(Copy(), error)) {
            copying |= entry.path().filename().string().ends_with(".bvcopy~");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!copying) {
        GTEST_SKIP() << "the run ended before it could be caught copying";
    }
    ASSERT_TRUE(WIFSIGNALED(status));

    std::string output;
    ASSERT_EQ(Run(Target(), &output), 0) << output;
    EXPECT_EQ(copye2e::Describe(copye2e::CompareTrees(Source(), Copy())), "");
}

// A target volume that fills up: the file that does not fit is reported and
// skipped (and the run stops), the files before it are whole, and once there
// is room the next run completes the backup.
TEST_F(CopyProgram, AFullTargetVolumeLosesNothing) {
    const std::string volume = files_.Host("small");
    fs::create_directories(volume);
    if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=24m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{volume};
    for (int i = 0; i < 5; ++i) {
        copye2e::WriteFile(Source() + "/part" + std::to_string(i), copye2e::Bytes(7 << 20, i));
    }
    std::string output;
    Run(volume, &output);
    const std::string copy = volume + "/src";
    int whole = 0;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "/part" + std::to_string(i);
        if (fs::exists(copy + name)) {
            EXPECT_EQ(copye2e::ReadFile(copy + name), copye2e::ReadFile(Source() + name)) << name;
            ++whole;
        }
    }
    EXPECT_GE(whole, 1);
    EXPECT_LT(whole, 5);
    // A full disk stops the run: nothing after it would fit either.
    EXPECT_TRUE(Says(output, "Couldn't write the target file (112)")) << output;
    EXPECT_TRUE(Says(output, "Skipped Files: 1 for")) << output;
    EXPECT_FALSE(fs::exists(copy + "/.part" + std::to_string(whole) + ".bvcopy~"));

    ASSERT_EQ(::mount("tmpfs", volume.c_str(), "tmpfs", MS_REMOUNT, "size=64m"), 0);
    ASSERT_EQ(Run(volume, &output), 0) << output;
    EXPECT_EQ(copye2e::Describe(copye2e::CompareTrees(Source(), copy)), "");
}

// A run whose log lies among its own sources copies every other file first
// and then the log, which ends with the records written before the copy.
TEST_F(CopyProgram, ARunWhoseLogLiesInItsSourcesCopiesTheLogLast) {
    copye2e::WriteFile(Source() + "/a.txt", "a");
    copye2e::WriteFile(Source() + "/b/c.txt", "c");
    extra_ = {"-logname:" + platform::TextToUtf8(platform::FromHostPath(Source() + "/run.bul"))};
    std::string output;
    ASSERT_EQ(Run(Target(), &output), 0) << output;
    EXPECT_FALSE(Says(output, "Couldn't")) << output;
    ASSERT_TRUE(fs::exists(Copy() + "/run.bul")) << output;
    EXPECT_EQ(copye2e::ReadFile(Copy() + "/a.txt"), "a");
    auto print = [](const std::string& path) {
        std::string text;
        const std::string command =
            std::string("'") + BREVANOLITH_EXECUTABLE + "' --print-log '" + path + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            text += buffer;
        }
        if (pipe != nullptr) {
            ::pclose(pipe);
        }
        return text;
    };
    const std::string copied = print(Copy() + "/run.bul");
    const std::string original = print(Source() + "/run.bul");
    EXPECT_TRUE(Says(copied, "Start of Brevanolith")) << copied;
    EXPECT_FALSE(Says(copied, "End of Brevanolith")) << copied;
    EXPECT_TRUE(Says(original, "End of Brevanolith")) << original;
}
