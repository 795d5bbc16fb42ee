// The log viewer's find dialog: rows of criteria, each a field, a comparison
// and a value, all of which a record must match.
#pragma once

#include "ui/log_view.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimeEdit;

class bvLogFindDialog : public QDialog {
    Q_OBJECT
public:
    bvLogFindDialog(bvLogView& view, QWidget* parent);

    // The criteria as the rows say now.
    std::vector<bvLogFindItem> Criteria() const;
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // Sets a row as a user would: a field, the comparison's position in its
    // list, and the value.
    void SetRow(int row, int field, int comparison, const QString& text);
    void AddRow();
    void RemoveRow();
    QPushButton* FindButton() const { return find_; }

private:
    struct Row {
        QLabel* andLabel;
        QComboBox* field;
        QComboBox* comparison;
        QStackedWidget* value;
        QComboBox* level;
        QLineEdit* text;
        QDateEdit* date;
        QTimeEdit* time;
    };
    void FieldChosen(Row& row);
    void Run(bool backwards, bool fromStart);

    bvLogView& view_;
    QGridLayout* grid_;
    std::vector<Row> rows_;
    QPushButton* more_;
    QPushButton* less_;
    QPushButton* find_;
    QPushButton* findNext_;
};
