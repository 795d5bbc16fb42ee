// The program on the desktop: the windowed start, the list of top-level
// windows, the commands that need no profile window (Open, Exit, History,
// recent files) and the requests that reach a running instance.
#pragma once

#include "platform/errors.h"

#include <QString>
#include <QStringList>
#include <string>

class QMenu;
class QMenuBar;
class QWidget;

// The start with a display (argc/argv as main got them).
int WindowedStart(int argc, char** argv);

// The windows that a start's command line asks for: a log, a registry
// backup's message, or a profile (untitled for a bare start).
void OpenStartupWindows(int argc, char** argv);

// The requests a start without a run hands to a running instance.
QStringList DdeCommandsOfCommandLine(int argc, char** argv);
// Executes one request: Open, Backup, Restore, New, Start. False when it
// cannot be carried out.
bool executeDdeCommand(const QString& command);

// The document type of a path, by its extension.
enum class bvDocumentType { Profile, Log, Schedule, RegistryBackup, Unknown };
bvDocumentType DocumentTypeOf(std::u16string_view path);

// Opens a file in the window of its type; a file open already is brought
// forward instead. Returns the window (none for an unknown type).
QWidget* OpenDocumentWindow(const std::u16string& path);
// Opens the window of a new, untitled profile.
QWidget* OpenNewProfileWindow();
void OpenWithPrompt(QWidget* parent);
void ShowHistoryWindow();
void ExitApplication();

// The top-level windows, in the order they opened, and the main window.
void AddFrame(QWidget* frame);
void RemoveFrame(QWidget* frame);
void LockMainWindow(QWidget* frame);
QWidget* MainWindow();
const std::vector<QWidget*>& Frames();
void BringToFront(QWidget* window);
// The "Window" menu: the open windows, twenty at most, before what the
// window adds to the menu itself.
void AddWindowMenu(QMenuBar* bar);
// A window's entry in it.
QString WindowMenuText(const QWidget* frame);

// "Recent &Profiles" and "Recent &Logs" in a File menu.
void AddRecentFileMenus(QMenu* file, QWidget* owner);
void RememberRecentFile(const std::u16string& path);
QStringList RecentFiles(bvDocumentType type);

// The fatal message of a start that cannot go on (code 0: no reason).
// detail: a text of the program's own that says more (may be empty).
void reportStartupFailure(platform::ErrorCode code, const QString& detail = {});
QString SystemErrorText(platform::ErrorCode code);
