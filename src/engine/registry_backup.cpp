#include "engine/registry_backup.h"

#include "engine/engine.h"
#include "engine/run_log.h"
#include "engine/run_preparation.h"
#include "engine/texts.h"
#include "fs/file_io.h"
#include "fs/name_mangler.h"
#include "fs/paths.h"
#include "fs/text_file.h"
#include "log/log.h"
#include "log/log_events.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "profile/backup_profile.h"

#include <algorithm>
#include <limits>

namespace {

constexpr platform::ErrorCode kWindowsRefused = 10; // the system's "bad environment"
constexpr char16_t kWindowsKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion";
constexpr std::uint32_t kButtonsYesNoCancelCopy = kAnswerYes | kAnswerNo | kAnswerCancelCopy;
constexpr int kWindows98 = 2;

std::u16string_view RootName(bvxRegistryRoot root) {
    return root == bvxRegistryRoot::Users ? u"HKEY_USERS" : u"HKEY_LOCAL_MACHINE";
}

platform::RegistryRoot PlatformRoot(bvxRegistryRoot root) {
    return root == bvxRegistryRoot::Users ? platform::RegistryRoot::Users
                                          : platform::RegistryRoot::LocalMachine;
}

bool IsThisComputer(std::u16string_view computer) {
    return computer.empty() || platform::EqualsNoCase(computer, ComputerUncName()) ||
           platform::EqualsNoCase(computer, u"\\\\localhost");
}

// "\\server" of a UNC path.
std::u16string ComputerOfUnc(std::u16string_view path) {
    const std::size_t end = path.find(u'\\', 2);
    return std::u16string(path.substr(0, end));
}

int Ask(bvxBrevanolithEngineForWorker& run, const bvxLogEvent& event, platform::FormatArgs inserts,
        std::u16string_view path, std::uint32_t buttons) {
    return run.Log().LogRegistryEvent(event, inserts, path, buttons);
}

std::u16string ErrorText(platform::ErrorCode code) {
    return bvxLog::ErrorText(code);
}

// "Quoted", with inner quotation marks doubled: folder names here may hold
// them, and the reader takes a doubled one back as one.
std::u16string Quoted(std::u16string_view text) {
    std::u16string quoted = u"\"";
    for (char16_t c : text) {
        quoted += c;
        if (c == u'"') {
            quoted += u'"';
        }
    }
    return quoted + u"\"";
}

// A quoted token the scanner gave whole: closed by a quotation mark that is
// not half of a doubled one (an unclosed string runs to the end of the file).
bool IsCompleteString(std::u16string_view token) {
    if (token.size() < 2 || token.front() != u'"' || token.back() != u'"') {
        return false;
    }
    const std::u16string_view inner = token.substr(1, token.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == u'"') {
            if (i + 1 >= inner.size() || inner[i + 1] != u'"') {
                return false;
            }
            ++i;
        }
    }
    return true;
}

class IndexReader {
public:
    explicit IndexReader(bvxFileScanner& scanner) : scanner_(scanner) {}

    bool Read(bvxRegistryRestoreInfo& info) {
        Next();
        std::u16string computer;
        if (!Word(u"BrevanolithRegistry") || !Field(u"Computer", computer, false) ||
            !Field(u"Windows", info.windowsFolder, true) ||
            !Field(u"Index", info.indexPath, true) || !Word(u"Files") || !Word(u"=") ||
            !Number(info.fileCount) || !Word(u";")) {
            return false;
        }
        info.computerName = computer.starts_with(u'\\') ? computer : u"\\\\" + computer;
        for (;;) {
            bvxRegistryRestoreInfoItem item;
            std::u16string root;
            if (!Word(u"Key") || !Word(u"=") || !Name(root) ||
                !Field(u"SubKey", item.subKey, false) || !Field(u"File", item.file, false) ||
                !Word(u";")) {
                return false;
            }
            if (root == u"HKEY_LOCAL_MACHINE") {
                item.root = bvxRegistryRoot::LocalMachine;
            } else if (root == u"HKEY_USERS") {
                item.root = bvxRegistryRoot::Users;
            } else {
                return false;
            }
            info.items.push_back(std::move(item));
            if (AtEnd()) {
                return info.items.size() == static_cast<std::size_t>(info.fileCount);
            }
            if (info.items.size() >= static_cast<std::size_t>(info.fileCount)) {
                return false;
            }
        }
    }

private:
    void Next() { token_ = scanner_.ReadToken(); }
    bool AtEnd() const {
        return token_.empty() && scanner_.LastError() == platform::kErrorHandleEof;
    }
    bool Word(std::u16string_view word) {
        if (token_.empty() || !platform::EqualsNoCase(token_, word)) {
            return false;
        }
        Next();
        return true;
    }
    bool Name(std::u16string& name) {
        if (token_.empty() || token_.front() == u'"') {
            return false;
        }
        name = platform::ToUpper(token_);
        Next();
        return true;
    }
    bool String(std::u16string& value, bool nonEmpty) {
        if (!IsCompleteString(token_)) {
            return false;
        }
        value = token_;
        UnquoteValue(value);
        Next();
        return !nonEmpty || !value.empty();
    }
    bool Field(std::u16string_view name, std::u16string& value, bool nonEmpty) {
        return Word(name) && Word(u"=") && String(value, nonEmpty);
    }
    bool Number(std::int32_t& value) {
        if (token_.empty() || token_.size() > 10 ||
            !std::all_of(token_.begin(), token_.end(),
                         [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
            return false;
        }
        std::int64_t number = 0;
        for (char16_t c : token_) {
            number = number * 10 + (c - u'0');
        }
        if (number == 0 || number > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
        value = static_cast<std::int32_t>(number);
        Next();
        return true;
    }

    bvxFileScanner& scanner_;
    std::u16string token_;
};

std::int32_t ReadIndex(bvxFileScanner& scanner, bvxRegistryRestoreInfo& info) {
    info.Clear();
    scanner.SetUnquote(false);
    // A zero character in a file we wrote means damage, not a space.
    scanner.SetKeepZeroCharacters(true);
    if (!IndexReader(scanner).Read(info)) {
        info.Clear();
        return kRegistryIndexInvalid;
    }
    return 0;
}

// The computers whose files the list selects; this computer sets local.
void FindComputers(const bvxFileList& workingList, std::vector<std::u16string>& computers,
                   bool& local) {
    computers.clear();
    local = false;
    auto addComputer = [&](std::u16string computer) {
        if (IsThisComputer(computer)) {
            local = true;
        } else if (std::none_of(computers.begin(), computers.end(), [&](const auto& known) {
                       return platform::EqualsNoCase(known, computer);
                   })) {
            computers.push_back(std::move(computer));
        }
    };
    for (const bvxFileItem& item : workingList.items()) {
        if (item.excluded()) {
            continue;
        }
        if (item.path.starts_with(u"\\\\")) {
            addComputer(ComputerOfUnc(item.path));
            continue;
        }
        const std::u16string unc = UniversalNameOf(item.path);
        if (unc != item.path && unc.starts_with(u"\\\\")) {
            addComputer(ComputerOfUnc(unc));
        } else if (item.path.size() >= 2 && item.path[1] == u':') {
            local = true;
        }
    }
}

// The old-file questions: asked once for the run after "to all", answered
// Yes at once without "WarnBeforeDelete". Unasked, the file goes: it is one
// of ours, and it stands in the way.
bool MayDeleteOldFile(bvxBrevanolithEngineForWorker& run, const bvxLogEvent& event,
                      std::u16string_view computer, std::u16string_view path) {
    if (!run.ActiveOptions().WarnBeforeDelete || run.oldRegistryFileAnswer == kAnswerYesToAll) {
        return true;
    }
    if (run.oldRegistryFileAnswer == kAnswerNoToAll) {
        return false;
    }
    const int answer = Ask(run, event, {computer}, path,
                           kAnswerYes | kAnswerYesToAll | kAnswerNo | kAnswerNoToAll);
    if (answer == kAnswerYesToAll || answer == kAnswerNoToAll) {
        run.oldRegistryFileAnswer = answer;
    }
    return answer != kAnswerNo && answer != kAnswerNoToAll;
}

// Deletes an old saved file that is in the way, when the user lets it go.
void DeleteOldFile(bvxBrevanolithEngineForWorker& run, bool restore, std::u16string_view computer,
                   std::u16string_view path) {
    std::uint32_t attributes = 0;
    if (run.Utilities().GetAttributes(path, attributes) != 0) {
        return;
    }
    if (!MayDeleteOldFile(
            run, restore ? log_events::kOldRegistryRestoreFile : log_events::kOldRegistryBackupFile,
            computer, path)) {
        return;
    }
    for (;;) {
        run.Utilities().SetAttributes(path, platform::kAttrNormal);
        const platform::ErrorCode code = run.Utilities().DeleteFile(path);
        if (code == 0 || code == platform::kErrorFileNotFound) {
            Ask(run, log_events::kFileDeleted, {}, path, 0);
            return;
        }
        const int answer =
            Ask(run,
                restore ? log_events::kOldRegistryRestoreNotDeleted
                        : log_events::kOldRegistryBackupNotDeleted,
                {computer, code, ErrorText(code)}, path, kButtonsSkipRetryCancelCopy);
        if (answer != kAnswerRetry) {
            return;
        }
    }
}

// The name HKEY_USERS shows this user's own keys under.
bool IsCurrentUserKey(bvxRegistryRoot root, std::u16string_view subKey) {
    return root == bvxRegistryRoot::Users &&
           platform::EqualsNoCase(subKey, platform::CurrentUserKeyName());
}

platform::ErrorCode OpenRoot(bvxBrevanolithEngineForWorker& run, std::u16string_view computer,
                             platform::RegistryRoot root, platform::RegistryKey& key) {
    if (!IsThisComputer(computer)) {
        // No remote registry service answers here.
        Ask(run, log_events::kRemoteRegistryUnavailable, {ComputerUncName()}, computer,
            kButtonsOkCancelCopy);
        return kWindowsRefused;
    }
    for (;;) {
        const platform::ErrorCode code = platform::ConnectRegistry(u"", root, key);
        if (code == 0) {
            return 0;
        }
        if (Ask(run, log_events::kRegistryNotOpenedForRestore, {code, ErrorText(code)}, computer,
                kButtonsSkipRetryCancelCopy) != kAnswerRetry) {
            return code;
        }
    }
}

// Which saved file stands where in the backup: under the group that covers
// it, or where a file of its own was put.
std::u16string BackupPlaceOf(const bvxFileList& workingList, const bvxBackupProfile& profile,
                             std::u16string_view path) {
    const std::u16string target = profile.targets.empty() ? u"" : profile.targets.front();
    const bvxFileItem* group = nullptr;
    for (const bvxFileItem& item : workingList.items()) {
        const std::u16string& root = item.thirdPath.empty() ? item.path : item.thirdPath;
        const bool rootAllContents =
            item.thirdPath.empty() ? item.allContents() : item.thirdPathAllContents;
        if (item.startsGroup() && !item.excluded() && IsPathPrefix(root, path) &&
            (rootAllContents || platform::EqualsNoCase(root, path))) {
            group = &item;
        }
    }
    bvxFileNameMangler mangler;
    if (group != nullptr) {
        const std::u16string& root = group->thirdPath.empty() ? group->path : group->thirdPath;
        mangler.Setup(target, root,
                      group->thirdPath.empty() ? group->allContents() : group->thirdPathAllContents,
                      static_cast<bvxNameMode>(profile.nameMode), false);
    } else {
        mangler.Setup(target, path, false, static_cast<bvxNameMode>(profile.nameMode), false);
    }
    return mangler.MapForward(path);
}

std::u16string Parent(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u'\\');
    return std::u16string(path.substr(0, slash == std::u16string_view::npos ? 0 : slash));
}

// An index from a backup names only saved files in the Windows folder and
// keys directly below their roots: a changed index must not make a restore
// write elsewhere.
bool IndexStaysInFolder(const bvxRegistryRestoreInfo& index, std::u16string_view uncFolder) {
    for (const bvxRegistryRestoreInfoItem& item : index.items) {
        const std::u16string folder = Parent(item.file);
        const std::u16string_view name =
            std::u16string_view(item.file).substr(std::min(item.file.size(), folder.size() + 1));
        // A "/" would be a folder of its own on this host.
        const bool fileInFolder = platform::EqualsNoCase(folder, uncFolder) &&
                                  name.find(u'/') == std::u16string_view::npos && name.size() > 4 &&
                                  platform::EqualsNoCase(name.substr(name.size() - 4), u".bur");
        const bool keyBelowRoot = !item.subKey.empty() && item.subKey.size() <= 255 &&
                                  item.subKey.find(u'\\') == std::u16string::npos;
        if (!fileInFolder || !keyBelowRoot) {
            return false;
        }
    }
    return true;
}

std::u16string WithSavExtension(std::u16string_view file) {
    const std::size_t dot = file.find_last_of(u'.');
    const std::size_t slash = file.find_last_of(u'\\');
    const bool hasExtension =
        dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash);
    return std::u16string(hasExtension ? file.substr(0, dot) : file) + u".sav";
}

} // namespace

// ---------------------------------------------------------------------------
// The index

platform::ErrorCode bvxRegistryRestoreInfo::Write(std::u16string_view path,
                                                  std::u16string_view computer,
                                                  std::u16string_view folder) {
    bvxFileWriter writer;
    if (const platform::ErrorCode code = writer.Open(path, 1); code != 0) {
        return code;
    }
    writer.Write(u"BrevanolithRegistry\n\tComputer=" + Quoted(ComputerUncName(computer)) +
                 u"\n\tWindows=" + Quoted(folder) + u"\n\tIndex=" + Quoted(path) + u"\n\tFiles=" +
                 platform::AsciiToText(std::to_string(items.size())) + u"\n\t;\n");
    for (const bvxRegistryRestoreInfoItem& item : items) {
        writer.Write(u"Key=" + std::u16string(RootName(item.root)) + u" SubKey=" +
                     Quoted(item.subKey) + u" File=" + Quoted(item.file) + u";\n");
    }
    const platform::ErrorCode written = writer.LastError();
    const platform::ErrorCode closed = writer.Close();
    return written != 0 ? written : closed;
}

std::int32_t bvxRegistryRestoreInfo::Read(std::u16string_view path) {
    Clear();
    bvxFileScanner scanner;
    if (const platform::ErrorCode code = scanner.Open(path); code != 0) {
        return static_cast<std::int32_t>(code);
    }
    return ReadIndex(scanner, *this);
}

std::int32_t bvxRegistryRestoreInfo::Read(bvxFile& file) {
    Clear();
    bvxFileScanner scanner(&file);
    if (const platform::ErrorCode code = scanner.Open(u"index"); code != 0) {
        return static_cast<std::int32_t>(code);
    }
    return ReadIndex(scanner, *this);
}

void bvxRegistryRestoreInfo::Clear() {
    computerName.clear();
    windowsFolder.clear();
    indexPath.clear();
    fileCount = 0;
    root = bvxRegistryRoot::LocalMachine;
    items.clear();
}

// ---------------------------------------------------------------------------
// Computers and their Windows folders

int WindowsKindOf(std::u16string_view productName) {
    static constexpr struct {
        const char16_t* word;
        int kind;
    } kKinds[] = {{u"xp", 9},   {u"vista", 10}, {u"7", 12},        {u"2008", 13}, {u"2003", 7},
                  {u"home", 8}, {u"ce", 4},     {u"longhorn", 11}, {u"nt", 5},    {u"2000", 6},
                  {u"95", 1},   {u"98", 2},     {u"me", 3}};
    const std::u16string lower = platform::ToLower(productName);
    for (const auto& entry : kKinds) {
        if (lower.find(entry.word) != std::u16string::npos) {
            return entry.kind;
        }
    }
    return 0;
}

platform::ErrorCode GetWindowsInfo(bvxBrevanolithEngineForWorker& run, std::u16string_view computer,
                                   bvxRegistryDirection direction, bvxWindowsInfo& info) {
    info = bvxWindowsInfo();
    const bool backup = direction == bvxRegistryDirection::Backup;
    for (;;) {
        const platform::ErrorCode code =
            EnablePrivilege(computer, backup ? u"SeBackupPrivilege" : u"SeRestorePrivilege");
        if (code == 0) {
            break;
        }
        if (run.Log().LogPrivilegeMissing(code, ComputerUncName(computer),
                                          backup ? engine_texts::kBackupRights
                                                 : engine_texts::kRestoreRights) != kAnswerRetry) {
            return code;
        }
    }
    platform::RegistryKey machine;
    if (const platform::ErrorCode code =
            OpenRoot(run, computer, platform::RegistryRoot::LocalMachine, machine);
        code != 0) {
        return code;
    }
    platform::ErrorCode code = 0;
    std::u16string product;
    for (const char16_t* keyName : {kWindowsKey, platform::kWindowsVersionKey}) {
        platform::RegistryKey key;
        code = machine.OpenSubKey(keyName, key);
        code = code != 0 ? code : key.QueryString(u"SystemRoot", info.folder);
        code = code != 0 ? code : key.QueryString(u"ProductName", product);
        if (code == 0 && !info.folder.empty() && info.folder.size() <= 256) {
            break;
        }
        code = code != 0 ? code : platform::kErrorFileNotFound;
    }
    if (code != 0) {
        info = bvxWindowsInfo();
        return code;
    }
    while (info.folder.size() > 3 && info.folder.back() == u'\\') {
        info.folder.pop_back();
    }
    info.kind = WindowsKindOf(product);
    info.uncFolder = info.folder;
    return 0;
}

bool IsWindowsFolderSelected(const bvxFileList& workingList, std::u16string_view folder) {
    const bvxFileItem* deepest = nullptr;
    for (const bvxFileItem& item : workingList.items()) {
        if (IsPathPrefix(item.path, folder) &&
            (item.allContents() || platform::EqualsNoCase(item.path, folder)) &&
            (deepest == nullptr || item.path.size() >= deepest->path.size())) {
            deepest = &item;
        }
    }
    return deepest != nullptr && !deepest->excluded();
}

std::u16string RegistryFileName(std::u16string_view windowsFolder, std::u16string_view computer,
                                int number) {
    std::u16string name(computer);
    name.erase(std::remove(name.begin(), name.end(), u'\\'), name.end());
    CapitalizeName(name);
    return platform::Sprintf(u"%s\\%s-Registry-%03d.bur", {windowsFolder, name, number});
}

std::u16string TemporaryRegistryFileName(std::u16string_view windowsFolder, int number) {
    return platform::Sprintf(u"%s\\BVReg%03d.bur", {windowsFolder, number});
}

// ---------------------------------------------------------------------------
// Backing up

void BackUpRegistries(bvxFileList& workingList, bvxBrevanolithEngineForWorker& run) {
    std::vector<std::u16string> computers;
    bool local = false;
    FindComputers(workingList, computers, local);
    if (run.ActiveOptions().Registry == bvxCopyOptions::BackupWithWindows) {
        auto keep = [&](std::u16string_view computer) {
            // No remote registry answers here, so no other computer's
            // Windows folder is known: none of them is selected, and none
            // is refused only for being selected by its files.
            if (!IsThisComputer(computer)) {
                return false;
            }
            run.SetCurrentItem(ComputerUncName(computer));
            bvxWindowsInfo info;
            const platform::ErrorCode code =
                GetWindowsInfo(run, computer, bvxRegistryDirection::Backup, info);
            if (code != 0) {
                Ask(run, log_events::kRegistryNotBackedUp,
                    {ComputerUncName(computer), code, ErrorText(code)}, computer, 0);
                return false;
            }
            return IsWindowsFolderSelected(workingList, info.folder);
        };
        std::erase_if(computers, [&](const std::u16string& computer) { return !keep(computer); });
        local = local && keep(u"");
    }
    if (local && !run.IsStopping()) {
        run.SetPhase(bvxEnginePhase::BackingUpRegistries);
        run.SetCurrentItem(ComputerUncName());
        std::vector<std::u16string> saved;
        if (BackUpComputer(run, u"", saved) == 0) {
            platform::ErrorCode ignored = 0;
            for (const std::u16string& file : saved) {
                bvxFileList::EngineFields fields;
                fields.sourceType = run.Utilities().GetFileSystemType(file, ignored);
                workingList.add(file, 0, fields);
            }
            workingList.group();
        }
    }
    for (const std::u16string& computer : computers) {
        if (run.IsStopping()) {
            break;
        }
        run.SetPhase(bvxEnginePhase::BackingUpRegistries);
        run.SetCurrentItem(computer);
        std::vector<std::u16string> saved;
        BackUpComputer(run, computer, saved);
    }
}

platform::ErrorCode BackUpComputer(bvxBrevanolithEngineForWorker& run, std::u16string_view computer,
                                   std::vector<std::u16string>& savedFiles) {
    savedFiles.clear();
    const std::u16string unc = ComputerUncName(computer);
    bvxWindowsInfo info;
    bvxRegistryRestoreInfo index;
    platform::ErrorCode code = GetWindowsInfo(run, computer, bvxRegistryDirection::Backup, info);
    if (code == 0 && info.kind == kWindows98) {
        Ask(run, log_events::kWindows98Registry, {unc}, unc, kButtonsOkCancelCopy);
        code = kWindowsRefused;
    }
    if (code == 0) {
        code = SaveRootKey(run, bvxRegistryRoot::LocalMachine, computer, info.folder,
                           info.uncFolder, index);
        if (code == 0 && !run.IsStopping()) {
            code = SaveRootKey(run, bvxRegistryRoot::Users, computer, info.folder, info.uncFolder,
                               index);
        }
    }
    if (code == 0) {
        const std::u16string indexPath = RegistryFileName(info.uncFolder, unc, 0);
        run.temporaryFiles.Add(indexPath);
        for (;;) {
            code = index.Write(indexPath, computer, info.folder);
            if (code == 0 || Ask(run, log_events::kRegistryFileNotWritten, {code, ErrorText(code)},
                                 indexPath, kButtonsSkipRetryCancelCopy) != kAnswerRetry) {
                break;
            }
        }
        if (code == 0) {
            savedFiles.push_back(indexPath);
            for (const bvxRegistryRestoreInfoItem& item : index.items) {
                savedFiles.push_back(item.file);
            }
            Ask(run, log_events::kRegistryBackedUp, {unc}, unc, 0);
            return 0;
        }
    }
    if (!info.uncFolder.empty()) {
        for (int n = 0; n <= static_cast<int>(index.Count()); ++n) {
            for (const std::u16string& name : {TemporaryRegistryFileName(info.uncFolder, n),
                                               RegistryFileName(info.uncFolder, unc, n)}) {
                run.Utilities().SetAttributes(name, platform::kAttrNormal);
                run.Utilities().DeleteFile(name);
            }
        }
    }
    savedFiles.clear();
    Ask(run, log_events::kRegistryNotBackedUp, {unc, static_cast<int>(code), ErrorText(code)}, unc,
        0);
    return code;
}

platform::ErrorCode SaveRootKey(bvxBrevanolithEngineForWorker& run, bvxRegistryRoot root,
                                std::u16string_view computer, std::u16string_view folder,
                                std::u16string_view uncFolder, bvxRegistryRestoreInfo& index) {
    index.root = root;
    const std::u16string unc = ComputerUncName(computer);
    platform::RegistryKey rootKey;
    if (platform::ErrorCode code = OpenRoot(run, computer, PlatformRoot(root), rootKey);
        code != 0) {
        return code;
    }
    // The names are taken once: keys that come or go meanwhile do not shift
    // the ones still to be saved.
    std::vector<std::u16string> subKeys;
    if (platform::ErrorCode code = rootKey.SubKeyNames(subKeys); code != 0) {
        Ask(run, log_events::kRegistryKeyNotSaved, {RootName(root), code, ErrorText(code)}, unc,
            kButtonsSkipCancel);
        return code;
    }
    // This user's keys are a store of their own here; HKEY_USERS shows them
    // as a subkey, as it does on Windows.
    if (root == bvxRegistryRoot::Users &&
        std::none_of(subKeys.begin(), subKeys.end(), [](const std::u16string& name) {
            return IsCurrentUserKey(bvxRegistryRoot::Users, name);
        })) {
        subKeys.push_back(platform::CurrentUserKeyName());
    }
    for (const std::u16string& subKey : subKeys) {
        if (run.IsStopping()) {
            break;
        }
        const std::u16string shown = std::u16string(RootName(root)) + u"\\" + subKey;
        run.SetCurrentItem(shown);
        if (root == bvxRegistryRoot::LocalMachine && platform::EqualsNoCase(subKey, u"Hardware")) {
            continue;
        }
        const int n = static_cast<int>(index.Count()) + 1;
        // The computer saves into its own folder by its own name for it;
        // everything else reaches the files from here.
        const std::u16string saveAs = TemporaryRegistryFileName(folder, n);
        const std::u16string temporary = TemporaryRegistryFileName(uncFolder, n);
        const std::u16string final = RegistryFileName(uncFolder, unc, n);
        // Known to the run before they exist: whatever happens next, the
        // run's end deletes them.
        run.temporaryFiles.Add(temporary);
        run.temporaryFiles.Add(final);
        DeleteOldFile(run, false, unc, temporary);
        for (;;) {
            platform::RegistryKey key;
            platform::ErrorCode code =
                IsCurrentUserKey(root, subKey)
                    ? platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, u"", key)
                    : rootKey.OpenSubKey(subKey, key);
            code = code != 0 ? code : key.SaveKey(saveAs);
            if (code == 0) {
                break;
            }
            if (Ask(run, log_events::kRegistryKeyNotSaved, {shown, code, ErrorText(code)}, unc,
                    kButtonsSkipRetryCancelCopy) != kAnswerRetry) {
                return code;
            }
        }
        DeleteOldFile(run, false, unc, final);
        for (;;) {
            const platform::ErrorCode code = run.Utilities().MoveFile(temporary, final);
            if (code == 0) {
                break;
            }
            if (Ask(run, log_events::kRegistryBackupNotRenamed,
                    {unc, static_cast<int>(code), ErrorText(code)}, final,
                    kButtonsSkipRetryCancelCopy) != kAnswerRetry) {
                return code;
            }
        }
        index.items.push_back({root, subKey, final});
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Restoring

bvxRegistryRestoreList PrepareRegistryRestore(bvxFileList& workingList,
                                              bvxBrevanolithEngineForWorker& run) {
    bvxRegistryRestoreList list;
    FindComputers(workingList, list.computers, list.local);
    bvxBackupProfile& profile = run.Profile();
    if (profile.restoreOptions.Registry == bvxCopyOptions::BackupWithWindows) {
        auto keep = [&](std::u16string_view computer) {
            if (!IsThisComputer(computer)) {
                return false;
            }
            bvxWindowsInfo info;
            const platform::ErrorCode code =
                GetWindowsInfo(run, computer, bvxRegistryDirection::Restore, info);
            if (code != 0) {
                Ask(run, log_events::kRegistryNotBackedUp,
                    {ComputerUncName(computer), code, ErrorText(code)}, computer, 0);
                return false;
            }
            return IsWindowsFolderSelected(workingList, info.folder);
        };
        std::erase_if(list.computers,
                      [&](const std::u16string& computer) { return !keep(computer); });
        list.local = list.local && keep(u"");
    }
    if (run.IsStopping() || (!list.local && list.computers.empty())) {
        return {};
    }
    if (profile.backupOptions.WarnBeforeRegistryRestore) {
        std::u16string names = list.local ? u"< Local Machine >\n" : u"";
        const std::size_t shown = std::min<std::size_t>(list.computers.size(), 5);
        for (std::size_t i = 0; i < shown; ++i) {
            names += list.computers[i] + u"\n";
        }
        if (const std::size_t others = list.computers.size() - shown; others > 0) {
            names += platform::Sprintf(others == 1 ? u"< and %d other computer >\n"
                                                   : u"< and %d other computers >\n",
                                       {static_cast<int>(others)});
        }
        // Unanswered, nothing is replaced: a restore of files alone can
        // always be repeated, a replaced registry cannot be taken back.
        if (Ask(run, log_events::kConfirmRegistryRestore, {names}, u"", kButtonsYesNoCancelCopy) !=
            kAnswerYes) {
            return {};
        }
    }
    auto prepare = [&](std::u16string_view computer) {
        const std::u16string unc = ComputerUncName(computer);
        bvxWindowsInfo info;
        platform::ErrorCode code =
            GetWindowsInfo(run, computer, bvxRegistryDirection::Restore, info);
        if (code != 0) {
            Ask(run, log_events::kRegistryNotBackedUp,
                {unc, static_cast<int>(code), ErrorText(code)}, unc, 0);
            return false;
        }
        const std::u16string indexPath = RegistryFileName(info.uncFolder, unc, 0);
        const std::u16string indexPlace = BackupPlaceOf(workingList, profile, indexPath);
        bvxRegistryRestoreInfo index;
        for (;;) {
            const std::int32_t read = index.Read(indexPlace);
            if (read == 0 && !IndexStaysInFolder(index, info.uncFolder)) {
                index.Clear();
                code = static_cast<platform::ErrorCode>(kRegistryIndexInvalid);
            } else {
                code = static_cast<platform::ErrorCode>(read);
            }
            if (code == 0) {
                break;
            }
            const int answer =
                code == static_cast<platform::ErrorCode>(kRegistryIndexInvalid)
                    ? Ask(run, log_events::kRegistryRestoreFileInvalid, {unc}, indexPlace, 0)
                    : Ask(run, log_events::kRegistryRestoreFileNotRead,
                          {unc, static_cast<int>(code), ErrorText(code)}, indexPlace,
                          kButtonsSkipRetryCancelCopy);
            if (answer != kAnswerRetry) {
                Ask(run, log_events::kRegistryNotRestored,
                    {unc, static_cast<int>(code), ErrorText(code)}, unc, 0);
                return false;
            }
        }
        std::vector<std::u16string> files{indexPath};
        for (const bvxRegistryRestoreInfoItem& item : index.items) {
            files.push_back(item.file);
        }
        for (const std::u16string& file : files) {
            bvxFileList::EngineFields fields;
            fields.secondPath = BackupPlaceOf(workingList, profile, file);
            fields.thirdPath = file;
            workingList.add(file, 0, fields);
        }
        return true;
    };
    std::erase_if(list.computers, [&](const std::u16string& computer) {
        return run.IsStopping() || !prepare(computer);
    });
    list.local = list.local && !run.IsStopping() && prepare(u"");
    workingList.group();
    return list;
}

platform::ErrorCode ReplaceKey(const platform::RegistryKey& root, std::u16string_view subKey,
                               std::u16string_view newFile) {
    const std::u16string oldFile = WithSavExtension(newFile);
    if (root.Root() == platform::RegistryRoot::Users &&
        IsCurrentUserKey(bvxRegistryRoot::Users, subKey)) {
        platform::RegistryKey own;
        platform::RegistryKey probe;
        if (root.OpenSubKey(subKey, probe) != 0) {
            if (platform::ErrorCode code =
                    platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, u"", own);
                code != 0) {
                return code;
            }
            return platform::ReplaceKey(own, u"", newFile, oldFile);
        }
    }
    return platform::ReplaceKey(root, subKey, newFile, oldFile);
}

platform::ErrorCode RestoreComputer(bvxBrevanolithEngineForWorker& run,
                                    std::u16string_view computer) {
    const std::u16string unc = ComputerUncName(computer);
    bvxWindowsInfo info;
    platform::ErrorCode code = GetWindowsInfo(run, computer, bvxRegistryDirection::Restore, info);
    if (code == 0 && info.kind == kWindows98) {
        Ask(run, log_events::kWindows98Registry, {unc}, unc, kAnswerOk | kAnswerCancel);
        return kWindowsRefused;
    }
    bvxRegistryRestoreInfo index;
    if (code == 0) {
        const std::u16string indexPath = RegistryFileName(info.uncFolder, unc, 0);
        for (;;) {
            const std::int32_t read = index.Read(indexPath);
            code = read == 0 && !IndexStaysInFolder(index, info.uncFolder)
                       ? static_cast<platform::ErrorCode>(kRegistryIndexInvalid)
                       : static_cast<platform::ErrorCode>(read);
            if (code == 0) {
                break;
            }
            const int answer =
                code == static_cast<platform::ErrorCode>(kRegistryIndexInvalid)
                    ? Ask(run, log_events::kRegistryRestoreFileInvalid, {unc}, indexPath, 0)
                    : Ask(run, log_events::kRegistryRestoreFileNotRead,
                          {unc, static_cast<int>(code), ErrorText(code)}, indexPath,
                          kButtonsSkipRetryCancelCopy);
            if (answer != kAnswerRetry) {
                index.Clear();
                break;
            }
        }
        run.temporaryFiles.Add(indexPath);
    }
    std::vector<std::u16string> hiveFiles;
    for (std::size_t i = 0; code == 0 && i < index.Count(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const std::u16string final = RegistryFileName(info.uncFolder, unc, n);
        const std::u16string temporary = TemporaryRegistryFileName(info.uncFolder, n);
        run.temporaryFiles.Add(final);
        run.temporaryFiles.Add(temporary);
        std::u16string file = index.items[i].file;
        std::uint32_t attributes = 0;
        if (run.Utilities().GetAttributes(file, attributes) == 0 &&
            !platform::EqualsNoCase(file, final)) {
            // A file saved under another name is moved to a name of this
            // run's, where nothing stale may stand in its way.
            for (const std::u16string& stale :
                 {temporary, temporary + u".LOG", WithSavExtension(temporary)}) {
                DeleteOldFile(run, true, unc, stale);
            }
            for (;;) {
                code = run.Utilities().MoveFile(file, temporary);
                if (code == 0 || Ask(run, log_events::kRegistryRestoreNotRenamed,
                                     {unc, static_cast<int>(code), ErrorText(code)}, file,
                                     kButtonsSkipRetryCancelCopy) != kAnswerRetry) {
                    break;
                }
            }
            file = temporary;
        }
        hiveFiles.push_back(file);
    }
    for (;;) {
        if (code != 0) {
            break;
        }
        const platform::ErrorCode privilege = EnablePrivilege(computer, u"SeRestorePrivilege");
        if (privilege == 0 || run.Log().LogPrivilegeMissing(
                                  privilege, unc, engine_texts::kRestoreRights) != kAnswerRetry) {
            break;
        }
    }
    platform::RegistryKey rootKey;
    for (std::size_t i = 0; code == 0 && i < hiveFiles.size() && !run.IsStopping(); ++i) {
        const bvxRegistryRestoreInfoItem& item = index.items[i];
        if (i == 0 || item.root != index.items[i - 1].root) {
            code = OpenRoot(run, computer, PlatformRoot(item.root), rootKey);
            if (code != 0) {
                break;
            }
        }
        run.SetCurrentItem(unc + u"\\" + item.subKey);
        // The old contents of an earlier restore stand in the way of this
        // one's; the user decides whether they go.
        DeleteOldFile(run, true, unc, WithSavExtension(hiveFiles[i]));
        for (;;) {
            code = ReplaceKey(rootKey, item.subKey, hiveFiles[i]);
            if (code == platform::kErrorInvalidParameter) {
                code = 0;
            }
            if (code == 0 || Ask(run, log_events::kRegistryKeyNotLoaded,
                                 {item.subKey, unc, code, ErrorText(code), hiveFiles[i]},
                                 hiveFiles[i], kButtonsSkipRetryCancelCopy) != kAnswerRetry) {
                break;
            }
        }
    }
    if (code == 0) {
        Ask(run, log_events::kRegistryRestored, {unc}, unc, 0);
    } else {
        Ask(run, log_events::kRegistryNotRestored, {unc, static_cast<int>(code), ErrorText(code)},
            unc, 0);
    }
    return code;
}
