/*
 * Builds the scheduler window, a main window over a bvSchedulerDocument whose tasks
 * bvSchedulerView shows as rows of a report list. Menu, tool bar and context-menu commands each
 * act on the document, then call OnUpdate and updateCommands so the list and command states
 * follow. The view copies the document's tasks into rows_ and sorts them in place by a sort order
 * shared by every view. It carries the selection across reloads by task name. Two guarded pointers
 * track the single scheduler window and the most recently active profile window, whose path the
 * Add-for-backup and Add-for-restore commands use. The first Refresh, fired by a timer after
 * construction, connects to the scheduler once and reads its tasks.
 */
#include "ui/scheduler_window.h"

#include "app/command_line.h"
#include "app/preferences.h"
#include "fs/file_utilities.h"
#include "platform/desktop_open.h"
#include "platform/drives.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tools/scheduled_tasks_texts.h"
#include "ui/desktop_app.h"
#include "ui/main_frame.h"
#include "ui/qt_text.h"
#include "ui/task_dialog.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace {

// Each number is stored as its action's data, and command() finds the action by it.
enum Command {
    kCommandAddForBackup = 33176,
    kCommandRename = 33179,
    kCommandRefresh = 33190,
    kCommandProperties = 33191,
    kCommandAddForRestore = 33203,
    kCommandAddProfile = 33205,
    kCommandShowToolBar = 33213,
    kCommandShowLog = 33268,
    kCommandDelete = 57632,
    kCommandSelectAll = 57642,
};

// Row and empty-note colours, handed to the report list as plain integers.
constexpr std::uint32_t kWindowTextColour = 0x000000;
constexpr std::uint32_t kNoTasksColour = 0x444444;
constexpr std::uint32_t kDisabledTaskColour = 0x808080;
// The image strip: this program, any other application.
constexpr int kOwnProgramImage = 0;
// These indices must match the order of the images given to SetImages in the view's constructor.
constexpr int kOtherProgramImage = 1;

// Returns the part after the last backslash, or the whole path when there is none. For example,
// "dir\a.exe" gives "a.exe".
std::u16string FileNameOf(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u'\\');
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// The sort of the list is the same for every scheduler window of a run.
int theSortColumn = 0;
// Written by SortRows and read whenever a view is built or refreshed, so a new window opens with
// the last sort.
bool theSortAscending = true;

// A QPointer clears itself when the window is destroyed on close, so ShowSchedulerWindow then
// builds a new one.
QPointer<bvSchedulerFrame>& TheSchedulerWindow() {
    static QPointer<bvSchedulerFrame> window;
    return window;
}

// Also a QPointer, so a closed profile window is never handed out. TopProfilePath then falls back
// to scanning the frames.
QPointer<bvMainFrame>& TheTopProfileWindow() {
    static QPointer<bvMainFrame> window;
    return window;
}

// The top profile window is the one last activated; the scheduler window's
// own activation does not change it.
void FollowActiveProfileWindows() {
    // Both the frame's constructor and ShowSchedulerWindow call this. The flag makes sure the
    // focus handler is connected only once.
    static bool following = false;
    if (following) {
        return;
    }
    following = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        if (now == nullptr) {
            return;
        }
        // Only focus inside a bvMainFrame counts. Focus moving into the scheduler window or a
        // dialog leaves the top profile window as it was.
        if (auto* profile = qobject_cast<bvMainFrame*>(now->window())) {
            if (TheTopProfileWindow() != profile) {
                TheTopProfileWindow() = profile;
                if (TheSchedulerWindow()) {
                    // The Add commands name the top profile in their text, so they are updated as
                    // soon as it changes.
                    TheSchedulerWindow()->updateCommands();
                }
            }
        }
    });
}

// Only the version field is set; the rest keeps its defaults.
bvProductVersion OwnProductVersion() {
    bvProductVersion product;
    product.version = platform::Utf8ToText(BREVANOLITH_VERSION_TEXT);
    return product;
}

// The scheduler's boxes as the user sees them.
class bvSchedulerBoxes : public bvSchedulerMessages {
public:
    explicit bvSchedulerBoxes(QWidget* owner) : owner_(owner) {}
    void Show(std::u16string_view title, std::u16string_view text, Icon icon) override {
        // Stop maps to a critical box; every other icon gets a warning box.
        QMessageBox box(icon == Icon::Stop ? QMessageBox::Critical : QMessageBox::Warning,
                        FromText(title), FromText(text), QMessageBox::Ok, owner_);
        box.exec();
    }
    bool AskYesNo(std::u16string_view title, std::u16string_view text) override {
        QMessageBox box(QMessageBox::Question, FromText(title), FromText(text),
                        QMessageBox::Yes | QMessageBox::No, owner_);
        // Any answer but Yes counts as No.
        return box.exec() == QMessageBox::Yes;
    }

private:
    QWidget* owner_;
};

// The rename box: Enter keeps the new name, Escape drops it, and leaving
// the box keeps it too.
class bvRenameEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Read by the slot connected in BeginRename to tell Escape apart from Enter or leaving the
    // box.
    bool cancelled = false;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            cancelled = true;
            // Escape ends editing through the same signal as Enter and focus loss, with cancelled
            // set first so the new name is dropped.
            emit editingFinished();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

bvSchedulerView::bvSchedulerView(bvSchedulerDocument& document, QWidget* parent)
    : QWidget(parent), document_(document) {
    using C = bvReportViewColumn;
    // Average character width, used for the Application column's width.
    const int character = fontMetrics().averageCharWidth();
    // A task name as the program makes them fits beside its image.
    const int nameWidth =
        fontMetrics().horizontalAdvance(QStringLiteral("Brevanolith Restore Documents.bu 10")) + 60;
    // Three columns in the order Row and SortRows index them: name with its image, application,
    // schedule.
    list_ = new bvReportViewControl(
        *this,
        {{tr("Name"), tr("Name"), C::Left, false, nameWidth},
         {tr("Application"), tr("Application"), C::Left, true, character * 60},
         {tr("Schedule"), tr("Schedule"), C::Left, false, 0}},
        this);
    list_->setObjectName(QStringLiteral("taskList"));
    // The program's own icon where this system can draw it.
    QIcon own(QStringLiteral(":/desktop/brevanolith.svg"));
    // If the program's icon cannot be drawn at 16 pixels, a standard drive icon takes its place at
    // image 0.
    if (own.pixmap(16).isNull()) {
        own = style()->standardIcon(QStyle::SP_DriveHDIcon);
    }
    // Image 0 is this program and image 1 any other, as in kOwnProgramImage and
    // kOtherProgramImage.
    list_->Model().SetImages({own, style()->standardIcon(QStyle::SP_FileIcon)});
    list_->SetSortColumn(theSortColumn, theSortAscending);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    // The view starts empty; the first Refresh fills it.
    list_->SetRowCount(0);
}

bvReportRow bvSchedulerView::Row(int row) {
    bvReportRow shown;
    // An out-of-range row gets an empty row instead of reading past rows_.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return shown;
    }
    const bvScheduledTaskInfo& task = rows_[static_cast<std::size_t>(row)];
    shown.cells = {
        {FromText(task.name), task.icon},
        {FromText(task.application)},
        {FromText(ScheduleColumnText(task))},
    };
    // Disabled tasks are drawn grey; all others use the normal text colour.
    shown.colour = task.enabled ? kWindowTextColour : kDisabledTaskColour;
    return shown;
}

// Sorts rows_ itself and returns where the selected rows ended up, so the selection follows its
// tasks. For example, rows B and A with row 0 selected, sorted by name ascending, become A and B
// and return [1].
std::vector<int> bvSchedulerView::SortRows(int column, bool ascending,
                                           const std::vector<int>& selectedRows) {
    // Out-of-range columns are clamped: -1 sorts by name (0) and 5 by schedule (2).
    theSortColumn = std::clamp(column, 0, 2);
    theSortAscending = ascending;
    // With fewer than two rows the order cannot change. The sort state is still recorded, and the
    // selection comes back unchanged.
    if (rows_.size() < 2) {
        return selectedRows;
    }
    for (bvScheduledTaskInfo& task : rows_) {
        // Each task carries a mark through the sort, because row indices change while the tasks
        // move.
        task.selectionMark = 0;
    }
    for (int row : selectedRows) {
        if (row >= 0 && static_cast<std::size_t>(row) < rows_.size()) {
            rows_[static_cast<std::size_t>(row)].selectionMark = 1;
        }
    }
    auto key = [](const bvScheduledTaskInfo& task) -> const std::u16string& {
        return theSortColumn == 1 ? task.application
                                  : (theSortColumn == 2 ? task.schedule : task.name);
    };
    // A stable sort keeps the previous order among equal keys. Keys compare without regard to
    // case.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [&](const bvScheduledTaskInfo& a, const bvScheduledTaskInfo& b) {
                         const int order = platform::CompareNoCase(key(a), key(b));
                         return theSortAscending ? order < 0 : order > 0;
                     });
    std::vector<int> marked;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].selectionMark != 0) {
            marked.push_back(static_cast<int>(row));
        }
    }
    return marked;
}

void bvSchedulerView::OnUpdate() {
    // The selection is saved by name before rows_ is replaced, because the reload can change every
    // row index.
    const std::vector<std::u16string> selected = SelectedNames();
    rows_ = document_.Tasks();
    const std::u16string ownProgram = FileNameOf(platform::OwnExecutablePath());
    for (bvScheduledTaskInfo& task : rows_) {
        // Only file names are compared. A task running any program with this executable's file
        // name gets the program's own image.
        task.icon =
            FileNameOf(task.application) == ownProgram ? kOwnProgramImage : kOtherProgramImage;
        // The raw application path is replaced by its display text only after the image was chosen
        // from it.
        task.application = ApplicationColumnText(task);
    }
    // The old selection is cleared before the row count changes, so no stale index stays selected.
    list_->clearSelection();
    list_->SetRowCount(static_cast<int>(rows_.size()));
    list_->Model().RowsChanged();
    // An empty list shows one note when connected with no tasks, and another when the scheduler is
    // not available.
    list_->SetEmptyNote(
        {FromText(document_.IsConnected() ? kTextNoScheduledItems : kTextSchedulerNotAvailable), 0,
         kNoTasksColour});
    if (!rows_.empty()) {
        std::vector<int> again;
        for (const std::u16string& name : selected) {
            // Names that have vanished, for example through deletion or renaming, give -1 and are
            // dropped.
            if (const int row = RowOf(name); row >= 0) {
                again.push_back(row);
            }
        }
        list_->SelectRows(again);
        // Sorts the fresh rows by the shared order.
        list_->SortBy(theSortColumn, theSortAscending);
    }
}

std::vector<std::u16string> bvSchedulerView::SelectedNames() const {
    std::vector<std::u16string> names;
    for (int row : list_->SelectedRows()) {
        if (row >= 0 && static_cast<std::size_t>(row) < rows_.size()) {
            names.push_back(rows_[static_cast<std::size_t>(row)].name);
        }
    }
    return names;
}

// Exact, case-sensitive match. The first row with that name wins, and -1 means no row has it.
int bvSchedulerView::RowOf(std::u16string_view name) const {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].name == name) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

void bvSchedulerView::SelectTask(std::u16string_view name) {
    if (const int row = RowOf(name); row >= 0) {
        list_->SelectRows({row});
    }
}

void bvSchedulerView::BeginRename() {
    const std::vector<int> selected = list_->SelectedRows();
    // Only one rename box at a time, and only when a row is selected.
    if (selected.empty() || rows_.empty() || editor_) {
        return;
    }
    const int row = selected.front();
    // The selection is narrowed to the first selected row, which is the one being renamed.
    list_->SelectRows({row});
    // The old name is kept for EndRename, which compares against it and reports it.
    renaming_ = rows_[static_cast<std::size_t>(row)].name;
    const QRect cell = list_->visualRect(list_->Model().index(row, 0));
    // The row's image stays in sight beside the box.
    const int imageRoom = 10 + std::min(cell.height() - 2, 16) + 4;
    // The box is a child of the viewport so that visualRect's coordinates place it over the cell.
    auto* editor = new bvRenameEdit(FromText(renaming_), list_->viewport());
    editor->setObjectName(QStringLiteral("renameEditor"));
    editor->setGeometry(cell.adjusted(imageRoom, 0, 0, 0));
    editor->selectAll();
    editor->show();
    editor->setFocus();
    editor_ = editor;
    connect(editor, &QLineEdit::editingFinished, this,
            [this, editor] { EndRename(!editor->cancelled); });
}

void bvSchedulerView::EndRename(bool confirmed) {
    if (!editor_) {
        return;
    }
    // A local pointer keeps the box in reach after editor_ is cleared.
    QPointer<QLineEdit> editor = editor_;
    editor_ = nullptr;
    const QString newName = editor->text();
    editor->hide();
    // Deleted later rather than at once, since this runs from the box's own signal.
    editor->deleteLater();
    list_->setFocus();
    // Nothing is reported for Escape, an empty name or an unchanged name.
    if (confirmed && !newName.isEmpty() && ToText(newName) != renaming_) {
        emit renameConfirmed(FromText(renaming_), newName);
    }
}

bvSchedulerFrame::bvSchedulerFrame(bvScheduleService* service, bvSchedulerMessages* messages,
                                   platform::TaskFolder folder) {
    // Closing destroys the window, which also clears TheSchedulerWindow's pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Brevanolith Scheduler"));
    if (service == nullptr) {
        // The service and messages are owned only when created here. They are declared before
        // document_, so the document that refers to them is destroyed first.
        ownService_ = NewScheduleService();
        service = ownService_.get();
    }
    if (messages == nullptr) {
        ownMessages_ = std::make_unique<bvSchedulerBoxes>(this);
        messages = ownMessages_.get();
    }
    document_ = std::make_unique<bvSchedulerDocument>(*messages, *service, std::move(folder),
                                                      OwnProductVersion());
    // The view needs the document, so the document is built first.
    view_ = new bvSchedulerView(*document_, this);
    setCentralWidget(view_);
    // updateCommands looks up actions and the tool bar that buildCommands creates, so
    // buildCommands must run before any update.
    buildCommands();
    connect(view_, &bvSchedulerView::renameConfirmed, this, &bvSchedulerFrame::taskRenamed);
    connect(view_->List().selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &bvSchedulerFrame::updateCommands);
    const int character = fontMetrics().averageCharWidth();
    resize(character * 200, fontMetrics().height() * 24);
    updateCommands();
    FollowActiveProfileWindows();
    // Paired with RemoveFrame in the destructor.
    AddFrame(this);
    // The list is filled once the window is up, so that it shows at once
    // and the questions of connecting have a window to belong to.
    QTimer::singleShot(100, this, [this] {
        if (QAction* refresh = command(kCommandRefresh)) {
            refresh->trigger();
        }
    });
}

bvSchedulerFrame::~bvSchedulerFrame() {
    RemoveFrame(this);
}

// Linear search by the number stored in the action's data; nullptr for a number no action has.
QAction* bvSchedulerFrame::command(int number) const {
    for (QAction* action : commands_) {
        if (action->data().toInt() == number) {
            return action;
        }
    }
    return nullptr;
}

void bvSchedulerFrame::buildCommands() {
    // Each command is also added to the window itself, so its shortcut works even when it sits in
    // no visible menu. It is also listed in commands_ for command().
    auto command = [this](const QString& text, int number, auto slot,
                          const QKeySequence& keys = {}) {
        auto* action = new QAction(text, this);
        action->setData(number);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
        }
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        commands_.push_back(action);
        return action;
    };
    QAction* refreshAction =
        command(tr("&Refresh"), kCommandRefresh, &bvSchedulerFrame::refresh, QKeySequence::Refresh);
    // Left without text; updateCommands sets the text, which names the top profile.
    QAction* addBackup = command(QString(), kCommandAddForBackup, [this] { addTopProfile(true); });
    QAction* addRestore =
        command(QString(), kCommandAddForRestore, [this] { addTopProfile(false); });
    QAction* addProfileAction =
        command(tr("&Add Profile..."), kCommandAddProfile, &bvSchedulerFrame::addProfile);
    QAction* propertiesAction =
        command(tr("P&roperties\tAlt + Enter"), kCommandProperties, &bvSchedulerFrame::properties,
                QKeySequence(Qt::ALT | Qt::Key_Return));
    QAction* deleteAction = command(tr("&Delete\tDEL"), kCommandDelete,
                                    &bvSchedulerFrame::deleteSelected, QKeySequence::Delete);
    QAction* renameAction = command(tr("Re&name..."), kCommandRename, &bvSchedulerFrame::rename,
                                    QKeySequence(Qt::Key_F2));
    QAction* selectAll = command(
        tr("Select A&ll\tCtrl + A"), kCommandSelectAll, [this] { view_->List().selectAll(); },
        QKeySequence::SelectAll);
    QAction* showLog =
        command(tr("Show Scheduler &Log"), kCommandShowLog, &bvSchedulerFrame::showSchedulerLog);
    QAction* showToolBar = command(QString(), kCommandShowToolBar, &bvSchedulerFrame::toggleToolBar,
                                   QKeySequence(tr("Ctrl+T")));

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(addBackup);
    file->addAction(addRestore);
    file->addAction(addProfileAction);
    file->addSeparator();
    // Close is not in commands_, so command() cannot find it.
    file->addAction(tr("&Close"), QKeySequence::Close, this, &QWidget::close);
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(propertiesAction);
    edit->addAction(deleteAction);
    edit->addAction(renameAction);
    edit->addSeparator();
    edit->addAction(selectAll);
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(refreshAction);
    view->addAction(showLog);
    view->addSeparator();
    view->addAction(showToolBar);
    for (QMenu* menu : {file, edit, view}) {
        // States are brought up to date each time a menu is about to open.
        connect(menu, &QMenu::aboutToShow, this, &bvSchedulerFrame::updateCommands);
    }
    AddWindowMenu(menuBar());

    // The buttons' texts, in the buttons' order.
    const QStringList buttonTexts = FromText(kTextToolBarButtons).split(u'\n');
    // The same order as the lines of kTextToolBarButtons.
    const std::pair<QAction*, QStyle::StandardPixmap> buttons[] = {
        {refreshAction, QStyle::SP_BrowserReload},
        {addBackup, QStyle::SP_DialogSaveButton},
        {addRestore, QStyle::SP_DialogOpenButton},
        {addProfileAction, QStyle::SP_FileDialogNewFolder},
        {showLog, QStyle::SP_FileDialogDetailedView},
        {deleteAction, QStyle::SP_TrashIcon},
    };
    toolBar_ = addToolBar(tr("Scheduler"));
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        QAction* action = buttons[i].first;
        action->setIcon(style()->standardIcon(buttons[i].second));
        action->setIconText(buttonTexts.value(static_cast<qsizetype>(i)));
        toolBar_->addAction(action);
    }
    connect(toolBar_, &QToolBar::visibilityChanged, this, &bvSchedulerFrame::updateCommands);

    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName(QStringLiteral("contextMenu"));
    contextMenu_->addAction(propertiesAction);
    // The default action is the one shown as default in the menu.
    contextMenu_->setDefaultAction(propertiesAction);
    contextMenu_->addAction(deleteAction);
    contextMenu_->addAction(renameAction);
    contextMenu_->addSeparator();
    contextMenu_->addAction(addBackup);
    contextMenu_->addAction(addRestore);
    contextMenu_->addAction(addProfileAction);
    bvReportViewControl& list = view_->List();
    list.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list, &QWidget::customContextMenuRequested, this, &bvSchedulerFrame::showContextMenu);
    // A double click opens the task's properties, not the row's details.
    disconnect(&list, &QTableView::doubleClicked, &list, nullptr);
    connect(&list, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // No properties open while the list has no tasks.
        if (index.isValid() && view_->TaskCount() > 0) {
            properties();
        }
    });
    statusBar()->showMessage(tr("Ready"));
}

void bvSchedulerFrame::updateCommands() {
    const bool connected = document_->IsConnected();
    const bool tasks = view_->TaskCount() > 0;
    const bool selected = tasks && !view_->SelectedNames().empty();
    // "&" in a file name is shown, not taken for a mnemonic.
    const std::u16string path = TopProfilePath();
    const QString name = path.empty()
                             ? tr("< Unnamed >")
                             : FromText(FileNameOf(path)).replace(u'&', QStringLiteral("&&"));
    if (QAction* backup = command(kCommandAddForBackup)) {
        // The placeholder %1!s! is replaced by the profile's file name, or by "< Unnamed >" when
        // it has no path.
        backup->setText(FromText(kTextAddForBackup).replace(QStringLiteral("%1!s!"), name));
        // Scheduling the top profile needs a connection and a saved profile.
        backup->setEnabled(connected && !path.empty());
    }
    if (QAction* restore = command(kCommandAddForRestore)) {
        restore->setText(FromText(kTextAddForRestore).replace(QStringLiteral("%1!s!"), name));
        restore->setEnabled(connected && !path.empty());
    }
    for (int number : {kCommandProperties, kCommandDelete, kCommandRename}) {
        // Every one of these numbers is built in buildCommands, so the lookup is not null here.
        command(number)->setEnabled(selected);
    }
    command(kCommandSelectAll)->setEnabled(tasks);
    command(kCommandShowToolBar)
        ->setText(toolBar_ != nullptr && !toolBar_->isHidden() ? tr("Hide &Tool Bar")
                                                               : tr("Show &Tool Bar\tCtrl + T"));
}

void bvSchedulerFrame::refresh() {
    // Connecting is tried once per window, whatever its outcome. Later refreshes only read the
    // tasks again.
    if (!triedToConnect_) {
        triedToConnect_ = true;
        document_->ConnectScheduler();
    }
    document_->RefreshTasks();
    view_->OnUpdate();
    updateCommands();
    statusBar()->showMessage(FromText(kTextTaskListRefreshed));
}

void bvSchedulerFrame::addTopProfile(bool backup) {
    const std::u16string path = TopProfilePath();
    if (!path.empty()) {
        scheduleProfile(path, backup);
    }
}

void bvSchedulerFrame::addProfile() {
    // At most one chooser is open; another Add Profile raises it.
    if (chooser_) {
        chooser_->raise();
        return;
    }
    const bvPreferences& preferences = thePreferences();
    std::string lastHost;
    if (!preferences.schedulerLastPath.empty()) {
        // The remembered path is shown in the host's form; with none remembered the chooser starts
        // unselected.
        platform::ToHostPath(preferences.schedulerLastPath, lastHost);
    }
    auto* chooser = new QFileDialog(this, FromText(kTextChooseProfile), QString(),
                                    tr("Backup Profile (*.bu);;All Files (*)"));
    chooser->setObjectName(QStringLiteral("profileChooser"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    // The choice of backup or restore sits below the file list.
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    if (!lastHost.empty()) {
        chooser->selectFile(QString::fromStdString(lastHost));
    }
    auto* choice = new QWidget(chooser);
    auto* choiceLayout = new QVBoxLayout(choice);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    auto* forBackup = new QRadioButton(tr("Schedule profile for &backup."), choice);
    forBackup->setObjectName(QStringLiteral("forBackup"));
    auto* forRestore = new QRadioButton(tr("Schedule profile for &restore."), choice);
    forRestore->setObjectName(QStringLiteral("forRestore"));
    choiceLayout->addWidget(forBackup);
    choiceLayout->addWidget(forRestore);
    (preferences.schedulerLastMode == 0 ? forRestore : forBackup)->setChecked(true);
    if (auto* grid = qobject_cast<QGridLayout*>(chooser->layout())) {
        // With a grid, the choice goes under the last row and spans every column; with any other
        // layout it is appended.
        grid->addWidget(choice, grid->rowCount(), 0, 1, grid->columnCount());
    } else {
        chooser->layout()->addWidget(choice);
    }
    chooser_ = chooser;
    connect(chooser, &QFileDialog::fileSelected, this, [this, forBackup](const QString& file) {
        const std::u16string path = ProgramPathOfArgument(file.toStdString());
        const bool backup = forBackup->isChecked();
        bvPreferences& remembered = thePreferences();
        remembered.schedulerLastPath = path;
        remembered.schedulerLastMode = backup ? 1 : 0;
        // Saved before scheduling, so the choice is remembered even if scheduling fails.
        remembered.save();
        scheduleProfile(path, backup);
    });
    chooser->open();
}

bool bvSchedulerFrame::scheduleProfile(const std::u16string& profilePath, bool backup) {
    std::u16string created;
    // The list is refreshed whether or not the task was created. On success the new task is
    // selected and its schedule page opened.
    const bool ok = document_->ScheduleProfile(profilePath, backup, {}, &created);
    view_->OnUpdate();
    updateCommands();
    if (!ok) {
        return false;
    }
    view_->SelectTask(created);
    return editTaskProperties(created, bvTaskDialog::SchedulePage);
}

bool bvSchedulerFrame::editTaskProperties(const std::u16string& name, int startPage) {
    platform::ScheduledTask task;
    // Only one property dialog at a time. A task that cannot be loaded opens nothing.
    if (taskDialog_ || !document_->LoadTask(name, task)) {
        return false;
    }
    auto* dialog = new bvTaskDialog(FromText(name), task, startPage, this);
    dialog->setObjectName(QStringLiteral("taskDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    taskDialog_ = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog, name](int result) {
        // Accepted saves the edits. Any other result re-reads the tasks so the list shows their
        // real state. Either way the task is selected again by name.
        if (result == QDialog::Accepted) {
            platform::ScheduledTask edited = dialog->Task();
            document_->SaveTaskProperties(name, edited);
        } else {
            document_->RefreshTasks();
        }
        view_->OnUpdate();
        view_->SelectTask(name);
        updateCommands();
    });
    // open() returns at once; the outcome arrives through finished.
    dialog->open();
    return true;
}

void bvSchedulerFrame::properties() {
    const std::vector<std::u16string> names = view_->SelectedNames();
    if (!names.empty()) {
        // Only the first selected task is opened.
        editTaskProperties(names.front(), bvTaskDialog::TaskPage);
    }
}

void bvSchedulerFrame::deleteSelected() {
    // Deletes in row order and stops at the first failure, leaving the rest untouched.
    for (const std::u16string& name : view_->SelectedNames()) {
        if (!document_->DeleteTask(name)) {
            break;
        }
    }
    view_->OnUpdate();
    updateCommands();
}

void bvSchedulerFrame::rename() {
    view_->BeginRename();
}

void bvSchedulerFrame::taskRenamed(const QString& name, const QString& newName) {
    const std::u16string newTaskName = ToText(newName);
    if (document_->RenameTask(ToText(name), newTaskName)) {
        std::u16string shown = newTaskName;
        // When the new name ends in kTaskFileEnding, its last four characters are dropped before
        // the row is selected by name.
        if (shown.ends_with(platform::kTaskFileEnding) && shown.size() >= 5) {
            shown.resize(shown.size() - 4);
        }
        view_->OnUpdate();
        view_->SelectTask(shown);
    } else {
        // After a failed rename the tasks are read again, so the list shows the scheduler's real
        // names.
        document_->RefreshTasks();
        view_->OnUpdate();
    }
    updateCommands();
}

void bvSchedulerFrame::showSchedulerLog() {
    const std::optional<std::u16string> path = SchedulerLogPath();
    bvxFileUtilities files;
    // A log that no task start has written yet is not there to show.
    if (!path || !files.EntryExists(*path) || platform::OpenWithDesktop(*path) != 0) {
        QMessageBox box(QMessageBox::Warning, tr("Error"), FromText(kTextNoSchedulerLog),
                        QMessageBox::Ok, this);
        box.exec();
    }
}

void bvSchedulerFrame::toggleToolBar() {
    // Shows the tool bar when it is hidden and hides it otherwise; updateCommands then flips the
    // menu text.
    toolBar_->setVisible(toolBar_->isHidden());
    updateCommands();
}

void bvSchedulerFrame::showContextMenu(const QPoint& at) {
    bvReportViewControl& list = view_->List();
    const QModelIndex index = list.indexAt(at);
    // A click outside the rows, or on an empty list, opens no menu.
    if (!index.isValid() || view_->TaskCount() == 0) {
        return;
    }
    // The clicked row becomes the only selection, so the menu's commands act on it.
    list.SelectRows({index.row()});
    updateCommands();
    contextMenu_->popup(list.viewport()->mapToGlobal(at));
}

bvSchedulerFrame* ShowSchedulerWindow(QWidget* from) {
    FollowActiveProfileWindows();
    // Only a profile window passed in becomes the top profile window; any other widget leaves it
    // as it was.
    if (auto* profile = qobject_cast<bvMainFrame*>(from)) {
        TheTopProfileWindow() = profile;
    }
    if (!TheSchedulerWindow()) {
        // Built without a parent and destroyed on close, so at most one exists at a time.
        TheSchedulerWindow() = new bvSchedulerFrame;
    }
    TheSchedulerWindow()->updateCommands();
    TheSchedulerWindow()->show();
    BringToFront(TheSchedulerWindow());
    return TheSchedulerWindow();
}

bvSchedulerFrame* SchedulerWindow() {
    return TheSchedulerWindow();
}

std::u16string TopProfilePath() {
    if (!TheTopProfileWindow()) {
        // Before any activation was seen: the profile window opened last.
        for (QWidget* frame : Frames()) {
            if (auto* profile = qobject_cast<bvMainFrame*>(frame)) {
                TheTopProfileWindow() = profile;
            }
        }
    }
    // Empty when there is no profile window at all.
    return TheTopProfileWindow() ? TheTopProfileWindow()->path() : std::u16string();
}
