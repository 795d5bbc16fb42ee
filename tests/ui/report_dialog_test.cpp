// The report dialog on a real folder: reports started from it into a text
// file, an HTML page and the log, the file name checks that keep it open,
// the save before the run, the extension following the output, and the log
// options dialog it opens.
#include "engine/engine_run.h"
#include "profile/backup_profile.h"
#include "report/report_writers.h"
#include "ui/drive_test_dialog.h"
#include "ui/main_frame.h"
#include "ui/progress_window.h"
#include "ui/report_dialog.h"
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStringDecoder>
#include <mutex>

namespace {

// Creates the parent folders first, so fixture paths under folders that do not exist yet can be
// written. A QVERIFY or QCOMPARE failure here returns from this helper only: the test is marked
// failed, but the caller carries on.
void WriteFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// Parses the switches into the profile, then resets the fields a command line sets. The dialog
// then sees a profile with no run mode, not started from a command line, and titled "Documents".
void Parse(bvxBackupProfile& profile, const QStringList& arguments) {
    ParseArguments(profile, arguments);
    profile.runMode = bvxBackupProfile::RunNone;
    profile.startedFromCommandLine = false;
    profile.title = u"Documents";
}

// Everything the log holds as one text: messages and paths.
QString LogText(const QString& hostPath) {
    // The log is opened under the program form of the host path. Any nonzero open result gives an
    // empty string, so a caller's contains checks fail instead of the test crashing.
    bvxLogFile log;
    if (log.OpenForReading(ProgramPath(hostPath)) != 0) {
        return {};
    }
    QString text;
    bvxLogEntry entry;
    // ReadNext returns zero for each entry it reads. Each entry becomes one line of the form
    // "message|source|target", so a name can be found whether it appears in the message or in a
    // path.
    while (log.ReadNext(entry) == 0) {
        text += FromText(entry.message) + u'|' + FromText(entry.sourcePath) + u'|' +
                FromText(entry.targetPath) + u'\n';
    }
    return text;
}

// Guards the list of paths passed to the report opener, so the opener can be called from any
// thread. init clears the list under the same lock before each test.
std::mutex openedMutex;
std::vector<std::u16string> opened;
// Installed as the report opener in initTestCase. It only records each path it receives, so a test
// can count the opens and compare their paths.
void RecordOpen(std::u16string_view path) {
    std::lock_guard<std::mutex> lock(openedMutex);
    opened.emplace_back(path);
}

// Looks up a child widget of type T by object name. A missing name aborts the whole run through
// qFatal rather than returning null, so callers dereference the result directly.
template <typename T> T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QLatin1String(name));
    if (child == nullptr) {
        qFatal("no control %s", name);
    }
    return child;
}

// Finds the error box the dialog opens under the object name "reportMessage". It returns null when
// there is none, and the caller checks for that.
QMessageBox* Message(QWidget* dialog) {
    return dialog->findChild<QMessageBox*>(QStringLiteral("reportMessage"));
}

} // namespace

class ReportDialogTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QString work_;
    // A fresh profile is made by init for each test. theProfileWindowOpensBothDialogs moves it
    // into the main frame, leaving this pointer null until the next init.
    std::unique_ptr<bvxBackupProfile> profile_;
    // Counts calls of the save callback handed to each dialog; saveSucceeds_ below decides what
    // that callback returns.
    int saves_ = 0;
    bool saveSucceeds_ = true;

    // The save callback counts the call and returns saveSucceeds_. On success it also takes a
    // fresh snapshot of the profile, standing in for a completed save.
    bvProfileReportDialog* NewDialog() {
        auto* dialog = new bvProfileReportDialog(*profile_, [this] {
            ++saves_;
            if (saveSucceeds_) {
                profile_->takeSnapshot();
            }
            return saveSucceeds_;
        });
        // With WA_DeleteOnClose, cleanup's close of every top-level widget also frees the dialog,
        // so tests never delete it themselves.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        return dialog;
    }

    // Presses Start and waits for the run's end; the progress window, or
    // none when no run started.
    bool StartAndFinish(bvProfileReportDialog* dialog) {
        // The spy must exist before the click, because reportStarted is emitted during the click.
        // A count other than one means validation or the save stopped the run.
        QSignalSpy started(dialog, &bvProfileReportDialog::reportStarted);
        dialog->StartButton()->click();
        if (started.count() != 1) {
            return false;
        }
        // The signal's first argument is the progress window. The run session is taken as a
        // shared_ptr from that window's dialog before the window is deleted.
        auto* window = started.at(0).at(0).value<bvProgressWindow*>();
        const std::shared_ptr<bvRunSession> run = window->Dialog()->Run();
        // Waits for the run's end before deleting the window, so the report file or log is
        // complete when the caller reads it.
        WaitForRunEnd(run);
        delete window;
        return true;
    }

private slots:
    void initTestCase() {
        UseSettingsHome(home_);
        // Registers the report writers and replaces the opener with RecordOpen for every test in
        // this class.
        RegisterReportWriters();
        SetReportOpener(&RecordOpen);
        work_ = home_.path() + QStringLiteral("/work");
        WriteFile(work_ + QStringLiteral("/src/alpha-notes.txt"), "alpha");
        // A 3000-byte file in a subfolder; every report row expects its name, so reports must
        // reach into subfolders under the *.* mask.
        WriteFile(work_ + QStringLiteral("/src/sub/beta-scan.bin"), QByteArray(3000, 'b'));
        // The target holds an older copy of one file, so a compare has a
        // difference to show.
        WriteFile(work_ + QStringLiteral("/dst/src/alpha-notes.txt"), "old alpha");
    }

    // Each test starts from a profile parsed from a source mask, a destination and a log name,
    // then snapshotted as its baseline.
    void init() {
        profile_ = std::make_unique<bvxBackupProfile>();
        Parse(*profile_,
              {QStringLiteral("-s:%1/src/*.*").arg(work_), QStringLiteral("-d:%1/dst").arg(work_),
               QStringLiteral("-logname:%1/run.bul").arg(work_)});
        profile_->takeSnapshot();
        saves_ = 0;
        saveSucceeds_ = true;
        std::lock_guard<std::mutex> lock(openedMutex);
        opened.clear();
    }

    // Closing every top-level widget frees the dialogs and the frame. The short wait lets deferred
    // deletions run. Removing run.bul keeps one test's log out of the next test's checks and
    // folder listing.
    void cleanup() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
        }
        QTest::qWait(20);
        QFile::remove(work_ + QStringLiteral("/run.bul"));
    }

    // Each row chooses list or compare, text or HTML, the file extension, and the strings the
    // written report must contain. Only the compare row expects "New source file", because the
    // target lacks sub/beta-scan.bin.
    void aReportIsWrittenWhereTheDialogSays_data() {
        QTest::addColumn<bool>("compare");
        QTest::addColumn<QString>("output"); // text, html
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("list into a text file")
            << false << "text"
            << ".txt" << QStringList{"alpha-notes.txt", "beta-scan.bin"};
        QTest::newRow("compare into a text file")
            << true << "text"
            << ".txt" << QStringList{"alpha-notes.txt", "beta-scan.bin", "New source file"};
        QTest::newRow("list into an HTML page")
            << false << "html"
            << ".html" << QStringList{"<html", "alpha-notes.txt", "beta-scan.bin"};
    }
    void aReportIsWrittenWhereTheDialogSays() {
        QFETCH(bool, compare);
        QFETCH(QString, output);
        QFETCH(QString, extension);
        QFETCH(QStringList, expected);
        bvProfileReportDialog* dialog = NewDialog();
        (compare ? dialog->CompareButton() : dialog->ListButton())->click();
        (output == QStringLiteral("html") ? dialog->HtmlButton() : dialog->TextButton())->click();
        // Both a text and an HTML output must leave the file name field editable.
        QVERIFY(dialog->FileField()->isEnabled());
        // Typed as a host path, as a user may.
        const QString host = work_ + QStringLiteral("/out/report") + extension;
        QDir().mkpath(work_ + QStringLiteral("/out"));
        // Any earlier output is removed, so a successful open below proves this run wrote the
        // file.
        QFile::remove(host);
        dialog->FileField()->setText(host);
        dialog->AutoOpenBox()->setChecked(true);

        QVERIFY(StartAndFinish(dialog));
        QFile file(host);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(host));
        const QByteArray bytes = file.readAll();
        // Text reports are UTF-16 with a byte-order mark, pages UTF-8.
        const QString text = output == QStringLiteral("html")
                                 ? QString::fromUtf8(bytes)
                                 : QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
        QVERIFY(output == QStringLiteral("html") || bytes.startsWith("\xFF\xFE"));
        for (const QString& part : expected) {
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" in:\n") + text));
        }
        // After the run, reportOptions must hold the dialog's choices: the type, the output, the
        // program form of the path and auto-open.
        const bvxReportGroup& report = profile_->reportOptions;
        QCOMPARE(report.Type, compare ? bvxReportGroup::Compare : bvxReportGroup::FileList);
        QCOMPARE(report.Output, output == QStringLiteral("html") ? bvxReportGroup::OutputHTML
                                                                 : bvxReportGroup::OutputText);
        QCOMPARE(FromText(report.Pathname), FromText(ProgramPath(host)));
        QVERIFY(report.AutoOpenReport);
        // The window's profile stays as it was shown, and saved first.
        QCOMPARE(profile_->runMode, bvxBackupProfile::RunNone);
        QCOMPARE(saves_, 1);
        std::lock_guard<std::mutex> lock(openedMutex);
        // With auto-open checked, the opener must be called exactly once, with the same program
        // path as the profile stores.
        QCOMPARE(opened.size(), std::size_t(1));
        QCOMPARE(FromText(opened.front()), FromText(ProgramPath(host)));
    }

    void aReportIntoTheLogWritesNoFile() {
        // Shown in the restore direction: the report is still the backup's.
        profile_->restoreOptions.Log = profile_->backupOptions.Log;
        profile_->selectDirection(true);
        bvProfileReportDialog* dialog = NewDialog();
        dialog->CompareButton()->click();
        dialog->LogButton()->click();
        // Log output disables the file field and Browse, enables Log Options, and shows the log
        // name with a .bul extension.
        QVERIFY(!dialog->FileField()->isEnabled());
        QVERIFY(!dialog->BrowseButton()->isEnabled());
        QVERIFY(dialog->LogOptionsButton()->isEnabled());
        QVERIFY2(dialog->FileField()->text().endsWith(QStringLiteral(".bul")),
                 qPrintable(dialog->FileField()->text()));
        // After the run the folder must differ from this listing only by run.bul, so no separate
        // report file is written there.
        const QStringList before = QDir(work_).entryList(QDir::Files);

        QVERIFY(StartAndFinish(dialog));
        const QString log = LogText(work_ + QStringLiteral("/run.bul"));
        QVERIFY2(log.contains(QStringLiteral("alpha-notes.txt")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("beta-scan.bin")), qPrintable(log));
        QCOMPARE(QDir(work_).entryList(QDir::Files), QStringList(before)
                                                         << QStringLiteral("run.bul"));
        QVERIFY(profile_->restoreDirection);
        // A report copies nothing.
        QVERIFY(!QFile::exists(work_ + QStringLiteral("/dst/src/sub/beta-scan.bin")));
    }

    void aBadFileNameKeepsTheDialogOpen_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Rows: blanks only, a relative name, and a name with a wildcard. The two invalid-name
        // messages quote the name as typed.
        QTest::newRow("empty") << "   "
                               << "The report file name is empty.  Please type a valid filename "
                                  "for the report.";
        QTest::newRow("relative") << "report.txt"
                                  << "The report file name is not a valid file name.  Please "
                                     "enter a valid file name for the report.\n\nReport file "
                                     "name: report.txt";
        QTest::newRow("wildcard") << "C:\\reports\\a*.txt"
                                  << "The report file name is not a valid file name.  Please "
                                     "enter a valid file name for the report.\n\nReport file "
                                     "name: C:\\reports\\a*.txt";
    }
    void aBadFileNameKeepsTheDialogOpen() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        bvProfileReportDialog* dialog = NewDialog();
        dialog->TextButton()->click();
        dialog->FileField()->setText(typed);
        QSignalSpy started(dialog, &bvProfileReportDialog::reportStarted);
        // A bad name must raise a critical error box and stop everything: no reportStarted signal,
        // the dialog stays open, and saves_ stays zero, so the name is checked before any save.
        dialog->StartButton()->click();
        QMessageBox* box = Message(dialog);
        QVERIFY(box != nullptr);
        QCOMPARE(box->text(), message);
        QCOMPARE(box->windowTitle(), QStringLiteral("Brevanolith - Error"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(started.count(), 0);
        QVERIFY(dialog->isVisible());
        QCOMPARE(saves_, 0);
    }

    // With the save failing, Start calls the save once and then stops: no run starts, the dialog
    // stays open and no file appears.
    void aFailedSaveKeepsTheDialogOpen() {
        saveSucceeds_ = false;
        bvProfileReportDialog* dialog = NewDialog();
        dialog->TextButton()->click();
        dialog->FileField()->setText(work_ + QStringLiteral("/never.txt"));
        QSignalSpy started(dialog, &bvProfileReportDialog::reportStarted);
        dialog->StartButton()->click();
        QCOMPARE(saves_, 1);
        QCOMPARE(started.count(), 0);
        QVERIFY(dialog->isVisible());
        QVERIFY(!QFile::exists(work_ + QStringLiteral("/never.txt")));
    }

    void theOutputChoosesTheExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("log");
        // Switching output rewrites the extension. A missing one is appended, as in "C:\r\report"
        // becoming "C:\r\report.txt". Another is replaced, a dot inside a folder name is left
        // alone, blanks around the name are trimmed, and an empty name stays empty.
        QTest::newRow("no extension") << "C:\\r\\report"
                                      << "C:\\r\\report.txt"
                                      << "C:\\r\\report.html"
                                      << "C:\\r\\report.bul";
        QTest::newRow("another extension") << "C:\\r\\report.htm"
                                           << "C:\\r\\report.txt"
                                           << "C:\\r\\report.html"
                                           << "C:\\r\\report.bul";
        QTest::newRow("a dot in a folder only") << "C:\\r.d\\report"
                                                << "C:\\r.d\\report.txt"
                                                << "C:\\r.d\\report.html"
                                                << "C:\\r.d\\report.bul";
        QTest::newRow("blanks around") << "  C:\\r\\report.txt  "
                                       << "C:\\r\\report.txt"
                                       << "C:\\r\\report.html"
                                       << "C:\\r\\report.bul";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
    }
    void theOutputChoosesTheExtension() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, html);
        QFETCH(QString, log);
        // Starting from log output makes each click below switch to a different output. The name
        // is retyped before each click, so every step converts the same input.
        profile_->reportOptions.Output = bvxReportGroup::OutputLog;
        bvProfileReportDialog* dialog = NewDialog();
        dialog->FileField()->setText(name);
        dialog->TextButton()->click();
        QCOMPARE(dialog->FileField()->text(), text);
        dialog->FileField()->setText(name);
        dialog->HtmlButton()->click();
        QCOMPARE(dialog->FileField()->text(), html);
        dialog->FileField()->setText(name);
        dialog->LogButton()->click();
        QCOMPARE(dialog->FileField()->text(), log);
    }

    void theDialogShowsTheProfilesSettings() {
        bvxReportGroup& report = profile_->reportOptions;
        report.Type = bvxReportGroup::Compare;
        report.JustShowDifferences = true;
        report.Output = bvxReportGroup::OutputText;
        report.AutoOpenReport = true;
        // An empty Pathname makes the dialog derive the file name shown below.
        report.Pathname.clear();
        bvProfileReportDialog* dialog = NewDialog();
        QVERIFY(dialog->CompareButton()->isChecked());
        QVERIFY(dialog->DifferencesBox()->isChecked());
        QVERIFY(dialog->DifferencesBox()->isEnabled());
        QVERIFY(dialog->TextButton()->isChecked());
        QVERIFY(dialog->AutoOpenBox()->isChecked());
        // Log Options is enabled only for log output, and this profile's output is text.
        QVERIFY(!dialog->LogOptionsButton()->isEnabled());
        // No report file yet: the log's name, with the output's extension.
        QCOMPARE(dialog->FileField()->text(),
                 FromText(ProgramPath(work_ + QStringLiteral("/run.txt"))));
        dialog->ListButton()->click();
        // The differences box applies only to a compare, so choosing a list disables it.
        QVERIFY(!dialog->DifferencesBox()->isEnabled());
    }

    void theLogOptionsGoIntoTheBackupSet() {
        // Shown in the restore direction: the report, and so its log, is the
        // backup's.
        profile_->selectDirection(true);
        bvxCopyOptions& backup = profile_->backupOptions;
        backup.LogUseProfileName = true;
        backup.ClearLog = false;
        backup.MaxLogSizeValue = 500;
        const bvxCopyOptions restoreBefore = profile_->restoreOptions;
        const QString other = FromText(ProgramPath(work_ + QStringLiteral("/other.bul")));
        {
            bvLogOptionsDialog dialog(*profile_);
            dialog.show();
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Brevanolith"));
            QVERIFY(Child<QAbstractButton>(&dialog, "logUseProfileName")->isChecked());
            QCOMPARE(Child<QLineEdit>(&dialog, "limitLogSize")->text(), QStringLiteral("500"));
            // The pane's heading gives way to the caption.
            for (QLabel* label : dialog.findChildren<QLabel*>()) {
                // A label reading "Log Options" may exist, but it must not be visible in this
                // dialog.
                QVERIFY(label->text() != QStringLiteral("Log Options") || !label->isVisible());
            }
            Child<QAbstractButton>(&dialog, "logUseFileName")->click();
            Child<QLineEdit>(&dialog, "logFile")->setText(other);
            Child<QAbstractButton>(&dialog, "clearLog")->click();
            Child<QLineEdit>(&dialog, "limitLogSize")->setText(QStringLiteral("1200"));
            // Accepting writes the edits into the backup set: a file name instead of the profile
            // name, the other log path, the clear flag and the size limit of 1200. The profile
            // then reports itself as modified.
            dialog.accept();
        }
        QVERIFY(!backup.LogUseProfileName);
        QCOMPARE(FromText(backup.Log), other);
        QVERIFY(backup.ClearLog);
        QCOMPARE(backup.MaxLogSizeValue, 1200);
        QVERIFY(profile_->restoreOptions.equals(restoreBefore));
        QVERIFY(profile_->isModified());
        // Cancel keeps everything.
        {
            bvLogOptionsDialog dialog(*profile_);
            Child<QAbstractButton>(&dialog, "clearLog")->click();
            // Rejecting drops the click on clearLog, so ClearLog stays as the accepted dialog left
            // it.
            dialog.reject();
        }
        QVERIFY(backup.ClearLog);
    }

    void theProfileWindowOpensBothDialogs() {
        // The frame takes the profile, leaving profile_ null. Both commands are looked up by id,
        // and their menu texts are checked before triggering them.
        auto* frame = new bvMainFrame(std::move(profile_));
        frame->show();
        QAction* report = frame->command(33246);
        QVERIFY(report != nullptr);
        QCOMPARE(report->text(), QStringLiteral("Re&port..."));
        report->trigger();
        auto* dialog = frame->findChild<bvProfileReportDialog*>();
        QVERIFY(dialog != nullptr && dialog->isVisible());
        // The report dialog opened from the frame must be modal; rejecting it closes it before the
        // drive test command is triggered.
        QVERIFY(dialog->isModal());
        dialog->reject();
        QAction* driveTest = frame->command(33272);
        QVERIFY(driveTest != nullptr);
        QCOMPARE(driveTest->text(), QStringLiteral("&Drive Test..."));
        driveTest->trigger();
        auto* drive = frame->findChild<bvDriveTestDialog*>();
        QVERIFY(drive != nullptr && drive->isVisible());
        // Takes a snapshot of the frame's profile before cleanup closes the frame and all its
        // dialogs.
        frame->profile().takeSnapshot();
    }
};

// Builds the application and runs each private slot in turn. init and cleanup wrap every test, and
// the _data slots supply the rows.
QTEST_MAIN(ReportDialogTest)
#include "report_dialog_test.moc"
