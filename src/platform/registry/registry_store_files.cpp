// The registry's store files: where they live, their schema, their recovery
// when damaged, and one connection per file and process.
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "platform/unique_descriptor.h"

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

ErrorCode FromSqlite(int rc) {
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

namespace {

// Writers of other processes are waited for this long before a write fails;
// settings writes are tiny, so only a stuck process could hold us this long.
constexpr int kBusyTimeoutMs = 60000;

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
    // The new contents of a pending replacement, taken when it was asked
    // for: the file it came from is often gone by the next start.
    "CREATE TABLE IF NOT EXISTS pending_hives ("
    " pending INTEGER PRIMARY KEY REFERENCES pending(id) ON DELETE CASCADE,"
    " hive BLOB NOT NULL);"
    "INSERT OR IGNORE INTO keys (id, parent, name, fold) VALUES (1, NULL, '', '');";

struct RootPlace {
    const char* file;
    const char16_t* prefix;
};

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
    // A store that fails a step is closed again and never handed out.
    auto undo = OnScopeExit([&db] {
        sqlite3_close_v2(db);
        db = nullptr;
    });
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        return rc == SQLITE_CANTOPEN ? kErrorCantopen : FromSqlite(rc);
    }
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
                rc = answer != nullptr && std::strcmp(answer, "ok") == 0 ? SQLITE_OK
                                                                         : SQLITE_CORRUPT;
            }
        }
        sqlite3_finalize(check);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
            const int end = sqlite3_exec(db, rc == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr,
                                         nullptr, nullptr);
            rc = rc == SQLITE_OK ? end : rc;
        }
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        return FromSqlite(rc);
    }
    undo.Dismiss();
    return kErrorSuccess;
}

bool HostEntryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Renames without ever replacing what is there.
ErrorCode RenameNoReplace(const std::string& from, const std::string& to) {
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
    return ::rename(from.c_str(), to.c_str()) == 0 ? kErrorSuccess : TranslateErrno(errno);
}

// The journal files that belong to a store: its write-ahead log holds
// committed changes, so it goes wherever the store goes (left behind, it
// would be replayed into the fresh store).
constexpr const char* kStoreCompanions[] = {"-wal", "-shm"};

// Moves a damaged store and its journal files to a name of their own with
// the date and time.
ErrorCode MoveStoreAside(const std::string& path, std::string& keptAs) {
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
            taken = taken || HostEntryExists(keptAs + companion);
        }
        code = taken ? kErrorFileExists : RenameNoReplace(path, keptAs);
    }
    if (code != kErrorSuccess) {
        return code;
    }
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

RecoveryList& Recoveries() {
    static RecoveryList list;
    return list;
}

// Holds the settings folder's lock while a store is opened and checked.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_.valid()) {
            while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }

private:
    UniqueDescriptor fd_; // its close lets go of the lock
};

// Opens a store; one that is damaged is moved aside and a fresh one made in
// its place (RegistryStoreRecoveries tells of it).
ErrorCode OpenCheckedStore(const std::string& folder, const std::string& path, sqlite3*& db) {
    FolderLock lock(folder);
    ErrorCode code = OpenStoreFile(path, db);
    if (code != kErrorRegistryCorrupt) {
        return code;
    }
    std::string keptAs;
    if (MoveStoreAside(path, keptAs) != kErrorSuccess) {
        return kErrorRegistryCorrupt;
    }
    {
        std::lock_guard<std::mutex> guard(Recoveries().mutex);
        Recoveries().recoveries.push_back({path, keptAs});
    }
    return OpenStoreFile(path, db);
}

struct StoreCache {
    std::mutex mutex;
    pid_t pid = 0;
    std::map<std::string, std::shared_ptr<RegistryStore>> stores;
};

StoreCache& Cache() {
    static StoreCache cache;
    return cache;
}

} // namespace

std::u16string_view RootPrefix(RegistryRoot root) {
    return PlaceOf(root).prefix;
}

std::string RegistryFolder() {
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
    return RegistryStore::ForRoot(root, store);
}

void CloseRegistryStores() {
    StoreCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.stores.clear();
}

std::vector<RegistryStoreRecovery> RegistryStoreRecoveries() {
    std::lock_guard<std::mutex> guard(Recoveries().mutex);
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

RegistryStore::RegistryStore(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}

RegistryStore::~RegistryStore() {
    if (!abandoned_) {
        sqlite3_close_v2(db_);
    }
}

ErrorCode RegistryStore::ForRoot(RegistryRoot root, std::shared_ptr<RegistryStore>& store) {
    const std::string folder = RegistryFolder();
    const std::string path = folder + "/" + PlaceOf(root).file;
    StoreCache& cache = Cache();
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

} // namespace platform
