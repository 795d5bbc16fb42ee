/*
 * Shows a table whose rows are fetched from a bvReportViewOwner one at a time, only when the view
 * paints or reads them. The model keeps only the row count and one cached row. The control handles
 * header clicks, the column menu, saved column widths, the empty-list note and the Details dialog.
 * A sort goes to the owner, which either sorts at once and returns where the selected rows moved,
 * or later calls SortApplied itself. After the owner's rows change, the code calling the model
 * must call SetRowCount or RowsChanged, because the model cannot see those changes.
 */
#include "ui/report_list.h"

#include "platform/registry/registry.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Blank space in pixels between a cell's edges and its text, shared by the delegate and the empty
// note so both line up.
constexpr int kCellMargin = 10;

// The colour is packed as 0x00BBGGRR, so red is the low byte: 0x000000FF gives pure red and
// 0x00FF0000 gives pure blue.
QColor ColourOf(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// Line ends and tabs are shown as blanks: a cell is one line.
QString OneLine(QString text) {
    // Replaces each character in place so the length stays the same: "a\tb\nc" becomes "a b c".
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t') {
            c = u' ';
        }
    }
    return text;
}

Qt::Alignment AlignmentOf(const bvReportViewColumn& column) {
    switch (column.alignment) {
    case bvReportViewColumn::Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case bvReportViewColumn::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case bvReportViewColumn::Centred:
        break;
    }
    // Centred is both the Centred case and the fallback for any value the switch does not list.
    return Qt::AlignCenter;
}

} // namespace

// Until SetRowCount is called the model has no rows, so owner_.Row is never asked for anything.
bvReportViewModel::bvReportViewModel(bvReportViewOwner& owner,
                                     std::vector<bvReportViewColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), owner_(owner), columns_(std::move(columns)) {}

int bvReportViewModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : rows_;
}

int bvReportViewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// One-row cache. A view asks for the display, decoration, colour and alignment of every cell in a
// row, one after another, so only the first request per row reaches the owner.
void bvReportViewModel::Fetch(int row) const {
    if (row == cachedRow_) {
        return;
    }
    cached_ = owner_.Row(row);
    cachedRow_ = row;
}

bvReportCell bvReportViewModel::Cell(int row, int column) const {
    // Rows outside the range are never passed to the owner; they give an empty cell with no image.
    if (row < 0 || row >= rows_) {
        return {};
    }
    Fetch(row);
    // A row may have fewer cells than there are columns; the missing ones count as empty.
    return column >= 0 && static_cast<std::size_t>(column) < cached_.cells.size()
               ? cached_.cells[static_cast<std::size_t>(column)]
               : bvReportCell{};
}

QColor bvReportViewModel::RowColour(int row) const {
    Fetch(row);
    return ColourOf(cached_.colour);
}

QVariant bvReportViewModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const bvReportCell cell = Cell(index.row(), column);
        // A cell with only an image gives no display text, so the delegate sees empty text and
        // centres the image.
        return cell.image >= 0 && cell.text.isEmpty() ? QVariant() : QVariant(OneLine(cell.text));
    }
    case Qt::DecorationRole: {
        const bvReportCell cell = Cell(index.row(), column);
        if (cell.image >= 0 && cell.image < static_cast<int>(images_.size())) {
            // Image numbers index the icons given to SetImages; a number with no icon shows no
            // image.
            return images_[static_cast<std::size_t>(cell.image)];
        }
        return {};
    }
    case Qt::ForegroundRole:
        return RowColour(index.row());
    case Qt::TextAlignmentRole:
        return QVariant(AlignmentOf(columns_[static_cast<std::size_t>(column)]));
    case Qt::ToolTipRole:
        // Only path columns get a tooltip, so the full path can be read where the delegate
        // shortens it in the middle.
        return columns_[static_cast<std::size_t>(column)].isPath
                   ? QVariant(Cell(index.row(), column).text)
                   : QVariant();
    default:
        return {};
    }
}

QVariant bvReportViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(columns_.size())) {
        return {};
    }
    const bvReportViewColumn& column = columns_[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) {
        return column.header;
    }
    if (role == Qt::ToolTipRole) {
        // The header text may be empty, so the tooltip shows the column's name.
        return column.name;
    }
    return {};
}

void bvReportViewModel::SetRowCount(int rows) {
    // A negative count is treated as zero.
    rows = std::max(rows, 0);
    // Growing from 5 to 8 inserts rows 5 to 7. Rows already there are untouched, so the cache
    // stays valid.
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        // Shrinking from 8 to 3 removes rows 3 to 7. The cache is dropped because it may hold a
        // removed row.
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        cachedRow_ = -1;
        endRemoveRows();
    }
}

// The count stays the same; one dataChanged covering the whole table repaints every visible cell,
// and clearing the cache makes those cells fetch again.
void bvReportViewModel::RowsChanged() {
    cachedRow_ = -1;
    if (rows_ > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    }
}

bvReportViewControl::bvReportViewControl(bvReportViewOwner& owner,
                                         std::vector<bvReportViewColumn> columns, QWidget* parent)
    : QTableView(parent), owner_(owner), model_(new bvReportViewModel(owner, columns, this)) {
    setModel(model_);
    setItemDelegate(new bvReportViewDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setHorizontalScrollMode(ScrollPerPixel);
    verticalHeader()->hide();
    // Every row has the height of one line of text, so a million rows cost
    // the view no measuring.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Six pixels of padding above the font's line height. The delegate scales its images to this
    // height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    // Column -1 means no sort indicator is shown until the first sort.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalHeader()->setStretchLastSection(true);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int width =
            columns[i].width > 0
                ? columns[i].width
                : fontMetrics().horizontalAdvance(columns[i].header) + 4 * kCellMargin;
        setColumnWidth(static_cast<int>(i), width);
    }
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            &bvReportViewControl::HeaderClicked);
    connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &bvReportViewControl::ShowHeaderMenu);
    connect(this, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { ShowDetails(index.row()); });
}

bvReportViewControl::~bvReportViewControl() {
    if (details_) {
        delete details_.data();
    }
}

// selectedRows() lists only rows selected in full, which is the case under SelectRows behaviour.
// They come back in no set order, so they are sorted ascending.
std::vector<int> bvReportViewControl::SelectedRows() const {
    std::vector<int> rows;
    if (selectionModel() == nullptr) {
        return rows;
    }
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Replaces the whole selection and skips rows that are out of range. The first row in the vector
// becomes current and is scrolled into view.
void bvReportViewControl::SelectRows(const std::vector<int>& rows) {
    QItemSelection selection;
    for (int row : rows) {
        if (row >= 0 && row < model_->rowCount()) {
            selection.select(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty() && rows.front() >= 0 && rows.front() < model_->rowCount()) {
        // NoUpdate moves the current index without changing the selection made just above.
        selectionModel()->setCurrentIndex(model_->index(rows.front(), 0),
                                          QItemSelectionModel::NoUpdate);
        scrollTo(model_->index(rows.front(), 0));
    }
}

void bvReportViewControl::SetSortColumn(int column, bool ascending) {
    sortColumn_ = column;
    sortAscending_ = ascending;
    horizontalHeader()->setSortIndicator(column,
                                         ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void bvReportViewControl::HeaderClicked(int column) {
    // A second click on the sorted column asks for the other direction.
    const bool ascending = column == sortColumn_ ? !sortAscending_ : true;
    SortBy(column, ascending);
}

void bvReportViewControl::SortBy(int column, bool ascending) {
    // When the owner sorts later, nothing changes here, and the header keeps showing the old order
    // until the owner calls SortApplied.
    if (owner_.SortLater(column, ascending)) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The selection is read before the sort and passed in, so the owner can answer with the rows'
    // new positions.
    const std::vector<int> selected = SelectedRows();
    const std::vector<int> moved = owner_.SortRows(column, ascending, selected);
    QApplication::restoreOverrideCursor();
    SortApplied(column, ascending, moved);
}

// The order matters here. The indicator is updated first, then RowsChanged drops the stale cache
// and repaints, and only then are the moved rows selected again, before listeners hear sorted().
void bvReportViewControl::SortApplied(int column, bool ascending,
                                      const std::vector<int>& selectedRows) {
    SetSortColumn(column, ascending);
    model_->RowsChanged();
    SelectRows(selectedRows);
    emit sorted();
}

void bvReportViewControl::ShowHeaderMenu(const QPoint& position) {
    // The menu lives on the stack and exec blocks, so each toggled connection ends when the menu
    // is closed.
    QMenu menu(this);
    const auto& columns = model_->Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int column = static_cast<int>(i);
        // Uses the column name, not the header, because a header may be empty.
        QAction* action = menu.addAction(columns[i].name);
        action->setCheckable(true);
        action->setChecked(!isColumnHidden(column));
        connect(action, &QAction::toggled, this,
                [this, column](bool shown) { setColumnHidden(column, !shown); });
    }
    menu.exec(horizontalHeader()->mapToGlobal(position));
}

// Each column's width, negative for a hidden column, as 32-bit numbers.
void bvReportViewControl::SaveLayout(std::u16string_view section) const {
    std::vector<std::uint8_t> state;
    for (int column = 0; column < model_->columnCount(); ++column) {
        // max with 1 keeps a hidden column's value negative even when its section size reads as
        // zero.
        const std::int32_t width = isColumnHidden(column)
                                       ? -std::max(horizontalHeader()->sectionSize(column), 1)
                                       : columnWidth(column);
        // Four bytes per column, low byte first: a width of 120 is stored as 78 00 00 00.
        for (int shift = 0; shift < 32; shift += 8) {
            state.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> shift));
        }
    }
    platform::WriteProfileBinary(section, u"Columns", state);
}

void bvReportViewControl::RestoreLayout(std::u16string_view section) {
    std::vector<std::uint8_t> state;
    if (!platform::GetProfileBinary(section, u"Columns", state) ||
        state.size() != static_cast<std::size_t>(model_->columnCount()) * 4) {
        return;
    }
    for (int column = 0; column < model_->columnCount(); ++column) {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) {
            bits |= static_cast<std::uint32_t>(state[static_cast<std::size_t>(column * 4 + i)])
                    << (8 * i);
        }
        const auto width = static_cast<std::int32_t>(bits);
        if (width < 0) {
            // A hidden column keeps the width it comes back with.
            setColumnWidth(column, -width);
            setColumnHidden(column, true);
        } else if (width > 0) {
            setColumnWidth(column, width);
        }
    }
}

void bvReportViewControl::ShowDetails(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        return;
    }
    // details_ is a QPointer. When the dialog deletes itself on close, the pointer becomes null
    // and the next call creates a new dialog.
    if (!details_) {
        details_ = new bvReportViewDetails(*this);
    }
    details_->ShowRow(row);
    details_->show();
    details_->raise();
    details_->activateWindow();
}

void bvReportViewControl::SetEmptyNote(bvReportEmptyNote note) {
    emptyNote_ = std::move(note);
    // Schedules a repaint so paintEvent can draw or remove the note.
    viewport()->update();
}

// The note stands where the first row's cell in its column would, drawn as
// the delegate draws a cell's text.
void bvReportViewControl::paintEvent(QPaintEvent* event) {
    // The note is drawn over the empty viewport only after the base class has painted it.
    QTableView::paintEvent(event);
    const int column = emptyNote_.column;
    if (model_->rowCount() > 0 || emptyNote_.text.isEmpty() || column < 0 ||
        column >= model_->columnCount() || isColumnHidden(column)) {
        return;
    }
    // columnViewportPosition includes horizontal scrolling, so the note moves with its column.
    const QRect cell(columnViewportPosition(column), 0, columnWidth(column),
                     verticalHeader()->defaultSectionSize());
    const QRect area = cell.adjusted(kCellMargin, 0, -kCellMargin, 0);
    const bvReportViewColumn& shape = model_->Columns()[static_cast<std::size_t>(column)];
    const QString shown = fontMetrics().elidedText(
        OneLine(emptyNote_.text), shape.isPath ? Qt::ElideMiddle : Qt::ElideRight, area.width());
    QPainter painter(viewport());
    painter.setPen(ColourOf(emptyNote_.colour));
    painter.drawText(area, AlignmentOf(shape) | Qt::TextSingleLine, shown);
}

bvReportViewDetails::bvReportViewDetails(bvReportViewControl& list)
    : QDialog(&list), list_(list), text_(new QLabel(this)),
      previous_(new QPushButton(tr("&Previous"))), next_(new QPushButton(tr("&Next"))) {
    setWindowTitle(tr("Details"));
    // Closing the dialog deletes it, which clears the control's details_ pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    text_->setTextFormat(Qt::RichText);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(previous_, QDialogButtonBox::ActionRole);
    buttons->addButton(next_, QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(tr("&Close"), QDialogButtonBox::RejectRole);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(previous_, &QPushButton::clicked, this, [this] { ShowRow(row_ - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { ShowRow(row_ + 1); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addWidget(buttons);
}

QString bvReportViewDetails::Text() const {
    return text_->text();
}

void bvReportViewDetails::ShowRow(int row) {
    const int rows = list_.Model().rowCount();
    // Rows out of range are ignored, so a Previous or Next click at either end leaves the dialog
    // as it is.
    if (row < 0 || row >= rows) {
        return;
    }
    row_ = row;
    QString html;
    const auto& columns = list_.Model().Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const bvReportCell cell = list_.Model().Cell(row, static_cast<int>(i));
        QString content = cell.text;
        if (cell.image >= 0 && content.isEmpty()) {
            // An image-only cell is shown by the column's name for that image, or by the image's
            // number when the column has no name for it.
            content = cell.image < columns[i].imageNames.size() ? columns[i].imageNames[cell.image]
                                                                : QString::number(cell.image);
        }
        if (content.isEmpty()) {
            continue;
        }
        if (!html.isEmpty()) {
            html += QStringLiteral("<br>");
        }
        html += QStringLiteral("<b>%1</b>:&nbsp; %2")
                    .arg(columns[i].name.toHtmlEscaped(), content.toHtmlEscaped());
    }
    text_->setText(html.isEmpty() ? tr("Details are not available.") : html);
    // The buttons are enabled according to the row count read at the top of this call.
    previous_->setEnabled(row > 0);
    next_->setEnabled(row + 1 < rows);
    // Selects and scrolls to the shown row, so the list follows Previous and Next.
    list_.SelectRows({row});
    // The dialog takes the width of a long line of text and as many lines as
    // the cells need.
    const int width = std::max(text_->fontMetrics().averageCharWidth() * 80, 400);
    text_->setFixedWidth(width);
    adjustSize();
}

void bvReportViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    // Reads the text and icon from the model; they are taken out below so the style draws only the
    // background, the selection and the focus.
    initStyleOption(&opt, index);
    const auto* model = qobject_cast<const bvReportViewModel*>(index.model());
    // Only a bvReportViewModel knows its columns; with any other model the text is shortened at
    // its end.
    const bool isPath =
        model != nullptr && model->Columns()[static_cast<std::size_t>(index.column())].isPath;
    const QIcon icon = opt.icon;
    const QString text = opt.text;
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    QRect area = opt.rect.adjusted(kCellMargin, 0, -kCellMargin, 0);
    if (!icon.isNull()) {
        // The image is at most 16 pixels square and 2 pixels shorter than the row: a 14-pixel row
        // gives 12.
        const int side = std::min(opt.rect.height() - 2, 16);
        if (text.isEmpty()) {
            const QRect target(opt.rect.center().x() - side / 2, opt.rect.center().y() - side / 2,
                               side, side);
            icon.paint(painter, target);
            return;
        }
        // An image before a text stands at the cell's start, the text after it.
        icon.paint(painter, QRect(area.left(), opt.rect.center().y() - side / 2, side, side));
        area.setLeft(area.left() + side + kCellMargin / 2);
    }
    const QString shown =
        opt.fontMetrics.elidedText(text, isPath ? Qt::ElideMiddle : Qt::ElideRight, area.width());
    painter->save();
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    // Selected rows use the palette's highlighted text colour; other rows use their own colour
    // from ForegroundRole.
    painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText)
                             : index.data(Qt::ForegroundRole).value<QColor>());
    painter->drawText(area, static_cast<int>(opt.displayAlignment) | Qt::TextSingleLine, shown);
    painter->restore();
}
