// The log viewer: one log file as a sortable table of its records, in a
// window of its own. A worker thread reads the file while the rows appear.
#pragma once

#include "ui/log_view_worker.h"
#include "ui/report_list.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QProgressDialog;
class QToolBar;
class bvLogFindDialog;

// One criterion of a search; a search needs all of its items to match.
struct bvLogFindItem {
    enum Field { EventTime = 0, EventType, Event, SourceName, SourceTime, TargetName, TargetTime };
    int field = EventType;
    int compare = 1; // -1 less, 0 equal or contains, 1 greater
    int level = 0;
    platform::FileTime time = 0; // UTC, whole seconds
    QString text;
};

// The level images, shared by the tables that show levels.
std::vector<QIcon> LevelImages();
QString LevelName(int level);

class bvLogView : public QWidget, public bvReportViewOwner {
    Q_OBJECT
public:
    bvLogView(std::u16string path, QWidget* parent = nullptr);
    ~bvLogView() override;

    bvReportRow Row(int row) override;
    std::vector<int> SortRows(int column, bool ascending,
                              const std::vector<int>& selectedRows) override;
    // Sorts a log of many records on the worker, so the window goes on
    // drawing, scrolling and answering meanwhile; a log still loading is
    // sorted when it is in.
    bool SortLater(int column, bool ascending) override;
    bool IsSorting() const { return sorting_; }
    // Tests: from how many records a sort runs on the worker.
    inline static std::size_t sortOnWorkerFrom = 20000;

    // Starts reading the file anew.
    void Reload();
    void SetErrorsOnly(bool on);
    bool ErrorsOnly() const { return errorsOnly_; }
    // The search: selects the first matching row; false (after telling the
    // user) when there is none.
    bool Search(std::vector<bvLogFindItem> criteria, bool backwards, bool fromStart);
    bool SearchAgain(bool backwards);
    bool HasSearched() const { return searched_; }
    // The selected rows as lines of tab-separated text, as Copy puts them on
    // the clipboard.
    QString SelectedText();
    void Copy();
    // Asks, then empties the log file.
    void ClearLog();
    // When the file changed since it was loaded, asks whether to reload.
    void CheckForChange();

    bool IsLoaded() const;
    int EntryCount();
    const std::u16string& Path() const { return path_; }
    bvReportViewControl& List() { return *list_; }
    bvxLogViewWorker* Worker() const { return worker_; }
    // The status bar's second pane: "Logged ... events for ... bytes."
    QString CountText() const { return countText_; }
    // Message boxes are opened without waiting, so a test can answer them.
    QPointer<QWidget> lastMessage;

signals:
    void loadStarted();
    void loadFinished();
    // The log file was emptied.
    void cleared();
    void countTextChanged(const QString& text);
    void selectionMessage(const QString& text);

private:
    void StopWorker();
    void StartSort();
    void SortDone(bvxLogViewWorker* worker);
    void RowsArrived();
    void Poll();
    void FinishLoad();
    void ShowMessage(int icon, const QString& title, const QString& text);
    bool Matches(bvxLogViewWorkerData& store, const bvLogViewRecord& record,
                 const std::vector<bvLogFindItem>& criteria);

    std::u16string path_;
    bvReportViewControl* list_;
    // Belongs to the thread registry, which deletes it when its thread has
    // ended; the view lets it go when it reloads or closes.
    bvxLogViewWorker* worker_ = nullptr;
    bool errorsOnly_ = false;
    bool checkingChange_ = false;
    QTimer poll_;
    QPointer<QProgressDialog> progress_;
    std::vector<bvLogFindItem> lastCriteria_;
    bool searched_ = false;
    QString countText_;
    // The file as it was last loaded, cleared, or asked about: a change is a
    // difference from this. None until a load succeeded, since a file that
    // could not be read has nothing to reload.
    struct Stamp {
        std::int64_t size = 0;
        platform::FileTime lastWrite = 0;
    };
    std::optional<Stamp> known_;
    // The order (column, ascending) the records are in, which the header
    // shows, and the one last asked for, applied as soon as it can be.
    std::pair<int, bool> sorted_{0, true};
    std::pair<int, bool> wanted_{0, true};
    std::pair<int, bool> requested_{0, true}; // of the sort under way
    bool sorting_ = false;
};

class bvLogFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit bvLogFrame(std::u16string path, QWidget* parent = nullptr);
    ~bvLogFrame() override;
    bvLogView& View() { return *view_; }
    bvLogFindDialog* FindDialog();
    QAction* action(const char* name) const;

protected:
    bool event(QEvent* event) override;

private:
    void BuildMenus();
    void UpdateCommands();
    void ShowLogProperties();

    bvLogView* view_;
    QToolBar* toolBar_ = nullptr;
    QLabel* countPane_ = nullptr;
    QPointer<bvLogFindDialog> find_;
};
