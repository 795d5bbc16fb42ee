// The registry backup's index file: which saved file holds which key,
// written by a backup and read back, as foreign data, by a restore.
#include "engine/registry_backup.h"
#include "engine/registry_backup_detail.h"
#include "fs/paths.h"
#include "fs/text_file.h"
#include "platform/text.h"

#include <algorithm>
#include <limits>

using namespace registry_backup_detail;

namespace {

// "Quoted", with inner quotation marks doubled: folder names here may hold
// them, and the reader takes a doubled one back as one.
std::u16string Quoted(std::u16string_view text) {
    // Each quotation mark is written twice inside the outer pair, so a"b becomes "a""b".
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
    // A token of fewer than two units, or one without a quotation mark at both ends, is not a
    // closed string.
    if (token.size() < 2 || token.front() != u'"' || token.back() != u'"') {
        return false;
    }
    const std::u16string_view inner = token.substr(1, token.size() - 2);
    // Inside, each quotation mark must be followed by another one, which is then skipped. "a""b"
    // passes, "a"b" fails at the lone mark, and """ fails because its inner mark has no partner.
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
        // The first token is read here, and each matcher below reads the next one on success. The
        // tokens must follow Write's order exactly; any mismatch returns false, and ReadIndex then
        // clears the record.
        Next();
        std::u16string computer;
        if (!Word(u"BrevanolithRegistry") || !Field(u"Computer", computer, false) ||
            !Field(u"Windows", info.windowsFolder, true) ||
            !Field(u"Index", info.indexPath, true) || !Word(u"Files") || !Word(u"=") ||
            !Number(info.fileCount) || !Word(u";")) {
            return false;
        }
        // A computer name without a leading backslash gets "\\\\" put before it, so "pc1" becomes
        // "\\\\pc1". An empty name, which the Computer field allows, becomes "\\\\".
        info.computerName = computer.starts_with(u'\\') ? computer : u"\\\\" + computer;
        for (;;) {
            bvxRegistryRestoreInfoItem item;
            std::u16string root;
            if (!Word(u"Key") || !Word(u"=") || !Name(root) ||
                !Field(u"SubKey", item.subKey, false) || !Field(u"File", item.file, false) ||
                !Word(u";")) {
                return false;
            }
            // Name has already uppercased the root, so "hkey_users" is accepted as well. Any other
            // root fails the whole index.
            if (root == u"HKEY_LOCAL_MACHINE") {
                item.root = bvxRegistryRoot::LocalMachine;
            } else if (root == u"HKEY_USERS") {
                item.root = bvxRegistryRoot::Users;
            } else {
                return false;
            }
            info.items.push_back(std::move(item));
            // The count must match exactly. With Files=2, a third Key fails at the check below,
            // and the end of the file after one Key fails here.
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
        // Only an empty token together with the scanner's end-of-file error is the end. An empty
        // token from another error is not, and the next Word fails on it.
        return token_.empty() && scanner_.LastError() == platform::kErrorHandleEof;
    }
    bool Word(std::u16string_view word) {
        // Keywords are compared without case, and an empty token never matches.
        if (token_.empty() || !platform::EqualsNoCase(token_, word)) {
            return false;
        }
        Next();
        return true;
    }
    bool Name(std::u16string& name) {
        // A root must be a bare word, not a quoted string.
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
        // The scanner does not unquote here, so the token still holds its quotation marks.
        // UnquoteValue turns it into the value, and the emptiness test is applied to that result.
        value = token_;
        UnquoteValue(value);
        Next();
        return !nonEmpty || !value.empty();
    }
    bool Field(std::u16string_view name, std::u16string& value, bool nonEmpty) {
        return Word(name) && Word(u"=") && String(value, nonEmpty);
    }
    bool Number(std::int32_t& value) {
        // Allowing at most ten digits keeps the 64-bit sum from overflowing. "2147483648" passes
        // this test and is refused below as above the 32-bit maximum.
        if (token_.empty() || token_.size() > 10 ||
            !std::all_of(token_.begin(), token_.end(),
                         [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
            return false;
        }
        std::int64_t number = 0;
        for (char16_t c : token_) {
            number = number * 10 + (c - u'0');
        }
        // Zero is refused, so a valid index always has at least one Key entry.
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
    // Unquoting is off so the reader sees each string's quotation marks and can check that it is
    // closed before taking it.
    scanner.SetUnquote(false);
    // A zero character in a file we wrote means damage, not a space.
    scanner.SetKeepZeroCharacters(true);
    if (!IndexReader(scanner).Read(info)) {
        // On failure nothing partly read is left in info.
        info.Clear();
        return kRegistryIndexInvalid;
    }
    return 0;
}

std::u16string Parent(std::u16string_view path) {
    // "C:\\W\\a.bur" gives "C:\\W", and a path with no backslash gives "".
    const std::size_t slash = path.find_last_of(u'\\');
    return std::u16string(path.substr(0, slash == std::u16string_view::npos ? 0 : slash));
}

} // namespace

namespace registry_backup_detail {

bool IndexStaysInFolder(const bvxRegistryRestoreInfo& index, std::u16string_view uncFolder) {
    for (const bvxRegistryRestoreInfoItem& item : index.items) {
        const std::u16string folder = Parent(item.file);
        const std::u16string_view name =
            std::u16string_view(item.file).substr(std::min(item.file.size(), folder.size() + 1));
        // A "/" would be a folder of its own on this host.
        const bool fileInFolder = platform::EqualsNoCase(folder, uncFolder) &&
                                  name.find(u'/') == std::u16string_view::npos && name.size() > 4 &&
                                  platform::EqualsNoCase(name.substr(name.size() - 4), u".bur");
        // A subkey of 1 to 255 units with no backslash lies one level below its root. An index
        // with no items passes.
        const bool keyBelowRoot = !item.subKey.empty() && item.subKey.size() <= 255 &&
                                  item.subKey.find(u'\\') == std::u16string::npos;
        if (!fileInFolder || !keyBelowRoot) {
            return false;
        }
    }
    return true;
}

} // namespace registry_backup_detail

platform::ErrorCode bvxRegistryRestoreInfo::Write(std::u16string_view path,
                                                  std::u16string_view computer,
                                                  std::u16string_view folder) {
    bvxFileWriter writer;
    // A failure to open is returned before anything is written.
    if (const platform::ErrorCode code = writer.Open(path, 1); code != 0) {
        return code;
    }
    // The header follows the reader's order. Files is items.size(), which Read requires to equal
    // the number of Key lines.
    writer.Write(u"BrevanolithRegistry\n\tComputer=" + Quoted(ComputerUncName(computer)) +
                 u"\n\tWindows=" + Quoted(folder) + u"\n\tIndex=" + Quoted(path) + u"\n\tFiles=" +
                 platform::AsciiToText(std::to_string(items.size())) + u"\n\t;\n");
    for (const bvxRegistryRestoreInfoItem& item : items) {
        writer.Write(u"Key=" + std::u16string(RootName(item.root)) + u" SubKey=" +
                     Quoted(item.subKey) + u" File=" + Quoted(item.file) + u";\n");
    }
    // The file is closed either way, and a write error is reported ahead of a close error.
    const platform::ErrorCode written = writer.LastError();
    const platform::ErrorCode closed = writer.Close();
    return written != 0 ? written : closed;
}

std::int32_t bvxRegistryRestoreInfo::Read(std::u16string_view path) {
    Clear();
    bvxFileScanner scanner;
    if (const platform::ErrorCode code = scanner.Open(path); code != 0) {
        // With the record already cleared, the code met opening the file is returned as it is.
        return static_cast<std::int32_t>(code);
    }
    return ReadIndex(scanner, *this);
}

std::int32_t bvxRegistryRestoreInfo::Read(bvxFile& file) {
    Clear();
    // The scanner reads from the given file instead of opening a path.
    bvxFileScanner scanner(&file);
    if (const platform::ErrorCode code = scanner.Open(u"index"); code != 0) {
        return static_cast<std::int32_t>(code);
    }
    return ReadIndex(scanner, *this);
}

// The record returns to its defaults, which is what a failed read leaves behind.
void bvxRegistryRestoreInfo::Clear() {
    computerName.clear();
    windowsFolder.clear();
    indexPath.clear();
    fileCount = 0;
    root = bvxRegistryRoot::LocalMachine;
    items.clear();
}
