// The window of one profile: the copy attribute bar on top, the backup tree,
// the restore tree and the summary pane below it, with the profile's menus.
// The window owns its profile; closing it closes the profile (asking to save
// changes).
#pragma once

#include "profile/backup_profile.h"
#include "ui/file_view.h"

#include <QEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;
class QTreeView;
class bvCopyOptionsSubDialog;
class QTimer;
class bvFileTreeModel;
class bvRestoreTreeModel;

class bvMainFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit bvMainFrame(std::unique_ptr<bvxBackupProfile> profile);
    ~bvMainFrame() override;

    bvxBackupProfile& profile() { return *profile_; }
    const std::u16string& path() const { return profile_->pathName; }
    bvFileTreeModel& backupModel() { return *backupModel_; }
    bvRestoreTreeModel& restoreModel() { return *restoreModel_; }
    bvFileView& backupView() { return *backupView_; }
    bvFileView& restoreView() { return *restoreView_; }
    QComboBox& destinationBox() { return *destination_; }
    QAction* command(int number) const;

    // Saves under the path (a program path); false when the save failed
    // (the message was shown).
    bool saveTo(const std::u16string& path);
    // Save, or Save As for a profile never saved; false when cancelled or
    // failed.
    bool save();
    bool saveAs();
    // Asks whether to save a changed profile, and saves it when told to;
    // false when the answer was Cancel or the save failed.
    bool offerToSave();
    // Takes the destination box's text through the checks; false (with the
    // message shown) when it is refused.
    bool applyDestination(bool refreshOnly = false);
    // Backup/Restore Mode.
    void switchDirection();
    void startBackup();
    void startRestore();
    // Reads the backup in the profile's target again against its index, in
    // the progress window.
    void verifyBackup();
    // Rebuilds both trees, keeping expanded folders and the selection.
    void refreshTrees(bool clearErrors = false);
    void expandToAllChecked();
    // Undo and Redo of check and destination changes.
    void undo();
    void redo();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }

    // Whether the window shows an untitled profile nobody has changed, which
    // a profile opened now takes the place of.
    bool isUntouched();
    // Shows this profile (read from a file) instead of the untitled one.
    void takeOver(std::unique_ptr<bvxBackupProfile> read);

    // A run of this profile ended: the trees show the new statuses when the
    // window is next active.
    void markRunEnded();
    // What a progress window posts to the windows of its profile when a copy
    // run ends.
    static QEvent::Type runEndedEvent();

    // The tool bar's look, the same in every profile window and kept in the
    // preferences: shown (0/1), icon size (0 none, 1 small, 2 large), text
    // beside the icons (0/1).
    enum ToolBarSetting { ToolBarShown, ToolBarIconSize, ToolBarText };
    static int toolBarLook(ToolBarSetting setting);
    void setToolBarLook(ToolBarSetting setting, int value);
    QToolBar* toolBar() const { return toolBar_; }

    // The texts that change with the state.
    void updateCommandTexts();
    void updateTitle();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The window's parts, made once by the constructor.
    void buildViews();
    void buildOptionsView();
    void buildBar(QWidget* parent);
    void buildBackupView();
    void buildRestoreView();
    void buildMenus();
    void buildFileMenu();
    void buildEditMenu();
    QMenu* buildViewMenu();
    void buildActionsMenu();
    void buildToolBar(QMenu* looks);
    // A menu entry found again by its number (command), for its text and state.
    QAction* addCommand(QMenu* menu, const QString& text, int number,
                        const std::function<void()>& slot, const QKeySequence& keys = {});
    void insertItem(bool folder);
    void backupChecked(const QString& path, int state, bool folder);
    void rememberForUndo();
    void profileChanged();
    void fillDestinationList();
    void browseDestination();
    void importProfile();
    void saveAsDefault();
    void startRun(bool restore);
    // Runs the profile in a progress window of its own, the status bar saying
    // status, and tells the frames when it ends.
    void showRun(bvxBackupProfile& run, const QString& status);
    // Restore Version on a node of the restore tree: its copies offered, the
    // chosen one restored as of its time in a run of its own.
    void restoreVersion(const QModelIndex& index);
    void hideUnchecked(const QModelIndex& folder);
    void updateInsertText();
    void applyToolBarLook();

    std::unique_ptr<bvxBackupProfile> profile_;
    int untitledNumber_ = 0;
    bvFileTreeModel* backupModel_ = nullptr;
    bvRestoreTreeModel* restoreModel_ = nullptr;
    bvFileView* backupView_ = nullptr;
    bvFileView* restoreView_ = nullptr;
    QTimer* selectionChanged_ = nullptr;
    QLabel* summary_ = nullptr;
    QWidget* attributeView_ = nullptr;
    bvCopyOptionsSubDialog* optionPanes_ = nullptr;
    QSplitter* outer_ = nullptr;
    QSplitter* inner_ = nullptr;
    QPushButton* modeButton_ = nullptr;
    QPushButton* labelButton_ = nullptr;
    QComboBox* destination_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QPushButton* startBackup_ = nullptr;
    QPushButton* startRestore_ = nullptr;
    std::vector<QAction*> commands_;
    bool showBoth_ = true;
    bool onlyChecked_ = false;
    bool runEnded_ = false;
    bool fillingDestinations_ = false;
    void stepBack(std::vector<std::unique_ptr<bvxBackupProfile>>& from,
                  std::vector<std::unique_ptr<bvxBackupProfile>>& to);
    std::vector<std::unique_ptr<bvxBackupProfile>> undo_;
    std::vector<std::unique_ptr<bvxBackupProfile>> redo_;
};

// Tells every profile window showing the run's profile (the same path, or
// for an unsaved one the same title) that a copy run of it ended.
void NotifyFramesOfRunEnd(const bvxBackupProfile& run);
