// The pages of what a run tells: its warnings, its log and the profile's
// comments.
#include "app/command_line.h"
#include "platform/drives.h"
#include "ui/option_pages.h"
#include "ui/option_pages_detail.h"
#include "ui/qt_text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace option_pages_detail;

// Builds the page as one column: PageLayout adds the title, the choices and switches follow in
// order, and EndPage closes it. The switches named here by member pointer are moved both ways by
// exchangeSwitches in exchange, not one by one.
bvcpWarningOptions::bvcpWarningOptions(QWidget* parent)
    : bvOptionGroup(tr("Warnings, Errors & Logging"), parent) {
    PageLayout(this);
    // The ids of the four choices are the Ignore values themselves, so the checked id goes into
    // options.Ignore without any mapping.
    ignore_ = newChoices("ignoreLevel");
    addChoice(ignore_, bvxCopyOptions::IgnoreNothing, "askAll",
              tr("Ask what to do when any error or warning is encountered"));
    addChoice(ignore_, bvxCopyOptions::IgnoreWarnings, "askErrors",
              tr("Ask what to do when an error is encountered"));
    addChoice(ignore_, bvxCopyOptions::IgnoreErrors, "ignoreWarnings",
              tr("Ignore warning && errors, but show special dialogs"));
    addChoice(ignore_, bvxCopyOptions::IgnoreAll, "ignoreAll",
              tr("Don't pause for any warnings, errors, or special dialogs"));
    addSwitch(&bvxCopyOptions::WarnBeforeDelete, tr("Ask before &deleting files"));
    addSwitch(&bvxCopyOptions::WarnBeforeOverwriteReadOnly,
              tr("Ask before over-writing a &read-only file"));
    addSwitch(&bvxCopyOptions::WarnBeforeOverwriteNewer,
              tr("Ask before &over-writing a newer file with an older file"));
    addSwitch(&bvxCopyOptions::WarnVeryLongFileNames,
              tr("Ask before creating file names longer than 256 characters"));
    EndPage(this);
}

void bvcpWarningOptions::exchange(bvExchange direction, bvxBackupProfile&,
                                  bvxCopyOptions& options) {
    ExchangeChoice(direction, ignore_, options.Ignore);
    exchangeSwitches(direction, options);
}

// Two choice groups share the page: useProfileName_ picks where the log name comes from, and
// allMessages_ picks how much is logged. Their ids 1 and 0 stand for true and false of the
// matching bool in exchange.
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
    // Indents the path under the second choice, the one it belongs to.
    row->addSpacing(20);
    row->addWidget(log_, 1);
    row->addWidget(browse_);
    layout->addLayout(row);
    allMessages_ = newChoices("logMessages");
    addChoice(allMessages_, 1, "logAllEvents", tr("Log &all events"));
    addChoice(allMessages_, 0, "logSummaryEvents", tr("Log &summary events only"));
    addSwitch(&bvxCopyOptions::ClearLog, tr("&Clear log before copy"));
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

    // textEdited is emitted only for the user's edits, not for setText, so a loaded value is not
    // reported as a change.
    connect(log_, &QLineEdit::textEdited, this, [this] { notify(log_, bvChangeKind::Typing); });
    connect(limitSize_, &QLineEdit::textEdited, this,
            [this] { notify(limitSize_, bvChangeKind::Typing); });
    // Each toggle, whether from the user or from a load, enables or disables the size field before
    // the change is reported.
    connect(limit_, &QCheckBox::toggled, this, [this] {
        enableFields();
        notify(limit_);
    });
    // idToggled fires for the button turned off and again for the one turned on; enableFields
    // gives the same result both times.
    connect(useProfileName_, &QButtonGroup::idToggled, this, [this] { enableFields(); });
    connect(browse_, &QPushButton::clicked, this, &bvcpLogOptions::browse);
}

// ExchangeChoice works on an int, so each bool is turned into 1 or 0 and then back. On Load the
// int only feeds the group, and writing it back leaves the bool as it was. On Save it receives the
// checked id. For example, LogUseProfileName true gives 1, which checks logUseProfileName.
// enableFields runs last so the enabled state matches what was loaded.
void bvcpLogOptions::exchange(bvExchange direction, bvxBackupProfile&, bvxCopyOptions& options) {
    std::int32_t useProfileName = options.LogUseProfileName ? 1 : 0;
    std::int32_t allMessages = options.LogAllMessages ? 1 : 0;
    ExchangeChoice(direction, useProfileName_, useProfileName);
    ExchangeChoice(direction, allMessages_, allMessages);
    options.LogUseProfileName = useProfileName != 0;
    options.LogAllMessages = allMessages != 0;
    ExchangePath(direction, log_, options.Log);
    exchangeSwitches(direction, options);
    ExchangeCheck(direction, limit_, options.MaxLogSize);
    ExchangeNumber(direction, limitSize_, options.MaxLogSizeValue);
    enableFields();
}

void bvcpLogOptions::enableFields() {
    // Only the 'Use this log file name' choice, id 0, enables the path and its button. With no
    // choice checked, checkedId is -1 and both stay disabled.
    const bool named = useProfileName_->checkedId() == 0;
    log_->setEnabled(named);
    browse_->setEnabled(named);
    limitSize_->setEnabled(limit_->isChecked());
}

// The dialog starts at the current path only when the field is not empty and converts to a host
// path with result 0. Otherwise start stays empty and the dialog picks its own folder. The chosen
// file goes back through ProgramPathOfArgument, so the field keeps the program's form of the path.
void bvcpLogOptions::browse() {
    std::string host;
    QString start;
    if (!log_->text().isEmpty() && platform::ToHostPath(ToText(log_->text()), host) == 0) {
        start = QString::fromStdString(host);
    }
    auto* dialog = new QFileDialog(this, tr("Browse for Brevanolith Log File"), start,
                                   tr("Brevanolith Log (*.bul)"));
    // open() returns at once, so the dialog deletes itself when closed and the choice arrives
    // through fileSelected, which comes only when a file is accepted.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("logBrowseDialog"));
    // A name typed without an extension gets '.bul' appended.
    dialog->setDefaultSuffix(QStringLiteral("bul"));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        log_->setText(FromText(ProgramPathOfArgument(file.toStdString())));
        notify(log_);
    });
    dialog->open();
}

// Unlike textEdited, textChanged also fires when exchange sets the text, and each change is
// reported as typing.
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
    // Only CR LF pairs are folded, and stored is compared but never written back. For example,
    // profile text a CR LF b becomes a LF b here; if the edit shows the same, Save writes nothing
    // and the profile keeps its CR LF.
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (direction == bvExchange::Load) {
        if (text_->toPlainText() != stored) {
            // setPlainText is skipped for equal text, since it clears the edit's undo history.
            text_->setPlainText(stored);
        }
    } else if (text_->toPlainText() != stored) {
        profile.comments = ToText(text_->toPlainText());
    }
}
