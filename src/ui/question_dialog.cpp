/*
 * Builds the question dialog from a bit mask of answers. Each offered bit gets a push button, laid
 * out in up to two rows; pressing one records the bit and ends the dialog with it as the result,
 * and Answer turns that into the final reply. Unless kEndsByKeys is set, Escape, Enter, the close
 * command and reject are all swallowed, so only a button can end the question. While the dialog is
 * open, a timer keeps alerting the owner's window. AskQuestion wraps this in a self-deleting
 * window-modal dialog that reports through a callback, and the password dialog copies its two
 * fields out and wipes the password.
 */
#include "ui/question_dialog.h"

#include "log/log_values.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Serves both as the interval of the alert timer and as the length of each alert, so one alert
// runs into the next while the dialog is open.
constexpr int kFlashMilliseconds = 500;
constexpr int kButtonGap = 3;

// One button: the answer bit it stands for and its untranslated caption, which tr translates when
// the button is made.
struct ButtonText {
    std::uint32_t bit;
    const char* caption;
};

// The two rows, each from the left. Cancel Copy sits in the second row beside
// the answers for all; alone there it takes the first row's place of Cancel.
constexpr ButtonText kFirstRow[] = {
    {kAnswerOk, QT_TRANSLATE_NOOP("bvErrorDialog", "&OK")},
    {kAnswerYes, QT_TRANSLATE_NOOP("bvErrorDialog", "&Yes")},
    {kAnswerNo, QT_TRANSLATE_NOOP("bvErrorDialog", "&No")},
    {kAnswerRetry, QT_TRANSLATE_NOOP("bvErrorDialog", "&Retry")},
    {kAnswerSkip, QT_TRANSLATE_NOOP("bvErrorDialog", "&Skip")},
    {kAnswerOkAndIgnore, QT_TRANSLATE_NOOP("bvErrorDialog", "OK && Ignore")},
    {kAnswerCancel, QT_TRANSLATE_NOOP("bvErrorDialog", "&Cancel")},
};
constexpr ButtonText kSecondRow[] = {
    {kAnswerYesToAll, QT_TRANSLATE_NOOP("bvErrorDialog", "Yes for All")},
    {kAnswerNoToAll, QT_TRANSLATE_NOOP("bvErrorDialog", "No for All")},
    {kAnswerSkipAndIgnore, QT_TRANSLATE_NOOP("bvErrorDialog", "Skip && &Ignore Further Warnings")},
    {kAnswerOkAndIgnoreAll, QT_TRANSLATE_NOOP("bvErrorDialog", "OK && Ignore Further Warnings")},
    {kAnswerCancelCopy, QT_TRANSLATE_NOOP("bvErrorDialog", "Cancel Copy")},
};
// The second-row answers that keep Cancel Copy in its own row.
constexpr std::uint32_t kSecondRowAnswers =
    kAnswerCancel | kAnswerSkipAndIgnore | kAnswerYesToAll | kAnswerNoToAll | kAnswerOkAndIgnoreAll;

// Icon by level: 0 gives the information icon, 1 the warning icon, 3 the application's own icon,
// and any other level, 2 included, the critical icon.
QIcon LevelIcon(int level) {
    QStyle* style = QApplication::style();
    switch (level) {
    case 0:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case 1:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case 3:
        return QApplication::windowIcon();
    default:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    }
}

} // namespace

QString bvErrorDialog::Caption(int level) {
    switch (level) {
    case 0:
        return tr("Info - Brevanolith");
    case 1:
        return tr("Warning - Brevanolith");
    case 2:
        return tr("Error - Brevanolith");
    default:
        return tr("Debug - Brevanolith");
    }
}

bvErrorDialog::bvErrorDialog(QWidget* owner, int flags, std::uint32_t buttons, int level,
                             const QString& text)
    : QDialog(owner), flags_(flags), buttons_(buttons), owner_(owner ? owner->window() : nullptr),
      flash_(new QTimer(this)) {
    setObjectName(QStringLiteral("questionDialog"));
    setWindowTitle(Caption(level));
    // By default the window has only a title bar; with kSystemMenu it also gets its system menu
    // and close button.
    Qt::WindowFlags windowFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (flags & kSystemMenu) {
        windowFlags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    setWindowFlags(windowFlags);

    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(LevelIcon(level).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    // The text as the run wrote it: a file name is never markup.
    auto* message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("questionText"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setMinimumWidth(fontMetrics().averageCharWidth() * 60);

    // Adds one button for each row entry that is offered in buttons and not in skip, in the row's
    // order. A click stores the bit in answer_ and ends the dialog with the bit as its result
    // code, and each button is kept in offered_ for Button and for focus.
    auto makeRow = [&](const auto& row, std::uint32_t skip) {
        auto* layout = new QHBoxLayout;
        layout->setSpacing(kButtonGap);
        for (const ButtonText& button : row) {
            if (!(buttons & button.bit) || (button.bit & skip)) {
                continue;
            }
            auto* push = new QPushButton(tr(button.caption), this);
            push->setAutoDefault(false);
            const std::uint32_t bit = button.bit;
            connect(push, &QPushButton::clicked, this, [this, bit] {
                answer_ = bit;
                done(static_cast<int>(bit));
            });
            offered_[bit] = push;
            layout->addWidget(push);
        }
        return layout;
    };
    // Cancel Copy moves into the first row only when none of kSecondRowAnswers is offered. Retry,
    // Skip and Cancel Copy give the single row "Retry Skip Cancel Copy", while Yes, No, Yes for
    // All and Cancel Copy leave "Yes for All" and "Cancel Copy" in the second row.
    const bool cancelCopyFirst = (buttons & kAnswerCancelCopy) && !(buttons & kSecondRowAnswers);
    QHBoxLayout* first = makeRow(kFirstRow, 0);
    if (cancelCopyFirst) {
        auto* push = new QPushButton(tr("Cancel Copy"), this);
        push->setAutoDefault(false);
        connect(push, &QPushButton::clicked, this, [this] {
            answer_ = kAnswerCancelCopy;
            done(static_cast<int>(kAnswerCancelCopy));
        });
        offered_[kAnswerCancelCopy] = push;
        first->addWidget(push);
    }
    // Skipping kAnswerCancelCopy here keeps it from appearing in both rows.
    QHBoxLayout* second = makeRow(kSecondRow, cancelCopyFirst ? kAnswerCancelCopy : 0);
    // The second row starts one button further right when OK leads the first.
    if ((buttons & kAnswerOk) && second->count() > 0) {
        // offered_ holds an OK entry here because OK was offered and OK belongs to the first row;
        // the spacing equals its width plus one gap.
        second->insertSpacing(0, offered_[kAnswerOk]->sizeHint().width() + kButtonGap);
    }
    first->addStretch();
    second->addStretch();

    auto* body = new QHBoxLayout;
    body->addWidget(icon);
    body->addWidget(message, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addSpacing(12);
    layout->addLayout(first);
    // Both rows already hold a stretch, so a count above one means the second row got at least one
    // button; an empty second row is never added to the layout and is deleted instead.
    if (second->count() > 1) {
        layout->addLayout(second);
    } else {
        delete second;
    }
    // The dialog takes its layout's size hint as a fixed size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Focus goes to the first offered button in first-row order: OK, then Yes, then No, and so on.
    if (!offered_.empty()) {
        // The first button has the focus but is no default: Enter answers
        // nothing.
        for (const ButtonText& button : kFirstRow) {
            if (offered_.count(button.bit)) {
                offered_[button.bit]->setFocus();
                break;
            }
        }
    }

    connect(flash_, &QTimer::timeout, this, &bvErrorDialog::Flash);
    flash_->start(kFlashMilliseconds);
    // The dialog beeps once when it is built; from then on the timer alerts the owner at each
    // interval until the dialog is gone.
    QApplication::beep();
}

std::uint32_t bvErrorDialog::Answer() const {
    // A clicked button's bit is always among buttons_, so any click returns that bit. answer_
    // stays 0 when the dialog ended without a button, as with Escape under kEndsByKeys, and the
    // fallback then gives OK even when OK itself was not offered.
    if (answer_ & buttons_) {
        return answer_;
    }
    return (buttons_ & kAnswerCancel) ? kAnswerCancel : kAnswerOk;
}

QPushButton* bvErrorDialog::Button(std::uint32_t bit) const {
    const auto found = offered_.find(bit);
    return found == offered_.end() ? nullptr : found->second;
}

void bvErrorDialog::Flash() {
    // Without an owner window there is nothing to alert, and the timer keeps firing with no
    // effect.
    if (owner_ != nullptr) {
        QApplication::alert(owner_, kFlashMilliseconds);
    }
}

void bvErrorDialog::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Without kEndsByKeys these keys are consumed here, before QDialog would reject on Escape or
    // act on Enter; every other key goes on to QDialog.
    if (!(flags_ & kEndsByKeys) &&
        (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void bvErrorDialog::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open when its close command is used without kEndsByKeys.
    if (!(flags_ & kEndsByKeys)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void bvErrorDialog::reject() {
    // Without kEndsByKeys a call to reject, from whatever path, leaves the dialog open.
    if (flags_ & kEndsByKeys) {
        QDialog::reject();
    }
}

void AskQuestion(QWidget* owner, int flags, std::uint32_t buttons, int level, const QString& text,
                 std::function<void(std::uint32_t)> done) {
    if (buttons == 0) {
        done(0);
        return;
    }
    auto* dialog = new bvErrorDialog(owner, flags, buttons, level, text);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is the context object, so the connection goes away with it; finished is emitted
    // while the dialog still exists, so its Answer can be read there.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, done = std::move(done)] { done(dialog->Answer()); });
    // open shows the dialog modal to its window and returns at once; the answer arrives only
    // through done.
    dialog->open();
}

bvPasswordDialog::bvPasswordDialog(QWidget* parent, const QString& resource)
    : QDialog(parent), user_(new QLineEdit(this)), password_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("passwordDialog"));
    setWindowTitle(tr("Network Password"));
    auto* text = new QLabel(tr("Please log in to the network folder %1").arg(resource), this);
    // A path breaks badly: the line is as wide as its folder's name.
    text->setTextFormat(Qt::PlainText);
    password_->setEchoMode(QLineEdit::Password);
    auto* fields = new QFormLayout;
    fields->addRow(tr("&User:"), user_);
    fields->addRow(tr("&Password:"), password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    user_->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    user_->setFocus();
}

// Wiping again here means a password that was typed but never taken is overwritten when the dialog
// is destroyed.
bvPasswordDialog::~bvPasswordDialog() {
    Wipe();
}

void bvPasswordDialog::TakeCredentials(std::u16string& user, std::u16string& password) {
    const QString typedUser = user_->text();
    // Both outputs get the fields' UTF-16 code units as they are, with no conversion.
    user.assign(reinterpret_cast<const char16_t*>(typedUser.utf16()),
                static_cast<std::size_t>(typedUser.size()));
    const QString typed = password_->text();
    password.assign(reinterpret_cast<const char16_t*>(typed.utf16()),
                    static_cast<std::size_t>(typed.size()));
    Wipe();
}

void bvPasswordDialog::Wipe() {
    // The field's text is shared with this copy: overwriting it in place
    // clears the one buffer that held the password.
    const QString typed = password_->text();
    if (!typed.isEmpty()) {
        std::fill_n(const_cast<QChar*>(typed.constData()), typed.size(), QChar(u'\0'));
    }
    // After the overwrite, clear leaves the field empty.
    password_->clear();
}
