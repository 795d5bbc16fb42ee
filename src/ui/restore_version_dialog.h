// Restore Version: the copies a backup keeps of a file or of the files below
// a folder (its earlier versions and the current copy) with their times and
// sizes, one of which the user chooses to bring back. The restore itself is
// a run of the profile in the progress window, as of the chosen copy's time.
#pragma once

#include "engine/versions.h"
#include "platform/clock.h"

#include <QDialog>
#include <string>
#include <vector>

class QDialogButtonBox;
class QTreeWidget;

class bvRestoreVersionDialog : public QDialog {
    Q_OBJECT

public:
    // backupPath: the file or folder in the backup; shownName: how the
    // dialog names it (its place, as the restore tree shows it).
    bvRestoreVersionDialog(const std::u16string& backupPath, const QString& shownName,
                           QWidget* parent);

    // Whether the backup keeps any earlier version there.
    bool hasVersions() const { return hasVersions_; }
    // The modification time of the chosen copy, which the restore goes back
    // to; 0 while none is chosen.
    platform::FileTime chosenTime() const;

    // The list's columns.
    enum Column { ModifiedColumn, SizeColumn, KeptColumn, FileColumn };

private:
    std::vector<bvxVersion> copies_;
    bool hasVersions_ = false;
    QTreeWidget* list_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};
