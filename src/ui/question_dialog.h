// The dialogs through which a run asks its user: the question dialog with
// the buttons the run offers, and the network password dialog.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class bvErrorDialog : public QDialog {
    Q_OBJECT

public:
    // Flags: Escape, Enter and the close command may end the dialog; the
    // window has a system menu.
    static constexpr int kEndsByKeys = 1;
    static constexpr int kSystemMenu = 2;

    bvErrorDialog(QWidget* owner, int flags, std::uint32_t buttons, int level, const QString& text);

    // The bit of the button pressed; for a dialog ended in another way,
    // Cancel when it was offered, else OK.
    std::uint32_t Answer() const;
    // The button of an answer bit, none when it is not offered.
    QPushButton* Button(std::uint32_t bit) const;
    // The caption of a question of this level.
    static QString Caption(int level);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Flash();

    const int flags_;
    const std::uint32_t buttons_;
    std::uint32_t answer_ = 0;
    std::map<std::uint32_t, QPushButton*> offered_;
    QWidget* owner_;
    QTimer* flash_;
};

// Shows the question modally for its owner's window and hands the answer to
// `done` when a button ends it. With no button offered nothing is shown and
// the answer is 0 at once. A dialog destroyed with its owner never calls
// `done`.
void AskQuestion(QWidget* owner, int flags, std::uint32_t buttons, int level, const QString& text,
                 std::function<void(std::uint32_t)> done);

// "Network Password": the user and the hidden password for a network folder.
class bvPasswordDialog : public QDialog {
    Q_OBJECT

public:
    bvPasswordDialog(QWidget* parent, const QString& resource);
    ~bvPasswordDialog() override;

    QLineEdit* UserField() const { return user_; }
    QLineEdit* PasswordField() const { return password_; }
    // Moves what was typed into the outputs and wipes the fields: the
    // password lives on only where the connection needs it.
    void TakeCredentials(std::u16string& user, std::u16string& password);
    // Overwrites and empties the password field.
    void Wipe();

private:
    QLineEdit* user_;
    QLineEdit* password_;
};
