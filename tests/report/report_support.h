// Report runs for tests: a profile over a source and a target folder in a
// scratch folder, run to its end by the real engine with the real log and
// the report writers, with the log's entries kept for reading.
#pragma once

#include "engine/engine.h"
#include "engine/run_log.h"
#include "fs/formatting.h"
#include "log/log.h"
#include "platform/drives.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "report/report_writers.h"
#include "support/scratch_folder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace reporttest {

namespace fs = std::filesystem;

struct Entry {
    std::u16string message;
    int level = 0;
    int type = 0;
    std::u16string source;
    std::u16string target;
};

class EntryCollector : public bvxRunOwner {
public:
    bool CanAsk() const override { return false; }
    void EntryLogged(const bvxLogEntry& entry, std::u16string_view) override {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({std::u16string(entry.message), entry.level, entry.type,
                            std::u16string(entry.sourcePath), std::u16string(entry.targetPath)});
    }
    std::vector<Entry> Entries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

struct ReportRun {
    bvxEngineStatus status;
    std::vector<Entry> entries;
};

// A UTF-16LE report file as UTF-8, its byte-order mark checked and removed.
inline std::string ReadTextReport(const std::string& host) {
    const std::string bytes = testsupport::ReadHostFile(host);
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') {
        ADD_FAILURE() << "no byte-order mark in " << host;
        return {};
    }
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return platform::TextToUtf8(text);
}

// The times of the run stand still in the expected texts.
inline std::string WithoutRunTimes(std::string text) {
    text = std::regex_replace(text, std::regex("Report created on [^\\r\\n<]*\\."),
                              "Report created on TIME.");
    return std::regex_replace(text, std::regex("Elapsed time: [^\\r\\n]*\\."),
                              "Elapsed time: ELAPSED.");
}

inline void SetTime(const std::string& host, std::int64_t unixSeconds) {
    fs::last_write_time(host, fs::file_time_type::clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(unixSeconds))));
}

inline void WriteFile(const std::string& host, const std::string& content,
                      std::int64_t unixSeconds = 1700000000) {
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << content;
    SetTime(host, unixSeconds);
}

// The lines that show the folders from the root down to host (exclusive),
// each one level deeper, as the reports write a tree's ancestors.
inline std::string AncestorLines(const std::string& host, const std::string& lineEnd = "\r\n") {
    std::string lines = "/" + lineEnd;
    std::string indentation = ". ";
    const fs::path path(host);
    const fs::path parent = path.parent_path();
    for (const fs::path& part : parent.relative_path()) {
        lines += indentation + part.string() + lineEnd;
        indentation += ". ";
    }
    return lines;
}

// Dates and numbers as the C locale writes them, whatever the machine's: the
// reports are compared with literal text. Set before anything in the test
// program formats one.
inline const bool kLocaleSet = ::setenv("LC_ALL", "C.UTF-8", 1) == 0;

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kLocaleSet);
        ::setenv("BREVANOLITH_HOME", home_.Host().c_str(), 1);
        RegisterReportWriters();
        SetShowTimesInUtc(true);
        profile_.title = u"report test";
        profile_.backupOptions.UIMode = bvxCopyOptions::Invisible;
        profile_.backupOptions.Log = platform::FromHostPath(files_.Host("run.bul"));
        profile_.runMode = bvxBackupProfile::RunReport;
        fs::create_directories(Target());
        profile_.setTarget(platform::FromHostPath(Target()));
    }
    void TearDown() override {
        SetShowTimesInUtc(false);
        ::unsetenv("BREVANOLITH_HOME");
    }

    std::string Source(const std::string& name = "src") const { return files_.Host(name); }
    std::string Target() const { return files_.Host("tgt"); }
    void Select(const std::string& host) {
        profile_.backupItems.addChecked(platform::FromHostPath(host), true, true);
    }
    void Report(int type, int output, const std::string& reportName, bool differences = false) {
        profile_.reportOptions.Type = type;
        profile_.reportOptions.Output = output;
        profile_.reportOptions.JustShowDifferences = differences;
        profile_.reportOptions.Pathname =
            reportName.empty() ? u"" : platform::FromHostPath(files_.Host(reportName));
    }

    ReportRun RunReport() {
        EntryCollector collector;
        ReportRun result;
        std::unique_ptr<bvxBrevanolithEngine> engine =
            bvxBrevanolithEngineForCaller::StartEngine(&collector, profile_);
        EXPECT_TRUE(engine);
        if (engine) {
            engine->WaitForEnd(std::chrono::seconds(300));
            result.status = engine->Caller().GetStatus();
        }
        result.entries = collector.Entries();
        return result;
    }

    testsupport::ScratchFolder home_;
    testsupport::ScratchFolder files_;
    bvxBackupProfile profile_;
};

} // namespace reporttest
