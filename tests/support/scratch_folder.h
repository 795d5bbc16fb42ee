// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include "platform/drives.h"

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <string_view>

namespace testsupport {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bvtest-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            host_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // Read-only folders inside would stop the removal for non-root users.
        std::filesystem::permissions(host_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(host_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The host path of the folder, or of a name inside it.
    const std::string& Host() const { return host_; }
    std::string Host(std::string_view name) const { return host_ + "/" + std::string(name); }
    // The program path of the folder, or of a name inside it.
    std::u16string Path() const { return platform::FromHostPath(host_); }
    std::u16string Path(std::u16string_view name) const {
        return Path() + u"\\" + std::u16string(name);
    }

    // Writes a host file with the given content.
    void WriteFile(std::string_view name, std::string_view content) const {
        std::ofstream out(Host(name), std::ios::binary);
        out << content;
    }

private:
    std::string host_;
};

inline std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testsupport
