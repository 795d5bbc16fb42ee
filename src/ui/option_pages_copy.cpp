// The pages of how a run copies: Copy Options and below it Run, Delete,
// Registry and Compression Options, with the question before Major Delete.
#include "app/preferences.h"
#include "ui/option_pages.h"
#include "ui/option_pages_detail.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace option_pages_detail;

// addSwitch returns nothing, so the Keep Versions box is fetched by the object name the option
// table gives it.
bvcpCopyOptions::bvcpCopyOptions(QWidget* parent) : bvOptionGroup(tr("Copy Options"), parent) {
    PageLayout(this);
    addSwitch(&bvxCopyOptions::NeverOverwriteNewer,
              tr("&Never over-write newer files with older file."));
    addSwitch(&bvxCopyOptions::NeverOverwriteReadOnly, tr("Never &over-write read-only files."));
    addSwitch(&bvxCopyOptions::NeverCopyZeroByteFiles, tr("Never copy &zero byte files."));
    addSwitch(&bvxCopyOptions::Verify, tr("&Verify files as they are copied."));
    addSwitch(&bvxCopyOptions::ResetReadOnly,
              tr("Reset &read-only file attribute as files are copied."));
    addSwitch(&bvxCopyOptions::KeepVersions,
              tr("&Keep earlier versions of the files a run replaces or deletes in the target."));
    keepVersions_ = findChild<QCheckBox*>(QStringLiteral("keepVersions"));
    // Both counts use 0 to mean no limit, as their labels say.
    versionDays_ = addNumber("versionDays", tr("Keep them for:"), tr("days (0: no limit)"));
    versionCount_ =
        addNumber("versionCount", tr("And at most:"), tr("versions of a file (0: no limit)"));
    EndPage(this);
    connect(keepVersions_, &QCheckBox::toggled, this, [this] { enableFields(); });
}

// enableFields after every load and save keeps the two number fields enabled only while Keep
// Versions is checked.
void bvcpCopyOptions::exchange(bvExchange direction, bvxBackupProfile&, bvxCopyOptions& options) {
    exchangeSwitches(direction, options);
    ExchangeNumber(direction, versionDays_, options.VersionDays);
    ExchangeNumber(direction, versionCount_, options.VersionCount);
    enableFields();
}

void bvcpCopyOptions::enableFields() {
    versionDays_->setEnabled(keepVersions_->isChecked());
    versionCount_->setEnabled(keepVersions_->isChecked());
}

bvcpRunOptions::bvcpRunOptions(QWidget* parent) : bvOptionGroup(tr("Run Options"), parent) {
    PageLayout(this);
    // A plain check box rather than a switch, because UIMode is a mode value, not a bool.
    minimized_ = addCheck("startMinimized", tr("Start &Minimized"));
    addSwitch(&bvxCopyOptions::AutoExit, tr("Auto-E&xit at End of Job"));
    EndPage(this);
}

// For example, a profile in a mode other than Minimized shows the box unchecked. Editing another
// option leaves the box as shown, so UIMode is not rewritten and the profile keeps its mode.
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
    exchangeSwitches(direction, options);
}

bvcpDeleteOptions::bvcpDeleteOptions(QWidget* parent)
    : bvOptionGroup(tr("Delete Options"), parent) {
    PageLayout(this);
    deleteOrphans_ = addCheck("deleteOrphans", tr("Delete files on target not found on source"));
    // Made without newChoices. Changes are reported by the idClicked handler below, which fires
    // only on clicks and never on the setChecked of a load.
    extent_ = new QButtonGroup(this);
    extent_->setObjectName(QStringLiteral("deleteExtent"));
    addChoice(extent_, 0, "minorDelete", tr("Minor Delete"),
              tr("Delete only files and folders on the target below the copied source folders."));
    // The Major button's id is the DeleteTargetEqual bit itself, so exchange can both test and set
    // the bit by id. Minor is id 0.
    addChoice(extent_, bvxCopyOptions::DeleteTargetEqual, "majorDelete", tr("Major Delete"),
              tr("Delete all target files and folders that do not match the source files and "
                 "folders."));
    deleteExcluded_ = addCheck("deleteExcluded", tr("Delete Excluded Files"));
    QLabel* note = addNote(tr("Delete 'Excluded Wildcard' files, using above rules."));
    // Indented like a choice's description, to sit under the box's text.
    note->setContentsMargins(deleteExcluded_->sizeHint().height(), 0, 0, 0);
    budget_ = addCheck("deleteBudget", tr("As&k first when a run would delete a large part of the "
                                          "target (without anyone to ask, delete nothing)"));
    budgetShare_ = addNumber("deleteBudgetShare", tr("More than:"), tr("% of the target's files"));
    budgetMinimum_ = addNumber("deleteBudgetMinimum", tr("And at least:"), tr("files"));
    EndPage(this);
    connect(budget_, &QCheckBox::toggled, this, [this] { enableFields(); });
    connect(deleteOrphans_, &QCheckBox::toggled, this, [this] { enableFields(); });
    // Major asks first (see majorChosen). Minor is reported at once.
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
        // The two finer choices are shown only when DeleteOn is set. For example, bits holding
        // DeleteTargetEqual without DeleteOn show orphans unchecked, Minor chosen and Delete
        // Excluded unchecked.
        const std::int16_t bits = options.DeleteDestination;
        const bool on = (bits & bvxCopyOptions::DeleteOn) != 0;
        deleteOrphans_->setChecked(on);
        extent_
            ->button(on && (bits & bvxCopyOptions::DeleteTargetEqual) != 0
                         ? bvxCopyOptions::DeleteTargetEqual
                         : 0)
            ->setChecked(true);
        deleteExcluded_->setChecked(on && (bits & bvxCopyOptions::DeleteExcluded) != 0);
        // A DeleteBudget above 0 both turns the budget on and is its share. With 0, the field
        // shows the default share, so turning the box on offers a number.
        budget_->setChecked(options.DeleteBudget > 0);
        std::int32_t share =
            options.DeleteBudget > 0 ? options.DeleteBudget : bvxCopyOptions::kDefaultDeleteBudget;
        // A local copy is loaded, so showing the default never writes it into the options.
        ExchangeNumber(direction, budgetShare_, share);
        ExchangeNumber(direction, budgetMinimum_, options.DeleteBudgetMinimum);
        enableFields();
        return;
    }
    // The check box says whether there is a budget, so a share of 0 typed
    // into the field is not taken; more than the whole target is all of it.
    std::int32_t share =
        options.DeleteBudget > 0 ? options.DeleteBudget : bvxCopyOptions::kDefaultDeleteBudget;
    // typed starts as the current share, so text that is not a number keeps it. For example, "0"
    // is ignored, "250" becomes 100 and "30" becomes 30.
    std::int32_t typed = share;
    ExchangeNumber(direction, budgetShare_, typed);
    if (typed >= 1) {
        share = std::min(typed, 100);
    }
    // An unchecked box stores 0, whatever the field holds.
    options.DeleteBudget = budget_->isChecked() ? share : 0;
    ExchangeNumber(direction, budgetMinimum_, options.DeleteBudgetMinimum);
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
    budgetShare_->setEnabled(budget_->isChecked());
    budgetMinimum_->setEnabled(budget_->isChecked());
}

// A preference of 0 skips the question. Otherwise the dialog opens without blocking, and the
// result comes in through finished.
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
            // No or closing the dialog puts Minor back. setChecked raises no idClicked, so nothing
            // is reported and the profile keeps its old extent.
            extent_->button(0)->setChecked(true);
        }
    });
    question->open();
}

bvWarnBeforeMajorDelete::bvWarnBeforeMajorDelete(QWidget* parent) : QDialog(parent) {
    // The dialog is opened with open() and never deleted by its caller, so it deletes itself when
    // closed.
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
    // The minimum width keeps the wrapped text from forming a narrow column when it is shown.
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
    // No is the default, so Enter declines.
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
        // adjustSize grows or shrinks the dialog to fit as the text appears or disappears.
        adjustSize();
    });
    // Only the answer that turns the option on can end the warnings: a No
    // with the box checked would leave the next choice unguarded.
    connect(this, &QDialog::accepted, this, [never] {
        if (never->isChecked()) {
            thePreferences().warnBeforeMajorDelete = 0;
        }
    });
    // Sounds when the question is built, which is just before it opens.
    QApplication::beep();
}

bvcpRegistryOptions::bvcpRegistryOptions(QWidget* parent)
    : bvOptionGroup(tr("Registry Options"), parent) {
    PageLayout(this);
    registry_ = newChoices("registry");
    // The choices start without text. exchange sets the wording for the profile's direction on
    // each load.
    addChoice(registry_, bvxCopyOptions::DontBackup, "registryNever", {});
    addChoice(registry_, bvxCopyOptions::BackupWithWindows, "registryWithWindows", {});
    addChoice(registry_, bvxCopyOptions::AlwaysBackup, "registryAlways", {});
    addSwitch(&bvxCopyOptions::WarnBeforeRegistryRestore,
              tr("Warn before restoring any registries."));
    EndPage(this);
}

void bvcpRegistryOptions::exchange(bvExchange direction, bvxBackupProfile& profile,
                                   bvxCopyOptions& options) {
    // The texts change with the direction, so every load rewrites them before the choice is shown.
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
    exchangeSwitches(direction, options);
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
    // Without compression the field is neither shown nor saved, so the profile keeps whatever it
    // holds.
    if (FileCompressionAvailable()) {
        ExchangeChoice(direction, compression_, options.Compression);
    }
}
