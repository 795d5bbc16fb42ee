/*
 * Registers the program's three document types with the desktop in two ways: as classes-root
 * registry keys with an icon, open, backup and restore verbs and extension links, and as per-user
 * desktop entry, MIME and icon files for a Linux desktop. RegisterShellFileTypes drives it. For
 * each entry of kTypes it writes that type's keys and then deletes the type's DDE keys, and after
 * the loop it installs the desktop files once. Every registry write goes through SetDefault, which
 * ignores failures, so a registration can end up partly written with nothing reported.
 */
#include "ui/shell_registration.h"

#include "app/desktop_registration.h"
#include "platform/registry/registry.h"
#include "platform/text.h"
#include "ui/qt_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

using platform::RegistryKey;
using platform::RegistryRoot;

// The flags combine the header's bits. 13 is 1|4|8, so the profile type claims its extension, gets
// a ShellNew entry and gets the Backup and Restore verbs; 1 only claims the extension. The icon
// number becomes the negative index of a DefaultIcon entry.
const bvShellFileType kTypes[] = {
    {u"Brevanolith.Profile", u"Brevanolith Backup Profile", u".bu", 159, 13},
    {u"Brevanolith.Log", u"Brevanolith Log", u".bul", 1, 1},
    {u"Brevanolith.Registry", u"Brevanolith Registry Backup File", u".bur", 258, 1},
};

// Opens or creates key below the classes root and sets its unnamed default value; when Create
// returns nonzero, the value is silently not written.
void SetDefault(const std::u16string& key, std::u16string_view value) {
    RegistryKey opened;
    if (RegistryKey::Create(RegistryRoot::ClassesRoot, key, opened) == 0) {
        opened.SetString(u"", value);
    }
}

// Writes one shell verb below id\Shell\verb: its menu text, a command line and its DDE settings.
// The option has no trailing space, so for verb Open and executable path P the command reads "P"
// -o:"%1".
void WriteVerb(const std::u16string& id, const std::u16string& quoted, std::u16string_view verb,
               std::u16string_view menuText, std::u16string_view option,
               std::u16string_view ddeText) {
    const std::u16string base = id + u"\\Shell\\" + std::u16string(verb);
    SetDefault(base, menuText);
    SetDefault(base + u"\\Command", quoted + u" " + std::u16string(option) + u"\"%1\"");
    SetDefault(base + u"\\DDEExec", ddeText);
    SetDefault(base + u"\\DDEExec\\Application", u"Brevanolith");
    SetDefault(base + u"\\DDEExec\\Topic", u"System");
    SetDefault(base + u"\\DDEExec\\IfExec", u"Start");
}

// Deletes a key, its subkeys first when it cannot go at once.
void DeleteKey(RegistryRoot root, const std::u16string& path) {
    // The root is opened with an empty path so that DeleteTree can take path relative to it; if
    // the root cannot be opened, nothing is deleted.
    RegistryKey rootKey;
    if (RegistryKey::Open(root, u"", rootKey) != 0) {
        return;
    }
    rootKey.DeleteTree(path);
}

// Reads a file from the Qt resource folder :/desktop; a missing or unreadable resource gives an
// empty array.
QByteArray Resource(const QString& name) {
    QFile file(QStringLiteral(":/desktop/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file when its content differs; true when it is in place.
bool WriteIfChanged(const QString& path, const QByteArray& content, bool& changed) {
    // The existing file is read whole and compared byte for byte, so an unchanged file is never
    // rewritten.
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content) {
        return true;
    }
    existing.close();
    // Parent folders are created first, because the data folder may not yet hold the target's
    // folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        return false;
    }
    // changed is only ever set, never cleared, so one flag gathers the outcome of several calls.
    changed = true;
    return true;
}

// True only when the program finishes within 30 seconds, exits normally and returns 0; a program
// that never starts makes waitForFinished return false.
bool Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

void registerShellFileType(const bvShellFileType& type, const std::u16string& executable) {
    // Trailing spaces are cut so that the quotes close right after the path; a path made only of
    // spaces registers nothing.
    std::u16string trimmed = executable;
    while (!trimmed.empty() && trimmed.back() == u' ') {
        trimmed.pop_back();
    }
    if (trimmed.empty()) {
        return;
    }
    const std::u16string quoted = u"\"" + trimmed + u"\"";
    const std::u16string& id = type.id;
    // An empty display name falls back to the id.
    SetDefault(id, type.name.empty() ? id : type.name);
    if (type.icon > 0) {
        // For example, icon 159 and path P give "P",-159.
        SetDefault(id + u"\\DefaultIcon",
                   quoted + u"," + platform::Utf8ToText(std::to_string(-type.icon)));
    }
    // Unless kShellNoOpen is set, Open is also made the type's default verb.
    if ((type.flags & kShellNoOpen) == 0) {
        SetDefault(id + u"\\Shell", u"Open");
        WriteVerb(id, quoted, u"Open", u"&Open", u"-o:", u"Open \"%1\"");
    }
    if ((type.flags & kShellRunVerbs) != 0) {
        WriteVerb(id, quoted, u"Backup", u"Start &Backup", u"-b:", u"Backup \"%1\"");
        WriteVerb(id, quoted, u"Restore", u"Start &Restore", u"-r:", u"Restore \"%1\"");
    }
    if (type.extension.empty()) {
        return;
    }
    RegistryKey extension;
    std::u16string current;
    const bool read =
        RegistryKey::Open(RegistryRoot::ClassesRoot, type.extension, extension) == 0 &&
        extension.QueryString(u"", current) == 0;
    // After this the extension's default always names id. The write is skipped only when the value
    // already reads id and kShellClaimExtension is clear; an unreadable or empty value is
    // overwritten.
    if (!read || current.empty() || current != id || (type.flags & kShellClaimExtension) != 0) {
        SetDefault(type.extension, id);
    }
    if ((type.flags & kShellNewEntry) != 0) {
        RegistryKey shellNew;
        if (RegistryKey::Create(RegistryRoot::ClassesRoot, type.extension + u"\\ShellNew",
                                shellNew) == 0) {
            // ShellNew gets an empty NullFile value.
            shellNew.SetString(u"NullFile", u"");
        }
    }
}

void removeShellDdeEntries(const bvShellFileType& type) {
    RegistryKey machine;
    // Nothing is deleted in any of the three roots unless the machine-wide Open\DDEExec key of
    // this type can be opened.
    if (RegistryKey::Open(RegistryRoot::LocalMachine,
                          u"SOFTWARE\\Classes\\" + type.id + u"\\Shell\\Open\\DDEExec",
                          machine) != 0) {
        return;
    }
    const std::u16string& id = type.id;
    for (const std::u16string& key : {u"SOFTWARE\\Classes\\" + id + u"\\Shell\\Open\\DDEExec",
                                      u"SOFTWARE\\Classes\\" + id + u"\\Shell\\Backup\\DDEExec",
                                      u"SOFTWARE\\Classes\\" + id + u"\\Shell\\Restore"}) {
        DeleteKey(RegistryRoot::LocalMachine, key);
    }
    for (const std::u16string& key : {id + u"\\Shell\\Open\\DDEExec",
                                      id + u"\\Shell\\Backup\\DDEExec", id + u"\\Shell\\Restore"}) {
        DeleteKey(RegistryRoot::ClassesRoot, key);
    }
    // The per-user Applications entry of the executable is removed on every call, whatever the
    // type.
    DeleteKey(RegistryRoot::CurrentUser, u"Software\\Classes\\Applications\\Brevanolith.exe");
}

bool InstallDesktopFiles(const QString& executable) {
    const QString data = QString::fromStdString(DesktopDataHome());
    // The entry names this executable, quoted as the desktop entry rules ask.
    QString quoted = executable;
    // Backslashes are doubled before quotes are escaped, so the escape added for a quote is not
    // doubled again: C:\a"b becomes C:\\a\"b.
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    bool changed = false;
    bool ok = true;
    for (const bvDesktopFile& file : DesktopFiles()) {
        QByteArray content = Resource(QString::fromLatin1(file.resource));
        if (QLatin1String(file.resource) == QLatin1String("brevanolith.desktop")) {
            // Only the main desktop entry has its Exec line rewritten, and the placeholder must be
            // followed by a space: "Exec=brevanolith X" becomes Exec="<quoted>" X.
            content.replace("Exec=brevanolith ", "Exec=\"" + quoted.toUtf8() + "\" ");
        }
        // ok is combined after the write, so every file is attempted even after one fails.
        ok = WriteIfChanged(data + u'/' + QLatin1String(file.path), content, changed) && ok;
    }
    if (!ok) {
        return false;
    }
    // The databases are rebuilt and the defaults set only when some file was actually written; the
    // results of Run are not checked.
    if (changed) {
        // Tools missing on a minimal desktop only cost the file associations.
        Run(QStringLiteral("update-mime-database"), {data + QStringLiteral("/mime")});
        Run(QStringLiteral("update-desktop-database"), {data + QStringLiteral("/applications")});
        for (const char* mime : DesktopMimeTypes()) {
            Run(QStringLiteral("xdg-mime"),
                {QStringLiteral("default"), QStringLiteral("brevanolith.desktop"),
                 QLatin1String(mime)});
        }
    }
    return true;
}

void RegisterShellFileTypes() {
    const QString executable = QCoreApplication::applicationFilePath();
    for (const bvShellFileType& type : kTypes) {
        registerShellFileType(type, ToText(executable));
        removeShellDdeEntries(type);
    }
    // Its result is ignored.
    InstallDesktopFiles(executable);
}
