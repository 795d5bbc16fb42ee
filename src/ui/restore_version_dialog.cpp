/*
 * Lists the copies a backup keeps of a file or folder and reports which copy's modification time
 * the user picked. The constructor trims trailing backslashes and finds the version root. It fills
 * copies_ through ListVersions, then shows the copies as rows whose Modified cell also carries the
 * raw time as user data. chosenTime reads that data back from the current row. Restore stays
 * disabled until some row is current.
 */
#include "ui/restore_version_dialog.h"

#include "fs/formatting.h"
#include "ui/qt_text.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

bvRestoreVersionDialog::bvRestoreVersionDialog(const std::u16string& backupPath,
                                               const QString& shownName, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("restoreVersionDialog"));
    setWindowTitle(tr("Restore Version"));
    std::u16string path = backupPath;
    // Trailing backslashes are dropped, but never below four characters, so a three-character path
    // such as "X:\" keeps its backslash.
    while (path.size() > 3 && path.back() == u'\\') {
        path.pop_back();
    }
    const std::u16string root = VersionRootOf(path);
    if (!root.empty()) {
        // The part below the root is passed without its separator (root size + 1). When the path
        // is the root itself, an empty relative path is passed.
        ListVersions(root, path.size() > root.size() ? path.substr(root.size() + 1) : u"", true,
                     copies_);
    }
    // keptAt 0 marks the current copy, as the Kept column shows, so this is true only when at
    // least one earlier copy exists.
    hasVersions_ = std::any_of(copies_.begin(), copies_.end(),
                               [](const bvxVersion& copy) { return copy.keptAt != 0; });
    // Several files are shown only when some copy's relativePath differs from the first one's.
    // That is the case for a folder with more than one file below it.
    const bool severalFiles =
        !copies_.empty() && std::any_of(copies_.begin(), copies_.end(), [this](const auto& copy) {
            return copy.relativePath != copies_.front().relativePath;
        });

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(
        severalFiles
            ? tr("The copies the backup keeps of the files in %1. Choose one: the folder comes "
                 "back as it was when that copy was made.")
                  .arg(shownName)
            : tr("The copies the backup keeps of %1. Choose the one to bring back.").arg(shownName),
        this);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("versionList"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({tr("Modified"), tr("Size"), tr("Kept"), tr("File")});
    // The File column is hidden for a single file, where every row would repeat the same path.
    list_->setColumnHidden(FileColumn, !severalFiles);
    // Newest first: the copy a user most likely wants is the one before the
    // last change.
    for (auto copy = copies_.rbegin(); copy != copies_.rend(); ++copy) {
        auto* row = new QTreeWidgetItem(list_);
        row->setText(ModifiedColumn, FromText(FormatDisplayDateTime(copy->modified)));
        row->setText(SizeColumn, FromText(FormatInteger(copy->size)));
        row->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(KeptColumn, copy->keptAt == 0 ? tr("current copy")
                                                   : FromText(FormatDisplayDateTime(copy->keptAt)));
        row->setText(FileColumn, FromText(copy->relativePath));
        // The formatted text cannot be turned back into a time, so the raw modification time is
        // stored here for chosenTime.
        row->setData(ModifiedColumn, Qt::UserRole, QVariant::fromValue<qint64>(copy->modified));
    }
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(list_, 1);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* restore = buttons_->addButton(tr("&Restore"), QDialogButtonBox::AcceptRole);
    restore->setObjectName(QStringLiteral("restoreVersion"));
    restore->setEnabled(false);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Restore is enabled exactly while a row is current, which keeps chosenTime from returning 0
    // after an accept by that button.
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [restore](QTreeWidgetItem* current) { restore->setEnabled(current != nullptr); });
    // A double click accepts at once, as Restore would.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    // About 80 characters wide and 20 lines high in the dialog's font.
    resize(fontMetrics().horizontalAdvance(u'x') * 80, fontMetrics().height() * 20);
}

platform::FileTime bvRestoreVersionDialog::chosenTime() const {
    const QTreeWidgetItem* current = list_->currentItem();
    // 0 when no row is current.
    return current != nullptr ? current->data(ModifiedColumn, Qt::UserRole).toLongLong() : 0;
}
