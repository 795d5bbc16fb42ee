/*
 * Checks the two-way translation between program paths (drive letters, UNC shares, backslashes,
 * UTF-16 text) and host paths. The fixture uses the environment to point D: at a scratch folder
 * and E: at a path that need not exist. TearDown clears that variable and the configured drive and
 * share lists, so no mapping carries into the next test. Table cases pair each input with the
 * expected error code and result. Later tests cover host-name escaping, case-insensitive lookup of
 * existing names, and parsing of the mount table.
 */
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/mount_table.h"
#include "platform/text.h"
#include "support/scratch_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <stdlib.h>
#include <sys/stat.h>

using namespace platform;

namespace {

// Sets BREVANOLITH_DRIVES for one test and clears the configured mappings.
class DriveMappingTest : public ::testing::Test {
protected:
    // The data folder is made before the variable names it. The trailing slash after it and the
    // lowercase e are both accepted: the cases below expect D: to give the folder without a slash,
    // and E:\x to work.
    void SetUp() override {
        std::filesystem::create_directories(folder.Host("data"));
        ::setenv("BREVANOLITH_DRIVES", ("D=" + folder.Host("data") + "/;e=/nonexistent").c_str(),
                 1);
    }
    // Resets the environment and the configured lists, so that drives or shares set by one test
    // are gone before the next one runs.
    void TearDown() override {
        ::unsetenv("BREVANOLITH_DRIVES");
        SetConfiguredDrives({});
        SetConfiguredShares({});
    }
    testsupport::ScratchFolder folder;
};

} // namespace

TEST_F(DriveMappingTest, ProgramPathsMapToHostPaths) {
    const std::string data = folder.Host("data");
    struct Case {
        std::u16string path;
        ErrorCode error;
        std::string host;
    };
    // Worked examples: in C:\a\.\b\..\c the dot is dropped and .. removes b, giving /a/c. A .. at
    // a drive's root stays at that root, for C: and D: alike. Q: has no mapping and gives
    // path-not-found, while a relative, rootless, drive-relative, server-only or empty path gives
    // bad-pathname. U+F03A comes out as ':' on the host, and U+DCFF comes out as the single byte
    // 0xFF.
    const Case cases[] = {
        {u"C:\\a\\b", 0, "/a/b"},
        {u"c:/a//b/", 0, "/a/b"},
        {u"C:\\", 0, "/"},
        {u"C:", 0, "/"},
        {u"\\\\?\\C:\\x\\y", 0, "/x/y"},
        {u"C:\\a\\.\\b\\..\\c", 0, "/a/c"},
        {u"C:\\..\\..\\etc", 0, "/etc"},
        {u"D:\\x", 0, data + "/x"},
        {u"d:\\", 0, data},
        {u"D:\\..\\..\\escape", 0, data + "/escape"}, // never above the drive's root
        {u"E:\\x", 0, "/nonexistent/x"},
        {u"Q:\\x", kErrorPathNotFound, ""},
        {u"relative\\x", kErrorBadPathname, ""},
        {u"\\rootless", kErrorBadPathname, ""},
        {u"C:relative", kErrorBadPathname, ""},
        {u"\\\\server", kErrorBadPathname, ""},
        {u"\\\\no-such-server\\share\\x", kErrorBadNetpath, ""},
        {u"C:\\a*b", kErrorInvalidName, ""},
        {u"C:\\a|b", kErrorInvalidName, ""},
        {u"C:\\a:b", kErrorInvalidName, ""},
        {u"", kErrorBadPathname, ""},
        {u"C:\\a\xF03A"
         u"b",
         0, "/a:b"}, // an escaped host character
        // A trailing dot or blank would be dropped by Windows: refused, never
        // taken for the name without it. The escaped form keeps it.
        {u"C:\\data\\backup.", kErrorInvalidName, ""},
        {u"C:\\data\\backup \\x", kErrorInvalidName, ""},
        {u"C:\\data\\...", kErrorInvalidName, ""},
        {u"C:\\data\\backup\xF02E", 0, "/data/backup."},
        {u"C:\\data\\backup\xF020\\x", 0, "/data/backup /x"},
        {u"C:\\data\\.hidden", 0, "/data/.hidden"},
        // Names beyond ASCII, whole or after an ASCII start, and a climb
        // back out of one.
        {u"C:\\ab\u00E9c\\d", 0,
         "/ab\xC3\xA9"
         "c/d"},
        {u"C:\\\u00E9\\x\\..\\y", 0, "/\xC3\xA9/y"},
        {u"C:\\x\\ab\u00E9\\..\\y", 0, "/x/y"},
        {u"C:\\a\xDCFF"
         u"b\\c",
         0,
         "/a\xFF"
         "b/c"},
    };
    for (const Case& c : cases) {
        // Seeded with a non-empty value. Only successful cases check the output, so what a failing
        // call leaves in host is not pinned down.
        std::string host = "unchanged";
        EXPECT_EQ(ToHostPath(c.path, host), c.error) << TextToUtf8(c.path);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.error == 0) {
            EXPECT_EQ(host, c.host) << TextToUtf8(c.path);
        }
    }
}

// The environment's D: beats the D: from settings, while F:, set only in settings, is used.
// ListDrives then gives C, D, E and F in letter order, and C: is present without any setting.
TEST_F(DriveMappingTest, SettingsDrivesYieldToTheEnvironment) {
    SetConfiguredDrives({{u'D', "/elsewhere"}, {u'F', "/srv/f/"}});
    std::string host;
    ASSERT_EQ(ToHostPath(u"D:\\x", host), 0u);
    EXPECT_EQ(host, folder.Host("data") + "/x");
    ASSERT_EQ(ToHostPath(u"F:\\x", host), 0u);
    EXPECT_EQ(host, "/srv/f/x");
    const std::vector<DriveMapping> drives = ListDrives();
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[0].letter, u'C');
    EXPECT_EQ(drives[1].letter, u'D');
    EXPECT_EQ(drives[2].letter, u'E');
    EXPECT_EQ(drives[3].letter, u'F');
}

TEST_F(DriveMappingTest, SharesFromSettingsMapBothWays) {
    SetConfiguredShares({{u"srv", u"Data", folder.Host("data"), ""}});
    std::string host;
    ASSERT_EQ(ToHostPath(u"\\\\SRV\\data\\f", host), 0u);
    EXPECT_EQ(host, folder.Host("data") + "/f");
    ASSERT_EQ(ToHostPath(u"\\\\?\\UNC\\srv\\Data\\f", host), 0u);
    EXPECT_EQ(host, folder.Host("data") + "/f");
    // A share root wins over a drive mapped to the same folder only when it is
    // longer; here D: and the share are the same folder, so the drive is kept.
    SetConfiguredShares({{u"srv", u"Data", folder.Host("data") + "/sub", ""}});
    // Worked example: data/sub/f lies under the share root data/sub, which is longer than D:'s
    // root, so it comes back as \\srv\Data\f in the share's configured case. data/f is outside sub
    // and stays on D:.
    EXPECT_EQ(FromHostPath(folder.Host("data") + "/sub/f"), u"\\\\srv\\Data\\f");
    EXPECT_EQ(FromHostPath(folder.Host("data") + "/f"), u"D:\\f");
}

TEST_F(DriveMappingTest, HostPathsBecomeProgramPaths) {
    const std::string data = folder.Host("data");
    struct Case {
        std::string host;
        std::u16string path;
    };
    // data + "x" shares only a string prefix with D:'s root, not a whole component, so it is not
    // put on D:. It is given instead as the scratch folder's own program path plus \datax. A ':',
    // a backslash or a trailing dot in a host name becomes a private-use character.
    const Case cases[] = {
        {"/", u"C:\\"},
        {"/a/b", u"C:\\a\\b"},
        {"/a//b/", u"C:\\a\\b"},
        {data, u"D:\\"},
        {data + "/x/y", u"D:\\x\\y"},
        {data + "x", platform::FromHostPath(folder.Host()) + u"\\datax"},
        {"/tmp/a:b", u"C:\\tmp\\a\xF03A"
                     u"b"},
        {"/tmp/back\\slash", u"C:\\tmp\\back\xF05C"
                             u"slash"},
        {"/tmp/backup./x", u"C:\\tmp\\backup\xF02E\\x"},
    };
    platform::ManyHostPaths atOnce;
    for (const Case& c : cases) {
        EXPECT_EQ(FromHostPath(c.host), c.path) << c.host;
        EXPECT_EQ(atOnce.FromHostPath(c.host), c.path) << c.host;
    }
    // Typed one at a time, or many in a row against the roots of the first.
    SetConfiguredShares({{u"srv", u"Data", data + "/shared", ""}});
    const std::u16string typedData = platform::HostToText(data);
    struct Typed {
        std::u16string typed;
        std::u16string path;
    };
    // Relative text is left as typed, and a leading slash becomes C:\. //srv/share is taken as UNC
    // although no such share is configured. Wildcards pass through unescaped, while a trailing dot
    // is escaped. typedData/shared/y goes to the share configured above rather than to D:, because
    // that root is longer.
    const Typed typed[] = {
        {u"relative", u"relative"},
        {u"/home/me", u"C:\\home\\me"},
        {u"//srv/share/x", u"\\\\srv\\share\\x"},
        {u"C:\\x", u"C:\\x"},
        {u"/tmp/x/*.*", u"C:\\tmp\\x\\*.*"},
        {u"/*.txt", u"C:\\*.txt"},
        {u"/data/backup.", u"C:\\data\\backup\xF02E"},
        {typedData + u"/x/*.*", u"D:\\x\\*.*"},
        {typedData + u"/shared/y", u"\\\\srv\\Data\\y"},
    };
    platform::ManyHostPaths many;
    for (const Typed& t : typed) {
        EXPECT_EQ(AcceptTypedPath(t.typed), t.path);
        EXPECT_EQ(many.AcceptTypedPath(t.typed), t.path);
    }
}

// Each name must come back unchanged from its text, and the text may hold no control character,
// backslash, colon, star or question mark. caf\xE9 is not valid UTF-8 yet still round-trips, while
// the valid UTF-8 form decodes to é.
TEST(HostNames, EveryHostNameRoundTrips) {
    const std::string names[] = {"plain",       "a:b",     "q?*",  "tab\there",
                                 "back\\slash", "caf\xE9", "<>|\""};
    for (const std::string& name : names) {
        const std::u16string text = HostNameToText(name);
        EXPECT_EQ(TextToHostName(text), name);
        for (char16_t c : text) {
            EXPECT_TRUE(c >= 0x20 && c != u'\\' && c != u':' && c != u'*' && c != u'?') << name;
        }
    }
    EXPECT_EQ(HostNameToText("plain name.txt"), u"plain name.txt");
    EXPECT_EQ(HostNameToText("caf\xC3\xA9"), u"caf\u00E9");
}

// Host names may already hold the characters the program uses for its own
// escapes (SMB servers with character mapping make them), and may end in a
// dot or a blank, which a Windows name drops. Each must stay a name of its
// own, and never end in a dot or blank once it is program text.
TEST(HostNames, NamesThatLookLikeTheProgramsOwnFormStayApart) {
    const std::string names[] = {
        "b*",
        "b\xEF\x80\xAA", // U+F02A, the program's form of '*'
        "x\x01",
        "x\xEF\x80\x81", // U+F001
        "backup",
        "backup.",
        "backup ",
        "backup\xEF\x80\xAE", // U+F02E
        "backup\xEF\x80\xA0", // U+F020
        "a..",
        "...",
        " ",
        "a.b c",
        "\xEF\x81\x81", // U+F041, not one of the program's escapes
        "\xEF\x80",     // a cut sequence
    };
    // Collects every text. If a second name gave an equal text, two host names would share one
    // program name, and the false result of insert catches that.
    std::set<std::u16string> texts;
    for (const std::string& name : names) {
        const std::u16string text = HostNameToText(name);
        EXPECT_EQ(TextToHostName(text), name) << name;
        EXPECT_TRUE(texts.insert(text).second) << name << " shares its text with another name";
        EXPECT_NE(text.back(), u'.') << name;
        EXPECT_NE(text.back(), u' ') << name;
    }
    // Names written in the program's form before keep their meaning.
    EXPECT_EQ(TextToHostName(u"b\xF02A"), "b*");
    EXPECT_EQ(TextToHostName(u"x\xF001"), "x\x01");
    EXPECT_EQ(TextToHostName(u"\xF041"), "\xEF\x81\x81");
    EXPECT_EQ(HostNameToText("\xEF\x81\x81"), u"\xF041");
    EXPECT_EQ(HostNameToText("a.b"), u"a.b");
}

// Each typed component is matched against the existing entries regardless of case, and the host
// path carries the names as they are stored.
TEST(CaseLookup, FindsAComponentWrittenInAnotherCase) {
    testsupport::ScratchFolder folder;
    std::filesystem::create_directories(folder.Host("Dir/Sub"));
    folder.WriteFile("Dir/Sub/File.txt", "x");
    std::string host;
    ASSERT_EQ(ToHostPath(folder.Path(u"DIR\\sub\\file.TXT"), host), 0u);
    EXPECT_EQ(host, folder.Host("Dir/Sub/File.txt"));
    // A name that exists nowhere keeps its case; the folders above are found.
    ASSERT_EQ(ToHostPath(folder.Path(u"dir\\SUB\\New.txt"), host), 0u);
    EXPECT_EQ(host, folder.Host("Dir/Sub/New.txt"));
}

TEST(CaseLookup, AnExactMatchWinsOverAnotherCase) {
    testsupport::ScratchFolder folder;
    folder.WriteFile("name.txt", "lower");
    folder.WriteFile("NAME.txt", "upper");
    std::string host;
    ASSERT_EQ(ToHostPath(folder.Path(u"NAME.txt"), host), 0u);
    EXPECT_EQ(host, folder.Host("NAME.txt"));
    ASSERT_EQ(ToHostPath(folder.Path(u"name.txt"), host), 0u);
    EXPECT_EQ(host, folder.Host("name.txt"));
}

TEST(MountTable, NetworkMountsBecomeShares) {
    const std::string text = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "40 22 0:50 / /mnt/office\\040files rw,relatime shared:9 - cifs "
                             "//FileSrv/Office rw,vers=3\n"
                             "41 22 0:51 / /mnt/deep rw - cifs //srv/share/sub/dir rw\n"
                             "42 22 0:52 / /mnt/nfs rw - nfs4 nas:/export/media rw\n"
                             "43 22 0:53 / /mnt/nfsroot rw - nfs nas:/ rw\n"
                             "44 22 0:54 / /mnt/fat rw - fuse.fusefat fusefat rw\n"
                             "garbage line\n";
    // \040 in a field decodes to a blank, and the garbage line is dropped, which leaves six
    // entries.
    const std::vector<MountEntry> table = ParseMountTable(text);
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[1].mountPoint, "/mnt/office files");
    EXPECT_EQ(table[1].fileSystem, "cifs");
    EXPECT_EQ(table[5].fileSystem, "fuse.fusefat");
    struct Case {
        std::size_t entry;
        bool isShare;
        std::u16string server;
        std::u16string share;
    };
    // Only a cifs source of exactly //server/share, or an NFS export with a path, becomes a share;
    // //srv/share/sub/dir and nas:/ do not. nas:/export/media gives server nas and share media,
    // its last component.
    const Case cases[] = {
        {0, false, u"", u""}, {1, true, u"FileSrv", u"Office"},
        {2, false, u"", u""}, {3, true, u"nas", u"media"},
        {4, false, u"", u""}, {5, false, u"", u""},
    };
    for (const Case& c : cases) {
        ShareMapping share;
        EXPECT_EQ(ShareOfMount(table[c.entry], share), c.isShare) << c.entry;
        if (c.isShare) {
            EXPECT_EQ(share.server, c.server);
            EXPECT_EQ(share.share, c.share);
            EXPECT_EQ(share.hostRoot, table[c.entry].mountPoint);
        }
    }
    // With 44, the number in the first field of the /mnt/fat line, that entry is found whatever
    // the path. With 0, the longest mount point that is a whole-component prefix wins, so
    // /mnt/nfsx falls to /.
    EXPECT_EQ(FindMount(table, 44, "/anything")->mountPoint, "/mnt/fat");
    EXPECT_EQ(FindMount(table, 0, "/mnt/nfs/x/y")->mountPoint, "/mnt/nfs");
    EXPECT_EQ(FindMount(table, 0, "/mnt/nfsx")->mountPoint, "/");
}

// Fifty files exist before the first lookup. Each name added afterwards must be found at once in
// another case. After File7 is removed, FILE7 must resolve as typed, so no earlier listing may
// hide a change.
TEST(CaseLookup, SeesNamesAddedAfterAnEarlierLookup) {
    testsupport::ScratchFolder folder;
    for (int i = 0; i < 50; ++i) {
        folder.WriteFile("File" + std::to_string(i), "");
    }
    std::string host;
    ASSERT_EQ(ToHostPath(folder.Path(u"FILE7"), host), 0u);
    EXPECT_EQ(host, folder.Host("File7"));
    for (int i = 0; i < 20; ++i) {
        const std::string name = "Added" + std::to_string(i);
        folder.WriteFile(name, "");
        ASSERT_EQ(ToHostPath(folder.Path(HostToText("ADDED" + std::to_string(i))), host), 0u);
        EXPECT_EQ(host, folder.Host(name));
    }
    std::filesystem::remove(folder.Host("File7"));
    ASSERT_EQ(ToHostPath(folder.Path(u"FILE7"), host), 0u);
    EXPECT_EQ(host, folder.Host("FILE7")); // gone: the name stays as written
}
