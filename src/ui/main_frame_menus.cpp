// The profile window's commands: its menus and tool bar, the tool bar's
// look shared by every profile window, and the commands' texts that follow
// the window's state.
#include "app/preferences.h"
#include "platform/registry/registry.h"
#include "ui/desktop_app.h"
#include "ui/drive_test_dialog.h"
#include "ui/file_tree_model.h"
#include "ui/file_view.h"
#include "ui/main_frame.h"
#include "ui/main_frame_detail.h"
#include "ui/preferences_dialog.h"
#include "ui/properties_dialog.h"
#include "ui/report_dialog.h"
#include "ui/scheduler_window.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <utility>

using namespace main_frame_detail;

namespace {

// Where the tool bar's look is kept, as the other windows keep their bands.
constexpr char16_t kBandSection[] = u"BandPosition.bvMainFrame.59392";
// Indexed by ToolBarSetting, so the order must stay Shown, IconSize, Text, the same as the enum.
constexpr const char16_t* kLookEntries[] = {u"bp.Item.0.Style", u"bp.Item.0.IconSize",
                                            u"bp.Item.0.TextVisible"};
// By default the tool bar is shown with small icons and text beside them.
constexpr int kLookDefaults[] = {1, 1, 1};

} // namespace

// The number goes into the action's data so that command() can find the action again. Entries
// added with a plain addAction cannot be found that way and get no state updates from
// updateCommandTexts or applyToolBarLook.
QAction* bvMainFrame::addCommand(QMenu* menu, const QString& text, int number,
                                 const std::function<void()>& slot, const QKeySequence& keys) {
    QAction* action = menu->addAction(text);
    action->setData(number);
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
    }
    connect(action, &QAction::triggered, this, slot);
    commands_.push_back(action);
    return action;
}

void bvMainFrame::buildMenus() {
    buildFileMenu();
    buildEditMenu();
    QMenu* view = buildViewMenu();
    buildActionsMenu();
    AddWindowMenu(menuBar());
    // The Tool Bar submenu goes into the menu that AddWindowMenu left last in the bar, or into
    // View when that last entry is not a menu. Help is added only afterwards, so that it is not
    // the last entry found.
    QMenu* window = menuBar()->actions().constLast()->menu();
    QMenu* toolBarLook = (window != nullptr ? window : view)->addMenu(tr("&Tool Bar"));
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About Brevanolith"), [this] {
        QMessageBox::about(this, tr("About Brevanolith"),
                           tr("Brevanolith %1\nFile backup and restore.")
                               .arg(QStringLiteral(BREVANOLITH_VERSION_TEXT)));
    });
    // Built last, because it fills the looks menu found above.
    buildToolBar(toolBarLook);
}

void bvMainFrame::buildFileMenu() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New"), QKeySequence::New, [] { OpenNewProfileWindow(); });
    file->addAction(tr("&Open..."), QKeySequence::Open, [this] { OpenWithPrompt(this); });
    file->addAction(tr("&Close"), QKeySequence::Close, [this] { close(); });
    file->addSeparator();
    file->addAction(tr("&Save"), QKeySequence::Save, [this] { save(); });
    file->addAction(tr("Save &As..."), QKeySequence::SaveAs, [this] { saveAs(); });
    // Save All skips unmodified profiles and stops at the first save that fails or is cancelled,
    // leaving the later windows unsaved.
    file->addAction(tr("Sa&ve All"), [] {
        for (QWidget* frame : Frames()) {
            if (auto* profile = qobject_cast<bvMainFrame*>(frame)) {
                if (profile->profile().isModified() && !profile->save()) {
                    return;
                }
            }
        }
    });
    file->addSeparator();
    file->addAction(tr("&Import..."), [this] { importProfile(); });
    file->addAction(tr("Save as &Default..."), [this] { saveAsDefault(); });
    addCommand(file, tr("P&roperties"), kCommandProfileProperties, [this] {
        // updateCommandTexts also disables this command for an unsaved profile.
        if (!profile_->pathName.empty()) {
            ShowProperties(this, profile_->pathName);
        }
    });
    file->addSeparator();
    AddRecentFileMenus(file, this);
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence::Quit, [] { ExitApplication(); });
}

void bvMainFrame::buildEditMenu() {
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    addCommand(
        edit, tr("&Undo"), kCommandUndo, [this] { undo(); }, QKeySequence::Undo);
    addCommand(
        edit, tr("&Redo"), kCommandRedo, [this] { redo(); }, QKeySequence::Redo);
    edit->addSeparator();
    addCommand(edit, tr("&Insert Folder"), kCommandInsertFolder, [this] { insertItem(true); });
    addCommand(edit, tr("Insert &File"), kCommandInsertFile, [this] { insertItem(false); });
    edit->addSeparator();
    addCommand(edit, tr("&Preferences..."), kCommandPreferences, [this] { ShowPreferences(this); });
}

QMenu* bvMainFrame::buildViewMenu() {
    QMenu* view = menuBar()->addMenu(tr("&View"));
    // Commands with empty texts get their words from updateCommandTexts, which the constructor
    // runs after the menus are built.
    addCommand(view, QString(), kCommandSwitchMode, [this] { switchDirection(); });
    addCommand(view, QString(), kCommandShowBoth, [this] {
        showBoth_ = !showBoth_;
        // With Show Both off, only the tree of the profile's current direction stays visible.
        backupView_->setVisible(showBoth_ || !profile_->restoreDirection);
        restoreView_->setVisible(showBoth_ || profile_->restoreDirection);
        updateCommandTexts();
    });
    addCommand(view, QString(), kCommandShowSummary, [this] {
        summary_->setVisible(!summary_->isVisible());
        // Only the summary's visibility is stored in the preferences; the options pane's is not.
        thePreferences().showSummary = summary_->isVisible() ? 1 : 0;
        updateCommandTexts();
    });
    addCommand(view, QString(), kCommandShowOptions, [this] {
        attributeView_->setVisible(!attributeView_->isVisible());
        updateCommandTexts();
    });
    view->addSeparator();
    addCommand(
        view, tr("&Refresh Trees"), kCommandRefresh, [this] { refreshTrees(false); },
        QKeySequence::Refresh);
    addCommand(view, tr("Refresh Trees && &Clear Errors"), kCommandRefreshClear,
               [this] { refreshTrees(true); });
    addCommand(view, tr("E&xpand To All Checked"), kCommandExpandChecked,
               [this] { expandToAllChecked(); });
    addCommand(view, tr("Show &Only Checked"), kCommandShowOnlyChecked, [this] {
        onlyChecked_ = !onlyChecked_;
        // An invalid index stands for the top of the tree.
        hideUnchecked(QModelIndex());
        updateCommandTexts();
    })->setCheckable(true);
    addCommand(view, QString(), kCommandShowFiltered, [this] {
        backupModel_->setShowFilteredOnly(!backupModel_->showsFilteredOnly());
        refreshTrees(false);
        updateCommandTexts();
    });
    return view;
}

void bvMainFrame::buildActionsMenu() {
    QMenu* actions = menuBar()->addMenu(tr("&Actions"));
    addCommand(actions, tr("Start &Backup"), kCommandStartBackup, [this] { startBackup(); });
    addCommand(actions, tr("Start &Restore"), kCommandStartRestore, [this] { startRestore(); });
    addCommand(actions, tr("Re&port..."), kCommandReport, [this] { ShowReportDialog(this); });
    addCommand(actions, tr("&Verify Backup\u2026"), kCommandVerifyBackup,
               [this] { verifyBackup(); });
    addCommand(actions, tr("Restore Versi&on\u2026"), kCommandRestoreVersion,
               [this] { restoreVersion(restoreView_->currentIndex()); });
    actions->addSeparator();
    actions->addAction(tr("&History..."), [] { ShowHistoryWindow(); });
    addCommand(actions, tr("&Schedule..."), kCommandSchedule,
               [this] { ShowSchedulerWindow(this); });
    actions->addAction(tr("&Log..."), [this] {
        const std::u16string log = profile_->logFilePath();
        OpenDocumentWindow(log);
    });
    addCommand(actions, tr("&Drive Test..."), kCommandDriveTest,
               [this] { ShowDriveTestDialog(this); });
}

// The tool bar, and its looks in the menu given (Window > Tool Bar), kept for
// every window.
void bvMainFrame::buildToolBar(QMenu* looks) {
    // The tool bar's buttons are plain actions, not numbered commands.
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
    toolBar_ = tools;
    addCommand(looks, QString(), kCommandToolBarShown,
               [this] { setToolBarLook(ToolBarShown, toolBar_->isHidden() ? 1 : 0); });
    looks->addSeparator();
    const std::pair<QString, int> sizes[] = {
        {tr("&No Icons"), kCommandToolBarNoIcons},
        {tr("&Small Icons"), kCommandToolBarSmallIcons},
        {tr("&Large Icons"), kCommandToolBarLargeIcons},
    };
    // The loop index is also the stored icon size: 0 none, 1 small, 2 large.
    for (int size = 0; size < 3; ++size) {
        QAction* action = addCommand(looks, sizes[size].first, sizes[size].second,
                                     [this, size] { setToolBarLook(ToolBarIconSize, size); });
        action->setCheckable(true);
    }
    looks->addSeparator();
    addCommand(looks, tr("Show &Text"), kCommandToolBarText, [this] {
        // Flips the stored setting, not the button style; at size 0 applyToolBarLook disables this
        // command.
        setToolBarLook(ToolBarText, toolBarLook(ToolBarText) != 0 ? 0 : 1);
    })->setCheckable(true);
    // Runs after toolBar_ is set and the look commands exist, because it shows the stored look and
    // sets their checks.
    applyToolBarLook();
}

int bvMainFrame::toolBarLook(ToolBarSetting setting) {
    // A stored integer, with the setting's default when nothing is stored.
    return platform::GetProfileInt(kBandSection, kLookEntries[setting], kLookDefaults[setting]);
}

void bvMainFrame::setToolBarLook(ToolBarSetting setting, int value) {
    // Every write also sets "bp.Present" to 1, and then every profile window reapplies the look,
    // so all of them stay alike.
    platform::WriteProfileInt(kBandSection, u"bp.Present", 1);
    platform::WriteProfileInt(kBandSection, kLookEntries[setting], value);
    for (QWidget* frame : Frames()) {
        if (auto* profile = qobject_cast<bvMainFrame*>(frame)) {
            profile->applyToolBarLook();
        }
    }
}

void bvMainFrame::applyToolBarLook() {
    const bool shown = toolBarLook(ToolBarShown) != 0;
    const int size = toolBarLook(ToolBarIconSize);
    const bool text = toolBarLook(ToolBarText) != 0;
    toolBar_->setVisible(shown);
    const int extent =
        style()->pixelMetric(size == 2 ? QStyle::PM_LargeIconSize : QStyle::PM_SmallIconSize);
    toolBar_->setIconSize(QSize(extent, extent));
    // Without icons the text is all a button has.
    toolBar_->setToolButtonStyle(size == 0 ? Qt::ToolButtonTextOnly
                                 : text    ? Qt::ToolButtonTextBesideIcon
                                           : Qt::ToolButtonIconOnly);
    if (QAction* action = command(kCommandToolBarShown)) {
        action->setText(shown ? tr("&Hide Tool Bar") : tr("&Show Tool Bar"));
    }
    const int sizeCommands[] = {kCommandToolBarNoIcons, kCommandToolBarSmallIcons,
                                kCommandToolBarLargeIcons};
    for (int i = 0; i < 3; ++i) {
        if (QAction* action = command(sizeCommands[i])) {
            action->setChecked(i == size);
        }
    }
    if (QAction* action = command(kCommandToolBarText)) {
        action->setChecked(text);
        action->setEnabled(size != 0);
    }
}

void bvMainFrame::updateInsertText() {
    // The Edit menu's entry is named after what it would insert.
    QAction* folder = command(kCommandInsertFolder);
    QAction* file = command(kCommandInsertFile);
    if (folder == nullptr || file == nullptr) {
        return;
    }
    // Column 0 is used because the model's node lookup is done on that column. A file is replaced
    // by its parent folder, so the entry names what would go into the folder around it.
    QModelIndex at = backupView_->currentIndex().siblingAtColumn(0);
    const bvFileTreeNode* node = at.isValid() ? backupModel_->nodeOf(at) : nullptr;
    if (node != nullptr && !node->IsContainer()) {
        node = node->parent;
    }
    // With no current item, the tree's top counts as the computer, so the entry reads Insert
    // Drive.
    const bvFileNodeKind kind = node != nullptr ? node->kind : bvFileNodeKind::ComputerRoot;
    // Above the drives, shares and folders there are only containers to add.
    QString text = tr("&Insert Folder");
    bool files = false;
    switch (kind) {
    case bvFileNodeKind::ComputerRoot:
        text = tr("&Insert Drive");
        break;
    case bvFileNodeKind::NetworkRoot:
        text = tr("Insert &Workgroup or Domain");
        break;
    case bvFileNodeKind::Group:
        text = tr("Insert &Network Computer");
        break;
    case bvFileNodeKind::Computer:
        text = tr("Insert Network &Share");
        break;
    default:
        // Only drives, shares, folders and the kinds below them can take a file, so Insert File is
        // hidden for the four kinds above.
        files = true;
        break;
    }
    folder->setText(text);
    file->setVisible(files);
}

void bvMainFrame::updateCommandTexts() {
    const bool restore = profile_->restoreDirection;
    updateInsertText();
    if (QAction* action = command(kCommandShowOnlyChecked)) {
        action->setChecked(onlyChecked_);
    }
    if (QAction* action = command(kCommandShowFiltered)) {
        action->setText(backupModel_->showsFilteredOnly() ? tr("Show All &Files")
                                                          : tr("Show F&iltered Files Only"));
    }
    if (QAction* action = command(kCommandProfileProperties)) {
        action->setEnabled(!profile_->pathName.empty());
    }
    if (QAction* action = command(kCommandSwitchMode)) {
        action->setText(restore ? tr("Show Backup &Mode") : tr("Show Restore &Mode"));
    }
    if (QAction* action = command(kCommandShowBoth)) {
        // isVisibleTo(this) rather than isVisible, so the texts are right even before the window
        // is first shown. With both trees visible, the entry offers to show only the current
        // direction's tree.
        const bool both = backupView_->isVisibleTo(this) && restoreView_->isVisibleTo(this);
        action->setText(
            both ? (restore ? tr("Show Restore &Files Only") : tr("Show Backup &Files Only"))
                 : tr("Show Both Backup and Restore &Files"));
    }
    if (QAction* action = command(kCommandShowSummary)) {
        action->setText(summary_->isVisibleTo(this) ? tr("Hide Profile &Summary")
                                                    : tr("Show Profile &Summary"));
    }
    if (QAction* action = command(kCommandShowOptions)) {
        action->setText(attributeView_->isVisibleTo(this) ? tr("&Hide Options")
                                                          : tr("S&how Options"));
    }
    if (QAction* action = command(kCommandUndo)) {
        action->setEnabled(canUndo());
    }
    if (QAction* action = command(kCommandRedo)) {
        action->setEnabled(canRedo());
    }
    modeButton_->setText(restore ? tr("Restore Mode") : tr("Backup Mode"));
    labelButton_->setText(restore ? tr("Restore From:") : tr("Backup To:"));
}
