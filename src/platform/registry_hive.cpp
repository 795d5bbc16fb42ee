// Hive files: saving a key into a file, restoring it, and replacing it at the
// next start.
#include "platform/drives.h"
#include "platform/registry.h"
#include "platform/registry_store.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A hive file is created, never overwritten: the system refuses to save over
// an existing file, and callers rely on that to notice stale files.
ErrorCode WriteNewFile(std::u16string_view file, const std::vector<std::uint8_t>& bytes) {
    std::string host;
    if (ErrorCode code = ToHostPath(file, host); code != 0) {
        return code;
    }
    // O_EXCL makes the create fail when any entry already has this name, and that case becomes
    // kErrorAlreadyExists; mode 0600 limits the saved settings to their owner.
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno == EEXIST ? kErrorAlreadyExists : TranslateErrno(errno);
    }
    std::size_t done = 0;
    ErrorCode code = kErrorSuccess;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            code = TranslateErrno(errno);
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    // fsync runs only after a complete write, so a file reported as saved has its contents on
    // disk; a close failure is kept only when nothing failed before it.
    if (code == 0 && ::fsync(fd) != 0) {
        code = TranslateErrno(errno);
    }
    if (::close(fd) != 0 && code == 0) {
        code = TranslateErrno(errno);
    }
    // O_EXCL proved this call created the file, so removing it on failure leaves no partial hive
    // for a later save to collide with.
    if (code != 0) {
        ::unlink(host.c_str());
    }
    return code;
}

// fails: 2, 3, 5, 1017 (larger than any hive we write)
ErrorCode ReadHiveFile(std::u16string_view file, RegistryTree& tree) {
    // 1 << 30 bytes, one GiB; the whole file is read into memory, so this bounds that buffer.
    constexpr off_t kMaxHiveFile = off_t(1) << 30;
    std::string host;
    if (ErrorCode code = ToHostPath(file, host); code != 0) {
        return code;
    }
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return TranslateErrno(errno);
    }
    struct stat info {};
    // Directories, pipes and devices are refused as not a hive, as is anything over the cap,
    // before any buffer is sized from st_size.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxHiveFile) {
        ::close(fd);
        return kErrorNotRegistryFile;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A read that returns 0 before the size from fstat is reached means the file shrank in the
        // meantime; this is reported as not a hive rather than as an I/O error.
        if (got <= 0) {
            const ErrorCode code = got < 0 ? TranslateErrno(errno) : kErrorNotRegistryFile;
            ::close(fd);
            return code;
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return DecodeHive(bytes, tree);
}

} // namespace

ErrorCode RegistryKey::SaveKey(std::u16string_view file) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    RegistryTree tree;
    // The check and the read run inside one Transact call, passed false where the writing paths
    // pass true; the file is written only after it returns.
    ErrorCode code = store_->Transact(false, [&] {
        ErrorCode check = store_->CheckKey(id_);
        return check != 0 ? check : store_->ReadTree(id_, tree);
    });
    return code != 0 ? code : WriteNewFile(file, EncodeHive(tree));
}

ErrorCode RegistryKey::RestoreKey(std::u16string_view file) const {
    if (!store_) {
        return kErrorInvalidHandle;
    }
    RegistryTree tree;
    // The file is read and decoded before the store is touched, so a missing or undecodable file
    // leaves the key unchanged.
    if (ErrorCode code = ReadHiveFile(file, tree); code != 0) {
        return code;
    }
    return store_->Transact(true, [&] {
        ErrorCode code = store_->CheckKey(id_);
        code = code != 0 ? code : store_->ClearKey(id_);
        return code != 0 ? code : store_->WriteTree(id_, tree);
    });
}

ErrorCode ReplaceKey(const RegistryKey& key, std::u16string_view subkey,
                     std::u16string_view newFile, std::u16string_view oldFile) {
    RegistryKey target;
    if (ErrorCode code = key.OpenSubKey(subkey, target); code != 0) {
        return code;
    }
    // The new file is decoded here only to prove it can be read now; the tree is thrown away and
    // the pending entry records the file name.
    RegistryTree check;
    if (ErrorCode code = ReadHiveFile(newFile, check); code != 0) {
        return code;
    }
    // The old contents are saved first, and this fails if oldFile already exists, so nothing is
    // queued unless that copy was written.
    if (ErrorCode code = target.SaveKey(oldFile); code != 0) {
        return code;
    }
    return target.store_->Transact(true, [&] {
        ErrorCode code = target.store_->CheckKey(target.id_);
        return code != 0 ? code : target.store_->AddPending(target.id_, newFile);
    });
}

ErrorCode ApplyPendingRegistryReplacements() {
    ErrorCode first = kErrorSuccess;
    // ClassesRoot is not listed because it lives in the same machine store file as LocalMachine,
    // so that store's pending list covers it.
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
                // A replacement whose file cannot be read now never can be
                // carried out: it is dropped. A failing store undoes them all.
                RegistryTree tree;
                const ErrorCode read = ReadHiveFile(item.file, tree);
                // A read failure is kept as the error to report, but the loop still carries on
                // with the remaining items.
                first = first != 0 ? first : read;
                if (read == 0) {
                    ErrorCode applied = store->ClearKey(item.key);
                    applied = applied != 0 ? applied : store->WriteTree(item.key, tree);
                    if (applied != 0) {
                        return applied;
                    }
                }
                if (ErrorCode removed = store->RemovePending(item.row); removed != 0) {
                    return removed;
                }
            }
            return kErrorSuccess;
        });
        // Each store's result is folded into first, so the earliest failure across the three roots
        // is returned while later roots still run.
        first = first != 0 ? first : code;
    }
    return first;
}

} // namespace platform
