// A crontab of the test's own: a small crontab program over a file of a
// scratch folder, named to the program by BREVANOLITH_CRONTAB, so tests
// never touch the real user's crontab.
#pragma once

#include "support/scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

class FakeCrontab {
public:
    explicit FakeCrontab(const ScratchFolder& scratch)
        : program_(scratch.Host("crontab-program")), file_(scratch.Host("crontab.txt")) {
        scratch.WriteFile(
            "crontab-program",
            "#!/bin/sh\n"
            "f='" +
                file_ +
                "'\n"
                "case \"$1\" in\n"
                "-l) [ -f \"$f\" ] && exec cat \"$f\"; echo \"no crontab for me\" >&2; "
                "exit 1;;\n"
                "-) cat > \"$f\".new && mv \"$f\".new \"$f\";;\n"
                "*) exit 2;;\n"
                "esac\n");
        std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
        ::setenv("BREVANOLITH_CRONTAB", program_.c_str(), 1);
    }
    ~FakeCrontab() { ::unsetenv("BREVANOLITH_CRONTAB"); }
    FakeCrontab(const FakeCrontab&) = delete;
    FakeCrontab& operator=(const FakeCrontab&) = delete;

    std::string Text() const { return ReadHostFile(file_); }
    void SetText(const std::string& text) const { std::ofstream(file_, std::ios::binary) << text; }
    const std::string& File() const { return file_; }

private:
    std::string program_;
    std::string file_;
};

} // namespace testsupport
