// The trees and panes of the profile window: the copy attribute bar and the
// option panes above, the backup tree, the restore tree and the summary
// below, and what the window does with the trees (refresh, expand, insert,
// hide what is not checked).
#include "app/preferences.h"
#include "ui/destination_check.h"
#include "ui/file_tree_model.h"
#include "ui/file_view.h"
#include "ui/main_frame.h"
#include "ui/main_frame_detail.h"
#include "ui/option_pages.h"
#include "ui/qt_text.h"
#include "ui/question_dialog.h"
#include "ui/restore_tree_model.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace main_frame_detail;

namespace {

// Widths from the texts the columns hold, so dates and headers show whole.
// Both trees have their columns in the same order.
void SizeColumns(QHeaderView& header, const QFontMetrics& metrics, int nameCharacters,
                 int destinationCharacters) {
    static_assert(int(bvFileTreeModel::SizeColumn) == int(bvRestoreTreeModel::SizeColumn) &&
                  int(bvFileTreeModel::DateColumn) == int(bvRestoreTreeModel::DateColumn));
    const int character = metrics.horizontalAdvance(u'M');
    const int dateWidth = std::max(metrics.horizontalAdvance(bvMainFrame::tr("Modification Date")),
                                   metrics.horizontalAdvance(QStringLiteral("12/31/26 23:59:59"))) +
                          character * 2;
    const int sizeWidth = metrics.horizontalAdvance(QStringLiteral("9,999.99 M")) + character * 2;
    header.resizeSection(bvFileTreeModel::NameColumn, character * nameCharacters);
    header.resizeSection(bvFileTreeModel::DestinationColumn, character * destinationCharacters);
    header.resizeSection(bvFileTreeModel::SizeColumn, sizeWidth);
    header.resizeSection(bvFileTreeModel::DateColumn, dateWidth);
}

} // namespace

void bvMainFrame::buildViews() {
    outer_ = new QSplitter(Qt::Vertical, this);
    outer_->setObjectName(QStringLiteral("outerSplitter"));
    buildOptionsView();
    inner_ = new QSplitter(Qt::Vertical, outer_);
    inner_->setObjectName(QStringLiteral("innerSplitter"));
    buildBackupView();
    buildRestoreView();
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

// The copy attribute bar and the option panes, on top.
void bvMainFrame::buildOptionsView() {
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
}

void bvMainFrame::buildBackupView() {
    backupModel_ = new bvFileTreeModel(*profile_, this);
    backupView_ = new bvFileView(backupModel_, bvFileView::Side::Backup, inner_);
    backupView_->setObjectName(QStringLiteral("backupView"));
    SizeColumns(*backupView_->header(), fontMetrics(), 22, 16);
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
}

void bvMainFrame::buildRestoreView() {
    restoreModel_ = new bvRestoreTreeModel(*profile_, this);
    restoreView_ = new bvFileView(restoreModel_, bvFileView::Side::Restore, inner_);
    restoreView_->setObjectName(QStringLiteral("restoreView"));
    SizeColumns(*restoreView_->header(), fontMetrics(), 24, 20);
    connect(restoreView_, &bvFileView::restoreVersionRequested, this, &bvMainFrame::restoreVersion);
    connect(restoreModel_, &bvRestoreTreeModel::aboutToCheck, this, [this] { rememberForUndo(); });
    connect(restoreModel_, &bvRestoreTreeModel::checkChanged, this, [this] { profileChanged(); });
    // The placeholder line reads across the columns.
    auto spanPlaceholder = [this] {
        if (restoreModel_->rowCount() > 0 &&
            restoreModel_->nodeOf(restoreModel_->index(0, 0))->placeholder) {
            restoreView_->setFirstColumnSpanned(0, QModelIndex(), true);
        }
    };
    connect(restoreModel_, &QAbstractItemModel::modelReset, this, spanPlaceholder);
    spanPlaceholder();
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
