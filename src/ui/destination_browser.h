// The destination browser of the copy attribute bar: folders to pick a
// destination from, with a New Folder dialog that makes one under the folder
// chosen there.
#pragma once

#include <QDialog>
#include <string>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QTreeView;

// "New Folder": a name typed for a new folder under a parent folder (a
// program path); on OK the folder is made and the dialog ends with its path.
class bvNewFolderDialog : public QDialog {
    Q_OBJECT

public:
    bvNewFolderDialog(QWidget* parent, const std::u16string& parentFolder);

    QLineEdit* NameField() const { return name_; }
    // The folder made, once the dialog was accepted.
    const std::u16string& NewPath() const { return newPath_; }

    void accept() override;

private:
    void Refuse(const QString& text);

    std::u16string parentFolder_;
    std::u16string newPath_;
    QLineEdit* name_;
};

// "Browse for Destination": a folder tree; its result is the chosen folder
// as a program path.
class bvDestinationBrowser : public QDialog {
    Q_OBJECT

public:
    explicit bvDestinationBrowser(QWidget* parent, const QString& start = {});

    // The selected folder as a program path; empty when none.
    std::u16string SelectedFolder() const;
    QTreeView* Folders() const { return folders_; }
    void NewFolder();

private:
    QFileSystemModel* model_;
    QTreeView* folders_;
};
