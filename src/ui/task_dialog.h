// The property dialog of a scheduled task: what it runs (shown, not edited)
// and when it runs. This platform's scheduler has no property pages of its
// own, so the triggers are edited here.
#pragma once

#include "platform/scheduler/task_scheduler.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QWidget;

class bvTaskDialog : public QDialog {
    Q_OBJECT
public:
    enum Page { TaskPage = 0, SchedulePage = 1, PageCount = 2 };

    // A task without a trigger is offered one (every day at 09:00 from
    // today), which is kept when the dialog is confirmed.
    bvTaskDialog(const QString& taskName, const platform::ScheduledTask& task, int startPage,
                 QWidget* parent = nullptr);

    // The task with the triggers and the state the dialog shows.
    platform::ScheduledTask Task() const;
    int CurrentPage() const;

    // The schedules of the list, and the one the controls below it edit.
    int TriggerCount() const;
    void SelectTrigger(int index);
    void AddTrigger();
    void RemoveTrigger();

private:
    void ShowTrigger();
    void ReadControls();
    void UpdateListText(int index);

    platform::ScheduledTask task_;
    int current_ = -1;
    bool showing_ = false;
    QTabWidget* pages_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* remove_ = nullptr;
    QComboBox* kind_ = nullptr;
    QTimeEdit* time_ = nullptr;
    QDateEdit* date_ = nullptr;
    QLabel* dateLabel_ = nullptr;
    QWidget* weekly_ = nullptr;
    std::array<QCheckBox*, 7> days_{};
    QWidget* monthly_ = nullptr;
    QSpinBox* monthDay_ = nullptr;
};
