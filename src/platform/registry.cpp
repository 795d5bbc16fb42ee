/*
 * Keeps a hierarchical key and value store in SQLite files under the user's settings folder; some
 * roots share one file. Keys form a tree of rows linked by parent. Each name has a case-folded
 * copy, so lookups and uniqueness ignore case. Stores are cached per process and per file. A
 * RegistryKey pairs a shared store with a key id and runs each operation inside the store's
 * Transact. Damaged files are moved aside and recreated. Trees can be encoded to and decoded from
 * a flat hive byte format. Profile functions map sections and entries onto keys and values under
 * the current user's application settings key.
 */
#include "platform/registry.h"

#include "platform/registry_store.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Writers of other processes are waited for this long before a write fails;
// settings writes are tiny, so only a stuck process could hold us this long.
constexpr int kBusyTimeoutMs = 60000;
// Enforced by ValidKeyName on each path component. The value name limit is enforced in WriteValue
// and when decoding hives.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;

// Deleting a key row cascades to its subkeys, values and pending rows, but only with foreign keys
// on, which OpenStoreFile turns on per connection. Row 1 is the store's root key. INSERT OR IGNORE
// lets the schema run on every open.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL,"
    " fold TEXT NOT NULL,"
    " UNIQUE (parent, fold));"
    "CREATE TABLE IF NOT EXISTS entries ("
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL,"
    " fold TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY (key, fold));"
    "CREATE TABLE IF NOT EXISTS pending ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " file TEXT NOT NULL);"
    "INSERT OR IGNORE INTO keys (id, parent, name, fold) VALUES (1, NULL, '', '');";

constexpr std::int64_t kStoreRootId = 1;

ErrorCode FromSqlite(int rc) {
    // Masking keeps the primary result from an extended code. Unlisted results all count as an I/O
    // failure.
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return kErrorSuccess;
    case SQLITE_FULL:
        return kErrorDiskFull;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        return kErrorAccessDenied;
    case SQLITE_NOMEM:
        return kErrorNotEnoughMemory;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return kErrorRegistryCorrupt;
    case SQLITE_CANTOPEN:
        return kErrorCantopen;
    default:
        return kErrorRegistryIoFailed;
    }
}

// The names are kept as the host's bytes of the text (lossless, and readable
// in the sqlite3 shell); the folded form makes names unique without case.
std::string NameBytes(std::u16string_view name) {
    return TextToHost(name);
}
// Both sides go through the same uppercasing, so "Path" and "PATH" fold alike and collide in the
// unique columns.
std::string FoldBytes(std::u16string_view name) {
    return TextToHost(ToUpper(name));
}

// Keeps the first failing result code. Once anything fails, later Bind and Step calls do nothing,
// so callers check Ok once after the last step.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // DONE and ROW count as fine, so Ok stays true after a completed step.
    bool Ok() const { return rc_ == SQLITE_OK || rc_ == SQLITE_ROW || rc_ == SQLITE_DONE; }
    ErrorCode Error() const { return FromSqlite(rc_); }

    void Bind(int index, std::int64_t value) {
        if (Ok()) {
            rc_ = sqlite3_bind_int64(stmt_, index, value);
        }
    }
    void Bind(int index, const std::string& text) {
        if (Ok()) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as FoldBytes(name)
            // can be bound.
            rc_ = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                    SQLITE_TRANSIENT);
        }
    }
    void Bind(int index, const std::vector<std::uint8_t>& blob) {
        if (Ok()) {
            // A null pointer would bind SQL NULL, which the NOT NULL data column rejects. An empty
            // string pointer with size 0 binds a zero-length blob.
            rc_ = sqlite3_bind_blob(stmt_, index, blob.empty() ? "" : (const void*)blob.data(),
                                    static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        }
    }
    // True while there is a row; check Ok() afterwards.
    bool Step() {
        if (!Ok()) {
            return false;
        }
        rc_ = sqlite3_step(stmt_);
        return rc_ == SQLITE_ROW;
    }
    std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
    std::u16string Text(int column) {
        // Read as a blob, so the stored bytes come back unconverted. A null result for an empty
        // value becomes empty text.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        const int size = sqlite3_column_bytes(stmt_, column);
        return HostToText(std::string_view(bytes ? bytes : "", static_cast<std::size_t>(size)));
    }
    std::vector<std::uint8_t> Blob(int column) {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
        const int size = sqlite3_column_bytes(stmt_, column);
        return std::vector<std::uint8_t>(bytes, bytes + (bytes ? size : 0));
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

struct RootPlace {
    const char* file;
    const char16_t* prefix;
};

// ClassesRoot lives in the machine file under its own key path. LocalMachine and Users use the
// root of their files. CurrentUser, like any other value, uses the user file.
RootPlace PlaceOf(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot:
        return {"registry-machine.db", u"SOFTWARE\\Classes"};
    case RegistryRoot::LocalMachine:
        return {"registry-machine.db", u""};
    case RegistryRoot::Users:
        return {"registry-users.db", u""};
    case RegistryRoot::CurrentUser:
        break;
    }
    return {"registry-user.db", u""};
}

// Makes each prefix ending at a '/' and then the whole path, with mode 0700. "/a/b" tries "/a",
// then "/a/b", and the empty prefix before the leading slash is skipped. Folders that already
// exist are accepted.
ErrorCode MakeFolders(const std::string& path) {
    std::string partial;
    std::size_t position = 0;
    while (position <= path.size()) {
        std::size_t next = path.find('/', position);
        if (next == std::string::npos) {
            next = path.size();
        }
        partial = path.substr(0, next);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return TranslateErrno(errno, ErrnoContext::Folder);
        }
        position = next + 1;
    }
    return kErrorSuccess;
}

// Opens a store file, checks it and makes its tables. 1015 when the file is
// not a database or its check finds damage; any other failure means the
// store cannot be used at all.
ErrorCode OpenStoreFile(const std::string& path, sqlite3*& db) {
    db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    // The handle is closed even on failure, since SQLite can return one for a failed open.
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        db = nullptr;
        return rc == SQLITE_CANTOPEN ? kErrorCantopen : FromSqlite(rc);
    }
    // Other processes' locks are waited for rather than failing at once.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    rc = sqlite3_exec(db,
                      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                      " PRAGMA foreign_keys=ON;",
                      nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // The quick check reads every page once, which for a store of
        // settings and a short history is a few hundred kilobytes at most;
        // it stops at the first fault.
        sqlite3_stmt* check = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(check);
            if (rc == SQLITE_ROW) {
                const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
                // Anything other than a single "ok" row becomes SQLITE_CORRUPT, which maps to
                // kErrorRegistryCorrupt and makes the caller move the file aside.
                rc = answer != nullptr && std::strcmp(answer, "ok") == 0 ? SQLITE_OK
                                                                         : SQLITE_CORRUPT;
            }
        }
        sqlite3_finalize(check);
    }
    if (rc == SQLITE_OK) {
        // Takes the write lock before creating tables, so two processes opening a new store one
        // after the other do not interleave.
        rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
            const int end = sqlite3_exec(db, rc == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr,
                                         nullptr, nullptr);
            // The schema's error takes precedence; otherwise the result of COMMIT decides.
            rc = rc == SQLITE_OK ? end : rc;
        }
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        sqlite3_close_v2(db);
        db = nullptr;
        return FromSqlite(rc);
    }
    return kErrorSuccess;
}

// lstat, so a dangling link still counts as taken.
bool HostEntryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Renames without ever replacing what is there.
ErrorCode RenameNoReplace(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE fails with EEXIST when the target exists, in one step. Errors other than
    // unsupported flags are returned translated.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return kErrorSuccess;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return TranslateErrno(errno);
    }
    // A file system without the flag: the settings folder's lock keeps our
    // own processes out meanwhile.
    if (HostEntryExists(to)) {
        return kErrorFileExists;
    }
    // Without the flag, the check and the rename are two steps.
    return ::rename(from.c_str(), to.c_str()) == 0 ? kErrorSuccess : TranslateErrno(errno);
}

// The journal files that belong to a store: its write-ahead log holds
// committed changes, so it goes wherever the store goes (left behind, it
// would be replayed into the fresh store).
constexpr const char* kStoreCompanions[] = {"-wal", "-shm"};

// Moves a damaged store and its journal files to a name of their own with
// the date and time.
ErrorCode MoveStoreAside(const std::string& path, std::string& keptAs) {
    // The name is the store's path plus ".damaged-", a local date and time stamp, and "-2" up to
    // "-100" when that name is taken.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    ErrorCode code = kErrorFileExists;
    for (int attempt = 1; attempt <= 100 && code == kErrorFileExists; ++attempt) {
        keptAs = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        bool taken = false;
        for (const char* companion : kStoreCompanions) {
            // A name counts as taken when any companion under it exists, so the store and its
            // journal files always share one new base.
            taken = taken || HostEntryExists(keptAs + companion);
        }
        // The loop only retries while the name is taken; any other error stops it at once.
        code = taken ? kErrorFileExists : RenameNoReplace(path, keptAs);
    }
    if (code != kErrorSuccess) {
        return code;
    }
    // The store is moved first. A companion that fails to move returns that error, with the store
    // already renamed.
    for (const char* companion : kStoreCompanions) {
        if (HostEntryExists(path + companion)) {
            if (ErrorCode moved = RenameNoReplace(path + companion, keptAs + companion);
                moved != kErrorSuccess) {
                return moved;
            }
        }
    }
    return kErrorSuccess;
}

struct RecoveryList {
    std::mutex mutex;
    std::vector<RegistryStoreRecovery> recoveries;
};

// A function-local static is built once on first call, so it exists before any recovery is
// recorded.
RecoveryList& Recoveries() {
    static RecoveryList list;
    return list;
}

// Holds the settings folder's lock while a store is opened and checked.
class FolderLock {
public:
    // Exclusive flock on the folder, taken by each process opening a store under this folder. If
    // the folder cannot be opened, no lock is taken and opening goes on without it.
    explicit FolderLock(const std::string& folder) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            ::close(fd_); // lets go of the lock
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// Opens a store; one that is damaged is moved aside and a fresh one made in
// its place (RegistryStoreRecoveries tells of it).
ErrorCode OpenCheckedStore(const std::string& folder, const std::string& path, sqlite3*& db) {
    FolderLock lock(folder);
    // Only a damaged store is handled here. Any other result, success included, returns as is.
    ErrorCode code = OpenStoreFile(path, db);
    if (code != kErrorRegistryCorrupt) {
        return code;
    }
    std::string keptAs;
    // If the file cannot be moved, the store is reported as corrupt and left as it was.
    if (MoveStoreAside(path, keptAs) != kErrorSuccess) {
        return kErrorRegistryCorrupt;
    }
    {
        std::lock_guard<std::mutex> guard(Recoveries().mutex);
        Recoveries().recoveries.push_back({path, keptAs});
    }
    // With the old file gone, this creates a fresh, empty store under the same name.
    return OpenStoreFile(path, db);
}

// pid records which process filled the cache. Stores are keyed by file path, so roots sharing a
// file share one store.
struct StoreCache {
    std::mutex mutex;
    pid_t pid = 0;
    std::map<std::string, std::shared_ptr<RegistryStore>> stores;
};

StoreCache& Cache() {
    static StoreCache cache;
    return cache;
}

bool ValidKeyName(std::u16string_view name) {
    return !name.empty() && name.size() <= kMaxKeyNameLength;
}

} // namespace

std::string RegistryFolder() {
    // An explicit override is used as given, even a relative one. XDG_CONFIG_HOME counts only when
    // absolute. Then HOME, or /tmp when HOME is unset or empty.
    if (const char* home = std::getenv("BREVANOLITH_HOME"); home && *home) {
        return home;
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
        return std::string(config) + "/brevanolith";
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/brevanolith";
}

std::string RegistryStorePath(RegistryRoot root) {
    return RegistryFolder() + "/" + PlaceOf(root).file;
}

ErrorCode OpenRegistryStore(RegistryRoot root) {
    std::shared_ptr<RegistryStore> store;
    // The store is cached by ForRoot, so dropping the pointer here leaves it open.
    return RegistryStore::ForRoot(root, store);
}

void CloseRegistryStores() {
    StoreCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Only the cache's references go. A store stays open while any key still holds it, and closes
    // with the last holder.
    cache.stores.clear();
}

std::vector<RegistryStoreRecovery> RegistryStoreRecoveries() {
    std::lock_guard<std::mutex> guard(Recoveries().mutex);
    // Returns a copy under the lock, so callers read it without holding the mutex.
    return Recoveries().recoveries;
}

std::u16string RegistryRootName(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot:
        return u"HKEY_CLASSES_ROOT";
    case RegistryRoot::LocalMachine:
        return u"HKEY_LOCAL_MACHINE";
    case RegistryRoot::Users:
        return u"HKEY_USERS";
    case RegistryRoot::CurrentUser:
        break;
    }
    return u"HKEY_CURRENT_USER";
}

// ---------------------------------------------------------------------------
// The store

RegistryStore::RegistryStore(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}

RegistryStore::~RegistryStore() {
    // An abandoned connection belongs to the parent process; closing it in a forked child is
    // skipped.
    if (!abandoned_) {
        sqlite3_close_v2(db_);
    }
}

ErrorCode RegistryStore::ForRoot(RegistryRoot root, std::shared_ptr<RegistryStore>& store) {
    const std::string folder = RegistryFolder();
    const std::string path = folder + "/" + PlaceOf(root).file;
    StoreCache& cache = Cache();
    // The whole lookup-or-open runs under the cache mutex, so two threads never open the same file
    // twice.
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.pid != ::getpid()) {
        // A connection must never be used across fork: the child forgets the
        // parent's (without closing them, which would disturb the parent's
        // locks) and opens its own.
        for (auto& entry : cache.stores) {
            entry.second->Abandon();
        }
        cache.stores.clear();
        cache.pid = ::getpid();
    }
    if (auto found = cache.stores.find(path); found != cache.stores.end()) {
        store = found->second;
        return kErrorSuccess;
    }
    if (ErrorCode code = MakeFolders(folder); code != 0) {
        return code;
    }
    sqlite3* db = nullptr;
    if (ErrorCode code = OpenCheckedStore(folder, path, db); code != 0) {
        return code;
    }
    ::chmod(path.c_str(), 0600);
    store = std::make_shared<RegistryStore>(path, db);
    cache.stores[path] = store;
    return kErrorSuccess;
}

ErrorCode RegistryStore::RootKeyId(RegistryRoot root, std::int64_t& id) {
    const std::u16string_view prefix = PlaceOf(root).prefix;
    if (prefix.empty()) {
        id = kStoreRootId;
        return kErrorSuccess;
    }
    // The first use of ClassesRoot creates its prefix key, so the walk runs in a write
    // transaction.
    return Transact(true, [&] { return WalkPath(kStoreRootId, prefix, true, id, nullptr); });
}

ErrorCode RegistryStore::Exec(const char* sql) {
    return FromSqlite(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

// Only the outermost call starts a transaction. A write uses BEGIN IMMEDIATE, so waiting for other
// writers happens at the start, not partway through.
ErrorCode RegistryStore::Begin(bool write) {
    if (depth_ == 0) {
        if (ErrorCode code = Exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); code != 0) {
            return code;
        }
    }
    ++depth_;
    return kErrorSuccess;
}

// Inner calls only unwind the depth and pass the result on. The outermost rolls back on any error,
// and also rolls back if COMMIT itself fails.
ErrorCode RegistryStore::End(ErrorCode result) {
    --depth_;
    if (depth_ > 0) {
        return result;
    }
    if (result != 0) {
        Exec("ROLLBACK");
        return result;
    }
    ErrorCode code = Exec("COMMIT");
    if (code != 0) {
        Exec("ROLLBACK");
    }
    return code;
}

// A key handle keeps only an id, so a key deleted through another handle shows up here as
// kErrorKeyDeleted.
ErrorCode RegistryStore::CheckKey(std::int64_t id) {
    Statement query(db_, "SELECT 1 FROM keys WHERE id = ?");
    query.Bind(1, id);
    if (query.Step()) {
        return kErrorSuccess;
    }
    return query.Ok() ? kErrorKeyDeleted : query.Error();
}

ErrorCode RegistryStore::FindChild(std::int64_t parent, std::u16string_view name,
                                   std::int64_t& id) {
    Statement query(db_, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
    query.Bind(1, parent);
    query.Bind(2, FoldBytes(name));
    // The unique (parent, fold) pair allows at most one row.
    if (query.Step()) {
        id = query.Int(0);
        return kErrorSuccess;
    }
    return query.Ok() ? kErrorFileNotFound : query.Error();
}

ErrorCode RegistryStore::CreateChild(std::int64_t parent, std::u16string_view name,
                                     std::int64_t& id, bool& created) {
    // Only a missing child is inserted. Any other failure, or an existing child with created
    // false, returns here.
    ErrorCode code = FindChild(parent, name, id);
    created = false;
    if (code != kErrorFileNotFound) {
        return code;
    }
    Statement insert(db_, "INSERT INTO keys (parent, name, fold) VALUES (?, ?, ?)");
    insert.Bind(1, parent);
    insert.Bind(2, NameBytes(name));
    insert.Bind(3, FoldBytes(name));
    insert.Step();
    if (!insert.Ok()) {
        return insert.Error();
    }
    // The new row's id comes from this same connection's last insert.
    id = sqlite3_last_insert_rowid(db_);
    created = true;
    return kErrorSuccess;
}

// Splits the path on backslashes from key from. An empty path yields from itself. With create,
// missing keys along the way are made.
ErrorCode RegistryStore::WalkPath(std::int64_t from, std::u16string_view path, bool create,
                                  std::int64_t& id, bool* created) {
    if (ErrorCode code = CheckKey(from); code != 0) {
        return code;
    }
    id = from;
    bool last = false;
    std::size_t position = 0;
    while (position < path.size()) {
        std::size_t next = path.find(u'\\', position);
        if (next == std::u16string_view::npos) {
            next = path.size();
        }
        const std::u16string_view name = path.substr(position, next - position);
        position = next + 1;
        if (name.empty()) {
            // A trailing backslash is harmless; an empty name inside is not a key.
            if (next == path.size() || position == path.size()) {
                continue;
            }
            return kErrorInvalidParameter;
        }
        if (!ValidKeyName(name)) {
            return kErrorInvalidParameter;
        }
        // last ends up reflecting only the final component: creating "a\\b" where b is new sets it
        // even when a existed.
        ErrorCode code = create ? CreateChild(id, name, id, last) : FindChild(id, name, id);
        if (code != 0) {
            return code;
        }
    }
    if (created) {
        *created = last;
    }
    return kErrorSuccess;
}

ErrorCode RegistryStore::Children(std::int64_t parent, std::vector<std::u16string>& names) {
    names.clear();
    Statement query(db_, "SELECT name FROM keys WHERE parent = ?");
    query.Bind(1, parent);
    while (query.Step()) {
        names.push_back(query.Text(0));
    }
    if (!query.Ok()) {
        return query.Error();
    }
    // SQL returns rows in no set order. Sorting without case gives index-based enumeration a
    // stable order.
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        return CompareNoCase(a, b) < 0;
    });
    return kErrorSuccess;
}

ErrorCode RegistryStore::ValueNamesOf(std::int64_t key, std::vector<std::u16string>& names,
                                      std::vector<RegistryType>* types) {
    std::vector<std::pair<std::u16string, RegistryType>> found;
    Statement query(db_, "SELECT name, type FROM entries WHERE key = ?");
    query.Bind(1, key);
    while (query.Step()) {
        found.emplace_back(query.Text(0), static_cast<RegistryType>(query.Int(1)));
    }
    if (!query.Ok()) {
        return query.Error();
    }
    // Names and types are sorted as pairs, so types[i] stays matched with names[i].
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return CompareNoCase(a.first, b.first) < 0; });
    names.clear();
    if (types) {
        types->clear();
    }
    for (auto& [name, type] : found) {
        names.push_back(std::move(name));
        if (types) {
            types->push_back(type);
        }
    }
    return kErrorSuccess;
}

ErrorCode RegistryStore::ReadValue(std::int64_t key, std::u16string_view name, RegistryType& type,
                                   std::vector<std::uint8_t>& data) {
    Statement query(db_, "SELECT type, data FROM entries WHERE key = ? AND fold = ?");
    query.Bind(1, key);
    query.Bind(2, FoldBytes(name));
    if (query.Step()) {
        type = static_cast<RegistryType>(query.Int(0));
        data = query.Blob(1);
        return kErrorSuccess;
    }
    return query.Ok() ? kErrorFileNotFound : query.Error();
}

ErrorCode RegistryStore::WriteValue(std::int64_t key, std::u16string_view name, RegistryType type,
                                    const std::vector<std::uint8_t>& data) {
    if (name.size() > kMaxValueNameLength) {
        return kErrorInvalidParameter;
    }
    // An upsert on (key, fold). Writing "Path" over an existing "PATH" leaves one value, now
    // spelled "Path", with the new type and data.
    Statement insert(db_, "INSERT INTO entries (key, name, fold, type, data) VALUES (?, ?, ?, ?, ?)"
                          " ON CONFLICT (key, fold) DO UPDATE SET"
                          " name = excluded.name, type = excluded.type, data = excluded.data");
    insert.Bind(1, key);
    insert.Bind(2, NameBytes(name));
    insert.Bind(3, FoldBytes(name));
    insert.Bind(4, static_cast<std::int64_t>(type));
    insert.Bind(5, data);
    insert.Step();
    return insert.Ok() ? kErrorSuccess : insert.Error();
}

ErrorCode RegistryStore::RemoveValue(std::int64_t key, std::u16string_view name) {
    Statement remove(db_, "DELETE FROM entries WHERE key = ? AND fold = ?");
    remove.Bind(1, key);
    remove.Bind(2, FoldBytes(name));
    remove.Step();
    if (!remove.Ok()) {
        return remove.Error();
    }
    // Counts the rows just deleted, so a name that was not there gives kErrorFileNotFound.
    return sqlite3_changes(db_) > 0 ? kErrorSuccess : kErrorFileNotFound;
}

ErrorCode RegistryStore::RemoveKey(std::int64_t id) {
    // The store's root key is never deleted.
    if (id == kStoreRootId) {
        return kErrorAccessDenied;
    }
    // Subkeys, values and pending rows below go through the schema's cascade.
    Statement remove(db_, "DELETE FROM keys WHERE id = ?");
    remove.Bind(1, id);
    remove.Step();
    return remove.Ok() ? kErrorSuccess : remove.Error();
}

ErrorCode RegistryStore::ClearKey(std::int64_t id) {
    // The key itself stays. Its values go first, then its direct subkeys, whose own contents
    // cascade.
    Statement values(db_, "DELETE FROM entries WHERE key = ?");
    values.Bind(1, id);
    values.Step();
    if (!values.Ok()) {
        return values.Error();
    }
    Statement keys(db_, "DELETE FROM keys WHERE parent = ?");
    keys.Bind(1, id);
    keys.Step();
    return keys.Ok() ? kErrorSuccess : keys.Error();
}

// Values are listed and then read one at a time by name. Each subkey's id is looked up again by
// name, then read by recursion.
ErrorCode RegistryStore::ReadTree(std::int64_t id, RegistryTree& tree) {
    std::vector<std::u16string> names;
    std::vector<RegistryType> types;
    if (ErrorCode code = ValueNamesOf(id, names, &types); code != 0) {
        return code;
    }
    tree.values.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        RegistryTreeValue value;
        value.name = names[i];
        if (ErrorCode code = ReadValue(id, names[i], value.type, value.data); code != 0) {
            return code;
        }
        tree.values.push_back(std::move(value));
    }
    if (ErrorCode code = Children(id, names); code != 0) {
        return code;
    }
    tree.subkeys.clear();
    for (const std::u16string& name : names) {
        RegistryTree subkey;
        subkey.name = name;
        std::int64_t child = 0;
        if (ErrorCode code = FindChild(id, name, child); code != 0) {
            return code;
        }
        if (ErrorCode code = ReadTree(child, subkey); code != 0) {
            return code;
        }
        tree.subkeys.push_back(std::move(subkey));
    }
    return kErrorSuccess;
}

// Merges into what is there: values are overwritten, existing subkeys are reused, and nothing is
// removed. Whatever was written before a failure stays unless the caller's transaction rolls back.
ErrorCode RegistryStore::WriteTree(std::int64_t id, const RegistryTree& tree) {
    for (const RegistryTreeValue& value : tree.values) {
        if (ErrorCode code = WriteValue(id, value.name, value.type, value.data); code != 0) {
            return code;
        }
    }
    for (const RegistryTree& subkey : tree.subkeys) {
        // A backslash would make the name a path, so the tree is treated as a malformed hive.
        if (!ValidKeyName(subkey.name) || subkey.name.find(u'\\') != std::u16string::npos) {
            return kErrorNotRegistryFile;
        }
        std::int64_t child = 0;
        bool created = false;
        if (ErrorCode code = CreateChild(id, subkey.name, child, created); code != 0) {
            return code;
        }
        if (ErrorCode code = WriteTree(child, subkey); code != 0) {
            return code;
        }
    }
    return kErrorSuccess;
}

ErrorCode RegistryStore::KeyPath(std::int64_t id, std::u16string& path) {
    path.clear();
    // Climbs parent by parent, putting each name in front. A key b under a under the root gives
    // "a\\b".
    while (id != kStoreRootId) {
        Statement query(db_, "SELECT parent, name FROM keys WHERE id = ?");
        query.Bind(1, id);
        if (!query.Step()) {
            return query.Ok() ? kErrorKeyDeleted : query.Error();
        }
        const std::u16string name = query.Text(1);
        path = path.empty() ? name : name + u"\\" + path;
        id = query.Int(0);
    }
    return kErrorSuccess;
}

ErrorCode RegistryStore::AddPending(std::int64_t key, std::u16string_view file) {
    Statement insert(db_, "INSERT INTO pending (key, file) VALUES (?, ?)");
    insert.Bind(1, key);
    insert.Bind(2, NameBytes(file));
    insert.Step();
    return insert.Ok() ? kErrorSuccess : insert.Error();
}

ErrorCode RegistryStore::PendingList(std::vector<Pending>& pending) {
    pending.clear();
    // Ordered by id, so rows come back in the order they were added.
    Statement query(db_, "SELECT id, key, file FROM pending ORDER BY id");
    while (query.Step()) {
        pending.push_back({query.Int(0), query.Int(1), query.Text(2)});
    }
    return query.Ok() ? kErrorSuccess : query.Error();
}

ErrorCode RegistryStore::RemovePending(std::int64_t row) {
    Statement remove(db_, "DELETE FROM pending WHERE id = ?");
    remove.Bind(1, row);
    remove.Step();
    return remove.Ok() ? kErrorSuccess : remove.Error();
}

// ---------------------------------------------------------------------------
// Hive files: "BVHIVE" 0 0, version (u32), then records, all little-endian:
//   1 name     a subkey begins (its values and subkeys follow)
//   2 name type(u32) size(u32) data
//   3          the current subkey ends
//   0          the end of the file (nothing may follow)
// A name is its length in UTF-16 units (u32) and the units.

namespace {

constexpr char kHiveMagic[8] = {'B', 'V', 'H', 'I', 'V', 'E', 0, 0};
constexpr std::uint32_t kHiveVersion = 1;
// Bounds the recursion in ReadContents, so a file's nesting cannot grow the stack without limit.
constexpr std::size_t kMaxHiveDepth = 512;

// Little-endian: 0x01020304 is written as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// The length counts UTF-16 units, each written low byte first.
void PutName(std::vector<std::uint8_t>& out, std::u16string_view name) {
    PutU32(out, static_cast<std::uint32_t>(name.size()));
    for (char16_t unit : name) {
        out.push_back(static_cast<std::uint8_t>(unit));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
}

// A key's values are written before its subkeys. Each subkey opens with tag 1 and closes with tag
// 3.
void PutContents(std::vector<std::uint8_t>& out, const RegistryTree& tree) {
    for (const RegistryTreeValue& value : tree.values) {
        out.push_back(2);
        PutName(out, value.name);
        PutU32(out, static_cast<std::uint32_t>(value.type));
        PutU32(out, static_cast<std::uint32_t>(value.data.size()));
        out.insert(out.end(), value.data.begin(), value.data.end());
    }
    for (const RegistryTree& subkey : tree.subkeys) {
        out.push_back(1);
        PutName(out, subkey.name);
        PutContents(out, subkey);
        out.push_back(3);
    }
}

// Each read checks the bytes left as size minus position, which cannot underflow since position
// never passes the size. A failed read leaves position where it was.
class HiveReader {
public:
    explicit HiveReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    bool U8(std::uint8_t& value) {
        if (position_ >= bytes_.size()) {
            return false;
        }
        value = bytes_[position_++];
        return true;
    }
    bool U32(std::uint32_t& value) {
        if (bytes_.size() - position_ < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(bytes_[position_++]) << (8 * i);
        }
        return true;
    }
    bool Name(std::u16string& name) {
        std::uint32_t length = 0;
        // Compared in whole units, so an odd trailing byte cannot count. With 5 bytes left, a
        // length of 3 fails because 5/2 is 2.
        if (!U32(length) || (bytes_.size() - position_) / 2 < length) {
            return false;
        }
        name.resize(length);
        for (std::uint32_t i = 0; i < length; ++i) {
            name[i] = static_cast<char16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
            position_ += 2;
        }
        return true;
    }
    bool Data(std::vector<std::uint8_t>& data) {
        std::uint32_t size = 0;
        if (!U32(size) || bytes_.size() - position_ < size) {
            return false;
        }
        data.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(position_),
                    bytes_.begin() + static_cast<std::ptrdiff_t>(position_ + size));
        position_ += size;
        return true;
    }
    bool Skip(std::size_t count) {
        if (bytes_.size() - position_ < count) {
            return false;
        }
        position_ += count;
        return true;
    }
    bool AtEnd() const { return position_ == bytes_.size(); }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t position_ = 0;
};

// Reads records into tree until its end record (3, or 0 at the top).
bool ReadContents(HiveReader& reader, RegistryTree& tree, std::size_t depth) {
    for (;;) {
        std::uint8_t tag = 0;
        if (!reader.U8(tag)) {
            return false;
        }
        switch (tag) {
        case 0:
            // The end tag is accepted only at the top level and only as the last byte, so trailing
            // bytes make the file invalid.
            return depth == 0 && reader.AtEnd();
        case 3:
            // A subkey's end tag at the top level is a malformed file.
            return depth > 0;
        case 2: {
            RegistryTreeValue value;
            std::uint32_t type = 0;
            if (!reader.Name(value.name) || value.name.size() > kMaxValueNameLength ||
                !reader.U32(type) || !reader.Data(value.data)) {
                return false;
            }
            value.type = static_cast<RegistryType>(type);
            tree.values.push_back(std::move(value));
            break;
        }
        case 1: {
            RegistryTree subkey;
            // Subkey names follow the same rules as WriteTree.
            if (depth + 1 > kMaxHiveDepth || !reader.Name(subkey.name) ||
                !ValidKeyName(subkey.name) || subkey.name.find(u'\\') != std::u16string::npos ||
                !ReadContents(reader, subkey, depth + 1)) {
                return false;
            }
            tree.subkeys.push_back(std::move(subkey));
            break;
        }
        default:
            return false;
        }
    }
}

} // namespace

std::vector<std::uint8_t> EncodeHive(const RegistryTree& tree) {
    std::vector<std::uint8_t> out(std::begin(kHiveMagic), std::end(kHiveMagic));
    PutU32(out, kHiveVersion);
    PutContents(out, tree);
    // The top level ends with tag 0, not tag 3.
    out.push_back(0);
    return out;
}

ErrorCode DecodeHive(const std::vector<std::uint8_t>& bytes, RegistryTree& tree) {
    tree = RegistryTree();
    // At least the magic and the version, 12 bytes, must be present.
    if (bytes.size() < sizeof kHiveMagic + 4 ||
        std::memcmp(bytes.data(), kHiveMagic, sizeof kHiveMagic) != 0) {
        return kErrorNotRegistryFile;
    }
    HiveReader reader(bytes);
    std::uint32_t version = 0;
    if (!reader.Skip(sizeof kHiveMagic) || !reader.U32(version) || version != kHiveVersion ||
        !ReadContents(reader, tree, 0)) {
        // A failed decode never returns a partial tree.
        tree = RegistryTree();
        return kErrorNotRegistryFile;
    }
    return kErrorSuccess;
}

// ---------------------------------------------------------------------------
// Keys

RegistryKey::RegistryKey() = default;
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : store_(std::move(other.store_)), root_(other.root_), id_(other.id_) {
    // A moved shared pointer is left empty, and the zeroed id leaves the source like a closed key.
    other.id_ = 0;
}
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    store_ = std::move(other.store_);
    root_ = other.root_;
    id_ = other.id_;
    other.id_ = 0;
    return *this;
}

void RegistryKey::Close() {
    store_.reset();
    id_ = 0;
}

ErrorCode RegistryKey::Open(RegistryRoot root, std::u16string_view subkey, RegistryKey& key) {
    key.Close();
    std::shared_ptr<RegistryStore> store;
    if (ErrorCode code = RegistryStore::ForRoot(root, store); code != 0) {
        return code;
    }
    std::int64_t rootId = 0;
    if (ErrorCode code = store->RootKeyId(root, rootId); code != 0) {
        return code;
    }
    RegistryKey rootKey;
    rootKey.store_ = store;
    rootKey.root_ = root;
    rootKey.id_ = rootId;
    // The root key is temporary. An empty subkey gives a key for the root itself.
    return rootKey.OpenSubKey(subkey, key);
}

ErrorCode RegistryKey::Create(RegistryRoot root, std::u16string_view subkey, RegistryKey& key) {
    key.Close();
    std::shared_ptr<RegistryStore> store;
    if (ErrorCode code = RegistryStore::ForRoot(root, store); code != 0) {
        return code;
    }
    std::int64_t rootId = 0;
    if (ErrorCode code = store->RootKeyId(root, rootId); code != 0) {
        return code;
    }
    RegistryKey rootKey;
    rootKey.store_ = store;
    rootKey.root_ = root;
    rootKey.id_ = rootId;
    return rootKey.CreateSubKey(subkey, key);
}

ErrorCode RegistryKey::OpenSubKey(std::u16string_view subkey, RegistryKey& key) const {
    return WalkToSubKey(subkey, false, key, nullptr);
}

ErrorCode RegistryKey::CreateSubKey(std::u16string_view subkey, RegistryKey& key,
                                    bool* created) const {
    return WalkToSubKey(subkey, true, key, created);
}

// key may be this same object. It is closed on failure only when it is another key. The store
// pointer is copied first, so assigning to key cannot drop the pointer the code still reads.
ErrorCode RegistryKey::WalkToSubKey(std::u16string_view subkey, bool create, RegistryKey& key,
                                    bool* created) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    std::int64_t id = 0;
    // Creating runs in a write transaction; opening only reads.
    const ErrorCode code = store_->Transact(
        create, [&] { return store_->WalkPath(id_, subkey, create, id, created); });
    if (code != 0) {
        if (&key != this) {
            key.Close();
        }
        return code;
    }
    auto store = store_;
    key.store_ = std::move(store);
    key.root_ = root_;
    key.id_ = id;
    return kErrorSuccess;
}

ErrorCode RegistryKey::SubKeyNames(std::vector<std::u16string>& names) const {
    names.clear();
    if (!store_) {
        return kErrorInvalidHandle;
    }
    return store_->Transact(false, [&] {
        // Checking first makes a deleted key report kErrorKeyDeleted rather than an empty list.
        ErrorCode code = store_->CheckKey(id_);
        return code != 0 ? code : store_->Children(id_, names);
    });
}

ErrorCode RegistryKey::ValueNames(std::vector<std::u16string>& names) const {
    names.clear();
    if (!store_) {
        return kErrorInvalidHandle;
    }
    return store_->Transact(false, [&] {
        ErrorCode code = store_->CheckKey(id_);
        return code != 0 ? code : store_->ValueNamesOf(id_, names, nullptr);
    });
}

// Each call reads and sorts the whole list again. A key added or removed between calls shifts the
// indexes.
ErrorCode RegistryKey::EnumKey(std::uint32_t index, std::u16string& name) const {
    std::vector<std::u16string> names;
    if (ErrorCode code = SubKeyNames(names); code != 0) {
        return code;
    }
    if (index >= names.size()) {
        return kErrorNoMoreItems;
    }
    name = names[index];
    return kErrorSuccess;
}

ErrorCode RegistryKey::EnumValue(std::uint32_t index, std::u16string& name,
                                 RegistryType& type) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    std::vector<std::u16string> names;
    std::vector<RegistryType> types;
    ErrorCode code = store_->Transact(false, [&] {
        ErrorCode check = store_->CheckKey(id_);
        return check != 0 ? check : store_->ValueNamesOf(id_, names, &types);
    });
    if (code != 0) {
        return code;
    }
    if (index >= names.size()) {
        return kErrorNoMoreItems;
    }
    name = names[index];
    type = types[index];
    return kErrorSuccess;
}

ErrorCode RegistryKey::QueryValue(std::u16string_view name, RegistryType& type,
                                  std::vector<std::uint8_t>& data) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    return store_->Transact(false, [&] {
        ErrorCode code = store_->CheckKey(id_);
        return code != 0 ? code : store_->ReadValue(id_, name, type, data);
    });
}

ErrorCode RegistryKey::QueryString(std::u16string_view name, std::u16string& value) const {
    RegistryType type = RegistryType::None;
    std::vector<std::uint8_t> data;
    if (ErrorCode code = QueryValue(name, type, data); code != 0) {
        return code;
    }
    if (type != RegistryType::String && type != RegistryType::ExpandString) {
        return kErrorInvalidData;
    }
    value.clear();
    // Bytes pair up little-endian, and an odd trailing byte is ignored. Data 48 00 69 00 00 00
    // gives "Hi".
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        value.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    // The stored terminator (and anything a writer put after it) is not text.
    if (std::size_t end = value.find(u'\0'); end != std::u16string::npos) {
        value.resize(end);
    }
    return kErrorSuccess;
}

ErrorCode RegistryKey::QueryDword(std::u16string_view name, std::uint32_t& value) const {
    RegistryType type = RegistryType::None;
    std::vector<std::uint8_t> data;
    if (ErrorCode code = QueryValue(name, type, data); code != 0) {
        return code;
    }
    // Exactly 4 bytes are required; a longer or shorter value is invalid data.
    if (type != RegistryType::Dword || data.size() != 4) {
        return kErrorInvalidData;
    }
    value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    }
    return kErrorSuccess;
}

ErrorCode RegistryKey::QueryQword(std::u16string_view name, std::uint64_t& value) const {
    RegistryType type = RegistryType::None;
    std::vector<std::uint8_t> data;
    if (ErrorCode code = QueryValue(name, type, data); code != 0) {
        return code;
    }
    // A Dword is accepted too and zero-extended from its 4 bytes.
    const std::size_t size = type == RegistryType::Qword ? 8 : 4;
    if ((type != RegistryType::Qword && type != RegistryType::Dword) || data.size() != size) {
        return kErrorInvalidData;
    }
    value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value |= static_cast<std::uint64_t>(data[i]) << (8 * i);
    }
    return kErrorSuccess;
}

ErrorCode RegistryKey::QueryBinary(std::u16string_view name,
                                   std::vector<std::uint8_t>& value) const {
    RegistryType type = RegistryType::None;
    // Reads straight into value. The value is cleared again when its type is not Binary.
    if (ErrorCode code = QueryValue(name, type, value); code != 0) {
        return code;
    }
    if (type != RegistryType::Binary) {
        value.clear();
        return kErrorInvalidData;
    }
    return kErrorSuccess;
}

ErrorCode RegistryKey::SetValue(std::u16string_view name, RegistryType type,
                                const std::vector<std::uint8_t>& data) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    return store_->Transact(true, [&] {
        ErrorCode code = store_->CheckKey(id_);
        return code != 0 ? code : store_->WriteValue(id_, name, type, data);
    });
}

ErrorCode RegistryKey::SetString(std::u16string_view name, std::u16string_view value) const {
    std::vector<std::uint8_t> data;
    data.reserve(value.size() * 2 + 2);
    for (char16_t unit : value) {
        data.push_back(static_cast<std::uint8_t>(unit));
        data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    // A two-byte terminator is stored, so "Hi" takes 6 bytes.
    data.push_back(0);
    data.push_back(0);
    return SetValue(name, RegistryType::String, data);
}

ErrorCode RegistryKey::SetDword(std::u16string_view name, std::uint32_t value) const {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 4; ++i) {
        data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return SetValue(name, RegistryType::Dword, data);
}

ErrorCode RegistryKey::SetQword(std::u16string_view name, std::uint64_t value) const {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 8; ++i) {
        data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return SetValue(name, RegistryType::Qword, data);
}

ErrorCode RegistryKey::SetBinary(std::u16string_view name,
                                 const std::vector<std::uint8_t>& value) const {
    return SetValue(name, RegistryType::Binary, value);
}

ErrorCode RegistryKey::DeleteValue(std::u16string_view name) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    return store_->Transact(true, [&] {
        ErrorCode code = store_->CheckKey(id_);
        return code != 0 ? code : store_->RemoveValue(id_, name);
    });
}

ErrorCode RegistryKey::DeleteSubKey(std::u16string_view subkey) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    if (subkey.empty()) {
        return kErrorInvalidParameter;
    }
    return store_->Transact(true, [&] {
        std::int64_t id = 0;
        if (ErrorCode code = store_->WalkPath(id_, subkey, false, id, nullptr); code != 0) {
            return code;
        }
        std::vector<std::u16string> children;
        if (ErrorCode code = store_->Children(id, children); code != 0) {
            return code;
        }
        // Only a key without subkeys is deleted; its values do not stop it.
        return children.empty() ? store_->RemoveKey(id) : kErrorAccessDenied;
    });
}

ErrorCode RegistryKey::DeleteTree(std::u16string_view subkey) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    return store_->Transact(true, [&] {
        std::int64_t id = 0;
        if (ErrorCode code = store_->WalkPath(id_, subkey, false, id, nullptr); code != 0) {
            return code;
        }
        // An empty subkey empties this key but keeps it. Otherwise the named key and everything
        // below it go.
        return subkey.empty() ? store_->ClearKey(id) : store_->RemoveKey(id);
    });
}

std::u16string RegistryKey::Path() const {
    std::u16string path;
    if (store_) {
        // A failure is not reported; whatever path was built comes back.
        store_->Transact(false, [&] { return store_->KeyPath(id_, path); });
        const std::u16string_view prefix = PlaceOf(root_).prefix;
        if (!prefix.empty() && path.size() >= prefix.size()) {
            // Strips the root's prefix and its backslash: "SOFTWARE\\Classes\\x" gives "x", and
            // the prefix key itself gives "".
            path.erase(0, std::min(path.size(), prefix.size() + 1));
        }
    }
    return path;
}

// ---------------------------------------------------------------------------
// Remote roots and transactions

namespace {

std::u16string ThisComputerName() {
    char name[256] = {};
    // One byte is held back, so the zero-filled buffer stays terminated even if the name is cut
    // short.
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    std::string host = name;
    // The computer name is the host's first label, as NetBIOS names are.
    host = host.substr(0, host.find('.'));
    return HostToText(host);
}

} // namespace

ErrorCode ConnectRegistry(std::u16string_view computer, RegistryRoot root, RegistryKey& key) {
    // Leading backslashes go, so "\\\\name" and "name" are treated alike. An empty name means this
    // computer.
    while (!computer.empty() && computer.front() == u'\\') {
        computer.remove_prefix(1);
    }
    // Only this host's first label or "localhost", matched without case, is accepted; any other
    // computer is unreachable.
    if (!computer.empty() && !EqualsNoCase(computer, ThisComputerName()) &&
        !EqualsNoCase(computer, u"localhost")) {
        key.Close();
        return kErrorBadNetpath;
    }
    return RegistryKey::Open(root, u"", key);
}

RegistryTransaction::RegistryTransaction(RegistryRoot root) {
    status_ = RegistryStore::ForRoot(root, store_);
    if (status_ != 0) {
        return;
    }
    // Held until Commit or destruction. Begin raises the store's depth, so further Begin calls on
    // this store join this transaction rather than starting their own.
    store_->LockForTransaction();
    status_ = store_->Begin(true);
    if (status_ != 0) {
        store_->UnlockForTransaction();
        return;
    }
    open_ = true;
}

RegistryTransaction::~RegistryTransaction() {
    if (open_) {
        // Ending with an error makes the outermost End roll back.
        store_->End(kErrorOperationAborted);
        store_->UnlockForTransaction();
    }
}

ErrorCode RegistryTransaction::Commit() {
    if (!open_) {
        return status_ != 0 ? status_ : kErrorInvalidHandle;
    }
    // Cleared first, so the destructor never ends the transaction a second time.
    open_ = false;
    const ErrorCode code = store_->End(kErrorSuccess);
    store_->UnlockForTransaction();
    return code;
}

// ---------------------------------------------------------------------------
// The application's settings

std::u16string ApplicationSettingsPath() {
    return std::u16string(u"Software\\") + kSettingsCompanyName + u"\\" + kSettingsProductName;
}

namespace {

std::u16string SectionPath(std::u16string_view section) {
    return ApplicationSettingsPath() + u"\\" + std::u16string(section);
}

// An empty section is refused, so the settings key itself is never opened as a section.
bool OpenSection(std::u16string_view section, bool create, RegistryKey& key) {
    if (section.empty()) {
        return false;
    }
    return (create ? RegistryKey::Create(RegistryRoot::CurrentUser, SectionPath(section), key)
                   : RegistryKey::Open(RegistryRoot::CurrentUser, SectionPath(section), key)) == 0;
}

} // namespace

int GetProfileInt(std::u16string_view section, std::u16string_view entry, int defaultValue) {
    RegistryKey key;
    if (!OpenSection(section, false, key)) {
        return defaultValue;
    }
    std::uint32_t value = 0;
    // A Dword is preferred. Text is parsed only when the value is not one.
    if (key.QueryDword(entry, value) == 0) {
        return static_cast<int>(value);
    }
    std::u16string text;
    if (key.QueryString(entry, text) == 0) {
        std::size_t i = 0;
        bool negative = false;
        // An optional sign, then digits up to the first non-digit: "12abc" gives 12, while " 12"
        // or "abc" fall back to the default.
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
            negative = text[i++] == u'-';
        }
        if (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            long long number = 0;
            for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
                // Clamped at 0xffffffff, so the long long never overflows.
                number = std::min<long long>(number * 10 + (text[i] - u'0'), 0xffffffffLL);
            }
            // Wraps through 32 bits: "-5" gives -5, and "4294967296" clamps to 0xffffffff, which
            // gives -1.
            return static_cast<int>(static_cast<std::uint32_t>(negative ? -number : number));
        }
    }
    return defaultValue;
}

bool WriteProfileInt(std::u16string_view section, std::u16string_view entry, int value) {
    RegistryKey key;
    return OpenSection(section, true, key) &&
           key.SetDword(entry, static_cast<std::uint32_t>(value)) == 0;
}

std::u16string GetProfileString(std::u16string_view section, std::u16string_view entry,
                                std::u16string_view defaultValue) {
    RegistryKey key;
    std::u16string value;
    if (OpenSection(section, false, key) && key.QueryString(entry, value) == 0) {
        return value;
    }
    return std::u16string(defaultValue);
}

bool WriteProfileString(std::u16string_view section, std::u16string_view entry,
                        std::u16string_view value) {
    RegistryKey key;
    return OpenSection(section, true, key) && key.SetString(entry, value) == 0;
}

bool GetProfileBinary(std::u16string_view section, std::u16string_view entry,
                      std::vector<std::uint8_t>& value) {
    RegistryKey key;
    value.clear();
    return OpenSection(section, false, key) && key.QueryBinary(entry, value) == 0;
}

bool WriteProfileBinary(std::u16string_view section, std::u16string_view entry,
                        const std::vector<std::uint8_t>& value) {
    RegistryKey key;
    return OpenSection(section, true, key) && key.SetBinary(entry, value) == 0;
}

bool DeleteProfileEntry(std::u16string_view section, std::u16string_view entry) {
    RegistryKey key;
    return OpenSection(section, false, key) && key.DeleteValue(entry) == 0;
}

bool DeleteProfileSection(std::u16string_view section) {
    RegistryKey key;
    // An empty section is refused, since DeleteTree of an empty name would clear every section.
    if (section.empty() ||
        RegistryKey::Open(RegistryRoot::CurrentUser, ApplicationSettingsPath(), key) != 0) {
        return false;
    }
    return key.DeleteTree(section) == 0;
}

bool DeleteAllProfileSections() {
    RegistryKey key;
    if (RegistryKey::Open(RegistryRoot::CurrentUser, ApplicationSettingsPath(), key) != 0) {
        // Reports success when the settings key cannot be opened.
        return true; // nothing stored yet
    }
    std::vector<std::u16string> names;
    if (key.SubKeyNames(names) != 0) {
        return false;
    }
    bool ok = true;
    for (const std::u16string& name : names) {
        // Each section is tried even after one fails. The result is false if any failed.
        ok = key.DeleteTree(name) == 0 && ok;
    }
    return ok;
}

bool ProfileSectionExists(std::u16string_view section) {
    RegistryKey key;
    return OpenSection(section, false, key);
}

std::vector<std::u16string> ProfileSectionNames() {
    RegistryKey key;
    std::vector<std::u16string> names;
    if (RegistryKey::Open(RegistryRoot::CurrentUser, ApplicationSettingsPath(), key) == 0) {
        // The result is ignored, so a failure yields whatever names were gathered, possibly none.
        key.SubKeyNames(names);
    }
    return names;
}

std::vector<std::u16string> ProfileEntryNames(std::u16string_view section) {
    RegistryKey key;
    std::vector<std::u16string> names;
    if (OpenSection(section, false, key)) {
        key.ValueNames(names);
    }
    return names;
}

} // namespace platform
