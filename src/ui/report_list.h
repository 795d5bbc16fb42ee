// The report list: a table whose owner supplies every row when it is shown
// and sorts the rows itself when asked. The control keeps no copy of the
// rows, only their number, so a table of a million log records costs the
// control nothing.
//
// An empty list may show a note where its first row would be ("< No log
// entries to view >"); the note is no row: nothing selects, sorts or opens it.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QPushButton;

// One cell: its text, and the image of the list's image strip shown before
// it (-1: none).
struct bvReportCell {
    QString text;
    int image = -1;
};

// One row as its owner gives it: the cells in the columns' order (missing
// ones are empty) and the row's colour (0x00BBGGRR).
struct bvReportRow {
    std::vector<bvReportCell> cells;
    std::uint32_t colour = 0;
};

// What an empty list shows in place of its rows: one line in one column.
struct bvReportEmptyNote {
    QString text; // empty: nothing is shown
    int column = 0;
    std::uint32_t colour = 0; // 0x00BBGGRR
};

// What the owner of a report list answers.
class bvReportViewOwner {
public:
    virtual ~bvReportViewOwner() = default;
    virtual bvReportRow Row(int row) = 0;
    // Sorts the rows; the selected rows are given before and answered with
    // the rows where their records stand afterwards.
    virtual std::vector<int> SortRows(int column, bool ascending,
                                      const std::vector<int>& selectedRows) = 0;
    // An owner may sort on a worker instead, or later: it answers true, and
    // calls the control's SortApplied once the rows stand in a new order.
    // Until then the header goes on showing the order the rows are in.
    virtual bool SortLater(int /*column*/, bool /*ascending*/) { return false; }
};

struct bvReportViewColumn {
    QString name;
    QString header; // shown above the column; may be empty while the name is not
    enum Alignment { Centred, Left, Right } alignment = Centred;
    bool isPath = false;
    int width = 0; // 0: the width of the header text
    // What the images of an image column stand for, in the Details dialog.
    QStringList imageNames = {};
};

class bvReportViewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    bvReportViewModel(bvReportViewOwner& owner, std::vector<bvReportViewColumn> columns,
                      QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Grows or shrinks the list to that many rows, in one insertion or removal.
    void SetRowCount(int rows);
    // The rows' texts changed (a sort, a reload).
    void RowsChanged();
    void SetImages(std::vector<QIcon> images) { images_ = std::move(images); }
    const std::vector<bvReportViewColumn>& Columns() const { return columns_; }
    bvReportCell Cell(int row, int column) const;
    QColor RowColour(int row) const;

private:
    void Fetch(int row) const;

    bvReportViewOwner& owner_;
    std::vector<bvReportViewColumn> columns_;
    std::vector<QIcon> images_;
    int rows_ = 0;
    // The last row asked for: a view asks for each cell of a row in turn.
    mutable int cachedRow_ = -1;
    mutable bvReportRow cached_;
};

class bvReportViewDetails;

// The control: the table, its header (with the column menu and the sort
// clicks) and the Details dialog of a row.
class bvReportViewControl : public QTableView {
    Q_OBJECT
public:
    bvReportViewControl(bvReportViewOwner& owner, std::vector<bvReportViewColumn> columns,
                        QWidget* parent = nullptr);
    ~bvReportViewControl() override;

    bvReportViewModel& Model() { return *model_; }
    void SetRowCount(int rows) { model_->SetRowCount(rows); }
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);
    // The column and direction of the last sort (-1: none yet).
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }
    void SetSortColumn(int column, bool ascending);
    // Asks the owner to sort as the header says, as after a click on it.
    void SortBy(int column, bool ascending);
    // The rows stand sorted by the column now (an owner that sorts later
    // says so); the selected rows have moved to these.
    void SortApplied(int column, bool ascending, const std::vector<int>& selectedRows);
    // The columns' widths, order and hidden ones, kept in a settings section.
    void SaveLayout(std::u16string_view section) const;
    void RestoreLayout(std::u16string_view section);
    // Opens the Details dialog on the row, or moves the open one there.
    void ShowDetails(int row);
    bvReportViewDetails* Details() const { return details_; }
    // What the list shows while it has no rows.
    void SetEmptyNote(bvReportEmptyNote note);
    const bvReportEmptyNote& EmptyNote() const { return emptyNote_; }

signals:
    void sorted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void HeaderClicked(int column);
    void ShowHeaderMenu(const QPoint& position);

    bvReportViewOwner& owner_;
    bvReportViewModel* model_;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    QPointer<bvReportViewDetails> details_;
    bvReportEmptyNote emptyNote_;
};

// Every non-empty cell of one row, with the column's name in bold.
class bvReportViewDetails : public QDialog {
    Q_OBJECT
public:
    explicit bvReportViewDetails(bvReportViewControl& list);
    void ShowRow(int row);
    int Row() const { return row_; }
    QString Text() const;

private:
    bvReportViewControl& list_;
    QLabel* text_;
    QPushButton* previous_;
    QPushButton* next_;
    int row_ = -1;
};

// Draws the cells: images centred, text 10 pixels from the cell's edges,
// shortened at its end, or in its middle in a path column.
class bvReportViewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
