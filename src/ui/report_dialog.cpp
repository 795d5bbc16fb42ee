/*
 * Runs the report dialog. It loads the profile's report options into radio buttons, check boxes
 * and a file field, and keeps the file's extension and the enabled controls in step with the
 * chosen output. On Start it validates the path, writes the options back into the profile, saves a
 * modified profile through the save callback, and starts a report run in a progress window. The
 * log options dialog edits the profile's backup log settings through the shared pane.
 * ShowReportDialog ties the dialog to a main frame that may be gone before the dialog ends.
 */
#include "ui/report_dialog.h"

#include "app/command_line.h"
#include "fs/paths.h"
#include "platform/drives.h"
#include "profile/backup_profile.h"
#include "ui/main_frame.h"
#include "ui/option_pages.h"
#include "ui/progress_window.h"
#include "ui/qt_text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Where a file dialog starts for a program path, empty when it names nothing
// this host can show.
QString HostPathForDialog(const QString& programPath) {
    std::string host;
    // An empty path, or one the platform layer cannot convert, gives an empty string, which
    // callers take as no start file.
    if (programPath.isEmpty() ||
        platform::ToHostPath(platform::AcceptTypedPath(ToText(programPath)), host) !=
            platform::kErrorSuccess) {
        return {};
    }
    return QString::fromStdString(host);
}

QString ProgramPathOfChosen(const QString& hostPath) {
    // A file chosen in the host's file dialog is turned back into a program path for the file
    // field.
    return FromText(ProgramPathOfArgument(hostPath.toStdString()));
}

QWidget* Indented(QWidget* widget) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    // Indents by twice the width of 'M' in the widget's font and lets the widget take the rest of
    // the row.
    layout->setContentsMargins(widget->fontMetrics().horizontalAdvance(u'M') * 2, 0, 0, 0);
    layout->addWidget(widget, 1);
    return holder;
}

QFrame* Line() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// Replaces the extension of the last path component, or adds one if it has none.
// "C:\out\report.bul" with HTML gives "C:\out\report.html", while "C:\logs.d\run" becomes
// "C:\logs.d\run.html" because its only dot lies in a folder name. Any output that is neither HTML
// nor text gets ".bul", and a blank name stays empty.
QString WithReportExtension(const QString& name, int output) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return trimmed;
    }
    const QString extension = output == bvxReportGroup::OutputHTML   ? QStringLiteral(".html")
                              : output == bvxReportGroup::OutputText ? QStringLiteral(".txt")
                                                                     : QStringLiteral(".bul");
    // Either separator counts; with neither, both lastIndexOf calls give -1 and folderEnd is 0, so
    // the last dot anywhere in the name starts its extension.
    const qsizetype folderEnd = std::max(trimmed.lastIndexOf(u'\\'), trimmed.lastIndexOf(u'/')) + 1;
    const qsizetype dot = trimmed.lastIndexOf(u'.');
    const QString base = dot >= folderEnd ? trimmed.left(dot) : trimmed;
    return base + extension;
}

bvProfileReportDialog::bvProfileReportDialog(bvxBackupProfile& profile, std::function<bool()> save,
                                             QWidget* parent)
    : QDialog(parent), profile_(profile), save_(std::move(save)) {
    setObjectName(QStringLiteral("reportDialog"));
    setWindowTitle(tr("Report"));

    list_ = new QRadioButton(tr("&Report on files selected for backup"));
    list_->setObjectName(QStringLiteral("reportList"));
    compare_ = new QRadioButton(tr("&Compare the backup and restore files"));
    compare_->setObjectName(QStringLiteral("reportCompare"));
    differences_ = new QCheckBox(tr("&Just show differences"));
    differences_->setObjectName(QStringLiteral("reportDifferences"));
    auto* types = new QButtonGroup(this);
    types->addButton(list_);
    types->addButton(compare_);

    text_ = new QRadioButton(tr("To a &text file"));
    text_->setObjectName(QStringLiteral("reportText"));
    file_ = new QLineEdit;
    file_->setObjectName(QStringLiteral("reportFile"));
    file_->setMinimumWidth(file_->fontMetrics().horizontalAdvance(u'M') * 40);
    browse_ = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QString());
    browse_->setObjectName(QStringLiteral("reportBrowse"));
    browse_->setToolTip(tr("Save Profile Report As..."));
    html_ = new QRadioButton(tr("To a &HTML file  (for small reports)."));
    html_->setObjectName(QStringLiteral("reportHtml"));
    log_ = new QRadioButton(tr("To the &log file"));
    log_->setObjectName(QStringLiteral("reportLog"));
    logOptions_ = new QPushButton(tr("Set log file options..."));
    logOptions_->setObjectName(QStringLiteral("reportLogOptions"));
    auto* outputs = new QButtonGroup(this);
    outputs->addButton(text_);
    outputs->addButton(html_);
    outputs->addButton(log_);

    autoOpen_ = new QCheckBox(tr("Automatically open the report when it's done"));
    autoOpen_->setObjectName(QStringLiteral("reportAutoOpen"));

    auto* buttons = new QDialogButtonBox;
    start_ = buttons->addButton(tr("&Start..."), QDialogButtonBox::AcceptRole);
    start_->setObjectName(QStringLiteral("reportStart"));
    start_->setDefault(true);
    cancel_ = buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    cancel_->setObjectName(QStringLiteral("reportCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(compare_);
    layout->addWidget(Indented(differences_));
    layout->addWidget(Line());
    layout->addWidget(text_);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file_, 1);
    fileRow->addWidget(browse_);
    auto* fileHolder = new QWidget;
    fileHolder->setLayout(fileRow);
    fileRow->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Indented(fileHolder));
    layout->addWidget(html_);
    auto* logRow = new QHBoxLayout;
    logRow->addWidget(log_);
    logRow->addStretch(1);
    logRow->addWidget(logOptions_);
    layout->addLayout(logRow);
    layout->addWidget(Line());
    layout->addWidget(autoOpen_);
    layout->addStretch(1);
    layout->addWidget(buttons);

    // Any stored type but Compare checks the file-list button, and any output but HTML or text
    // checks the log button.
    const bvxReportGroup& report = profile_.reportOptions;
    (report.Type == bvxReportGroup::Compare ? compare_ : list_)->setChecked(true);
    differences_->setChecked(report.JustShowDifferences);
    (report.Output == bvxReportGroup::OutputHTML   ? html_
     : report.Output == bvxReportGroup::OutputText ? text_
                                                   : log_)
        ->setChecked(true);
    autoOpen_->setChecked(report.AutoOpenReport);
    // With no report file yet, the log's name is the start to edit from.
    if (profile_.reportOptions.Pathname.empty()) {
        // This writes into the profile itself, before any report is started.
        profile_.reportOptions.Pathname = profile_.logFilePath();
    }
    file_->setText(FromText(profile_.reportOptions.Pathname));

    // The difference check box only matters for a comparison, so it is enabled exactly while
    // Compare is checked, starting from the state set above.
    connect(compare_, &QRadioButton::toggled, differences_, &QWidget::setEnabled);
    differences_->setEnabled(compare_->isChecked());
    for (QRadioButton* output : {text_, html_, log_}) {
        // Switching outputs emits toggled on both the old and the new button; acting only on the
        // one turned on runs OutputChanged once per switch.
        connect(output, &QRadioButton::toggled, this, [this](bool on) {
            if (on) {
                OutputChanged();
            }
        });
    }
    // Called once here so that the loaded name already carries the extension of the stored output
    // and the right controls start enabled.
    OutputChanged();
    connect(browse_, &QPushButton::clicked, this, &bvProfileReportDialog::Browse);
    connect(logOptions_, &QPushButton::clicked, this, &bvProfileReportDialog::ShowLogOptions);
    connect(start_, &QPushButton::clicked, this, &bvProfileReportDialog::Start);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

int bvProfileReportDialog::ChosenOutput() const {
    return html_->isChecked()   ? bvxReportGroup::OutputHTML
           : text_->isChecked() ? bvxReportGroup::OutputText
                                : bvxReportGroup::OutputLog;
}

void bvProfileReportDialog::OutputChanged() {
    const int output = ChosenOutput();
    // The typed name is re-extended on every switch, so "report.txt" becomes "report.html" when
    // HTML is chosen; with the log as output, the field keeps a .bul name but is disabled.
    file_->setText(WithReportExtension(file_->text(), output));
    const bool toLog = output == bvxReportGroup::OutputLog;
    file_->setEnabled(!toLog);
    browse_->setEnabled(!toLog);
    logOptions_->setEnabled(toLog);
}

void bvProfileReportDialog::Browse() {
    const int output = ChosenOutput();
    QString filter;
    QString suffix;
    if (output == bvxReportGroup::OutputHTML) {
        filter = tr("HTML Files (*.htm *.html);;All Files (*)");
        suffix = QStringLiteral("htm");
    } else if (output == bvxReportGroup::OutputText) {
        filter = tr("Text Files (*.txt);;All Files (*)");
        suffix = QStringLiteral("txt");
    } else {
        filter = tr("Brevanolith Log Files (*.bul);;All Files (*)");
        suffix = QStringLiteral("bul");
    }
    // The file dialog is window-modal, deletes itself on close, and adds the output's suffix to a
    // name typed without one.
    auto* dialog = new QFileDialog(this, tr("Save Profile Report As..."), QString(), filter);
    dialog->setObjectName(QStringLiteral("reportFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(suffix);
    const QString typed = file_->text().trimmed();
    // The typed file is preselected only when it is a valid absolute program path that has a host
    // form; otherwise nothing is preselected.
    if (IsValidPath(platform::AcceptTypedPath(ToText(typed)), kPathMustBeAbsolute)) {
        if (const QString host = HostPathForDialog(typed); !host.isEmpty()) {
            dialog->selectFile(host);
        }
    }
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& chosen) { file_->setText(ProgramPathOfChosen(chosen)); });
    dialog->open();
}

void bvProfileReportDialog::ShowLogOptions() {
    // The log options dialog edits this same profile object and marks it modified on OK.
    auto* dialog = new bvLogOptionsDialog(profile_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void bvProfileReportDialog::ShowError(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Critical, tr("Brevanolith - Error"), text,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("reportMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void bvProfileReportDialog::Start() {
    // A blank or invalid name stops here with an error box and leaves the dialog open; nothing in
    // the profile has changed yet.
    const QString typed = file_->text().trimmed();
    if (typed.isEmpty()) {
        ShowError(tr("The report file name is empty.  Please type a valid filename for the "
                     "report."));
        return;
    }
    const std::u16string path = platform::AcceptTypedPath(ToText(typed));
    if (!IsValidPath(path, kPathMustBeAbsolute)) {
        ShowError(tr("The report file name is not a valid file name.  Please enter a valid file "
                     "name for the report.\n\nReport file name: %1")
                      .arg(typed));
        return;
    }
    bvxReportGroup& report = profile_.reportOptions;
    report.Type = compare_->isChecked() ? bvxReportGroup::Compare : bvxReportGroup::FileList;
    report.JustShowDifferences = differences_->isChecked();
    report.Output = ChosenOutput();
    report.AutoOpenReport = autoOpen_->isChecked();
    report.Pathname = path;
    // The field shows the accepted path, which AcceptTypedPath may have changed from what was
    // typed.
    file_->setText(FromText(path));
    // The options are stored before saving, so a modified profile is saved with them. If saving
    // fails or there is no save callback, Start stops here, with the options already written into
    // the profile.
    if (profile_.isModified() && !(save_ && save_())) {
        return;
    }

    // The report is always of the backup direction; the document goes back
    // to what its window shows once the run has its own copy.
    const bool restoreShown = profile_.restoreDirection;
    // These three fields are set only for the call to RunInProgressWindow, which runs its own copy
    // of the profile. They are restored right after, whether or not a window was made.
    const bool fromCommandLine = profile_.startedFromCommandLine;
    profile_.selectDirection(false);
    profile_.runMode = bvxBackupProfile::RunReport;
    profile_.startedFromCommandLine = false;
    bvProgressWindow* window = RunInProgressWindow(profile_);
    profile_.runMode = bvxBackupProfile::RunNone;
    profile_.startedFromCommandLine = fromCommandLine;
    profile_.selectDirection(restoreShown);
    // With no window the dialog stays open for another try.
    if (window == nullptr) {
        ShowError(tr("Brevanolith can't initialize and run."));
        return;
    }
    // reportStarted hands the window to listeners before the dialog accepts and closes.
    emit reportStarted(window);
    accept();
}

bvLogOptionsDialog::bvLogOptionsDialog(bvxBackupProfile& profile, QWidget* parent)
    : QDialog(parent), profile_(profile) {
    setObjectName(QStringLiteral("logOptionsDialog"));
    setWindowTitle(QStringLiteral("Brevanolith"));
    pane_ = new bvcpLogOptions(this);
    // The dialog's caption says what the pane's heading would.
    if (QLayoutItem* first = pane_->layout() ? pane_->layout()->itemAt(0) : nullptr) {
        if (auto* heading = qobject_cast<QLabel*>(first->widget())) {
            heading->hide();
        }
    }
    // The pane is filled from the profile and its backup options; nothing is written back until
    // accept.
    pane_->load(profile_, profile_.backupOptions);
    // Room for a log path of some length.
    setMinimumWidth(fontMetrics().horizontalAdvance(u'M') * 55);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pane_, 1);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &bvLogOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Cancel never reaches this exchange, so it leaves the profile as it was; OK writes the pane back
// and marks the profile modified, even when nothing changed.
void bvLogOptionsDialog::accept() {
    pane_->exchange(bvExchange::Save, profile_, profile_.backupOptions);
    profile_.setModified(true);
    QDialog::accept();
}

bvProfileReportDialog* ShowReportDialog(bvMainFrame* frame) {
    // The QPointer becomes null if the frame is deleted while the dialog is open; save then
    // reports failure, and the title update is skipped.
    QPointer<bvMainFrame> owner(frame);
    auto* dialog = new bvProfileReportDialog(
        frame->profile(), [owner] { return owner && owner->save(); }, frame);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // However the dialog ends, the frame's title is brought up to date, because the dialog may
    // have changed the profile.
    QObject::connect(dialog, &QDialog::finished, frame, [owner] {
        if (owner) {
            owner->updateTitle();
        }
    });
    dialog->open();
    return dialog;
}
