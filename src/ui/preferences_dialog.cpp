/*
 * Builds the preferences dialog: a tree of page titles beside a stack of pages under a bold
 * heading, with OK and Cancel below. Each page copies values from thePreferences() in load and
 * into it in store, and the dialog loads every page when built and again after a reset. On OK,
 * each page's check() is asked in order, and the first refusal shows its page with a message. Only
 * when no page refuses are all pages stored and the preferences applied and saved. ShowPreferences
 * reuses the dialog it opened while that dialog still exists.
 */
#include "ui/preferences_dialog.h"

#include "app/preferences.h"
#include "app/preferences_texts.h"
#include "ui/file_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <optional>

namespace {

// fromUtf16 with no length reads up to the terminating zero.
QString Text(const char16_t* text) {
    return QString::fromUtf16(text);
}

// The number at the start of a field, for a field that starts with a digit;
// a number too long for an int counts as the largest.
std::optional<int> LeadingNumber(const QString& text) {
    // Non-ASCII digits pass isDigit, so code points above 0x7f are refused too. Example: '12ab'
    // gives 12, '99999999999' gives INT_MAX, and ' 5' or '-5' give none, since a space or a sign
    // is not a digit.
    if (text.isEmpty() || !text[0].isDigit() || text[0].unicode() > 0x7f) {
        return std::nullopt;
    }
    long long value = 0;
    for (QChar c : text) {
        if (c.unicode() < u'0' || c.unicode() > u'9') {
            break;
        }
        // Clamping at each step keeps value at most INT_MAX, so value * 10 never overflows a long
        // long.
        value = std::min<long long>(value * 10 + (c.unicode() - u'0'), INT_MAX);
    }
    return static_cast<int>(value);
}

// A field read as a signed number while it is typed; none while it holds
// no number yet.
std::optional<long long> TypedNumber(const QString& text) {
    // Example: ' -7 ' gives -7, '-' and '+7' give none, and '400' gives 400. The magnitude still
    // saturates at INT_MAX.
    const QString trimmed = text.trimmed();
    const bool negative = trimmed.startsWith(u'-');
    const std::optional<int> magnitude = LeadingNumber(trimmed.mid(negative ? 1 : 0));
    if (!magnitude) {
        return std::nullopt;
    }
    return negative ? -static_cast<long long>(*magnitude) : *magnitude;
}

// The top byte is ignored; for example, 0x000000FF gives pure red.
QColor ColorOf(std::uint32_t value) {
    // Colours are kept as 0x00BBGGRR.
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

// The inverse of ColorOf: alpha is dropped and the top byte stays zero, so ColorOf(ValueOf(c))
// keeps c's red, green and blue.
std::uint32_t ValueOf(const QColor& color) {
    return static_cast<std::uint32_t>(color.red()) |
           (static_cast<std::uint32_t>(color.green()) << 8) |
           (static_cast<std::uint32_t>(color.blue()) << 16);
}

QLineEdit* NumberField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    // Room for seven digits plus 16 pixels for the frame.
    field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    return field;
}

QPointer<bvPreferenceDialog>& OpenDialog() {
    // A QPointer turns null when the dialog is deleted, which WA_DeleteOnClose does on close, so
    // ShowPreferences then builds a new one.
    static QPointer<bvPreferenceDialog> dialog;
    return dialog;
}

} // namespace

// title_ names the page in the tree, and heading_ is shown above the page; the reset page gives
// the two different texts.
bvPreferencePage::bvPreferencePage(const QString& title, const QString& heading, QWidget* parent)
    : QWidget(parent), title_(title), heading_(heading) {}

// ---------------------------------------------------------------------------

bvprefxGeneral::bvprefxGeneral(QWidget* parent)
    : bvPreferencePage(Text(preferences_texts::kTextGeneralPreferences),
                       Text(preferences_texts::kTextGeneralPreferences), parent) {
    setObjectName(QStringLiteral("generalPage"));
    auto* layout = new QVBoxLayout(this);
    auto* numbers = new QFormLayout;
    recentFiles_ = NumberField(this, "recentFiles");
    destinations_ = NumberField(this, "recentDestinations");
    auto* recentLabel = new QLabel(tr("Number of recent files on &File menu:"), this);
    recentLabel->setBuddy(recentFiles_);
    auto* destinationsLabel = new QLabel(tr("Number of recent &Destinations to keep:"), this);
    destinationsLabel->setBuddy(destinations_);
    numbers->addRow(recentLabel, recentFiles_);
    numbers->addRow(destinationsLabel, destinations_);
    layout->addLayout(numbers);
    // This order is also the order of values in load and of fields in store; the three arrays must
    // agree position by position, and checks_ sets how many positions are used.
    const std::pair<const char*, QString> checks[] = {
        {"showSplash", tr("&Show splash screen at startup ")},
        {"showTreeLines", tr("Show lines in the file tree display")},
        {"showTreeBoxes", tr("Show boxes in the file tree display")},
        {"localFileTime", tr("Show file times in local time zone")},
    };
    for (std::size_t i = 0; i < checks_.size(); ++i) {
        checks_[i] = new QCheckBox(checks[i].second, this);
        checks_[i]->setObjectName(QString::fromLatin1(checks[i].first));
        layout->addWidget(checks_[i]);
    }
    layout->addStretch(1);
}

void bvprefxGeneral::load(const bvPreferences& preferences) {
    recentFiles_->setText(QString::number(preferences.recentFilesMaximum));
    destinations_->setText(QString::number(preferences.destinationsMaximum));
    const int values[] = {preferences.showSplash, preferences.showTreeLines,
                          preferences.showTreeBoxes, preferences.localFileTime};
    for (std::size_t i = 0; i < checks_.size(); ++i) {
        // Any nonzero preference value checks its box; store writes back 1 or 0.
        checks_[i]->setChecked(values[i] != 0);
    }
}

void bvprefxGeneral::store(bvPreferences& preferences) const {
    // A field that does not start with a digit leaves its preference unchanged. The recent-files
    // count goes through setRecentFilesMaximum; the destinations count is written directly.
    if (const std::optional<int> recent = LeadingNumber(recentFiles_->text())) {
        preferences.setRecentFilesMaximum(*recent);
    }
    if (const std::optional<int> destinations = LeadingNumber(destinations_->text())) {
        preferences.destinationsMaximum = *destinations;
    }
    int* fields[] = {&preferences.showSplash, &preferences.showTreeLines,
                     &preferences.showTreeBoxes, &preferences.localFileTime};
    for (std::size_t i = 0; i < checks_.size(); ++i) {
        *fields[i] = checks_[i]->isChecked() ? 1 : 0;
    }
}

// ---------------------------------------------------------------------------

bvprefxLogColors::bvprefxLogColors(QWidget* parent)
    : bvPreferencePage(Text(preferences_texts::kTextLogColors),
                       Text(preferences_texts::kTextLogColors), parent) {
    // colors_ is the page's working copy, where index i matches list row i and LogColorName(i);
    // the preferences change only in store.
    setObjectName(QStringLiteral("logColorsPage"));
    auto* layout = new QHBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("logColorList"));
    for (int i = 0; i < bvPreferences::kLogColorCount; ++i) {
        list_->addItem(QString::fromStdU16String(LogColorName(i)));
    }
    // Row 0 is current from the start, so Set Color works before any click in the list.
    list_->setCurrentRow(0);
    layout->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    auto* setColor = new QPushButton(tr("Set Color..."), this);
    setColor->setObjectName(QStringLiteral("setColor"));
    auto* defaults = new QPushButton(tr("Set Colors to &Default"), this);
    defaults->setObjectName(QStringLiteral("defaultColors"));
    buttons->addWidget(setColor);
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(setColor, &QPushButton::clicked, this, &bvprefxLogColors::chooseColor);
    connect(list_, &QListWidget::itemDoubleClicked, this, &bvprefxLogColors::chooseColor);
    // The defaults replace only the working copy; they reach the preferences when the dialog
    // stores the pages on OK.
    connect(defaults, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < bvPreferences::kLogColorCount; ++i) {
            colors_[i] = DefaultLogColor(i);
        }
        showColors();
    });
}

void bvprefxLogColors::load(const bvPreferences& preferences) {
    std::copy(preferences.logColors.begin(), preferences.logColors.end(), colors_.begin());
    showColors();
}

void bvprefxLogColors::store(bvPreferences& preferences) const {
    std::copy(colors_.begin(), colors_.end(), preferences.logColors.begin());
}

void bvprefxLogColors::showColors() {
    // Each name is written in its colour beside a swatch of it, as the log
    // viewer will show its rows.
    const int side = list_->fontMetrics().height();
    for (int i = 0; i < list_->count(); ++i) {
        QPixmap swatch(side, side);
        swatch.fill(ColorOf(colors_[i]));
        QPainter painter(&swatch);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(0, 0, side - 1, side - 1);
        painter.end();
        list_->item(i)->setIcon(QIcon(swatch));
        list_->item(i)->setForeground(ColorOf(colors_[i]));
        list_->item(i)->setData(Qt::UserRole, colors_[i]);
    }
}

void bvprefxLogColors::chooseColor() {
    const int row = list_->currentRow();
    // With no current row, currentRow is -1 and no chooser opens.
    if (row < 0 || row >= static_cast<int>(colors_.size())) {
        return;
    }
    auto* chooser = new QColorDialog(ColorOf(colors_[row]), this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setObjectName(QStringLiteral("colorChooser"));
    chooser->setWindowTitle(list_->item(row)->text());
    // colorSelected comes only when the chooser is accepted. row is captured, so the colour lands
    // on the row that was current when the chooser opened.
    connect(chooser, &QColorDialog::colorSelected, this, [this, row](const QColor& color) {
        colors_[row] = ValueOf(color);
        showColors();
    });
    chooser->open();
}

// ---------------------------------------------------------------------------

bvprefxMetaLog::bvprefxMetaLog(QWidget* parent)
    : bvPreferencePage(Text(preferences_texts::kTextHistoryPreferences),
                       Text(preferences_texts::kTextHistoryPreferences), parent) {
    setObjectName(QStringLiteral("historyPage"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    maxEntries_ = NumberField(this, "maxEntries");
    maxDays_ = NumberField(this, "maxDays");
    auto* entriesLabel = new QLabel(tr("Maximum number of history &entries (0 to 200):"), this);
    entriesLabel->setBuddy(maxEntries_);
    auto* daysLabel = new QLabel(tr("Maximum number of &days to keep entries (0 to 365):"), this);
    daysLabel->setBuddy(maxDays_);
    form->addRow(entriesLabel, maxEntries_);
    form->addRow(daysLabel, maxDays_);
    layout->addLayout(form);
    layout->addStretch(1);
    // Each change is read as a number at once and pulled into its range, so
    // the field never shows a limit that will not be kept.
    const std::pair<QLineEdit*, int> fields[] = {{maxEntries_, 200}, {maxDays_, 365}};
    for (const auto& [field, limit] : fields) {
        // Setting the text inside the handler emits textChanged again, but the new text is in
        // range, so the second call changes nothing. Example: typing '400' in days shows '365',
        // '-3' shows '0', and '-' alone is left as typed.
        connect(field, &QLineEdit::textChanged, this, [field = field, limit = limit] {
            const std::optional<long long> value = TypedNumber(field->text());
            if (value && (*value < 0 || *value > limit)) {
                field->setText(QString::number(std::clamp<long long>(*value, 0, limit)));
            }
        });
    }
}

void bvprefxMetaLog::load(const bvPreferences& preferences) {
    maxEntries_->setText(QString::number(preferences.metaLogMaxEntries));
    maxDays_->setText(QString::number(preferences.metaLogMaxDays));
}

void bvprefxMetaLog::store(bvPreferences& preferences) const {
    // The limits take effect when the dialog applies them.
    if (const std::optional<int> entries = LeadingNumber(maxEntries_->text())) {
        // Values are capped again on store. LeadingNumber refuses a leading sign, so a negative
        // text leaves the value as it was.
        preferences.metaLogMaxEntries = std::min(*entries, 200);
    }
    if (const std::optional<int> days = LeadingNumber(maxDays_->text())) {
        preferences.metaLogMaxDays = std::min(*days, 365);
    }
}

// ---------------------------------------------------------------------------

bvprefxResetPreferences::bvprefxResetPreferences(QWidget* parent)
    : bvPreferencePage(Text(preferences_texts::kTextResetPreferences),
                       tr("Reset Brevanolith Preferences"), parent) {
    setObjectName(QStringLiteral("resetPage"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("Reset all preferences to defaults"), this);
    auto* reset = new QPushButton(tr("Reset"), this);
    reset->setObjectName(QStringLiteral("resetButton"));
    row->addWidget(label);
    row->addWidget(reset);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(reset, &QPushButton::clicked, this, &bvprefxResetPreferences::askToReset);
}

void bvprefxResetPreferences::askToReset() {
    auto* question =
        new QMessageBox(QMessageBox::Warning, Text(preferences_texts::kTextResetAllPreferences),
                        Text(preferences_texts::kTextConfirmResetPreferences),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setObjectName(QStringLiteral("resetQuestion"));
    // Cancel is the default button, and only a click on OK resets; any other way of closing the
    // box does nothing.
    question->setDefaultButton(QMessageBox::Cancel);
    connect(question, &QMessageBox::finished, this, [this, question] {
        if (question->clickedButton() != question->button(QMessageBox::Ok)) {
            return;
        }
        // Settings are cleared, and the preferences are reset and pushed to the lower layers,
        // before preferencesReset makes the dialog reload every page from them.
        resetAllSettings();
        thePreferences().resetToDefaults();
        thePreferences().applyToLowerLayers();
        emit preferencesReset();
        QApplication::beep();
    });
    question->open();
}

// ---------------------------------------------------------------------------

bvPreferenceDialog::bvPreferenceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("preferenceDialog"));
    setWindowTitle(tr("Brevanolith Preferences"));
    // reset is kept aside for its preferencesReset connection below.
    auto* reset = new bvprefxResetPreferences(this);
    // This order sets both the tree rows and the stack indices, so row i shows page i; accept also
    // checks the pages in this order.
    pageList_ = {new bvprefxGeneral(this), new bvprefxLogColors(this),
                 new bvprefxMetaLog(this), new bvprefxOmittedFiles(this),
                 new bvprefxDrives(this),  reset};

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("pageTree"));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    pages_ = new QStackedWidget(this);
    int treeWidth = 0;
    for (bvPreferencePage* page : pageList_) {
        tree_->addTopLevelItem(new QTreeWidgetItem(QStringList(page->title())));
        pages_->addWidget(page);
        treeWidth = std::max(treeWidth, tree_->fontMetrics().horizontalAdvance(page->title()));
    }
    // As wide as the longest title, so the page gets the rest.
    const int width = treeWidth + tree_->fontMetrics().horizontalAdvance(u'M') * 2 +
                      2 * tree_->frameWidth() + tree_->indentation();
    tree_->setMinimumWidth(width);
    tree_->setMaximumWidth(width);

    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("pageHeading"));
    QFont headingFont = heading_->font();
    headingFont.setBold(true);
    // The heading is bold and 1.25 times the size of the dialog font.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    heading_->setFont(headingFont);

    auto* right = new QVBoxLayout;
    right->addWidget(heading_);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    right->addWidget(rule);
    right->addWidget(pages_, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(tree_);
    body->addLayout(right, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("dialogButtons"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &bvPreferenceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &bvPreferenceDialog::reject);
    // The item's index picks the page. ShowPage sets the current item only when it differs, so the
    // two never call each other in a loop.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) {
            ShowPage(tree_->indexOfTopLevelItem(item));
        }
    });
    connect(reset, &bvprefxResetPreferences::preferencesReset, this,
            &bvPreferenceDialog::LoadPages);

    // The pages are filled before the first page is shown.
    LoadPages();
    ShowPage(0);
}

void bvPreferenceDialog::ShowPage(int index) {
    if (index < 0 || index >= static_cast<int>(pageList_.size())) {
        return;
    }
    pages_->setCurrentIndex(index);
    heading_->setText(pageList_[index]->heading());
    QTreeWidgetItem* item = tree_->topLevelItem(index);
    if (tree_->currentItem() != item) {
        tree_->setCurrentItem(item);
    }
}

void bvPreferenceDialog::LoadPages() {
    for (bvPreferencePage* page : pageList_) {
        page->load(thePreferences());
    }
}

void bvPreferenceDialog::accept() {
    for (std::size_t i = 0; i < pageList_.size(); ++i) {
        // An empty string means the page accepts its values. The first refusal shows its page and
        // message and keeps the dialog open, with nothing stored.
        const QString refusal = pageList_[i]->check();
        if (!refusal.isEmpty()) {
            ShowPage(static_cast<int>(i));
            auto* box =
                new QMessageBox(QMessageBox::Warning, tr("Error"), refusal, QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setObjectName(QStringLiteral("preferenceRefusal"));
            box->open();
            return;
        }
    }
    bvPreferences& preferences = thePreferences();
    for (bvPreferencePage* page : pageList_) {
        page->store(preferences);
    }
    // store only sets the history fields, so the limits are applied here, after all pages have
    // stored.
    preferences.setHistoryLimits(preferences.metaLogMaxEntries, preferences.metaLogMaxDays);
    // Then the preferences go to the lower layers, the mappings are saved and every file tree
    // takes the new look, before the dialog closes.
    preferences.applyToLowerLayers();
    preferences.saveMappings();
    ApplyTreeLookEverywhere();
    QDialog::accept();
}

bvPreferenceDialog* ShowPreferences(QWidget* parent) {
    QPointer<bvPreferenceDialog>& dialog = OpenDialog();
    // A dialog that is still alive is only raised and activated again. A new one opens
    // window-modal to parent and deletes itself when closed.
    if (dialog.isNull()) {
        dialog = new bvPreferenceDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    }
    dialog->raise();
    dialog->activateWindow();
    // data() is never null here, since a new dialog was made whenever the pointer was null.
    return dialog.data();
}
