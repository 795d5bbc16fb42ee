// Inside the registry: one SQLite database per store file, shared by every
// key of this process that lives in it. Not for use outside the registry.
#pragma once

#include "platform/registry/registry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace platform {

// Names as long as the system's registry takes them.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;

inline bool ValidKeyName(std::u16string_view name) {
    return !name.empty() && name.size() <= kMaxKeyNameLength;
}

// An SQLite result code as a Windows error code.
ErrorCode FromSqlite(int rc);

// The path inside its store under which a root's keys live (empty: the
// store's own root).
std::u16string_view RootPrefix(RegistryRoot root);

// A key with everything below it, as a hive file holds it.
struct RegistryTreeValue {
    std::u16string name;
    RegistryType type = RegistryType::None;
    std::vector<std::uint8_t> data;
};

struct RegistryTree {
    std::u16string name;
    std::vector<RegistryTreeValue> values;
    std::vector<RegistryTree> subkeys;
};

class RegistryStore {
public:
    RegistryStore(std::string path, sqlite3* db);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // The store of a root, opened once per process.
    // fails: 1011, 1015, 1016
    static ErrorCode ForRoot(RegistryRoot root, std::shared_ptr<RegistryStore>& store);
    // The key id of a root inside its store (created on first use).
    // fails: 1016
    ErrorCode RootKeyId(RegistryRoot root, std::int64_t& id);

    // Runs body inside a transaction (an immediate one when it writes), or
    // inside the one already open on this thread. body returns a code; a
    // failure rolls back an own transaction.
    template <typename Body> ErrorCode Transact(bool write, Body&& body) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        ErrorCode code = Begin(write);
        if (code != 0) {
            return code;
        }
        code = body();
        return End(code);
    }

    // These run inside Transact.
    ErrorCode CheckKey(std::int64_t id);
    ErrorCode FindChild(std::int64_t parent, std::u16string_view name, std::int64_t& id);
    ErrorCode CreateChild(std::int64_t parent, std::u16string_view name, std::int64_t& id,
                          bool& created);
    // Walks a backslash path from a key.
    ErrorCode WalkPath(std::int64_t from, std::u16string_view path, bool create, std::int64_t& id,
                       bool* created);
    ErrorCode Children(std::int64_t parent, std::vector<std::u16string>& names);
    ErrorCode ValueNamesOf(std::int64_t key, std::vector<std::u16string>& names,
                           std::vector<RegistryType>* types);
    ErrorCode ReadValue(std::int64_t key, std::u16string_view name, RegistryType& type,
                        std::vector<std::uint8_t>& data);
    ErrorCode WriteValue(std::int64_t key, std::u16string_view name, RegistryType type,
                         const std::vector<std::uint8_t>& data);
    ErrorCode RemoveValue(std::int64_t key, std::u16string_view name);
    ErrorCode RemoveKey(std::int64_t id);
    ErrorCode ClearKey(std::int64_t id);
    ErrorCode ReadTree(std::int64_t id, RegistryTree& tree);
    // For tests only: called while a tree is read, after a key's first
    // value, so that a test can have another process write meanwhile.
    static inline void (*whileReadingTree)() = nullptr;
    ErrorCode WriteTree(std::int64_t id, const RegistryTree& tree);
    ErrorCode KeyPath(std::int64_t id, std::u16string& path);

    // Replacements waiting for the next start.
    // hive: the encoded new contents, kept in the store with the request.
    ErrorCode AddPending(std::int64_t key, std::u16string_view file,
                         const std::vector<std::uint8_t>& hive);
    struct Pending {
        std::int64_t row = 0;
        std::int64_t key = 0;
        std::u16string file;
        // Requests recorded before the contents were kept name only a file.
        bool hasHive = false;
        std::vector<std::uint8_t> hive;
    };
    ErrorCode PendingList(std::vector<Pending>& pending);
    ErrorCode RemovePending(std::int64_t row);

    // A store inherited across fork is left alone: closing it here could
    // disturb the parent's use of the same database.
    void Abandon() { abandoned_ = true; }

    // Used by RegistryTransaction.
    void LockForTransaction() { mutex_.lock(); }
    void UnlockForTransaction() { mutex_.unlock(); }
    ErrorCode Begin(bool write);
    ErrorCode End(ErrorCode result);

private:
    ErrorCode Exec(const char* sql);

    std::string path_;
    sqlite3* db_ = nullptr;
    std::recursive_mutex mutex_;
    int depth_ = 0;
    bool abandoned_ = false;
};

// A hive file's bytes <-> a tree (the tree's own name is not stored).
std::vector<std::uint8_t> EncodeHive(const RegistryTree& tree);
// fails: 1017
ErrorCode DecodeHive(const std::vector<std::uint8_t>& bytes, RegistryTree& tree);

} // namespace platform
