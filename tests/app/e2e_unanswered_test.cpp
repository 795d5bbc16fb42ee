// A run nobody can answer keeps every target file it was told to ask about:
// a newer target, a read-only target and a read-only orphan stay as they
// are, count as skipped, and the log says why.
#include "app/e2e_support.h"
#include "platform/text.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// An hour after now, so that the target is newer than any source.
void MakeNewer(const std::string& path) {
    const struct utimbuf later = {::time(nullptr) + 3600, ::time(nullptr) + 3600};
    ::utime(path.c_str(), &later);
}

} // namespace

TEST(UnansweredQuestions, KeepTheTargetFiles) {
    struct Case {
        const char* name;
        const char* options; // what the user asked to be warned about
        // After the first backup: turns the copy of f into the file asked about.
        std::function<void(const std::string& source, const std::string& copy)> prepare;
        const char* kept; // the target's contents afterwards
    };
    const Case cases[] = {
        {"newer target", "-warn:n",
         [](const std::string&, const std::string& copy) {
             WriteFile(copy, "edited in the backup");
             MakeNewer(copy);
         },
         "edited in the backup"},
        {"read-only target", "-warn:r",
         [](const std::string& source, const std::string& copy) {
             WriteFile(source, "changed source");
             ::chmod(copy.c_str(), 0444);
         },
         "original"},
        {"read-only orphan", "-warn:r",
         [](const std::string& source, const std::string& copy) {
             fs::remove(source);
             ::chmod(copy.c_str(), 0444);
         },
         "original"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchFolder scratch;
        const std::string source = scratch.Host("data");
        const std::string copy = scratch.Host("backup") + "/data/f";
        WriteFile(source + "/f", "original");
        WriteFile(source + "/other", "keeps the folder");
        const std::vector<std::string> arguments = {
            "-s:" + platform::TextToUtf8(platform::FromHostPath(source)) + "\\*.*",
            "-d:" + scratch.Host("backup"), "-run:min", "-delete:minor",
            "-logname:" + scratch.Host("run.bul")};
        const std::string home = scratch.Host("home");
        ASSERT_EQ(e2e::Run(arguments, home, scratch.Host()).status, 0);
        c.prepare(source + "/f", copy);

        std::vector<std::string> warned = arguments;
        warned.push_back(c.options);
        const e2e::ProcessResult run = e2e::Run(warned, home, scratch.Host());
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(testsupport::ReadHostFile(copy), c.kept) << run.out;
        EXPECT_NE(run.out.find("Skipped Files: 1 for"), std::string::npos) << run.out;
        const e2e::ProcessResult log =
            e2e::Run({"--print-log", scratch.Host("run.bul")}, home, scratch.Host());
        EXPECT_NE(log.out.find("Nobody answered"), std::string::npos) << log.out;
    }
}
