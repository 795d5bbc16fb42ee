// The report list asks its owner for every row it shows and for every sort.
#include "ui/report_list.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <numeric>

namespace {

// A row of plain texts, but for an image in the cell of that number.
bvReportRow TextRow(std::initializer_list<const char*> texts, int imageCell = -1, int image = -1) {
    // Each text becomes one cell in order, and only when imageCell is 0 or more does that cell get
    // the image. imageCell indexes the cells unchecked, so it must be below the number of texts.
    // For example, TextRow({"row", "", "/a/b"}, 1, 1) gives three cells, and the middle one
    // carries image 1.
    bvReportRow row;
    for (const char* text : texts) {
        row.cells.push_back({QString::fromUtf8(text)});
    }
    if (imageCell >= 0) {
        row.cells[static_cast<std::size_t>(imageCell)].image = image;
    }
    row.colour = 0x0000FF; // red, as 0x00BBGGRR
    return row;
}

// The owner counts every row request and records every sort, so the tests can check how lazily and
// how often the list calls back.
class Owner : public bvReportViewOwner {
public:
    std::vector<bvReportRow> rows;
    int rowRequests = 0;
    std::vector<std::pair<int, bool>> sorts;

    // row indexes rows unchecked, so the list must ask only for rows below rows.size().
    bvReportRow Row(int row) override {
        ++rowRequests;
        return rows[static_cast<std::size_t>(row)];
    }
    // Whatever the column or direction, the rows are reversed and the selected row r is reported
    // at size-1-r. With 4 rows and {1} selected, one call gives {2} and a second call gives {1}
    // again.
    std::vector<int> SortRows(int column, bool ascending,
                              const std::vector<int>& selected) override {
        sorts.emplace_back(column, ascending);
        // Reverses the rows, so the selection moves.
        std::reverse(rows.begin(), rows.end());
        std::vector<int> moved;
        for (int row : selected) {
            moved.push_back(static_cast<int>(rows.size()) - 1 - row);
        }
        return moved;
    }
};

// The tests rely on this order: the empty note sits in column 2, and the details dialog shows the
// Name and Path columns by these texts.
std::vector<bvReportViewColumn> Columns() {
    return {{QStringLiteral("Name"), QStringLiteral("Name"), bvReportViewColumn::Left, false, 0},
            {QStringLiteral("Level"), QString(), bvReportViewColumn::Centred, false, 36},
            {QStringLiteral("Path"), QStringLiteral("Path"), bvReportViewColumn::Left, true, 0}};
}

} // namespace

class ReportListTest : public QObject {
    Q_OBJECT
private slots:
    // The note of an empty list is drawn where the first row's cell in its
    // column would be, in its colour, and goes when rows come.
    void anEmptyListDrawsItsNoteInPlaceOfTheFirstRow() {
        Owner owner;
        owner.rows = {TextRow({"a", "", ""})};
        bvReportViewControl list(owner, Columns());
        list.resize(600, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Counts strongly blue pixels in the band of the first row under column 2. left is clamped
        // at 0 for a column scrolled partly out of view, and both loops stop at the grabbed
        // image's edges.
        auto notePixels = [&] {
            const QImage image = list.viewport()->grab().toImage();
            const int top = 0;
            const int bottom = list.verticalHeader()->defaultSectionSize();
            const int left = list.columnViewportPosition(2);
            const int right = left + list.columnWidth(2);
            int found = 0;
            for (int y = top; y < bottom && y < image.height(); ++y) {
                for (int x = std::max(left, 0); x < right && x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // The rows are drawn red, so only the blue note passes this test: 0xFF0000 is
                    // blue in the same 0x00BBGGRR form.
                    found += pixel.blue() > 150 && pixel.red() < 100 && pixel.green() < 100;
                }
            }
            return found;
        };
        // The note goes to column 2 and is drawn in blue, unlike the rows' red.
        list.SetEmptyNote({QStringLiteral("< Nothing here >"), 2, 0xFF0000}); // blue
        QVERIFY(notePixels() > 0);
        // With a row present, that row's own cells take the band, so no blue is left in it.
        list.SetRowCount(1);
        QCOMPARE(notePixels(), 0);
        list.SetRowCount(0);
        QVERIFY(notePixels() > 0);
        // With its column hidden, the note has nowhere to be drawn, even though the list is empty.
        list.setColumnHidden(2, true);
        QCOMPARE(notePixels(), 0);
    }

    void rowsComeFromTheOwnerOnDemand() {
        Owner owner;
        // The row count is far too large to fetch in full, so a model that read every row would
        // fail the bound below.
        for (int i = 0; i < 100000; ++i) {
            owner.rows.push_back(TextRow({"row", "", "/a/b"}, 1, 1));
        }
        bvReportViewControl list(owner, Columns());
        QAbstractItemModelTester tester(&list.Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&list.Model(), &QAbstractItemModel::rowsInserted);
        list.SetRowCount(100000);
        QCOMPARE(inserted.count(), 1); // one insertion, whatever the count
        // Requests made before showing are ignored, so only those made for painting are counted.
        owner.rowRequests = 0;
        list.resize(600, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Only what is on screen was asked for, each row once however many
        // cells and roles the view wanted.
        QVERIFY(owner.rowRequests > 0);
        // 200 is far below the 100000 rows, so only a model that fetches on demand stays under it.
        QVERIFY(owner.rowRequests < 200);
        // Cell (5, 1) has an image and empty text, so the view must offer the image as decoration
        // or give no text at all.
        const QModelIndex cell = list.Model().index(5, 1);
        QVERIFY(!list.Model().data(cell, Qt::DecorationRole).isNull() ||
                list.Model().data(cell, Qt::DisplayRole).isNull());
        // The row colour 0x0000FF, read as 0x00BBGGRR, comes out as red in QColor's RGB.
        QCOMPARE(list.Model().data(list.Model().index(5, 0), Qt::ForegroundRole).value<QColor>(),
                 QColor(255, 0, 0));
        // Shrinking the count must cut the model's rows too, not only grow them.
        list.SetRowCount(10);
        QCOMPARE(list.Model().rowCount(), 10);
    }

    void headerClicksAskTheOwnerAndKeepTheSelection() {
        Owner owner;
        owner.rows = {TextRow({"a", "", ""}), TextRow({"b", "", ""}), TextRow({"c", "", ""}),
                      TextRow({"d", "", ""})};
        bvReportViewControl list(owner, Columns());
        list.SetRowCount(4);
        // Row 1 holds record "b".
        list.SelectRows({1});
        // The click lands 5 pixels into the first header section, on column 0.
        const int x = list.horizontalHeader()->sectionViewportPosition(0) + 5;
        QTest::mouseClick(list.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        QTest::mouseClick(list.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        // The first click on a column sorts ascending, and a second click on the same column sorts
        // descending.
        const std::vector<std::pair<int, bool>> expected = {{0, true}, {0, false}};
        QCOMPARE(owner.sorts, expected);
        // Reversed twice: the selected record is back in row 1 and still selected.
        QCOMPARE(list.SelectedRows(), std::vector<int>{1});
        QCOMPARE(list.Model().data(list.Model().index(1, 0), Qt::DisplayRole).toString(),
                 QStringLiteral("b"));
    }

    void detailsShowNamedCellsAndMoveBetweenRows() {
        Owner owner;
        // Row 0 has a name and an image, row 1 is all empty, and row 2 has a name and a path.
        owner.rows = {TextRow({"first", "", ""}, 1, 2), TextRow({"", "", ""}),
                      TextRow({"last", "", "C:\\x"})};
        bvReportViewControl list(owner, Columns());
        list.SetRowCount(3);
        list.ShowDetails(0);
        bvReportViewDetails* details = list.Details();
        QVERIFY(details != nullptr);
        QVERIFY(details->Text().contains(QStringLiteral("<b>Name</b>")));
        QVERIFY(details->Text().contains(QStringLiteral("first")));
        // Row 0's path cell is empty, and no Path heading is expected for it.
        QVERIFY(!details->Text().contains(QStringLiteral("<b>Path</b>")));
        details->ShowRow(1);
        // A row whose cells are all empty gets this fixed text instead of headed cells.
        QCOMPARE(details->Text(), QStringLiteral("Details are not available."));
        // A second double-click moves the open dialog to its row.
        list.ShowDetails(2);
        QCOMPARE(list.Details(), details);
        QVERIFY(details->Text().contains(QStringLiteral("C:\\x")));
        // Moving the dialog to a row also makes that row the list's only selection.
        QCOMPARE(list.SelectedRows(), std::vector<int>{2});
        const auto buttons = details->findChildren<QPushButton*>();
        // The buttons are found by their texts, mnemonic & included. On the last row there is no
        // next row to move to, but there is a previous one.
        for (QPushButton* button : buttons) {
            if (button->text() == QStringLiteral("&Next")) {
                QVERIFY(!button->isEnabled());
            }
            if (button->text() == QStringLiteral("&Previous")) {
                QVERIFY(button->isEnabled());
            }
        }
    }
};

QTEST_MAIN(ReportListTest)
#include "report_list_test.moc"
