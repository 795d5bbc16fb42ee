// The index of a backup's copies: for each file the program wrote into a
// target folder, its size, its modification time and the hash of its
// contents (content_hash.h), in one SQLite file at the top of that folder.
//
// Paths in the index are relative to the target folder, as the host's bytes
// with "/" between names, and reach SQLite only as bound parameters. Changes
// gather in one transaction until Commit, so that a run writes a batch of
// files at a time; a process killed before it commits leaves the index as
// the last commit left it, which is what SQLite's rollback journal is for.
// The journal is the classic one, not a write-ahead log: that one needs
// shared memory, which network shares (where backups often go) do not give.
//
// The file is created private to the program: it names every file of the
// backup, also those in folders only their owners can list. An existing
// file is used only when it is a plain file of this user's (never through a
// link), and its schema is never trusted: a database put there by someone
// else is at most damaged, never able to act.
//
// One thread uses an index at a time.
#pragma once

#include "platform/clock.h"
#include "platform/content_hash.h"
#include "platform/errors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// The index's name in its target folder, and that of the journal SQLite
// keeps beside it during a transaction.
inline constexpr std::u16string_view kContentIndexName = u".brevanolith-index.db";
inline constexpr std::u16string_view kContentIndexJournalName = u".brevanolith-index.db-journal";

class ContentIndex {
public:
    struct Entry {
        std::string path; // relative, host bytes
        std::int64_t size = 0;
        FileTime time = 0;
        ContentHash hash;
    };
    enum class Creation { CreateIfMissing, ExistingOnly };

    ~ContentIndex(); // commits what is pending
    ContentIndex(const ContentIndex&) = delete;
    ContentIndex& operator=(const ContentIndex&) = delete;

    // The index of targetFolder (a program path). A file that is no index,
    // or a damaged one, fails with 1392; Discard removes it.
    // fails: 2 (none there, ExistingOnly), 3, 5 (a link, not a plain file,
    // or another user's), 1392, 112
    static ErrorCode Open(std::u16string_view targetFolder, Creation creation,
                          std::unique_ptr<ContentIndex>& index);
    // Removes the index of targetFolder and its journal, so that a new one
    // can be started in place of a damaged one.
    // fails: 5, 3
    static ErrorCode Discard(std::u16string_view targetFolder);

    // Reads every page once; 1392 at the first damage found.
    ErrorCode Check();

    // Adds or replaces the entry of entry.path, in the current batch.
    // fails: 1392, 112, 5, 170 (another process holds the index too long)
    ErrorCode Put(const Entry& entry);
    // Removes the entry of path, if any, in the current batch.
    ErrorCode Forget(std::string_view path);
    // Makes the current batch permanent (nothing to do without one).
    ErrorCode Commit();
    // Opens a batch before its first change, so that the lookups that come
    // before it are made inside it too: outside a transaction each one
    // takes and gives back the file's lock on its own.
    // fails: 170, 1392
    ErrorCode BeginBatch();
    bool InBatch() const { return inBatch_; }
    // Changes since the last commit.
    std::int64_t Pending() const { return pending_; }

    // The entry of path; 2 when there is none. id is the entry's number,
    // unique in the index and below MaxId() + 1.
    ErrorCode Find(std::string_view path, Entry& entry, std::int64_t& id);
    // Every entry in the order of their numbers, until visit returns false.
    ErrorCode ForEach(const std::function<bool(std::int64_t id, const Entry& entry)>& visit);
    ErrorCode MaxId(std::int64_t& id);

private:
    explicit ContentIndex(sqlite3* db);
    ErrorCode Prepare();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* put_ = nullptr;
    sqlite3_stmt* forget_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    bool inBatch_ = false;
    std::int64_t pending_ = 0;
};

} // namespace platform
