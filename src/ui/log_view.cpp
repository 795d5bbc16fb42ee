/*
 * Shows one log file in a table and loads it on a worker thread so the window stays usable
 * meanwhile. Reload stops any old worker and starts a new one; a 300 ms poll then shows progress
 * and the growing row count until the worker reports it has loaded. FinishLoad sets the final
 * count, applies the sort asked for during loading, and reports any error. Row, SortRows, Search
 * and SelectedText read the worker's record store under its recursive lock. Small sorts run in
 * place in SortRows, and larger ones run on the worker through SortLater, whose completion is
 * posted back to SortDone. bvLogFrame wraps the view with menus, a tool bar, a find dialog and a
 * status count, and has the view check the file for changes each time the window is activated.
 */
#include "ui/log_view.h"

#include "app/preferences.h"
#include "fs/formatting.h"
#include "log/printable_text.h"
#include "platform/text.h"
#include "ui/desktop_app.h"
#include "ui/log_find_dialog.h"
#include "ui/properties_dialog.h"
#include "ui/qt_text.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Interval of the load poll that updates the progress box and the row count.
constexpr int kPollMilliseconds = 300;
// Longest time StopWorker blocks waiting for a load to stop, checked every kStopPollMilliseconds.
constexpr int kStopWaitMilliseconds = 5000;
constexpr char16_t kLayoutSection[] = u"LogView";
constexpr int kStopPollMilliseconds = 100;
constexpr std::uint32_t kNoEntriesColour = 0x444444; // dark grey, 68 68 68
// FinishLoad treats this code like success: the file stamp is kept and no message is shown.
constexpr platform::ErrorCode kEndOfLog = 38;

// What a loaded log without entries shows, in the Message column.
bvReportEmptyNote NoEntriesNote() {
    // Column 2 is the Event column.
    return {bvLogView::tr("< No log entries to view >"), 2, kNoEntriesColour};
}

std::u16string TimeText(platform::FileTime time) {
    // A zero time shows as an empty cell.
    return time == 0 ? std::u16string() : std::u16string(FormatDisplayDateTime(time));
}

// Draws a 32-pixel disc in the given colour with a darker rim, and a bold white letter in the
// middle.
QIcon LevelIcon(QColor colour, QChar letter) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker(140));
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QString(letter));
    return QIcon(pixmap);
}

// Case is ignored the way the program compares names. Most texts are plain
// ASCII, which is compared in place: sorting a million rows must not make
// two strings for every comparison.
int CompareTexts(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        // At the first non-ASCII byte on either side, the rest of both strings is converted and
        // compared the slow way; the equal prefix already checked cannot change the result.
        if (x >= 0x80 || y >= 0x80) {
            return platform::CompareNoCase(platform::HostToText(a.substr(i)),
                                           platform::HostToText(b.substr(i)));
        }
        const char16_t upperX = platform::ToUpper(static_cast<char16_t>(x));
        const char16_t upperY = platform::ToUpper(static_cast<char16_t>(y));
        if (upperX != upperY) {
            return upperX < upperY ? -1 : 1;
        }
    }
    // Strings equal up to the shorter length put the shorter first, so "ab" comes before "ABC",
    // while "abc" against "ABD" returns -1 at the third letter.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Uses only operator<, so it works for any ordered type; it returns -1, 0 or 1.
template <typename T> int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// How two records compare by a column; messages that are alike keep their
// order in time.
bvxLogViewWorker::Compare CompareBy(int column, const bvxLogViewWorkerData& store) {
    // The comparer holds a reference to the store, so it must not outlive the worker's data. Only
    // column 2 falls back to time, and column 0 or any unknown column compares by time.
    return [column, &store](const bvLogViewRecord& a, const bvLogViewRecord& b) -> int {
        switch (column) {
        case 1:
            return Sign(a.level, b.level);
        case 2: {
            const int byText = CompareTexts(store.MessageBytes(a), store.MessageBytes(b));
            return byText != 0 ? byText : Sign(a.time, b.time);
        }
        case 3:
            return CompareTexts(store.SourceBytes(a), store.SourceBytes(b));
        case 4:
            return Sign(a.sourceTime, b.sourceTime);
        case 5:
            return CompareTexts(store.TargetBytes(a), store.TargetBytes(b));
        case 6:
            return Sign(a.targetTime, b.targetTime);
        default:
            return Sign(a.time, b.time);
        }
    };
}

} // namespace

// The icons are in level order 0 to 3, matching LevelName and the level column's image index.
std::vector<QIcon> LevelImages() {
    return {LevelIcon(QColor(0x2f, 0x6f, 0xb0), u'i'), LevelIcon(QColor(0xe0, 0xa0, 0x00), u'!'),
            LevelIcon(QColor(0xc0, 0x20, 0x20), u'\u00d7'),
            LevelIcon(QColor(0x70, 0x70, 0x70), u'd')};
}

// Any level above 2 is named debug information.
QString LevelName(int level) {
    switch (level) {
    case 0:
        return QObject::tr("Information");
    case 1:
        return QObject::tr("Warning");
    case 2:
        return QObject::tr("Error");
    default:
        return QObject::tr("Debug Information");
    }
}

bvLogView::bvLogView(std::u16string path, QWidget* parent)
    : QWidget(parent), path_(std::move(path)) {
    using C = bvReportViewColumn;
    // Seven columns, in the same order as the cells that Row fills.
    std::vector<bvReportViewColumn> columns = {
        {tr("Date & Time"), tr("Date & Time"), C::Centred, false, 0},
        {tr("Event Type"),
         QString(),
         C::Centred,
         false,
         36,
         {LevelName(0), LevelName(1), LevelName(2), LevelName(3)}},
        {tr("Event"), tr("Event"), C::Left, false, 0},
        {tr("Source File"), tr("Source File"), C::Left, true, 0},
        {tr("Source Time"), tr("Source Time"), C::Centred, false, 0},
        {tr("Target File"), tr("Target File"), C::Left, true, 0},
        {tr("Target Time"), tr("Target Time"), C::Centred, false, 0},
    };
    list_ = new bvReportViewControl(*this, std::move(columns), this);
    list_->Model().SetImages(LevelImages());
    // Widths from a sample text, so the times and messages fit at first sight.
    const QFontMetrics metrics = list_->fontMetrics();
    // Both time columns get the width of one formatted sample time plus 24 pixels of padding.
    const int timeWidth = metrics.horizontalAdvance(FromText(TimeText(133000000000000000))) + 24;
    list_->setColumnWidth(0, timeWidth);
    list_->setColumnWidth(
        2, metrics.horizontalAdvance(tr("Couldn't open the source file (5):  Access is denied.")) +
               24);
    list_->setColumnWidth(3, metrics.averageCharWidth() * 30);
    list_->setColumnWidth(4, timeWidth);
    list_->setColumnWidth(5, metrics.averageCharWidth() * 30);
    // This is the default before any saved layout: time ascending, the order in which the file's
    // rows arrive.
    list_->SetSortColumn(0, true);
    list_->RestoreLayout(kLayoutSection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    poll_.setInterval(kPollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &bvLogView::Poll);
    // With exactly one row selected, its message goes to the status bar with tabs and line breaks
    // turned into spaces; any other selection sends an empty message, which clears the bar. The
    // row is checked against the count under the lock because rows may still be loading.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const std::vector<int> rows = list_->SelectedRows();
        QString message;
        if (rows.size() == 1) {
            bvxLogViewWorker* worker = worker_;
            if (worker != nullptr) {
                std::lock_guard<std::recursive_mutex> guard(worker->data.lock);
                if (static_cast<std::size_t>(rows[0]) < worker->data.Count()) {
                    message = FromText(worker->data.Message(
                        worker->data.Record(static_cast<std::size_t>(rows[0]))));
                    for (QChar& c : message) {
                        if (c == u'\t' || c == u'\n' || c == u'\r') {
                            c = u' ';
                        }
                    }
                }
            }
        }
        emit selectionMessage(message);
    });
    // Loading starts as soon as the view is built.
    Reload();
}

bvLogView::~bvLogView() {
    // The layout is saved before the worker is let go.
    list_->SaveLayout(kLayoutSection);
    StopWorker();
}

void bvLogView::StopWorker() {
    if (worker_ == nullptr) {
        return;
    }
    // Both flags are set, so a load and a worker sort alike stop at their next check.
    worker_->stopRequested = true;
    worker_->sortStopRequested = true;
    // A load stops at its next record; a read that hangs (a lost network
    // drive) holds the window no longer than this, and the worker ends on
    // its own later.
    for (int waited = 0;
         worker_->busy == bvxLogViewWorker::Loading && waited < kStopWaitMilliseconds;
         waited += kStopPollMilliseconds) {
        QThread::msleep(kStopPollMilliseconds);
    }
    // The worker is asked to quit and then forgotten; it was moved into theThreadRegistry when
    // started, so it is not deleted here.
    worker_->PostQuitRequest();
    worker_ = nullptr;
}

void bvLogView::Reload() {
    StopWorker();
    poll_.stop();
    // With no stamp, CheckForChange asks nothing until a clean load sets one.
    known_.reset();
    // The rows come in file order, which is time order, and the header says
    // so; the sort asked for is applied once they are all in.
    sorted_ = {0, true};
    sorting_ = false;
    list_->unsetCursor();
    list_->SetSortColumn(sorted_.first, sorted_.second);
    list_->SetRowCount(0);
    // The empty note is removed so that "No log entries" does not show while rows are still
    // arriving.
    list_->SetEmptyNote({});
    list_->clearSelection();
    QPointer<bvLogView> self(this);
    // The worker calls this from its own thread; RowsArrived is posted to the main thread and is
    // skipped if the view is gone.
    auto worker = std::make_unique<bvxLogViewWorker>([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self) {
                    self->RowsArrived();
                }
            },
            Qt::QueuedConnection);
    });
    bvxLogViewWorker* started = worker.get();
    // A refused load and a thread that did not start give the same message; worker_ stays null, so
    // the view shows no rows and IsLoaded is false.
    if (!started->Load(path_, errorsOnly_) ||
        !theThreadRegistry().startOwnedThread(std::move(worker))) {
        ShowMessage(QMessageBox::Warning, tr("Couldn't Start Thread"),
                    tr("For an unknown reason a worker thread couldn't be started to read the "
                       "log.\n\nPlease try loading the log again."));
        return;
    }
    // worker_ is set only once the thread is running.
    worker_ = started;
    poll_.start();
    emit loadStarted();
}

void bvLogView::SetErrorsOnly(bool on) {
    errorsOnly_ = on;
    Reload();
}

bool bvLogView::IsLoaded() const {
    // True only when the worker has finished and FinishLoad has run, which is what stops the poll.
    return worker_ && worker_->loaded && !poll_.isActive();
}

int bvLogView::EntryCount() {
    if (!worker_) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(worker_->data.lock);
    return static_cast<int>(worker_->data.Count());
}

void bvLogView::RowsArrived() {
    if (!worker_) {
        return;
    }
    // Rows arrive only while loading; the end of the load sets the final
    // count, and the note of an empty log, in FinishLoad.
    if (!worker_->loaded) {
        list_->SetRowCount(EntryCount());
    } else if (poll_.isActive()) {
        // Once the worker is loaded but the load is not yet finished, the poll runs at once
        // instead of waiting up to 300 ms.
        Poll();
    }
}

void bvLogView::Poll() {
    if (!worker_) {
        poll_.stop();
        return;
    }
    std::uint32_t read = 0;
    std::uint32_t total = 0;
    bool loaded = false;
    {
        // The counters are copied under the lock and used after it is released.
        std::lock_guard<std::recursive_mutex> guard(worker_->data.lock);
        read = worker_->recordsRead;
        total = worker_->recordsTotal;
        loaded = worker_->loaded;
    }
    if (!loaded) {
        list_->SetRowCount(EntryCount());
        // The progress box is made on the first poll of a load and stays non-modal, so the window
        // remains usable.
        if (!progress_) {
            progress_ = new QProgressDialog(this);
            progress_->setWindowTitle(tr("Loading Log"));
            progress_->setModal(false);
            progress_->setAutoClose(false);
            progress_->setAutoReset(false);
            progress_->setMinimumDuration(0);
            progress_->setRange(0, 100);
            // Cancel only sets the stop flag and closes the box; the poll keeps running until the
            // worker reports it has loaded.
            connect(progress_, &QProgressDialog::canceled, this, [this] {
                if (worker_) {
                    worker_->stopRequested = true;
                }
                if (progress_) {
                    progress_->close();
                }
            });
            progress_->show();
        }
        progress_->setLabelText(
            tr("Loading %1").arg(FromText(ShownPath(path_))) + QStringLiteral("\n") +
            tr("%1 of %2").arg(FromText(FormatInteger(read)), FromText(FormatInteger(total))));
        // The percentage is worked out in 64 bits so that read × 100 cannot overflow; 1,500 of
        // 6,000 gives 25, and a zero total shows 0.
        progress_->setValue(total == 0 ? 0 : static_cast<int>(std::uint64_t(read) * 100 / total));
        return;
    }
    FinishLoad();
}

void bvLogView::FinishLoad() {
    // The poll and the worker's last word may both end the load: once is enough.
    if (!poll_.isActive()) {
        return;
    }
    poll_.stop();
    if (progress_) {
        progress_->close();
        progress_->deleteLater();
    }
    const int entries = EntryCount();
    list_->SetRowCount(entries);
    list_->Model().RowsChanged();
    list_->SetEmptyNote(NoEntriesNote());
    // Applies any order chosen while loading, since the rows arrived in ascending time order,
    // which is what sorted_ holds.
    if (sorted_ != wanted_) {
        list_->SortBy(wanted_.first, wanted_.second);
    }
    countText_ =
        tr("Logged %1 events for %2 bytes.")
            .arg(FromText(FormatInteger(entries)), FromText(FormatSize(worker_->fileSize.load())));
    emit countTextChanged(countText_);
    const platform::ErrorCode code = worker_->error;
    if (code == 0 || code == kEndOfLog) {
        // The stamp is kept only after a clean read or the end code, so CheckForChange never
        // compares against a failed load.
        known_ = Stamp{worker_->fileSize.load(), worker_->lastWriteTime.load()};
    }
    const QString file = FromText(ShownPath(path_));
    if (code == bvxLogFile::kNotALog) {
        ShowMessage(QMessageBox::Critical, tr("Brevanolith - Error"),
                    tr("The file is not a Brevanolith log.\n\nFile: %1.").arg(file));
    } else if (code == bvxLogFile::kOtherVersion) {
        ShowMessage(QMessageBox::Critical, tr("Brevanolith - Error"),
                    tr("This file is probably a Brevanolith log file, but it's in an older format "
                       "that Brevanolith can't read.\n\nFile: %1.")
                        .arg(file));
    } else if (code == 13) {
        ShowMessage(QMessageBox::Warning, tr("Brevanolith - Error"),
                    tr("There was invalid data in the log file."));
    } else if (code != 0 && code != kEndOfLog) {
        ShowMessage(QMessageBox::Critical, tr("Brevanolith - Error"),
                    tr("Error loading the log file: %1\nFile: %2.\n\nPerhaps no log file has been "
                       "generated yet?")
                        .arg(SystemErrorText(code), file));
    }
    emit loadFinished();
}

void bvLogView::ShowMessage(int icon, const QString& title, const QString& text) {
    // Opened without blocking and deleted on close; lastMessage points at the box most recently
    // shown.
    auto* box =
        new QMessageBox(static_cast<QMessageBox::Icon>(icon), title, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    lastMessage = box;
    box->open();
}

bvReportRow bvLogView::Row(int row) {
    bvReportRow shown;
    if (!worker_) {
        return shown;
    }
    std::lock_guard<std::recursive_mutex> guard(worker_->data.lock);
    bvxLogViewWorkerData& store = worker_->data;
    // A row outside the store gets an empty row.
    if (row < 0 || static_cast<std::size_t>(row) >= store.Count()) {
        return shown;
    }
    const bvLogViewRecord& record = store.Record(static_cast<std::size_t>(row));
    shown.cells = {
        {FromText(TimeText(record.time))},       {QString(), record.level},
        {FromText(store.Message(record))},       {FromText(ShownPath(store.SourcePath(record)))},
        {FromText(TimeText(record.sourceTime))}, {FromText(ShownPath(store.TargetPath(record)))},
        {FromText(TimeText(record.targetTime))},
    };
    // record.type picks the colour, and any type above 6 is clamped to entry 6.
    shown.colour = thePreferences().logColors[std::min<std::size_t>(record.type, 6)];
    return shown;
}

// Sorts the store's records in place on the main thread, under the lock, and returns where the
// selected rows ended up.
std::vector<int> bvLogView::SortRows(int column, bool ascending,
                                     const std::vector<int>& selectedRows) {
    if (!worker_) {
        return selectedRows;
    }
    // Rows still arriving would join a sorted table in file order: the
    // header's choice is applied when the load is in.
    if (!worker_->loaded || poll_.isActive()) {
        return selectedRows;
    }
    std::lock_guard<std::recursive_mutex> guard(worker_->data.lock);
    bvxLogViewWorkerData& store = worker_->data;
    std::vector<bvLogViewRecord>& records = store.Records();
    if (records.size() <= 1) {
        // There is nothing to move, but the order is still recorded so that later sorts know where
        // they start.
        sorted_ = {column, ascending};
        return selectedRows;
    }
    // Selected records are marked inside the records themselves, so their new positions can be
    // found after the move; selecting row 0 of [c, a, b] and sorting ascending by text leaves c at
    // row 2, so 2 is returned.
    for (int row : selectedRows) {
        if (row >= 0 && static_cast<std::size_t>(row) < records.size()) {
            records[static_cast<std::size_t>(row)].mark = 1;
        }
    }
    const auto [lastColumn, lastAscending] = sorted_;
    // A new column needs a full stable sort, while the same column in the other direction only
    // needs the order reversed.
    if (column != lastColumn) {
        const bvxLogViewWorker::Compare compare = CompareBy(column, store);
        std::stable_sort(records.begin(), records.end(),
                         [&](const bvLogViewRecord& a, const bvLogViewRecord& b) {
                             const int order = compare(a, b);
                             return ascending ? order < 0 : order > 0;
                         });
    } else if (ascending != lastAscending) {
        std::reverse(records.begin(), records.end());
    }
    sorted_ = {column, ascending};
    // wanted_ follows, so neither FinishLoad nor StartSort redoes this sort.
    wanted_ = sorted_;
    std::vector<int> moved;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].mark != 0) {
            // Marks are cleared as they are found, so the next sort starts clean; moved comes out
            // in ascending order.
            records[i].mark = 0;
            moved.push_back(static_cast<int>(i));
        }
    }
    return moved;
}

// Returns true when the view takes the sort on itself, either now on the worker or deferred until
// loaded, and false when it leaves the sort to the caller.
bool bvLogView::SortLater(int column, bool ascending) {
    wanted_ = {column, ascending};
    if (!worker_) {
        return false;
    }
    // Rows still arriving would join a sorted table in file order: the
    // order asked for is applied when the load is in.
    if (!IsLoaded()) {
        return true;
    }
    // Below sortOnWorkerFrom entries, with no worker sort under way, the sort is left to the
    // caller; while a sort is under way the request must queue behind it.
    if (!sorting_ && static_cast<std::size_t>(EntryCount()) < sortOnWorkerFrom) {
        return false;
    }
    StartSort();
    return true;
}

void bvLogView::StartSort() {
    if (sorting_ || !worker_) {
        return; // the sort under way starts the next one when it is done
    }
    // Nothing to do, so the table is told the current order is in place and keeps its selection.
    if (wanted_ == sorted_) {
        list_->SortApplied(sorted_.first, sorted_.second, list_->SelectedRows());
        return;
    }
    QPointer<bvLogView> self(this);
    bvxLogViewWorker* worker = worker_;
    // Posts SortDone to the main thread with the worker the sort was started on.
    auto done = [self, worker] {
        QMetaObject::invokeMethod(
            qApp,
            [self, worker] {
                if (self) {
                    self->SortDone(worker);
                }
            },
            Qt::QueuedConnection);
    };
    if (!worker_->Sort(wanted_, sorted_, CompareBy(wanted_.first, worker_->data), done)) {
        return; // busy clearing: the next ask sorts
    }
    sorting_ = true;
    // requested_ remembers what was asked of the worker, so SortDone can tell whether another
    // order was asked for since.
    requested_ = wanted_;
    list_->setCursor(Qt::BusyCursor);
}

void bvLogView::SortDone(bvxLogViewWorker* worker) {
    // A worker let go by a reload is not looked at: it may be gone.
    if (worker != worker_) {
        return;
    }
    sorting_ = false;
    list_->unsetCursor();
    if (worker->sortApplied) {
        // sortMoves maps an old row to its new row; with sortMoves = {2, 0, 1}, a selected row 0
        // moves to row 2.
        sorted_ = worker->sortedOrder;
        // The rows selected now, wherever the sort moved them.
        std::vector<int> moved;
        for (const int row : list_->SelectedRows()) {
            if (row >= 0 && static_cast<std::size_t>(row) < worker->sortMoves.size()) {
                moved.push_back(static_cast<int>(worker->sortMoves[static_cast<std::size_t>(row)]));
            }
        }
        // Sorted because the moves can change the rows' relative order.
        std::sort(moved.begin(), moved.end());
        list_->SortApplied(sorted_.first, sorted_.second, moved);
    }
    // A sort given up (the log cleared) is not tried again unless another
    // order has been asked for since.
    if (wanted_ != sorted_ && (worker->sortApplied || wanted_ != requested_) && IsLoaded()) {
        StartSort();
    }
}

bool bvLogView::Matches(bvxLogViewWorkerData& store, const bvLogViewRecord& record,
                        const std::vector<bvLogFindItem>& criteria) {
    // Every criterion must hold, so an empty list matches every record.
    for (const bvLogFindItem& item : criteria) {
        switch (item.field) {
        case bvLogFindItem::EventTime:
        case bvLogFindItem::SourceTime:
        case bvLogFindItem::TargetTime: {
            const platform::FileTime time = item.field == bvLogFindItem::EventTime ? record.time
                                            : item.field == bvLogFindItem::SourceTime
                                                ? record.sourceTime
                                                : record.targetTime;
            // item.compare is the sign wanted, -1, 0 or 1, for the record's value against the
            // item's; with Is Greater Than, a record time after the item time passes.
            if (Sign(time, item.time) != item.compare) {
                return false;
            }
            break;
        }
        case bvLogFindItem::EventType:
            if (Sign<int>(record.level, item.level) != item.compare) {
                return false;
            }
            break;
        default: {
            const std::string_view bytes =
                item.field == bvLogFindItem::Event        ? store.MessageBytes(record)
                : item.field == bvLogFindItem::SourceName ? store.SourceBytes(record)
                                                          : store.TargetBytes(record);
            // The record's text is upper-cased here and the item's text in Search, so Contains
            // ignores case.
            const std::u16string text = platform::ToUpper(platform::HostToText(bytes));
            if (text.find(ToText(item.text)) == std::u16string::npos) {
                return false;
            }
            break;
        }
        }
    }
    return true;
}

bool bvLogView::Search(std::vector<bvLogFindItem> criteria, bool backwards, bool fromStart) {
    for (bvLogFindItem& item : criteria) {
        // Upper-cased once here so that Matches does not redo it for every record.
        item.text = FromText(platform::ToUpper(ToText(item.text)));
        // Paths show in the host's form but are kept in the program's; a
        // "/" can only be a separator there.
        if (item.field == bvLogFindItem::SourceName || item.field == bvLogFindItem::TargetName) {
            item.text.replace(u'/', u'\\');
        }
    }
    // Saved already normalised for SearchAgain; normalising it a second time there changes
    // nothing.
    lastCriteria_ = criteria;
    searched_ = true;
    int found = -1;
    if (worker_) {
        std::lock_guard<std::recursive_mutex> guard(worker_->data.lock);
        bvxLogViewWorkerData& store = worker_->data;
        const int count = static_cast<int>(store.Count());
        const std::vector<int> selected = list_->SelectedRows();
        // The search starts just outside the table, so the first step lands on row 0 going forward
        // or the last row going backward; with a selection it starts next to the selection's first
        // row. With 10 rows, row 4 selected and backwards, rows 3, 2, 1 and 0 are tried.
        int row = backwards ? count : -1;
        if (!fromStart && !selected.empty()) {
            row = selected.front();
        }
        for (row += backwards ? -1 : 1; row >= 0 && row < count; row += backwards ? -1 : 1) {
            if (Matches(store, store.Record(static_cast<std::size_t>(row)), criteria)) {
                found = row;
                break;
            }
        }
    }
    // The selection is cleared whether or not a match is found.
    list_->clearSelection();
    if (found < 0) {
        ShowMessage(QMessageBox::Information, tr("Not Found"),
                    fromStart ? tr("No log entries found.") : tr("No more log entries found."));
        list_->setFocus();
        return false;
    }
    list_->SelectRows({found});
    list_->setFocus();
    return true;
}

bool bvLogView::SearchAgain(bool backwards) {
    if (!searched_) {
        return false;
    }
    // Repeats the last criteria from the current selection rather than from the start.
    return Search(lastCriteria_, backwards, false);
}

// Builds one tab-separated line per selected row, in the table's column order; the message's tabs
// and line breaks become spaces so each record stays on one line.
QString bvLogView::SelectedText() {
    QString text;
    if (!worker_) {
        return text;
    }
    std::lock_guard<std::recursive_mutex> guard(worker_->data.lock);
    bvxLogViewWorkerData& store = worker_->data;
    for (int row : list_->SelectedRows()) {
        if (static_cast<std::size_t>(row) >= store.Count()) {
            continue;
        }
        const bvLogViewRecord& record = store.Record(static_cast<std::size_t>(row));
        QString message = FromText(store.Message(record));
        for (QChar& c : message) {
            if (c == u'\n' || c == u'\r' || c == u'\t') {
                c = u' ';
            }
        }
        text += FromText(TimeText(record.time)) + u'\t' + LevelName(record.level) + u'\t' +
                message + u'\t' + FromText(ShownPath(store.SourcePath(record))) + u'\t' +
                FromText(TimeText(record.sourceTime)) + u'\t' +
                FromText(ShownPath(store.TargetPath(record))) + u'\t' +
                FromText(TimeText(record.targetTime)) + u'\n';
    }
    return text;
}

void bvLogView::Copy() {
    // A wait cursor covers the time taken to build text for a large selection.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::clipboard()->setText(SelectedText());
    QApplication::restoreOverrideCursor();
}

void bvLogView::ClearLog() {
    auto* box = new QMessageBox(QMessageBox::Question, tr("Confirm Clear Log"),
                                tr("Delete all entries from log?"),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    lastMessage = box;
    connect(box, &QMessageBox::finished, this, [this](int result) {
        if (result != QMessageBox::Yes) {
            return;
        }
        // The file stays a log, empty, so that the next run appends to it and
        // this window shows it as a log without records.
        bvxLogFile file;
        platform::ErrorCode code = file.OpenForAppend(path_, true, 0);
        if (code == 0) {
            code = file.Close();
        }
        if (code != 0) {
            ShowMessage(QMessageBox::Critical, tr("Brevanolith - Error"),
                        tr("Couldn't clear the log file.  Is it write protected?  Reason: %1")
                            .arg(SystemErrorText(code)));
            return;
        }
        if (worker_) {
            // A sort under way ends unapplied: the records it moves are going.
            worker_->sortStopRequested = true;
            // This blocks the window until the worker is idle, so Clear never runs alongside a
            // sort.
            while (worker_->busy != bvxLogViewWorker::Idle) {
                QThread::msleep(1);
            }
            worker_->Clear();
            // The worker empties its store on its own thread; the list shows
            // no rows until then.
            while (worker_->busy != bvxLogViewWorker::Idle) {
                QThread::msleep(1);
            }
            Stamp emptied;
            // The cleared file's size and write time become the known stamp, so CheckForChange
            // does not offer to reload the file that was just cleared.
            if (LogFileStamp(path_, emptied.size, emptied.lastWrite)) {
                worker_->fileSize = emptied.size;
                worker_->lastWriteTime = emptied.lastWrite;
                known_ = emptied;
            }
        }
        // The table and the count pane are reset directly rather than through a reload.
        list_->SetRowCount(0);
        list_->Model().RowsChanged();
        list_->SetEmptyNote(NoEntriesNote());
        countText_ = tr("Logged %1 events for %2 bytes.")
                         .arg(FromText(FormatInteger(0)), FromText(FormatSize(0)));
        emit countTextChanged(countText_);
        emit cleared();
    });
    box->open();
}

void bvLogView::CheckForChange() {
    // checkingChange_ keeps only one question open at a time.
    if (!worker_ || checkingChange_) {
        return;
    }
    if (!worker_->loaded) {
        // While the file is loading, activating the window raises the progress box instead of
        // checking the file.
        if (progress_) {
            progress_->raise();
        }
        return;
    }
    Stamp now;
    // Nothing is asked when there is no clean-load stamp, when the file cannot be stamped, or when
    // neither its size nor its write time has changed.
    if (!known_ || !LogFileStamp(path_, now.size, now.lastWrite) ||
        (now.size == known_->size && now.lastWrite == known_->lastWrite)) {
        return;
    }
    checkingChange_ = true;
    auto* box =
        new QMessageBox(QMessageBox::Question, tr("Reload log?"),
                        tr("The log file has changed since it has been loaded.  Reload it?"),
                        QMessageBox::Yes | QMessageBox::No, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    lastMessage = box;
    connect(box, &QMessageBox::finished, this, [this, now](int result) {
        checkingChange_ = false;
        // Answered, this change is not asked about again; the box closing
        // activates the window at once.
        known_ = now;
        if (result == QMessageBox::Yes) {
            Reload();
        }
    });
    box->open();
}

bvLogFrame::bvLogFrame(std::u16string path, QWidget* parent)
    : QMainWindow(parent), view_(new bvLogView(path, this)) {
    // The frame deletes itself on close, and the view goes with it as its child.
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(view_);
    setWindowTitle(FromText(ShownPath(path)) + QStringLiteral(" - Brevanolith"));
    BuildMenus();
    countPane_ = new QLabel(this);
    statusBar()->addPermanentWidget(countPane_);
    connect(view_, &bvLogView::countTextChanged, countPane_, &QLabel::setText);
    connect(view_, &bvLogView::selectionMessage, this, [this](const QString& message) {
        if (message.isEmpty()) {
            statusBar()->clearMessage();
        } else {
            statusBar()->showMessage(message);
        }
        UpdateCommands();
    });
    connect(view_, &bvLogView::loadStarted, this, &bvLogFrame::UpdateCommands);
    connect(view_, &bvLogView::loadFinished, this, &bvLogFrame::UpdateCommands);
    connect(view_, &bvLogView::cleared, this, &bvLogFrame::UpdateCommands);
    resize(1000, 600);
    UpdateCommands();
    AddFrame(this);
}

bvLogFrame::~bvLogFrame() {
    RemoveFrame(this);
}

// Finds an action by the object name that make gave it in BuildMenus.
QAction* bvLogFrame::action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

bvLogFindDialog* bvLogFrame::FindDialog() {
    // The find dialog is made on first use and kept for the frame's lifetime.
    if (!find_) {
        find_ = new bvLogFindDialog(*view_, this);
    }
    return find_;
}

void bvLogFrame::BuildMenus() {
    // Each action is named so that action() can find it later, and it is parented to the frame so
    // it lives as long as the frame.
    auto make = [this](const char* name, const QString& text, const QKeySequence& keys, auto slot) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QAction* open =
        make("open", tr("&Open..."), QKeySequence::Open, [this] { OpenWithPrompt(this); });
    QAction* close = make("close", tr("&Close"), QKeySequence::Close, [this] { this->close(); });
    QAction* reload =
        make("reload", tr("&Reload Log"), QKeySequence(Qt::Key_F5), [this] { view_->Reload(); });
    QAction* properties =
        make("properties", tr("P&roperties"), QKeySequence(), [this] { ShowLogProperties(); });
    QAction* exit = make("exit", tr("E&xit"), QKeySequence::Quit, [] { ExitApplication(); });
    QAction* copy = make("copy", tr("&Copy"), QKeySequence::Copy, [this] { view_->Copy(); });
    QAction* clear = make("clear", tr("C&lear Log"), QKeySequence(), [this] { view_->ClearLog(); });
    QAction* selectAll = make("selectAll", tr("Select &All"), QKeySequence::SelectAll,
                              [this] { view_->List().selectAll(); });
    QAction* find = make("find", tr("&Find..."), QKeySequence::Find, [this] {
        bvLogFindDialog* dialog = FindDialog();
        // The same command both shows and hides the find dialog.
        dialog->setVisible(!dialog->isVisible());
    });
    QAction* findNext = make("findNext", tr("Find &Next"), QKeySequence::FindNext,
                             [this] { view_->SearchAgain(false); });
    QAction* findPrevious = make("findPrevious", tr("Find &Previous"), QKeySequence::FindPrevious,
                                 [this] { view_->SearchAgain(true); });
    QAction* errors = make("showErrors", tr("&Show Just Error Messages"),
                           QKeySequence(Qt::CTRL | Qt::Key_E), [this] {
                               view_->SetErrorsOnly(!view_->ErrorsOnly());
                               UpdateCommands();
                           });
    // The label starts as "Hide Tool Bar" and UpdateCommands keeps it in step with the tool bar.
    QAction* toolBarShown = make("showToolBar", tr("Hide Tool Bar"), QKeySequence(), [this] {
        toolBar_->setVisible(!toolBar_->isVisible());
        UpdateCommands();
    });
    open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    find->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    findNext->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    findPrevious->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(open);
    file->addAction(close);
    file->addSeparator();
    file->addAction(reload);
    file->addAction(properties);
    file->addSeparator();
    AddRecentFileMenus(file, this);
    file->addSeparator();
    file->addAction(exit);
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(copy);
    edit->addAction(selectAll);
    edit->addSeparator();
    edit->addAction(find);
    edit->addAction(findNext);
    edit->addAction(findPrevious);
    edit->addSeparator();
    edit->addAction(clear);
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(errors);
    view->addAction(toolBarShown);
    AddWindowMenu(menuBar());

    toolBar_ = addToolBar(tr("Log"));
    toolBar_->setObjectName(QStringLiteral("logToolBar"));
    toolBar_->addAction(open);
    toolBar_->addAction(find);
    toolBar_->addAction(findNext);
    toolBar_->addAction(findPrevious);
}

void bvLogFrame::ShowLogProperties() {
    // With no path there is nothing to show properties of, so a warning is shown instead.
    if (view_->Path().empty()) {
        auto* box = new QMessageBox(
            QMessageBox::Warning, tr("Properties Error"),
            tr("The path is not available yet.\n\nTherefore the properties can't be displayed."),
            QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    // Our own window tells when the file cannot be looked at.
    ShowProperties(this, view_->Path());
}

void bvLogFrame::UpdateCommands() {
    const bool loaded = view_->IsLoaded();
    // Commands that act on rows stay off until the load has finished, because the entry count is
    // taken as 0 before then.
    const int entries = loaded ? view_->EntryCount() : 0;
    action("copy")->setEnabled(entries > 0 && !view_->List().SelectedRows().empty());
    action("clear")->setEnabled(entries > 0);
    action("selectAll")->setEnabled(entries > 0);
    action("find")->setEnabled(entries > 0);
    action("findNext")->setEnabled(entries > 0 && view_->HasSearched());
    action("findPrevious")->setEnabled(entries > 0 && view_->HasSearched());
    action("showErrors")
        ->setText(view_->ErrorsOnly() ? tr("&Show All Messages") : tr("&Show Just Error Messages"));
    action("showToolBar")
        ->setText(toolBar_->isVisible() ? tr("Hide Tool Bar") : tr("Show Tool Bar"));
}

bool bvLogFrame::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        // Every activation, including the one after a question box closes, checks the file for a
        // change.
        view_->CheckForChange();
    }
    return QMainWindow::event(event);
}
