// Inside the profile window: what its files share. Not for use outside
// ui/main_frame*.cpp.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace main_frame_detail {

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
    kCommandReport = 33246,
    kCommandInsertFile = 33249,
    kCommandInsertFolder = 33250,
    kCommandExpandChecked = 33251,
    kCommandShowFiltered = 33253,
    kCommandShowOnlyChecked = 33261,
    kCommandProfileProperties = 33260,
    kCommandRefreshClear = 33264,
    kCommandStartBackup = 33266,
    kCommandStartRestore = 33267,
    kCommandDriveTest = 33272,
    kCommandVerifyBackup = 33273,
    kCommandRestoreVersion = 33274,
    kCommandSchedule = 32786,
    kCommandUndo = 57643,
    kCommandRedo = 57644,
};

// A message box over the window that goes away by itself once closed.
void ShowMessage(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                 const QString& text);

} // namespace main_frame_detail
