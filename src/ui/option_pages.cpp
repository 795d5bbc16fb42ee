#include "ui/option_pages.h"

#include "app/command_line.h"
#include "app/preferences.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "ui/qt_text.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The colours of the two directions in the heading.
const QColor kBackupColour(0x00, 0x33, 0x99);
const QColor kRestoreColour(0x99, 0x1a, 0x00);

void ExchangeCheck(bvExchange direction, QCheckBox* box, bool& field) {
    if (direction == bvExchange::Load) {
        box->setChecked(field);
    } else {
        field = box->isChecked();
    }
}

void ExchangeChoice(bvExchange direction, QButtonGroup* group, std::int32_t& field) {
    if (direction == bvExchange::Load) {
        if (QAbstractButton* button = group->button(field)) {
            button->setChecked(true);
        }
    } else if (group->checkedId() >= 0) {
        field = group->checkedId();
    }
}

void ExchangeText(bvExchange direction, QLineEdit* edit, std::u16string& field) {
    if (direction == bvExchange::Load) {
        // Setting the same text again would move the cursor of someone typing.
        if (edit->text() != FromText(field)) {
            edit->setText(FromText(field));
        }
    } else {
        field = ToText(edit->text());
    }
}

// A path may be typed the host's way ("/var/log/x.bul"); it is kept the
// program's way, as runs read it.
void ExchangePath(bvExchange direction, QLineEdit* edit, std::u16string& field) {
    ExchangeText(direction, edit, field);
    if (direction == bvExchange::Save) {
        field = platform::AcceptTypedPath(field);
    }
}

// A number is taken only when the text starts with a digit; otherwise the
// field keeps its value.
void ExchangeNumber(bvExchange direction, QLineEdit* edit, std::int32_t& field) {
    if (direction == bvExchange::Load) {
        const QString shown = QString::number(field);
        if (edit->text() != shown) {
            edit->setText(shown);
        }
        return;
    }
    const QString text = edit->text();
    if (text.isEmpty() || !text[0].isDigit()) {
        return;
    }
    qsizetype end = 0;
    while (end < text.size() && text[end].isDigit()) {
        ++end;
    }
    bool ok = false;
    const int value = text.left(end).toInt(&ok);
    if (ok) {
        field = value;
    }
}

// File times against the pickers' local date and time.
platform::FileTime FileTimeOfLocal(const QDate& date, const QTime& time) {
    const QDateTime local(date, time, Qt::LocalTime);
    return platform::kUnixEpochTicks + local.toMSecsSinceEpoch() * 10000;
}

QDateTime LocalOfFileTime(platform::FileTime time) {
    const std::int64_t ticks = time - platform::kUnixEpochTicks;
    std::int64_t ms = ticks / 10000;
    if (ticks % 10000 < 0) {
        --ms;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

QLabel* Heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    return label;
}

} // namespace

bool FileCompressionAvailable() {
    // Copies are compressed through the inode flag where the target's file
    // system can compress; the copier leaves other targets alone.
    return true;
}

// ---------------------------------------------------------------------------

bvOptionGroup::bvOptionGroup(const QString& title, QWidget* parent)
    : QWidget(parent), title_(title) {}

void bvOptionGroup::load(bvxBackupProfile& profile, bvxCopyOptions& options) {
    loading_ = true;
    exchange(bvExchange::Load, profile, options);
    loading_ = false;
}

void bvOptionGroup::notify(QObject* control, bvChangeKind kind) {
    if (!loading_) {
        emit changed(control, kind);
    }
}

QCheckBox* bvOptionGroup::addCheck(const char* name, const QString& text) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QLatin1String(name));
    layout()->addWidget(box);
    connect(box, &QCheckBox::toggled, this, [this, box] { notify(box); });
    return box;
}

QButtonGroup* bvOptionGroup::newChoices(const char* name) {
    auto* group = new QButtonGroup(this);
    group->setObjectName(QLatin1String(name));
    connect(group, &QButtonGroup::idToggled, this, [this, group](int, bool on) {
        if (on) {
            notify(group);
        }
    });
    return group;
}

QAbstractButton* bvOptionGroup::addChoice(QButtonGroup* group, int value, const char* name,
                                          const QString& text, const QString& description) {
    auto* button = new QRadioButton(text, this);
    button->setObjectName(QLatin1String(name));
    group->addButton(button, value);
    layout()->addWidget(button);
    if (!description.isEmpty()) {
        QLabel* note = addNote(description);
        note->setContentsMargins(button->sizeHint().height(), 0, 0, 4);
    }
    return button;
}

QLineEdit* bvOptionGroup::addNumber(const char* name, const QString& before, const QString& after) {
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(u'0') * 12);
    if (!before.isEmpty()) {
        auto* label = new QLabel(before, this);
        label->setBuddy(edit);
        row->addWidget(label);
    }
    row->addWidget(edit);
    if (!after.isEmpty()) {
        row->addWidget(new QLabel(after, this));
    }
    row->addStretch(1);
    qobject_cast<QVBoxLayout*>(layout())->addLayout(row);
    connect(edit, &QLineEdit::textEdited, this,
            [this, edit] { notify(edit, bvChangeKind::Typing); });
    return edit;
}

QLabel* bvOptionGroup::addNote(const QString& text) {
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    layout()->addWidget(label);
    return label;
}

// ---------------------------------------------------------------------------

namespace {

// A page: its title in the larger font on top, the controls below.
QVBoxLayout* PageLayout(bvOptionGroup* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(Heading(page->title(), page));
    return layout;
}

void EndPage(bvOptionGroup* page) {
    qobject_cast<QVBoxLayout*>(page->layout())->addStretch(1);
}

} // namespace

bvcpRunOptions::bvcpRunOptions(QWidget* parent) : bvOptionGroup(tr("Run Options"), parent) {
    PageLayout(this);
    minimized_ = addCheck("startMinimized", tr("Start &Minimized"));
    autoExit_ = addCheck("autoExit", tr("Auto-E&xit at End of Job"));
    EndPage(this);
}

void bvcpRunOptions::exchange(bvExchange direction, bvxBackupProfile&, bvxCopyOptions& options) {
    if (direction == bvExchange::Load) {
        shownMinimized_ = options.UIMode == bvxCopyOptions::Minimized;
        minimized_->setChecked(shownMinimized_);
    } else if (minimized_->isChecked() != shownMinimized_ ||
               options.UIMode == bvxCopyOptions::Minimized) {
        // Only a change of the box decides the mode: an invisible or
        // command-line profile stays so when another option is edited.
        shownMinimized_ = minimized_->isChecked();
        options.UIMode = shownMinimized_ ? bvxCopyOptions::Minimized : bvxCopyOptions::Standard;
    }
    ExchangeCheck(direction, autoExit_, options.AutoExit);
}

bvcpComments::bvcpComments(QWidget* parent) : bvOptionGroup(tr("Comments"), parent) {
    QVBoxLayout* layout = PageLayout(this);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("comments"));
    layout->addWidget(text_, 1);
    connect(text_, &QPlainTextEdit::textChanged, this,
            [this] { notify(text_, bvChangeKind::Typing); });
}

void bvcpComments::exchange(bvExchange direction, bvxBackupProfile& profile, bvxCopyOptions&) {
    // The edit knows only line feeds; a profile written elsewhere may hold
    // carriage returns too, and they stay unless the text itself changed.
    QString stored = FromText(profile.comments);
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (direction == bvExchange::Load) {
        if (text_->toPlainText() != stored) {
            text_->setPlainText(stored);
        }
    } else if (text_->toPlainText() != stored) {
        profile.comments = ToText(text_->toPlainText());
    }
}

bvcpWarningOptions::bvcpWarningOptions(QWidget* parent)
    : bvOptionGroup(tr("Warnings, Errors & Logging"), parent) {
    PageLayout(this);
    ignore_ = newChoices("ignoreLevel");
    addChoice(ignore_, bvxCopyOptions::IgnoreNothing, "askAll",
              tr("Ask what to do when any error or warning is encountered"));
    addChoice(ignore_, bvxCopyOptions::IgnoreWarnings, "askErrors",
              tr("Ask what to do when an error is encountered"));
    addChoice(ignore_, bvxCopyOptions::IgnoreErrors, "ignoreWarnings",
              tr("Ignore warning && errors, but show special dialogs"));
    addChoice(ignore_, bvxCopyOptions::IgnoreAll, "ignoreAll",
              tr("Don't pause for any warnings, errors, or special dialogs"));
    beforeDelete_ = addCheck("warnBeforeDelete", tr("Ask before &deleting files"));
    beforeReadOnly_ =
        addCheck("warnBeforeOverwriteReadOnly", tr("Ask before over-writing a &read-only file"));
    beforeNewer_ = addCheck("warnBeforeOverwriteNewer",
                            tr("Ask before &over-writing a newer file with an older file"));
    longNames_ = addCheck("warnVeryLongFileNames",
                          tr("Ask before creating file names longer than 256 characters"));
    EndPage(this);
}

void bvcpWarningOptions::exchange(bvExchange direction, bvxBackupProfile&,
                                  bvxCopyOptions& options) {
    ExchangeChoice(direction, ignore_, options.Ignore);
    ExchangeCheck(direction, beforeDelete_, options.WarnBeforeDelete);
    ExchangeCheck(direction, beforeReadOnly_, options.WarnBeforeOverwriteReadOnly);
    ExchangeCheck(direction, beforeNewer_, options.WarnBeforeOverwriteNewer);
    ExchangeCheck(direction, longNames_, options.WarnVeryLongFileNames);
}

bvcpAttributeOptions::bvcpAttributeOptions(QWidget* parent)
    : bvOptionGroup(tr("Select Files by Attributes, Dates & Wildcards"), parent) {
    PageLayout(this);
    noHidden_ = addCheck("noHiddenFiles", tr("Don't copy &hidden files"));
    noSystem_ = addCheck("noSystemFiles", tr("Don't copy &system files"));
    offline_ = addCheck("copyOfflineFiles", tr("Copy &offline files"));
    resetArchive_ = addCheck("resetArchiveBit", tr("Reset &archive bit on copied source files."));
    EndPage(this);
}

void bvcpAttributeOptions::exchange(bvExchange direction, bvxBackupProfile&,
                                    bvxCopyOptions& options) {
    ExchangeCheck(direction, noHidden_, options.NoHiddenFiles);
    ExchangeCheck(direction, noSystem_, options.NoSystemFiles);
    ExchangeCheck(direction, offline_, options.CopyOfflineFiles);
    ExchangeCheck(direction, resetArchive_, options.ResetArchiveBit);
}

bvcpLogOptions::bvcpLogOptions(QWidget* parent) : bvOptionGroup(tr("Log Options"), parent) {
    QVBoxLayout* layout = PageLayout(this);
    useProfileName_ = newChoices("logName");
    addChoice(useProfileName_, 1, "logUseProfileName",
              tr("Use the name of the profile plus the '.bul' extension"));
    addChoice(useProfileName_, 0, "logUseFileName", tr("Use this log file name:"));
    auto* row = new QHBoxLayout;
    log_ = new QLineEdit(this);
    log_->setObjectName(QStringLiteral("logFile"));
    browse_ = new QPushButton(tr("Browse..."), this);
    browse_->setObjectName(QStringLiteral("logBrowse"));
    row->addSpacing(20);
    row->addWidget(log_, 1);
    row->addWidget(browse_);
    layout->addLayout(row);
    allMessages_ = newChoices("logMessages");
    addChoice(allMessages_, 1, "logAllEvents", tr("Log &all events"));
    addChoice(allMessages_, 0, "logSummaryEvents", tr("Log &summary events only"));
    clear_ = addCheck("clearLog", tr("&Clear log before copy"));
    auto* limitRow = new QHBoxLayout;
    limit_ = new QCheckBox(tr("&Limit log to:"), this);
    limit_->setObjectName(QStringLiteral("limitLog"));
    limitSize_ = new QLineEdit(this);
    limitSize_->setObjectName(QStringLiteral("limitLogSize"));
    limitSize_->setMaximumWidth(limitSize_->fontMetrics().horizontalAdvance(u'0') * 12);
    limitRow->addWidget(limit_);
    limitRow->addWidget(limitSize_);
    limitRow->addWidget(new QLabel(tr("kilobytes"), this));
    limitRow->addStretch(1);
    layout->addLayout(limitRow);
    EndPage(this);

    connect(log_, &QLineEdit::textEdited, this, [this] { notify(log_, bvChangeKind::Typing); });
    connect(limitSize_, &QLineEdit::textEdited, this,
            [this] { notify(limitSize_, bvChangeKind::Typing); });
    connect(limit_, &QCheckBox::toggled, this, [this] {
        enableFields();
        notify(limit_);
    });
    connect(useProfileName_, &QButtonGroup::idToggled, this, [this] { enableFields(); });
    connect(browse_, &QPushButton::clicked, this, &bvcpLogOptions::browse);
}

void bvcpLogOptions::exchange(bvExchange direction, bvxBackupProfile&, bvxCopyOptions& options) {
    std::int32_t useProfileName = options.LogUseProfileName ? 1 : 0;
    std::int32_t allMessages = options.LogAllMessages ? 1 : 0;
    ExchangeChoice(direction, useProfileName_, useProfileName);
    ExchangeChoice(direction, allMessages_, allMessages);
    options.LogUseProfileName = useProfileName != 0;
    options.LogAllMessages = allMessages != 0;
    ExchangePath(direction, log_, options.Log);
    ExchangeCheck(direction, clear_, options.ClearLog);
    ExchangeCheck(direction, limit_, options.MaxLogSize);
    ExchangeNumber(direction, limitSize_, options.MaxLogSizeValue);
    enableFields();
}

void bvcpLogOptions::enableFields() {
    const bool named = useProfileName_->checkedId() == 0;
    log_->setEnabled(named);
    browse_->setEnabled(named);
    limitSize_->setEnabled(limit_->isChecked());
}

void bvcpLogOptions::browse() {
    std::string host;
    QString start;
    if (!log_->text().isEmpty() && platform::ToHostPath(ToText(log_->text()), host) == 0) {
        start = QString::fromStdString(host);
    }
    auto* dialog = new QFileDialog(this, tr("Browse for Brevanolith Log File"), start,
                                   tr("Brevanolith Log (*.bul)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("logBrowseDialog"));
    dialog->setDefaultSuffix(QStringLiteral("bul"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        log_->setText(FromText(ProgramPathOfArgument(file.toStdString())));
        notify(log_);
    });
    dialog->open();
}

bvcpCopyOptions::bvcpCopyOptions(QWidget* parent) : bvOptionGroup(tr("Copy Options"), parent) {
    PageLayout(this);
    neverNewer_ =
        addCheck("neverOverwriteNewer", tr("&Never over-write newer files with older file."));
    neverReadOnly_ = addCheck("neverOverwriteReadOnly", tr("Never &over-write read-only files."));
    neverZero_ = addCheck("neverCopyZeroByteFiles", tr("Never copy &zero byte files."));
    verify_ = addCheck("verify", tr("&Verify files as they are copied."));
    resetReadOnly_ =
        addCheck("resetReadOnly", tr("Reset &read-only file attribute as files are copied."));
    EndPage(this);
}

void bvcpCopyOptions::exchange(bvExchange direction, bvxBackupProfile&, bvxCopyOptions& options) {
    ExchangeCheck(direction, neverNewer_, options.NeverOverwriteNewer);
    ExchangeCheck(direction, neverReadOnly_, options.NeverOverwriteReadOnly);
    ExchangeCheck(direction, neverZero_, options.NeverCopyZeroByteFiles);
    ExchangeCheck(direction, verify_, options.Verify);
    ExchangeCheck(direction, resetReadOnly_, options.ResetReadOnly);
}

bvcpDateOptions::bvcpDateOptions(QWidget* parent)
    : bvOptionGroup(tr("Select Files by Date"), parent) {
    QVBoxLayout* layout = PageLayout(this);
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
    if (loading() || !useFrom_->isChecked() || !useTo_->isChecked()) {
        return;
    }
    const QDateTime from(fromDate_->date(), fromTime_->time());
    const QDateTime to(toDate_->date(), toTime_->time());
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
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("dateOrderWarning"));
    box->open();
}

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
    connect(edit_, &QLineEdit::returnPressed, this, &bvcpWildcardIncludeExclude::add);
    connect(remove, &QPushButton::clicked, this, &bvcpWildcardIncludeExclude::remove);
}

QString bvcpWildcardIncludeExclude::listName() const {
    return which_ == List::Include ? QStringLiteral("include") : QStringLiteral("exclude");
}

void bvcpWildcardIncludeExclude::exchange(bvExchange direction, bvxBackupProfile&,
                                          bvxCopyOptions& options) {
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
    field.clear();
    for (int row = 0; row < list_->count(); ++row) {
        field.push_back(ToText(list_->item(row)->text()));
    }
}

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
    if (row < 0 || list_->item(row) == nullptr || !list_->item(row)->isSelected()) {
        return;
    }
    delete list_->takeItem(row);
    notify(list_);
}

bvcpFilenameOptions::bvcpFilenameOptions(QWidget* parent)
    : bvOptionGroup(tr("File Name Options"), parent) {
    PageLayout(this);
    mode_ = newChoices("nameMode");
    addChoice(mode_, bvxBackupProfile::Relative, "nameRelative",
              tr("Use relative file names when copying, keeping the enclosing folder name."));
    addChoice(mode_, bvxBackupProfile::RelativeMinusOne, "nameRelativeMinusOne",
              tr("Use relative file names when copying."));
    addChoice(mode_, bvxBackupProfile::Absolute, "nameAbsolute",
              tr("Use absolute file names when copying."));
    exampleSource_ = addNote(tr("C:\\Directory\\Source\\*.*   =>"));
    exampleSource_->setObjectName(QStringLiteral("exampleSource"));
    exampleTarget_ = addNote(tr("C:\\Target\\Source\\*.*"));
    exampleTarget_->setObjectName(QStringLiteral("exampleTarget"));
    for (QLabel* example : {exampleSource_, exampleTarget_}) {
        example->setContentsMargins(20, 0, 0, 0);
    }
    exampleSource_->setContentsMargins(20, 8, 0, 0);
    connect(mode_, &QButtonGroup::idToggled, this, [this] { showExample(); });
    EndPage(this);
}

void bvcpFilenameOptions::exchange(bvExchange direction, bvxBackupProfile& profile,
                                   bvxCopyOptions&) {
    ExchangeChoice(direction, mode_, profile.nameMode);
    if (direction == bvExchange::Load) {
        restore_ = profile.restoreDirection;
        showExample();
    }
}

void bvcpFilenameOptions::showExample() {
    const QString source = QStringLiteral("C:\\Directory\\Source\\*.*");
    QString target;
    switch (mode_->checkedId()) {
    case bvxBackupProfile::RelativeMinusOne:
        target = QStringLiteral("C:\\Target\\*.*");
        break;
    case bvxBackupProfile::Absolute:
        target = QStringLiteral("C:\\Target\\C\\Directory\\Source\\*.*");
        break;
    default:
        target = QStringLiteral("C:\\Target\\Source\\*.*");
        break;
    }
    // A restore copies the other way.
    const QString& from = restore_ ? target : source;
    const QString& to = restore_ ? source : target;
    exampleSource_->setText(from + QStringLiteral("   =>"));
    exampleTarget_->setText(to);
}

bvcpCompressionOptions::bvcpCompressionOptions(QWidget* parent)
    : bvOptionGroup(tr("Compression Options"), parent) {
    PageLayout(this);
    compression_ = newChoices("compression");
    addChoice(compression_, bvxCopyOptions::CompressionSame, "compressionSame",
              tr("Keep the compression of each copy the same as its source file's"));
    addChoice(compression_, bvxCopyOptions::CompressionOn, "compressionOn",
              tr("Compress files as they are copied"));
    addChoice(compression_, bvxCopyOptions::CompressionOff, "compressionOff",
              tr("Uncompress files as they are copied"));
    addChoice(compression_, bvxCopyOptions::CompressionIgnore, "compressionIgnore",
              tr("Neither compress nor uncompress files"));
    EndPage(this);
}

void bvcpCompressionOptions::exchange(bvExchange direction, bvxBackupProfile&,
                                      bvxCopyOptions& options) {
    if (FileCompressionAvailable()) {
        ExchangeChoice(direction, compression_, options.Compression);
    }
}

bvcpRegistryOptions::bvcpRegistryOptions(QWidget* parent)
    : bvOptionGroup(tr("Registry Options"), parent) {
    PageLayout(this);
    registry_ = newChoices("registry");
    addChoice(registry_, bvxCopyOptions::DontBackup, "registryNever", {});
    addChoice(registry_, bvxCopyOptions::BackupWithWindows, "registryWithWindows", {});
    addChoice(registry_, bvxCopyOptions::AlwaysBackup, "registryAlways", {});
    warn_ = addCheck("warnBeforeRegistryRestore", tr("Warn before restoring any registries."));
    EndPage(this);
}

void bvcpRegistryOptions::exchange(bvExchange direction, bvxBackupProfile& profile,
                                   bvxCopyOptions& options) {
    if (direction == bvExchange::Load) {
        const bool restore = profile.restoreDirection;
        registry_->button(bvxCopyOptions::DontBackup)
            ->setText(restore ? tr("Don't restore registry files.")
                              : tr("Don't back up registry files."));
        registry_->button(bvxCopyOptions::BackupWithWindows)
            ->setText(restore ? tr("Restore the registry files on a computer if that computer "
                                   "has it's Windows system folder restored.")
                              : tr("Back up the registry files on a computer if that computer "
                                   "has it's Windows system folder backed up."));
        registry_->button(bvxCopyOptions::AlwaysBackup)
            ->setText(restore ? tr("Always restore the registry files of any computer that has "
                                   "any other files checked for restore.")
                              : tr("Always back up the registry files of any computer that has "
                                   "any other files checked for back up."));
    }
    ExchangeChoice(direction, registry_, options.Registry);
    ExchangeCheck(direction, warn_, options.WarnBeforeRegistryRestore);
}

bvcpDeleteOptions::bvcpDeleteOptions(QWidget* parent)
    : bvOptionGroup(tr("Delete Options"), parent) {
    PageLayout(this);
    deleteOrphans_ = addCheck("deleteOrphans", tr("Delete files on target not found on source"));
    extent_ = new QButtonGroup(this);
    extent_->setObjectName(QStringLiteral("deleteExtent"));
    addChoice(extent_, 0, "minorDelete", tr("Minor Delete"),
              tr("Delete only files and folders on the target below the copied source folders."));
    addChoice(extent_, bvxCopyOptions::DeleteTargetEqual, "majorDelete", tr("Major Delete"),
              tr("Delete all target files and folders that do not match the source files and "
                 "folders."));
    deleteExcluded_ = addCheck("deleteExcluded", tr("Delete Excluded Files"));
    QLabel* note = addNote(tr("Delete 'Excluded Wildcard' files, using above rules."));
    note->setContentsMargins(deleteExcluded_->sizeHint().height(), 0, 0, 0);
    EndPage(this);
    connect(deleteOrphans_, &QCheckBox::toggled, this, [this] { enableFields(); });
    connect(extent_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == bvxCopyOptions::DeleteTargetEqual) {
            majorChosen();
        } else {
            notify(extent_);
        }
    });
}

void bvcpDeleteOptions::exchange(bvExchange direction, bvxBackupProfile&, bvxCopyOptions& options) {
    if (direction == bvExchange::Load) {
        const std::int16_t bits = options.DeleteDestination;
        const bool on = (bits & bvxCopyOptions::DeleteOn) != 0;
        deleteOrphans_->setChecked(on);
        extent_
            ->button(on && (bits & bvxCopyOptions::DeleteTargetEqual) != 0
                         ? bvxCopyOptions::DeleteTargetEqual
                         : 0)
            ->setChecked(true);
        deleteExcluded_->setChecked(on && (bits & bvxCopyOptions::DeleteExcluded) != 0);
        enableFields();
        return;
    }
    // The two finer choices mean something only while orphans are deleted.
    std::int16_t bits = 0;
    if (deleteOrphans_->isChecked()) {
        bits = bvxCopyOptions::DeleteOn;
        if (extent_->checkedId() == bvxCopyOptions::DeleteTargetEqual) {
            bits |= bvxCopyOptions::DeleteTargetEqual;
        }
        if (deleteExcluded_->isChecked()) {
            bits |= bvxCopyOptions::DeleteExcluded;
        }
    }
    options.DeleteDestination = bits;
}

void bvcpDeleteOptions::enableFields() {
    const bool on = deleteOrphans_->isChecked();
    for (QAbstractButton* button : extent_->buttons()) {
        button->setEnabled(on);
    }
    deleteExcluded_->setEnabled(on);
}

void bvcpDeleteOptions::majorChosen() {
    if (thePreferences().warnBeforeMajorDelete == 0) {
        notify(extent_);
        return;
    }
    auto* question = new bvWarnBeforeMajorDelete(this);
    connect(question, &QDialog::finished, this, [this](int answer) {
        if (answer == QDialog::Accepted) {
            notify(extent_);
        } else {
            extent_->button(0)->setChecked(true);
        }
    });
    question->open();
}

bvWarnBeforeMajorDelete::bvWarnBeforeMajorDelete(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("majorDeleteWarning"));
    setWindowTitle(tr("Major Delete?"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("Do you really want to turn on the 'Major Delete' option?"), this);
    layout->addWidget(text);
    auto* more = new QLabel(
        tr("Minor Delete: Delete only files and folders on the target below the copied source "
           "folders.\n\nMajor Delete: Delete all target files and folders that do not match the "
           "source files and folders. Everything in the target that is not part of this "
           "profile's selection is deleted."),
        this);
    more->setObjectName(QStringLiteral("moreInformation"));
    more->setWordWrap(true);
    more->setMinimumWidth(fontMetrics().horizontalAdvance(u'M') * 30);
    more->hide();
    layout->addWidget(more);
    auto* never = new QCheckBox(tr("Never show this &warning again."), this);
    never->setObjectName(QStringLiteral("neverWarn"));
    layout->addWidget(never);
    auto* buttons = new QHBoxLayout;
    auto* yes = new QPushButton(tr("&Yes"), this);
    yes->setObjectName(QStringLiteral("yes"));
    auto* no = new QPushButton(tr("&No"), this);
    no->setObjectName(QStringLiteral("no"));
    no->setDefault(true);
    auto* show = new QPushButton(tr("&Show more information..."), this);
    show->setObjectName(QStringLiteral("showMore"));
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addWidget(show);
    layout->addLayout(buttons);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    connect(show, &QPushButton::clicked, this, [this, more] {
        more->setVisible(!more->isVisible());
        adjustSize();
    });
    // Only the answer that turns the option on can end the warnings: a No
    // with the box checked would leave the next choice unguarded.
    connect(this, &QDialog::accepted, this, [never] {
        if (never->isChecked()) {
            thePreferences().warnBeforeMajorDelete = 0;
        }
    });
    QApplication::beep();
}

bvcpBackupTypeOptions::bvcpBackupTypeOptions(QWidget* parent)
    : bvOptionGroup(tr("Backup Type"), parent) {
    PageLayout(this);
    type_ = newChoices("backupType");
    addChoice(type_, 0, "fullBackup", tr("Full backup"));
    addChoice(type_, 1, "incrementalByTime", tr("Incremental backup by timestamp"));
    addChoice(type_, 2, "incrementalByArchive", tr("Incremental backup by archive attribute"));
    EndPage(this);
}

void bvcpBackupTypeOptions::exchange(bvExchange direction, bvxBackupProfile&,
                                     bvxCopyOptions& options) {
    std::int32_t type = options.RecopyAll ? 0 : options.CopyOnlyArchiveBitFiles ? 2 : 1;
    ExchangeChoice(direction, type_, type);
    if (direction == bvExchange::Save) {
        options.RecopyAll = type == 0;
        options.CopyOnlyArchiveBitFiles = type == 2;
    }
}

bvcpOTMOptions::bvcpOTMOptions(QWidget* parent)
    : bvOptionGroup(tr("Open File Copy Options"), parent) {
    QVBoxLayout* layout = PageLayout(this);
    use_ = addCheck("useOTM", tr("Copy open files"));
    defaults_ = newChoices("otmDefaults");
    addChoice(defaults_, 1, "otmUseDefaults", tr("Use default settings"));
    addChoice(defaults_, 0, "otmManual", tr("Specify settings manually"));
    quietTime_ = addNumber("quietTime", tr("Quiet time:"), tr("seconds"));
    quietTimeout_ = addNumber("quietTimeTimeout", tr("Quiet time timeout:"), tr("minutes"));
    cacheSize_ = addNumber("cacheSize", tr("Cache size:"), tr("MB"));
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("Cache file location:"), this);
    cache_ = new QLineEdit(this);
    cache_->setObjectName(QStringLiteral("cacheFolder"));
    label->setBuddy(cache_);
    browse_ = new QPushButton(tr("Browse..."), this);
    browse_->setObjectName(QStringLiteral("cacheBrowse"));
    row->addWidget(label);
    row->addWidget(cache_, 1);
    row->addWidget(browse_);
    layout->addLayout(row);
    // Said plainly, since the option is kept with the profile for other
    // installations but runs here read open files like any other.
    addNote(tr("Runs on this system copy open files as the system lets them be read; these "
               "settings are kept with the profile."))
        ->setEnabled(false);
    EndPage(this);
    connect(use_, &QCheckBox::toggled, this, [this] { enableFields(); });
    connect(defaults_, &QButtonGroup::idToggled, this, [this] { enableFields(); });
    connect(cache_, &QLineEdit::textEdited, this, [this] { notify(cache_, bvChangeKind::Typing); });
    connect(browse_, &QPushButton::clicked, this, &bvcpOTMOptions::browse);
}

void bvcpOTMOptions::exchange(bvExchange direction, bvxBackupProfile& profile, bvxCopyOptions&) {
    bvxOTMOptions& otm = profile.otmOptions;
    ExchangeCheck(direction, use_, otm.UseOTM);
    std::int32_t defaults = otm.UseDefaults ? 1 : 0;
    ExchangeChoice(direction, defaults_, defaults);
    otm.UseDefaults = defaults != 0;
    ExchangeNumber(direction, quietTime_, otm.QuietTime);
    ExchangeNumber(direction, quietTimeout_, otm.QuietTimeTimeout);
    ExchangeNumber(direction, cacheSize_, otm.CacheSizeMB);
    ExchangePath(direction, cache_, otm.Cache);
    enableFields();
}

void bvcpOTMOptions::enableFields() {
    const bool on = use_->isChecked();
    for (QAbstractButton* button : defaults_->buttons()) {
        button->setEnabled(on);
    }
    const bool manual = on && defaults_->checkedId() == 0;
    for (QWidget* field : {static_cast<QWidget*>(quietTime_), static_cast<QWidget*>(quietTimeout_),
                           static_cast<QWidget*>(cacheSize_), static_cast<QWidget*>(cache_),
                           static_cast<QWidget*>(browse_)}) {
        field->setEnabled(manual);
    }
}

void bvcpOTMOptions::browse() {
    auto* dialog = new QFileDialog(this, tr("Cache File Location"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("cacheBrowseDialog"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::LookIn, tr("Select a folder for the temporary cache file:"));
    std::string host;
    if (!cache_->text().isEmpty() && platform::ToHostPath(ToText(cache_->text()), host) == 0) {
        dialog->setDirectory(QString::fromStdString(host));
    }
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        cache_->setText(FromText(ProgramPathOfArgument(folder.toStdString())));
        notify(cache_);
    });
    dialog->open();
}

// ---------------------------------------------------------------------------

bvCopyOptionsSubDialog::bvCopyOptionsSubDialog(bvxBackupProfile& profile, QWidget* parent)
    : bvOptionGroup(QString(), parent), profile_(profile) {
    setObjectName(QStringLiteral("copyOptions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    heading_ = Heading(QString(), this);
    heading_->setObjectName(QStringLiteral("optionsHeading"));
    layout->addWidget(heading_);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("optionsSplitter"));
    layout->addWidget(split, 1);

    titles_ = new QTreeWidget(split);
    titles_->setObjectName(QStringLiteral("optionTitles"));
    titles_->setHeaderHidden(true);
    titles_->setRootIsDecorated(true);
    titles_->setUniformRowHeights(true);
    stack_ = new QStackedWidget(split);
    stack_->setObjectName(QStringLiteral("optionPages"));

    pages_[RunOptions] = new bvcpRunOptions;
    pages_[Comments] = new bvcpComments;
    pages_[WarningOptions] = new bvcpWarningOptions;
    pages_[AttributeOptions] = new bvcpAttributeOptions;
    pages_[LogOptions] = new bvcpLogOptions;
    pages_[CopyOptions] = new bvcpCopyOptions;
    pages_[DateOptions] = new bvcpDateOptions;
    auto* include = new bvcpWildcardInclude;
    auto* exclude = new bvcpWildcardExclude;
    include->setOther(exclude);
    exclude->setOther(include);
    pages_[WildcardInclude] = include;
    pages_[WildcardExclude] = exclude;
    pages_[FilenameOptions] = new bvcpFilenameOptions;
    pages_[CompressionOptions] = new bvcpCompressionOptions;
    pages_[RegistryOptions] = new bvcpRegistryOptions;
    pages_[DeleteOptions] = new bvcpDeleteOptions;
    pages_[BackupTypeOptions] = new bvcpBackupTypeOptions;
    pages_[OTMOptions] = new bvcpOTMOptions;
    static constexpr const char* kNames[PageCount] = {
        "runOptions",      "comments",          "warningOptions",     "attributeOptions",
        "logOptions",      "copyOptionsPage",   "dateOptions",        "wildcardInclude",
        "wildcardExclude", "filenameOptions",   "compressionOptions", "registryOptions",
        "deleteOptions",   "backupTypeOptions", "otmOptions"};
    for (int number = 0; number < PageCount; ++number) {
        bvOptionGroup* page = pages_[number];
        page->setObjectName(QLatin1String(kNames[number]));
        // A short area still reaches every control.
        auto* scroll = new QScrollArea(stack_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(page);
        stack_->addWidget(scroll);
        connect(page, &bvOptionGroup::changed, this, &bvCopyOptionsSubDialog::pageChanged);
    }

    auto addTitle = [this](QTreeWidgetItem* parentItem, Page number) {
        auto* item =
            parentItem != nullptr ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(titles_);
        item->setText(0, pages_[number]->title());
        item->setData(0, Qt::UserRole, static_cast<int>(number));
        items_[number] = item;
        return item;
    };
    addTitle(nullptr, BackupTypeOptions);
    addTitle(nullptr, FilenameOptions);
    // The open-file settings are kept and edited even though runs here do
    // not use them, so a profile shared with other installations keeps them
    // visible.
    addTitle(nullptr, OTMOptions);
    QTreeWidgetItem* copy = addTitle(nullptr, CopyOptions);
    addTitle(copy, RunOptions);
    addTitle(copy, DeleteOptions);
    addTitle(copy, RegistryOptions);
    if (FileCompressionAvailable()) {
        addTitle(copy, CompressionOptions);
    }
    QTreeWidgetItem* select = addTitle(nullptr, AttributeOptions);
    addTitle(select, DateOptions);
    addTitle(select, WildcardInclude);
    addTitle(select, WildcardExclude);
    addTitle(nullptr, WarningOptions);
    addTitle(nullptr, LogOptions);
    addTitle(nullptr, Comments);
    titles_->expandAll();
    int widest = 0;
    for (QTreeWidgetItem* item : items_) {
        if (item != nullptr) {
            widest = std::max(widest, titles_->visualItemRect(item).left() +
                                          fontMetrics().horizontalAdvance(item->text(0)));
        }
    }
    const int titlesWidth = widest + fontMetrics().horizontalAdvance(u'M') * 3;
    split->setSizes({titlesWidth, titlesWidth * 2});
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    connect(titles_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) {
            stack_->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
        }
    });
    showPage(BackupTypeOptions);
    load();
    // Leaving a text field ends its step of Undo.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old) {
        if (old != nullptr && old == typingIn_) {
            typingIn_ = nullptr;
        }
    });
}

void bvCopyOptionsSubDialog::showPage(Page page) {
    if (items_[page] != nullptr) {
        titles_->setCurrentItem(items_[page]);
    }
    stack_->setCurrentIndex(page);
}

bvCopyOptionsSubDialog::Page bvCopyOptionsSubDialog::shownPage() const {
    return static_cast<Page>(stack_->currentIndex());
}

void bvCopyOptionsSubDialog::load() {
    // The window reloads after every change; after one of ours the controls
    // already say what the profile holds, and a half-typed field must stay
    // as it is.
    if (saving_) {
        return;
    }
    // A load from elsewhere (Undo, the direction) ends a step of typing.
    typingIn_ = nullptr;
    const bool restore = profile_.restoreDirection;
    heading_->setText(restore ? tr("Restore Options") : tr("Backup Options"));
    QPalette palette = heading_->palette();
    palette.setColor(QPalette::WindowText, restore ? kRestoreColour : kBackupColour);
    heading_->setPalette(palette);
    bvOptionGroup::load(profile_, profile_.activeOptions());
}

void bvCopyOptionsSubDialog::exchange(bvExchange direction, bvxBackupProfile& profile,
                                      bvxCopyOptions& options) {
    for (bvOptionGroup* page : pages_) {
        if (direction == bvExchange::Load) {
            page->load(profile, options);
        } else {
            page->exchange(direction, profile, options);
        }
    }
}

void bvCopyOptionsSubDialog::pageChanged(QObject* control, bvChangeKind kind) {
    // Typing in one field is one step of Undo, not one per key.
    if (kind != bvChangeKind::Typing || control != typingIn_) {
        emit aboutToChange();
    }
    typingIn_ = kind == bvChangeKind::Typing ? control : nullptr;
    const std::int32_t nameModeBefore = profile_.nameMode;
    exchange(bvExchange::Save, profile_, profile_.activeOptions());
    profile_.isModified();
    int hint = kHintChanged;
    if (profile_.nameMode != nameModeBefore) {
        hint = kHintNameMode;
    } else if (const Page shown = shownPage(); shown == AttributeOptions || shown == DateOptions ||
                                               shown == WildcardInclude ||
                                               shown == WildcardExclude) {
        hint = kHintSelection;
    }
    saving_ = true;
    emit optionsChanged(hint);
    saving_ = false;
}
