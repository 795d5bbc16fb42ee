// Folders a run writes into or reads from: below them no writing operation,
// and no reading that asks for it, follows a link.
//
// A backup usually runs as root over folders that other users can change. A
// link put where a folder of the target belongs (or swapped in while a run
// is under way) must never carry a write, a deletion or a change of owner
// elsewhere; one put in the sources must never make the run read another
// user's files, nor their owners, permissions, times or attributes. While a
// ConfinedRoot lives, every writing operation of the platform layer (create,
// open for writing, set attributes, times, security and extended
// attributes, rename, delete, make folder, make link), every listing of a
// folder, every look at an entry by its path (find data, attributes, times,
// security, a link's target) and every open for reading with
// kFlagNoLinkInName, on a path strictly beneath that root reaches the
// entry's folder from the root's own handle without following any link,
// and then acts on the entry itself, never on what it may point to. A link
// on the way fails the operation with 1921 (681 for an open with
// kFlagNoLinkInName). The root itself may be reached through links: the
// user pointed there. A root a run only reads from confines only the
// readings and the setting of attributes (a source's archive bit), so that
// the program's own files (its log, its settings) are written below it as
// anywhere else.
#pragma once

#include "platform/errors.h"
#include "platform/unique_descriptor.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// What a root confines: the writing operations, the readings that ask for
// it (the folders a run only reads from), or both. As the kind of one
// operation: Both is confined beneath every root (attributes, which a run
// sets on its sources as on its targets).
enum class Confines { Writing, Reading, Both };

class ConfinedRoot {
public:
    // path: the program path of the folder (it need not exist yet).
    explicit ConfinedRoot(std::u16string_view path, Confines what = Confines::Both);
    ~ConfinedRoot();
    ConfinedRoot(const ConfinedRoot&) = delete;
    ConfinedRoot& operator=(const ConfinedRoot&) = delete;

private:
    std::uint64_t id_ = 0;
};

// Whether path lies strictly beneath a root that confines writing.
bool IsBeneathConfinedRoot(std::u16string_view path);

// For the other platform modules: the folder that holds an entry, for one
// operation on that entry (a writing one, a reading one, or one of either
// side, Both). Outside every
// root that confines it the folder is AT_FDCWD and the name the whole host
// path, so the calls behave as their path-based forms always did.
class EntryFolder {
public:
    EntryFolder() = default;
    ~EntryFolder();
    EntryFolder(const EntryFolder&) = delete;
    EntryFolder& operator=(const EntryFolder&) = delete;

    // 0 or an errno (ELOOP for a link on the way). operation: its kind.
    int Open(const std::string& hostPath, Confines operation = Confines::Writing);
    // After an operation failed with ENOENT on a folder kept from an earlier
    // operation (which may have been removed since): resolves it afresh.
    // Returns false when there is nothing to resolve again.
    bool Refresh();
    int Descriptor() const { return fd_; }
    const char* Name() const { return name_; }
    bool Confined() const { return confined_; }

private:
    int fd_ = -100;          // AT_FDCWD
    UniqueDescriptor owned_; // fd_, when resolved for this entry alone
    const char* name_ = "";
    const std::string* hostPath_ = nullptr;
    bool confined_ = false;
    bool fromCache_ = false;
    Confines operation_ = Confines::Writing;
};

// Runs operation(folder, name) on the entry at hostPath, as a system call
// returns (0, or -1 with errno), once more with its folder resolved afresh
// when a kept one turned out to be gone. kind: the operation's (Writing,
// Reading or Both).
template <typename Operation>
int AtEntry(const std::string& hostPath, Operation operation, Confines kind = Confines::Writing) {
    EntryFolder folder;
    if (const int error = folder.Open(hostPath, kind)) {
        errno = error;
        return -1;
    }
    if (operation(folder.Descriptor(), folder.Name()) == 0) {
        return 0;
    }
    if (errno == ENOENT && folder.Refresh()) {
        return operation(folder.Descriptor(), folder.Name());
    }
    return -1;
}

// Forgets the folders this thread keeps (a folder was removed or replaced).
void ForgetKeptFolder();

// The file-system type (statfs's f_type) of folder when it is the folder
// this thread keeps for writing, looked at once while it is kept: a file
// created in it lies on that file system. False when folder is another one
// or cannot be looked at.
bool KeptFolderFileSystemType(int folder, long& type);

// Extended attributes of the entry name in folder (AT_FDCWD and a path
// work too), never following a link. As the l*xattr calls return.
std::ptrdiff_t GetAttributeAt(int folder, const char* name, const char* attribute, void* value,
                              std::size_t size);
int SetAttributeAt(int folder, const char* name, const char* attribute, const void* value,
                   std::size_t size);
int RemoveAttributeAt(int folder, const char* name, const char* attribute);

} // namespace platform
