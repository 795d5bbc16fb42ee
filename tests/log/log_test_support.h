// Temporary folders and file bytes for the log tests.
#pragma once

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
