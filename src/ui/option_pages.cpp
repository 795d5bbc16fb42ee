// The option pages' common ground and their frame: what every page does
// with its controls, and the area with the heading, the tree of page titles
// and the page chosen in it.
#include "ui/option_pages.h"

#include "platform/drives.h"
#include "profile/copy_option_table.h"
#include "ui/option_pages_detail.h"
#include "ui/qt_text.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The colours of the two directions in the heading.
const QColor kBackupColour(0x00, 0x33, 0x99);
const QColor kRestoreColour(0x99, 0x1a, 0x00);

} // namespace

namespace option_pages_detail {

// Serves both directions, so a page's exchange lists each control once. Load copies the field into
// the box, and Save copies the box's state back into the field.
void ExchangeCheck(bvExchange direction, QCheckBox* box, bool& field) {
    if (direction == bvExchange::Load) {
        box->setChecked(field);
    } else {
        field = box->isChecked();
    }
}

// On Load, a value that has no button in the group (button returns null) leaves the current
// selection as it is. On Save, checkedId is -1 while no button is checked, and then the field
// keeps its old value.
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

// The typed text is stored first, and only on Save is it passed through AcceptTypedPath. On Load
// the field is shown exactly as the profile holds it.
void ExchangePath(bvExchange direction, QLineEdit* edit, std::u16string& field) {
    ExchangeText(direction, edit, field);
    if (direction == bvExchange::Save) {
        field = platform::AcceptTypedPath(field);
    }
}

// On Load the number is written only when its text differs, so the cursor of someone typing does
// not jump.
void ExchangeNumber(bvExchange direction, QLineEdit* edit, std::int32_t& field) {
    if (direction == bvExchange::Load) {
        const QString shown = QString::number(field);
        if (edit->text() != shown) {
            edit->setText(shown);
        }
        return;
    }
    const QString text = edit->text();
    // An empty field, or one starting with a sign or a letter, leaves the field's value untouched.
    // For example, "" and "-5" both keep the old number.
    if (text.isEmpty() || !text[0].isDigit()) {
        return;
    }
    // Only the leading run of digits counts, so "42 days" gives 42 and "12x3" gives 12.
    qsizetype end = 0;
    while (end < text.size() && text[end].isDigit()) {
        ++end;
    }
    bool ok = false;
    const int value = text.left(end).toInt(&ok);
    // toInt fails on a value too large for an int, for example "99999999999", and then the old
    // value stays.
    if (ok) {
        field = value;
    }
}

// The title of each page: bold, at 1.2 times the label's own point size.
QLabel* Heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    return label;
}

// Must run before any addCheck, addChoice, addNumber or addNote, which all add to layout(). It
// also puts the page's title first.
QVBoxLayout* PageLayout(bvOptionGroup* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(Heading(page->title(), page));
    return layout;
}

// The stretch pushes every control to the top of the page. It relies on PageLayout having given
// the page a QVBoxLayout.
void EndPage(bvOptionGroup* page) {
    qobject_cast<QVBoxLayout*>(page->layout())->addStretch(1);
}

} // namespace option_pages_detail

using namespace option_pages_detail;

// Always true here, so the Compression Options title is always listed and that page always
// exchanges its choice.
bool FileCompressionAvailable() {
    // Copies are compressed through the inode flag where the target's file
    // system can compress; the copier leaves other targets alone.
    return true;
}

bvOptionGroup::bvOptionGroup(const QString& title, QWidget* parent)
    : QWidget(parent), title_(title) {}

// loading_ stays set while controls are filled, so the signals that setChecked and setText raise
// reach notify and are dropped instead of being reported as user changes.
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

// The object name is what findChild uses to find the box later. toggled fires for changes from
// code as well as clicks, which is why notify checks loading_.
QCheckBox* bvOptionGroup::addCheck(const char* name, const QString& text) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QLatin1String(name));
    layout()->addWidget(box);
    connect(box, &QCheckBox::toggled, this, [this, box] { notify(box); });
    return box;
}

// Takes the control name from the option table's Switch row whose member pointer matches. If no
// such row has a name, no box is made and the field is never exchanged.
void bvOptionGroup::addSwitch(bool bvxCopyOptions::*field, const QString& text) {
    for (const bvxCopyOptionRow& row : CopyOptionRows()) {
        if (row.kind == bvxOptionKind::Switch && row.flag == field && row.control != nullptr) {
            switches_.emplace_back(addCheck(row.control, text), field);
            return;
        }
    }
}

void bvOptionGroup::exchangeSwitches(bvExchange direction, bvxCopyOptions& options) {
    for (const auto& [box, field] : switches_) {
        ExchangeCheck(direction, box, options.*field);
    }
}

// idToggled fires twice per new choice in an exclusive group, once for the old button turning off
// and once for the new one turning on. Only the second notifies, so one choice makes one change.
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
    // The description is indented by the button's height, so it sits under the button's text
    // rather than under its circle.
    if (!description.isEmpty()) {
        QLabel* note = addNote(description);
        note->setContentsMargins(button->sizeHint().height(), 0, 0, 4);
    }
    return button;
}

// The field is about twelve digits wide. The label is its buddy, so the label's mnemonic moves
// focus to the field.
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
    // textEdited fires only for the user's edits, never for setText in a load. It is sent as
    // Typing, so pageChanged makes one Undo step of a run of keys.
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

// The order matters. addTitles reads the titles of the pages makePages built, titlesWidthNeeded
// measures the items addTitles made, and showPage and load need both.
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
    makePages();
    addTitles();
    const int titlesWidth = titlesWidthNeeded();
    // The titles get the width they need and the page twice that. The stretch factors then give
    // any extra width to the page alone.
    split->setSizes({titlesWidth, titlesWidth * 2});
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    connect(titles_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) {
            // The item's UserRole holds its page number, which is also its stack index because
            // makePages adds the pages in number order.
            stack_->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
        }
    });
    showPage(BackupTypeOptions);
    load();
    // Leaving a text field ends its step of Undo.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old) {
        // Only leaving the field being typed in ends the step, so the next key in it raises
        // aboutToChange again.
        if (old != nullptr && old == typingIn_) {
            typingIn_ = nullptr;
        }
    });
}

bvCopyOptionsSubDialog::~bvCopyOptionsSubDialog() {
    // The widgets closing below this one move the focus, after this part of
    // the object is gone.
    disconnect(focusWatch_);
}

// Every page, each in a scroll area of the stack at its number.
void bvCopyOptionsSubDialog::makePages() {
    // pages_ is indexed by Page, and the stack and kNames follow the same numbers.
    pages_[RunOptions] = new bvcpRunOptions;
    pages_[Comments] = new bvcpComments;
    pages_[WarningOptions] = new bvcpWarningOptions;
    pages_[AttributeOptions] = new bvcpAttributeOptions;
    pages_[LogOptions] = new bvcpLogOptions;
    pages_[CopyOptions] = new bvcpCopyOptions;
    pages_[DateOptions] = new bvcpDateOptions;
    auto* include = new bvcpWildcardInclude;
    auto* exclude = new bvcpWildcardExclude;
    // Each wildcard page keeps a pointer to the other list page.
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
    // The names must stay in Page order, because entry n names pages_[n].
    static constexpr const char* kNames[PageCount] = {
        "runOptions",      "comments",          "warningOptions",     "attributeOptions",
        "logOptions",      "copyOptionsPage",   "dateOptions",        "wildcardInclude",
        "wildcardExclude", "filenameOptions",   "compressionOptions", "registryOptions",
        "deleteOptions",   "backupTypeOptions", "otmOptions"};
    // Adding the pages in order 0 to PageCount-1 makes each scroll area's stack index equal its
    // page number, which showPage and shownPage rely on.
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
}

// The tree of page titles, in the order and nesting a person looks for them.
void bvCopyOptionsSubDialog::addTitles() {
    // A null parent makes a top-level title. Every title stores its page number for the
    // currentItemChanged handler and is recorded in items_.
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
    // Without compression, items_[CompressionOptions] stays null. showPage and titlesWidthNeeded
    // both skip null items, and the page stays in the stack with no title.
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
}

// The width that shows every title whole, with some room to spare.
int bvCopyOptionsSubDialog::titlesWidthNeeded() const {
    int widest = 0;
    for (QTreeWidgetItem* item : items_) {
        if (item != nullptr) {
            // The item's left edge carries its indent, so a nested title counts its indent too.
            // For example, a left edge of 20 plus text 110 wide gives 130, and with an M 10 wide
            // the result is 130 + 30 = 160.
            widest = std::max(widest, titles_->visualItemRect(item).left() +
                                          fontMetrics().horizontalAdvance(item->text(0)));
        }
    }
    return widest + fontMetrics().horizontalAdvance(u'M') * 3;
}

// Setting the current item also switches the stack through currentItemChanged. The direct
// setCurrentIndex also covers a page with no title item.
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
    // The heading's text and colour follow the profile's direction on every load.
    const bool restore = profile_.restoreDirection;
    heading_->setText(restore ? tr("Restore Options") : tr("Backup Options"));
    QPalette palette = heading_->palette();
    palette.setColor(QPalette::WindowText, restore ? kRestoreColour : kBackupColour);
    heading_->setPalette(palette);
    bvOptionGroup::load(profile_, profile_.activeOptions());
}

void bvCopyOptionsSubDialog::exchange(bvExchange direction, bvxBackupProfile& profile,
                                      bvxCopyOptions& options) {
    // Load goes through each page's own load so that page's loading_ guard is set. Save calls
    // exchange directly.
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
        // For example, the first key in field A raises aboutToChange and records A, and further
        // keys in A raise nothing. A click, or a key in field B, raises aboutToChange again.
        emit aboutToChange();
    }
    typingIn_ = kind == bvChangeKind::Typing ? control : nullptr;
    const std::int32_t nameModeBefore = profile_.nameMode;
    // Every page saves, not just the one that changed, so the whole active option set is rewritten
    // from the controls.
    exchange(bvExchange::Save, profile_, profile_.activeOptions());
    profile_.isModified();
    // A change of name mode takes precedence. Otherwise the hint for selection is sent while one
    // of the four selection pages is shown, whatever control sent the change.
    int hint = kHintChanged;
    if (profile_.nameMode != nameModeBefore) {
        hint = kHintNameMode;
    } else if (const Page shown = shownPage(); shown == AttributeOptions || shown == DateOptions ||
                                               shown == WildcardInclude ||
                                               shown == WildcardExclude) {
        hint = kHintSelection;
    }
    // saving_ is set while the window reacts, so a load it calls returns at once (see load).
    saving_ = true;
    emit optionsChanged(hint);
    saving_ = false;
}
