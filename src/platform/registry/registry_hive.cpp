// Hive files: saving a key into a file, restoring it, and replacing it at the
// next start.
#include "platform/drives.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/scope_exit.h"
#include "platform/unique_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Hive files: "BVHIVE" 0 0, version (u32), then records, all little-endian:
//   1 name     a subkey begins (its values and subkeys follow)
//   2 name type(u32) size(u32) data
//   3          the current subkey ends
//   0          the end of the file (nothing may follow)
// A name is its length in UTF-16 units (u32) and the units.

namespace {

// Written verbatim at the start of every encoded hive and compared byte for byte by DecodeHive
// before anything else is read.
constexpr char kHiveMagic[8] = {'B', 'V', 'H', 'I', 'V', 'E', 0, 0};
// DecodeHive rejects any other version number, so changing this makes files written with the old
// value unreadable here.
constexpr std::uint32_t kHiveVersion = 1;
// Bounds subkey nesting while decoding, which also bounds how deep ReadContents recurses on a
// damaged file.
constexpr std::size_t kMaxHiveDepth = 512;

// Appends the value low byte first, so 0x01020304 becomes 04 03 02 01 whatever the host's byte
// order.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// The length counts UTF-16 units, not bytes, and each unit goes low byte first; a three-unit name
// takes 4 + 6 = 10 bytes.
void PutName(std::vector<std::uint8_t>& out, std::u16string_view name) {
    PutU32(out, static_cast<std::uint32_t>(name.size()));
    for (char16_t unit : name) {
        out.push_back(static_cast<std::uint8_t>(unit));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
}

// Emits all values of a tree before any subkey record, and wraps each subkey's contents in a 1 ...
// 3 pair by recursing; the top tree's own name is never written, so the top level needs no begin
// or end record.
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

// A cursor over a byte buffer: every reader returns false when too few bytes remain. The buffer is
// held by reference, so it must outlive the reader.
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
        // position_ never passes size(), so this subtraction cannot wrap.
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
        // Halving the remaining bytes instead of doubling length avoids overflow for a length near
        // 2^32; an odd trailing byte is not counted.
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
        // The declared size is compared with the bytes left before copying, so a size larger than
        // the input fails instead of reading past it.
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
            // The end-of-file record is valid only at the top level and only as the last byte;
            // trailing bytes, or a 0 inside a subkey, make the whole file invalid.
            return depth == 0 && reader.AtEnd();
        case 3:
            // An end-subkey record at the top level has no subkey to close.
            return depth > 0;
        case 2: {
            RegistryTreeValue value;
            std::uint32_t type = 0;
            // Value names are checked only for length, so an empty name passes; the type number is
            // cast without checking that it is a known RegistryType.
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
            // Subkey names must pass ValidKeyName and hold no backslash, the same test WriteTree
            // applies, so a decoded tree can be written back; a subkey at depth 512 is allowed,
            // its children are refused.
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
    out.push_back(0);
    return out;
}

ErrorCode DecodeHive(const std::vector<std::uint8_t>& bytes, RegistryTree& tree) {
    // The tree is reset on entry and again on failure, so a caller never sees a partly decoded
    // tree.
    tree = RegistryTree();
    // The header is the 8 magic bytes plus the 4-byte version; shorter input fails here before a
    // reader is built.
    if (bytes.size() < sizeof kHiveMagic + 4 ||
        std::memcmp(bytes.data(), kHiveMagic, sizeof kHiveMagic) != 0) {
        return kErrorNotRegistryFile;
    }
    HiveReader reader(bytes);
    std::uint32_t version = 0;
    // The magic was already compared above, so Skip only moves past it.
    if (!reader.Skip(sizeof kHiveMagic) || !reader.U32(version) || version != kHiveVersion ||
        !ReadContents(reader, tree, 0)) {
        tree = RegistryTree();
        return kErrorNotRegistryFile;
    }
    return kErrorSuccess;
}

namespace {

// A hive file is created, never overwritten: the system refuses to save over
// an existing file, and callers rely on that to notice stale files.
ErrorCode WriteNewFile(std::u16string_view file, const std::vector<std::uint8_t>& bytes) {
    std::string host;
    if (ErrorCode code = ToHostPath(file, host); code != 0) {
        return code;
    }
    // O_EXCL makes the open fail when the file exists, which is what yields kErrorAlreadyExists
    // below.
    UniqueDescriptor fd(::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        return errno == EEXIST ? kErrorAlreadyExists : TranslateErrno(errno);
    }
    // No part of a hive stays under its name.
    auto undo = OnScopeExit([&host] { ::unlink(host.c_str()); });
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        // A write interrupted before writing anything is retried; a short write continues from
        // done.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return TranslateErrno(errno);
        }
        done += static_cast<std::size_t>(written);
    }
    // The data reach the disk before success is reported.
    if (::fsync(fd.get()) != 0) {
        return TranslateErrno(errno);
    }
    if (const int error = fd.close()) {
        return TranslateErrno(error);
    }
    // Only after a successful close is the new file kept.
    undo.Dismiss();
    return kErrorSuccess;
}

// fails: 2, 3, 5, 1017 (larger than any hive we write)
ErrorCode ReadHiveFile(std::u16string_view file, RegistryTree& tree) {
    // Files over 1 GiB are refused before any buffer is allocated.
    constexpr off_t kMaxHiveFile = off_t(1) << 30;
    std::string host;
    if (ErrorCode code = ToHostPath(file, host); code != 0) {
        return code;
    }
    const UniqueDescriptor fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return TranslateErrno(errno);
    }
    struct stat info {};
    // A failing fstat, a directory, a device or any other non-regular file counts as not a hive.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxHiveFile) {
        return kErrorNotRegistryFile;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // Reads exactly the size fstat reported; bytes appended afterwards are ignored.
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of file before that size (the file shrank) counts as an invalid hive, not an I/O
        // error.
        if (got <= 0) {
            return got < 0 ? TranslateErrno(errno) : kErrorNotRegistryFile;
        }
        done += static_cast<std::size_t>(got);
    }
    return DecodeHive(bytes, tree);
}

} // namespace

ErrorCode RegistryKey::SaveKey(std::u16string_view file) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    RegistryTree tree;
    // A read transaction: CheckKey turns a key deleted since the handle was opened into an error,
    // and the whole tree is gathered under one transaction.
    ErrorCode code = store_->Transact(false, [&] {
        ErrorCode check = store_->CheckKey(id_);
        return check != 0 ? check : store_->ReadTree(id_, tree);
    });
    // The file is written after the transaction has ended, so the store is not held during disk
    // I/O; an existing file makes this fail.
    return code != 0 ? code : WriteNewFile(file, EncodeHive(tree));
}

ErrorCode RegistryKey::RestoreKey(std::u16string_view file) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    RegistryTree tree;
    // The file is read and decoded before the store is touched, so a missing or invalid file
    // leaves the key unchanged.
    if (ErrorCode code = ReadHiveFile(file, tree); code != 0) {
        return code;
    }
    // Clearing and rewriting run in one write transaction; if WriteTree fails, the rollback brings
    // back the old contents too.
    return store_->Transact(true, [&] {
        ErrorCode code = store_->CheckKey(id_);
        code = code != 0 ? code : store_->ClearKey(id_);
        return code != 0 ? code : store_->WriteTree(id_, tree);
    });
}

// Order matters: the new file is validated first, then the current contents are saved to oldFile
// (which must not exist yet), and only then is the replacement recorded for the next start.
ErrorCode ReplaceKey(const RegistryKey& key, std::u16string_view subkey,
                     std::u16string_view newFile, std::u16string_view oldFile) {
    RegistryKey target;
    if (ErrorCode code = key.OpenSubKey(subkey, target); code != 0) {
        return code;
    }
    RegistryTree contents;
    if (ErrorCode code = ReadHiveFile(newFile, contents); code != 0) {
        return code;
    }
    if (ErrorCode code = target.SaveKey(oldFile); code != 0) {
        return code;
    }
    // The contents go into the store with the request, in one transaction:
    // whoever deletes the file meanwhile (a run deletes the hive files it
    // brought back) cannot undo the replacement, and the next start applies
    // exactly what was checked here.
    const std::vector<std::uint8_t> hive = EncodeHive(contents);
    return target.store_->Transact(true, [&] {
        ErrorCode code = target.store_->CheckKey(target.id_);
        return code != 0 ? code : target.store_->AddPending(target.id_, newFile, hive);
    });
}

// Each root's store is handled on its own: one that cannot be opened, or whose transaction fails,
// is passed over, and the first nonzero code from any root or item is returned after all three
// roots were tried.
ErrorCode ApplyPendingRegistryReplacements() {
    ErrorCode first = kErrorSuccess;
    for (RegistryRoot root :
         {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine, RegistryRoot::Users}) {
        std::shared_ptr<RegistryStore> store;
        if (ErrorCode code = RegistryStore::ForRoot(root, store); code != 0) {
            first = first != 0 ? first : code;
            continue;
        }
        const ErrorCode code = store->Transact(true, [&] {
            std::vector<RegistryStore::Pending> pending;
            if (ErrorCode listed = store->PendingList(pending); listed != 0) {
                return listed;
            }
            for (const RegistryStore::Pending& item : pending) {
                // A replacement whose contents cannot be read now never can
                // be carried out: it is dropped. A failing store undoes them
                // all, so a start that ends in the middle leaves every key as
                // it was, and the next start tries again.
                RegistryTree tree;
                // Requests that carry their contents use them; those without a pending_hives row
                // read the file named when they were recorded.
                const ErrorCode read =
                    item.hasHive ? DecodeHive(item.hive, tree) : ReadHiveFile(item.file, tree);
                // A read failure is reported but does not stop the loop; the request is still
                // removed below.
                first = first != 0 ? first : read;
                if (read == 0) {
                    ErrorCode applied = store->ClearKey(item.key);
                    applied = applied != 0 ? applied : store->WriteTree(item.key, tree);
                    if (applied != 0) {
                        return applied;
                    }
                }
                // Reached both after applying and after an unreadable request, so each one is
                // tried once unless the store itself fails.
                if (ErrorCode removed = store->RemovePending(item.row); removed != 0) {
                    return removed;
                }
            }
            return kErrorSuccess;
        });
        first = first != 0 ? first : code;
    }
    return first;
}

} // namespace platform
