// The registry backup's index file, the test for a selected Windows folder,
// and the Windows kinds.
#include "engine/registry_backup.h"
#include "fs/file_io.h"
#include "platform/text.h"
#include "profile/file_list.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Feeds the text through an in-memory file so the parser is tested without the disk; the size is
// cast to 32 bits, which every case here fits.
std::int32_t ReadText(const std::string& text, bvxRegistryRestoreInfo& info) {
    bvxMemoryFile file;
    file.SetContent(text.data(), static_cast<std::uint32_t>(text.size()));
    return info.Read(file);
}

// Header as the writer lays it out: the header word, then the Computer, Windows and Index strings;
// each case appends a Files count, a lone semicolon and then its key lines.
const std::string kHeader = "BrevanolithRegistry\n\tComputer=\"\\\\HOST\"\n\tWindows=\"C:\\cfg\"\n"
                            "\tIndex=\"C:\\cfg\\Host-Registry-000.bur\"\n";
const std::string kMachineLine =
    "Key=HKEY_LOCAL_MACHINE SubKey=\"SOFTWARE\" File=\"C:\\cfg\\Host-Registry-001.bur\";\n";
const std::string kUsersLine =
    "Key=HKEY_USERS SubKey=\"S-1-22-1-0\" File=\"C:\\cfg\\Host-Registry-002.bur\";\n";

} // namespace

TEST(RegistryIndex, ReaderTakesExactlyWhatTheWriterWrites) {
    struct Case {
        const char* name;
        std::string text;
        std::int32_t result;
        std::size_t items;
    };
    // Each case gives the expected return code and item count; a rejected file must leave no
    // items, and the loop also checks it leaves the Windows folder empty and the file count zero.
    // In the 32-bit case 4294967297 is 2^32 + 1, which would wrap to 1 and match the one key line,
    // so the reader must reject it rather than truncate. The missing-header case uses substr(19)
    // to drop the 19-character header word, and the truncation case cuts the last two characters,
    // the semicolon and newline, from the key line.
    const Case cases[] = {
        {"two keys", kHeader + "\tFiles=2\n\t;\n" + kMachineLine + kUsersLine, 0, 2},
        {"keywords in any case",
         "brevanolithregistry computer=\"\\\\HOST\" WINDOWS=\"C:\\cfg\" index=\"i\" files=1 ; "
         "key=hkey_users subkey=\"x\" file=\"f\";",
         0, 1},
        {"fewer keys than files", kHeader + "\tFiles=2\n\t;\n" + kMachineLine,
         kRegistryIndexInvalid, 0},
        {"more keys than files", kHeader + "\tFiles=1\n\t;\n" + kMachineLine + kUsersLine,
         kRegistryIndexInvalid, 0},
        {"no files", kHeader + "\tFiles=0\n\t;\n", kRegistryIndexInvalid, 0},
        {"count beyond 32 bits", kHeader + "\tFiles=4294967297\n\t;\n" + kMachineLine,
         kRegistryIndexInvalid, 0},
        {"another root",
         kHeader + "\tFiles=1\n\t;\nKey=HKEY_CURRENT_USER SubKey=\"x\" File=\"f\";\n",
         kRegistryIndexInvalid, 0},
        {"a quoted root", kHeader + "\tFiles=1\n\t;\nKey=\"HKEY_USERS\" SubKey=\"x\" File=\"f\";\n",
         kRegistryIndexInvalid, 0},
        {"a bare subkey", kHeader + "\tFiles=1\n\t;\nKey=HKEY_USERS SubKey=x File=\"f\";\n",
         kRegistryIndexInvalid, 0},
        {"empty Windows folder",
         "BrevanolithRegistry Computer=\"\" Windows=\"\" Index=\"i\" Files=1 ; " + kMachineLine,
         kRegistryIndexInvalid, 0},
        {"missing header word", kHeader.substr(19) + "\tFiles=1\n\t;\n" + kMachineLine,
         kRegistryIndexInvalid, 0},
        {"truncated inside a string",
         kHeader + "\tFiles=1\n\t;\nKey=HKEY_LOCAL_MACHINE SubKey=\"SOFTWARE\" File=\"C:\\cf",
         kRegistryIndexInvalid, 0},
        {"truncated before the last semicolon",
         kHeader + "\tFiles=1\n\t;\n" + kMachineLine.substr(0, kMachineLine.size() - 2),
         kRegistryIndexInvalid, 0},
        {"something after the last key", kHeader + "\tFiles=1\n\t;\n" + kMachineLine + "Key",
         kRegistryIndexInvalid, 0},
        {"a zero character", kHeader + "\tFiles=1\n\t;\n" + std::string(1, '\0') + kMachineLine,
         kRegistryIndexInvalid, 0},
        {"empty file", "", kRegistryIndexInvalid, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bvxRegistryRestoreInfo info;
        EXPECT_EQ(ReadText(c.text, info), c.result);
        EXPECT_EQ(info.Count(), c.items);
        if (c.result != 0) {
            EXPECT_TRUE(info.windowsFolder.empty() && info.fileCount == 0);
        }
    }
}

// Round trip through a real file: the host name written as host reads back as \\host, and a folder
// name holding quotation marks must come back unchanged through the writer's quoting.
TEST(RegistryIndex, WrittenIndexReadsBackWithItsFieldsAndTheComputerAsUncName) {
    testsupport::ScratchFolder scratch;
    bvxRegistryRestoreInfo written;
    // A folder name may hold quotation marks here.
    const std::u16string folder = scratch.Path(u"odd \"name\"");
    written.items = {{bvxRegistryRoot::LocalMachine, u"SOFTWARE", folder + u"\\H-Registry-001.bur"},
                     {bvxRegistryRoot::Users, u"S-1-22-1-0", folder + u"\\H-Registry-002.bur"}};
    const std::u16string index = scratch.Path(u"index.bur");
    ASSERT_EQ(written.Write(index, u"host", folder), 0u);

    bvxRegistryRestoreInfo read;
    ASSERT_EQ(read.Read(index), 0);
    EXPECT_EQ(read.computerName, u"\\\\host");
    EXPECT_EQ(read.windowsFolder, folder);
    EXPECT_EQ(read.indexPath, index);
    EXPECT_EQ(read.fileCount, 2);
    ASSERT_EQ(read.Count(), 2u);
    EXPECT_EQ(read.items[1].root, bvxRegistryRoot::Users);
    EXPECT_EQ(read.items[1].subKey, u"S-1-22-1-0");
    EXPECT_EQ(read.items[1].file, written.items[1].file);

    // The same object is read again; a path that does not exist returns 2.
    EXPECT_EQ(read.Read(scratch.Path(u"missing.bur")), 2);
}

// The computer name loses its leading backslashes and keeps only its first letter upper case, so
// \\MyHOST gives Myhost, and the number is padded to three digits: 12 gives 012.
TEST(RegistryIndex, SavedFileNames) {
    EXPECT_EQ(RegistryFileName(u"C:\\cfg", u"\\\\MyHOST", 0), u"C:\\cfg\\Myhost-Registry-000.bur");
    EXPECT_EQ(RegistryFileName(u"C:\\cfg", u"\\\\MyHOST", 12), u"C:\\cfg\\Myhost-Registry-012.bur");
    EXPECT_EQ(TemporaryRegistryFileName(u"C:\\cfg", 3), u"C:\\cfg\\BVReg003.bur");
}

TEST(RegistryBackup, WindowsFolderIsSelectedOnlyWhenAnItemCoversIt) {
    struct Item {
        const char16_t* path;
        std::uint32_t flags;
    };
    constexpr std::uint32_t kAll = bvxFileItem::AllContents;
    // Excluded together with AllContents leaves out a folder's whole subtree.
    constexpr std::uint32_t kOut = bvxFileItem::Excluded | bvxFileItem::AllContents;
    struct Case {
        const char* name;
        std::vector<Item> items;
        bool selected;
    };
    // A folder is covered by an item for itself or by a folder above it with AllContents; the
    // deepest matching item decides, so an exclusion below a selected folder wins, and a folder
    // selected again below an exclusion wins once more.
    const Case cases[] = {
        {"the folder itself", {{u"C:\\etc\\cfg", 0}}, true},
        {"a folder above with its contents", {{u"C:\\etc", kAll}}, true},
        {"a folder above without its contents", {{u"C:\\etc", 0}}, false},
        {"a sibling with a longer name", {{u"C:\\etc\\cfg2", kAll}}, false},
        {"a file inside", {{u"C:\\etc\\cfg\\a.txt", 0}}, false},
        {"excluded below a selected folder", {{u"C:\\etc", kAll}, {u"C:\\etc\\cfg", kOut}}, false},
        {"selected again below an excluded folder",
         {{u"C:\\", kAll}, {u"C:\\etc", kOut}, {u"C:\\etc\\cfg", kAll}},
         true},
        {"another drive", {{u"D:\\", kAll}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bvxFileList list;
        for (const Item& item : c.items) {
            list.add(item.path, item.flags);
        }
        // Every case asks about the same Windows folder; only the list changes.
        EXPECT_EQ(IsWindowsFolderSelected(list, u"C:\\etc\\cfg"), c.selected);
    }
}

TEST(RegistryBackup, WindowsKindFromTheFirstKnownWordOfTheProductName) {
    // The kind comes from the first known word wherever it stands, so a word before it or an
    // edition after it changes nothing, and a name with no known word gives 0.
    const std::pair<const char16_t*, int> cases[] = {
        {u"Microsoft Windows XP", 9},    {u"Windows 98", 2},
        {u"Windows Vista (TM)", 10},     {u"Windows Server 2003", 7},
        {u"Debian GNU/Linux 12", 0},     {u"Windows NT Workstation", 5},
        {u"Windows XP Home Edition", 9},
    };
    for (const auto& [product, kind] : cases) {
        EXPECT_EQ(WindowsKindOf(product), kind) << platform::TextToUtf8(product);
    }
}
