// Starting the profile's runs from its window, switching its direction, and
// what the windows of a profile do when one of its runs ends.
#include "app/preferences.h"
#include "log/printable_text.h"
#include "platform/text.h"
#include "ui/desktop_app.h"
#include "ui/file_view.h"
#include "ui/main_frame.h"
#include "ui/main_frame_detail.h"
#include "ui/progress_window.h"
#include "ui/qt_text.h"
#include "ui/restore_tree_model.h"
#include "ui/restore_version_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <memory>

using namespace main_frame_detail;

// Each open frame that shows the run's profile gets a run-ended event. A profile with a path
// matches by path, ignoring case; an unsaved profile (empty path) matches only an unsaved run with
// the same title, ignoring case. For example, shown "" titled "Docs" matches run "" titled "docs",
// but not a run with a path and the title "Docs".
void NotifyFramesOfRunEnd(const bvxBackupProfile& run) {
    for (QWidget* window : Frames()) {
        auto* frame = qobject_cast<bvMainFrame*>(window);
        if (frame == nullptr) {
            continue;
        }
        const bvxBackupProfile& shown = frame->profile();
        const bool same =
            shown.pathName.empty()
                ? run.pathName.empty() && platform::EqualsNoCase(shown.title, run.title)
                : platform::EqualsNoCase(shown.pathName, run.pathName);
        if (same) {
            // Posting hands the event to Qt's queue, which owns and deletes it. Each frame handles
            // it later in event(), not inside this loop.
            QCoreApplication::postEvent(frame, new QEvent(bvMainFrame::runEndedEvent()));
        }
    }
}

QEvent::Type bvMainFrame::runEndedEvent() {
    // The event type is registered once, on the first call, so every frame and every posted notice
    // compare against the same number.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void bvMainFrame::switchDirection() {
    // The undo copy is taken before the direction flips, so an undo brings the old direction back.
    rememberForUndo();
    profile_->selectDirection(!profile_->restoreDirection);
    // The other direction selects files by its own options, and the disk
    // may have changed since the trees were listed: they show what a run in
    // the new direction would take, from fresh listings.
    refreshTrees(false);
    // With both trees shown, nothing is hidden. Otherwise only the tree of the new direction stays
    // visible.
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
    // This is checked again after the switch: if the profile is still in the restore direction,
    // the user hears a beep and no run starts.
    if (profile_->restoreDirection) {
        QApplication::beep();
        return;
    }
    startRun(false);
}

void bvMainFrame::startRestore() {
    const auto& chosen = profile_->restoreItems.items();
    // This is true when the restore list is empty or every item in it is excluded.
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
        // open() does not block. The box deletes itself when it closes, so nothing here keeps it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("nothingToRestore"));
        box->open();
        return;
    }
    // go holds the direction check and the start. It runs at once or later from the warning box,
    // so both paths behave the same.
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
    // A value of 0 means the warning was turned off, so the restore starts without asking.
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
    // Only a click on Restore goes on. Cancel or closing the box does nothing, and the "never"
    // choice is saved only together with a restore.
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

void bvMainFrame::showRun(bvxBackupProfile& run, const QString& status) {
    bvProgressWindow* window = RunInProgressWindow(run);
    // A null window means no run started: the error is shown and the status bar keeps its text.
    if (window == nullptr) {
        ShowMessage(this, QMessageBox::Critical, tr("Brevanolith - Error"),
                    tr("Brevanolith can't initialize and run."));
        return;
    }
    statusBar()->showMessage(status);
    // The window's profile may be edited or closed while the run goes on:
    // the frames to tell are found by the profile's own path and title.
    auto ended = std::make_shared<bvxBackupProfile>();
    ended->pathName = profile_->pathName;
    ended->title = profile_->title;
    // With this frame as the context, the notice is sent only while this frame still exists.
    connect(window->Dialog(), &bvProgressDialog::runEnded, this,
            [ended] { NotifyFramesOfRunEnd(*ended); });
}

void bvMainFrame::startRun(bool restore) {
    // The run takes the window's profile as it is; saving is only offered.
    if (!offerToSave()) {
        // If the user cancels the save offer, the run does not start.
        return;
    }
    profile_->runMode = bvxBackupProfile::RunCopy;
    profile_->startedFromCommandLine = false;
    showRun(*profile_, restore ? tr("Restore running...") : tr("Backup running..."));
    // The run mode is set only around showRun and put back to RunNone when it returns, so the
    // window's profile keeps no run mode.
    profile_->runMode = bvxBackupProfile::RunNone;
}

void bvMainFrame::verifyBackup() {
    // Verification needs a first target that is not empty.
    if (profile_->targets.empty() || profile_->targets.front().empty()) {
        ShowMessage(this, QMessageBox::Information, QStringLiteral("Brevanolith"),
                    tr("This profile has no target folder whose backup could be verified."));
        return;
    }
    profile_->runMode = bvxBackupProfile::RunScrub;
    profile_->scrubRepair = false; // the run asks before it marks anything
    profile_->startedFromCommandLine = false;
    showRun(*profile_, tr("Verification running..."));
    profile_->runMode = bvxBackupProfile::RunNone;
}

void bvMainFrame::restoreVersion(const QModelIndex& index) {
    const bvRestoreNode* node = index.isValid() ? restoreModel_->nodeOf(index) : nullptr;
    // An invalid index, the placeholder row, or a node without a target path all lead to a prompt
    // to choose a real item.
    if (node == nullptr || node->placeholder || node->targetPath.empty()) {
        if (!profile_->restoreDirection) {
            switchDirection();
        }
        ShowMessage(this, QMessageBox::Information, QStringLiteral("Brevanolith"),
                    tr("Choose the file or folder in the restore tree (the lower tree, whose "
                       "first column is \"Backup Copy\"), then Restore Version again."));
        return;
    }
    const QString shown = FromText(ShownPath(node->sourcePath));
    auto* dialog = new bvRestoreVersionDialog(node->targetPath, shown, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!dialog->hasVersions()) {
        // The dialog is deleted directly because it was never shown, so WA_DeleteOnClose would
        // never act.
        delete dialog;
        ShowMessage(this, QMessageBox::Information, QStringLiteral("Brevanolith"),
                    tr("The backup keeps no earlier version of %1.").arg(shown));
        return;
    }
    // The run restores this node alone, as of the chosen copy's time; the
    // window's own restore list stays as it is.
    const std::u16string original = node->sourcePath;
    const bool folder = node->IsFolder();
    // The source path and folder flag are copied, so the lambda holds values rather than the tree
    // node.
    connect(dialog, &QDialog::accepted, this, [this, dialog, original, folder] {
        bvxBackupProfile run;
        // The run starts from the window's whole profile, then its restore list is replaced by the
        // one chosen item.
        run.copyAllFrom(*profile_);
        run.restoreItems.clear();
        // A folder is restored with all its contents; a file gets no flags (0).
        run.restoreItems.add(original, folder ? bvxFileItem::AllContents : 0);
        run.selectDirection(true);
        run.runMode = bvxBackupProfile::RunCopy;
        run.startedFromCommandLine = false;
        run.restoreAsOf = dialog->chosenTime();
        showRun(run, tr("Restore running..."));
    });
    dialog->open();
}

void bvMainFrame::markRunEnded() {
    // The refresh waits for the next activation, so a window in the background is not rebuilt
    // while unseen.
    runEnded_ = true;
    statusBar()->showMessage(tr("Ready"));
    // A window already in front gets no activation to wait for.
    if (isActiveWindow()) {
        runEnded_ = false;
        // Passing true clears the recorded scan errors as the trees are rebuilt.
        refreshTrees(true);
    }
}

bool bvMainFrame::event(QEvent* event) {
    if (event->type() == runEndedEvent()) {
        markRunEnded();
        // The run-ended event is consumed here and never reaches QMainWindow.
        return true;
    }
    return QMainWindow::event(event);
}

void bvMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The base class handles the change first. The trees refresh only when the window becomes
    // active with a run end still waiting.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && runEnded_) {
        runEnded_ = false;
        refreshTrees(true);
    }
}
