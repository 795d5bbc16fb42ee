// Registry keys: opening and creating them, their values and subkeys, saved
// paths; remote roots and transactions.
#include "platform/registry/registry.h"

#include "platform/registry/registry_store.h"
#include "platform/text.h"

#include <algorithm>
#include <unistd.h>

namespace platform {

// ---------------------------------------------------------------------------
// Keys

RegistryKey::RegistryKey() = default;
RegistryKey::~RegistryKey() = default;
// The moved-from key ends closed: a moved shared_ptr is left empty, so its IsOpen is false, and
// its id is reset to 0.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : store_(std::move(other.store_)), root_(other.root_), id_(other.id_) {
    other.id_ = 0;
}
// Takes over the other key's store reference and drops this key's own reference; the other key
// ends closed, as in the move constructor.
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    store_ = std::move(other.store_);
    root_ = other.root_;
    id_ = other.id_;
    other.id_ = 0;
    return *this;
}

// Drops only this key's reference to the store; the store itself stays open while any other key
// still holds it.
void RegistryKey::Close() {
    store_.reset();
    id_ = 0;
}

// The key is closed first, so any failure leaves it closed. A temporary key on the root's id is
// built, and OpenSubKey does the walk from there.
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
    return rootKey.OpenSubKey(subkey, key);
}

// Same steps as Open, but the walk creates every missing key along the path.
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

// WalkPath runs in a write transaction only when it may create keys. On failure the output key is
// closed, unless it is this key, which then stays as it was. On success the store is copied into a
// local before the move, so this key keeps its own reference even when key is another object.
ErrorCode RegistryKey::WalkToSubKey(std::u16string_view subkey, bool create, RegistryKey& key,
                                    bool* created) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    std::int64_t id = 0;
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

// The list is cleared before anything else, so every failure leaves it empty. CheckKey runs first
// in the same read transaction, so a deleted key answers with its error instead of an empty list.
ErrorCode RegistryKey::SubKeyNames(std::vector<std::u16string>& names) const {
    names.clear();
    if (!store_) {
        return kErrorInvalidHandle;
    }
    return store_->Transact(false, [&] {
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

// The whole list is read again on each call, so one call costs as much as reading every name, and
// changes between calls shift the indexes. With three subkeys, indexes 0 to 2 give names and index
// 3 gives kErrorNoMoreItems.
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

// Names and types are read together in one read transaction, so types[index] always belongs to
// names[index].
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

// Each byte pair becomes one UTF-16LE unit, and a trailing odd byte is dropped. For example, the
// bytes 41 00 42 00 00 00 give "AB\0", and the cut at the first zero below leaves "AB".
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
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        value.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    // The stored terminator (and anything a writer put after it) is not text.
    if (std::size_t end = value.find(u'\0'); end != std::u16string::npos) {
        value.resize(end);
    }
    return kErrorSuccess;
}

// Only a value of exactly 4 bytes is accepted. The bytes are read little-endian, so 01 02 00 00
// gives 0x0201 = 513.
ErrorCode RegistryKey::QueryDword(std::u16string_view name, std::uint32_t& value) const {
    RegistryType type = RegistryType::None;
    std::vector<std::uint8_t> data;
    if (ErrorCode code = QueryValue(name, type, data); code != 0) {
        return code;
    }
    if (type != RegistryType::Dword || data.size() != 4) {
        return kErrorInvalidData;
    }
    value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    }
    return kErrorSuccess;
}

// The expected size follows the stored type: 8 bytes for a Qword, 4 for a Dword, which is widened
// with zero upper bytes. Any other type fails the check below whatever size was picked.
ErrorCode RegistryKey::QueryQword(std::u16string_view name, std::uint64_t& value) const {
    RegistryType type = RegistryType::None;
    std::vector<std::uint8_t> data;
    if (ErrorCode code = QueryValue(name, type, data); code != 0) {
        return code;
    }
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

// The value is read straight into the caller's vector and cleared on a type mismatch, so the
// caller never keeps bytes of another type.
ErrorCode RegistryKey::QueryBinary(std::u16string_view name,
                                   std::vector<std::uint8_t>& value) const {
    RegistryType type = RegistryType::None;
    if (ErrorCode code = QueryValue(name, type, value); code != 0) {
        return code;
    }
    if (type != RegistryType::Binary) {
        value.clear();
        return kErrorInvalidData;
    }
    return kErrorSuccess;
}

// Runs as a write transaction with CheckKey first, so writing to a key deleted while open fails
// and creates nothing.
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

// Writes UTF-16LE with a two-byte zero terminator, always as the String type. For example, "AB"
// gives 41 00 42 00 00 00, which is 2*2+2 = 6 bytes, matching the reserve.
ErrorCode RegistryKey::SetString(std::u16string_view name, std::u16string_view value) const {
    std::vector<std::uint8_t> data;
    data.reserve(value.size() * 2 + 2);
    for (char16_t unit : value) {
        data.push_back(static_cast<std::uint8_t>(unit));
        data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return SetValue(name, RegistryType::String, data);
}

// Little-endian, so 513 gives the bytes 01 02 00 00, the layout QueryDword reads back.
ErrorCode RegistryKey::SetDword(std::u16string_view name, std::uint32_t value) const {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 4; ++i) {
        data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return SetValue(name, RegistryType::Dword, data);
}

// Always 8 bytes, so QueryDword rejects the result while QueryQword accepts it.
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

// The key check and the removal share one write transaction.
ErrorCode RegistryKey::DeleteValue(std::u16string_view name) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    return store_->Transact(true, [&] {
        ErrorCode code = store_->CheckKey(id_);
        return code != 0 ? code : store_->RemoveValue(id_, name);
    });
}

// An empty path is refused here because it would name this key itself. The walk, the child check
// and the removal share one write transaction, so no subkey can appear between the check and the
// delete.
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
        return children.empty() ? store_->RemoveKey(id) : kErrorAccessDenied;
    });
}

// An empty path walks to this key itself; ClearKey then empties it but keeps it. Any other path
// removes the found key with everything below it.
ErrorCode RegistryKey::DeleteTree(std::u16string_view subkey) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    return store_->Transact(true, [&] {
        std::int64_t id = 0;
        if (ErrorCode code = store_->WalkPath(id_, subkey, false, id, nullptr); code != 0) {
            return code;
        }
        return subkey.empty() ? store_->ClearKey(id) : store_->RemoveKey(id);
    });
}

// The store's full path has the root's prefix and the separator after it erased. Because of min, a
// path equal to the prefix becomes empty. KeyPath's error code is ignored, so a failed lookup
// returns whatever path it left behind.
std::u16string RegistryKey::Path() const {
    std::u16string path;
    if (store_) {
        store_->Transact(false, [&] { return store_->KeyPath(id_, path); });
        const std::u16string_view prefix = RootPrefix(root_);
        if (!prefix.empty() && path.size() >= prefix.size()) {
            path.erase(0, std::min(path.size(), prefix.size() + 1));
        }
    }
    return path;
}

// ---------------------------------------------------------------------------
// Remote roots and transactions

namespace {

// The buffer's last byte is never written by gethostname, so the name always ends in a zero even
// when it is cut short. Only the part before the first dot is kept, so "host.example.org" gives
// "host". On failure the empty name matches no nonempty computer name.
std::u16string ThisComputerName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    std::string host = name;
    // The computer name is the host's first label, as NetBIOS names are.
    host = host.substr(0, host.find('.'));
    return HostToText(host);
}

} // namespace

// Leading backslashes are stripped, so "\\\\HOST" compares as "HOST". An empty name, this host's
// name or "localhost" opens the local root through Open with an empty subkey. Any other name
// closes the key and gives kErrorBadNetpath.
ErrorCode ConnectRegistry(std::u16string_view computer, RegistryRoot root, RegistryKey& key) {
    while (!computer.empty() && computer.front() == u'\\') {
        computer.remove_prefix(1);
    }
    if (!computer.empty() && !EqualsNoCase(computer, ThisComputerName()) &&
        !EqualsNoCase(computer, u"localhost")) {
        key.Close();
        return kErrorBadNetpath;
    }
    return RegistryKey::Open(root, u"", key);
}

// The process lock is taken before Begin. If Begin fails the lock is released at once, because
// open_ stays false and the destructor would never release it.
RegistryTransaction::RegistryTransaction(RegistryRoot root) {
    status_ = RegistryStore::ForRoot(root, store_);
    if (status_ != 0) {
        return;
    }
    store_->LockForTransaction();
    status_ = store_->Begin(true);
    if (status_ != 0) {
        store_->UnlockForTransaction();
        return;
    }
    open_ = true;
}

// An uncommitted transaction ends with kErrorOperationAborted, so its writes are dropped, and only
// after that is the lock released.
RegistryTransaction::~RegistryTransaction() {
    if (open_) {
        store_->End(kErrorOperationAborted);
        store_->UnlockForTransaction();
    }
}

// open_ is cleared before End, so the destructor never ends the transaction a second time, even
// when End fails. A second Commit gives kErrorInvalidHandle, and after a failed construction
// Commit returns that failure's code.
ErrorCode RegistryTransaction::Commit() {
    if (!open_) {
        return status_ != 0 ? status_ : kErrorInvalidHandle;
    }
    open_ = false;
    const ErrorCode code = store_->End(kErrorSuccess);
    store_->UnlockForTransaction();
    return code;
}

} // namespace platform
