// The log viewer reads, filters, finds, sorts, copies, reloads and clears
// real log files.
#include "ui/desktop_app.h"
#include "ui/log_find_dialog.h"
#include "ui/log_view.h"
#include "ui/properties_dialog.h"
#include "ui_test_support.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Information, warning, error and debug records, with paths and a message
// that differs only in case.
std::vector<bvxLogEntry> MixedRecords() {
    return {Entry(0, 0, 0, u"Start of the run"),
            Entry(1, 0, 4, u"Source and target match.", u"C:\\src\\b.txt", u"C:\\dst\\b.txt"),
            Entry(2, 1, 2, u"The target is newer", u"C:\\src\\a.txt", u"C:\\dst\\a.txt"),
            Entry(3, 2, 1, u"Access is denied", u"C:\\src\\c.txt", u"C:\\dst\\c.txt"),
            Entry(4, 3, 0, u"debug: counting"),
            Entry(5, 0, 0, u"access checked")};
}

QString Cell(bvLogView& view, int row, int column) {
    return view.List().Model().data(view.List().Model().index(row, column)).toString();
}

// Every sort runs on the worker, and waits there before it is applied until
// the test lets it go (or the sort is given up).
struct SortsOnTheWorker {
    QSemaphore entered;
    QSemaphore release;
    const std::size_t before = bvLogView::sortOnWorkerFrom;

    SortsOnTheWorker() {
        bvLogView::sortOnWorkerFrom = 0;
        bvxLogViewWorker::beforeSortApplied = [this](bvxLogViewWorker& worker) {
            entered.release();
            while (!worker.sortStopRequested && !release.tryAcquire(1, 5)) {
            }
        };
    }
    // Processes the window's events until a sort waits on the worker.
    void WaitUntilHeld() {
        QTRY_VERIFY_WITH_TIMEOUT(entered.available() > 0, 20000);
        entered.acquire();
    }
    ~SortsOnTheWorker() {
        bvxLogViewWorker::beforeSortApplied = nullptr;
        bvLogView::sortOnWorkerFrom = before;
    }
};

QMessageBox* OpenMessage(bvLogView& view) {
    (void)QTest::qWaitFor(
        [&] { return view.lastMessage != nullptr && view.lastMessage->isVisible(); });
    auto* box = qobject_cast<QMessageBox*>(view.lastMessage.data());
    if (box == nullptr) {
        qFatal("no message box is open");
    }
    return box;
}

} // namespace

class LogViewTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QString log_;

    std::unique_ptr<bvLogView> Open(const QString& path) {
        auto view = std::make_unique<bvLogView>(ProgramPath(path));
        QSignalSpy finished(view.get(), &bvLogView::loadFinished);
        if (!view->IsLoaded()) {
            [&] { QVERIFY(finished.wait(20000)); }();
        }
        return view;
    }

private slots:
    void initTestCase() {
        // Numbers as the C locale writes them, whatever the machine's: texts
        // are compared with literal ones. Before anything is formatted.
        qputenv("LC_ALL", "C.UTF-8");
        UseSettingsHome(home_);
    }
    void init() {
        log_ = home_.filePath(QStringLiteral("run.bul"));
        WriteLog(log_, MixedRecords());
    }

    void showsAllOrOnlyWhatIsAboveInformation_data() {
        QTest::addColumn<bool>("errorsOnly");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("all") << false
                             << QStringList{"Start of the run",    "Source and target match.",
                                            "The target is newer", "Access is denied",
                                            "debug: counting",     "access checked"};
        // Warnings and debug records stay with the errors.
        QTest::newRow("errors") << true
                                << QStringList{"The target is newer", "Access is denied",
                                               "debug: counting"};
    }
    void showsAllOrOnlyWhatIsAboveInformation() {
        QFETCH(bool, errorsOnly);
        QFETCH(QStringList, messages);
        auto view = Open(log_);
        QAbstractItemModelTester tester(&view->List().Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        if (errorsOnly) {
            QSignalSpy finished(view.get(), &bvLogView::loadFinished);
            view->SetErrorsOnly(true);
            QVERIFY(finished.wait(20000));
        }
        QStringList shown;
        for (int row = 0; row < view->List().Model().rowCount(); ++row) {
            shown << Cell(*view, row, 2);
        }
        QCOMPARE(shown, messages);
        // The events shown, and the file's size: a header and one block.
        QCOMPARE(view->CountText(),
                 QStringLiteral("Logged %1 events for 1.25 K bytes.").arg(messages.size()));
        // The level is an image, the colour the event type's.
        const QModelIndex level = view->List().Model().index(0, 1);
        QVERIFY(view->List().Model().data(level, Qt::DisplayRole).isNull());
        QVERIFY(!view->List().Model().data(level, Qt::DecorationRole).isNull());
    }

    void aLogWithoutRecordsShowsAGreyNote() {
        WriteLog(log_, {});
        bvLogFrame frame(ProgramPath(log_));
        frame.setAttribute(Qt::WA_DeleteOnClose, false);
        QSignalSpy finished(&frame.View(), &bvLogView::loadFinished);
        QVERIFY(frame.View().IsLoaded() || finished.wait(20000));
        // The note is no row: nothing selects, sorts or copies it.
        QCOMPARE(frame.View().List().Model().rowCount(), 0);
        const bvReportEmptyNote& note = frame.View().List().EmptyNote();
        QCOMPARE(note.text, QStringLiteral("< No log entries to view >"));
        QCOMPARE(note.column, 2);
        QCOMPARE(note.colour, 0x444444u); // dark grey, 68 68 68
        for (const char* name : {"clear", "selectAll", "find", "copy"}) {
            QVERIFY2(!frame.action(name)->isEnabled(), name);
        }
        QVERIFY(frame.action("reload")->isEnabled());
    }

    void filesThatAreNoLogAreNamed_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a log") << QByteArray(600, 'x') << "The file is not a Brevanolith log.";
        QByteArray other(256, '\0');
        const QString magic = QStringLiteral("BrevanolithLog");
        memcpy(other.data(), magic.utf16(), 28);
        other[28] = 0x00;
        other[29] = 0x04; // version 0x0400
        QTest::newRow("other version")
            << other << "This file is probably a Brevanolith log file, but it's in an older format";
    }
    void filesThatAreNoLogAreNamed() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFile file(log_);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        auto view = Open(log_);
        QMessageBox* box = OpenMessage(*view);
        QVERIFY2(box->text().startsWith(message), qPrintable(box->text()));
        QCOMPARE(box->windowTitle(), QStringLiteral("Brevanolith - Error"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        // The file as the host names it, as the rows name theirs.
        QVERIFY2(box->text().endsWith(log_ + u'.'), qPrintable(box->text()));
        box->close();
        // A file that could not be read has nothing to reload: the window
        // activated again asks nothing.
        QTRY_VERIFY(view->lastMessage.isNull());
        view->CheckForChange();
        QVERIFY(view->lastMessage.isNull());
    }

    void aTruncatedLogAsksNothingAfterItsError() {
        std::vector<bvxLogEntry> many;
        for (int i = 0; i < 2000; ++i) {
            many.push_back(Entry(i, 0, 3, u"Copied new file.", u"C:\\src\\a.txt"));
        }
        WriteLog(log_, many);
        QVERIFY(QFile::resize(log_, QFileInfo(log_).size() / 2));
        auto view = Open(log_);
        (void)QTest::qWaitFor([&] { return !view->lastMessage.isNull(); }, 1000);
        if (QWidget* error = view->lastMessage) {
            QVERIFY(error->windowTitle() != QStringLiteral("Reload log?"));
            error->close();
            QTRY_VERIFY(view->lastMessage.isNull());
        }
        view->CheckForChange();
        QVERIFY(view->lastMessage.isNull());
    }

    void sortingKeepsTheSelectedRecordsSelected() {
        auto view = Open(log_);
        view->List().SelectRows({2}); // "The target is newer"
        view->List().SortBy(2, true);
        // By message without regard to case: "access checked" before
        // "Access is denied".
        QCOMPARE(Cell(*view, 0, 2), QStringLiteral("access checked"));
        QCOMPARE(Cell(*view, 1, 2), QStringLiteral("Access is denied"));
        QCOMPARE(view->List().SelectedRows(), std::vector<int>{5});
        // The same column again reverses the rows.
        view->List().SortBy(2, false);
        QCOMPARE(Cell(*view, 5, 2), QStringLiteral("access checked"));
        QCOMPARE(Cell(*view, 0, 2), QStringLiteral("The target is newer"));
        QCOMPARE(view->List().SelectedRows(), std::vector<int>{0});
        view->List().SortBy(1, false);
        QCOMPARE(Cell(*view, 0, 2), QStringLiteral("debug: counting"));
    }

    // The header shows the sort the rows are in after every reload, with
    // only the errors or all of them.
    void aReloadKeepsTheSortTheHeaderShows() {
        auto view = Open(log_);
        view->List().SortBy(2, false);
        QCOMPARE(Cell(*view, 0, 2), QStringLiteral("The target is newer"));
        for (bool errorsOnly : {false, true}) {
            QSignalSpy finished(view.get(), &bvLogView::loadFinished);
            view->SetErrorsOnly(errorsOnly);
            QVERIFY(finished.wait(20000));
            QCOMPARE(view->List().SortColumn(), 2);
            QVERIFY(!view->List().SortAscending());
            QCOMPARE(Cell(*view, 0, 2), QStringLiteral("The target is newer"));
            QCOMPARE(Cell(*view, view->EntryCount() - 1, 2),
                     errorsOnly ? QStringLiteral("Access is denied")
                                : QStringLiteral("access checked"));
        }
        // Clicked again, the rows turn round, as the header says.
        view->List().SortBy(2, true);
        QCOMPARE(Cell(*view, 0, 2), QStringLiteral("Access is denied"));
    }

    // A sort of a large log runs on the worker. Held there (by a hook, at the
    // moment before the records change places), it leaves the window free:
    // timers fire, rows are read, the header shows the order the rows are
    // in. The order asked for last is the one applied, and the records
    // selected when each sort lands stay selected.
    void aLargeSortRunsOnTheWorkerWhileTheWindowAnswers() {
        SortsOnTheWorker held;
        auto view = Open(log_);
        QAbstractItemModelTester tester(&view->List().Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy sorted(&view->List(), &bvReportViewControl::sorted);
        // As when the progress window of the load was closed: the stop of the
        // load is no stop of a sort.
        view->Worker()->stopRequested = true;
        view->List().SelectRows({2}); // "The target is newer"
        view->List().SortBy(2, true);
        held.WaitUntilHeld();
        bool ticked = false;
        QTimer::singleShot(0, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        QVERIFY(view->IsSorting());
        QCOMPARE(view->List().SortColumn(), 0);
        QCOMPARE(Cell(*view, 0, 2), QStringLiteral("Start of the run"));
        // Meanwhile another order is asked for, and another record selected.
        view->List().SortBy(2, false);
        QCOMPARE(view->List().SortColumn(), 0);
        view->List().SelectRows({3}); // "Access is denied"
        held.release.release();
        QTRY_COMPARE(sorted.count(), 1);
        QCOMPARE(view->List().SortColumn(), 2);
        QVERIFY(view->List().SortAscending());
        QCOMPARE(Cell(*view, 0, 2), QStringLiteral("access checked"));
        QCOMPARE(view->List().SelectedRows(), std::vector<int>{1});
        held.WaitUntilHeld(); // the second sort, held in turn
        QVERIFY(view->List().SortAscending());
        held.release.release();
        QTRY_COMPARE(sorted.count(), 2);
        QVERIFY(!view->IsSorting());
        QVERIFY(!view->List().SortAscending());
        QCOMPARE(Cell(*view, 0, 2), QStringLiteral("The target is newer"));
        QCOMPARE(view->List().SelectedRows(), std::vector<int>{4});
    }

    // A reload or a clear while a sort is held lets that sort go: the rows
    // end as the header says, and nothing waits for the sort.
    void aReloadOrAClearLetsASortUnderWayGo() {
        SortsOnTheWorker held;
        auto view = Open(log_);
        view->List().SortBy(2, true);
        held.WaitUntilHeld();
        QSignalSpy finished(view.get(), &bvLogView::loadFinished);
        view->SetErrorsOnly(true);
        held.release.release(10); // this sort is given up, the next ones pass
        QVERIFY(finished.wait(20000));
        QTRY_VERIFY(!view->IsSorting());
        QCOMPARE(view->List().SortColumn(), 2);
        QVERIFY(view->List().SortAscending());
        QCOMPARE(Cell(*view, 0, 2), QStringLiteral("Access is denied"));
        QCOMPARE(Cell(*view, 2, 2), QStringLiteral("The target is newer"));

        while (held.release.tryAcquire()) {
        }
        view->List().SortBy(2, false);
        held.WaitUntilHeld();
        view->ClearLog();
        OpenMessage(*view)->button(QMessageBox::Yes)->click();
        held.release.release(10);
        QTRY_COMPARE(view->EntryCount(), 0);
        QTRY_VERIFY(!view->IsSorting());
        QCOMPARE(view->List().Model().rowCount(), 0);
    }

    void findWithTheDialogsCriteria() {
        bvLogFrame frame(ProgramPath(log_));
        frame.setAttribute(Qt::WA_DeleteOnClose, false);
        QSignalSpy finished(&frame.View(), &bvLogView::loadFinished);
        QVERIFY(frame.View().IsLoaded() || finished.wait(20000));
        bvLogView& view = frame.View();
        bvLogFindDialog* dialog = frame.FindDialog();
        // Text is found without regard to case.
        dialog->SetRow(0, 2, 0, QStringLiteral("ACCESS"));
        QTest::mouseClick(dialog->FindButton(), Qt::LeftButton);
        QCOMPARE(view.List().SelectedRows(), std::vector<int>{3});
        QVERIFY(view.SearchAgain(false));
        QCOMPARE(view.List().SelectedRows(), std::vector<int>{5});
        QVERIFY(!view.SearchAgain(false));
        QCOMPARE(OpenMessage(view)->text(), QStringLiteral("No more log entries found."));
        OpenMessage(view)->close();
        QVERIFY(view.List().SelectedRows().empty());
        // Two criteria must both match: an error containing "access".
        dialog->AddRow();
        QCOMPARE(dialog->RowCount(), 2);
        dialog->SetRow(1, 1, 1, QStringLiteral("2")); // Event Type Is Equal To Error
        QVERIFY(view.Search(dialog->Criteria(), false, true));
        QCOMPARE(view.List().SelectedRows(), std::vector<int>{3});
        // Backwards from the selection finds nothing before it.
        QVERIFY(!view.SearchAgain(true));
        dialog->RemoveRow();
        dialog->SetRow(0, 2, 0, QStringLiteral("nowhere"));
        QVERIFY(!view.Search(dialog->Criteria(), false, true));
        QCOMPARE(OpenMessage(view)->text(), QStringLiteral("No log entries found."));
        OpenMessage(view)->close();
    }

    void timeCriteriaCompareWholeSeconds_data() {
        QTest::addColumn<int>("comparison");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("expectedRow");
        QTest::newRow("equal") << 1 << 3 << 3;
        QTest::newRow("greater") << 2 << 3 << 4;
        QTest::newRow("less") << 0 << 3 << 0;
        QTest::newRow("equal, no record then") << 1 << 60 << -1;
    }
    void timeCriteriaCompareWholeSeconds() {
        QFETCH(int, comparison);
        QFETCH(int, second);
        QFETCH(int, expectedRow);
        auto view = Open(log_);
        bvLogFindItem item;
        item.field = bvLogFindItem::EventTime;
        item.compare = comparison - 1;
        item.time = TimeAt(second);
        const bool found = view->Search({item}, false, true);
        QCOMPARE(found, expectedRow >= 0);
        if (found) {
            QCOMPARE(view->List().SelectedRows(), std::vector<int>{expectedRow});
        } else {
            OpenMessage(*view)->close();
        }
    }

    void theColumnLayoutIsKeptForTheNextWindow() {
        {
            auto view = Open(log_);
            view->List().setColumnWidth(2, 333);
            view->List().setColumnHidden(6, true);
        }
        auto view = Open(log_);
        QCOMPARE(view->List().columnWidth(2), 333);
        QVERIFY(view->List().isColumnHidden(6));
        view->List().setColumnHidden(6, false);
    }

    void copyPutsTabSeparatedLines() {
        auto view = Open(log_);
        view->List().SelectRows({2});
        const QString text = view->SelectedText();
        const QStringList fields = text.chopped(1).split(u'\t');
        QCOMPARE(fields.size(), 7);
        QCOMPARE(fields[1], QStringLiteral("Warning"));
        QCOMPARE(fields[2], QStringLiteral("The target is newer"));
        QCOMPARE(fields[3], QStringLiteral("/src/a.txt"));
        QCOMPARE(fields[4], QString()); // no source time
        QVERIFY(text.endsWith(u'\n'));
    }

    // Paths show as the host names them, as the terminal and the progress
    // window name them; a path that stands for nothing here keeps its form.
    void pathsShowAsTheHostNamesThem() {
        qputenv("BREVANOLITH_DRIVES", "D=/mnt/data");
        WriteLog(log_, {Entry(0, 0, 1, u"copied", u"C:\\src\\a.txt", u"D:\\backup\\a.txt"),
                        Entry(1, 0, 1, u"copied", u"Q:\\nowhere\\b.txt", u"\\\\nas\\none\\b.txt")});
        auto view = Open(log_);
        QCOMPARE(Cell(*view, 0, 3), QStringLiteral("/src/a.txt"));
        QCOMPARE(Cell(*view, 0, 5), QStringLiteral("/mnt/data/backup/a.txt"));
        QCOMPARE(Cell(*view, 1, 3), QStringLiteral("Q:\\nowhere\\b.txt"));
        QCOMPARE(Cell(*view, 1, 5), QStringLiteral("\\\\nas\\none\\b.txt"));
        // Find takes a path as it is shown.
        bvLogFindItem item;
        item.field = bvLogFindItem::SourceName;
        item.compare = 0;
        item.text = QStringLiteral("/SRC/a");
        QVERIFY(view->Search({item}, false, true));
        QCOMPARE(view->List().SelectedRows(), std::vector<int>{0});
        qunsetenv("BREVANOLITH_DRIVES");
        // The window names its file so too.
        bvLogFrame frame(ProgramPath(log_));
        frame.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(frame.windowTitle(), log_ + QStringLiteral(" - Brevanolith"));
    }

    // A file name may hold a form feed or a vertical tab: it stays in its
    // own cell, and the cells after it stay in their columns.
    void controlCharactersStayInTheirCells() {
        WriteLog(log_,
                 {Entry(0, 2, 1, u"copied \f\v3", u"Q:\\src\\a\f\vb.txt", u"Q:\\dst\\a\f.txt")});
        auto view = Open(log_);
        QCOMPARE(Cell(*view, 0, 2), QStringLiteral("copied \f\v3"));
        QCOMPARE(Cell(*view, 0, 3), QStringLiteral("Q:\\src\\a\f\vb.txt"));
        QCOMPARE(Cell(*view, 0, 5), QStringLiteral("Q:\\dst\\a\f.txt"));
        const QModelIndex level = view->List().Model().index(0, 1);
        QVERIFY(!view->List().Model().data(level, Qt::DecorationRole).isNull());
    }

    void aChangedFileAsksToReload() {
        auto view = Open(log_);
        view->CheckForChange();
        QVERIFY(view->lastMessage == nullptr); // unchanged: no question
        WriteLog(log_, {Entry(9, 2, 1, u"a later run")}, false);
        view->CheckForChange();
        QMessageBox* box = OpenMessage(*view);
        QCOMPARE(box->windowTitle(), QStringLiteral("Reload log?"));
        QSignalSpy finished(view.get(), &bvLogView::loadFinished);
        box->button(QMessageBox::Yes)->click();
        QVERIFY(finished.wait(20000));
        QCOMPARE(view->EntryCount(), 7);
        QCOMPARE(Cell(*view, 6, 2), QStringLiteral("a later run"));
    }

    void aChangeAnsweredIsNotAskedAboutAgain_data() {
        QTest::addColumn<bool>("reload");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void aChangeAnsweredIsNotAskedAboutAgain() {
        QFETCH(bool, reload);
        auto view = Open(log_);
        WriteLog(log_, {Entry(9, 2, 1, u"a later run")}, false);
        view->CheckForChange();
        QMessageBox* box = OpenMessage(*view);
        QSignalSpy finished(view.get(), &bvLogView::loadFinished);
        box->button(reload ? QMessageBox::Yes : QMessageBox::No)->click();
        QTRY_VERIFY(view->lastMessage.isNull());
        QVERIFY(!reload || finished.count() == 1 || finished.wait(20000));
        QCOMPARE(view->EntryCount(), reload ? 7 : 6);
        view->CheckForChange();
        QVERIFY(view->lastMessage.isNull());
        // The next change is asked about again.
        WriteLog(log_, {Entry(10, 2, 1, u"the run after")}, false);
        view->CheckForChange();
        QCOMPARE(OpenMessage(*view)->windowTitle(), QStringLiteral("Reload log?"));
        view->lastMessage->close();
    }

    void clearLeavesAnEmptyLog() {
        auto view = Open(log_);
        view->ClearLog();
        QMessageBox* box = OpenMessage(*view);
        QCOMPARE(box->text(), QStringLiteral("Delete all entries from log?"));
        box->button(QMessageBox::Yes)->click();
        QTRY_COMPARE(view->EntryCount(), 0);
        QCOMPARE(view->List().Model().rowCount(), 0);
        QCOMPARE(view->List().EmptyNote().text, QStringLiteral("< No log entries to view >"));
        bvxLogFile file;
        QCOMPARE(file.OpenForReading(ProgramPath(log_)), 0u);
        QCOMPARE(file.RecordCount(), 0u);
        // The emptied file is no change to ask about.
        view->lastMessage = nullptr;
        view->CheckForChange();
        QVERIFY(view->lastMessage == nullptr);
    }

    // After Clear Log the window offers nothing that needs a record.
    void aClearedLogDisablesWhatNeedsRecords() {
        bvLogFrame frame(ProgramPath(log_));
        frame.setAttribute(Qt::WA_DeleteOnClose, false);
        QSignalSpy finished(&frame.View(), &bvLogView::loadFinished);
        QVERIFY(frame.View().IsLoaded() || finished.wait(20000));
        QVERIFY(frame.action("clear")->isEnabled());
        frame.action("clear")->trigger();
        OpenMessage(frame.View())->button(QMessageBox::Yes)->click();
        QTRY_COMPARE(frame.View().EntryCount(), 0);
        for (const char* name : {"clear", "selectAll", "find", "copy", "findNext"}) {
            QVERIFY2(!frame.action(name)->isEnabled(), name);
        }
    }

    // Properties shows the log file's own.
    void propertiesShowTheLogFile() {
        bvLogFrame frame(ProgramPath(log_));
        frame.setAttribute(Qt::WA_DeleteOnClose, false);
        frame.action("properties")->trigger();
        auto* dialog = frame.findChild<bvPropertiesDialog*>(QStringLiteral("propertiesDialog"));
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->Field(QStringLiteral("Location:")),
                 QString::fromStdU16String(ProgramPath(log_)));
        QCOMPARE(dialog->Field(QStringLiteral("Type:")), QStringLiteral("File"));
        dialog->close();
    }

    void rowsAppearWhileALargeLogLoads() {
        std::vector<bvxLogEntry> many;
        for (int i = 0; i < 300000; ++i) {
            many.push_back(Entry(i, i % 3, i % 7, u"Copied updated file.",
                                 u"C:\\home\\me\\documents\\file.txt", u"D:\\backup\\file.txt"));
        }
        WriteLog(log_, many);
        bvLogView view(ProgramPath(log_));
        QSignalSpy inserted(&view.List().Model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy finished(&view, &bvLogView::loadFinished);
        QVERIFY(finished.wait(60000));
        // The rows came in several batches, the first before the end.
        QVERIFY2(inserted.count() > 1, qPrintable(QString::number(inserted.count())));
        QVERIFY(inserted.first().at(2).toInt() < 299999);
        QCOMPARE(view.EntryCount(), 300000);
        QCOMPARE(view.List().Model().rowCount(), 300000);

        // Closed half-way, the window lets its reader go, which ends and
        // leaves the thread registry by itself.
        const std::size_t threads = theThreadRegistry().threadCount();
        auto closing = std::make_unique<bvLogView>(ProgramPath(log_));
        QTRY_VERIFY(closing->List().Model().rowCount() > 0);
        QVERIFY(!closing->IsLoaded());
        closing.reset();
        QTRY_COMPARE(theThreadRegistry().threadCount(), threads);
    }
};

QTEST_MAIN(LogViewTest)
#include "log_view_test.moc"
