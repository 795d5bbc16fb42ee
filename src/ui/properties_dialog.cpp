/*
 * Builds a read-only window of labelled rows for one path. The name and location come from the
 * path text itself, the host path from the platform layer, and the rest from a single find-data
 * lookup. When that lookup fails, a single error row takes the place of the type, size, date,
 * attribute and owner rows. Field reads a row back by its label, and ShowProperties opens the
 * window without blocking and lets it delete itself when closed.
 */
#include "ui/properties_dialog.h"

#include "fs/directory.h"
#include "fs/error_message.h"
#include "fs/formatting.h"
#include "platform/drives.h"
#include "platform/file.h"
#include "platform/find.h"
#include "ui/tree_support.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

using namespace bvTreeText;

bvPropertiesDialog::bvPropertiesDialog(QWidget* owner, const std::u16string& path)
    : QDialog(owner), form_(new QFormLayout) {
    setObjectName(QStringLiteral("propertiesDialog"));
    // Trailing backslashes are dropped but a three-character root is kept: "C:\Data\\" becomes
    // "C:\Data", while "C:\" stays as it is.
    std::u16string trimmed = path;
    while (trimmed.size() > 3 && trimmed.back() == u'\\') {
        trimmed.pop_back();
    }
    const std::size_t slash = trimmed.find_last_of(u'\\');
    // A root, or a path with no backslash at all, is its own name; otherwise the name is what
    // follows the last backslash, so "C:\Data" gives "Data".
    const QString name = FromText(
        slash == std::u16string::npos || trimmed.size() <= 3 ? trimmed : trimmed.substr(slash + 1));
    setWindowTitle(tr("%1 Properties").arg(name));
    auto row = [this](const QString& label, const QString& text) {
        auto* value = new QLabel(text, this);
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form_->addRow(label, value);
    };
    row(tr("Name:"), name);
    row(tr("Location:"), FromText(trimmed));
    std::string host;
    // A two-character path such as "C:" gets a backslash before conversion; when conversion fails
    // the row is left out and host stays empty.
    if (platform::ToHostPath(trimmed.size() == 2 ? trimmed + u"\\" : trimmed, host) == 0) {
        row(tr("On this computer:"), QString::fromStdString(host));
    }
    platform::FindData found;
    if (const platform::ErrorCode error = platform::GetFindData(trimmed, found); error != 0) {
        row(tr("Error:"), tr("(%1): %2").arg(error).arg(FromText(bvErrorMessage(error).String())));
    } else {
        const bool folder = (found.attributes & platform::kAttrDirectory) != 0;
        row(tr("Type:"), folder ? tr("File Folder") : tr("File"));
        if (!folder) {
            // Folders get no size row; a file shows the formatted size and the exact byte count in
            // the locale's digit grouping.
            row(tr("Size:"), tr("%1 (%2 bytes)")
                                 .arg(FromText(FormatSize(found.size)))
                                 .arg(QLocale().toString(static_cast<qlonglong>(found.size))));
        }
        // A creation time of zero is taken as unknown, and its row is left out.
        if (found.creationTime != 0) {
            row(tr("Created:"), FromText(FormatDisplayDateTime(found.creationTime)));
        }
        row(tr("Modified:"), FromText(FormatDisplayDateTime(found.lastWriteTime)));
        row(tr("Accessed:"), FromText(FormatDisplayDateTime(found.lastAccessTime)));
        row(tr("Attributes:"), FromText(bvxDirectory::AttributeLetters(found.attributes)));
        const QFileInfo info(QString::fromStdString(host));
        row(tr("Owner:"), tr("%1 (group %2)").arg(info.owner(), info.group()));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form_);
    layout->addWidget(buttons);
}

QString bvPropertiesDialog::Field(const QString& label) const {
    // Rows are matched on their label's exact text, colon included; a row whose label or value is
    // not a QLabel is passed over.
    for (int i = 0; i < form_->rowCount(); ++i) {
        auto* key = qobject_cast<QLabel*>(form_->itemAt(i, QFormLayout::LabelRole)->widget());
        auto* value = qobject_cast<QLabel*>(form_->itemAt(i, QFormLayout::FieldRole)->widget());
        if (key != nullptr && value != nullptr && key->text() == label) {
            return value->text();
        }
    }
    return {};
}

void ShowProperties(QWidget* owner, const std::u16string& path) {
    auto* dialog = new bvPropertiesDialog(owner, path);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
