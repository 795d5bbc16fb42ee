/*
 * Builds the find dialog of a log view as a growing grid of criteria rows. Each row holds a field
 * chooser, a comparison chooser and a stacked value editor, which is a level list, a text box, or
 * a date and a time. Choosing a field refills the comparisons and switches the editor page.
 * Criteria turns the rows into find items, and the Find, Find Next and Find Previous buttons pass
 * them to the view's Search with a direction and a starting point. The dialog is modeless and only
 * hides when closed, so its rows survive between uses.
 */
#include "ui/log_find_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The fields in the order the list shows them, by number.
constexpr int kFieldOrder[] = {0, 1, 2, 3, 4, 5, 6};
// Page indices of each row's stacked value editor; AddRow inserts the pages at exactly these
// positions.
enum ValuePage { LevelPage = 0, TextPage = 1, TimePage = 2 };

// Names fields 0 to 6; any other number is named as the target file time.
QString FieldName(int field) {
    switch (field) {
    case 0:
        return QObject::tr("Event Time");
    case 1:
        return QObject::tr("Event Type");
    case 2:
        return QObject::tr("Event");
    case 3:
        return QObject::tr("Source File Name");
    case 4:
        return QObject::tr("Source File Time");
    case 5:
        return QObject::tr("Target File Name");
    default:
        return QObject::tr("Target File Time");
    }
}

// Field 1 uses the level list, and fields 2, 3 and 5 use the text box; every other field, 0, 4 and
// 6 included, uses the date and time.
ValuePage PageOf(int field) {
    switch (field) {
    case 1:
        return LevelPage;
    case 2:
    case 3:
    case 5:
        return TextPage;
    default:
        return TimePage;
    }
}

// 100 ns ticks since 1601 of a UTC time.
platform::FileTime FileTimeOf(const QDateTime& utc) {
    // For example, 1970-01-01 00:00:00 UTC gives (0 + 11644473600) × 10,000,000 =
    // 116444736000000000.
    constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;
    return (utc.toSecsSinceEpoch() + kSecondsFrom1601To1970) * 10000000LL;
}

} // namespace

bvLogFindDialog::bvLogFindDialog(bvLogView& view, QWidget* parent)
    : QDialog(parent), view_(view), grid_(new QGridLayout), more_(new QPushButton(tr("&More"))),
      less_(new QPushButton(tr("&Less"))), find_(new QPushButton(tr("&Find"))),
      findNext_(new QPushButton(tr("Find &Next"))) {
    setWindowTitle(tr("Log Find"));
    setModal(false);
    auto* previous = new QPushButton(tr("Find &Previous"));
    auto* close = new QPushButton(tr("&Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(more_);
    buttons->addWidget(less_);
    buttons->addStretch(1);
    buttons->addWidget(find_);
    buttons->addWidget(findNext_);
    buttons->addWidget(previous);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid_);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The dialog takes the size of its contents, so it grows and shrinks as rows are added and
    // removed.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(more_, &QPushButton::clicked, this, &bvLogFindDialog::AddRow);
    connect(less_, &QPushButton::clicked, this, &bvLogFindDialog::RemoveRow);
    // Find searches forward from the start; Find Next and Find Previous go on from the current
    // selection.
    connect(find_, &QPushButton::clicked, this, [this] { Run(false, true); });
    connect(findNext_, &QPushButton::clicked, this, [this] { Run(false, false); });
    connect(previous, &QPushButton::clicked, this, [this] { Run(true, false); });
    // Close only hides the dialog; the frame keeps it and toggles its visibility.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    find_->setDefault(true);
    // The dialog always starts with one row.
    AddRow();
}

void bvLogFindDialog::AddRow() {
    // Index of the new row, which is also its grid row and the index its field handler captures.
    const int index = static_cast<int>(rows_.size());
    Row row{};
    // The first row gets an empty label; later rows read "and", since every row must match.
    row.andLabel = new QLabel(index == 0 ? QString() : tr("and"));
    row.field = new QComboBox;
    for (int field : kFieldOrder) {
        row.field->addItem(FieldName(field), field);
    }
    row.comparison = new QComboBox;
    row.value = new QStackedWidget;
    row.level = new QComboBox;
    const std::vector<QIcon> images = LevelImages();
    // Four levels, one icon each, taken in the order LevelImages returns them.
    for (int level = 0; level < 4; ++level) {
        row.level->addItem(images[static_cast<std::size_t>(level)], LevelName(level));
    }
    row.text = new QLineEdit;
    auto* timePage = new QWidget;
    auto* timeLayout = new QHBoxLayout(timePage);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    // Time fields start at the current local date and time.
    const QDateTime now = QDateTime::currentDateTime();
    row.date = new QDateEdit(now.date());
    row.date->setCalendarPopup(true);
    row.time = new QTimeEdit(now.time());
    row.time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    timeLayout->addWidget(row.date);
    timeLayout->addWidget(row.time);
    row.value->insertWidget(LevelPage, row.level);
    row.value->insertWidget(TextPage, row.text);
    row.value->insertWidget(TimePage, timePage);
    grid_->addWidget(row.andLabel, index, 0);
    grid_->addWidget(row.field, index, 1);
    grid_->addWidget(row.comparison, index, 2);
    grid_->addWidget(row.value, index, 3);
    // Column 3 keeps room for the widest page of the value editor.
    grid_->setColumnMinimumWidth(3, fontMetrics().averageCharWidth() * 36);
    rows_.push_back(row);
    // A new row starts with the event type.
    rows_.back().field->setCurrentIndex(1);
    // Called directly because setCurrentIndex ran before the signal was connected.
    FieldChosen(rows_.back());
    QComboBox* field = rows_.back().field;
    // Captures the row's index rather than a reference, because rows_ may reallocate as rows are
    // added; a removed row's combo box is deleted together with its connection.
    connect(field, &QComboBox::currentIndexChanged, this,
            [this, index] { FieldChosen(rows_[static_cast<std::size_t>(index)]); });
    less_->setEnabled(rows_.size() > 1);
}

void bvLogFindDialog::RemoveRow() {
    // The first row is never removed.
    if (rows_.size() <= 1) {
        return;
    }
    Row& row = rows_.back();
    for (QWidget* widget :
         {static_cast<QWidget*>(row.andLabel), static_cast<QWidget*>(row.field),
          static_cast<QWidget*>(row.comparison), static_cast<QWidget*>(row.value)}) {
        grid_->removeWidget(widget);
        // Deleting the stacked widget also deletes its three pages, which are its children.
        delete widget;
    }
    rows_.pop_back();
    less_->setEnabled(rows_.size() > 1);
}

void bvLogFindDialog::FieldChosen(Row& row) {
    const int field = row.field->currentData().toInt();
    // Cleared first, so a change of field never leaves comparisons from the old page.
    row.comparison->clear();
    const ValuePage page = PageOf(field);
    if (page == TextPage) {
        row.comparison->addItem(tr("Contains"));
        row.comparison->setCurrentIndex(0);
    } else {
        row.comparison->addItems({tr("Is Less Than"), tr("Is Equal To"), tr("Is Greater Than")});
        // Defaults to Is Greater Than at index 2, which Criteria turns into compare 1.
        row.comparison->setCurrentIndex(2);
    }
    row.value->setCurrentIndex(page);
}

// field is a list position, equal to the field number because kFieldOrder is in order. Setting it
// fires FieldChosen, which refills the comparisons before the index here is set. For a time field,
// text is an ISO date and time read as local time.
void bvLogFindDialog::SetRow(int index, int field, int comparison, const QString& text) {
    Row& row = rows_[static_cast<std::size_t>(index)];
    row.field->setCurrentIndex(field);
    row.comparison->setCurrentIndex(comparison);
    switch (PageOf(field)) {
    case LevelPage:
        row.level->setCurrentIndex(text.toInt());
        break;
    case TextPage:
        row.text->setText(text);
        break;
    case TimePage: {
        const QDateTime local = QDateTime::fromString(text, Qt::ISODate);
        row.date->setDate(local.date());
        row.time->setTime(local.time());
        break;
    }
    }
}

std::vector<bvLogFindItem> bvLogFindDialog::Criteria() const {
    std::vector<bvLogFindItem> items;
    for (const Row& row : rows_) {
        bvLogFindItem item;
        item.field = row.field->currentData().toInt();
        switch (PageOf(item.field)) {
        case LevelPage:
            item.level = row.level->currentIndex();
            // Positions 0, 1 and 2 map to -1, 0 and 1, the sign that Matches compares against; for
            // example, Is Greater Than gives 1.
            item.compare = row.comparison->currentIndex() - 1;
            break;
        case TextPage:
            item.text = row.text->text();
            // Text rows have only "Contains", which is compare 0.
            item.compare = 0;
            break;
        case TimePage: {
            const QTime picked = row.time->time();
            // Rebuilt from hours, minutes and seconds only, so any milliseconds are dropped.
            const QDateTime local(row.date->date(),
                                  QTime(picked.hour(), picked.minute(), picked.second()));
            // The local time the user picked is converted to UTC first, and then to ticks since
            // 1601.
            item.time = FileTimeOf(local.toUTC());
            item.compare = row.comparison->currentIndex() - 1;
            break;
        }
        }
        items.push_back(item);
    }
    return items;
}

void bvLogFindDialog::Run(bool backwards, bool fromStart) {
    view_.Search(Criteria(), backwards, fromStart);
    // Focus moves to Find Next, ready to step on from the match.
    findNext_->setFocus();
}
