// The registry: a hierarchical key/value store kept in SQLite.
//
// Keys hold values and subkeys; names compare without regard to case, and
// keep the case they were created with. Each root lives in a database file
// of the settings folder (BREVANOLITH_HOME when set, else
// $XDG_CONFIG_HOME/brevanolith, else ~/.config/brevanolith):
//
//   HKEY_CURRENT_USER   registry-user.db
//   HKEY_LOCAL_MACHINE  registry-machine.db
//   HKEY_CLASSES_ROOT   the key SOFTWARE\Classes of registry-machine.db
//   HKEY_USERS          registry-users.db
//
// Every write is its own transaction unless a RegistryTransaction is open on
// the store; a transaction takes the store's write lock at once, so two
// processes (or threads) that read a value and write what follows from it
// never lose each other's writes. Writers wait for each other (bounded by a
// generous busy timeout), never fail merely because another one is writing.
//
// Saving a key writes a hive file of our own format; restoring it replaces
// the key at once; replacing it takes effect at the program's next start
// (ApplyPendingRegistryReplacements, called by start-up).
//
// A process made by fork opens the stores afresh on its first use of them
// (keys opened before the fork must not be used in the child).
//
// Nothing here throws; every operation answers with a Windows error code.
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryRoot {
    ClassesRoot,
    CurrentUser,
    LocalMachine,
    Users,
};

// The value types, by their Windows numbers.
enum class RegistryType : std::uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    Dword = 4,
    MultiString = 7,
    Qword = 11,
};

// "HKEY_CURRENT_USER", ...
std::u16string RegistryRootName(RegistryRoot root);

class RegistryStore;

// An open key. Move-only; a closed (default) key answers 6 to everything.
// A key deleted while open (by this or another process) answers 1018.
class RegistryKey {
public:
    RegistryKey();
    ~RegistryKey();
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool IsOpen() const { return store_ != nullptr; }
    void Close();

    // The root itself, or a key below it ("Software\\Brevanolith", with
    // backslashes; an empty subkey opens the root).
    // fails: 2 (no such key), 87 (bad name), 1011 (store cannot be opened), 1015, 1016
    static ErrorCode Open(RegistryRoot root, std::u16string_view subkey, RegistryKey& key);
    // Opens and creates every missing key of the path.
    // fails: 87, 1011, 1015, 1016
    static ErrorCode Create(RegistryRoot root, std::u16string_view subkey, RegistryKey& key);

    // fails: 2, 6, 87, 1018, 1016
    ErrorCode OpenSubKey(std::u16string_view subkey, RegistryKey& key) const;
    // created (optional) tells whether the last key of the path was new.
    // fails: 6, 87, 1018, 1016
    ErrorCode CreateSubKey(std::u16string_view subkey, RegistryKey& key,
                           bool* created = nullptr) const;

    // The subkey or value at an index, in the order of their names without
    // regard to case; 259 after the last one.
    // fails: 6, 259, 1018, 1016
    ErrorCode EnumKey(std::uint32_t index, std::u16string& name) const;
    ErrorCode EnumValue(std::uint32_t index, std::u16string& name, RegistryType& type) const;
    // All of them at once.
    // fails: 6, 1018, 1016
    ErrorCode SubKeyNames(std::vector<std::u16string>& names) const;
    ErrorCode ValueNames(std::vector<std::u16string>& names) const;

    // The empty name is the key's default value. Strings are stored as UTF-16LE
    // with a terminating zero, as the system stores them.
    // fails: 2 (no such value), 6, 1018, 1016
    ErrorCode QueryValue(std::u16string_view name, RegistryType& type,
                         std::vector<std::uint8_t>& data) const;
    // The typed readers fail with 13 when the value has another type
    // (String and ExpandString both read as strings; a Dword reads as a Qword).
    // fails: 2, 6, 13, 1018, 1016
    ErrorCode QueryString(std::u16string_view name, std::u16string& value) const;
    ErrorCode QueryDword(std::u16string_view name, std::uint32_t& value) const;
    ErrorCode QueryQword(std::u16string_view name, std::uint64_t& value) const;
    ErrorCode QueryBinary(std::u16string_view name, std::vector<std::uint8_t>& value) const;

    // fails: 6, 87, 1018, 1016
    ErrorCode SetValue(std::u16string_view name, RegistryType type,
                       const std::vector<std::uint8_t>& data) const;
    ErrorCode SetString(std::u16string_view name, std::u16string_view value) const;
    ErrorCode SetDword(std::u16string_view name, std::uint32_t value) const;
    ErrorCode SetQword(std::u16string_view name, std::uint64_t value) const;
    ErrorCode SetBinary(std::u16string_view name, const std::vector<std::uint8_t>& value) const;

    // fails: 2, 6, 1018, 1016
    ErrorCode DeleteValue(std::u16string_view name) const;
    // Deletes one subkey that has no subkeys of its own (5 when it has).
    // fails: 2, 5, 6, 87, 1018, 1016
    ErrorCode DeleteSubKey(std::u16string_view subkey) const;
    // Deletes a subkey with everything below it; an empty subkey deletes
    // every value and subkey of this key but keeps the key.
    // fails: 2, 6, 87, 1018, 1016
    ErrorCode DeleteTree(std::u16string_view subkey) const;

    // Writes the key, its values and everything below it into a new hive
    // file (a program path); 183 when the file exists, as the system does.
    // fails: 3, 5, 6, 112, 183, 1018, 1016
    ErrorCode SaveKey(std::u16string_view file) const;
    // Replaces the key's values and subkeys by those of a hive file, now.
    // fails: 2, 3, 5, 6, 1017 (not a hive file), 1018, 1016
    ErrorCode RestoreKey(std::u16string_view file) const;

    // The key's path below its root, as created ("Software\\Brevanolith").
    std::u16string Path() const;
    RegistryRoot Root() const { return root_; }

private:
    ErrorCode WalkToSubKey(std::u16string_view subkey, bool create, RegistryKey& key,
                           bool* created) const;
    friend class RegistryStore;
    friend ErrorCode ReplaceKey(const RegistryKey& key, std::u16string_view subkey,
                                std::u16string_view newFile, std::u16string_view oldFile);
    std::shared_ptr<RegistryStore> store_;
    RegistryRoot root_ = RegistryRoot::CurrentUser;
    std::int64_t id_ = 0;
};

// Replaces the subkey of an open key by a hive file at the program's next
// start: the current contents are saved to oldFile now (183 when it exists),
// the new file is checked now (1017 when it is not a hive file), and the
// replacement is recorded in the store.
// fails: 2, 3, 5, 6, 183, 1017, 1018, 1016
ErrorCode ReplaceKey(const RegistryKey& key, std::u16string_view subkey,
                     std::u16string_view newFile, std::u16string_view oldFile);
// Carries out the replacements recorded by ReplaceKey, in every store. Start-up
// calls it once, before anything reads the settings. Replacements whose file
// has gone are dropped. Returns the first failure, after trying them all.
// fails: 2, 3, 1017, 1016
ErrorCode ApplyPendingRegistryReplacements();

// Every store is checked when this process first opens it (a quick check of
// its pages). A store that fails the check is moved aside whole, with its
// journal files, under its own name followed by ".damaged-" and the date and
// time ("registry-user.db.damaged-20240501-103000"); it is never deleted. A
// fresh, empty store takes its place, so the settings start again from their
// defaults. The check and the move happen under a lock of the settings
// folder, so two processes starting at once never move a fresh store aside.
struct RegistryStoreRecovery {
    std::string store;  // the store's host path
    std::string keptAs; // where the damaged store now is
};
// Every store this process has moved aside, oldest first.
std::vector<RegistryStoreRecovery> RegistryStoreRecoveries();

// The host path of a root's store file.
std::string RegistryStorePath(RegistryRoot root);
// Opens the store of a root now, checking it (as the first use of any key
// would), so that start-up can tell the user at once why the settings are
// missing.
// fails: 3, 5, 1011 (the store cannot be opened), 1015 (damaged and could not
// be moved aside), 1016
ErrorCode OpenRegistryStore(RegistryRoot root);
// Lets go of this process's stores: each is closed once no open key holds it,
// and the next use opens and checks it again.
void CloseRegistryStores();

// This computer's Windows information, where the system keeps it: the key
// kWindowsVersionKey of HKEY_LOCAL_MACHINE with "SystemRoot" (the settings
// folder in the program's path form: it holds the stores, and their saved
// hives are written there) and "ProductName" (the host's name from
// /etc/os-release). Start-up writes the folder when it is missing or another
// one, the name when it is missing.
// fails: 1011, 1015, 1016
ErrorCode WriteWindowsInformation();
inline constexpr char16_t kWindowsVersionKey[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion";
// The name under which HKEY_USERS shows this user's own keys (the store of
// HKEY_CURRENT_USER), as Samba names a Unix user: "S-1-22-1-" and the uid.
std::u16string CurrentUserKeyName();
// The operating system's name from os-release text (PRETTY_NAME, else NAME),
// "Linux" when it names none.
std::u16string ProductNameFromOsRelease(std::string_view text);

// A root of another computer's registry. This computer (an empty name, its
// name, or "\\\\" and its name, without regard to case) is the local store;
// other computers have no registry we can reach here.
// fails: 53 (another computer), 1011, 1016
ErrorCode ConnectRegistry(std::u16string_view computer, RegistryRoot root, RegistryKey& key);

// Holds a store's write lock from construction to Commit (or destruction,
// which rolls back). Reads and writes of this process's threads on that store
// wait while another thread holds a transaction; other processes wait at
// their next write. Nesting on one thread is allowed (the outer one decides).
class RegistryTransaction {
public:
    explicit RegistryTransaction(RegistryRoot root);
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // 0 when the lock is held (then Commit must be called to keep the writes).
    ErrorCode Status() const { return status_; }
    // fails: 1016
    ErrorCode Commit();

private:
    std::shared_ptr<RegistryStore> store_;
    ErrorCode status_ = 0;
    bool open_ = false;
};

// The folder (host path) of the database files, as described above.
std::string RegistryFolder();

// ---------------------------------------------------------------------------
// The application's own settings: the key Software\<company>\<product> of
// HKEY_CURRENT_USER; a section is a subkey, an entry a value. Failures are not
// reported (a read gives its default, a write returns false), as settings
// never stop the program. Any layer may read and write its own sections here.

inline constexpr char16_t kSettingsCompanyName[] = u"Brevanolith";
inline constexpr char16_t kSettingsProductName[] = u"Brevanolith";

// "Software\\Brevanolith\\Brevanolith"
std::u16string ApplicationSettingsPath();

// A Dword entry (a string entry of digits is read too, as the class library
// does); the default when missing or unreadable.
int GetProfileInt(std::u16string_view section, std::u16string_view entry, int defaultValue);
bool WriteProfileInt(std::u16string_view section, std::u16string_view entry, int value);
std::u16string GetProfileString(std::u16string_view section, std::u16string_view entry,
                                std::u16string_view defaultValue = {});
bool WriteProfileString(std::u16string_view section, std::u16string_view entry,
                        std::u16string_view value);
bool GetProfileBinary(std::u16string_view section, std::u16string_view entry,
                      std::vector<std::uint8_t>& value);
bool WriteProfileBinary(std::u16string_view section, std::u16string_view entry,
                        const std::vector<std::uint8_t>& value);
bool DeleteProfileEntry(std::u16string_view section, std::u16string_view entry);
// Deletes a section with everything in it.
bool DeleteProfileSection(std::u16string_view section);
// Every section below the application's key.
bool DeleteAllProfileSections();
bool ProfileSectionExists(std::u16string_view section);
// The names of the application's sections.
std::vector<std::u16string> ProfileSectionNames();
// The names of a section's entries.
std::vector<std::u16string> ProfileEntryNames(std::u16string_view section);

} // namespace platform
