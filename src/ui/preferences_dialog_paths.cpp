// The pages of the preferences dialog that hold paths: the omitted paths, and
// the folders this computer's drive letters and shares stand for.
#include "app/command_line.h"
#include "app/preferences.h"
#include "app/preferences_texts.h"
#include "fs/selection_texts.h"
#include "platform/drives.h"
#include "ui/preferences_dialog.h"
#include "ui/qt_text.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>

namespace {

// Marks the list's rows that name built-in omissions.
constexpr int kBuiltInRole = Qt::UserRole + 1;

// "D", "d:" or "D:\" name drive D:.
std::optional<QChar> DriveLetter(QString text) {
    // Trims spaces, then drops at most one trailing slash or backslash and then at most one colon,
    // so "d:\" becomes "d" and yields 'D', while "D\:" is left as "D\" and refused.
    text = text.trimmed();
    if (text.endsWith(u'\\') || text.endsWith(u'/')) {
        text.chop(1);
    }
    if (text.endsWith(u':')) {
        text.chop(1);
    }
    // The ASCII test shuts out non-ASCII characters that QChar::isLetter would accept, so only A
    // to Z in either case get through; the result is always uppercase.
    if (text.size() != 1 || text[0].unicode() > 0x7f || !text[0].isLetter()) {
        return std::nullopt;
    }
    return text[0].toUpper();
}

// "\\server\share" (or "//server/share"), without anything below the share.
std::optional<QString> ShareName(QString text) {
    // Forward slashes are turned into backslashes first, so "//srv/pub/" becomes "\\srv\pub\", its
    // one trailing backslash is dropped and it yields "\\srv\pub"; "\\srv\pub\dir" splits into
    // three parts and is refused.
    text = text.trimmed().replace(u'/', u'\\');
    if (!text.startsWith(QStringLiteral("\\\\"))) {
        return std::nullopt;
    }
    QString rest = text.mid(2);
    if (rest.endsWith(u'\\')) {
        rest.chop(1);
    }
    const QStringList parts = rest.split(u'\\');
    // Parts are trimmed only to test for emptiness, so an empty part such as "\\srv\\pub" is
    // refused, while spaces inside a non-blank part stay in the returned name as typed.
    if (parts.size() != 2 || parts[0].trimmed().isEmpty() || parts[1].trimmed().isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("\\\\") + parts[0] + u'\\' + parts[1];
}

// Builds an empty two-column table whose first column is sized to fit a sample share name plus 16
// pixels, with the folder column taking the rest; whole rows are selected, one at a time.
QTableWidget* MappingTable(QWidget* parent, const char* name, const QString& first) {
    auto* table = new QTableWidget(0, 2, parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setHorizontalHeaderLabels({first, QObject::tr("Folder")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    table->setColumnWidth(
        0, table->fontMetrics().horizontalAdvance(QStringLiteral("\\\\server\\share")) + 16);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    return table;
}

// A cell that never got an item reads as an empty string, so a row without items counts as blank
// to the readers.
QString Cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item != nullptr ? item->text().trimmed() : QString();
}

// Makes the offending cell current so the user sees it, then passes the reason through so a reader
// can refuse in one return statement.
QString Refuse(QTableWidget* table, int row, int column, const QString& reason) {
    table->setCurrentCell(row, column);
    return reason;
}

// The host folder of a mapping, without a trailing slash; the reason when it
// is not an existing folder.
QString CheckFolder(const QString& folder, const QString& what, QString& normal) {
    // The checks run in order: empty, then not absolute, then not an existing directory on disk
    // now; normal is written only when all pass, and what is worded into each message.
    if (folder.isEmpty()) {
        return QObject::tr("Enter the folder that %1 stands for, starting with /.").arg(what);
    }
    if (!folder.startsWith(u'/')) {
        return QObject::tr("The folder of %1 must be a full path starting with /, not \"%2\".")
            .arg(what, folder);
    }
    if (!QFileInfo(folder).isDir()) {
        return QObject::tr("The folder \"%1\" of %2 does not exist.").arg(folder, what);
    }
    normal = folder;
    // Trailing slashes are stripped but a lone "/" is kept, so "/data//" is stored as "/data" and
    // "/" stays "/".
    while (normal.size() > 1 && normal.endsWith(u'/')) {
        normal.chop(1);
    }
    return {};
}

} // namespace

// ---------------------------------------------------------------------------

bvprefxOmittedFiles::bvprefxOmittedFiles(QWidget* parent)
    : bvPreferencePage(QString::fromUtf16(preferences_texts::kTextOmittedPaths),
                       QString::fromUtf16(preferences_texts::kTextOmittedPaths), parent) {
    // The edit field and browse buttons sit on the left, Add and Remove in the middle, and the
    // list on the right, with the left and right sharing width two to three.
    setObjectName(QStringLiteral("omittedPathsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Files and directories to always omit from copying:"), this));

    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("omitEdit"));
    auto* browseFile = new QPushButton(tr("&File..."), this);
    browseFile->setObjectName(QStringLiteral("browseFile"));
    browseFile->setToolTip(QString::fromUtf16(preferences_texts::kTextFilesToOmit));
    auto* browseFolder = new QPushButton(tr("F&older..."), this);
    browseFolder->setObjectName(QStringLiteral("browseFolder"));
    browseFolder->setToolTip(tr("Files in this folder will be omitted from all copies"));
    add_ = new QPushButton(tr("&Add  >>"), this);
    add_->setObjectName(QStringLiteral("addOmitted"));
    remove_ = new QPushButton(tr("<<  &Remove"), this);
    remove_->setObjectName(QStringLiteral("removeOmitted"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("omittedList"));
    // Extended selection lets Remove take several entries at once.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* left = new QVBoxLayout;
    left->addWidget(edit_);
    auto* browseRow = new QHBoxLayout;
    browseRow->addWidget(browseFile);
    browseRow->addWidget(browseFolder);
    browseRow->addStretch(1);
    left->addLayout(browseRow);
    left->addStretch(1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(add_);
    middle->addWidget(remove_);
    middle->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addLayout(left, 2);
    row->addLayout(middle);
    row->addWidget(list_, 3);
    layout->addLayout(row, 1);

    connect(edit_, &QLineEdit::textChanged, this, &bvprefxOmittedFiles::updateButtons);
    // Return adds only when Add is enabled, that is when the field holds more than spaces.
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        if (add_->isEnabled()) {
            add(edit_->text());
        }
    });
    connect(list_, &QListWidget::itemSelectionChanged, this, &bvprefxOmittedFiles::updateButtons);
    connect(add_, &QPushButton::clicked, this, [this] { add(edit_->text()); });
    connect(remove_, &QPushButton::clicked, this, &bvprefxOmittedFiles::removeSelected);
    connect(browseFile, &QPushButton::clicked, this, [this] { browse(false); });
    connect(browseFolder, &QPushButton::clicked, this, [this] { browse(true); });
    // Called once here so both buttons start in step with the empty field and list.
    updateButtons();
}

// The built-in groups come first and are marked with kBuiltInRole, so store can leave them out and
// removeSelected can refuse them; the user's own paths follow in stored order.
void bvprefxOmittedFiles::load(const bvPreferences& preferences) {
    list_->clear();
    for (const char16_t* group : kOmittedPathGroups) {
        auto* item = new QListWidgetItem(QString::fromUtf16(group), list_);
        item->setData(kBuiltInRole, true);
    }
    for (const std::u16string& path : preferences.omittedFiles) {
        list_->addItem(FromText(path));
    }
    // Clearing the field before updateButtons leaves Add disabled after a load.
    edit_->clear();
    updateButtons();
}

// Only unmarked rows are written, in list order, so the built-in groups never reach the
// preferences.
void bvprefxOmittedFiles::store(bvPreferences& preferences) const {
    preferences.omittedFiles.clear();
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem* item = list_->item(row);
        if (!item->data(kBuiltInRole).toBool()) {
            preferences.omittedFiles.push_back(ToText(item->text()));
        }
    }
}

// Blank text is ignored; otherwise the path is made into the program's form and, when a row
// already matches it regardless of case, built-in or not, that row is selected instead of a
// duplicate being added.
void bvprefxOmittedFiles::add(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    // A host path is taken in the program's form, as everywhere a path is
    // typed.
    const QString path = FromText(platform::AcceptTypedPath(ToText(trimmed)));
    // Clearing the selection first leaves only the new or found entry selected.
    list_->clearSelection();
    QListWidgetItem* entry = nullptr;
    for (int row = 0; row < list_->count() && entry == nullptr; ++row) {
        if (list_->item(row)->text().compare(path, Qt::CaseInsensitive) == 0) {
            entry = list_->item(row);
        }
    }
    if (entry == nullptr) {
        entry = new QListWidgetItem(path, list_);
    }
    list_->setCurrentItem(entry);
    list_->scrollToItem(entry);
    // Clearing the field also disables Add through the textChanged connection.
    edit_->clear();
}

// Unmarked rows are deleted, which takes them out of the list; built-in rows stay, and only the
// first one met is named in a single warning however many were selected.
void bvprefxOmittedFiles::removeSelected() {
    QString refused;
    for (QListWidgetItem* item : list_->selectedItems()) {
        if (item->data(kBuiltInRole).toBool()) {
            if (refused.isEmpty()) {
                refused = item->text();
            }
        } else {
            delete item;
        }
    }
    if (!refused.isEmpty()) {
        auto* box = new QMessageBox(QMessageBox::Warning, tr("Error"),
                                    tr("The %1 item can't be removed from the list.").arg(refused),
                                    QMessageBox::Ok, this);
        // The box is shown with open() and deletes itself when closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("omittedRefusal"));
        box->open();
    }
    updateButtons();
}

// Picks an existing file, or a folder when folders is true; the choice is turned into the
// program's path form, shown in the field and added straight away, and add then empties the field
// again.
void bvprefxOmittedFiles::browse(bool folders) {
    auto* dialog =
        new QFileDialog(this, folders ? tr("Files in this folder will be omitted from all copies")
                                      : QString::fromUtf16(preferences_texts::kTextFilesToOmit));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("omitBrowser"));
    dialog->setFileMode(folders ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folders) {
        dialog->setOption(QFileDialog::ShowDirsOnly);
    }
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& chosen) {
        const QString path = FromText(ProgramPathOfArgument(chosen.toStdString()));
        edit_->setText(path);
        add(path);
    });
    dialog->open();
}

// Remove is enabled for any selection, built-in rows included; removeSelected is what refuses
// those.
void bvprefxOmittedFiles::updateButtons() {
    add_->setEnabled(!edit_->text().trimmed().isEmpty());
    remove_->setEnabled(!list_->selectedItems().isEmpty());
}

// ---------------------------------------------------------------------------

bvprefxDrives::bvprefxDrives(QWidget* parent)
    : bvPreferencePage(tr("Drives and Shares"), tr("Drives and Shares"), parent) {
    setObjectName(QStringLiteral("drivesPage"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(tr("Drive C: is always this computer's root folder (/). Other drive "
                               "letters and network shares stand for the folders given here."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    // The environment wins over this page; without this line a mapping
    // made here for one of its letters would seem to do nothing.
    environment_ = new QLabel(this);
    environment_->setObjectName(QStringLiteral("environmentDrives"));
    environment_->setWordWrap(true);
    layout->addWidget(environment_);

    // Builds one group box holding a table with its Add, Remove and Browse buttons, named from
    // names in that order; Remove drops the current row and does nothing when there is none.
    const auto group = [this, layout](const QString& title, QTableWidget* table,
                                      const char* names[3]) {
        auto* box = new QGroupBox(title, this);
        auto* row = new QHBoxLayout(box);
        row->addWidget(table, 1);
        auto* buttons = new QVBoxLayout;
        const QString texts[3] = {tr("Add"), tr("Remove"), tr("Browse...")};
        QPushButton* made[3];
        for (int i = 0; i < 3; ++i) {
            made[i] = new QPushButton(texts[i], box);
            made[i]->setObjectName(QString::fromLatin1(names[i]));
            buttons->addWidget(made[i]);
        }
        buttons->addStretch(1);
        row->addLayout(buttons);
        layout->addWidget(box, 1);
        connect(made[0], &QPushButton::clicked, this, [this, table] { addRow(table); });
        connect(made[1], &QPushButton::clicked, this, [table] {
            if (table->currentRow() >= 0) {
                table->removeRow(table->currentRow());
            }
        });
        connect(made[2], &QPushButton::clicked, this, [this, table] { browseFolder(table); });
    };
    drives_ = MappingTable(this, "driveTable", tr("Drive"));
    shares_ = MappingTable(this, "shareTable", tr("Share"));
    const char* driveButtons[3] = {"addDrive", "removeDrive", "browseDrive"};
    const char* shareButtons[3] = {"addShare", "removeShare", "browseShare"};
    group(tr("Drives"), drives_, driveButtons);
    group(tr("Shares"), shares_, shareButtons);
}

// Gathers each letter the environment maps once, sorts them and lists them as "D:, E:"; the label
// is hidden when the environment maps none.
void bvprefxDrives::load(const bvPreferences& preferences) {
    QStringList letters;
    for (const platform::DriveMapping& drive : platform::EnvironmentDriveMappings()) {
        if (const QString letter = QString(QChar(drive.letter)) + u':'; !letters.contains(letter)) {
            letters.append(letter);
        }
    }
    letters.sort();
    environment_->setText(tr("Drives set by the environment variable BREVANOLITH_DRIVES, used "
                             "instead of this page's mappings: %1")
                              .arg(letters.join(QStringLiteral(", "))));
    environment_->setVisible(!letters.isEmpty());
    const std::pair<QTableWidget*, const Mappings*> tables[] = {{drives_, &preferences.drives},
                                                                {shares_, &preferences.shares}};
    // Each table is emptied and refilled with one row per stored mapping, in stored order.
    for (const auto& [table, mappings] : tables) {
        table->setRowCount(0);
        for (const auto& [name, folder] : *mappings) {
            const int row = table->rowCount();
            table->insertRow(row);
            table->setItem(row, 0, new QTableWidgetItem(FromText(name)));
            table->setItem(row, 1, new QTableWidgetItem(FromText(folder)));
        }
    }
}

// Shares are read only when the drives pass, so at most one refusal is returned and one culprit
// cell made current; the mappings read here are dropped, and store reads the tables again.
QString bvprefxDrives::check() {
    Mappings drives;
    Mappings shares;
    QString refusal = readDrives(drives);
    if (refusal.isEmpty()) {
        refusal = readShares(shares);
    }
    return refusal;
}

// Each table is taken or kept on its own, so a failing share table does not stop the drives from
// being saved.
void bvprefxDrives::store(bvPreferences& preferences) const {
    Mappings drives;
    Mappings shares;
    // The dialog checked the page first; a table that fails now keeps the
    // mappings as they were rather than losing them.
    if (readDrives(drives).isEmpty()) {
        preferences.drives = std::move(drives);
    }
    if (readShares(shares).isEmpty()) {
        preferences.shares = std::move(shares);
    }
}

// Per row the checks run in order: blank rows skipped, then a letter, then not C, then not already
// mapped, then the folder.
QString bvprefxDrives::readDrives(Mappings& drives) const {
    drives.clear();
    for (int row = 0; row < drives_->rowCount(); ++row) {
        const QString name = Cell(drives_, row, 0);
        const QString folder = Cell(drives_, row, 1);
        if (name.isEmpty() && folder.isEmpty()) {
            continue;
        }
        const std::optional<QChar> letter = DriveLetter(name);
        if (!letter) {
            return Refuse(
                drives_, row, 0,
                tr("\"%1\" is not a drive letter. Enter one letter from A to Z.").arg(name));
        }
        if (*letter == u'C') {
            return Refuse(drives_, row, 0,
                          tr("Drive C: is always this computer's root folder (/) and cannot "
                             "be mapped to another folder."));
        }
        // Letters are compared in their stored uppercase form, so rows "d:" and "D" both become
        // "D" and the second is refused as mapped twice.
        const std::u16string stored(1, letter->unicode());
        for (const auto& [earlier, unused] : drives) {
            if (earlier == stored) {
                return Refuse(drives_, row, 0, tr("Drive %1: is mapped twice.").arg(*letter));
            }
        }
        QString normal;
        const QString problem = CheckFolder(folder, tr("drive %1:").arg(*letter), normal);
        if (!problem.isEmpty()) {
            return Refuse(drives_, row, 1, problem);
        }
        // The folder is stored without trailing slashes, as CheckFolder returns it.
        drives.emplace_back(stored, ToText(normal));
    }
    return {};
}

QString bvprefxDrives::readShares(Mappings& shares) const {
    shares.clear();
    for (int row = 0; row < shares_->rowCount(); ++row) {
        const QString name = Cell(shares_, row, 0);
        const QString folder = Cell(shares_, row, 1);
        if (name.isEmpty() && folder.isEmpty()) {
            continue;
        }
        // The share is kept in its backslash form, so "//srv/pub" and "\\srv\pub" name the same
        // share.
        const std::optional<QString> share = ShareName(name);
        if (!share) {
            return Refuse(shares_, row, 0,
                          tr("\"%1\" is not a share. Enter it as \\\\server\\share.").arg(name));
        }
        // Duplicates are found regardless of case, so "\\SRV\pub" after "\\srv\PUB" is refused.
        for (const auto& [earlier, unused] : shares) {
            if (FromText(earlier).compare(*share, Qt::CaseInsensitive) == 0) {
                return Refuse(shares_, row, 0, tr("The share %1 is mapped twice.").arg(*share));
            }
        }
        QString normal;
        const QString problem = CheckFolder(folder, tr("the share %1").arg(*share), normal);
        if (!problem.isEmpty()) {
            return Refuse(shares_, row, 1, problem);
        }
        shares.emplace_back(ToText(*share), ToText(normal));
    }
    return {};
}

// Both cells get items at once so Cell and editItem have something to work on; editing starts in
// the name cell of the new last row.
void bvprefxDrives::addRow(QTableWidget* table) {
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem);
    table->setItem(row, 1, new QTableWidgetItem);
    table->setCurrentCell(row, 0);
    table->editItem(table->item(row, 0));
}

// With no current row a new one is added first; the browser opens at the current row's folder
// text.
void bvprefxDrives::browseFolder(QTableWidget* table) {
    if (table->currentRow() < 0) {
        addRow(table);
    }
    const int row = table->currentRow();
    auto* dialog = new QFileDialog(this, tr("Choose the folder"), Cell(table, row, 1));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("mappingBrowser"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // The row is captured by index, and the chosen folder is written only if that many rows still
    // exist when the choice arrives; it is written as chosen, and trailing slashes are stripped
    // later by the readers.
    connect(dialog, &QFileDialog::fileSelected, this, [table, row](const QString& folder) {
        if (row < table->rowCount()) {
            table->setItem(row, 1, new QTableWidgetItem(folder));
        }
    });
    dialog->open();
}
