// Takes the pictures of the windows that scripts/screenshots.sh asks for:
// the log viewer on a run's log, its find dialog, the details of a row, the
// history window, and a run's progress window in the middle of a copy and at
// "Done", its question about overwriting a newer file and the network
// password dialog, each saved as a PNG to look at.
//
//   bv_ui_screenshots OUTPUT_FOLDER FILE.bul [SOURCE_FOLDER BACKUP_FOLDER]
//
// With the two folders, the profile window too: a new profile, the trees
// with a checked folder, an excluded subfolder and the statuses of a backup,
// the destination box open and the context menu of a node.
#include "app/command_line.h"
#include "app/preferences.h"
#include "engine/engine.h"
#include "log/log.h"
#include "log/log_values.h"
#include "profile/backup_profile.h"
#include "ui/destination_browser.h"
#include "ui/drive_test_dialog.h"
#include "ui/file_tree_model.h"
#include "ui/history_window.h"
#include "ui/log_find_dialog.h"
#include "ui/log_view.h"
#include "ui/main_frame.h"
#include "ui/option_pages.h"
#include "ui/preferences_dialog.h"
#include "ui/progress_window.h"
#include "ui/properties_dialog.h"
#include "ui/question_dialog.h"
#include "ui/report_dialog.h"
#include "ui/restore_tree_model.h"
#include "ui/scheduler_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool Save(QWidget& widget, const QString& folder, const QString& name) {
    widget.raise();
    widget.activateWindow();
    QTest::qWait(300);
    const QString path =
        QStringLiteral("%1/%2@%3x.png").arg(folder, name).arg(widget.devicePixelRatioF());
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    return saved;
}

// Parses the given arguments the way a command line is parsed into a fresh profile, then opens
// that profile's progress window. The first held string fills the argv[0] slot, and JoinArguments
// is given 1 as its start. The strings in held own the buffers that argv points into, so they must
// stay alive until parseCommandLine returns. The title is set after parsing, so it replaces any
// title the arguments gave.
bvProgressWindow* StartRun(const QStringList& arguments) {
    std::vector<std::string> held = {"brevanolith"};
    for (const QString& argument : arguments) {
        held.push_back(argument.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& argument : held) {
        argv.push_back(argument.data());
    }
    bvxBackupProfile profile;
    profile.newDocument();
    parseCommandLine(profile, JoinArguments(static_cast<int>(argv.size()), argv.data(), 1));
    profile.title = u"Documents";
    return RunInProgressWindow(profile);
}

// Finds the first visible top-level bvErrorDialog, or returns null when none is shown. Callers
// poll it with qWaitFor because a run raises its question asynchronously.
bvErrorDialog* OpenQuestion() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<bvErrorDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// The progress window in the middle of a large copy, at "Done", the
// question about a newer target, and the password dialog.
bool ProgressPictures(const QString& folder) {
    // Each picture is combined as "Save(...) && ok", with Save first. This way every later picture
    // is still taken after one fails, because && would skip Save if ok came first.
    bool ok = true;
    // Every file and the backup below live in this temporary folder, which is removed when the
    // function returns.
    QTemporaryDir work;
    const QString source = work.path() + QStringLiteral("/Documents");
    QDir().mkpath(source + QStringLiteral("/Reports 2026"));
    // Forty small files of 20000 + i*100 bytes: the first is 20100 and the last 24000, about
    // 882000 bytes in all.
    for (int i = 1; i <= 40; ++i) {
        QFile file(source + QStringLiteral("/Reports 2026/quarterly-report-%1.txt").arg(i));
        (void)file.open(QIODevice::WriteOnly);
        file.write(QByteArray(20000 + i * 100, 'r'));
    }
    {
        QFile file(source + QStringLiteral("/Reports 2026/archive-of-all-scans.bin"));
        (void)file.open(QIODevice::WriteOnly);
        // An 8 MiB block written 320 times makes a 2560 MiB file. The copy is therefore still
        // running when the wait below stops at 32 MiB copied.
        const QByteArray block(8 << 20, 's');
        for (int i = 0; i < 320; ++i) {
            file.write(block);
        }
    }
    // The same source, destination and log arguments serve each backup run below. The log is
    // written to run.bul inside the temporary folder.
    const QStringList run = {QStringLiteral("-s:%1/*.*").arg(source),
                             QStringLiteral("-d:%1/Backup").arg(work.path()),
                             QStringLiteral("-logname:%1/run.bul").arg(work.path())};

    // The QPointer lets the null check catch a window that was not created.
    QPointer<bvProgressWindow> window = StartRun(run);
    if (window.isNull()) {
        return false;
    }
    // Starts the run and keeps its session shared, so the wait lambdas and WaitForRunEnd can reach
    // it after the window is deleted.
    std::shared_ptr<bvRunSession> session = window->Dialog()->Run();
    (void)QTest::qWaitFor(
        [&] {
            const bvxEngineStatus status = CallerOf(*session).GetStatus();
            // Stops waiting once more than 32 MiB are copied, which can only happen inside the
            // large file since the small ones total under 1 MB. It also stops if the run has
            // already ended, so a fast or failing run cannot hold the wait for the full 60 s.
            return status.newCopied.bytes > (32 << 20) || !CallerOf(*session).IsRunning();
        },
        60000);
    // With the counter table; two looks, so that the rate has a sample.
    window->SetDetails(true);
    QTest::qWait(650);
    ok = Save(*window, folder, QStringLiteral("progress-copying")) && ok;
    // Stops the run by request and waits for its end before the window goes. Only then does the
    // next run start on the same destination.
    CallerOf(*session).RequestStop(kExitStopped);
    WaitForRunEnd(session);
    // The run is stopped here, so the large file was cut short. Removing one small target gives
    // the second run a small file to copy again as well.
    delete window.data();
    session.reset();

    // Again, to its end: everything but the large file is there already.
    QFile::remove(work.path() +
                  QStringLiteral("/Backup/Documents/Reports 2026/quarterly-report-7.txt"));
    // The close button reading "Done" marks the end of the run, which is waited for with the same
    // 60 s limit.
    window = StartRun(run);
    session = window->Dialog()->Run();
    (void)QTest::qWaitFor(
        [&] { return window->Dialog()->CloseButton()->text() == QStringLiteral("Done"); }, 60000);
    ok = Save(*window, folder, QStringLiteral("progress-done")) && ok;
    delete window.data();
    WaitForRunEnd(session);
    session.reset();

    // A target changed after the backup: the next run asks before it
    // overwrites it.
    const QString target =
        work.path() + QStringLiteral("/Backup/Documents/Reports 2026/quarterly-report-3.txt");
    // Without the large file this run is short. The appended source gives report 3 a change to
    // copy, while its target is stamped a day in the future so that the target is the newer one.
    QFile::remove(source + QStringLiteral("/Reports 2026/archive-of-all-scans.bin"));
    {
        QFile file(source + QStringLiteral("/Reports 2026/quarterly-report-3.txt"));
        (void)file.open(QIODevice::Append);
        file.write("edited");
    }
    {
        QFile file(target);
        (void)file.open(QIODevice::ReadWrite);
        // ReadWrite opens the existing target without truncating it, so only its modification time
        // changes.
        file.setFileTime(QDateTime::currentDateTime().addDays(1),
                         QFileDevice::FileModificationTime);
    }
    QStringList newer = run;
    // -warn:n is added only to this run, so only this run is expected to ask about the newer
    // target before overwriting it.
    newer << QStringLiteral("-warn:n");
    window = StartRun(newer);
    session = window->Dialog()->Run();
    (void)QTest::qWaitFor([] { return OpenQuestion() != nullptr; }, 60000);
    if (bvErrorDialog* question = OpenQuestion()) {
        ok = Save(*question, folder, QStringLiteral("question-overwrite-newer")) && ok;
        // Answering No leaves the newer target as it was and lets the run go on to its end.
        QTest::mouseClick(question->Button(kAnswerNo), Qt::LeftButton);
    } else {
        std::fprintf(stderr, "no question about the newer file\n");
        ok = false;
    }
    WaitForRunEnd(session);
    delete window.data();
    session.reset();

    // The backup verified: one file damaged on the backup's disk (its size
    // and time kept), one edited there, and the large one gone (so that
    // there is little to read); the question to mark the damaged one, and
    // the end.
    const QString backup = work.path() + QStringLiteral("/Backup/Documents/Reports 2026/");
    {
        // The path is encoded once, so stat and utimensat work on the same bytes that QFile opens.
        const QByteArray damaged =
            QFile::encodeName(backup + QStringLiteral("quarterly-report-12.txt"));
        struct stat before {};
        (void)::stat(damaged.constData(), &before);
        QFile file(QString::fromLocal8Bit(damaged));
        (void)file.open(QIODevice::ReadWrite);
        file.seek(100);
        file.write("X");
        file.close();
        // The access and modification times read before the write are put back, so only the byte
        // written at offset 100 differs.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        (void)::utimensat(AT_FDCWD, damaged.constData(), times, 0);
        QFile edited(backup + QStringLiteral("quarterly-report-20.txt"));
        (void)edited.open(QIODevice::Append);
        edited.write("edited on the backup");
        QFile::remove(backup + QStringLiteral("archive-of-all-scans.bin"));
    }
    // A verify run over the backup folder, logging to the same run.bul as the earlier runs.
    window = StartRun({QStringLiteral("-scrub:%1/Backup").arg(work.path()),
                       QStringLiteral("-logname:%1/run.bul").arg(work.path())});
    session = window->Dialog()->Run();
    window->SetDetails(true);
    (void)QTest::qWaitFor([] { return OpenQuestion() != nullptr; }, 60000);
    QTest::qWait(650);
    ok = Save(*window, folder, QStringLiteral("progress-verify-asking")) && ok;
    if (bvErrorDialog* question = OpenQuestion()) {
        ok = Save(*question, folder, QStringLiteral("question-mark-damaged")) && ok;
        // Answering Yes marks the damaged file. The run then goes on, and the close button becomes
        // enabled at its end.
        QTest::mouseClick(question->Button(kAnswerYes), Qt::LeftButton);
    } else {
        std::fprintf(stderr, "no question about the damaged file\n");
        ok = false;
    }
    (void)QTest::qWaitFor([&] { return window->Dialog()->CloseButton()->isEnabled(); }, 60000);
    ok = Save(*window, folder, QStringLiteral("progress-verify-done")) && ok;
    WaitForRunEnd(session);
    delete window.data();
    session.reset();

    // The dialog is built on the stack with no parent. The typed user name and password are only
    // there to fill its fields for the picture.
    bvPasswordDialog password(nullptr, QStringLiteral("\\\\fileserver\\backups"));
    password.show();
    QTest::keyClicks(password.UserField(), QStringLiteral("me"));
    QTest::keyClicks(password.PasswordField(), QStringLiteral("not shown"));
    (void)QTest::qWaitForWindowExposed(&password);
    ok = Save(password, folder, QStringLiteral("password")) && ok;
    return ok;
}

// The window with what lies over it (an open list or menu), from the screen.
bool SaveScreen(QWidget& window, const QString& folder, const QString& name) {
    // A longer wait than in Save, so that an open list or menu has finished showing.
    QTest::qWait(400);
    const QRect area = window.frameGeometry().adjusted(0, 0, 0, 0);
    const QString path =
        QStringLiteral("%1/%2@%3x.png").arg(folder, name).arg(window.devicePixelRatioF());
    // Grabs that rectangle from the screen rather than from the widget, so anything drawn over the
    // window, such as a popup, is in the picture.
    const bool saved =
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    return saved;
}

// Walks a backslash path one part at a time, expanding each node so the model loads its children.
// For "C:\src\photos" it looks up "C:", then "C:\src", then "C:\src\photos". It returns the last
// index found, or an invalid index when any part is missing after 10 s.
QModelIndex Reveal(bvMainFrame& frame, const std::u16string& path) {
    bvFileTreeModel& model = frame.backupModel();
    QModelIndex at = model.index(0, 0);
    frame.backupView().expand(at);
    std::size_t from = 0;
    while (true) {
        // When no backslash is left, substr with npos takes the whole path, so the last lookup is
        // for the full path.
        const std::size_t slash = path.find(u'\\', from);
        const std::u16string part = path.substr(0, slash);
        QModelIndex next;
        // The lookup is repeated, because a node's children appear only after the expansion above
        // has loaded them.
        if (!QTest::qWaitFor([&] { return (next = model.indexOfPath(part)).isValid(); }, 10000)) {
            return {};
        }
        at = next;
        if (slash == std::u16string::npos) {
            return at;
        }
        frame.backupView().expand(at);
        from = slash + 1;
    }
}

// Takes pictures of a fresh profile window, then of a second one in which the source and its
// photos subfolder are checked and the backup folder is set as the destination. Most pictures go
// through Save; the open destination list, the Actions menu and the context menus go through
// SaveScreen, since they are popups lying over the window. The second window is then switched to
// restore and its tree, context menu and version dialog are taken.
bool ProfileWindowShots(const QString& folder, const char* source, const char* backup) {
    bool ok = true;
    auto empty = std::make_unique<bvxBackupProfile>();
    empty->newDocument();
    auto* fresh = new bvMainFrame(std::move(empty));
    fresh->resize(1100, 760);
    fresh->show();
    (void)QTest::qWaitForWindowExposed(fresh);
    (void)QTest::qWaitFor(
        [&] { return fresh->backupModel().rowCount(fresh->backupModel().index(0, 0)) > 0; }, 5000);
    // The picture is taken once the root has children, or after 5 s if it never gets any.
    ok = Save(*fresh, folder, QStringLiteral("profile-new")) && ok;
    fresh->profile().takeSnapshot();
    fresh->close();

    auto profile = std::make_unique<bvxBackupProfile>();
    profile->newDocument();
    auto* frame = new bvMainFrame(std::move(profile));
    frame->resize(1250, 820);
    frame->show();
    (void)QTest::qWaitForWindowExposed(frame);
    // The command-line folder is turned into the program's own path form, with backslash
    // separators that Reveal and indexOfSource split on.
    const std::u16string sourcePath = ProgramPathOfArgument(source);
    const QModelIndex sourceNode = Reveal(*frame, sourcePath);
    const QModelIndex photos = Reveal(*frame, sourcePath + u"\\photos");
    if (!sourceNode.isValid() || !photos.isValid()) {
        std::fprintf(stderr, "the source folder did not appear in the tree\n");
        return false;
    }
    // The folder is checked first, then its photos subfolder, so both show as checked in the
    // picture.
    frame->backupModel().setData(sourceNode, Qt::Checked, Qt::CheckStateRole);
    frame->backupModel().setData(photos, Qt::Checked, Qt::CheckStateRole);
    frame->destinationBox().setEditText(QString::fromLocal8Bit(backup));
    // The edit text alone does not set the destination; applyDestination takes it from the box.
    frame->applyDestination();
    frame->backupView().scrollTo(sourceNode, QAbstractItemView::PositionAtTop);
    // The restore tree looks at both sides of its items on its worker.
    (void)QTest::qWaitFor(
        [&] { return frame->restoreModel().hasChildren(frame->restoreModel().index(0, 0)); }, 5000);
    frame->restoreView().expand(frame->restoreModel().index(0, 0));
    QTest::qWait(300);
    // Only expands the first child of the first restore item when the restore model has rows, so
    // an empty tree is not indexed.
    if (frame->restoreModel().rowCount() > 0) {
        const QModelIndex top = frame->restoreModel().index(0, 0);
        frame->restoreView().expand(frame->restoreModel().index(0, 0, top));
    }
    ok = Save(*frame, folder, QStringLiteral("profile-trees")) && ok;

    // The list stays open only while SaveScreen takes its picture, and it is hidden again before
    // the menu pictures.
    frame->destinationBox().showPopup();
    ok = SaveScreen(*frame, folder, QStringLiteral("profile-destinations")) && ok;
    frame->destinationBox().hidePopup();

    // The Actions menu, open as a click on it opens it.
    for (QAction* action : frame->menuBar()->actions()) {
        // Matches the menu by its text, ampersand included. If no such menu exists, no picture is
        // taken and ok is left as it was.
        if (action->text() == QStringLiteral("&Actions") && action->menu() != nullptr) {
            QMenu* actions = action->menu();
            actions->popup(frame->menuBar()->mapToGlobal(
                frame->menuBar()->actionGeometry(action).bottomLeft()));
            ok = SaveScreen(*frame, folder, QStringLiteral("profile-actions-menu")) && ok;
            actions->close();
        }
    }

    frame->backupView().expand(photos);
    QTest::qWait(300);
    frame->backupView().scrollTo(photos);
    const QRect row = frame->backupView().visualRect(photos);
    // The context menu is opened by emitting the view's signal at the row's centre in viewport
    // coordinates, as a right click would. The menu is then found by its object name to close it.
    emit frame->backupView().customContextMenuRequested(row.center());
    ok = SaveScreen(*frame, folder, QStringLiteral("profile-context-menu")) && ok;
    if (auto* menu = frame->findChild<QMenu*>(QStringLiteral("treeContextMenu"))) {
        menu->close();
    }

    // The restore direction: the whole backup unchecked in the restore tree,
    // then one folder and one file of another checked; the folder the backup
    // left out shows so, without a box.
    frame->switchDirection();
    // After switchDirection the restore model is the one being driven, and the lambda below finds
    // its items by source path.
    bvRestoreTreeModel& restore = frame->restoreModel();
    const auto revealRestore = [&](const std::u16string& path) {
        QModelIndex found;
        (void)QTest::qWaitFor(
            [&] {
                if ((found = restore.indexOfSource(path)).isValid()) {
                    return true;
                }
                // Each poll that misses the full path walks up from the last backslash and expands
                // the deepest ancestor already loaded, going one level deeper per poll. For
                // "C:\src\documents\report-3.txt" it tries "C:\src\documents" and then "C:\src".
                // The "slash > 2" test stops before a prefix as short as "C:".
                for (std::size_t slash = path.rfind(u'\\');
                     slash != std::u16string::npos && slash > 2;
                     slash = path.rfind(u'\\', slash - 1)) {
                    if (const QModelIndex above = restore.indexOfSource(path.substr(0, slash));
                        above.isValid()) {
                        frame->restoreView().expand(above);
                        break;
                    }
                }
                return false;
            },
            5000);
        return found;
    };
    // Per the comment above, the whole source is checked in the restore tree before the two
    // documents are checked.
    restore.setData(revealRestore(sourcePath), Qt::Checked, Qt::CheckStateRole);
    restore.setData(revealRestore(sourcePath + u"\\documents\\report-3.txt"), Qt::Checked,
                    Qt::CheckStateRole);
    restore.setData(revealRestore(sourcePath + u"\\documents\\report-7.txt"), Qt::Checked,
                    Qt::CheckStateRole);
    // Only revealed, not checked, so the photos folder that the backup left out is on screen in
    // the picture.
    revealRestore(sourcePath + u"\\photos\\holiday.jpg");
    QTest::qWait(300);
    frame->restoreView().scrollTo(restore.indexOfSource(sourcePath),
                                  QAbstractItemView::PositionAtTop);
    ok = Save(*frame, folder, QStringLiteral("profile-restore-mode")) && ok;
    const QModelIndex chosen = restore.indexOfSource(sourcePath + u"\\documents\\report-3.txt");
    frame->restoreView().scrollTo(chosen);
    emit frame->restoreView().customContextMenuRequested(
        frame->restoreView().visualRect(chosen).center());
    ok = SaveScreen(*frame, folder, QStringLiteral("profile-restore-context-menu")) && ok;
    if (auto* menu = frame->findChild<QMenu*>(QStringLiteral("treeContextMenu"))) {
        menu->close();
    }
    // Restore Version on a report the backup keeps earlier versions of.
    const QModelIndex versioned = revealRestore(sourcePath + u"\\documents\\report-5.txt");
    // The menu's restore-version command is triggered by name. The dialog it opens is then waited
    // for for up to 5 s.
    frame->restoreView().scrollTo(versioned);
    QTest::qWait(300);
    emit frame->restoreView().customContextMenuRequested(
        frame->restoreView().visualRect(versioned).center());
    if (auto* menu = frame->findChild<QMenu*>(QStringLiteral("treeContextMenu"))) {
        if (auto* command = menu->findChild<QAction*>(QStringLiteral("restoreVersionCommand"))) {
            command->trigger();
        }
        menu->close();
    }
    // If the dialog never appears, versions stays null and the else branch is skipped with ok set
    // to false.
    QDialog* versions = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            versions = frame->findChild<QDialog*>(QStringLiteral("restoreVersionDialog"));
            return versions != nullptr && versions->isVisible();
        },
        5000);
    if (versions == nullptr) {
        std::fprintf(stderr, "Restore Version showed no dialog\n");
        ok = false;
    } else {
        // Selects the second version only when the list holds more than one, so the picture shows
        // a choice made.
        if (auto* list = versions->findChild<QTreeWidget*>(QStringLiteral("versionList"));
            list != nullptr && list->topLevelItemCount() > 1) {
            list->setCurrentItem(list->topLevelItem(1));
        }
        ok = Save(*versions, folder, QStringLiteral("restore-version")) && ok;
        versions->reject();
    }
    frame->profile().takeSnapshot();
    frame->close();
    return ok;
}

// Every page of the preferences dialog, at its default size, with a few
// omitted paths and mappings of the user's own.
bool PreferencesPictures(const QString& folder) {
    // These values are written into the shared preferences object, so every dialog opened later in
    // main sees them too.
    bvPreferences& preferences = thePreferences();
    preferences.omittedFiles = {u"C:\\home\\me\\.cache", u"C:\\var\\tmp"};
    preferences.drives = {{u"D", u"/mnt/data"}, {u"E", u"/media/usb"}};
    preferences.shares = {{u"\\\\nas\\photos", u"/mnt/nas-photos"}};
    // A letter of the environment, which the Drives page names.
    qputenv("BREVANOLITH_DRIVES", "E=/media/usb-stick");
    // The variable is set only around the construction, so the dialog sees it when built and it is
    // gone for the windows after.
    bvPreferenceDialog dialog;
    qunsetenv("BREVANOLITH_DRIVES");
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);
    const char* names[] = {"preferences-general", "preferences-log-colors",
                           "preferences-history", "preferences-omitted-paths",
                           "preferences-drives",  "preferences-reset"};
    bool ok = true;
    // The six pages match the six names in the array above, in that order.
    for (int page = 0; page < 6; ++page) {
        dialog.ShowPage(page);
        ok = Save(dialog, folder, QString::fromLatin1(names[page])) && ok;
    }
    dialog.findChild<QPushButton*>(QStringLiteral("resetButton"))->click();
    QMessageBox* question = nullptr;
    (void)QTest::qWaitFor([&] {
        question = dialog.findChild<QMessageBox*>(QStringLiteral("resetQuestion"));
        return question != nullptr && question->isVisible();
    });
    if (question != nullptr) {
        ok = Save(*question, folder, QStringLiteral("preferences-reset-question")) && ok;
        // Cancel dismisses the question, so nothing is reset.
        question->button(QMessageBox::Cancel)->click();
    }
    return ok;
}

// Every option page in a new profile window at its first size, the restore
// set's registry page, and the question before "Major Delete".
bool OptionPageShots(const QString& folder) {
    // The profile gets wildcards, a delete option and comments, so those pages show values rather
    // than defaults.
    bool ok = true;
    auto profile = std::make_unique<bvxBackupProfile>();
    profile->newDocument();
    profile->backupOptions.IncludeWildcards = {u"*.doc", u"*.xls"};
    profile->backupOptions.ExcludeWildcards = {u"~*.tmp"};
    profile->backupOptions.DeleteDestination = 1;
    profile->comments = u"Nightly backup of the office documents.";
    auto* frame = new bvMainFrame(std::move(profile));
    frame->show();
    (void)QTest::qWaitForWindowExposed(frame);
    auto* panes = frame->findChild<bvCopyOptionsSubDialog*>();
    for (int page = 0; page < bvCopyOptionsSubDialog::PageCount; ++page) {
        panes->showPage(static_cast<bvCopyOptionsSubDialog::Page>(page));
        // The number is padded to two digits and followed by the page's object name: page 3 with
        // object name X gives "options-03-X", so the files sort in page order.
        ok = Save(*frame, folder,
                  QStringLiteral("options-%1-%2")
                      .arg(page, 2, 10, QLatin1Char('0'))
                      .arg(panes->page(static_cast<bvCopyOptionsSubDialog::Page>(page))
                               ->objectName())) &&
             ok;
    }
    panes->showPage(bvCopyOptionsSubDialog::DeleteOptions);
    // Turned on before the click, so the click raises the warning dialog that is looked up next.
    thePreferences().warnBeforeMajorDelete = 1;
    panes->findChild<QAbstractButton*>(QStringLiteral("majorDelete"))->click();
    if (auto* question = panes->findChild<QDialog*>(QStringLiteral("majorDeleteWarning"))) {
        // The warning is expanded before its picture is taken. reject() then closes it without
        // confirming.
        question->findChild<QAbstractButton*>(QStringLiteral("showMore"))->click();
        ok = Save(*question, folder, QStringLiteral("options-major-delete")) && ok;
        question->reject();
    }
    // The registry page is taken after switching to the restore direction, as the restore set's
    // page.
    frame->switchDirection();
    panes->showPage(bvCopyOptionsSubDialog::RegistryOptions);
    ok = Save(*frame, folder, QStringLiteral("options-restore-registry")) && ok;
    frame->profile().takeSnapshot();
    frame->close();
    return ok;
}

// The report dialog set for a text report, its log options dialog, and the
// drive test dialog with the report of a test of the work folder's volume.
bool ReportAndDriveTestShots(const QString& folder, const char* source) {
    // A compare report to a text file that shows only differences, named inside the source folder.
    bool ok = true;
    bvxBackupProfile profile;
    profile.newDocument();
    profile.title = u"Documents";
    profile.reportOptions.Type = bvxReportGroup::Compare;
    profile.reportOptions.Output = bvxReportGroup::OutputText;
    profile.reportOptions.JustShowDifferences = true;
    profile.reportOptions.Pathname =
        ProgramPathOfArgument(std::string(source) + "/Documents report.txt");
    // The callback passed to the report dialog always returns true.
    bvProfileReportDialog report(profile, [] { return true; });
    report.show();
    (void)QTest::qWaitForWindowExposed(&report);
    ok = Save(report, folder, QStringLiteral("report-dialog")) && ok;
    // The log options dialog is parented to the report dialog and closed before it.
    bvLogOptionsDialog logOptions(profile, &report);
    logOptions.show();
    (void)QTest::qWaitForWindowExposed(&logOptions);
    ok = Save(logOptions, folder, QStringLiteral("report-log-options")) && ok;
    logOptions.close();
    report.close();

    bvDriveTestDialog drive;
    drive.show();
    (void)QTest::qWaitForWindowExposed(&drive);
    drive.PathField()->setEditText(QString::fromLocal8Bit(source));
    // The spy is connected before Test() starts, so the finished signal cannot be missed. A test
    // still running after 60 s ends the function with false.
    QSignalSpy finished(&drive, &bvDriveTestDialog::testFinished);
    drive.Test();
    if (!finished.wait(60000)) {
        std::fprintf(stderr, "the drive test did not finish\n");
        return false;
    }
    ok = Save(drive, folder, QStringLiteral("drive-test")) && ok;
    drive.close();
    return ok;
}

// The scheduler window with two tasks and the task dialog's two pages. The
// tasks live in the settings home and a crontab of the script's own
// (BREVANOLITH_CRONTAB); without one no scheduler picture is taken.
bool SchedulerShots(const QString& folder) {
    // A missing crontab variable returns true, so leaving these pictures out does not fail the
    // whole run.
    if (std::getenv("BREVANOLITH_CRONTAB") == nullptr) {
        std::fprintf(stderr, "no crontab of the script's own: the scheduler is left out\n");
        return true;
    }
    bool ok = true;
    auto* frame = new bvSchedulerFrame;
    frame->refresh();
    // A daily trigger, copied below into a weekly one that keeps its date but has its own days and
    // time.
    platform::TaskTrigger nightly;
    nightly.kind = platform::TaskTriggerKind::Daily;
    nightly.year = 2026;
    nightly.month = 12;
    nightly.day = 13;
    nightly.hour = 21;
    nightly.minute = 30;
    platform::TaskTrigger weekly = nightly;
    weekly.kind = platform::TaskTriggerKind::Weekly;
    // Two bits of the weekday mask are set, bits 1 and 4.
    weekly.weekDays = (1u << 1) | (1u << 4);
    weekly.hour = 3;
    weekly.minute = 0;
    std::u16string backupTask;
    // The first task is scheduled with true and one trigger; the second with false and both
    // triggers. Each call writes back the task's name for the lookups below.
    frame->document().ScheduleProfile(u"C:\\home\\me\\Documents.bu", true, {nightly}, &backupTask);
    std::u16string restoreTask;
    frame->document().ScheduleProfile(u"C:\\home\\me\\Photos.bu", false, {weekly, nightly},
                                      &restoreTask);
    // The restore task is disabled: its row shows it.
    if (platform::ScheduledTask task; frame->document().LoadTask(restoreTask, task)) {
        // The loaded task is saved back with only enabled changed, and the refresh below shows it.
        task.enabled = false;
        frame->document().SaveTaskProperties(restoreTask, task);
    }
    frame->refresh();
    frame->show();
    (void)QTest::qWaitForWindowExposed(frame);
    frame->view().SelectTask(backupTask);
    ok = Save(*frame, folder, QStringLiteral("scheduler")) && ok;

    // Each entry is a task, the page to open and the picture name, in the order the pictures are
    // taken.
    const std::tuple<std::u16string, int, const char*> dialogs[] = {
        {backupTask, bvTaskDialog::SchedulePage, "scheduler-task-schedule"},
        {backupTask, bvTaskDialog::TaskPage, "scheduler-task"},
        {restoreTask, bvTaskDialog::SchedulePage, "scheduler-task-weekly"},
    };
    for (const auto& [task, page, name] : dialogs) {
        frame->editTaskProperties(task, page);
        bvTaskDialog* dialog = frame->taskDialog();
        if (dialog == nullptr) {
            return false;
        }
        (void)QTest::qWaitForWindowExposed(dialog);
        ok = Save(*dialog, folder, QString::fromLatin1(name)) && ok;
        // Waits for the frame to drop the rejected dialog before the next editTaskProperties, so
        // taskDialog() returns the new one.
        dialog->reject();
        (void)QTest::qWaitFor([&] { return frame->taskDialog() == nullptr; }, 5000);
    }
    frame->close();
    return ok;
}

// The destination browser, its New Folder dialog, a file's properties and a
// network computer that could not be reached.
bool ProfileDialogShots(const QString& folder, const char* source) {
    // The browser, New Folder and properties dialogs are built on the stack and closed after their
    // pictures.
    bool ok = true;
    const std::u16string sourcePath = ProgramPathOfArgument(source);
    bvDestinationBrowser browser(nullptr, QString::fromStdU16String(sourcePath));
    browser.show();
    (void)QTest::qWaitForWindowExposed(&browser);
    QTest::qWait(300);
    ok = Save(browser, folder, QStringLiteral("profile-destination-browser")) && ok;
    // The name field is filled before show, so the picture has a name typed in.
    bvNewFolderDialog newFolder(&browser, sourcePath);
    newFolder.NameField()->setText(QStringLiteral("Backups"));
    newFolder.show();
    (void)QTest::qWaitForWindowExposed(&newFolder);
    ok = Save(newFolder, folder, QStringLiteral("profile-new-folder")) && ok;
    newFolder.close();
    browser.close();
    // The properties dialog is opened on photos\holiday.jpg inside the source folder.
    bvPropertiesDialog properties(nullptr, sourcePath + u"\\photos\\holiday.jpg");
    properties.show();
    (void)QTest::qWaitForWindowExposed(&properties);
    ok = Save(properties, folder, QStringLiteral("profile-properties")) && ok;
    properties.close();

    auto profile = std::make_unique<bvxBackupProfile>();
    profile->newDocument();
    auto* frame = new bvMainFrame(std::move(profile));
    frame->resize(1000, 600);
    frame->show();
    (void)QTest::qWaitForWindowExposed(frame);
    bvFileTreeModel& model = frame->backupModel();
    QModelIndex computer;
    // A computer node is added under the model's second top-level row and expanded. Its scan is
    // expected to fail and raise a modal error dialog, which is polled for for up to 20 s.
    model.insertNode(model.index(1, 0), QStringLiteral("127.0.0.254"), true, &computer);
    frame->backupView().expand(model.index(1, 0));
    frame->backupView().expand(computer);
    bvErrorDialog* question = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            return (question = qobject_cast<bvErrorDialog*>(QApplication::activeModalWidget()));
        },
        20000);
    if (question != nullptr) {
        ok = Save(*question, folder, QStringLiteral("profile-scan-error")) && ok;
        // After the dialog's button at index 1 is clicked, the short wait lets the tree repaint
        // before the window is taken.
        question->Button(1)->click();
        QTest::qWait(200);
        ok = Save(*frame, folder, QStringLiteral("profile-unavailable-computer")) && ok;
    } else {
        std::fprintf(stderr, "no scan error was asked\n");
        ok = false;
    }
    frame->profile().takeSnapshot();
    frame->close();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Three or five arguments: program, output folder and log, plus the optional source and backup
    // folders.
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: bv_ui_screenshots OUTPUT_FOLDER FILE.bul [SOURCE BACKUP]\n");
        return 2;
    }
    std::u16string problem;
    OpenSettingsStore(problem);
    thePreferences().load();
    QApplication application(argc, argv);
    // Fusion is Qt's own style, so the pictures do not depend on the desktop's theme.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    bool ok = true;

    bvLogFrame frame(ProgramPathOfArgument(argv[2]));
    // The frame lives on the stack, so closing it must not delete it.
    frame.setAttribute(Qt::WA_DeleteOnClose, false);
    frame.resize(1200, 640);
    frame.show();
    // Fails early with 1 when the window is never exposed or the log is not loaded within 20 s,
    // since the pictures below need both.
    if (!QTest::qWaitForWindowExposed(&frame) ||
        !QTest::qWaitFor([&] { return frame.View().IsLoaded(); }, 20000)) {
        std::fprintf(stderr, "the log did not load\n");
        return 1;
    }
    // The first error selected, as a user looking for trouble would.
    bvLogView& view = frame.View();
    // One find criterion on the event type, passed to Search to select the first matching row.
    bvLogFindItem errors;
    errors.field = bvLogFindItem::EventType;
    errors.compare = 0;
    errors.level = 2;
    view.Search({errors}, false, true);
    // The second run from its start: its error and the warnings after it.
    if (const std::vector<int> rows = view.List().SelectedRows(); !rows.empty()) {
        // Puts the selected row third from the top: row 57 selected gives row 55 at the top, row 1
        // gives row 0.
        view.List().scrollTo(view.List().Model().index(std::max(rows.front() - 2, 0), 0),
                             QAbstractItemView::PositionAtTop);
    }
    ok = Save(frame, folder, QStringLiteral("log-viewer")) && ok;

    bvLogFindDialog* find = frame.FindDialog();
    // Three rows of criteria are filled; the second and third rows are added before they are set.
    find->SetRow(0, 2, 0, QStringLiteral("denied"));
    find->AddRow();
    find->SetRow(1, 1, 2, QStringLiteral("0"));
    find->AddRow();
    find->SetRow(2, 0, 2, QStringLiteral("2026-01-01T08:30:00"));
    find->show();
    ok = Save(*find, folder, QStringLiteral("log-find")) && ok;
    find->hide();

    const std::vector<int> selected = view.List().SelectedRows();
    // Opens details for the first selected row, or for row 0 when the search selected nothing.
    view.List().ShowDetails(selected.empty() ? 0 : selected.front());
    ok = Save(*view.List().Details(), folder, QStringLiteral("log-details")) && ok;
    view.List().Details()->close();

    // The history window is allocated with new and only closed.
    auto* history = new bvMetaLogDialog;
    history->resize(1100, 360);
    history->show();
    (void)QTest::qWaitForWindowExposed(history);
    ok = Save(*history, folder, QStringLiteral("history")) && ok;
    history->close();

    // The progress pictures always run; the profile, report and drive test, and dialog pictures
    // need the two folder arguments.
    ok = ProgressPictures(folder) && ok;
    if (argc == 5) {
        ok = ProfileWindowShots(folder, argv[3], argv[4]) && ok;
        ok = ReportAndDriveTestShots(folder, argv[3]) && ok;
        ok = ProfileDialogShots(folder, argv[3]) && ok;
    }
    ok = PreferencesPictures(folder) && ok;
    ok = OptionPageShots(folder) && ok;
    ok = SchedulerShots(folder) && ok;
    // 0 only when every picture attempted was saved and no step reported a failure, otherwise 1.
    return ok ? 0 : 1;
}
