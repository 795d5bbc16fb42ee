/*
 * Tests the content index, which stores entries by path, each with a size, a time and a hash. The
 * first test puts, replaces and forgets entries, closes the index, then reopens it to check what
 * lasted, the file's permission bits and that no journal was left behind. The second test plants
 * things under the index's and journal's names: links, a folder, and files that are not this
 * program's index. It expects Open to refuse each one with a given error, to leave the pointer
 * null, and to touch nothing a link leads to.
 */
#include "platform/content_index.h"
#include "support/scratch_folder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::ContentHash;
using platform::ContentIndex;
using testsupport::ScratchFolder;

namespace {

// Time and hash both come from the arguments, so each entry can be checked field by field.
// EntryOf("a.txt", 99) keeps the hash of "a.txt" and gets time 133000000000000099, so a
// replacement differs only in size and time.
ContentIndex::Entry EntryOf(const std::string& path, std::int64_t size) {
    return {.path = path,
            .size = size,
            .time = 133000000000000000 + size,
            .hash = platform::HashOf(path.data(), path.size())};
}

void ExpectFound(ContentIndex& index, const ContentIndex::Entry& expected) {
    ContentIndex::Entry found;
    std::int64_t id = 0;
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(index.Find(expected.path, found, id), 0u) << expected.path;
    EXPECT_EQ(found.path, expected.path);
    EXPECT_EQ(found.size, expected.size);
    EXPECT_EQ(found.time, expected.time);
    EXPECT_EQ(found.hash, expected.hash);
    EXPECT_GT(id, 0);
}

} // namespace

// Entries go in, are replaced, and leave by their path, which may hold any
// byte (quotes, a name that is no UTF-8, SQL of its own); they are there
// after the index is opened again, in a file nobody else can read.
TEST(ContentIndex, EntriesLastAndArePrivate) {
    ScratchFolder folder;
    // The second path holds quotes and SQL, and the third holds bytes that are not UTF-8; both
    // must come back byte for byte.
    const std::vector<ContentIndex::Entry> entries = {
        EntryOf("a.txt", 1),
        EntryOf("sub/it's \"quoted\"'); DROP TABLE copies; --", 2),
        EntryOf(std::string("sub/not-utf8-\xff\xfe"), 3),
        EntryOf("sub/deeper/z", 4),
    };
    {
        std::unique_ptr<ContentIndex> index;
        ASSERT_EQ(ContentIndex::Open(folder.Path(), ContentIndex::Creation::CreateIfMissing, index),
                  0u);
        for (const ContentIndex::Entry& entry : entries) {
            ASSERT_EQ(index->Put(entry), 0u);
        }
        // Pending counts the puts since the last commit, so it is 4 here and 0 after Commit.
        EXPECT_EQ(index->Pending(), 4);
        ASSERT_EQ(index->Commit(), 0u);
        EXPECT_EQ(index->Pending(), 0);
        ContentIndex::Entry replaced = EntryOf("a.txt", 99);
        ASSERT_EQ(index->Put(replaced), 0u);
        // Forgetting a path that was never stored still reports success.
        ASSERT_EQ(index->Forget("sub/deeper/z"), 0u);
        ASSERT_EQ(index->Forget("never there"), 0u);
    } // closing commits
    struct stat st {};
    ASSERT_EQ(::stat(folder.Host(".brevanolith-index.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // After a clean close, no journal is left beside the index.
    EXPECT_FALSE(std::filesystem::exists(folder.Host(".brevanolith-index.db-journal")));

    std::unique_ptr<ContentIndex> index;
    ASSERT_EQ(ContentIndex::Open(folder.Path(), ContentIndex::Creation::ExistingOnly, index), 0u);
    EXPECT_EQ(index->Check(), 0u);
    ExpectFound(*index, EntryOf("a.txt", 99));
    ExpectFound(*index, entries[1]);
    ExpectFound(*index, entries[2]);
    ContentIndex::Entry none;
    std::int64_t id = 0;
    // The forgotten path is gone after the reopen, not only in the session that forgot it.
    EXPECT_EQ(index->Find("sub/deeper/z", none, id), platform::kErrorFileNotFound);
    std::vector<std::string> all;
    std::int64_t maxId = 0;
    ASSERT_EQ(index->ForEach([&](std::int64_t entryId, const ContentIndex::Entry& entry) {
        all.push_back(entry.path);
        maxId = std::max(maxId, entryId);
        return true;
    }),
              0u);
    // The expected order is both the insertion order and the byte order of the paths, so this does
    // not tell the two apart.
    EXPECT_EQ(all, (std::vector<std::string>{"a.txt", entries[1].path, entries[2].path}));
    std::int64_t reported = 0;
    ASSERT_EQ(index->MaxId(reported), 0u);
    EXPECT_EQ(reported, maxId);
}

// What stands under the index's name and is not an index of this user's
// is never written to, nor followed.
TEST(ContentIndex, RefusesWhatIsNotItsOwn) {
    struct Case {
        const char* what;
        std::function<void(const ScratchFolder&)> make;
        platform::ErrorCode expected;
    };
    // Makes a real SQLite database from the given SQL; its ASSERTs leave only this lambda.
    const auto sqliteFile = [](const std::string& path, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    const std::vector<Case> cases = {
        {"a link to a file elsewhere",
         [](const ScratchFolder& f) {
             f.WriteFile("elsewhere", "precious");
             // The target's content is checked after the refusal, to show the index never wrote
             // through the link.
             std::filesystem::create_symlink(f.Host("elsewhere"), f.Host(".brevanolith-index.db"));
         },
         platform::kErrorAccessDenied},
        {"a link to nowhere",
         [](const ScratchFolder& f) {
             // The link leads nowhere, and the later check that "nowhere" does not exist shows
             // Open did not create the target.
             std::filesystem::create_symlink(f.Host("nowhere"), f.Host(".brevanolith-index.db"));
         },
         platform::kErrorAccessDenied},
        {"a folder",
         [](const ScratchFolder& f) {
             std::filesystem::create_directory(f.Host(".brevanolith-index.db"));
         },
         platform::kErrorAccessDenied},
        // SQLite opens its journal by name beside the index: a link planted
        // there must not lead a run as root to write elsewhere.
        {"a link under the journal's name",
         [](const ScratchFolder& f) {
             std::filesystem::create_symlink(f.Host("nowhere"),
                                             f.Host(".brevanolith-index.db-journal"));
         },
         platform::kErrorAccessDenied},
        {"a text file",
         [](const ScratchFolder& f) { f.WriteFile(".brevanolith-index.db", "not a database"); },
         platform::kErrorFileCorrupt},
        {"another program's database",
         [&](const ScratchFolder& f) {
             // The database has a table named copies but no application id or version, and is
             // still refused as corrupt.
             sqliteFile(f.Host(".brevanolith-index.db"), "CREATE TABLE copies (x);");
         },
         platform::kErrorFileCorrupt},
        {"an index of a later version",
         [&](const ScratchFolder& f) {
             // Has the application id and a user_version of 2, which Open refuses as corrupt.
             sqliteFile(f.Host(".brevanolith-index.db"),
                        "CREATE TABLE copies (x); PRAGMA application_id=1112951128;"
                        " PRAGMA user_version=2;");
         },
         platform::kErrorFileCorrupt},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so nothing one case plants is seen by the next.
        ScratchFolder folder;
        c.make(folder);
        std::unique_ptr<ContentIndex> index;
        EXPECT_EQ(ContentIndex::Open(folder.Path(), ContentIndex::Creation::CreateIfMissing, index),
                  c.expected)
            << c.what;
        // On every failure the out-pointer stays null.
        EXPECT_EQ(index, nullptr) << c.what;
        if (std::filesystem::exists(folder.Host("elsewhere"))) {
            EXPECT_EQ(testsupport::ReadHostFile(folder.Host("elsewhere")), "precious");
        }
        EXPECT_FALSE(std::filesystem::exists(folder.Host("nowhere"))) << c.what;
    }

    ScratchFolder folder;
    std::unique_ptr<ContentIndex> index;
    EXPECT_EQ(ContentIndex::Open(folder.Path(), ContentIndex::Creation::ExistingOnly, index),
              platform::kErrorFileNotFound);
    // ExistingOnly with nothing there creates no file.
    EXPECT_FALSE(std::filesystem::exists(folder.Host(".brevanolith-index.db")));
    // Only root can give the file another uid and gid, so this part runs only as root.
    if (::geteuid() == 0) {
        // Another user's index, made where that user may write.
        ASSERT_EQ(ContentIndex::Open(folder.Path(), ContentIndex::Creation::CreateIfMissing, index),
                  0u);
        // The index is closed before its owner is changed.
        index.reset();
        ASSERT_EQ(::chown(folder.Host(".brevanolith-index.db").c_str(), 65534, 65534), 0);
        EXPECT_EQ(ContentIndex::Open(folder.Path(), ContentIndex::Creation::ExistingOnly, index),
                  platform::kErrorAccessDenied);
    }
}
