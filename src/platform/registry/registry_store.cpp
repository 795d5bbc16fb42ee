// The key tree inside a store: keys, values and the replacements waiting
// for the next start, as SQL over one connection.
#include "platform/registry/registry_store.h"

#include "platform/registry/registry.h"
#include "platform/text.h"

#include <algorithm>
#include <mutex>
#include <sqlite3.h>

namespace platform {

namespace {

// The key the schema creates first: the store's own root.
constexpr std::int64_t kStoreRootId = 1;

// The names are kept as the host's bytes of the text (lossless, and readable
// in the sqlite3 shell); the folded form makes names unique without case.
std::string NameBytes(std::u16string_view name) {
    // Stored in the name column and turned back into text by Statement::Text.
    return TextToHost(name);
}
// Names with the same upper-case form collide, so "Foo" and "FOO" denote the same key or value.
std::string FoldBytes(std::u16string_view name) {
    return TextToHost(ToUpper(name));
}

// Owns one prepared statement. rc_ keeps the first failure: once it is not OK, later Bind and Step
// calls do nothing, so callers bind everything and check Ok() once.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_ROW and SQLITE_DONE are what a successful step leaves behind, so they count as no
    // error.
    bool Ok() const { return rc_ == SQLITE_OK || rc_ == SQLITE_ROW || rc_ == SQLITE_DONE; }
    ErrorCode Error() const { return FromSqlite(rc_); }

    void Bind(int index, std::int64_t value) {
        if (Ok()) {
            rc_ = sqlite3_bind_int64(stmt_, index, value);
        }
    }
    void Bind(int index, const std::string& text) {
        if (Ok()) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporaries from NameBytes and
            // FoldBytes may end right after binding.
            rc_ = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                    SQLITE_TRANSIENT);
        }
    }
    void Bind(int index, const std::vector<std::uint8_t>& blob) {
        if (Ok()) {
            // An empty vector is bound through a non-null pointer so SQLite stores a zero-length
            // blob instead of NULL.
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
        // Read through the blob accessor to get the stored bytes without SQLite text conversion; a
        // NULL column gives an empty string.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        const int size = sqlite3_column_bytes(stmt_, column);
        return HostToText(std::string_view(bytes ? bytes : "", static_cast<std::size_t>(size)));
    }
    std::vector<std::uint8_t> Blob(int column) {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
        const int size = sqlite3_column_bytes(stmt_, column);
        // A NULL or empty column yields an empty vector.
        return std::vector<std::uint8_t>(bytes, bytes + (bytes ? size : 0));
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

} // namespace

// An empty prefix means the root's keys live at the store root; otherwise the prefix keys are
// walked, and created on the first call, in a write transaction.
ErrorCode RegistryStore::RootKeyId(RegistryRoot root, std::int64_t& id) {
    const std::u16string_view prefix = RootPrefix(root);
    if (prefix.empty()) {
        id = kStoreRootId;
        return kErrorSuccess;
    }
    return Transact(true, [&] { return WalkPath(kStoreRootId, prefix, true, id, nullptr); });
}

ErrorCode RegistryStore::Exec(const char* sql) {
    return FromSqlite(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

// Only the outermost call opens an SQL transaction; nested calls just count. BEGIN IMMEDIATE takes
// the write lock at the start, so a writer waits or fails here instead of when upgrading from a
// read later.
ErrorCode RegistryStore::Begin(bool write) {
    if (depth_ == 0) {
        if (ErrorCode code = Exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); code != 0) {
            return code;
        }
    }
    ++depth_;
    return kErrorSuccess;
}

// Inner levels hand the result back unchanged; only the outermost level commits or rolls back, so
// a nested failure undoes anything only if each enclosing body returns it.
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
        // A failed COMMIT is followed by ROLLBACK so no transaction stays open on the connection.
        Exec("ROLLBACK");
    }
    return code;
}

ErrorCode RegistryStore::CheckKey(std::int64_t id) {
    Statement query(db_, "SELECT 1 FROM keys WHERE id = ?");
    query.Bind(1, id);
    if (query.Step()) {
        return kErrorSuccess;
    }
    // No row means the key is gone; a failing query returns its own code instead.
    return query.Ok() ? kErrorKeyDeleted : query.Error();
}

ErrorCode RegistryStore::FindChild(std::int64_t parent, std::u16string_view name,
                                   std::int64_t& id) {
    // Matches on the folded name, so the lookup ignores case.
    Statement query(db_, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
    query.Bind(1, parent);
    query.Bind(2, FoldBytes(name));
    if (query.Step()) {
        id = query.Int(0);
        return kErrorSuccess;
    }
    return query.Ok() ? kErrorFileNotFound : query.Error();
}

ErrorCode RegistryStore::CreateChild(std::int64_t parent, std::u16string_view name,
                                     std::int64_t& id, bool& created) {
    ErrorCode code = FindChild(parent, name, id);
    created = false;
    // An existing child is returned with created false; any error other than not found is passed
    // on.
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
    // The new row's id is read on the same connection right after the insert.
    id = sqlite3_last_insert_rowid(db_);
    created = true;
    return kErrorSuccess;
}

ErrorCode RegistryStore::WalkPath(std::int64_t from, std::u16string_view path, bool create,
                                  std::int64_t& id, bool* created) {
    if (ErrorCode code = CheckKey(from); code != 0) {
        return code;
    }
    id = from;
    // Records only whether the final part was created, which is what *created reports.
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
        // id is both the parent passed in and the child returned, so each part descends one level.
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
    // Sorted here, case-insensitively, because the query has no ORDER BY.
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
    // Names and types are sorted as pairs so the two output vectors stay index-aligned.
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
    // Upsert on (key, fold): writing "foo" over "Foo" replaces type and data and also changes the
    // stored spelling to "foo".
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
    // sqlite3_changes tells a deleted row apart from a name that matched none.
    return sqlite3_changes(db_) > 0 ? kErrorSuccess : kErrorFileNotFound;
}

ErrorCode RegistryStore::RemoveKey(std::int64_t id) {
    // The store's own root can never be removed.
    if (id == kStoreRootId) {
        return kErrorAccessDenied;
    }
    Statement remove(db_, "DELETE FROM keys WHERE id = ?");
    remove.Bind(1, id);
    remove.Step();
    return remove.Ok() ? kErrorSuccess : remove.Error();
}

// Removes the key's values and the rows of its direct children; the key itself stays.
ErrorCode RegistryStore::ClearKey(std::int64_t id) {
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

ErrorCode RegistryStore::ReadTree(std::int64_t id, RegistryTree& tree) {
    std::vector<std::u16string> names;
    std::vector<RegistryType> types;
    if (ErrorCode code = ValueNamesOf(id, names, &types); code != 0) {
        return code;
    }
    tree.values.clear();
    // Each listed value is fetched again by name through ReadValue.
    for (std::size_t i = 0; i < names.size(); ++i) {
        RegistryTreeValue value;
        value.name = names[i];
        if (ErrorCode code = ReadValue(id, names[i], value.type, value.data); code != 0) {
            return code;
        }
        tree.values.push_back(std::move(value));
        // The test hook runs at most once per key, after its first value.
        if (i == 0 && whileReadingTree != nullptr) {
            whileReadingTree();
        }
    }
    // names is reused for the child list.
    if (ErrorCode code = Children(id, names); code != 0) {
        return code;
    }
    tree.subkeys.clear();
    for (const std::u16string& name : names) {
        RegistryTree subkey;
        subkey.name = name;
        std::int64_t child = 0;
        // Each child's id is looked up again by name before recursing.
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

// Merges into what is there: values are upserted and a subkey reuses an existing child with the
// same folded name, so replacing a key's contents needs ClearKey first.
ErrorCode RegistryStore::WriteTree(std::int64_t id, const RegistryTree& tree) {
    for (const RegistryTreeValue& value : tree.values) {
        if (ErrorCode code = WriteValue(id, value.name, value.type, value.data); code != 0) {
            return code;
        }
    }
    for (const RegistryTree& subkey : tree.subkeys) {
        // A name holding a backslash would be split by WalkPath and so could not be reached later,
        // so it is refused as an invalid hive.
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

// Builds the path upward, prepending each name until the store root: C under B under A under the
// root gives A\B\C, and the root itself gives an empty path.
ErrorCode RegistryStore::KeyPath(std::int64_t id, std::u16string& path) {
    path.clear();
    while (id != kStoreRootId) {
        Statement query(db_, "SELECT parent, name FROM keys WHERE id = ?");
        query.Bind(1, id);
        // A missing row on the way up means the key or one of its ancestors is gone.
        if (!query.Step()) {
            return query.Ok() ? kErrorKeyDeleted : query.Error();
        }
        const std::u16string name = query.Text(1);
        path = path.empty() ? name : name + u"\\" + path;
        id = query.Int(0);
    }
    return kErrorSuccess;
}

// Both rows go in under the caller's transaction, so a failure in the second makes the caller's
// rollback drop the first as well.
ErrorCode RegistryStore::AddPending(std::int64_t key, std::u16string_view file,
                                    const std::vector<std::uint8_t>& hive) {
    Statement insert(db_, "INSERT INTO pending (key, file) VALUES (?, ?)");
    insert.Bind(1, key);
    insert.Bind(2, NameBytes(file));
    insert.Step();
    if (!insert.Ok()) {
        return insert.Error();
    }
    Statement contents(db_, "INSERT INTO pending_hives (pending, hive) VALUES (?, ?)");
    // The id of the pending row just inserted links the stored contents to the request.
    contents.Bind(1, sqlite3_last_insert_rowid(db_));
    contents.Bind(2, hive);
    contents.Step();
    return contents.Ok() ? kErrorSuccess : contents.Error();
}

ErrorCode RegistryStore::PendingList(std::vector<Pending>& pending) {
    pending.clear();
    // The LEFT JOIN keeps requests without stored contents, marked by hasHive false; ORDER BY id
    // lists them in the order they were added.
    Statement query(db_, "SELECT pending.id, key, file, hive IS NOT NULL, hive FROM pending"
                         " LEFT JOIN pending_hives ON pending_hives.pending = pending.id"
                         " ORDER BY pending.id");
    while (query.Step()) {
        Pending item{query.Int(0), query.Int(1), query.Text(2), query.Int(3) != 0, {}};
        if (item.hasHive) {
            item.hive = query.Blob(4);
        }
        pending.push_back(std::move(item));
    }
    return query.Ok() ? kErrorSuccess : query.Error();
}

ErrorCode RegistryStore::RemovePending(std::int64_t row) {
    Statement remove(db_, "DELETE FROM pending WHERE id = ?");
    remove.Bind(1, row);
    remove.Step();
    return remove.Ok() ? kErrorSuccess : remove.Error();
}

} // namespace platform
