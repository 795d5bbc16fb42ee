/*
 * Keeps, in one SQLite file in a target folder, a row per copied file: its path as raw bytes,
 * size, time and content hash as text. `Open` first claims the file (a plain file of this user's,
 * reached without a link), then opens it with schema features that could act outside the file
 * turned off. It then creates or checks the schema and prepares the three statements that `Put`,
 * `Forget` and `Find` reuse. `Put` and `Forget` start an immediate transaction lazily and leave it
 * open until `Commit` or the destructor ends it, so many changes share one commit. Reads map each
 * row through `ReadRow`, which rejects rows the index would not have written.
 */
#include "platform/content_index.h"

#include "platform/drives.h"
#include "platform/scope_exit.h"
#include "platform/unique_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// "BVIX" (0x42564958): tells the program's index from any other SQLite file.
constexpr int kApplicationId = 1112951128;
constexpr int kSchemaVersion = 1;
// A backup and a scrub of the same folder may both write; each holds a
// batch open for a few seconds at most.
constexpr int kBusyTimeoutMs = 15000;

const char kSchema[] = "CREATE TABLE copies ("
                       " id INTEGER PRIMARY KEY,"
                       " path BLOB NOT NULL UNIQUE,"
                       " size INTEGER NOT NULL,"
                       " time INTEGER NOT NULL," // 100 ns ticks since 1601 UTC
                       " hash TEXT NOT NULL);"   // XXH3-128, as xxhsum -H2 prints it
                       "PRAGMA application_id=1112951128;"
                       "PRAGMA user_version=1;";
static_assert(kApplicationId == 0x42564958 && kSchemaVersion == 1, "kSchema sets both");

// Extended result codes carry the primary code in their low byte. For example, an I/O write error
// 778 (0x30A) masks to 10, `SQLITE_IOERR`, and falls to the default write fault.
ErrorCode IndexError(int rc) {
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return kErrorSuccess;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
        return kErrorFileCorrupt;
    case SQLITE_FULL:
        return kErrorDiskFull;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
        return kErrorAccessDenied;
    case SQLITE_NOMEM:
        return kErrorNotEnoughMemory;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return kErrorBusy;
    default:
        return kErrorWriteFault;
    }
}

// The journal path is the index path's sibling in the same folder. `Discard` removes both; `Open`
// uses only the index path.
ErrorCode IndexPaths(std::u16string_view targetFolder, std::string& index, std::string& journal) {
    std::string folder;
    if (const ErrorCode code = ToHostPath(targetFolder, folder)) {
        return code;
    }
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    index = folder + TextToHostName(kContentIndexName);
    journal = folder + TextToHostName(kContentIndexJournalName);
    return kErrorSuccess;
}

// Makes sure the file is a plain file of this user's, created private to
// the program when missing, before SQLite opens it by its name (which it
// does without following a link at the end).
ErrorCode ClaimFile(const std::string& path, ContentIndex::Creation creation) {
    // `O_NONBLOCK` keeps a FIFO put at this name from stalling the open; the `S_ISREG` test below
    // then refuses it. The mode 0600 matters only when the file is created here.
    int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (creation == ContentIndex::Creation::CreateIfMissing) {
        flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    }
    const UniqueDescriptor fd(::open(path.c_str(), flags, 0600));
    if (!fd) {
        // `O_NOFOLLOW` fails a link at the last component with `ELOOP`, which is reported as a
        // refusal rather than as an I/O error.
        return errno == ELOOP ? kErrorAccessDenied : TranslateErrno(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return TranslateErrno(errno);
    }
    // A file owned by anyone other than the effective user is refused, even if it is readable.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        return kErrorAccessDenied;
    }
    return kErrorSuccess;
}

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// One integer a query answers (a pragma, a count).
int QueryInt(sqlite3* db, const char* sql, std::int64_t& value) {
    // Leaves value unchanged when the query yields no row; `rc` is then `SQLITE_DONE`, which
    // `IndexError` maps to success.
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return rc;
}

// Makes the tables of a new index, or checks that an old one is ours.
int PrepareSchema(sqlite3* db) {
    // Taking the write lock before counting tables means two processes opening a new file cannot
    // both run `kSchema`. The second waits on the busy timeout and then finds the tables there.
    int rc = Exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        return rc;
    }
    std::int64_t tables = 0;
    std::int64_t application = 0;
    std::int64_t version = 0;
    rc = QueryInt(db, "SELECT count(*) FROM sqlite_schema", tables);
    if (rc == SQLITE_OK) {
        rc = QueryInt(db, "PRAGMA application_id", application);
    }
    if (rc == SQLITE_OK) {
        rc = QueryInt(db, "PRAGMA user_version", version);
    }
    if (rc == SQLITE_OK && tables == 0) {
        rc = Exec(db, kSchema);
    } else if (rc == SQLITE_OK && (application != kApplicationId || version != kSchemaVersion)) {
        rc = SQLITE_NOTADB;
    }
    // The first failure wins over the result of the `COMMIT` or `ROLLBACK` that ends the
    // transaction.
    const int end = Exec(db, rc == SQLITE_OK ? "COMMIT" : "ROLLBACK");
    return rc != SQLITE_OK ? rc : end;
}

std::string_view ColumnBytes(sqlite3_stmt* statement, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    // A NULL or empty column gives an empty view, which `FromText` then rejects for the hash
    // column.
    return bytes == nullptr ? std::string_view() : std::string_view(bytes, std::size_t(size));
}

// A row as an entry; false when it does not hold what the index writes.
bool ReadRow(sqlite3_stmt* statement, int first, ContentIndex::Entry& entry) {
    // first is the column of the path; both queries pass 1 because id comes at 0. The time column
    // is taken as stored, unchecked.
    entry.path.assign(ColumnBytes(statement, first));
    entry.size = sqlite3_column_int64(statement, first + 1);
    entry.time = sqlite3_column_int64(statement, first + 2);
    return ContentHash::FromText(ColumnBytes(statement, first + 3), entry.hash) && entry.size >= 0;
}

} // namespace

ContentIndex::ContentIndex(sqlite3* db) : db_(db) {}

// A batch still open is committed before the statements are finalized and the connection is
// closed. Finalizing a statement that was never prepared does nothing.
ContentIndex::~ContentIndex() {
    Commit();
    sqlite3_finalize(put_);
    sqlite3_finalize(forget_);
    sqlite3_finalize(find_);
    sqlite3_close_v2(db_);
}

ErrorCode ContentIndex::Open(std::u16string_view targetFolder, Creation creation,
                             std::unique_ptr<ContentIndex>& index) {
    index.reset();
    std::string path;
    std::string journal;
    if (const ErrorCode code = IndexPaths(targetFolder, path, journal)) {
        return code;
    }
    if (const ErrorCode code = ClaimFile(path, creation)) {
        return code;
    }
    sqlite3* db = nullptr;
    // Closes the handle on every early return, including when `sqlite3_open_v2` itself failed,
    // since it can still hand back a handle then.
    auto undo = OnScopeExit([&db] { sqlite3_close_v2(db); });
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        // Whatever the file's schema says, it may not reach outside it.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        rc = PrepareSchema(db);
    }
    if (rc != SQLITE_OK) {
        return IndexError(rc);
    }
    // Ownership of db passes to the index here. If `Prepare` then fails, destroying opened
    // finalizes whatever was prepared and closes db.
    std::unique_ptr<ContentIndex> opened(new ContentIndex(db));
    undo.Dismiss();
    if (const ErrorCode code = opened->Prepare()) {
        return code;
    }
    index = std::move(opened);
    return kErrorSuccess;
}

ErrorCode ContentIndex::Discard(std::u16string_view targetFolder) {
    std::string path;
    std::string journal;
    if (const ErrorCode code = IndexPaths(targetFolder, path, journal)) {
        return code;
    }
    // The journal goes before the index. A file that is already missing counts as removed, so
    // `Discard` on a folder without an index succeeds.
    for (const std::string& file : {journal, path}) {
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            return TranslateErrno(errno);
        }
    }
    return kErrorSuccess;
}

ErrorCode ContentIndex::Prepare() {
    // A path already present keeps its row and id and gets the new size, time and hash.
    int rc = sqlite3_prepare_v3(db_,
                                "INSERT INTO copies (path, size, time, hash) VALUES (?, ?, ?, ?)"
                                " ON CONFLICT (path) DO UPDATE SET size = excluded.size,"
                                " time = excluded.time, hash = excluded.hash",
                                -1, SQLITE_PREPARE_PERSISTENT, &put_, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v3(db_, "DELETE FROM copies WHERE path = ?", -1,
                                SQLITE_PREPARE_PERSISTENT, &forget_, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v3(db_, "SELECT id, path, size, time, hash FROM copies WHERE path = ?",
                                -1, SQLITE_PREPARE_PERSISTENT, &find_, nullptr);
    }
    // After the first failure the remaining statements are left null; the destructor copes with
    // both.
    return IndexError(rc);
}

ErrorCode ContentIndex::Check() {
    sqlite3_stmt* check = nullptr;
    // Stops at the first problem, so the only row is "ok" when the file is sound.
    int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &check, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            rc = ColumnBytes(check, 0) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
        }
    }
    sqlite3_finalize(check);
    return IndexError(rc);
}

ErrorCode ContentIndex::BeginBatch() {
    // A batch already open is reused, so every `Put` and `Forget` up to the next `Commit` shares
    // one transaction.
    if (inBatch_) {
        return kErrorSuccess;
    }
    if (const int rc = Exec(db_, "BEGIN IMMEDIATE"); rc != SQLITE_OK) {
        return IndexError(rc);
    }
    inBatch_ = true;
    return kErrorSuccess;
}

ErrorCode ContentIndex::Put(const Entry& entry) {
    if (const ErrorCode code = BeginBatch()) {
        return code;
    }
    // `SQLITE_STATIC` binds without copying. Both hash and entry.path must outlive the step, which
    // they do until this function returns.
    const std::string hash = entry.hash.Text();
    sqlite3_reset(put_);
    sqlite3_bind_blob(put_, 1, entry.path.data(), static_cast<int>(entry.path.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int64(put_, 2, entry.size);
    sqlite3_bind_int64(put_, 3, entry.time);
    sqlite3_bind_text(put_, 4, hash.data(), static_cast<int>(hash.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(put_);
    // Resetting and clearing right after the step drops the references to the caller's bytes
    // before this function returns.
    sqlite3_reset(put_);
    sqlite3_clear_bindings(put_);
    if (rc != SQLITE_DONE) {
        return IndexError(rc);
    }
    // Counts changes since the batch began; `Commit` sets it back to zero.
    ++pending_;
    return kErrorSuccess;
}

ErrorCode ContentIndex::Forget(std::string_view path) {
    if (const ErrorCode code = BeginBatch()) {
        return code;
    }
    sqlite3_reset(forget_);
    sqlite3_bind_blob(forget_, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(forget_);
    sqlite3_reset(forget_);
    sqlite3_clear_bindings(forget_);
    if (rc != SQLITE_DONE) {
        return IndexError(rc);
    }
    ++pending_;
    return kErrorSuccess;
}

ErrorCode ContentIndex::Commit() {
    if (!inBatch_) {
        return kErrorSuccess;
    }
    const int rc = Exec(db_, "COMMIT");
    if (rc != SQLITE_OK) {
        // A commit that cannot finish gives the batch up, so that the
        // index stays as the last good commit left it.
        Exec(db_, "ROLLBACK");
    }
    // The batch is over even when `COMMIT` failed, so the next change begins a fresh one.
    inBatch_ = false;
    pending_ = 0;
    return IndexError(rc);
}

ErrorCode ContentIndex::Find(std::string_view path, Entry& entry, std::int64_t& id) {
    sqlite3_reset(find_);
    sqlite3_bind_blob(find_, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    int rc = sqlite3_step(find_);
    // A missing path gives `kErrorFileNotFound` and leaves both entry and id untouched.
    ErrorCode code = kErrorFileNotFound;
    if (rc == SQLITE_ROW) {
        id = sqlite3_column_int64(find_, 0);
        code = ReadRow(find_, 1, entry) ? kErrorSuccess : kErrorFileCorrupt;
    } else if (rc != SQLITE_DONE) {
        code = IndexError(rc);
    }
    sqlite3_reset(find_);
    sqlite3_clear_bindings(find_);
    return code;
}

ErrorCode
ContentIndex::ForEach(const std::function<bool(std::int64_t id, const Entry& entry)>& visit) {
    sqlite3_stmt* all = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT id, path, size, time, hash FROM copies ORDER BY id",
                                -1, &all, nullptr);
    // Finalizes the statement on each return, including the early ones for a bad row or a visitor
    // that stops.
    const auto finalize = OnScopeExit([&all] { sqlite3_finalize(all); });
    Entry entry;
    // A failed prepare skips the loop and returns its own error. `SQLITE_DONE` after the last row
    // maps to success. entry is reused from row to row, so a visitor must copy what it keeps.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(all);
        if (rc != SQLITE_ROW) {
            break;
        }
        if (!ReadRow(all, 1, entry)) {
            return kErrorFileCorrupt;
        }
        if (!visit(sqlite3_column_int64(all, 0), entry)) {
            return kErrorSuccess;
        }
    }
    return IndexError(rc);
}

ErrorCode ContentIndex::MaxId(std::int64_t& id) {
    id = 0;
    // On an empty table `coalesce` gives 0 instead of NULL, so id reads 0.
    return IndexError(QueryInt(db_, "SELECT coalesce(max(id), 0) FROM copies", id));
}

} // namespace platform
