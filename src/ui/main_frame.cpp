#include "ui/main_frame.h"

#include "app/command_line.h"
#include "app/preferences.h"
#include "fs/file_utilities.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "ui/desktop_app.h"
#include "ui/destination_browser.h"
#include "ui/destination_check.h"
#include "ui/drive_test_dialog.h"
#include "ui/file_tree_model.h"
#include "ui/file_view.h"
#include "ui/option_pages.h"
#include "ui/preferences_dialog.h"
#include "ui/progress_window.h"
#include "ui/properties_dialog.h"
#include "ui/qt_text.h"
#include "ui/question_dialog.h"
#include "ui/report_dialog.h"
#include "ui/restore_tree_model.h"
#include "ui/scheduler_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Command numbers of the profile window.
enum : int {
    kCommandShowSummary = 33163,
    kCommandShowBoth = 33164,
    kCommandSwitchMode = 33165,
    kCommandRefresh = 33169,
    kCommandExpandFolder = 33171,
    kCommandCheckItem = 33172,
    kCommandProperties = 33173,
    kCommandToolBarShown = 33207,
    kCommandToolBarNoIcons = 33208,
    kCommandToolBarSmallIcons = 33209,
    kCommandToolBarLargeIcons = 33210,
    kCommandToolBarText = 33211,
    kCommandShowOptions = 33214,
    kCommandInsertFile = 33249,
    kCommandInsertFolder = 33250,
    kCommandExpandChecked = 33251,
    kCommandShowFiltered = 33253,
    kCommandShowOnlyChecked = 33261,
    kCommandProfileProperties = 33260,
    kCommandRefreshClear = 33264,
    kCommandStartBackup = 33266,
    kCommandStartRestore = 33267,
    kCommandUndo = 57643,
    kCommandRedo = 57644,
};

int& UntitledCount() {
    static int count = 0;
    return count;
}

void ShowMessage(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                 const QString& text) {
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("frameMessage"));
    box->open();
}

} // namespace

void NotifyFramesOfRunEnd(const bvxBackupProfile& run) {
    for (QWidget* window : Frames()) {
        auto* frame = qobject_cast<bvMainFrame*>(window);
        if (frame == nullptr) {
            continue;
        }
        const bvxBackupProfile& shown = frame->Profile();
        const bool same =
            shown.pathName.empty()
                ? run.pathName.empty() && platform::EqualsNoCase(shown.title, run.title)
                : platform::EqualsNoCase(shown.pathName, run.pathName);
        if (same) {
            QCoreApplication::postEvent(frame, new QEvent(bvMainFrame::RunEndedEvent()));
        }
    }
}

QEvent::Type bvMainFrame::RunEndedEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bvMainFrame::bvMainFrame(std::unique_ptr<bvxBackupProfile> profile) : profile_(std::move(profile)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    if (profile_->pathName.empty()) {
        untitledNumber_ = ++UntitledCount();
    }
    commands_.reserve(32);
    buildViews();
    buildMenus();
    connect(backupView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateInsertText(); });
    statusBar()->showMessage(tr("Ready"));
    applyDestination(true);
    updateCommandTexts();
    updateTitle();
    resize(980, 720);
    // The tree of the profile's direction is what a person edits first.
    (profile_->restoreDirection ? restoreView_ : backupView_)->setFocus();
    AddFrame(this);
}

bvMainFrame::~bvMainFrame() {
    RemoveFrame(this);
}

QAction* bvMainFrame::Command(int number) const {
    for (QAction* action : commands_) {
        if (action->data().toInt() == number) {
            return action;
        }
    }
    return nullptr;
}

void bvMainFrame::buildBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("copyAttributeBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 4, 4, 4);
    modeButton_ = new QPushButton(bar);
    modeButton_->setObjectName(QStringLiteral("modeButton"));
    labelButton_ = new QPushButton(bar);
    labelButton_->setObjectName(QStringLiteral("labelButton"));
    labelButton_->setFlat(true);
    labelButton_->setToolTip(tr("Browse for Destination"));
    destination_ = new QComboBox(bar);
    destination_->setObjectName(QStringLiteral("destinationBox"));
    destination_->setEditable(true);
    destination_->setInsertPolicy(QComboBox::NoInsert);
    // What is typed is the destination: no completion puts a recent one in
    // its place ("C:\" and Enter is the drive's root), and Enter matches a
    // recent one only by its exact spelling, since two folders may differ
    // only in case. The recent ones are in the box's list.
    destination_->setCompleter(nullptr);
    destination_->setMinimumWidth(destination_->fontMetrics().horizontalAdvance(u'M') * 25);
    destination_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    startBackup_ = new QPushButton(tr("Start Backup"), bar);
    startRestore_ = new QPushButton(tr("Start Restore"), bar);
    layout->addWidget(modeButton_);
    layout->addWidget(labelButton_);
    layout->addWidget(destination_, 1);
    layout->addWidget(startBackup_);
    layout->addWidget(startRestore_);
    connect(modeButton_, &QPushButton::clicked, this, &bvMainFrame::switchDirection);
    connect(labelButton_, &QPushButton::clicked, this, &bvMainFrame::browseDestination);
    connect(startBackup_, &QPushButton::clicked, this, &bvMainFrame::startBackup);
    connect(startRestore_, &QPushButton::clicked, this, &bvMainFrame::startRestore);
    connect(destination_, &QComboBox::activated, this, [this](int row) {
        if (fillingDestinations_) {
            return;
        }
        const QString path = destination_->itemData(row).toString();
        if (!path.isEmpty()) {
            destination_->setEditText(DestinationText(ToText(path)));
            applyDestination();
        }
    });
    connect(destination_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!fillingDestinations_) {
            applyDestination();
        }
    });
    auto* view = qobject_cast<QVBoxLayout*>(parent->layout());
    view->addWidget(bar);
}

void bvMainFrame::buildViews() {
    outer_ = new QSplitter(Qt::Vertical, this);
    outer_->setObjectName(QStringLiteral("outerSplitter"));
    attributeView_ = new QWidget(outer_);
    attributeView_->setObjectName(QStringLiteral("copyAttributeView"));
    auto* attributeLayout = new QVBoxLayout(attributeView_);
    attributeLayout->setContentsMargins(0, 0, 0, 0);
    buildBar(attributeView_);
    optionPanes_ = new bvCopyOptionsSubDialog(*profile_, attributeView_);
    attributeLayout->addWidget(optionPanes_, 1);
    connect(optionPanes_, &bvCopyOptionsSubDialog::aboutToChange, this,
            [this] { rememberForUndo(); });
    connect(optionPanes_, &bvCopyOptionsSubDialog::optionsChanged, this, [this](int hint) {
        if ((hint & 32) != 0) { // the target names changed
            restoreModel_->rebuild();
            backupModel_->refreshStatuses();
        }
        if ((hint & 64) != 0) { // what is selected changed: the statuses too
            selectionChanged_->start();
        }
        profileChanged();
    });
    // Typing a wildcard is one change for the trees, not one per key.
    selectionChanged_ = new QTimer(this);
    selectionChanged_->setSingleShot(true);
    selectionChanged_->setInterval(400);
    connect(selectionChanged_, &QTimer::timeout, this, [this] { refreshTrees(false); });
    inner_ = new QSplitter(Qt::Vertical, outer_);
    inner_->setObjectName(QStringLiteral("innerSplitter"));

    backupModel_ = new bvFileTreeModel(*profile_, this);
    backupView_ = new bvFileView(backupModel_, bvFileView::Side::Backup, inner_);
    backupView_->setObjectName(QStringLiteral("backupView"));
    // Widths from the texts the columns hold, so dates and headers show whole.
    const QFontMetrics metrics = fontMetrics();
    const int dateWidth = std::max(metrics.horizontalAdvance(tr("Modification Date")),
                                   metrics.horizontalAdvance(QStringLiteral("12/31/26 23:59:59"))) +
                          metrics.horizontalAdvance(u'M') * 2;
    const int sizeWidth = metrics.horizontalAdvance(QStringLiteral("9,999.99 M")) +
                          metrics.horizontalAdvance(u'M') * 2;
    backupView_->header()->resizeSection(bvFileTreeModel::NameColumn,
                                         metrics.horizontalAdvance(u'M') * 22);
    backupView_->header()->resizeSection(bvFileTreeModel::DestinationColumn,
                                         metrics.horizontalAdvance(u'M') * 16);
    backupView_->header()->resizeSection(bvFileTreeModel::SizeColumn, sizeWidth);
    backupView_->header()->resizeSection(bvFileTreeModel::DateColumn, dateWidth);
    connect(backupView_, &bvFileView::insertRequested, this, &bvMainFrame::insertItem);
    connect(backupModel_, &bvFileTreeModel::aboutToCheck, this, [this] { rememberForUndo(); });
    connect(backupModel_, &bvFileTreeModel::checkChanged, this, &bvMainFrame::backupChecked);
    // A new node is named in place; an edit ended without a name takes it
    // away again.
    backupView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(backupView_->itemDelegate(), &QAbstractItemDelegate::closeEditor, backupModel_,
            &bvFileTreeModel::cancelInsert, Qt::QueuedConnection);
    connect(backupModel_, &bvFileTreeModel::insertRefused, this, [this](const QString& message) {
        ShowMessage(this, QMessageBox::Critical, QStringLiteral("Brevanolith"), message);
    });
    connect(backupModel_, &bvFileTreeModel::nodeInserted, this,
            [this](const QModelIndex& index) { backupView_->setCurrentIndex(index); });
    connect(backupModel_, &bvFileTreeModel::folderFilled, this,
            [this](const QModelIndex& folder) { hideUnchecked(folder); });
    connect(backupModel_, &bvFileTreeModel::modelReset, this,
            [this] { hideUnchecked(QModelIndex()); });
    connect(backupModel_, &bvFileTreeModel::scanFailed, this,
            [this](const QString& path, const QString& text) {
                constexpr std::uint32_t kOk = 1;
                constexpr std::uint32_t kOkAndIgnore = 2048;
                constexpr int kError = 2;
                AskQuestion(
                    this, 0, kOk | kOkAndIgnore, kError, text,
                    [model = QPointer<bvFileTreeModel>(backupModel_), path](std::uint32_t answer) {
                        if (answer == kOkAndIgnore && model) {
                            model->ignoreError(path);
                        }
                    });
            });

    restoreModel_ = new bvRestoreTreeModel(*profile_, this);
    restoreView_ = new bvFileView(restoreModel_, bvFileView::Side::Restore, inner_);
    restoreView_->setObjectName(QStringLiteral("restoreView"));
    restoreView_->header()->resizeSection(bvRestoreTreeModel::NameColumn,
                                          metrics.horizontalAdvance(u'M') * 24);
    restoreView_->header()->resizeSection(bvRestoreTreeModel::DestinationColumn,
                                          metrics.horizontalAdvance(u'M') * 20);
    restoreView_->header()->resizeSection(bvRestoreTreeModel::SizeColumn, sizeWidth);
    restoreView_->header()->resizeSection(bvRestoreTreeModel::DateColumn, dateWidth);
    connect(restoreModel_, &bvRestoreTreeModel::aboutToCheck, this, [this] { rememberForUndo(); });
    connect(restoreModel_, &bvRestoreTreeModel::checkChanged, this, [this] { profileChanged(); });
    // The placeholder line reads across the columns.
    connect(restoreModel_, &QAbstractItemModel::modelReset, this, [this] {
        if (restoreModel_->rowCount() > 0 &&
            restoreModel_->nodeOf(restoreModel_->index(0, 0))->placeholder) {
            restoreView_->setFirstColumnSpanned(0, QModelIndex(), true);
        }
    });
    if (restoreModel_->rowCount() > 0 &&
        restoreModel_->nodeOf(restoreModel_->index(0, 0))->placeholder) {
        restoreView_->setFirstColumnSpanned(0, QModelIndex(), true);
    }

    summary_ = new QLabel(tr("< Summary View >"), inner_);
    summary_->setAlignment(Qt::AlignCenter);
    summary_->setObjectName(QStringLiteral("summaryView"));
    summary_->setVisible(thePreferences().showSummary != 0);
    for (QWidget* pane : {static_cast<QWidget*>(backupView_), static_cast<QWidget*>(restoreView_),
                          static_cast<QWidget*>(summary_)}) {
        pane->setMinimumHeight(40);
    }
    inner_->setSizes({1, 1, 1});
    outer_->setStretchFactor(0, 0);
    outer_->setStretchFactor(1, 1);
    setCentralWidget(outer_);
    // Expand the computer so a new user sees the drives straight away.
    backupView_->expand(backupModel_->index(0, 0));
}

void bvMainFrame::buildMenus() {
    auto command = [this](QMenu* menu, const QString& text, int number, auto slot,
                          const QKeySequence& keys = {}) {
        QAction* action = menu->addAction(text);
        action->setData(number);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
        }
        connect(action, &QAction::triggered, this, slot);
        commands_.push_back(action);
        return action;
    };

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New"), QKeySequence::New, [] { OpenNewProfileWindow(); });
    file->addAction(tr("&Open..."), QKeySequence::Open, [this] { OpenWithPrompt(this); });
    file->addAction(tr("&Close"), QKeySequence::Close, [this] { close(); });
    file->addSeparator();
    file->addAction(tr("&Save"), QKeySequence::Save, [this] { save(); });
    file->addAction(tr("Save &As..."), QKeySequence::SaveAs, [this] { saveAs(); });
    file->addAction(tr("Sa&ve All"), [] {
        for (QWidget* frame : Frames()) {
            if (auto* profile = qobject_cast<bvMainFrame*>(frame)) {
                if (profile->Profile().isModified() && !profile->save()) {
                    return;
                }
            }
        }
    });
    file->addSeparator();
    file->addAction(tr("&Import..."), [this] { importProfile(); });
    file->addAction(tr("Save as &Default..."), [this] { saveAsDefault(); });
    command(file, tr("P&roperties"), kCommandProfileProperties, [this] {
        if (!profile_->pathName.empty()) {
            ShowProperties(this, profile_->pathName);
        }
    });
    file->addSeparator();
    AddRecentFileMenus(file, this);
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence::Quit, [] { ExitApplication(); });

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    command(edit, tr("&Undo"), kCommandUndo, &bvMainFrame::undo, QKeySequence::Undo);
    command(edit, tr("&Redo"), kCommandRedo, &bvMainFrame::redo, QKeySequence::Redo);
    edit->addSeparator();
    command(edit, tr("&Insert Folder"), kCommandInsertFolder, [this] { insertItem(true); });
    command(edit, tr("Insert &File"), kCommandInsertFile, [this] { insertItem(false); });
    edit->addSeparator();
    command(edit, tr("&Preferences..."), kCommandPreferences, [this] { ShowPreferences(this); });

    QMenu* view = menuBar()->addMenu(tr("&View"));
    command(view, QString(), kCommandSwitchMode, &bvMainFrame::switchDirection);
    command(view, QString(), kCommandShowBoth, [this] {
        showBoth_ = !showBoth_;
        backupView_->setVisible(showBoth_ || !profile_->restoreDirection);
        restoreView_->setVisible(showBoth_ || profile_->restoreDirection);
        updateCommandTexts();
    });
    command(view, QString(), kCommandShowSummary, [this] {
        summary_->setVisible(!summary_->isVisible());
        thePreferences().showSummary = summary_->isVisible() ? 1 : 0;
        updateCommandTexts();
    });
    command(view, QString(), kCommandShowOptions, [this] {
        attributeView_->setVisible(!attributeView_->isVisible());
        updateCommandTexts();
    });
    view->addSeparator();
    command(
        view, tr("&Refresh Trees"), kCommandRefresh, [this] { refreshTrees(false); },
        QKeySequence::Refresh);
    command(view, tr("Refresh Trees && &Clear Errors"), kCommandRefreshClear,
            [this] { refreshTrees(true); });
    command(view, tr("E&xpand To All Checked"), kCommandExpandChecked,
            &bvMainFrame::expandToAllChecked);
    QAction* onlyChecked = command(view, tr("Show &Only Checked"), kCommandShowOnlyChecked, [this] {
        onlyChecked_ = !onlyChecked_;
        hideUnchecked(QModelIndex());
        updateCommandTexts();
    });
    onlyChecked->setCheckable(true);
    command(view, QString(), kCommandShowFiltered, [this] {
        backupModel_->setShowFilteredOnly(!backupModel_->showsFilteredOnly());
        refreshTrees(false);
        updateCommandTexts();
    });

    QMenu* actions = menuBar()->addMenu(tr("&Actions"));
    command(actions, tr("Start &Backup"), kCommandStartBackup, &bvMainFrame::startBackup);
    command(actions, tr("Start &Restore"), kCommandStartRestore, &bvMainFrame::startRestore);
    command(actions, tr("Re&port..."), 33246, [this] { ShowReportDialog(this); });
    actions->addSeparator();
    actions->addAction(tr("&History..."), [] { ShowHistoryWindow(); });
    command(actions, tr("&Schedule..."), 32786, [this] { ShowSchedulerWindow(this); });
    actions->addAction(tr("&Log..."), [this] {
        const std::u16string log = profile_->logFilePath();
        OpenDocumentWindow(log);
    });
    command(actions, tr("&Drive Test..."), 33272, [this] { ShowDriveTestDialog(this); });
    AddWindowMenu(menuBar());
    QMenu* window = menuBar()->actions().constLast()->menu();
    QMenu* toolBarLook = (window != nullptr ? window : view)->addMenu(tr("&Tool Bar"));
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About Brevanolith"), [this] {
        QMessageBox::about(this, tr("About Brevanolith"),
                           tr("Brevanolith %1\nFile backup and restore.")
                               .arg(QStringLiteral(BREVANOLITH_VERSION_TEXT)));
    });

    QToolBar* tools = addToolBar(tr("Standard"));
    tools->setObjectName(QStringLiteral("toolBar"));
    tools->addAction(style()->standardIcon(QStyle::SP_FileIcon), tr("New"),
                     [] { OpenNewProfileWindow(); });
    tools->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), tr("Open"),
                     [this] { OpenWithPrompt(this); });
    tools->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), tr("Save"),
                     [this] { save(); });
    tools->addSeparator();
    tools->addAction(style()->standardIcon(QStyle::SP_BrowserReload), tr("Refresh Trees"),
                     [this] { refreshTrees(false); });
    tools->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("Undo"), [this] { undo(); });
    tools->addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("Redo"),
                     [this] { redo(); });
    // The looks of the tool bar (Window > Tool Bar), kept for every window.
    toolBar_ = tools;
    command(toolBarLook, QString(), kCommandToolBarShown,
            [this] { setToolBarLook(ToolBarShown, toolBar_->isHidden() ? 1 : 0); });
    toolBarLook->addSeparator();
    const std::pair<QString, int> sizes[] = {
        {tr("&No Icons"), kCommandToolBarNoIcons},
        {tr("&Small Icons"), kCommandToolBarSmallIcons},
        {tr("&Large Icons"), kCommandToolBarLargeIcons},
    };
    for (int size = 0; size < 3; ++size) {
        QAction* action = command(toolBarLook, sizes[size].first, sizes[size].second,
                                  [this, size] { setToolBarLook(ToolBarIconSize, size); });
        action->setCheckable(true);
    }
    toolBarLook->addSeparator();
    command(toolBarLook, tr("Show &Text"), kCommandToolBarText, [this] {
        setToolBarLook(ToolBarText, ToolBarLook(ToolBarText) != 0 ? 0 : 1);
    })->setCheckable(true);
    applyToolBarLook();
}

namespace {

// Where the tool bar's look is kept, as the other windows keep their bands.
constexpr char16_t kBandSection[] = u"BandPosition.bvMainFrame.59392";
constexpr const char16_t* kLookEntries[] = {u"bp.Item.0.Style", u"bp.Item.0.IconSize",
                                            u"bp.Item.0.TextVisible"};
constexpr int kLookDefaults[] = {1, 1, 1};

} // namespace

int bvMainFrame::ToolBarLook(ToolBarSetting setting) {
    return platform::GetProfileInt(kBandSection, kLookEntries[setting], kLookDefaults[setting]);
}

void bvMainFrame::setToolBarLook(ToolBarSetting setting, int value) {
    platform::WriteProfileInt(kBandSection, u"bp.Present", 1);
    platform::WriteProfileInt(kBandSection, kLookEntries[setting], value);
    for (QWidget* frame : Frames()) {
        if (auto* profile = qobject_cast<bvMainFrame*>(frame)) {
            profile->applyToolBarLook();
        }
    }
}

void bvMainFrame::applyToolBarLook() {
    const bool shown = ToolBarLook(ToolBarShown) != 0;
    const int size = ToolBarLook(ToolBarIconSize);
    const bool text = ToolBarLook(ToolBarText) != 0;
    toolBar_->setVisible(shown);
    const int extent =
        style()->pixelMetric(size == 2 ? QStyle::PM_LargeIconSize : QStyle::PM_SmallIconSize);
    toolBar_->setIconSize(QSize(extent, extent));
    // Without icons the text is all a button has.
    toolBar_->setToolButtonStyle(size == 0 ? Qt::ToolButtonTextOnly
                                 : text    ? Qt::ToolButtonTextBesideIcon
                                           : Qt::ToolButtonIconOnly);
    if (QAction* action = Command(kCommandToolBarShown)) {
        action->setText(shown ? tr("&Hide Tool Bar") : tr("&Show Tool Bar"));
    }
    const int sizeCommands[] = {kCommandToolBarNoIcons, kCommandToolBarSmallIcons,
                                kCommandToolBarLargeIcons};
    for (int i = 0; i < 3; ++i) {
        if (QAction* action = Command(sizeCommands[i])) {
            action->setChecked(i == size);
        }
    }
    if (QAction* action = Command(kCommandToolBarText)) {
        action->setChecked(text);
        action->setEnabled(size != 0);
    }
}

void bvMainFrame::hideUnchecked(const QModelIndex& folder) {
    // Hides, or shows again, the loaded rows below the folder that hold
    // nothing to back up.
    std::vector<QModelIndex> stack{folder};
    while (!stack.empty()) {
        const QModelIndex parent = stack.back();
        stack.pop_back();
        const int rows = backupModel_->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex child = backupModel_->index(row, 0, parent);
            const int state = backupModel_->checkState(child);
            const bool shown = !onlyChecked_ || bvCheck::IsIncluded(state) ||
                               state == bvCheck::SomethingBelow ||
                               state == bvCheck::NoBoxSomethingBelow;
            backupView_->setRowHidden(row, parent, !shown);
            if (shown && backupModel_->rowCount(child) > 0) {
                stack.push_back(child);
            }
        }
    }
}

void bvMainFrame::updateInsertText() {
    // The Edit menu's entry is named after what it would insert.
    QAction* folder = Command(kCommandInsertFolder);
    QAction* file = Command(kCommandInsertFile);
    if (folder == nullptr || file == nullptr) {
        return;
    }
    QModelIndex at = backupView_->currentIndex().siblingAtColumn(0);
    const bvFileTreeNode* node = at.isValid() ? backupModel_->nodeOf(at) : nullptr;
    if (node != nullptr && !node->IsContainer()) {
        node = node->parent;
    }
    const bvFileNodeKind kind = node != nullptr ? node->kind : bvFileNodeKind::ComputerRoot;
    file->setVisible(true);
    switch (kind) {
    case bvFileNodeKind::ComputerRoot:
        folder->setText(tr("&Insert Drive"));
        file->setVisible(false);
        break;
    case bvFileNodeKind::NetworkRoot:
        folder->setText(tr("Insert &Workgroup or Domain"));
        file->setVisible(false);
        break;
    case bvFileNodeKind::Group:
        folder->setText(tr("Insert &Network Computer"));
        file->setVisible(false);
        break;
    case bvFileNodeKind::Computer:
        folder->setText(tr("Insert Network &Share"));
        file->setVisible(false);
        break;
    default:
        folder->setText(tr("&Insert Folder"));
        break;
    }
}

void bvMainFrame::updateCommandTexts() {
    const bool restore = profile_->restoreDirection;
    updateInsertText();
    if (QAction* action = Command(kCommandShowOnlyChecked)) {
        action->setChecked(onlyChecked_);
    }
    if (QAction* action = Command(kCommandShowFiltered)) {
        action->setText(backupModel_->showsFilteredOnly() ? tr("Show All &Files")
                                                          : tr("Show F&iltered Files Only"));
    }
    if (QAction* action = Command(kCommandProfileProperties)) {
        action->setEnabled(!profile_->pathName.empty());
    }
    if (QAction* action = Command(kCommandSwitchMode)) {
        action->setText(restore ? tr("Show Backup &Mode") : tr("Show Restore &Mode"));
    }
    if (QAction* action = Command(kCommandShowBoth)) {
        const bool both = backupView_->isVisibleTo(this) && restoreView_->isVisibleTo(this);
        action->setText(
            both ? (restore ? tr("Show Restore &Files Only") : tr("Show Backup &Files Only"))
                 : tr("Show Both Backup and Restore &Files"));
    }
    if (QAction* action = Command(kCommandShowSummary)) {
        action->setText(summary_->isVisibleTo(this) ? tr("Hide Profile &Summary")
                                                    : tr("Show Profile &Summary"));
    }
    if (QAction* action = Command(kCommandShowOptions)) {
        action->setText(attributeView_->isVisibleTo(this) ? tr("&Hide Options")
                                                          : tr("S&how Options"));
    }
    if (QAction* action = Command(kCommandUndo)) {
        action->setEnabled(canUndo());
    }
    if (QAction* action = Command(kCommandRedo)) {
        action->setEnabled(canRedo());
    }
    modeButton_->setText(restore ? tr("Restore Mode") : tr("Backup Mode"));
    labelButton_->setText(restore ? tr("Restore From:") : tr("Backup To:"));
}

void bvMainFrame::updateTitle() {
    QString name;
    if (profile_->pathName.empty()) {
        name = tr("Untitled%1").arg(untitledNumber_);
    } else {
        name = FromText(profile_->pathName).section(u'\\', -1);
    }
    profile_->title = ToText(name);
    setWindowTitle(tr("%1 - Brevanolith").arg(name) + QStringLiteral("[*]"));
    setWindowModified(profile_->isModified());
}

void bvMainFrame::profileChanged() {
    optionPanes_->load();
    updateTitle();
    updateCommandTexts();
}

void bvMainFrame::rememberForUndo() {
    auto copy = std::make_unique<bvxBackupProfile>();
    copy->copyAllFrom(*profile_);
    undo_.push_back(std::move(copy));
    redo_.clear();
}

void bvMainFrame::undo() {
    stepBack(undo_, redo_);
}

void bvMainFrame::redo() {
    stepBack(redo_, undo_);
}

// Undo and Redo are the same step: the profile as it stands goes onto one
// stack and takes the newest state of the other.
void bvMainFrame::stepBack(std::vector<std::unique_ptr<bvxBackupProfile>>& from,
                           std::vector<std::unique_ptr<bvxBackupProfile>>& to) {
    if (from.empty()) {
        return;
    }
    auto current = std::make_unique<bvxBackupProfile>();
    current->copyAllFrom(*profile_);
    to.push_back(std::move(current));
    profile_->copyAllFrom(*from.back());
    from.pop_back();
    applyDestination(true);
    refreshTrees();
    profileChanged();
}

// After a click in the backup tree recorded its change (the undo copy was
// taken before): the restore tree follows the lists, and the notices of the
// click are shown.
void bvMainFrame::backupChecked(const QString& path, int state, bool) {
    if (onlyChecked_) {
        QTimer::singleShot(0, this, [this] { hideUnchecked(QModelIndex()); });
    }
    restoreModel_->update();
    if (state == bvCheck::IncludedByParent && path.contains(u'$')) {
        const qsizetype dollar = path.indexOf(u'$');
        if (dollar + 2 < path.size() && path[dollar + 2] == u'@') {
            ShowMessage(this, QMessageBox::Warning, QStringLiteral("Brevanolith"),
                        tr("The parent folder is an admin share and should not be checked when "
                           "selecting a Restore Point folder.\n\nIf the parent folder is checked "
                           "then the backup will be from the local drive and not from the "
                           "Restore Point.\n\nIf this is not what you want, then uncheck the "
                           "parent folder and only check Restore Point folder(s)."));
        }
    }
    // Once while the program runs.
    static bool networkNoticeShown = false;
    if (state == bvCheck::Included && path.startsWith(QStringLiteral("\\\\")) &&
        !networkNoticeShown && profile_->otmOptions.UseOTM &&
        thePreferences().warnOpenFileNetworkCopy != 0) {
        networkNoticeShown = true;
        (new bvWarnOpenFileNetworkCopyDialog(this))->open();
    }
    profileChanged();
}

void bvMainFrame::fillDestinationList() {
    fillingDestinations_ = true;
    const QString text = destination_->currentText();
    destination_->clear();
    const auto& recent = thePreferences().destinations();
    if (recent.empty()) {
        destination_->addItem(tr(" < No previous destination paths. >"));
    }
    for (const bvRecentDestination& entry : recent) {
        const QString path = FromText(entry.path);
        destination_->addItem(entry.displayName.empty() ? path : FromText(entry.displayName), path);
    }
    destination_->setEditText(text);
    fillingDestinations_ = false;
}

bool bvMainFrame::applyDestination(bool refreshOnly) {
    QString text;
    if (refreshOnly) {
        text = profile_->targets.empty() ? QString() : DestinationText(profile_->targets.front());
        fillingDestinations_ = true;
        destination_->setEditText(text);
        fillingDestinations_ = false;
    } else {
        text = destination_->currentText().trimmed();
        if (const bvRecentDestination* known = thePreferences().findDestination(ToText(text));
            known != nullptr && platform::EqualsNoCase(known->displayName, ToText(text))) {
            text = FromText(known->path);
        }
    }
    std::u16string checked;
    if (const QString refusal = CheckDestination(ToText(text), checked); !refusal.isEmpty()) {
        if (!refreshOnly) {
            auto* box = new QMessageBox(QMessageBox::Critical, DestinationErrorCaption(), refusal,
                                        QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setObjectName(QStringLiteral("destinationError"));
            box->open();
        }
        return false;
    }
    if (!checked.empty()) {
        thePreferences().rememberDestination(checked);
    }
    fillingDestinations_ = true;
    destination_->setEditText(DestinationText(checked));
    fillingDestinations_ = false;
    fillDestinationList();
    if (refreshOnly) {
        return true;
    }
    const std::u16string before =
        profile_->targets.empty() ? std::u16string() : profile_->targets.front();
    if (before == checked) {
        return true;
    }
    rememberForUndo();
    if (checked.empty()) {
        profile_->targets.clear();
    } else {
        profile_->setTarget(checked);
    }
    restoreModel_->rebuild();
    backupModel_->refreshStatuses();
    backupView_->viewport()->update();
    profileChanged();
    return true;
}

void bvMainFrame::browseDestination() {
    auto* dialog = new bvDestinationBrowser(this, destination_->currentText());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const std::u16string folder = dialog->SelectedFolder();
        if (!folder.empty()) {
            destination_->setEditText(FromText(folder));
            applyDestination();
        }
    });
    dialog->open();
}

void bvMainFrame::switchDirection() {
    rememberForUndo();
    profile_->selectDirection(!profile_->restoreDirection);
    // The other direction selects files by its own options, and the disk
    // may have changed since the trees were listed: they show what a run in
    // the new direction would take, from fresh listings.
    refreshTrees(false);
    if (!showBoth_) {
        backupView_->setVisible(!profile_->restoreDirection);
        restoreView_->setVisible(profile_->restoreDirection);
    }
    (profile_->restoreDirection ? restoreView_ : backupView_)->setFocus();
    profileChanged();
}

void bvMainFrame::startBackup() {
    if (profile_->restoreDirection) {
        switchDirection();
    }
    if (profile_->restoreDirection) {
        QApplication::beep();
        return;
    }
    startRun(false);
}

void bvMainFrame::startRestore() {
    const auto& chosen = profile_->restoreItems.items();
    if (std::none_of(chosen.begin(), chosen.end(),
                     [](const bvxFileItem& item) { return !item.excluded(); })) {
        // A run would only end saying so: the user is shown where to choose.
        if (!profile_->restoreDirection) {
            switchDirection();
        }
        restoreView_->setVisible(true);
        restoreView_->setFocus();
        auto* box = new QMessageBox(
            QMessageBox::Information, QStringLiteral("Brevanolith"),
            tr("Nothing is selected for restore in this profile.\n\nCheck what to bring back in "
               "the restore tree (the lower tree, whose first column is \"Backup Copy\"), then "
               "start the restore again."),
            QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("nothingToRestore"));
        box->open();
        return;
    }
    auto go = [this] {
        if (!profile_->restoreDirection) {
            switchDirection();
        }
        if (!profile_->restoreDirection) {
            QApplication::beep();
            return;
        }
        startRun(true);
    };
    if (thePreferences().warnBeforeRestore == 0) {
        go();
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Warning, tr("Restore?"),
                        tr("Do you really want to start a restore?"), QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("warnRestore"));
    QPushButton* restore = box->addButton(tr("&Restore"), QMessageBox::AcceptRole);
    box->addButton(tr("&Cancel"), QMessageBox::RejectRole);
    auto* never = new QCheckBox(tr("&Never show this warning again."), box);
    box->setCheckBox(never);
    QApplication::beep();
    connect(box, &QMessageBox::finished, this, [box, restore, never, go] {
        if (box->clickedButton() != restore) {
            return;
        }
        if (never->isChecked()) {
            thePreferences().warnBeforeRestore = 0;
        }
        go();
    });
    box->open();
}

void bvMainFrame::startRun(bool restore) {
    // The run takes the window's profile as it is; saving is only offered.
    if (profile_->isModified()) {
        const QMessageBox::StandardButton answer =
            QMessageBox::question(this, QStringLiteral("Brevanolith"),
                                  tr("Save changes to %1?").arg(FromText(profile_->title)),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !save())) {
            return;
        }
    }
    profile_->runMode = bvxBackupProfile::RunCopy;
    profile_->startedFromCommandLine = false;
    bvProgressWindow* window = RunInProgressWindow(*profile_);
    profile_->runMode = bvxBackupProfile::RunNone;
    if (window == nullptr) {
        ShowMessage(this, QMessageBox::Critical, tr("Brevanolith - Error"),
                    tr("Brevanolith can't initialize and run."));
        return;
    }
    statusBar()->showMessage(restore ? tr("Restore running...") : tr("Backup running..."));
    // The window's profile may be edited or closed while the run goes on:
    // the frames to tell are found by the run's own path and title.
    auto run = std::make_shared<bvxBackupProfile>();
    run->pathName = profile_->pathName;
    run->title = profile_->title;
    connect(window->Dialog(), &bvProgressDialog::runEnded, this,
            [run] { NotifyFramesOfRunEnd(*run); });
}

bool bvMainFrame::IsUntouched() {
    return profile_->pathName.empty() && !profile_->isModified() && undo_.empty();
}

void bvMainFrame::takeOver(std::unique_ptr<bvxBackupProfile> read) {
    // The views keep the profile object they were made for: it takes the
    // read profile's contents.
    profile_->copyAllFrom(*read);
    profile_->savedCopy = std::move(read->savedCopy);
    profile_->modifiedFlag = read->modifiedFlag;
    untitledNumber_ = 0;
    undo_.clear();
    redo_.clear();
    applyDestination(true);
    refreshTrees();
    profileChanged();
}

void bvMainFrame::markRunEnded() {
    runEnded_ = true;
    statusBar()->showMessage(tr("Ready"));
    // A window already in front gets no activation to wait for.
    if (isActiveWindow()) {
        runEnded_ = false;
        refreshTrees(true);
    }
}

bool bvMainFrame::event(QEvent* event) {
    if (event->type() == RunEndedEvent()) {
        markRunEnded();
        return true;
    }
    return QMainWindow::event(event);
}

void bvMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && runEnded_) {
        runEnded_ = false;
        refreshTrees(true);
    }
}

void bvMainFrame::refreshTrees(bool clearErrors) {
    // What is open, selected and at the top stays so, in both trees (their
    // views remember it as the models reset).
    backupModel_->rebuild(clearErrors);
    restoreModel_->rebuild();
}

void bvMainFrame::expandToAllChecked() {
    QSet<QString> seek;
    const QStringList folders = backupModel_->foldersToChecked(seek);
    backupView_->openFolders(folders, seek);
    restoreView_->openFolders(restoreModel_->foldersToChecked());
}

void bvMainFrame::insertItem(bool folder) {
    QModelIndex parent = backupView_->currentIndex().siblingAtColumn(0);
    if (!parent.isValid()) {
        parent = backupModel_->index(0, 0);
    }
    if (!backupModel_->nodeOf(parent)->IsContainer()) {
        parent = parent.parent();
    }
    backupView_->expand(parent);
    const QModelIndex added = backupModel_->beginInsert(parent, folder);
    if (!added.isValid()) {
        return;
    }
    backupView_->setCurrentIndex(added);
    backupView_->scrollTo(added);
    backupView_->edit(added);
}

bool bvMainFrame::saveTo(const std::u16string& path) {
    const bool wasNew = profile_->pathName.empty();
    if (!profile_->saveDocument(path)) {
        while (auto error = profile_->takeFirstError()) {
            ShowMessage(this, QMessageBox::Critical, tr("Brevanolith - Error"),
                        FromText(error->message));
        }
        return false;
    }
    profile_->pathName = path;
    if (wasNew) {
        untitledNumber_ = 0;
    }
    RememberRecentFile(path);
    profileChanged();
    return true;
}

bool bvMainFrame::save() {
    if (profile_->pathName.empty()) {
        return saveAs();
    }
    return saveTo(profile_->pathName);
}

bool bvMainFrame::saveAs() {
    const QString file = QFileDialog::getSaveFileName(
        this, tr("Save As"), FromText(profile_->title) + QStringLiteral(".bu"),
        tr("Backup Profile (*.bu)"));
    if (file.isEmpty()) {
        return false;
    }
    QString host = file;
    if (!host.endsWith(QStringLiteral(".bu"), Qt::CaseInsensitive)) {
        host += QStringLiteral(".bu");
    }
    return saveTo(ProgramPathOfArgument(host.toStdString()));
}

void bvMainFrame::importProfile() {
    auto* dialog =
        new QFileDialog(this, tr("Import Profile"), QString(), tr("Backup Profile (*.bu)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        bvxBackupProfile other;
        other.newDocument();
        if (!other.openDocument(ProgramPathOfArgument(file.toStdString()))) {
            while (auto error = other.takeFirstError()) {
                ShowMessage(this, QMessageBox::Critical, tr("Brevanolith - Error"),
                            FromText(error->message));
            }
            return;
        }
        rememberForUndo();
        profile_->copySettingsFrom(other);
        profile_->clearErrors();
        refreshTrees();
        profileChanged();
    });
    dialog->open();
}

void bvMainFrame::saveAsDefault() {
    auto* box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Brevanolith"),
        tr("Do you want the settings of this profile to be the defaults of new profiles?"),
        QMessageBox::Yes | QMessageBox::No, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this](int answer) {
        if (answer == QMessageBox::Yes && profile_->saveAsDefaults() != 0) {
            ShowMessage(this, QMessageBox::Critical, tr("Brevanolith - Error"),
                        tr("The defaults could not be saved."));
        }
    });
    box->open();
}

void bvMainFrame::closeEvent(QCloseEvent* event) {
    if (profile_->isModified()) {
        const QMessageBox::StandardButton answer =
            QMessageBox::question(this, QStringLiteral("Brevanolith"),
                                  tr("Save changes to %1?").arg(FromText(profile_->title)),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !save())) {
            event->ignore();
            return;
        }
    }
    // A closed window no longer stands for its file, even before it is gone.
    RemoveFrame(this);
    event->accept();
}

void bvMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void bvMainFrame::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            OpenDocumentWindow(ProgramPathOfArgument(url.toLocalFile().toStdString()));
        }
    }
}
