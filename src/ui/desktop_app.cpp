/*
 * Runs the windowed program and keeps track of its windows. A process-wide frame list holds every
 * open window in the order it was added and marks one as the main window; the Window menu,
 * document lookup and exit all work from that list. WindowedStart opens the settings and tries to
 * hand its command line, as DDE-style commands, to an instance already running. Otherwise it
 * listens for such commands itself, opens the start-up windows, and lets queued commands run once
 * start-up has finished. Documents open by file extension; a document already open is brought to
 * the front instead.
 */
#include "ui/desktop_app.h"

#include "app/command_line.h"
#include "app/console_exit_status.h"
#include "app/preferences.h"
#include "engine/thread.h"
#include "fs/error_message.h"
#include "fs/formatting.h"
#include "platform/network/network.h"
#include "platform/registry/registry.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "ui/dde_channel.h"
#include "ui/history_window.h"
#include "ui/log_view.h"
#include "ui/main_frame.h"
#include "ui/qt_text.h"
#include "ui/shell_registration.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <deque>
#include <memory>

namespace {

// The Window menu lists at most this many windows; later frames get no entry.
constexpr int kWindowMenuEntries = 20;
// In milliseconds: the registry message opens from the event loop, after the frame's constructor
// has returned.
constexpr int kRegistryMessageDelay = 200;

// frames are kept in the order they were added; main is a QPointer, so it reads null once its
// window is deleted; locked stops AddFrame from making each new frame the main window.
struct FrameList {
    std::vector<QWidget*> frames;
    QPointer<QWidget> main;
    bool locked = false;
};
// A function-local static, built on first use, gives one list for the whole process.
FrameList& TheFrames() {
    static FrameList list;
    return list;
}

// The size check comes first so that substr never starts before the text. For example, "a.BU" ends
// with ".bu" but "u" does not.
bool EndsWithNoCase(std::u16string_view text, std::u16string_view end) {
    return text.size() >= end.size() &&
           platform::EqualsNoCase(text.substr(text.size() - end.size()), end);
}

// Error boxes of a profile, oldest first, one after the other.
void ShowProfileErrors(QWidget* owner, std::deque<bvxBackupProfileError> errors) {
    // An empty deque ends the chain of boxes.
    if (errors.empty()) {
        return;
    }
    // Taken by value before pop_front; the deque itself is a copy, so each box's lambda holds only
    // the errors still to show.
    const bvxBackupProfileError error = errors.front();
    errors.pop_front();
    QMessageBox::Icon icon = QMessageBox::Information;
    QString caption = QObject::tr("Brevanolith - Information");
    // Severity 2 is an error and 1 a warning; any other value shows as information.
    if (error.severity == 2) {
        icon = QMessageBox::Critical;
        caption = QObject::tr("Brevanolith - Error");
    } else if (error.severity == 1) {
        icon = QMessageBox::Warning;
        caption = QObject::tr("Brevanolith - Warning");
    }
    if (owner == nullptr) {
        // The main window is used when there is no owner; it may still be null when no window is
        // open.
        owner = MainWindow();
    }
    if (owner != nullptr) {
        owner->raise();
        owner->activateWindow();
        QApplication::alert(owner);
    }
    auto* box = new QMessageBox(icon, caption, FromText(error.message), QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
                     [owner, errors] { ShowProfileErrors(owner, errors); });
    box->open();
}

// A registry backup file is never read: it tells how registries come back
// and closes.
class bvRegistryBackupFrame : public QWidget {
public:
    // Registering the frame makes it an open window (Window menu, MainWindow) until the destructor
    // removes it.
    bvRegistryBackupFrame() {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Brevanolith"));
        AddFrame(this);
        QTimer::singleShot(kRegistryMessageDelay, this, [this] {
            auto* box = new QMessageBox(
                QMessageBox::Information, QStringLiteral("Brevanolith"),
                tr("Registries can't be restored by opening a Brevanolith registry backup "
                   "file.\n\nA Backup profile must be created to restore the registry."),
                QMessageBox::Ok);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setObjectName(QStringLiteral("registryBackupMessage"));
            // Closing the box closes the frame, which deletes itself (WA_DeleteOnClose), and its
            // destructor takes it off the frame list.
            connect(box, &QMessageBox::finished, this, &QWidget::close);
            box->open();
        });
    }
    ~bvRegistryBackupFrame() override { RemoveFrame(this); }
};

// A linear, case-insensitive search. Profile windows match only a non-empty path, so an untitled
// profile window never counts as the document of an empty path.
QWidget* FindOpenDocument(const std::u16string& path) {
    for (QWidget* frame : TheFrames().frames) {
        if (auto* log = qobject_cast<bvLogFrame*>(frame)) {
            if (platform::EqualsNoCase(log->View().Path(), path)) {
                return log;
            }
        } else if (auto* profile = qobject_cast<bvMainFrame*>(frame)) {
            if (!path.empty() && platform::EqualsNoCase(profile->path(), path)) {
                return profile;
            }
        }
    }
    return nullptr;
}

// The window's own copy of a profile: as it stands, with the state it was
// saved in, without the errors of its reading.
std::unique_ptr<bvxBackupProfile> WindowProfile(bvxBackupProfile& profile) {
    // A profile that could not be read shows what was read, with nothing
    // to save.
    if (std::any_of(profile.errors.begin(), profile.errors.end(),
                    [](const bvxBackupProfileError& error) { return error.severity == 2; })) {
        profile.takeSnapshot();
    }
    auto owned = std::make_unique<bvxBackupProfile>();
    owned->copyAllFrom(profile);
    // The saved copy comes from the snapshot when there is one; otherwise the window's profile has
    // none.
    if (profile.snapshot() != nullptr) {
        owned->savedCopy = std::make_unique<bvxBackupProfile>();
        owned->savedCopy->copyAllFrom(*profile.snapshot());
    }
    owned->modifiedFlag = profile.modifiedFlag;
    // The copy is shown without errors; the caller shows them from the original profile.
    owned->errors.clear();
    return owned;
}

QWidget* OpenProfileWindow(bvxBackupProfile& profile) {
    auto* frame = new bvMainFrame(WindowProfile(profile));
    frame->show();
    // std::exchange moves the errors out of the profile and into the chain of boxes owned by the
    // new frame.
    ShowProfileErrors(frame, std::exchange(profile.errors, {}));
    return frame;
}

// The untitled, unchanged profile window that a profile opened now replaces:
// the active one, or the main window when none of the program's is active.
bvMainFrame* UntouchedUntitledFrame() {
    // The active window is tried first, then the main window; either may be null, and qobject_cast
    // of null gives null.
    for (QWidget* candidate : {QApplication::activeWindow(), MainWindow()}) {
        if (auto* frame = qobject_cast<bvMainFrame*>(candidate); frame && frame->isUntouched()) {
            return frame;
        }
    }
    return nullptr;
}

const char16_t* RecentSection(bvDocumentType type) {
    // Logs keep one section; every other type shares the profile section. RememberRecentFile
    // passes only profiles and logs.
    return type == bvDocumentType::Log ? u"Recent Log List" : u"Recent Profile List";
}

bool StartRunProcess(const QString& option, const QString& path) {
    // The child runs on its own, detached. Its single argument is the option joined to the quoted
    // path: "-b:" and /x/p.bu give -b:"/x/p.bu".
    return QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                   {option + QLatin1Char('"') + path + QLatin1Char('"')});
}

} // namespace

QString SystemErrorText(platform::ErrorCode code) {
    return FromText(bvErrorMessage(code).String());
}

void reportStartupFailure(platform::ErrorCode code, const QString& detail) {
    // With code 0 there is no reason to give; any detail follows after a blank line.
    QString text = code == 0 ? QObject::tr("Brevanolith can't initialize and run.")
                             : QObject::tr("Brevanolith can't initialize and run. Reason (%1): %2")
                                   .arg(code)
                                   .arg(SystemErrorText(code));
    if (!detail.isEmpty()) {
        text += QStringLiteral("\n\n") + detail;
    }
    QMessageBox box(QMessageBox::Critical, QObject::tr("Brevanolith Initialization Error"), text);
    box.setObjectName(QStringLiteral("startupFailure"));
    // A modal box with its own local event loop; the caller ends the start after it returns.
    box.exec();
}

bvDocumentType DocumentTypeOf(std::u16string_view path) {
    // The order of the checks does not matter: "x.bul" does not end with ".bu". A Schedule path is
    // recognised here but has no window case below.
    if (EndsWithNoCase(path, u".bu")) {
        return bvDocumentType::Profile;
    }
    if (EndsWithNoCase(path, u".bul")) {
        return bvDocumentType::Log;
    }
    if (EndsWithNoCase(path, u".bur")) {
        return bvDocumentType::RegistryBackup;
    }
    if (EndsWithNoCase(path, u".sch")) {
        return bvDocumentType::Schedule;
    }
    return bvDocumentType::Unknown;
}

QWidget* OpenDocumentWindow(const std::u16string& path) {
    // A document already open is brought to the front, not opened a second time.
    if (QWidget* open = FindOpenDocument(path)) {
        BringToFront(open);
        return open;
    }
    switch (DocumentTypeOf(path)) {
    case bvDocumentType::Log: {
        RememberRecentFile(path);
        auto* frame = new bvLogFrame(path);
        frame->show();
        return frame;
    }
    case bvDocumentType::RegistryBackup: {
        // The frame is never shown; only its delayed message box appears.
        auto* frame = new bvRegistryBackupFrame;
        return frame;
    }
    case bvDocumentType::Profile: {
        bvxBackupProfile profile;
        // openDocument reads into a fresh document; reading problems stay in profile.errors and
        // are shown below.
        profile.newDocument();
        profile.openDocument(path);
        RememberRecentFile(path);
        // An untitled window nobody has changed takes the profile over instead of staying beside a
        // new window.
        if (bvMainFrame* untouched = UntouchedUntitledFrame()) {
            untouched->takeOver(WindowProfile(profile));
            BringToFront(untouched);
            ShowProfileErrors(untouched, std::exchange(profile.errors, {}));
            return untouched;
        }
        return OpenProfileWindow(profile);
    }
    // Schedule and Unknown paths both end here, with a warning and no window.
    default: {
        auto* box =
            new QMessageBox(QMessageBox::Warning, QObject::tr("Brevanolith - Error"),
                            QObject::tr("Brevanolith can't open the file %1.").arg(FromText(path)),
                            QMessageBox::Ok, MainWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return nullptr;
    }
    }
}

QWidget* OpenNewProfileWindow() {
    bvxBackupProfile profile;
    profile.newDocument();
    return OpenProfileWindow(profile);
}

void OpenWithPrompt(QWidget* parent) {
    const QString filter = QObject::tr("Backup Profile (*.bu);;Log File (*.bul);;All Files (*)");
    auto* dialog =
        new QFileDialog(parent, QObject::tr("Open Profile - Brevanolith"), QString(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QObject::connect(dialog, &QFileDialog::fileSelected, [](const QString& file) {
        OpenDocumentWindow(ProgramPathOfArgument(file.toStdString()));
    });
    dialog->open();
}

namespace {

// Exit proper, once the command that asked for it has returned.
void CloseAllFramesAndQuit() {
    // Each window is asked in turn; one that refuses ends the exit.
    QWidget* previous = nullptr;
    // Each close may delete its window later, and RemoveFrame moves main to another frame. A
    // refusal, or the same window coming back as main, stops the loop and leaves the remaining
    // windows open.
    while (QWidget* main = MainWindow()) {
        if (main == previous || !main->close()) {
            return;
        }
        previous = main;
        // A closed window is on its way out (each deletes itself later)
        // and no longer a candidate for the main window.
        RemoveFrame(main);
    }
    // Once no frame is left, any other top-level windows are closed before the event loop is told
    // to end.
    QApplication::closeAllWindows();
    QApplication::quit();
}

} // namespace

void ExitApplication() {
    // The command comes from a menu of one of the windows about to close:
    // closing them under the menu's own handler would delete the menu
    // while that handler still runs.
    QMetaObject::invokeMethod(qApp, &CloseAllFramesAndQuit, Qt::QueuedConnection);
}

void AddFrame(QWidget* frame) {
    // A frame already listed is ignored; otherwise the newest frame becomes the main window unless
    // the main window is locked.
    FrameList& list = TheFrames();
    if (std::find(list.frames.begin(), list.frames.end(), frame) != list.frames.end()) {
        return;
    }
    list.frames.push_back(frame);
    if (!list.locked) {
        list.main = frame;
    }
}

void RemoveFrame(QWidget* frame) {
    FrameList& list = TheFrames();
    const auto at = std::find(list.frames.begin(), list.frames.end(), frame);
    if (at == list.frames.end()) {
        return;
    }
    // erase returns the frame after the removed one, and main moves there, or wraps to the front.
    // With frames A, B, C and main C, removing C makes A the main window. Removing the main window
    // also unlocks.
    const auto next = list.frames.erase(at);
    if (list.main == frame || list.main.isNull()) {
        list.locked = false;
        list.main = list.frames.empty() ? nullptr
                                        : (next != list.frames.end() ? *next : list.frames.front());
    }
}

void LockMainWindow(QWidget* frame) {
    // The frame is not checked against the list; the lock lasts until that frame is removed.
    TheFrames().main = frame;
    TheFrames().locked = true;
}

QWidget* MainWindow() {
    return TheFrames().main;
}

const std::vector<QWidget*>& Frames() {
    return TheFrames().frames;
}

void BringToFront(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    // A minimized or hidden window is shown normally first, since raising alone would not bring it
    // back.
    if (window->isMinimized() || !window->isVisible()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
}

QString WindowMenuText(const QWidget* frame) {
    // The title as the title bar shows it: the placeholder for unsaved
    // changes becomes a star, or nothing.
    QString text = frame->windowTitle();
    text.replace(QStringLiteral("[*]"),
                 frame->isWindowModified() ? QStringLiteral("*") : QString());
    return text.isEmpty() ? QObject::tr("< Unnamed Window >") : text;
}

void AddWindowMenu(QMenuBar* bar) {
    QMenu* menu = bar->addMenu(QObject::tr("&Window"));
    // The entries of the windows lead the menu; what a window adds after
    // them (the profile window's Tool Bar) stays.
    auto* entries = new QActionGroup(menu);
    entries->setExclusive(false);
    // The entries are rebuilt each time the menu opens. The old ones, the separator included, are
    // group members and are removed and deleted first.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, entries] {
        for (QAction* old : entries->actions()) {
            menu->removeAction(old);
            delete old;
        }
        // With the old entries gone, the first remaining action is the first one the window added;
        // new entries go in before it.
        QAction* before = menu->actions().isEmpty() ? nullptr : menu->actions().constFirst();
        auto add = [&](const QString& text) {
            auto* action = new QAction(text, entries);
            menu->insertAction(before, action);
            return action;
        };
        const std::vector<QWidget*>& frames = Frames();
        if (frames.empty()) {
            add(QObject::tr("< No Open Windows >"))->setEnabled(false);
        }
        for (std::size_t i = 0; i < frames.size() && i < kWindowMenuEntries; ++i) {
            QWidget* frame = frames[i];
            QAction* action = add(WindowMenuText(frame));
            action->setCheckable(true);
            action->setChecked(frame->isActiveWindow());
            // The frame is the connection's context, so the entry's action dies with its window.
            QObject::connect(action, &QAction::triggered, frame, [frame] { BringToFront(frame); });
        }
        if (before != nullptr && !before->isSeparator()) {
            // The separator joins the group so that the next rebuild deletes it too; it is added
            // only when something follows and that is not already a separator.
            menu->insertSeparator(before)->setActionGroup(entries);
        }
    });
}

QStringList RecentFiles(bvDocumentType type) {
    QStringList files;
    // The setting is clamped to 0..kMaxRecentFiles before entries File1..FileN are read; empty
    // entries are skipped, so the list can be shorter.
    const int maximum =
        std::clamp(thePreferences().recentFilesMaximum, 0, bvPreferences::kMaxRecentFiles);
    for (int i = 1; i <= maximum; ++i) {
        const std::u16string file = platform::GetProfileString(
            RecentSection(type), u"File" + std::u16string(FormatIntegerPlain(i)));
        if (!file.empty()) {
            files.append(FromText(file));
        }
    }
    return files;
}

void RememberRecentFile(const std::u16string& path) {
    const bvDocumentType type = DocumentTypeOf(path);
    if (type != bvDocumentType::Profile && type != bvDocumentType::Log) {
        return;
    }
    QStringList files = RecentFiles(type);
    const QString file = FromText(path);
    // The same file in another case counts as a duplicate; it moves to the front instead of
    // appearing twice.
    files.removeIf(
        [&](const QString& known) { return known.compare(file, Qt::CaseInsensitive) == 0; });
    files.prepend(file);
    const int maximum =
        std::clamp(thePreferences().recentFilesMaximum, 0, bvPreferences::kMaxRecentFiles);
    // Every slot up to kMaxRecentFiles is written or deleted, so lowering the maximum trims old
    // entries. With a maximum of 4 and files [new, a, b, c, d], File1..File4 get new, a, b, c, and
    // File5 onwards are deleted.
    for (int i = 1; i <= bvPreferences::kMaxRecentFiles; ++i) {
        const std::u16string entry = u"File" + std::u16string(FormatIntegerPlain(i));
        if (i <= maximum && i <= files.size()) {
            platform::WriteProfileString(RecentSection(type), entry, ToText(files[i - 1]));
        } else {
            platform::DeleteProfileEntry(RecentSection(type), entry);
        }
    }
}

void AddRecentFileMenus(QMenu* file, QWidget* owner) {
    for (const auto& [type, title] :
         {std::pair{bvDocumentType::Profile, QObject::tr("Recent &Profiles")},
          std::pair{bvDocumentType::Log, QObject::tr("Recent &Logs")}}) {
        QMenu* menu = file->addMenu(title);
        const bvDocumentType shown = type;
        // The menu is refilled each time it opens, so files remembered by any window show; owner
        // is the connection's context.
        QObject::connect(menu, &QMenu::aboutToShow, owner, [menu, shown] {
            menu->clear();
            const QStringList files = RecentFiles(shown);
            if (files.isEmpty()) {
                menu->addAction(QObject::tr("(none)"))->setEnabled(false);
            }
            int number = 0;
            for (const QString& path : files) {
                // Entries are numbered &1, &2, … so the number acts as the menu's shortcut key.
                menu->addAction(QStringLiteral("&%1 %2").arg(++number).arg(path),
                                [path] { OpenDocumentWindow(ToText(path)); });
            }
        });
    }
}

namespace {

// What a start without a run asks for: a document that is not a profile (a
// log, a registry backup), and the profile the command line names.
struct StartRequest {
    // The profile the command line fills; its pathName stays empty when no profile is named.
    bvxBackupProfile profile;
    // A document that is not a profile; when several are named, the callback keeps the last one.
    std::u16string other;
};

void ReadStartRequest(int argc, char** argv, StartRequest& request) {
    // The profile is reset first, so the command-line parse starts from an empty document.
    request.profile.newDocument();
    parseCommandLine(request.profile, JoinArguments(argc, argv, 1),
                     [&request](std::u16string_view path) { request.other = path; });
}

// The path goes in quotation marks, any inside it doubled, as the receiving
// side reads it back.
QString OpenCommand(const std::u16string& path) {
    QString quoted = FromText(path);
    // A path a"b becomes the command Open "a""b", which executeDdeCommand reads back as a"b.
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QStringLiteral("Open \"%1\"").arg(quoted);
}

} // namespace

QStringList DdeCommandsOfCommandLine(int argc, char** argv) {
    StartRequest request;
    ReadStartRequest(argc, argv, request);
    // Only one command is ever sent: the other document first, then the profile, and New when
    // nothing is named.
    if (!request.other.empty()) {
        return {OpenCommand(request.other)};
    }
    if (!request.profile.pathName.empty()) {
        return {OpenCommand(request.profile.pathName)};
    }
    return {QStringLiteral("New")};
}

bool executeDdeCommand(const QString& command) {
    // The action, then the path in quotation marks (doubled inside).
    const QString trimmed = command.trimmed();
    // The action runs up to the first blank. For Backup "/x/p.bu", action is Backup and path is
    // /x/p.bu once the outer quotes are dropped and doubled ones undone.
    const qsizetype blank = trimmed.indexOf(u' ');
    const QString action = blank < 0 ? trimmed : trimmed.left(blank);
    QString path = blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed();
    if (path.size() >= 2 && path.startsWith(u'"') && path.endsWith(u'"')) {
        path = path.mid(1, path.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    // Start and New need no path; every other action fails without one.
    if (action.compare(u"Start", Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (action.compare(u"New", Qt::CaseInsensitive) == 0) {
        return OpenNewProfileWindow() != nullptr;
    }
    if (path.isEmpty()) {
        return false;
    }
    if (action.compare(u"Open", Qt::CaseInsensitive) == 0) {
        OpenDocumentWindow(ToText(path));
        return true;
    }
    // Runs always start in a process of their own (their exit status tells
    // the outcome), so a run request handed over here starts one.
    for (const char* run : {"Backup", "Restore", "Compare", "Maintenance"}) {
        if (action.compare(QLatin1String(run), Qt::CaseInsensitive) == 0) {
            // Backup runs with -b:; Restore, Compare and Maintenance all run with -r:.
            const QString option = action.compare(u"Backup", Qt::CaseInsensitive) == 0
                                       ? QStringLiteral("-b:")
                                       : QStringLiteral("-r:");
            return StartRunProcess(option, path);
        }
    }
    // An unknown action is refused.
    return false;
}

void OpenStartupWindows(int argc, char** argv) {
    StartRequest request;
    ReadStartRequest(argc, argv, request);
    bvxBackupProfile& profile = request.profile;
    if (!request.other.empty()) {
        OpenDocumentWindow(request.other);
    }
    // A log opened beside its profile opens that profile too.
    if (request.other.empty() || !profile.pathName.empty()) {
        if (!profile.pathName.empty()) {
            RememberRecentFile(profile.pathName);
        }
        OpenProfileWindow(profile);
    }
}

int WindowedStart(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevanolith"));
    QApplication::setOrganizationName(QStringLiteral("Brevanolith"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/desktop/brevanolith.svg")));
    std::u16string problem;
    // Without settings the program cannot run; it reports why and ends with the fatal-error
    // outcome.
    if (const std::uint32_t code = OpenSettingsStore(problem); code != 0) {
        reportStartupFailure(code, FromText(problem));
        return static_cast<int>(bvxRunOutcome::FatalError);
    }

    // A later start without a run hands its request to the running instance.
    const QStringList commands = DdeCommandsOfCommandLine(argc, argv);
    // True only when the running instance acknowledged every command; this start then exits at
    // once.
    if (SendDdeCommands(commands)) {
        return 0;
    }
    bvStartupFrame startup([](const QString& command) { return executeDdeCommand(command); });
    // Listen's failure is ignored: when another instance holds the socket, or there is no private
    // folder, this instance simply runs on its own.
    startup.Listen();
    // Notices from recovering the settings are shown as modal warnings before any window opens.
    for (const QString& notice : [] {
             QStringList notices;
             for (const std::u16string& line : SettingsRecoveryNotices()) {
                 notices.append(FromText(line));
             }
             return notices;
         }()) {
        QMessageBox::warning(nullptr, QObject::tr("Brevanolith - Warning"), notice);
    }
    RegisterShellFileTypes();
    OpenStartupWindows(argc, argv);
    // From here on, commands queued during start-up run on the frame's next tick.
    startup.StartupFinished();
    const int result = QApplication::exec();
    // After the event loop ends: threads stop, the history window closes and the preferences are
    // saved before shares are disconnected.
    theThreadRegistry().stopAllThreads();
    CloseHistoryWindow();
    thePreferences().save();
    // Shares the trees mounted go with the windows that needed them.
    platform::DisconnectAllShares();
    return result;
}
