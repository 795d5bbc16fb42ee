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

class Owner : public bvReportViewOwner {
public:
    std::vector<std::u16string> rows;
    int rowRequests = 0;
    std::vector<std::pair<int, bool>> sorts;

    void RowText(int row, std::u16string& text, std::uint32_t& colour) override {
        ++rowRequests;
        text = rows[static_cast<std::size_t>(row)];
        colour = 0x0000FF; // red, as 0x00BBGGRR
    }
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

std::vector<bvReportViewColumn> Columns() {
    return {{QStringLiteral("Name"), QStringLiteral("Name"), bvReportViewColumn::Left, false, 0},
            {QStringLiteral("Level"), QString(), bvReportViewColumn::Centred, false, 36},
            {QStringLiteral("Path"), QStringLiteral("Path"), bvReportViewColumn::Left, true, 0}};
}

} // namespace

class ReportListTest : public QObject {
    Q_OBJECT
private slots:
    void cellsOfARowText_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("images");
        QTest::newRow("plain") << "a\fb\fc\f" << QStringList{"a", "b", "c"}
                               << QList<int>{-1, -1, -1};
        QTest::newRow("image closed")
            << "a\f\v3\v\fc\f" << QStringList{"a", "", "c"} << QList<int>{-1, 3, -1};
        QTest::newRow("image to the cell's end")
            << "\v12\f\f" << QStringList{"", ""} << QList<int>{12, -1};
        QTest::newRow("empty cells")
            << "\f\fx\f" << QStringList{"", "", "x"} << QList<int>{-1, -1, -1};
        QTest::newRow("no final form feed")
            << "a\fb" << QStringList{"a", "b"} << QList<int>{-1, -1};
        QTest::newRow("image before text")
            << "\v2\vNightly\fx\f" << QStringList{"Nightly", "x"} << QList<int>{2, -1};
    }
    void cellsOfARowText() {
        QFETCH(QString, row);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, images);
        const auto cells = SplitRowText(std::u16string(
            reinterpret_cast<const char16_t*>(row.utf16()), static_cast<std::size_t>(row.size())));
        QCOMPARE(cells.size(), texts.size());
        for (qsizetype i = 0; i < cells.size(); ++i) {
            QCOMPARE(cells[i].text, texts[i]);
            QCOMPARE(cells[i].image, images[i]);
        }
    }

    void rowsComeFromTheOwnerOnDemand() {
        Owner owner;
        for (int i = 0; i < 100000; ++i) {
            owner.rows.push_back(u"row\f\v1\f/a/b\f");
        }
        bvReportViewControl list(owner, Columns());
        QAbstractItemModelTester tester(&list.Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&list.Model(), &QAbstractItemModel::rowsInserted);
        list.SetRowCount(100000);
        QCOMPARE(inserted.count(), 1); // one insertion, whatever the count
        owner.rowRequests = 0;
        list.resize(600, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Only what is on screen was asked for, each row once however many
        // cells and roles the view wanted.
        QVERIFY(owner.rowRequests > 0);
        QVERIFY(owner.rowRequests < 200);
        const QModelIndex cell = list.Model().index(5, 1);
        QVERIFY(!list.Model().data(cell, Qt::DecorationRole).isNull() ||
                list.Model().data(cell, Qt::DisplayRole).isNull());
        QCOMPARE(list.Model().data(list.Model().index(5, 0), Qt::ForegroundRole).value<QColor>(),
                 QColor(255, 0, 0));
        list.SetRowCount(10);
        QCOMPARE(list.Model().rowCount(), 10);
    }

    void headerClicksAskTheOwnerAndKeepTheSelection() {
        Owner owner;
        owner.rows = {u"a\f\f\f", u"b\f\f\f", u"c\f\f\f", u"d\f\f\f"};
        bvReportViewControl list(owner, Columns());
        list.SetRowCount(4);
        list.SelectRows({1});
        const int x = list.horizontalHeader()->sectionViewportPosition(0) + 5;
        QTest::mouseClick(list.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        QTest::mouseClick(list.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        const std::vector<std::pair<int, bool>> expected = {{0, true}, {0, false}};
        QCOMPARE(owner.sorts, expected);
        // Reversed twice: the selected record is back in row 1 and still selected.
        QCOMPARE(list.SelectedRows(), std::vector<int>{1});
        QCOMPARE(list.Model().data(list.Model().index(1, 0), Qt::DisplayRole).toString(),
                 QStringLiteral("b"));
    }

    void detailsShowNamedCellsAndMoveBetweenRows() {
        Owner owner;
        owner.rows = {u"first\f\v2\f\f", u"\f\f\f", u"last\f\fC:\\x\f"};
        bvReportViewControl list(owner, Columns());
        list.SetRowCount(3);
        list.ShowDetails(0);
        bvReportViewDetails* details = list.Details();
        QVERIFY(details != nullptr);
        QVERIFY(details->Text().contains(QStringLiteral("<b>Name</b>")));
        QVERIFY(details->Text().contains(QStringLiteral("first")));
        QVERIFY(!details->Text().contains(QStringLiteral("<b>Path</b>")));
        details->ShowRow(1);
        QCOMPARE(details->Text(), QStringLiteral("Details are not available."));
        // A second double-click moves the open dialog to its row.
        list.ShowDetails(2);
        QCOMPARE(list.Details(), details);
        QVERIFY(details->Text().contains(QStringLiteral("C:\\x")));
        QCOMPARE(list.SelectedRows(), std::vector<int>{2});
        const auto buttons = details->findChildren<QPushButton*>();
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
