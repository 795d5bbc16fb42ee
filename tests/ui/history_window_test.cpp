// The history window shows the store and grows while events are recorded,
// by this process or by another one.
#include "log/history/history.h"
#include "ui/history_window.h"
#include "ui_test_support.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>

namespace {

QString Cell(bvMetaLogDialog& window, int row, int column) {
    return window.List().Model().data(window.List().Model().index(row, column)).toString();
}

} // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

private slots:
    void initTestCase() { UseSettingsHome(home_); }

    void anEmptyHistoryShowsAGreyNote() {
        bvMetaLogDialog window;
        QCOMPARE(window.EntryCount(), 0);
        QCOMPARE(window.List().Model().rowCount(), 0);
        QCOMPARE(window.List().EmptyNote().text, QStringLiteral("< No log entries to view >"));
        QCOMPARE(window.List().EmptyNote().column, 2);
        QCOMPARE(window.List().EmptyNote().colour, 0x444444u);
        QCOMPARE(window.windowTitle(), QStringLiteral("Brevanolith History"));
    }

    // At its first size every column is in view, the log file's name too,
    // and Stay on Top is in the window's own menu, not only in the list's.
    void theFirstLookShowsEveryColumnAndTheMenu() {
        bvMetaLogDialog window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHeaderView* header = window.List().horizontalHeader();
        const int character = window.fontMetrics().averageCharWidth();
        QVERIFY2(header->sectionViewportPosition(4) + character * 30 <=
                     window.List().viewport()->width(),
                 qPrintable(QString::number(header->sectionViewportPosition(4))));
        QMenuBar* menus = window.findChild<QMenuBar*>();
        QVERIFY(menus != nullptr);
        QAction* stayOnTop = nullptr;
        for (QAction* title : menus->actions()) {
            for (QAction* action : title->menu()->actions()) {
                if (action->objectName() == QStringLiteral("stayOnTop")) {
                    stayOnTop = action;
                }
            }
        }
        QVERIFY(stayOnTop != nullptr);
        stayOnTop->trigger();
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        stayOnTop->trigger();
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void growsWhileEventsAreRecorded() {
        RecordHistoryEvent(kHistoryInformation, kHistoryProfileSaved, u"C:\\old.bu");
        bvMetaLogDialog window;
        QAbstractItemModelTester tester(&window.List().Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(window.EntryCount(), 1);

        // From this process, through the store's listener.
        RecordHistoryEvent(kHistoryError, kHistoryStoppedByError, u"C:\\mine.bu", u"C:\\mine.bul");
        QTRY_COMPARE(window.EntryCount(), 2);
        // The newest first (by time, descending, until a header is clicked).
        // Paths as the host names them, as every window shows them.
        QCOMPARE(Cell(window, 0, 3), QStringLiteral("/mine.bu"));
        QCOMPARE(Cell(window, 0, 4), QStringLiteral("/mine.bul"));
        QCOMPARE(Cell(window, 0, 2),
                 QStringLiteral("Brevanolith stopped because of an unrecoverable error."));

        // From another process: a run of the program that finds no source.
        QProcess run;
        run.setProcessEnvironment(ProgramEnvironment(false));
        run.start(QStringLiteral(BREVANOLITH_EXECUTABLE),
                  {QStringLiteral("-s:%1/nowhere/*.*").arg(home_.path()),
                   QStringLiteral("-d:%1/target").arg(home_.path())});
        QVERIFY(run.waitForFinished(60000));
        QTRY_VERIFY_WITH_TIMEOUT(window.EntryCount() >= 4, 10000);
        bool started = false;
        for (int row = 0; row < window.List().Model().rowCount(); ++row) {
            // The parameters stay as they were typed.
            started = started || (Cell(window, row, 2) ==
                                      QStringLiteral("Brevanolith started from command line.") &&
                                  Cell(window, row, 3).startsWith(QStringLiteral("-s:")));
        }
        QVERIFY(started);
        // Nothing shows twice when the store is looked at again.
        const int entries = window.EntryCount();
        window.CheckStore();
        QCOMPARE(window.EntryCount(), entries);
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "history_window_test.moc"
