// The destination box of the profile window: the recent destinations in its
// list, what is typed checked and taken into the profile, and browsing.
#include "app/preferences.h"
#include "platform/text.h"
#include "ui/destination_browser.h"
#include "ui/destination_check.h"
#include "ui/file_tree_model.h"
#include "ui/file_view.h"
#include "ui/main_frame.h"
#include "ui/qt_text.h"
#include "ui/restore_tree_model.h"

#include <QComboBox>
#include <QMessageBox>

// clear() also empties the edit text, so the text is saved and put back. fillingDestinations_ is
// raised while the box is rebuilt. The placeholder item appears only when there are no recent
// destinations. An item shows its display name when it has one and keeps the path as its data.
void bvMainFrame::fillDestinationList() {
    fillingDestinations_ = true;
    const QString text = destination_->currentText();
    destination_->clear();
    const auto& recent = thePreferences().destinations();
    if (recent.empty()) {
        destination_->addItem(tr(" < No previous destination paths. >"));
    }
    for (const bvRecentDestination& entry : recent) {
        const QString path = FromText(entry.path);
        destination_->addItem(entry.displayName.empty() ? path : FromText(entry.displayName), path);
    }
    destination_->setEditText(text);
    fillingDestinations_ = false;
}

// refreshOnly shows the profile's first target and stops before any change to the profile, never
// showing a message. Otherwise the trimmed typed text is used. If that text equals a known
// destination's display name, compared case-insensitively, it stands for that destination's path.
bool bvMainFrame::applyDestination(bool refreshOnly) {
    QString text;
    if (refreshOnly) {
        text = profile_->targets.empty() ? QString() : DestinationText(profile_->targets.front());
        fillingDestinations_ = true;
        destination_->setEditText(text);
        fillingDestinations_ = false;
    } else {
        text = destination_->currentText().trimmed();
        if (const bvRecentDestination* known = thePreferences().findDestination(ToText(text));
            known != nullptr && platform::EqualsNoCase(known->displayName, ToText(text))) {
            text = FromText(known->path);
        }
    }
    std::u16string checked;
    // CheckDestination returns refusal text, or an empty text with the checked path in checked; an
    // empty checked path is accepted and means no target.
    if (const QString refusal = CheckDestination(ToText(text), checked); !refusal.isEmpty()) {
        if (!refreshOnly) {
            auto* box = new QMessageBox(QMessageBox::Critical, DestinationErrorCaption(), refusal,
                                        QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setObjectName(QStringLiteral("destinationError"));
            box->open();
        }
        return false;
    }
    if (!checked.empty()) {
        thePreferences().rememberDestination(checked);
    }
    fillingDestinations_ = true;
    destination_->setEditText(DestinationText(checked));
    fillingDestinations_ = false;
    // The box is refilled after rememberDestination, so a newly used destination appears in the
    // list at once.
    fillDestinationList();
    if (refreshOnly) {
        return true;
    }
    const std::u16string before =
        profile_->targets.empty() ? std::u16string() : profile_->targets.front();
    // Re-applying the current destination adds no undo entry and rebuilds nothing.
    if (before == checked) {
        return true;
    }
    rememberForUndo();
    if (checked.empty()) {
        profile_->targets.clear();
    } else {
        profile_->setTarget(checked);
    }
    // A new target changes what the restore tree lists and the statuses the backup tree shows, so
    // both are refreshed.
    restoreModel_->rebuild();
    backupModel_->refreshStatuses();
    backupView_->viewport()->update();
    profileChanged();
    return true;
}

void bvMainFrame::browseDestination() {
    // The browser starts from the box's text. An empty choice is ignored, and a chosen folder goes
    // through the same checks as typed text.
    auto* dialog = new bvDestinationBrowser(this, destination_->currentText());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const std::u16string folder = dialog->SelectedFolder();
        if (!folder.empty()) {
            destination_->setEditText(FromText(folder));
            applyDestination();
        }
    });
    dialog->open();
}
