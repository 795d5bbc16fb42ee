// The pages of what a run makes: the backup type, the copies' names, and
// the open-file settings.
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
#include <QPushButton>
#include <QVBoxLayout>

using namespace option_pages_detail;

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
    // The two flags are folded into one id: RecopyAll wins, then CopyOnlyArchiveBitFiles. Example:
    // RecopyAll false with the archive flag true gives 2. Only Save writes back, so Load leaves
    // both flags as they were, and a Save of id 1 clears both.
    std::int32_t type = options.RecopyAll ? 0 : options.CopyOnlyArchiveBitFiles ? 2 : 1;
    ExchangeChoice(direction, type_, type);
    if (direction == bvExchange::Save) {
        options.RecopyAll = type == 0;
        options.CopyOnlyArchiveBitFiles = type == 2;
    }
}

bvcpFilenameOptions::bvcpFilenameOptions(QWidget* parent)
    : bvOptionGroup(tr("File Name Options"), parent) {
    PageLayout(this);
    mode_ = newChoices("nameMode");
    // The ids are the profile's name-mode values, so ExchangeChoice stores the checked id in
    // nameMode directly.
    addChoice(mode_, bvxBackupProfile::Relative, "nameRelative",
              tr("Use relative file names when copying, keeping the enclosing folder name."));
    addChoice(mode_, bvxBackupProfile::RelativeMinusOne, "nameRelativeMinusOne",
              tr("Use relative file names when copying."));
    addChoice(mode_, bvxBackupProfile::Absolute, "nameAbsolute",
              tr("Use absolute file names when copying."));
    // These first texts match the Relative case of showExample; Load replaces them.
    exampleSource_ = addNote(tr("C:\\Directory\\Source\\*.*   =>"));
    exampleSource_->setObjectName(QStringLiteral("exampleSource"));
    exampleTarget_ = addNote(tr("C:\\Target\\Source\\*.*"));
    exampleTarget_->setObjectName(QStringLiteral("exampleTarget"));
    // Both examples are indented 20 pixels, and the source line then gets an 8-pixel gap from the
    // choices above.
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
        // restore_ is taken only on Load, since this page never changes it; showExample then draws
        // with both the mode and restore_ set.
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
    // Serves Relative, and also the case of no checked choice, when checkedId is -1.
    default:
        target = QStringLiteral("C:\\Target\\Source\\*.*");
        break;
    }
    // A restore copies the other way.
    const QString& from = restore_ ? target : source;
    const QString& to = restore_ ? source : target;
    // Example: Absolute with restore_ set shows 'C:\Target\C\Directory\Source\*.*   =>' above
    // 'C:\Directory\Source\*.*'.
    exampleSource_->setText(from + QStringLiteral("   =>"));
    exampleTarget_->setText(to);
}

bvcpOTMOptions::bvcpOTMOptions(QWidget* parent)
    : bvOptionGroup(tr("Open File Copy Options"), parent) {
    QVBoxLayout* layout = PageLayout(this);
    // use_ governs the whole page, and defaults_ picks default or manual settings with ids 1 and
    // 0. The three numbers and the cache folder apply only to manual settings, and enableFields
    // keeps that order.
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
    // textEdited fires only for the user's edits, not for setText, so loading the path reports no
    // change.
    connect(cache_, &QLineEdit::textEdited, this, [this] { notify(cache_, bvChangeKind::Typing); });
    connect(browse_, &QPushButton::clicked, this, &bvcpOTMOptions::browse);
}

void bvcpOTMOptions::exchange(bvExchange direction, bvxBackupProfile& profile, bvxCopyOptions&) {
    bvxOTMOptions& otm = profile.otmOptions;
    // UseDefaults passes through an int as 1 or 0 for ExchangeChoice and is written back, which on
    // Load leaves it unchanged. The numbers keep their stored values when the text does not start
    // with a digit. enableFields runs after either direction.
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
    // The two choice buttons follow only the use box.
    for (QAbstractButton* button : defaults_->buttons()) {
        button->setEnabled(on);
    }
    // The manual fields need both the use box checked and id 0. With no choice checked, checkedId
    // is -1 and they stay disabled.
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
    // Directory mode with ShowDirsOnly makes fileSelected deliver a folder, not a file.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::LookIn, tr("Select a folder for the temporary cache file:"));
    std::string host;
    // The dialog starts in the current folder only when the field is not empty and converts to a
    // host path with result 0.
    if (!cache_->text().isEmpty() && platform::ToHostPath(ToText(cache_->text()), host) == 0) {
        dialog->setDirectory(QString::fromStdString(host));
    }
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        // The folder goes back in the program's form of a path, the form the field keeps.
        cache_->setText(FromText(ProgramPathOfArgument(folder.toStdString())));
        notify(cache_);
    });
    dialog->open();
}
