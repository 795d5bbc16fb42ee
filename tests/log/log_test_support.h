// Temporary folders and file bytes for the log tests.
#pragma once

#include "log/log_file.h"
#include "platform/drives.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::random_device device;
        host_ = std::filesystem::temp_directory_path() /
                ("bvlog-" + std::to_string(device()) + "-" + std::to_string(device()));
        std::filesystem::create_directories(host_);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(host_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::filesystem::path Host(const std::string& name) const { return host_ / name; }
    // The program's path of a file in the folder.
    std::u16string Path(const std::string& name) const {
        return platform::FromHostPath(Host(name).string());
    }

private:
    std::filesystem::path host_;
};

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Every record of a log file, oldest first. A read error fails the test
// unless errors collects it; the records after it are still read.
inline std::vector<bvxLogEntry> ReadLogEntries(const std::u16string& path,
                                               std::vector<unsigned>* errors = nullptr) {
    bvxLogFile reader;
    std::vector<bvxLogEntry> entries;
    const auto opened = reader.OpenForReading(path);
    EXPECT_EQ(opened, 0u);
    if (opened != 0) {
        return entries;
    }
    // Bounded, so that a reader that never ends fails instead of hanging;
    // a log holds at most a little over a million records.
    for (int guard = 0; guard < 10000000; ++guard) {
        bvxLogEntry entry;
        const auto error = reader.ReadNext(entry);
        if (error == platform::kErrorHandleEof) {
            break;
        }
        if (error != 0) {
            if (errors) {
                errors->push_back(error);
            } else {
                ADD_FAILURE() << "read error " << error;
            }
            continue;
        }
        entries.push_back(entry);
    }
    return entries;
}
