// What a start opens: nothing of the window system without a display; with
// one, the window of the document the command line names.
#include "ui/desktop_app.h"
#include "ui/log_view.h"
#include "ui/main_frame.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// The arguments as main gets them.
struct Arguments {
    // argv[0] is the program name, prepended as main would see it. All strings are stored first
    // and only then are pointers taken, because growing storage could move the strings and leave
    // earlier data() pointers dangling. The pointers point into this object's own storage, so it
    // must outlive every use of argv().
    explicit Arguments(QStringList list) {
        list.prepend(QStringLiteral("brevanolith"));
        for (const QString& argument : list) {
            storage.push_back(argument.toStdString());
        }
        for (std::string& argument : storage) {
            pointers.push_back(argument.data());
        }
    }
    // Counts the program name too: for {"-o:", log} it is 3.
    int argc() const { return static_cast<int>(pointers.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

// Returns the first visible top-level widget of type T, or nullptr. Hidden widgets, such as closed
// windows not yet deleted, are skipped.
template <typename T> T* OpenWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<T*>(widget); window != nullptr && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

private slots:
    void initTestCase() { UseSettingsHome(home_); }
    // Runs after each test, closing every top-level widget and processing events for 50 ms, so the
    // next test's OpenWindow finds none of them.
    void cleanup() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
        }
        QTest::qWait(50);
    }

    void withoutADisplayNoWindowSystemIsTouched_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        // A bare start and an open request can only say how to run without
        // windows; a run runs (and fails for want of a source).
        QTest::newRow("bare") << QStringList{} << 2;
        // The option and the path are separate arguments, as a shell would pass "-o: file".
        QTest::newRow("open a log") << QStringList{"-o:", "/tmp/none.bul"} << 2;
        QTest::newRow("run") << QStringList{"-s:/nowhere/at/all/*.*", "-d:/tmp/bv-nowhere"} << 5;
    }
    void withoutADisplayNoWindowSystemIsTouched() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QProcess program;
        program.setProcessEnvironment(ProgramEnvironment(false));
        program.start(QStringLiteral(BREVANOLITH_EXECUTABLE), arguments);
        QVERIFY(program.waitForFinished(60000));
        const QByteArray errors = program.readAllStandardError();
        // The environment selects the xcb platform without a display, so any window-system object
        // would print qt.qpa or xcb errors. Their absence shows none was made.
        QVERIFY2(!errors.contains("qt.qpa") && !errors.contains("xcb"), errors.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // Rows with status 2 must match exactly, while the run row only has to fail. A normal exit
        // is required in both cases, so a crash fails the test.
        QVERIFY2(program.exitCode() == status || (status == 5 && program.exitCode() != 0),
                 qPrintable(QString::number(program.exitCode()) + QLatin1Char(' ') + errors));
    }

    void aStoreThatCannotOpenIsToldInAWindowOnADesktop() {
        // The settings home lies below a plain file: no store can be made.
        QFile blocker(home_.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcessEnvironment environment = ProgramEnvironment(true);
        // BREVANOLITH_HOME names a folder below a plain file, which can never be created.
        environment.insert(QStringLiteral("BREVANOLITH_HOME"), blocker.fileName() + "/home");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(BREVANOLITH_EXECUTABLE), {});
        // The message box waits for its user; the terminal has the text too.
        QVERIFY(!program.waitForFinished(3000));
        // The problem also goes to standard error, prefixed with "brevanolith: ".
        QVERIFY(program.readAllStandardError().contains("brevanolith: "));
        // It stopped there: a start that went on would have registered its
        // document types with the desktop.
        QVERIFY(!QFile::exists(
            home_.filePath(QStringLiteral("data/applications/brevanolith.desktop"))));
        // Killed because the message box would wait forever.
        program.kill();
        program.waitForFinished();
        // Only DISPLAY is removed; QT_QPA_PLATFORM stays offscreen. The same broken home must now
        // make the program exit 5 without waiting for anyone.
        environment.remove(QStringLiteral("DISPLAY"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(BREVANOLITH_EXECUTABLE), {});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 5);
    }

    // The log holds one entry and is opened in this process by the same function a start uses.
    void openingALogShowsTheLogViewer() {
        const QString log = home_.filePath(QStringLiteral("start.bul"));
        WriteLog(log, {Entry(0, 2, 1, u"An error at start")});
        Arguments arguments({QStringLiteral("-o:"), log});
        OpenStartupWindows(arguments.argc(), arguments.argv());
        auto* frame = OpenWindow<bvLogFrame>();
        QVERIFY(frame != nullptr);
        // QTRY_VERIFY keeps processing events and retrying until the view reports that it has
        // loaded, or the timeout ends.
        QTRY_VERIFY(frame->View().IsLoaded());
        QCOMPARE(frame->View().EntryCount(), 1);
        // The recent list holds the program's form of the path, so the host path is converted
        // before comparing.
        QVERIFY(
            RecentFiles(bvDocumentType::Log).contains(QString::fromStdU16String(ProgramPath(log))));
        // Opening it again brings the same window forward.
        QCOMPARE(OpenDocumentWindow(ProgramPath(log)), frame);
        QVERIFY(OpenWindow<QMainWindow>() != nullptr);
    }

    void aBareStartShowsANumberedUntitledProfile() {
        Arguments arguments({});
        OpenStartupWindows(arguments.argc(), arguments.argv());
        auto* window = OpenWindow<bvMainFrame>();
        QVERIFY(window != nullptr);
        // The title is "Untitled<n> - Brevanolith", optionally followed by Qt's "[*]" placeholder
        // for unsaved changes.
        const QRegularExpression title(
            QStringLiteral("^Untitled(\\d+) - Brevanolith(\\[\\*\\])?$"));
        const QRegularExpressionMatch first = title.match(window->windowTitle());
        QVERIFY2(first.hasMatch(), qPrintable(window->windowTitle()));
        auto* second = qobject_cast<bvMainFrame*>(OpenNewProfileWindow());
        QVERIFY(second != nullptr && second != window);
        const QRegularExpressionMatch next = title.match(second->windowTitle());
        QVERIFY2(next.hasMatch(), qPrintable(second->windowTitle()));
        // Numbers count up across windows: if the first is Untitled3, the second must be
        // Untitled4.
        QCOMPARE(next.captured(1).toInt(), first.captured(1).toInt() + 1);
    }

    void aBadProfileShowsItsErrorsInBoxes() {
        const QString profile = home_.filePath(QStringLiteral("bad.bu"));
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content is not a profile, so opening it must report errors.
        file.write("this is no profile");
        file.close();
        Arguments arguments({QStringLiteral("-o:"), profile});
        OpenStartupWindows(arguments.argc(), arguments.argv());
        QMessageBox* box = nullptr;
        // The assignment inside the retried condition keeps the box once it appears.
        QTRY_VERIFY((box = OpenWindow<QMessageBox>()) != nullptr);
        QVERIFY2(box->windowTitle() == QStringLiteral("Brevanolith - Error") ||
                     box->windowTitle() == QStringLiteral("Brevanolith - Warning"),
                 qPrintable(box->windowTitle()));
        QVERIFY(!box->text().isEmpty());
    }

    // Trace of the main-window rule. An added frame becomes main unless a frame is locked.
    // Removing the main frame makes the frame added right after it main, and removing any other
    // frame leaves the main one alone. The widgets live on the stack, so every frame is removed
    // before the test ends and the list is empty.
    void theNextWindowBecomesMainWhenTheMainOneCloses() {
        QWidget first;
        QWidget second;
        QWidget third;
        AddFrame(&first);
        AddFrame(&second);
        AddFrame(&third);
        QCOMPARE(MainWindow(), &third);
        LockMainWindow(&first);
        QWidget fourth;
        AddFrame(&fourth);
        QCOMPARE(MainWindow(), &first); // locked
        RemoveFrame(&first);            // the lock goes with its window
        QCOMPARE(MainWindow(), &second);
        RemoveFrame(&fourth);
        QCOMPARE(MainWindow(), &second);
        RemoveFrame(&second);
        QCOMPARE(MainWindow(), &third);
        RemoveFrame(&third);
        QCOMPARE(MainWindow(), nullptr);
        QVERIFY(Frames().empty());
    }

    void aRegistryBackupTellsHowAndCloses() {
        // An empty file is enough; the test expects the message for a file of this type.
        const QString backup = home_.filePath(QStringLiteral("host-Registry-001.bur"));
        QFile file(backup);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Arguments arguments({QStringLiteral("-o:"), backup});
        OpenStartupWindows(arguments.argc(), arguments.argv());
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = OpenWindow<QMessageBox>()) != nullptr);
        QCOMPARE(box->windowTitle(), QStringLiteral("Brevanolith"));
        QCOMPARE(box->text(),
                 QStringLiteral("Registries can't be restored by opening a Brevanolith registry "
                                "backup file.\n\nA Backup profile must be created to restore the "
                                "registry."));
        QCOMPARE(box->icon(), QMessageBox::Information);
        // Answering the box is what lets the start finish; afterwards either no frames remain or
        // no message box is open.
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(Frames().empty() || OpenWindow<QMessageBox>() == nullptr);
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
