/*
 * The destination browser's two dialogs: a folder tree over the host file system, from which one
 * folder is picked and handed back in the program's path form, and a New Folder dialog that makes
 * a folder under it. The tree works in host paths, so paths are turned into host form with
 * platform::ToHostPath on the way in and back with ProgramPathOfArgument on the way out. NewFolder
 * uses the tree's current folder as the parent, opens the name dialog, and selects the new folder
 * in the tree once that dialog is accepted.
 */
#include "ui/destination_browser.h"

#include "app/command_line.h"
#include "fs/error_message.h"
#include "fs/file_utilities.h"
#include "platform/drives.h"
#include "ui/tree_support.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace bvTreeText;

bvNewFolderDialog::bvNewFolderDialog(QWidget* parent, const std::u16string& parentFolder)
    : QDialog(parent), parentFolder_(parentFolder), name_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("newFolderDialog"));
    setWindowTitle(tr("New Folder"));
    auto* text = new QLabel(tr("Create a new folder under %1").arg(FromText(parentFolder)), this);
    text->setTextFormat(Qt::PlainText);
    name_->setObjectName(QStringLiteral("newFolderName"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &bvNewFolderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(name_);
    layout->addWidget(buttons);
}

void bvNewFolderDialog::Refuse(const QString& text) {
    // The dialog stays open for another name.
    auto* box = new QMessageBox(QMessageBox::Critical, tr("Brevanolith - Error"), text,
                                QMessageBox::Ok, this);
    // The box deletes itself when dismissed, and open() returns at once, so accept() returns with
    // the name dialog still showing.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("newFolderError"));
    box->setWindowModality(Qt::ApplicationModal);
    box->open();
}

void bvNewFolderDialog::accept() {
    // Surrounding spaces are trimmed, so a name of spaces alone counts as empty.
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        Refuse(tr("A folder name must be entered."));
        return;
    }
    std::u16string folder = parentFolder_;
    // Trailing backslashes and spaces are stripped so that the join adds exactly one separator:
    // "C:\" becomes "C:", giving "C:\name"; a parent made only of these characters leaves the name
    // alone.
    while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u' ')) {
        folder.pop_back();
    }
    const std::u16string path = folder.empty() ? ToText(name) : folder + u"\\" + ToText(name);
    bvxFileUtilities utilities;
    // A nonzero code refuses with its number and the system's text for it, leaving the dialog open
    // for another name.
    if (const platform::ErrorCode error = utilities.CreateFolder(path); error != 0) {
        Refuse(tr("Can't create the new directory (%1):  %2")
                   .arg(error)
                   .arg(FromText(bvErrorMessage(error).String())));
        return;
    }
    // Set before QDialog::accept emits accepted, so a handler of that signal can read NewPath.
    newPath_ = path;
    QDialog::accept();
}

bvDestinationBrowser::bvDestinationBrowser(QWidget* parent, const QString& start)
    : QDialog(parent), model_(new QFileSystemModel(this)), folders_(new QTreeView(this)) {
    setObjectName(QStringLiteral("destinationBrowser"));
    setWindowTitle(tr("Browse for Destination"));
    // Directories only, hidden ones included, without the "." and ".." entries.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    model_->setRootPath(QStringLiteral("/"));
    folders_->setObjectName(QStringLiteral("destinationFolders"));
    folders_->setModel(model_);
    folders_->setHeaderHidden(true);
    // Only the name column is left; the model's other columns are hidden.
    for (int column = 1; column < model_->columnCount(); ++column) {
        folders_->hideColumn(column);
    }
    std::string host;
    // A start that cannot be turned into a host path opens the tree with no selection.
    if (!start.isEmpty() && platform::ToHostPath(ToText(start), host) == 0) {
        const QModelIndex at = model_->index(QString::fromStdString(host));
        folders_->setCurrentIndex(at);
        folders_->scrollTo(at);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* create = buttons->addButton(tr("&New Folder..."), QDialogButtonBox::ActionRole);
    create->setObjectName(QStringLiteral("newFolderButton"));
    connect(create, &QPushButton::clicked, this, &bvDestinationBrowser::NewFolder);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Please select a destination:"), this));
    layout->addWidget(folders_, 1);
    layout->addWidget(buttons);
    // The size follows the font: 36 widths of 'M' by 28 line heights.
    resize(fontMetrics().horizontalAdvance(u'M') * 36, fontMetrics().height() * 28);
}

std::u16string bvDestinationBrowser::SelectedFolder() const {
    const QModelIndex at = folders_->currentIndex();
    // With no current item the result is empty, which NewFolder takes as nothing to make a folder
    // under.
    if (!at.isValid()) {
        return {};
    }
    // The model gives a host path, which is turned back into the program's form.
    return ProgramPathOfArgument(model_->filePath(at).toStdString());
}

void bvDestinationBrowser::NewFolder() {
    const std::u16string parent = SelectedFolder();
    if (parent.empty()) {
        return;
    }
    auto* dialog = new bvNewFolderDialog(this, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        std::string host;
        // If the new path has no host form, the tree's selection stays where it was.
        if (platform::ToHostPath(dialog->NewPath(), host) == 0) {
            const QModelIndex made = model_->index(QString::fromStdString(host));
            folders_->setCurrentIndex(made);
            folders_->scrollTo(made);
        }
    });
    // open() returns at once, so the new folder reaches the tree only through the accepted
    // connection.
    dialog->open();
}
