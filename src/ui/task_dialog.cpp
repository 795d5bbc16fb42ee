/*
 * Builds the two-tab property dialog of a scheduled task. The Task tab shows the command fields
 * read-only together with an Enabled box. The Schedule tab shows a numbered list of triggers and
 * one set of controls that edits the selected trigger in task_. ShowTrigger copies a trigger into
 * the controls with showing_ set, so the change signals this causes return at once from
 * ReadControls. ReadControls writes user changes back, renames the list item and calls ShowTrigger
 * again to redo the enabled and visible states. Task() hands back the edited copy with the Enabled
 * box applied.
 */
#include "ui/task_dialog.h"

#include "tools/scheduled_tasks.h"
#include "ui/qt_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

using platform::TaskTrigger;
using platform::TaskTriggerKind;

namespace {

// The kinds in the order the "Schedule Task:" box offers them.
constexpr TaskTriggerKind kKinds[] = {
    TaskTriggerKind::Daily, TaskTriggerKind::Weekly,        TaskTriggerKind::Monthly,
    TaskTriggerKind::Once,  TaskTriggerKind::AtSystemStart, TaskTriggerKind::AtLogon,
};

// Returns kind's position in kKinds, which is also its row in the kind combo box; a kind not in
// the table shows as row 0, Daily.
int KindIndex(TaskTriggerKind kind) {
    const auto* found = std::find(std::begin(kKinds), std::end(kKinds), kind);
    return found == std::end(kKinds) ? 0 : static_cast<int>(found - std::begin(kKinds));
}

// Every day at 09:00, starting today; the other trigger fields keep the defaults of TaskTrigger
// itself.
TaskTrigger DefaultTrigger() {
    const QDate today = QDate::currentDate();
    TaskTrigger trigger;
    trigger.kind = TaskTriggerKind::Daily;
    trigger.year = today.year();
    trigger.month = today.month();
    trigger.day = today.day();
    trigger.hour = 9;
    trigger.minute = 0;
    return trigger;
}

// Read-only; the cursor is set to 0 so a long value shows from its start.
QLineEdit* ShownOnly(const std::u16string& text, const char* objectName) {
    auto* edit = new QLineEdit(FromText(text));
    edit->setObjectName(QLatin1String(objectName));
    edit->setReadOnly(true);
    edit->setCursorPosition(0);
    return edit;
}

} // namespace

bvTaskDialog::bvTaskDialog(const QString& taskName, const platform::ScheduledTask& task,
                           int startPage, QWidget* parent)
    : QDialog(parent), task_(task) {
    setWindowTitle(tr("Properties for %1").arg(taskName));
    // The average character width sizes the Run field to about 64 characters.
    const int character = fontMetrics().averageCharWidth();

    pages_ = new QTabWidget;
    pages_->setObjectName(QStringLiteral("pages"));

    auto* taskPage = new QWidget;
    auto* taskForm = new QFormLayout(taskPage);
    auto* name = new QLabel(taskName);
    name->setObjectName(QStringLiteral("taskName"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    taskForm->addRow(name);
    auto* application = ShownOnly(task.application, "application");
    application->setMinimumWidth(character * 64);
    taskForm->addRow(tr("&Run:"), application);
    taskForm->addRow(tr("&Parameters:"), ShownOnly(task.parameters, "parameters"));
    // A task whose profile is gone can only fail when its time comes.
    if (const std::u16string profile = ProfileOfTaskParameters(task.parameters); !profile.empty()) {
        if (const std::u16string missing = MissingProfileText(profile); !missing.empty()) {
            auto* warning = new QLabel(FromText(missing));
            warning->setObjectName(QStringLiteral("missingProfile"));
            warning->setWordWrap(true);
            taskForm->addRow(warning);
        }
    }
    taskForm->addRow(tr("&Start in:"), ShownOnly(task.workingDirectory, "workingDirectory"));
    taskForm->addRow(tr("C&omments:"), ShownOnly(task.comment, "comment"));
    taskForm->addRow(tr("Created by:"), ShownOnly(task.creator, "creator"));
    enabled_ = new QCheckBox(tr("&Enabled (scheduled task runs at specified time)"));
    enabled_->setObjectName(QStringLiteral("enabled"));
    enabled_->setChecked(task.enabled);
    taskForm->addRow(enabled_);
    pages_->addTab(taskPage, tr("Task"));

    auto* schedulePage = new QWidget;
    auto* schedule = new QVBoxLayout(schedulePage);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("triggerList"));
    list_->setMinimumHeight(fontMetrics().height() * 4);
    // A weekly schedule of two days reads whole.
    list_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral(
                               "1. At 03:00 every Mon, Thu of every week, starting 12/31/2026")) +
                           3 * fontMetrics().averageCharWidth());
    auto* add = new QPushButton(tr("Ne&w"));
    add->setObjectName(QStringLiteral("newTrigger"));
    remove_ = new QPushButton(tr("De&lete"));
    remove_->setObjectName(QStringLiteral("deleteTrigger"));
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(add);
    listButtons->addWidget(remove_);
    listButtons->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(list_, 1);
    listRow->addLayout(listButtons);
    schedule->addLayout(listRow);

    kind_ = new QComboBox;
    kind_->setObjectName(QStringLiteral("scheduleKind"));
    kind_->addItems({tr("Daily"), tr("Weekly"), tr("Monthly"), tr("Once"), tr("At System Startup"),
                     tr("At Logon")});
    time_ = new QTimeEdit;
    time_->setObjectName(QStringLiteral("startTime"));
    time_->setDisplayFormat(QStringLiteral("HH:mm"));
    date_ = new QDateEdit;
    date_->setObjectName(QStringLiteral("startDate"));
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    auto* when = new QFormLayout;
    when->addRow(tr("Schedule &Task:"), kind_);
    when->addRow(tr("Start t&ime:"), time_);
    dateLabel_ = new QLabel(tr("Start &date:"));
    dateLabel_->setBuddy(date_);
    when->addRow(dateLabel_, date_);
    schedule->addLayout(when);

    weekly_ = new QGroupBox(tr("Schedule Task Weekly"));
    auto* weekGrid = new QGridLayout(weekly_);
    // Monday first, as a week is read; the bits count from Sunday.
    const QString dayNames[7] = {tr("Sun"), tr("Mon"), tr("Tue"), tr("Wed"),
                                 tr("Thu"), tr("Fri"), tr("Sat")};
    // shown is the grid position and day the bit: shown 0 is day 1, Mon, and shown 6 wraps to day
    // 0, Sun. With four columns, Mon to Thu fill the first row and Fri, Sat and Sun the second.
    for (int shown = 0; shown < 7; ++shown) {
        const int day = (shown + 1) % 7;
        days_[static_cast<std::size_t>(day)] = new QCheckBox(dayNames[day]);
        days_[static_cast<std::size_t>(day)]->setObjectName(QStringLiteral("weekDay%1").arg(day));
        weekGrid->addWidget(days_[static_cast<std::size_t>(day)], shown / 4, shown % 4);
    }
    schedule->addWidget(weekly_);

    monthly_ = new QGroupBox(tr("Schedule Task Monthly"));
    auto* monthRow = new QHBoxLayout(monthly_);
    monthDay_ = new QSpinBox;
    monthDay_->setObjectName(QStringLiteral("monthDay"));
    monthDay_->setRange(1, 31);
    auto* dayLabel = new QLabel(tr("Da&y"));
    dayLabel->setBuddy(monthDay_);
    monthRow->addWidget(dayLabel);
    monthRow->addWidget(monthDay_);
    monthRow->addWidget(new QLabel(tr("of every month")));
    monthRow->addStretch();
    schedule->addWidget(monthly_);
    schedule->addStretch();
    pages_->addTab(schedulePage, tr("Schedule"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(buttons);

    // Makes sure at least one trigger exists, so that SelectTrigger(0) below has something to
    // show.
    if (task_.triggers.empty()) {
        task_.triggers.push_back(DefaultTrigger());
    }
    // Items are added empty and then named by UpdateListText, so the numbering and the text come
    // from one place.
    for (int index = 0; index < TriggerCount(); ++index) {
        list_->addItem(QString());
        UpdateListText(index);
    }
    // Row changes made by the code itself, while showing_ is set, must not reselect; otherwise a
    // removal would select by an index that has just shifted.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!showing_) {
            SelectTrigger(row);
        }
    });
    // The control signals are connected only after the controls are built and the list is filled,
    // so building never writes into a trigger.
    connect(add, &QPushButton::clicked, this, &bvTaskDialog::AddTrigger);
    connect(remove_, &QPushButton::clicked, this, &bvTaskDialog::RemoveTrigger);
    connect(kind_, &QComboBox::currentIndexChanged, this, &bvTaskDialog::ReadControls);
    connect(time_, &QTimeEdit::timeChanged, this, &bvTaskDialog::ReadControls);
    connect(date_, &QDateEdit::dateChanged, this, &bvTaskDialog::ReadControls);
    for (QCheckBox* day : days_) {
        connect(day, &QCheckBox::toggled, this, &bvTaskDialog::ReadControls);
    }
    connect(monthDay_, &QSpinBox::valueChanged, this, &bvTaskDialog::ReadControls);
    // Fills the controls from the first trigger; the signals this fires are swallowed because
    // showing_ is set.
    SelectTrigger(0);
    // An out-of-range start page is clamped: -3 opens the Task tab and 7 opens the Schedule tab.
    pages_->setCurrentIndex(std::clamp(startPage, 0, PageCount - 1));
}

// The triggers come from task_, which already holds every edit; the Enabled box is read only here,
// at the time of the call.
platform::ScheduledTask bvTaskDialog::Task() const {
    platform::ScheduledTask task = task_;
    task.enabled = enabled_->isChecked();
    return task;
}

int bvTaskDialog::CurrentPage() const {
    return pages_->currentIndex();
}

int bvTaskDialog::TriggerCount() const {
    return static_cast<int>(task_.triggers.size());
}

// An index out of range, including the -1 of a list with no selection, leaves the current trigger
// as it is.
void bvTaskDialog::SelectTrigger(int index) {
    if (index < 0 || index >= TriggerCount()) {
        return;
    }
    current_ = index;
    ShowTrigger();
}

// The new trigger gets its list item before it is selected, so that ShowTrigger's setCurrentRow
// finds the row.
void bvTaskDialog::AddTrigger() {
    task_.triggers.push_back(DefaultTrigger());
    list_->addItem(QString());
    UpdateListText(TriggerCount() - 1);
    SelectTrigger(TriggerCount() - 1);
}

void bvTaskDialog::RemoveTrigger() {
    if (current_ < 0 || current_ >= TriggerCount()) {
        return;
    }
    // The trigger is erased first. showing_ is set while the item is taken, so the row change this
    // causes in the list is ignored.
    task_.triggers.erase(task_.triggers.begin() + current_);
    showing_ = true;
    delete list_->takeItem(current_);
    showing_ = false;
    // Every item is renumbered, because each trigger after the removed one moved up by one.
    for (int index = 0; index < TriggerCount(); ++index) {
        UpdateListText(index);
    }
    // The same row is kept when possible, else the new last one: removing row 2 of 3 selects row
    // 1. With none left the index is -1, which SelectTrigger ignores, so the next lines clear the
    // selection and show a disabled default trigger.
    SelectTrigger(std::min(current_, TriggerCount() - 1));
    if (TriggerCount() == 0) {
        current_ = -1;
        ShowTrigger();
    }
}

void bvTaskDialog::ShowTrigger() {
    // The controls are set from the trigger, not the other way round.
    showing_ = true;
    // When no trigger is selected, a default trigger fills the controls but every control is
    // disabled.
    const bool any = current_ >= 0 && current_ < TriggerCount();
    const TaskTrigger trigger =
        any ? task_.triggers[static_cast<std::size_t>(current_)] : DefaultTrigger();
    list_->setCurrentRow(current_);
    kind_->setCurrentIndex(KindIndex(trigger.kind));
    time_->setTime(QTime(trigger.hour, trigger.minute));
    const QDate date(trigger.year, trigger.month, trigger.day);
    // An invalid stored date, such as day 0, shows as today.
    date_->setDate(date.isValid() ? date : QDate::currentDate());
    for (int day = 0; day < 7; ++day) {
        days_[static_cast<std::size_t>(day)]->setChecked((trigger.weekDays & (1u << day)) != 0);
    }
    // A stored month day is clamped into the spin box range, so 0 shows as 1 and 40 as 31.
    monthDay_->setValue(std::clamp(trigger.monthDay, 1, 31));
    // Startup and logon triggers have no time or date, so those two controls are disabled for
    // them, though still filled.
    const bool timed =
        trigger.kind != TaskTriggerKind::AtSystemStart && trigger.kind != TaskTriggerKind::AtLogon;
    for (QWidget* control : {static_cast<QWidget*>(kind_), static_cast<QWidget*>(time_),
                             static_cast<QWidget*>(date_), weekly_, monthly_}) {
        control->setEnabled(any);
    }
    remove_->setEnabled(any);
    time_->setEnabled(any && timed);
    date_->setEnabled(any && timed);
    dateLabel_->setText(trigger.kind == TaskTriggerKind::Once ? tr("Run on &date:")
                                                              : tr("Start &date:"));
    // Only the group box for the trigger's own kind is visible.
    weekly_->setVisible(trigger.kind == TaskTriggerKind::Weekly);
    monthly_->setVisible(trigger.kind == TaskTriggerKind::Monthly);
    showing_ = false;
}

void bvTaskDialog::ReadControls() {
    // Skips changes made by ShowTrigger and any change while no trigger is selected.
    if (showing_ || current_ < 0 || current_ >= TriggerCount()) {
        return;
    }
    TaskTrigger& trigger = task_.triggers[static_cast<std::size_t>(current_)];
    // The combo index is clamped into the six entries of kKinds.
    const TaskTriggerKind kind = kKinds[std::clamp(kind_->currentIndex(), 0, 5)];
    std::uint32_t days = 0;
    for (int day = 0; day < 7; ++day) {
        if (days_[static_cast<std::size_t>(day)]->isChecked()) {
            days |= 1u << day;
        }
    }
    // A weekly schedule needs a day: the last one is not taken away, and a
    // schedule that becomes weekly starts on its start date's day.
    if (kind == TaskTriggerKind::Weekly && days == 0) {
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, and % 7 turns Sunday into bit 0. A
        // start date on a Wednesday gives 3, the bit of value 8, which is the Wed box.
        days = trigger.kind == TaskTriggerKind::Weekly && trigger.weekDays != 0
                   ? trigger.weekDays
                   : 1u << (date_->date().dayOfWeek() % 7);
    }
    // The date and time are stored for every kind, including startup and logon triggers whose
    // controls are disabled.
    trigger.kind = kind;
    trigger.hour = time_->time().hour();
    trigger.minute = time_->time().minute();
    trigger.year = date_->date().year();
    trigger.month = date_->date().month();
    trigger.day = date_->date().day();
    // The days and the month day are reset for other kinds, so switching from Weekly to Daily
    // forgets the checked days.
    trigger.weekDays = kind == TaskTriggerKind::Weekly ? days : 0;
    trigger.monthDay = kind == TaskTriggerKind::Monthly ? monthDay_->value() : 1;
    UpdateListText(current_);
    // ShowTrigger runs after the write, so a change of kind at once shows or hides the weekly and
    // monthly boxes, and a last weekly day that was kept is checked again.
    ShowTrigger();
}

void bvTaskDialog::UpdateListText(int index) {
    // A missing item leaves the text as it is; the number is index + 1, so trigger 0 reads "1. …".
    if (QListWidgetItem* item = list_->item(index)) {
        item->setText(QStringLiteral("%1. %2").arg(index + 1).arg(
            FromText(platform::TaskTriggerText(task_.triggers[static_cast<std::size_t>(index)]))));
    }
}
