// The profile window's life: making it, its title, Undo and Redo, taking
// over a profile read from a file, saving, importing and closing.
#include "ui/main_frame.h"

#include "app/command_line.h"
#include "app/preferences.h"
#include "ui/desktop_app.h"
#include "ui/file_view.h"
#include "ui/main_frame_detail.h"
#include "ui/option_pages.h"
#include "ui/properties_dialog.h"
#include "ui/qt_text.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QStatusBar>

using namespace main_frame_detail;

namespace {

// A single counter for the whole process, reached only through this function. This file only ever
// increments it, so each new untitled window gets the next number and a number is not reused when
// its window closes.
int& UntitledCount() {
    static int count = 0;
    return count;
}

} // namespace

namespace main_frame_detail {

// open() shows the box window-modal over the owner and returns at once, and the box deletes itself
// once closed. A loop that reports several errors therefore stacks one box per error instead of
// waiting on each one.
void ShowMessage(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                 const QString& text) {
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("frameMessage"));
    box->open();
}

} // namespace main_frame_detail

// The order matters. The views must exist before the menus and the selection connection.
// applyDestination(true) only shows the profile's first target and adds no undo entry and no
// message. updateCommandTexts needs the commands and the mode buttons that were built before it.
bvMainFrame::bvMainFrame(std::unique_ptr<bvxBackupProfile> profile) : profile_(std::move(profile)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    // Only an unsaved profile takes a number; updateTitle shows a saved one by its file name.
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

// A linear search over the actions made by addCommand, matching the number stored in each action's
// data. It returns the first match, or nullptr for a number never added, which is why every caller
// checks the result.
QAction* bvMainFrame::command(int number) const {
    for (QAction* action : commands_) {
        if (action->data().toInt() == number) {
            return action;
        }
    }
    return nullptr;
}

void bvMainFrame::updateTitle() {
    QString name;
    if (profile_->pathName.empty()) {
        // A stepBack or takeOver after a save can leave the number at 0, but only while the path
        // is set, so "Untitled0" is not shown.
        name = tr("Untitled%1").arg(untitledNumber_);
    } else {
        // Keeps the text after the last backslash: "C:\Profiles\Home.bu" gives "Home.bu". Forward
        // slashes are not split.
        name = FromText(profile_->pathName).section(u'\\', -1);
    }
    // The title is stored back into the profile, where saveAs takes its suggested name and
    // offerToSave its question.
    profile_->title = ToText(name);
    // "[*]" is the placeholder that setWindowModified fills with a mark while the profile is
    // modified.
    setWindowTitle(tr("%1 - Brevanolith").arg(name) + QStringLiteral("[*]"));
    setWindowModified(profile_->isModified());
}

void bvMainFrame::profileChanged() {
    optionPanes_->load();
    updateTitle();
    updateCommandTexts();
}

// Callers take the snapshot before they change the profile. A new change clears Redo, because the
// undone states no longer follow from the current one.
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
    // With no history, Undo or Redo does nothing.
    if (from.empty()) {
        return;
    }
    // The current state is saved before the restore. Undo with undo_ [A, B] and profile C leaves
    // redo_ [C], the profile B and undo_ [A].
    auto current = std::make_unique<bvxBackupProfile>();
    current->copyAllFrom(*profile_);
    to.push_back(std::move(current));
    profile_->copyAllFrom(*from.back());
    from.pop_back();
    // The destination box is refreshed from the restored targets, and the trees are rebuilt,
    // before the title and command states are updated.
    applyDestination(true);
    refreshTrees();
    profileChanged();
}

bool bvMainFrame::isUntouched() {
    return profile_->pathName.empty() && !profile_->isModified() && undo_.empty();
}

void bvMainFrame::takeOver(std::unique_ptr<bvxBackupProfile> read) {
    // The views keep the profile object they were made for: it takes the
    // read profile's contents.
    profile_->copyAllFrom(*read);
    // The saved copy is moved out of the read profile, so read is left without one; the modified
    // flag follows the read profile as well.
    profile_->savedCopy = std::move(read->savedCopy);
    profile_->modifiedFlag = read->modifiedFlag;
    // The window now stands for a file, and the untitled profile's history is dropped so that Undo
    // cannot bring it back.
    untitledNumber_ = 0;
    undo_.clear();
    redo_.clear();
    applyDestination(true);
    refreshTrees();
    profileChanged();
}

bool bvMainFrame::saveTo(const std::u16string& path) {
    // Recorded before the save, because the path is assigned only after a save succeeds. A failed
    // save leaves both the path and the number as they were.
    const bool wasNew = profile_->pathName.empty();
    if (!profile_->saveDocument(path)) {
        // Every error the profile collected gets its own box.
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

// An empty file name means the dialog was cancelled. A missing ".bu" is added, matched
// case-insensitively: "Home" becomes "Home.bu", and "Home.BU" is kept as it is.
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
    // The profile is read into a separate object that starts as a new document. On failure, only
    // the errors are shown and the window's profile is left untouched with no undo entry. On
    // success, the snapshot is taken first, so the import of settings can be undone.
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
        // A nonzero result of saveAsDefaults is taken as failure; No does nothing.
        if (answer == QMessageBox::Yes && profile_->saveAsDefaults() != 0) {
            ShowMessage(this, QMessageBox::Critical, tr("Brevanolith - Error"),
                        tr("The defaults could not be saved."));
        }
    });
    box->open();
}

bool bvMainFrame::offerToSave() {
    if (!profile_->isModified()) {
        return true;
    }
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, QStringLiteral("Brevanolith"),
                              tr("Save changes to %1?").arg(FromText(profile_->title)),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Cancel gives false, No gives true without saving, and Yes gives the result of save(), which
    // is false when Save As was cancelled.
    return answer != QMessageBox::Cancel && (answer != QMessageBox::Yes || save());
}

void bvMainFrame::closeEvent(QCloseEvent* event) {
    if (!offerToSave()) {
        event->ignore();
        return;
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
    // Only local files are opened, each in its own window; other URLs are skipped.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            OpenDocumentWindow(ProgramPathOfArgument(url.toLocalFile().toStdString()));
        }
    }
}
