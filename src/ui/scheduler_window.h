// The scheduler window: the tasks the system's scheduler holds (ours and any
// other program's), with the commands that schedule profiles and edit,
// rename and delete tasks. There is at most one; it keeps no list of its own
// and reads the scheduler again after every change.
#pragma once

#include "tools/scheduled_tasks.h"
#include "ui/report_list.h"
#include "ui/task_dialog.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QMenu;
class QToolBar;

// The list of the window: the document's tasks as rows of the report list.
class bvSchedulerView : public QWidget, public bvReportViewOwner {
    Q_OBJECT
public:
    bvSchedulerView(bvSchedulerDocument& document, QWidget* parent = nullptr);

    bvReportRow Row(int row) override;
    std::vector<int> SortRows(int column, bool ascending,
                              const std::vector<int>& selectedRows) override;

    // Takes the document's tasks again, sorts them and keeps the selection.
    void OnUpdate();
    bvReportViewControl& List() { return *list_; }
    int TaskCount() const { return static_cast<int>(rows_.size()); }
    // The names of the selected tasks, in row order.
    std::vector<std::u16string> SelectedNames() const;
    void SelectTask(std::u16string_view name);
    int RowOf(std::u16string_view name) const;

    // The in-place rename of the selected task's name.
    void BeginRename();
    QLineEdit* RenameEditor() const { return editor_; }

signals:
    void renameConfirmed(const QString& name, const QString& newName);

private:
    void EndRename(bool confirmed);

    bvSchedulerDocument& document_;
    bvReportViewControl* list_;
    std::vector<bvScheduledTaskInfo> rows_;
    QPointer<QLineEdit> editor_;
    std::u16string renaming_;
};

class bvSchedulerFrame : public QMainWindow {
    Q_OBJECT
public:
    // Without a service the cron daemon is the scheduler service (none to
    // manage when BREVANOLITH_CRONTAB names a crontab program of the user's);
    // without messages they are message boxes.
    explicit bvSchedulerFrame(bvScheduleService* service = nullptr,
                              bvSchedulerMessages* messages = nullptr,
                              platform::TaskFolder folder = {});
    ~bvSchedulerFrame() override;

    bvSchedulerDocument& document() { return *document_; }
    bvSchedulerView& view() { return *view_; }
    QAction* command(int number) const;
    QToolBar& toolBar() { return *toolBar_; }
    // The open property dialog of a task, and the profile chooser.
    bvTaskDialog* taskDialog() const { return taskDialog_; }
    QFileDialog* profileChooser() const { return chooser_; }
    QMenu* contextMenu() const { return contextMenu_; }

    // The commands.
    void refresh();
    void addTopProfile(bool backup);
    void addProfile();
    void properties();
    void deleteSelected();
    void rename();
    void showSchedulerLog();
    void toggleToolBar();

    // Creates the task of a profile and opens its schedule.
    bool scheduleProfile(const std::u16string& profilePath, bool backup);
    // Opens the property dialog of the task at the page.
    bool editTaskProperties(const std::u16string& name, int startPage);
    // The menu texts and states follow the tasks, the selection and the top
    // profile window.
    void updateCommands();

private:
    void buildCommands();
    void showContextMenu(const QPoint& at);
    void taskRenamed(const QString& name, const QString& newName);

    std::unique_ptr<bvScheduleService> ownService_;
    std::unique_ptr<bvSchedulerMessages> ownMessages_;
    std::unique_ptr<bvSchedulerDocument> document_;
    bvSchedulerView* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    std::vector<QAction*> commands_;
    QPointer<bvTaskDialog> taskDialog_;
    QPointer<QFileDialog> chooser_;
    bool triedToConnect_ = false;
};

// The Schedule command: brings the scheduler window forward, or opens it.
// The window that asks is the top profile window until another one is
// activated.
bvSchedulerFrame* ShowSchedulerWindow(QWidget* from = nullptr);
bvSchedulerFrame* SchedulerWindow();
// The profile path of the most recently active profile window; empty when
// there is none or it was never saved.
std::u16string TopProfilePath();
