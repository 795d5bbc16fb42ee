/*
 * Runs the built program as a child process with --print-profile on profiles saved or hand-written
 * in a test home folder, and checks its exit status, its standard output and the error text it
 * writes. RunProgram builds a shell command that sets BREVANOLITH_HOME, sends standard error into
 * a file and reads standard output through a pipe. ReadFile then loads that error file. The cases
 * are a valid profile, a profile with no closing marker, a file of another kind, a missing file,
 * and texts that carry terminal control sequences.
 */
#include "profile/backup_profile.h"
#include "profile/profile_test_support.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

// status stays -1 when the pipe cannot be opened or the child did not exit normally, so any test
// expecting 0 fails in those cases.
struct Output {
    int status = -1;
    std::string out;
};

// Runs the program with BREVANOLITH_HOME in the test's folder.
Output RunProgram(const HomeFolder& home, const std::string& arguments,
                  const std::string& errFile) {
    // The home path, the executable and the error file are each wrapped in single quotes for the
    // shell, but arguments are passed as given, so callers quote their own paths. The 2>
    // redirection truncates errFile on every run, so ReadFile afterwards sees only that run's
    // errors.
    const std::string command = "BREVANOLITH_HOME='" + home.host() + "' '" +
                                BREVANOLITH_EXECUTABLE + "' " + arguments + " 2>'" + errFile + "'";
    Output output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    std::size_t count = 0;
    // fread returns 0 at end of output or on error; until then every chunk, up to 4096 bytes at a
    // time, is appended, so the child's whole standard output is kept.
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.out.append(buffer, count);
    }
    const int status = ::pclose(pipe);
    // pclose returns the wait status; a child ended by a signal reports -1 here, not its signal
    // number.
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(PrintProfile, PrintsTheWrittenTextAsUtf8AndReportsFailures) {
    HomeFolder home;
    bvxBackupProfile profile;
    profile.applyBuiltInDefaults();
    profile.comments = u"caf\u00E9";
    profile.setTarget(u"E:\\Ziel");
    ASSERT_EQ(profile.saveProfileFile(home.path(u"p.bu")).result, kProfileOk);
    const std::string errors = home.host() + "/stderr.txt";

    const Output printed = RunProgram(home, "--print-profile '" + home.host() + "/p.bu'", errors);
    EXPECT_EQ(printed.status, 0);
    // The comment was saved as UTF-16 text, and é must come out as its two UTF-8 bytes C3 A9 right
    // after the header line.
    EXPECT_TRUE(printed.out.starts_with("BrevanolithProfile;\n\tComments=\"caf\xC3\xA9\";\n"));
    EXPECT_NE(printed.out.find("Target=\"E:\\Ziel\"\n"), std::string::npos);
    EXPECT_TRUE(printed.out.ends_with("EndBrevanolithProfile;\n\n"));
    // The error file is rewritten by each run, so empty here means this run wrote nothing to
    // standard error.
    EXPECT_EQ(ReadFile(errors), "");

    // A profile cut short with no closing marker: printing still exits with 0 and prints what was
    // read, but warns on standard error.
    std::ofstream(home.host() + "/cut.bu") << "BrevanolithProfile;Pathnames=Absolute;";
    const Output warned = RunProgram(home, "--print-profile '" + home.host() + "/cut.bu'", errors);
    EXPECT_EQ(warned.status, 0);
    EXPECT_NE(warned.out.find("Pathnames=Absolute;"), std::string::npos);
    EXPECT_NE(ReadFile(errors).find("The end of the file was encountered before expected."),
              std::string::npos);

    // Text without the profile header: a nonzero status, nothing on standard output and an error
    // naming the file as not a profile.
    std::ofstream(home.host() + "/other.bu") << "Something else";
    const Output failed =
        RunProgram(home, "--print-profile '" + home.host() + "/other.bu'", errors);
    EXPECT_NE(failed.status, 0);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(ReadFile(errors).find("is not a Brevanolith backup profile."), std::string::npos);

    // A path that does not exist fails to open and gives a nonzero status.
    EXPECT_NE(RunProgram(home, "--print-profile '" + home.host() + "/missing.bu'", errors).status,
              0);
    EXPECT_NE(ReadFile(errors).find("Error opening backup profile"), std::string::npos);
}

// A profile's texts (comments, paths) reach the terminal without steering
// it: control characters and bidirectional controls are escaped, the tabs
// and line ends of the profile's own layout stay.
TEST(PrintProfile, TextsCannotSteerTheTerminal) {
    HomeFolder home;
    bvxBackupProfile profile;
    profile.applyBuiltInDefaults();
    // An escape sequence and a bidirectional override in the comment, and a bidirectional isolate
    // in the target path.
    profile.comments = u"\x1b[2Jbidi\u202Etxt.exe";
    profile.setTarget(u"E:\\x\u2066y");
    ASSERT_EQ(profile.saveProfileFile(home.path(u"p.bu")).result, kProfileOk);
    const Output printed =
        RunProgram(home, "--print-profile '" + home.host() + "/p.bu'", home.host() + "/stderr.txt");
    EXPECT_EQ(printed.status, 0);
    // Escapes are written per UTF-8 byte as \xNN: ESC becomes \x1b, and the override's three bytes
    // become \xe2\x80\xae, while the tab and line end of the layout stay raw.
    EXPECT_NE(printed.out.find("\tComments=\"\\x1b[2Jbidi\\xe2\\x80\\xaetxt.exe\";\n"),
              std::string::npos)
        << printed.out;
    EXPECT_NE(printed.out.find("Target=\"E:\\x\\xe2\\x81\\xa6y\"\n"), std::string::npos)
        << printed.out;
    // No raw ESC byte may survive anywhere in the output.
    EXPECT_EQ(printed.out.find('\x1b'), std::string::npos);
}
