/*
 * Checks the path helpers against fixed inputs and their expected results. The areas covered are
 * long-path prefixing, volume roots, syntax checking with normal form, numbered free file names,
 * computer names, local folders mapped to Samba shares, and marked folder names. Three tests loop
 * over a case table and stream the input into each expectation, so a failure names its case.
 * UniqueFileName works against a scratch folder on disk. MarkedPaths sets and clears the windir
 * environment variable, so its result depends on the process environment.
 */
#include "fs/paths.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

using platform::TextToUtf8;

TEST(LongPathName, PrefixFromTheClassicLimitOn) {
    // drive247 is 3 + 244 = 247 characters and comes back unchanged. drive248 is 3 + 245 = 248
    // characters and gets the prefix, so the limit under test lies between the two.
    const std::u16string drive247 = u"C:\\" + std::u16string(244, u'a');
    const std::u16string drive248 = u"C:\\" + std::u16string(245, u'a');
    // The share part is 12 characters, so this is 248 as well; a UNC path takes the UNC form of
    // the prefix instead.
    const std::u16string unc248 = u"\\\\srv\\share\\" + std::u16string(236, u'b');
    // A path that already carries the prefix must not be prefixed a second time.
    const std::u16string prefixed = u"\\\\?\\" + drive248;
    struct Case {
        std::u16string path;
        std::u16string expected;
    };
    const Case cases[] = {
        {drive247, drive247},
        {drive248, u"\\\\?\\" + drive248},
        {unc248, u"\\\\?\\UNC\\srv\\share\\" + std::u16string(236, u'b')},
        {prefixed, prefixed},
        {u"C:\\short", u"C:\\short"},
    };
    for (const Case& c : cases) {
        std::u16string scratch;
        // The length is streamed so that a failure shows which side of the limit went wrong.
        EXPECT_EQ(LongPathName(c.path, scratch), c.expected) << c.path.size();
    }
    std::u16string scratch;
    // The pointer overload maps a null input to null.
    EXPECT_EQ(LongPathName(static_cast<const char16_t*>(nullptr), scratch), nullptr);
}

TEST(VolumeRootOf, DrivesAndShares) {
    // A share root and a lone drive letter both come back with a trailing separator, and a deeper
    // path is cut back to its root.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"\\\\srv\\share", u"\\\\srv\\share\\"},
        {u"\\\\srv\\share\\dir\\f", u"\\\\srv\\share\\"},
        {u"D:\\a\\b", u"D:\\"},
        {u"C:", u"C:\\"},
    };
    for (const auto& [path, root] : cases) {
        EXPECT_EQ(VolumeRootOf(path), root) << TextToUtf8(path);
    }
}

TEST(NormalizePath, SyntaxCheckAndNormalForm) {
    struct Case {
        std::u16string text;
        int mode;
        // read is the number of characters accepted, or -1 for invalid text, in which case normal
        // must come back empty.
        int read; // -1: invalid
        std::u16string normal;
    };
    // Traced examples: "c:\\data\\" reads all 8 characters, upper-cases the drive letter and drops
    // the trailing separator. "C:\\dir\\*.txt" stops after the 7 characters of "C:\\dir\\", before
    // the wildcard name. "C:\\" plus 255 characters reads 258 and is valid, while 256 characters
    // is invalid.
    const Case cases[] = {
        {u"c:\\data\\", 0, 8, u"C:\\data"},
        {u"C:\\", 0, 3, u"C:"},
        {u"C:\\WINDOWS\\System32", 0, 19, u"C:\\WINDOWS\\System32"}, // case kept
        {u"\\\\SRV\\SHARE", 0, 11, u"\\\\SRV\\SHARE"},
        {u"  C:\\dir \\ file.txt ", 0, 20, u"C:\\dir\\file.txt"},
        {u"C:\\dir\\*.txt", 0, 7, u"C:\\dir"},
        {u"C:/dir/sub", 0, 10, u"C:\\dir\\sub"},
        {u"\\\\?\\C:\\x", 0, 8, u"\\\\?\\C:\\x"},
        {u"\\\\?\\C:\\x", kPathWithoutPrefix, 8, u"C:\\x"},
        {u"\\\\?\\UNC\\srv\\sh", 0, 14, u"\\\\?\\UNC\\srv\\sh"},
        {u"relative\\name", 0, 13, u"relative\\name"},
        {u"relative\\name", kPathMustBeAbsolute, -1, u""},
        {u"name.txt", kPathSingleName, 8, u"name.txt"},
        {u"dir\\name.txt", kPathSingleName, -1, u""},
        {u"C:\\a\\\\b", 0, -1, u""},
        {u"C:\\a<b", 0, -1, u""},
        {u"C:\\a|b", 0, -1, u""},
        {u"C:\\a\"b", 0, -1, u""},
        {u"C:\\a*b\\c", 0, -1, u""},
        {u":x", 0, -1, u""},
        {u"\\\\srv\\C:", 0, -1, u""},
        {u"C:\\" + std::u16string(256, u'n'), 0, -1, u""},
        {u"C:\\" + std::u16string(255, u'n'), 0, 258, u"C:\\" + std::u16string(255, u'n')},
    };
    for (const Case& c : cases) {
        // normal starts as "junk" so the invalid cases prove the output is cleared, not merely
        // left alone.
        std::u16string normal = u"junk";
        EXPECT_EQ(NormalizePath(c.text, c.mode, normal), c.read) << TextToUtf8(c.text);
        EXPECT_EQ(normal, c.normal) << TextToUtf8(c.text);
        // IsValidPath must agree with NormalizePath for every mode.
        EXPECT_EQ(IsValidPath(c.text, c.mode), c.read >= 0) << TextToUtf8(c.text);
    }
}

// log[1] and log[2] exist, so a count starting at 0 lands on 3. A start of 7 is free already and
// stays 7.
TEST(UniqueFileName, CountsUpToTheFirstFreeName) {
    testsupport::ScratchFolder folder;
    folder.WriteFile("log[1].txt", "");
    folder.WriteFile("log[2].txt", "");
    int number = 0;
    std::u16string found;
    ASSERT_TRUE(UniqueFileName(folder.Path(u"log.txt"), number, &found));
    EXPECT_EQ(number, 3);
    EXPECT_EQ(found, folder.Path(u"log[3].txt"));
    number = 7;
    ASSERT_TRUE(UniqueFileName(folder.Path(u"log.txt"), number, &found));
    EXPECT_EQ(number, 7);
    // No dot after the last separator: no extension.
    number = 1;
    // The dot in "dir.d" lies before the last separator, so the number goes at the very end.
    ASSERT_TRUE(UniqueFileName(folder.Path(u"dir.d\\noext"), number, &found));
    EXPECT_EQ(found, folder.Path(u"dir.d\\noext[1]"));
    number = 1001;
    // A start of 1001 makes the search fail.
    EXPECT_FALSE(UniqueFileName(folder.Path(u"log.txt"), number));
}

TEST(Names, ComputerAndCapitalization) {
    // The two backslashes are added only when missing; with no argument, the local computer name
    // is used.
    EXPECT_EQ(ComputerUncName(u"host"), u"\\\\host");
    EXPECT_EQ(ComputerUncName(u"\\\\host"), u"\\\\host");
    EXPECT_EQ(ComputerUncName(), u"\\\\" + platform::ComputerName());
    std::u16string name = u"FILESERVER";
    CapitalizeName(name);
    EXPECT_EQ(name, u"Fileserver");
}

TEST(UniversalNameOf, LocalSharesFromTheSambaConfiguration) {
    // Only Data and Deep survive. global, printers, the printable share and homes, which has no
    // path, are all dropped, and each folder is mapped onto drive C with backslashes.
    const auto shares =
        ParseSambaShares("[global]\n  workgroup = WG\n[Data]\n  path = /srv/data\n; comment\n"
                         "[Deep]\n path=/srv/data/deep/\n[printers]\n path = /var/spool\n"
                         "[pr]\n path = /var/p\n printable = yes\n[homes]\n browseable = no\n");
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0].name, u"Data");
    EXPECT_EQ(shares[0].folder, u"C:\\srv\\data");
    const std::u16string computer = platform::ComputerName();
    EXPECT_EQ(UniversalNameOf(u"C:\\srv\\data\\sub\\f.txt", shares),
              u"\\\\" + computer + u"\\Data\\sub\\f.txt");
    // Matching ignores case, and the share folder itself maps to the share root with a trailing
    // separator.
    EXPECT_EQ(UniversalNameOf(u"c:\\SRV\\Data", shares), u"\\\\" + computer + u"\\Data\\");
    // A path under both shares goes to the deeper one.
    EXPECT_EQ(UniversalNameOf(u"C:\\srv\\data\\deep\\x", shares),
              u"\\\\" + computer + u"\\Deep\\x");
    // database merely starts with data, so it is not inside the share and comes back unchanged.
    EXPECT_EQ(UniversalNameOf(u"C:\\srv\\database", shares), u"C:\\srv\\database");
    EXPECT_EQ(UniversalNameOf(u"\\\\other\\s\\x", shares), u"\\\\other\\s\\x");
    EXPECT_EQ(UniversalNameOf(u"no drive", shares), u"no drive");
}

TEST(MarkedPaths, WindowsFolderFromTheEnvironment) {
    ::setenv("windir", "C:\\Windows", 1);
    std::u16string expanded;
    EXPECT_EQ(ExpandMarkedPath(u"*BootDrive*\\x.dll", expanded), 0u);
    EXPECT_EQ(expanded, u"C:\\x.dll");
    EXPECT_EQ(ExpandMarkedPath(u"*Windows*\\x.dll", expanded), 0u);
    EXPECT_EQ(expanded, u"C:\\Windows\\x.dll");
    ::unsetenv("windir");
    // Without windir, the Windows marker cannot be expanded and the call reports a missing
    // variable.
    EXPECT_EQ(ExpandMarkedPath(u"*Windows*\\x.dll", expanded), platform::kErrorEnvVarNotFound);
}
