// A temporary folder that is also the program's home for settings, so tests
// never touch the user's own settings or files.
#pragma once

#include "platform/drives.h"
#include "platform/text.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class HomeFolder {
public:
    HomeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bvprofileXXXXXX").string();
        host_ = ::mkdtemp(pattern.data());
        previous_ = std::getenv("BREVANOLITH_HOME") ? std::getenv("BREVANOLITH_HOME") : "";
        hadPrevious_ = std::getenv("BREVANOLITH_HOME") != nullptr;
        ::setenv("BREVANOLITH_HOME", host_.c_str(), 1);
    }
    ~HomeFolder() {
        if (hadPrevious_) {
            ::setenv("BREVANOLITH_HOME", previous_.c_str(), 1);
        } else {
            ::unsetenv("BREVANOLITH_HOME");
        }
        std::error_code ignored;
        std::filesystem::remove_all(host_, ignored);
    }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

    const std::string& host() const { return host_; }
    // The folder in the program's path form.
    std::u16string path() const { return platform::FromHostPath(host_); }
    std::u16string path(std::u16string_view name) const {
        return path() + u"\\" + std::u16string(name);
    }

private:
    std::string host_;
    std::string previous_;
    bool hadPrevious_ = false;
};
