// The pages of which files a run takes: by attributes, by dates and by the
// wildcards of the include and exclude lists.
#include "platform/clock.h"
#include "ui/option_pages.h"
#include "ui/option_pages_detail.h"
#include "ui/qt_text.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace option_pages_detail;

namespace {

// File times against the pickers' local date and time.
platform::FileTime FileTimeOfLocal(const QDate& date, const QTime& time) {
    // File times count 10,000 ticks per millisecond, and kUnixEpochTicks is where the Unix epoch
    // falls on that scale. So the local moment's milliseconds since the epoch are scaled, then
    // shifted.
    const QDateTime local(date, time, Qt::LocalTime);
    return platform::kUnixEpochTicks + local.toMSecsSinceEpoch() * 10000;
}

QDateTime LocalOfFileTime(platform::FileTime time) {
    // Integer division truncates toward zero, so for times before the epoch the millisecond is
    // stepped down to round toward the past. Example: ticks -1 gives ms 0 with remainder -1, so ms
    // becomes -1, the millisecond before the epoch. Ticks -10000 divides exactly and stays at -1.
    const std::int64_t ticks = time - platform::kUnixEpochTicks;
    std::int64_t ms = ticks / 10000;
    if (ticks % 10000 < 0) {
        --ms;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

} // namespace

// The page holds only switches, so exchange has nothing to do but call exchangeSwitches.
bvcpAttributeOptions::bvcpAttributeOptions(QWidget* parent)
    : bvOptionGroup(tr("Select Files by Attributes, Dates & Wildcards"), parent) {
    PageLayout(this);
    addSwitch(&bvxCopyOptions::NoHiddenFiles, tr("Don't copy &hidden files"));
    addSwitch(&bvxCopyOptions::NoSystemFiles, tr("Don't copy &system files"));
    addSwitch(&bvxCopyOptions::CopyOfflineFiles, tr("Copy &offline files"));
    addSwitch(&bvxCopyOptions::ResetArchiveBit, tr("Reset &archive bit on copied source files."));
    EndPage(this);
}

void bvcpAttributeOptions::exchange(bvExchange direction, bvxBackupProfile&,
                                    bvxCopyOptions& options) {
    exchangeSwitches(direction, options);
}

bvcpDateOptions::bvcpDateOptions(QWidget* parent)
    : bvOptionGroup(tr("Select Files by Date"), parent) {
    QVBoxLayout* layout = PageLayout(this);
    // Builds one row, a checkbox with a date picker and a time picker, and hands the three widgets
    // back through the reference parameters, so the same code makes both the from-row and the
    // to-row.
    auto pickers = [this, layout](const char* name, const QString& text, QCheckBox*& use,
                                  QDateEdit*& date, QTimeEdit*& time) {
        auto* row = new QHBoxLayout;
        use = new QCheckBox(text, this);
        use->setObjectName(QLatin1String(name));
        date = new QDateEdit(this);
        date->setObjectName(QLatin1String(name) + QStringLiteral("Date"));
        // Four-digit years: a two-digit year would be read as the 1900s.
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date->setCalendarPopup(true);
        date->setMinimumDate(QDate(1601, 1, 1)); // the first day a file time can hold
        time = new QTimeEdit(this);
        time->setObjectName(QLatin1String(name) + QStringLiteral("Time"));
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        // Room for the whole text beside the buttons of the pickers.
        const int room = date->fontMetrics().horizontalAdvance(u'M') * 3;
        date->setMinimumWidth(date->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31")) +
                              room);
        time->setMinimumWidth(time->fontMetrics().horizontalAdvance(QStringLiteral("23:59:59")) +
                              room);
        row->addWidget(use);
        row->addWidget(date);
        row->addWidget(time);
        row->addStretch(1);
        layout->addLayout(row);
        // Toggling a checkbox enables or disables its two pickers before the change is reported.
        connect(use, &QCheckBox::toggled, this, [this, use] {
            enableFields();
            notify(use);
        });
        // Every step of a picker is saved, but stepping through to the
        // wanted day is one step of Undo, as typing in a field is.
        connect(date, &QDateEdit::dateChanged, this,
                [this, date] { notify(date, bvChangeKind::Typing); });
        connect(time, &QTimeEdit::timeChanged, this,
                [this, time] { notify(time, bvChangeKind::Typing); });
        // The order check runs on editingFinished, which comes on Return or when focus leaves the
        // picker. So a date stepped through a passing wrong order is not corrected at each step.
        connect(date, &QDateEdit::editingFinished, this, &bvcpDateOptions::checkOrder);
        connect(time, &QTimeEdit::editingFinished, this, &bvcpDateOptions::checkOrder);
    };
    pickers("copyFrom", tr("Copy files modified &from:"), useFrom_, fromDate_, fromTime_);
    pickers("copyTo", tr("Copy files modified &to:"), useTo_, toDate_, toTime_);
    // The labels line up the pickers.
    const int width = std::max(useFrom_->sizeHint().width(), useTo_->sizeHint().width());
    useFrom_->setMinimumWidth(width);
    useTo_->setMinimumWidth(width);
    EndPage(this);
}

// Both checkboxes are exchanged first. On Load the stored file times become local date and time in
// the pickers, even when a bound is off, and enableFields matches the pickers to the checkboxes.
// Save continues past the early return.
void bvcpDateOptions::exchange(bvExchange direction, bvxBackupProfile&, bvxCopyOptions& options) {
    ExchangeCheck(direction, useFrom_, options.FromDate);
    ExchangeCheck(direction, useTo_, options.ToDate);
    if (direction == bvExchange::Load) {
        const QDateTime from = LocalOfFileTime(options.FromDateValue);
        const QDateTime to = LocalOfFileTime(options.ToDateValue);
        fromDate_->setDate(from.date());
        fromTime_->setTime(from.time());
        toDate_->setDate(to.date());
        toTime_->setTime(to.time());
        enableFields();
        return;
    }
    // The from-date starts at its second, the to-date takes in the whole of
    // its last second.
    const QTime from = fromTime_->time();
    const QTime to = toTime_->time();
    // The pickers show only whole seconds but may hold milliseconds from a loaded value, so the
    // milliseconds are set outright. Example: a to-time of 12:00:05 is stored as 12:00:05.999, so
    // a file written at 12:00:05.4 is still inside the range.
    options.FromDateValue =
        FileTimeOfLocal(fromDate_->date(), QTime(from.hour(), from.minute(), from.second(), 0));
    options.ToDateValue =
        FileTimeOfLocal(toDate_->date(), QTime(to.hour(), to.minute(), to.second(), 999));
}

void bvcpDateOptions::enableFields() {
    fromDate_->setEnabled(useFrom_->isChecked());
    fromTime_->setEnabled(useFrom_->isChecked());
    toDate_->setEnabled(useTo_->isChecked());
    toTime_->setEnabled(useTo_->isChecked());
}

void bvcpDateOptions::checkOrder() {
    // Nothing is checked while loading, or unless both bounds are on, since a bound that is off
    // limits nothing.
    if (loading() || !useFrom_->isChecked() || !useTo_->isChecked()) {
        return;
    }
    const QDateTime from(fromDate_->date(), fromTime_->time());
    const QDateTime to(toDate_->date(), toTime_->time());
    // Equal moments are in order; only a from-moment strictly later than the to-moment is changed.
    if (from <= to) {
        return;
    }
    // The from-date moves to the start of the to-date's day, which is never
    // later than the to-date.
    fromDate_->setDate(toDate_->date());
    fromTime_->setTime(QTime(0, 0, 0));
    auto* box = new QMessageBox(
        QMessageBox::Warning, tr("Brevanolith - Warning"),
        tr("Warning: The 'Copy from date' is greater than the 'Copy to date':  No files would be "
           "copied!\n\nThe copy dates will be adjusted."),
        QMessageBox::Ok, this);
    // open() does not block; the box is window-modal to the page and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("dateOrderWarning"));
    box->open();
}

// One class serves both lists: which_ chooses the title, the object names, the button text and
// which wildcard vector exchange uses.
bvcpWildcardIncludeExclude::bvcpWildcardIncludeExclude(List list, QWidget* parent)
    : bvOptionGroup(list == List::Include ? tr("Include Wildcards") : tr("Exclude Wildcards"),
                    parent),
      which_(list) {
    QVBoxLayout* layout = PageLayout(this);
    const bool include = list == List::Include;
    auto* row = new QHBoxLayout;
    edit_ = new QLineEdit(this);
    edit_->setObjectName(include ? QStringLiteral("includeEdit") : QStringLiteral("excludeEdit"));
    auto* add = new QPushButton(include ? tr("&Include >>") : tr("&Exclude >>"), this);
    add->setObjectName(include ? QStringLiteral("includeAdd") : QStringLiteral("excludeAdd"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add);
    auto* remove = new QPushButton(tr("&Remove"), this);
    remove->setObjectName(include ? QStringLiteral("includeRemove")
                                  : QStringLiteral("excludeRemove"));
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(edit_);
    left->addStretch(1);
    list_ = new QListWidget(this);
    list_->setObjectName(include ? QStringLiteral("includeList") : QStringLiteral("excludeList"));
    row->addLayout(left, 1);
    row->addLayout(buttons);
    row->addWidget(list_, 1);
    layout->addLayout(row, 1);
    connect(add, &QPushButton::clicked, this, &bvcpWildcardIncludeExclude::add);
    // Return in the edit adds the text just as the button does.
    connect(edit_, &QLineEdit::returnPressed, this, &bvcpWildcardIncludeExclude::add);
    connect(remove, &QPushButton::clicked, this, &bvcpWildcardIncludeExclude::remove);
}

QString bvcpWildcardIncludeExclude::listName() const {
    return which_ == List::Include ? QStringLiteral("include") : QStringLiteral("exclude");
}

void bvcpWildcardIncludeExclude::exchange(bvExchange direction, bvxBackupProfile&,
                                          bvxCopyOptions& options) {
    // A reference, so Save writes straight into the chosen vector of options.
    std::vector<std::u16string>& field =
        which_ == List::Include ? options.IncludeWildcards : options.ExcludeWildcards;
    if (direction == bvExchange::Load) {
        QStringList wanted;
        for (const std::u16string& wildcard : field) {
            wanted.append(FromText(wildcard));
        }
        QStringList shown;
        for (int row = 0; row < list_->count(); ++row) {
            shown.append(list_->item(row)->text());
        }
        // Refilled only when it differs, so the selection survives a reload.
        if (shown != wanted) {
            list_->clear();
            list_->addItems(wanted);
        }
        return;
    }
    // Save replaces the vector with the rows in their shown order; an empty list leaves it empty.
    field.clear();
    for (int row = 0; row < list_->count(); ++row) {
        field.push_back(ToText(list_->item(row)->text()));
    }
}

// The text is taken as typed, untrimmed and case-sensitive, so ' *.txt' and '*.TXT' both differ
// from '*.txt'. Empty text does nothing. '*.*' and any text already in this list or in other_ are
// refused with a message, and the edit keeps the text. Only a success clears the edit and reports
// the change.
void bvcpWildcardIncludeExclude::add() {
    const QString text = edit_->text();
    if (text.isEmpty()) {
        return;
    }
    auto refuse = [this](const QString& message) {
        auto* box =
            new QMessageBox(QMessageBox::Critical, tr("Error"), message, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("wildcardError"));
        box->open();
    };
    if (text == QStringLiteral("*.*")) {
        refuse(tr("This wildcard is not valid in the include or exclude list."));
        return;
    }
    // This page's list first, so the message names it when both hold the text.
    for (const bvcpWildcardIncludeExclude* page : {this, other_}) {
        // other_ may be null, and then only this page's list is searched.
        if (page != nullptr &&
            !page->list_->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).empty()) {
            refuse(page->which_ == List::Include
                       ? tr("This wildcard is already in the include list.")
                       : tr("This wildcard is already in the exclude list."));
            return;
        }
    }
    list_->addItem(text);
    edit_->clear();
    notify(list_);
}

void bvcpWildcardIncludeExclude::remove() {
    const int row = list_->currentRow();
    // The current row can remain after its item is deselected, so a removal also needs the item to
    // be selected. With no current row, currentRow is -1.
    if (row < 0 || list_->item(row) == nullptr || !list_->item(row)->isSelected()) {
        return;
    }
    // takeItem hands over the item, so it is deleted here.
    delete list_->takeItem(row);
    notify(list_);
}
