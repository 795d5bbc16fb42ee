// The properties of a file, folder or drive, in a small window of our own
// (there is no shell to ask): where it is, its size, dates, attributes and
// owner.
#pragma once

#include <QDialog>
#include <string>

class QFormLayout;

class bvPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    // The entry at the path (a program path); a path that cannot be looked
    // at shows why.
    bvPropertiesDialog(QWidget* owner, const std::u16string& path);

    // The text of a row by its label ("Size:"), empty when there is none.
    QString Field(const QString& label) const;

private:
    QFormLayout* form_;
};

// Opens the properties window of the path; it closes itself.
void ShowProperties(QWidget* owner, const std::u16string& path);
