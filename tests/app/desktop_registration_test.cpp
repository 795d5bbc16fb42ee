// Taking the program's registration away from the desktop leaves the user's
// own choices of default applications whole.
#include "app/desktop_registration.h"
#include "support/name_watch.h"
#include "support/scratch_folder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The desktop folders of a user of the test's own, for as long as it lives.
class DesktopHome {
public:
    DesktopHome() {
        fs::create_directories(Config());
        fs::create_directories(Data() + "/applications");
        ::setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
        ::setenv("XDG_DATA_HOME", Data().c_str(), 1);
    }
    ~DesktopHome() {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
    }
    std::string Config() const { return scratch_.Host("config"); }
    std::string Data() const { return scratch_.Host("data"); }
    std::string Host(const std::string& name) const { return scratch_.Host(name); }

private:
    testsupport::ScratchFolder scratch_;
};

struct Said {
    int status = -1;
    std::string text;
};

Said Unregister() {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&buffer, &size);
    Said said;
    said.status = UnregisterDesktop(out);
    std::fclose(out);
    said.text.assign(buffer, size);
    std::free(buffer);
    return said;
}

// The list of default applications is replaced whole, in one rename and
// with its permissions, keeping every other line; a link in its place is
// neither followed nor replaced, and the status says so.
TEST(DesktopRegistration, UnregisteringReplacesTheDefaultApplicationsListWhole) {
    DesktopHome home;
    const std::string others = "[Default Applications]\n"
                               "text/plain=org.gnome.TextEditor.desktop\n"
                               "image/png=org.gnome.Loupe.desktop;\n";
    const std::string list = home.Config() + "/mimeapps.list";
    {
        std::ofstream(list) << "[Default Applications]\n"
                               "text/plain=org.gnome.TextEditor.desktop\n"
                               "application/x-brevanolith-log=brevanolith.desktop;\n"
                               "image/png=org.gnome.Loupe.desktop;\n";
    }
    fs::permissions(list, fs::perms(0640));
    testsupport::NameWatch watch(home.Config(), "mimeapps.list");
    ASSERT_TRUE(watch.Watching());
    Said said = Unregister();
    EXPECT_EQ(said.status, 0) << said.text;
    EXPECT_NE(said.text.find(list + " (the program as default application)"), std::string::npos)
        << said.text;
    EXPECT_EQ(testsupport::ReadHostFile(list), others);
    EXPECT_EQ(fs::status(list).permissions(), fs::perms(0640));
    EXPECT_TRUE(watch.OnlyReplacedByRenames()) << watch.Story();

    // The other list is a link to a file elsewhere.
    const std::string elsewhere = home.Host("dotfiles-mimeapps.list");
    const std::string linked = "[Default Applications]\n"
                               "application/x-brevanolith-profile=brevanolith.desktop\n";
    { std::ofstream(elsewhere) << linked; }
    const std::string link = home.Data() + "/applications/mimeapps.list";
    fs::create_symlink(elsewhere, link);
    said = Unregister();
    EXPECT_EQ(said.status, 1) << said.text;
    EXPECT_NE(said.text.find(link + " could not be changed"), std::string::npos) << said.text;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testsupport::ReadHostFile(elsewhere), linked);
    for (const auto& entry : fs::directory_iterator(home.Data() + "/applications")) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".bvsave~"));
    }
}

} // namespace
