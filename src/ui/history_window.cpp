/*
 * Shows the history store as a sortable table in one top-level window, kept in a guarded pointer
 * so the free functions can find, create, raise or close it. The constructor loads every stored
 * entry and then grows the table from two sources. Entries recorded in this process are posted
 * from the recording thread to the main thread, and a one-second timer reloads the store to pick
 * up entries that other processes wrote. Both sources go through Append, which drops duplicates by
 * a key of time, event, profile and log file. The table asks Row for cells and SortRows to reorder
 * entries_ in place. Placement, stay-on-top and the column layout are saved on close and read back
 * on construction.
 */
#include "ui/history_window.h"

#include "app/preferences.h"
#include "fs/formatting.h"
#include "log/printable_text.h"
#include "platform/registry/registry.h"
#include "platform/text.h"
#include "ui/desktop_app.h"
#include "ui/log_view.h"
#include "ui/qt_text.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Other processes write to the store: it is looked at this often.
constexpr int kStoreCheckMilliseconds = 1000;
// Text colour of the note the table shows when it has no rows; it is passed to SetEmptyNote in the
// constructor.
constexpr std::uint32_t kNoEntriesColour = 0x444444;
// Profile section and key under which the window's placement, column layout and stay-on-top choice
// are saved and read back.
constexpr char16_t kWindowSection[] = u"kMetaLogWindowSection";
constexpr char16_t kStayOnTop[] = u"kMetaLogStayOnTop";

// The guarded pointer turns null by itself when the window is deleted, including through
// WA_DeleteOnClose, so a closed window is never reused and the next ShowHistoryWindow makes a new
// one.
QPointer<bvMetaLogDialog>& TheHistoryWindow() {
    static QPointer<bvMetaLogDialog> window;
    return window;
}

// Converts seconds since 1970 to 100 ns ticks since 1601; for 0 the result is 11644473600 ×
// 10,000,000 = 116444736000000000.
platform::FileTime FileTimeOfSeconds(std::int64_t seconds) {
    constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;
    return (seconds + kSecondsFrom1601To1970) * 10000000LL;
}

} // namespace

bvMetaLogDialog* HistoryWindow() {
    return TheHistoryWindow();
}

// Creates the window on first use, or after the last one was closed, then shows it and brings it
// to the front.
void ShowHistoryWindow() {
    if (!TheHistoryWindow()) {
        TheHistoryWindow() = new bvMetaLogDialog;
    }
    TheHistoryWindow()->show();
    BringToFront(TheHistoryWindow());
}

void CloseHistoryWindow() {
    // Deleting a null pointer does nothing, so this is harmless when no window is open.
    delete TheHistoryWindow().data();
}

bvMetaLogDialog::bvMetaLogDialog(QWidget* parent) : QWidget(parent, Qt::Window) {
    // The window frees itself when closed, which clears the guarded pointer in TheHistoryWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Brevanolith History"));
    using C = bvReportViewColumn;
    // The table gets *this as its owner, so it asks Row for each cell and SortRows to reorder;
    // column 1 shows a level image and lists the three level names.
    list_ = new bvReportViewControl(
        *this,
        {{tr("Date & Time"), tr("Date & Time"), C::Centred, false, 0},
         {tr("Error Level"),
          QString(),
          C::Centred,
          false,
          36,
          {LevelName(0), LevelName(1), LevelName(2)}},
         {tr("Event"), tr("Event"), C::Left, false, 0},
         {tr("Profile Name or Parameters"), tr("Profile Name or Parameters"), C::Left, true, 0},
         {tr("Log File Name"), tr("Log File Name"), C::Left, true, 0}},
        this);
    list_->Model().SetImages(LevelImages());
    // The longest event and a time fit without shortening.
    const QFontMetrics metrics = list_->fontMetrics();
    const int character = metrics.averageCharWidth();
    list_->setColumnWidth(
        0, metrics.horizontalAdvance(FromText(FormatDateTime(FileTimeOfSeconds(0)))) + 24);
    list_->setColumnWidth(
        2, metrics.horizontalAdvance(FromText(HistoryEventText(kHistoryStoppedByError))) + 24);
    list_->setColumnWidth(3, character * 32);
    // Saved widths are restored after the defaults are set, so a saved layout wins over them.
    list_->RestoreLayout(kWindowSection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    layout->addWidget(list_);

    // Read before the action is made, so the action's checked state matches the saved choice.
    stayOnTop_ = platform::GetProfileInt(kWindowSection, kStayOnTop, 0) != 0;
    auto* stayOnTop = new QAction(tr("Stay on &Top"), this);
    stayOnTop->setObjectName(QStringLiteral("stayOnTop"));
    stayOnTop->setCheckable(true);
    stayOnTop->setChecked(stayOnTop_);
    connect(stayOnTop, &QAction::toggled, this, &bvMetaLogDialog::SetStayOnTop);
    addAction(stayOnTop);
    // Added to the list as well, because with ActionsContextMenu the list's right-click menu shows
    // the list's own actions.
    list_->addAction(stayOnTop);
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Also where a window's commands are looked for first.
    menus->addMenu(tr("&View"))->addAction(stayOnTop);
    AddWindowMenu(menus);
    if (stayOnTop_) {
        // Set before the window is first shown, so no re-show is needed here, unlike in
        // SetStayOnTop.
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    std::vector<std::uint8_t> geometry;
    // An empty saved blob counts as missing and falls to the default size.
    if (platform::GetProfileBinary(kWindowSection, u"Placement", geometry) && !geometry.empty()) {
        restoreGeometry(QByteArray(reinterpret_cast<const char*>(geometry.data()),
                                   static_cast<qsizetype>(geometry.size())));
    } else {
        // Every column shows at first sight, the log file's name with room
        // for a long path.
        int width = character * 50 + list_->verticalScrollBar()->sizeHint().width();
        // Default width is the widths of columns 0 to 3, plus 50 average characters for the log
        // file column, plus the scroll bar; the height is 20 lines.
        for (int column = 0; column < 4; ++column) {
            width += list_->columnWidth(column);
        }
        resize(width, fontMetrics().lineSpacing() * 20);
    }

    // New entries of this process arrive on the recording thread.
    QPointer<bvMetaLogDialog> self(this);
    // The callback may run on another thread, so it captures only a guarded pointer and posts the
    // append to the main thread, where a window deleted in the meantime is skipped.
    metaLog_ = std::make_unique<bvxMetaLog>([self](const bvxMetaLogEntry& entry) {
        QMetaObject::invokeMethod(
            qApp,
            [self, entry] {
                if (self) {
                    self->Append(entry);
                }
            },
            Qt::QueuedConnection);
    });
    // Keys of the loaded entries fill known_, so that CheckStore and Append skip these entries
    // later.
    bvxMetaLog::LoadHistory(entries_);
    for (const bvxMetaLogEntry& entry : entries_) {
        known_.insert(KeyOf(entry));
    }
    list_->SetRowCount(static_cast<int>(entries_.size()));
    list_->SetEmptyNote({tr("< No log entries to view >"), 2, kNoEntriesColour});
    // Column -1 is no column of the table, and SortRows' comparison treats it like any unlisted
    // column, by time, here newest first; zero or one entry needs no sort.
    if (entries_.size() > 1) {
        list_->SortBy(-1, false);
    }
    // Polls the store every kStoreCheckMilliseconds for as long as the window lives.
    storeCheck_.setInterval(kStoreCheckMilliseconds);
    connect(&storeCheck_, &QTimer::timeout, this, &bvMetaLogDialog::CheckStore);
    storeCheck_.start();
    AddFrame(this);
}

bvMetaLogDialog::~bvMetaLogDialog() {
    RemoveFrame(this);
}

void bvMetaLogDialog::closeEvent(QCloseEvent* event) {
    const QByteArray geometry = saveGeometry();
    platform::WriteProfileBinary(kWindowSection, u"Placement",
                                 std::vector<std::uint8_t>(geometry.begin(), geometry.end()));
    // The choice is stored as 1 or 0 and read back with GetProfileInt in the constructor.
    platform::WriteProfileInt(kWindowSection, kStayOnTop, stayOnTop_ ? 1 : 0);
    list_->SaveLayout(kWindowSection);
    event->accept();
}

// Changing a window flag hides a visible window, so the window is shown again only when it was
// visible before the change.
void bvMetaLogDialog::SetStayOnTop(bool on) {
    stayOnTop_ = on;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) {
        show();
    }
}

// Reloads the whole store and appends the entries whose keys are not yet known, oldest first, so a
// burst written by another process arrives in time order.
void bvMetaLogDialog::CheckStore() {
    std::vector<bvxMetaLogEntry> stored;
    bvxMetaLog::LoadHistory(stored);
    std::sort(stored.begin(), stored.end(),
              [](const bvxMetaLogEntry& a, const bvxMetaLogEntry& b) { return a.time < b.time; });
    for (const bvxMetaLogEntry& entry : stored) {
        if (!known_.contains(KeyOf(entry))) {
            Append(entry);
        }
    }
}

void bvMetaLogDialog::Append(const bvxMetaLogEntry& entry) {
    // insert fails for a key already held, which drops an entry that is seen both through this
    // process's callback and in the store.
    if (!known_.insert(KeyOf(entry)).second) {
        return;
    }
    entries_.push_back(entry);
    list_->SetRowCount(static_cast<int>(entries_.size()));
    // Cleared because SortRows hands back no selection.
    list_->clearSelection();
    // Re-sorts by the current column; when no column is chosen (a negative column) it sorts newest
    // first by time, as the constructor does.
    list_->SortBy(list_->SortColumn(), list_->SortColumn() < 0 ? false : list_->SortAscending());
}

bvReportRow bvMetaLogDialog::Row(int row) {
    bvReportRow shown;
    // A row outside entries_ gets an empty row.
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) {
        return shown;
    }
    const bvxMetaLogEntry& entry = entries_[static_cast<std::size_t>(row)];
    // The parameters of a command-line run stay as they were typed; a
    // profile's or log's path shows as the host path it stands for.
    const bool typed = entry.event == HistoryEventText(kHistoryCommandLineStarted);
    shown.cells = {
        {FromText(FormatDateTime(FileTimeOfSeconds(entry.time)))},
        {QString(), entry.level},
        {FromText(entry.event)},
        {FromText(typed ? entry.profile : ShownPath(entry.profile))},
        {FromText(ShownPath(entry.logFile))},
    };
    const auto& colours = thePreferences().logColors;
    // Information, warning and error colours; warnings are third in the list.
    shown.colour = entry.level == 0 ? colours[0] : (entry.level == 1 ? colours[2] : colours[1]);
    return shown;
}

// Sorts entries_ itself, so row numbers change with every sort; the stable sort keeps equal
// entries in their previous order.
std::vector<int> bvMetaLogDialog::SortRows(int column, bool ascending, const std::vector<int>&) {
    auto compare = [column](const bvxMetaLogEntry& a, const bvxMetaLogEntry& b) -> int {
        switch (column) {
        case 1:
            return a.level < b.level ? -1 : (a.level > b.level ? 1 : 0);
        case 2:
            return platform::CompareNoCase(a.event, b.event);
        case 3:
            return platform::CompareNoCase(a.profile, b.profile);
        case 4:
            return platform::CompareNoCase(a.logFile, b.logFile);
        default:
            return a.time < b.time ? -1 : (a.time > b.time ? 1 : 0);
        }
    };
    std::stable_sort(entries_.begin(), entries_.end(),
                     [&](const bvxMetaLogEntry& a, const bvxMetaLogEntry& b) {
                         const int order = compare(a, b);
                         // For a descending sort the comparison is flipped rather than the result
                         // reversed, so equal entries still keep their order.
                         return ascending ? order < 0 : order > 0;
                     });
    // The selection is cleared before a sort.
    return {};
}
