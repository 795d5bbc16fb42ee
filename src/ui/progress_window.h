// The progress window of a run: it starts the run on the engine's worker
// thread, looks at its status every 300 ms, puts the run's questions in
// dialogs, lets the user cancel, and lets the engine go when it closes.
#pragma once

#include "app/console_progress.h"
#include "engine/engine_status.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class bvxBackupProfile;
struct bvxQuestion;
struct bvRunSession;
template <typename T> class QPromise;

class bvProgressDialog : public QWidget {
    Q_OBJECT

public:
    explicit bvProgressDialog(QWidget* frame);
    ~bvProgressDialog() override;

    void AttachRun(std::shared_ptr<bvRunSession> run);
    const std::shared_ptr<bvRunSession>& Run() const { return run_; }
    bool IsRunning() const;

    void SetDetails(bool show);
    bool ShowsDetails() const { return showDetails_; }
    // Whether the window may close now; false while the cancel question is
    // put (`closeAfter` closes the window once it was answered Yes).
    bool ConfirmClose(bool closeAfter);
    void Refresh();
    // Shows a status of the run (what each refresh reads from the engine).
    void ShowStatus(const bvxEngineStatus& status);

    // A question of the run, on this thread; the worker waits for the
    // promise.
    void Ask(bvxQuestion& question, std::shared_ptr<QPromise<std::uint32_t>> promise);

    QLabel* StatusIcon() const { return statusIcon_; }
    QLabel* StatusLine() const { return status_; }
    QLabel* FileLine() const { return fileLine_; }
    QLabel* FolderLine() const { return folderLine_; }
    QLabel* TimeLine() const { return timeLine_; }
    QLabel* AmountLine() const { return amountLine_; }
    QLabel* RateLine() const { return rateLine_; }
    QLabel* DataTotalLine() const { return dataTotalLine_; }
    QLabel* Column(int index) const { return columns_[index]; }
    QProgressBar* Bar() const { return bar_; }
    QPushButton* CloseButton() const { return close_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* DetailsButton() const { return details_; }

signals:
    // The run ended (finished, failed or cancelled); the window stays open.
    void runEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Display { None, Blank, Scanning, Counting, Copying, Verifying };
    void Cancel();
    void AskToStop(bool closeAfter);
    void RunEnded();
    void SwitchDisplay(Display display);
    void ShowPaths(const bvxEngineStatus& status);
    void ShowCounters(const bvxEngineStatus& status);
    void ShowProgress(const bvxEngineStatus& status);
    void LoadIcons();

    std::shared_ptr<bvRunSession> run_;
    bool showDetails_ = true;
    bool firstTick_ = true;
    bool initialising_ = false;
    bool closeAgreed_ = false;
    int animationTick_ = 0;
    Display display_ = Display::None;
    bvxConsoleRateAverager rate_;
    // What the lines show, uncut: they are cut again to a new room.
    bvxEngineStatus shown_;
    QPointer<QWidget> stopQuestion_;

    QLabel* statusIcon_;
    QPixmap runningFrames_[2];
    QLabel* status_;
    QLabel* fileLine_;
    QLabel* folderLine_;
    QProgressBar* bar_;
    QLabel* timeLine_;
    QLabel* amountLine_;
    QLabel* rateLine_;
    QLabel* dataTotalLine_;
    QPushButton* close_;
    QPushButton* cancel_;
    QPushButton* details_;
    QWidget* table_;
    QLabel* columns_[5];
    QTimer* timer_;
    // Looks for the run's end between two refreshes, so that a window
    // answers the end at once rather than at the next refresh.
    QTimer* endWatch_;
};

class bvProgressWindow : public QWidget {
    Q_OBJECT

public:
    bvProgressWindow();
    ~bvProgressWindow() override;

    // Builds the window for the run of this profile.
    bool Create(const bvxBackupProfile& profile);
    void AttachRun(std::shared_ptr<bvRunSession> run);
    void SetDetails(bool show);
    bvProgressDialog* Dialog() const { return dialog_; }

    // The caption of a progress window for this profile.
    static QString Caption(const bvxBackupProfile& profile);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FixSize();

    bvProgressDialog* dialog_ = nullptr;
};

// Starts a run of a copy of the profile in a progress window of its own;
// none when the window or the run could not be made.
bvProgressWindow* RunInProgressWindow(const bvxBackupProfile& profile);

// How a run in a window ended, for the process's exit status: waits for the
// run to end (a window closed with a Yes to the cancel question lets the run
// finish stopping on its own).
struct bvRunEnd {
    std::int32_t exitCode = 0;
    std::int64_t errorEntries = 0;
};
bvRunEnd WaitForRunEnd(const std::shared_ptr<bvRunSession>& run);
class bvxBrevanolithEngineForCaller;
bvxBrevanolithEngineForCaller& CallerOf(const bvRunSession& run);

// The command line's run in its progress window; the process ends when the
// window closes, with the run's exit status.
int RunCommandLineInWindow(int argc, char** argv, const bvxBackupProfile& profile);

// The folder and the name of a current item, as the two path lines show
// them, each at most `width` characters.
struct bvPathLines {
    QString file;
    QString folder;
};
bvPathLines SplitCurrentItem(const QString& item, int width);
QString AbbreviateFolder(const QString& folder, int width);
