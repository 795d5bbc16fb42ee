#include "ui/file_view.h"

#include "app/preferences.h"
#include "ui/file_tree_model.h"
#include "ui/properties_dialog.h"
#include "ui/restore_tree_model.h"
#include "ui/tree_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

bvFileView::bvFileView(bvCheckTreeModel* model, Side side, QWidget* parent)
    : QTreeView(parent), model_(model), side_(side) {
    // Whoever rebuilds the tree, what the user sees of it comes back. This
    // is connected before the view's own handler, which forgets the rows
    // (and so what stands at the top) as the reset begins.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &bvFileView::rememberState);
    setModel(model);
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setStretchLastSection(false);
    // A long path keeps both ends: its drive and its own name.
    setTextElideMode(Qt::ElideMiddle);
    connect(this, &QTreeView::customContextMenuRequested, this, &bvFileView::showContextMenu);
    connect(model_, &bvCheckTreeModel::folderFilled, this, &bvFileView::reopen);
    applyLook();
}

void bvFileView::rememberState() {
    // What an earlier rebuild has not opened again yet stays remembered.
    std::vector<QModelIndex> stack{QModelIndex()};
    while (!stack.empty()) {
        const QModelIndex parent = stack.back();
        stack.pop_back();
        for (int row = 0; row < model_->rowCount(parent); ++row) {
            const QModelIndex child = model_->index(row, 0, parent);
            if (isExpanded(child)) {
                expandAgain_.insert(model_->pathOf(child));
                stack.push_back(child);
            }
        }
    }
    // Nor is the selection or the top row, while the view is still on its
    // way back to them: where it stands meanwhile is not where the user left
    // it (bringing the selection back scrolls it into sight).
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectAgain_.isEmpty()) {
        selectAgain_ = model_->pathOf(current.siblingAtColumn(0));
    }
    // The row at the top, unless the view stands at its very start.
    const QModelIndex top = indexAt(QPoint(1, 1));
    if (top.isValid() && verticalScrollBar()->value() > 0 && topAgain_.isEmpty()) {
        topAgain_ = model_->pathOf(top.siblingAtColumn(0));
    }
}

void bvFileView::openFolders(const QStringList& folders, const QSet<QString>& seek) {
    for (const QString& folder : folders) {
        expandAgain_.insert(folder);
    }
    seek_ += seek;
    reopen(QModelIndex());
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex top = model_->index(row, 0);
        if (isExpanded(top)) {
            reopen(top);
        }
    }
}

// For the top level and for each folder whose rows are all in.
void bvFileView::reopen(const QModelIndex& folder) {
    if (expandAgain_.isEmpty() && selectAgain_.isEmpty() && topAgain_.isEmpty()) {
        return;
    }
    for (int row = 0; row < model_->rowCount(folder); ++row) {
        const QModelIndex child = model_->index(row, 0, folder);
        const QString path = model_->pathOf(child);
        if (!selectAgain_.isEmpty() && path == selectAgain_) {
            setCurrentIndex(child);
            selectAgain_.clear();
        }
        if (expandAgain_.remove(path)) {
            // A computer found in a workgroup that was only looked into
            // opens the way down to it.
            for (QModelIndex above = folder; above.isValid() && !isExpanded(above);
                 above = above.parent()) {
                expand(above);
            }
            seek_.remove(path);
            expand(child);
            // Listed now, not at the view's next layout, so the model is
            // busy until its rows are in.
            if (model_->canFetchMore(child)) {
                model_->fetchMore(child);
            } else if (!model_->isListing(child)) {
                reopen(child);
            }
        } else if (!seek_.isEmpty() && model_->isGroup(child)) {
            // Which workgroup holds a checked share's computer only its
            // listing tells.
            if (model_->canFetchMore(child)) {
                model_->fetchMore(child);
            } else if (!model_->isListing(child)) {
                reopen(child);
            }
        }
    }
    if (!topAgain_.isEmpty()) {
        // Folders above it may still open and push it down: it is put back
        // at the top each time, until everything remembered is open.
        if (const QModelIndex top = model_->indexOfPathText(topAgain_); top.isValid()) {
            scrollTo(top, QAbstractItemView::PositionAtTop);
        }
    }
    if (!model_->isBusy()) {
        finishReopening();
    }
}

void bvFileView::finishReopening() {
    // What did not come back (gone from the disk, or from the list) is
    // forgotten, so a later listing does not move the view.
    expandAgain_.clear();
    seek_.clear();
    selectAgain_.clear();
    topAgain_.clear();
}

void bvFileView::showContextMenu(const QPoint& at) {
    const QModelIndex index = indexAt(at).siblingAtColumn(0);
    if (!index.isValid()) {
        return;
    }
    setCurrentIndex(index);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("treeContextMenu"));
    const bool expanded = isExpanded(index);
    QAction* open = menu->addAction(expanded ? tr("Un&expand Folder") : tr("&Expand Folder"),
                                    [this, index, expanded] { setExpanded(index, !expanded); });
    open->setEnabled(model_->hasChildren(index));
    menu->setDefaultAction(open);
    const int state = model_->checkState(index);
    QAction* check =
        menu->addAction(bvCheck::IsIncluded(state) ? tr("Un&check Item") : tr("&Check Item"),
                        [this, index] { model_->clickCheck(index); });
    check->setEnabled(model_->hasCheckBox(index) &&
                      (bvCheck::IsIncluded(state) || state == bvCheck::Unchecked ||
                       state == bvCheck::SomethingBelow || state == bvCheck::Excluded));
    if (side_ == Side::Backup) {
        const bvFileNodeKind kind = static_cast<bvFileTreeModel*>(model_)->nodeOf(index)->kind;
        menu->addSeparator();
        menu->addAction(tr("&Insert Folder"), [this] { emit insertRequested(true); });
        if (kind != bvFileNodeKind::ComputerRoot && kind != bvFileNodeKind::NetworkRoot &&
            kind != bvFileNodeKind::Group && kind != bvFileNodeKind::Computer) {
            menu->addAction(tr("Insert &File"), [this] { emit insertRequested(false); });
        }
    }
    if (side_ == Side::Restore) {
        menu->addSeparator();
        QAction* version = menu->addAction(tr("Restore Versi&on\u2026"),
                                           [this, index] { emit restoreVersionRequested(index); });
        version->setObjectName(QStringLiteral("restoreVersionCommand"));
        version->setEnabled(static_cast<bvRestoreTreeModel*>(model_)->hasVersions(index));
    }
    menu->addSeparator();
    const std::u16string path = model_->propertiesPath(index);
    QAction* properties =
        menu->addAction(tr("P&roperties"), [this, path] { ShowProperties(window(), path); });
    properties->setEnabled(!path.empty());
    menu->popup(viewport()->mapToGlobal(at));
}

void bvFileView::applyLook() {
    lines_ = thePreferences().showTreeLines != 0;
    boxes_ = thePreferences().showTreeBoxes != 0;
    viewport()->update();
}

// Branch lines as dotted lines from each node to its parent's line, and a
// small box with "+" or "-" on each node that opens; either may be off.
void bvFileView::drawBranches(QPainter* painter, const QRect& rect,
                              const QModelIndex& index) const {
    const int indent = indentation();
    if (indent <= 0) {
        return;
    }
    // The column of each level, from the node's own back to the top.
    int level = 0;
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent()) {
        ++level;
    }
    const bool reversed = isRightToLeft();
    auto columnLeft = [&](int column) {
        return reversed ? rect.right() - (column + 1) * indent + 1 : rect.left() + column * indent;
    };
    const int middleY = rect.top() + rect.height() / 2;
    const QColor colour = palette().color(QPalette::Mid);
    if (lines_) {
        QPen pen(colour, 1, Qt::DotLine);
        painter->save();
        painter->setPen(pen);
        const auto hasNextSibling = [this](const QModelIndex& node) {
            return node.row() + 1 < model()->rowCount(node.parent());
        };
        // The node's own column: up to its parent's line, across to itself,
        // and on down when a sibling follows.
        const int ownX = columnLeft(level) + indent / 2;
        painter->drawLine(ownX, rect.top(), ownX, hasNextSibling(index) ? rect.bottom() : middleY);
        painter->drawLine(ownX, middleY,
                          reversed ? columnLeft(level) : columnLeft(level) + indent - 1, middleY);
        // The columns of the ancestors: a line goes through where one of
        // them still has a sibling below.
        int column = level - 1;
        for (QModelIndex above = index.parent(); above.isValid() && column >= 0;
             above = above.parent(), --column) {
            if (hasNextSibling(above)) {
                const int x = columnLeft(column) + indent / 2;
                painter->drawLine(x, rect.top(), x, rect.bottom());
            }
        }
        painter->restore();
    }
    if (boxes_ && model()->hasChildren(index)) {
        const int side = std::max(7, (std::min(indent, rect.height()) / 2) | 1);
        const QRect box(columnLeft(level) + (indent - side) / 2, middleY - side / 2, side, side);
        painter->save();
        painter->fillRect(box, palette().color(QPalette::Base));
        painter->setPen(palette().color(QPalette::Dark));
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->setPen(palette().color(QPalette::Text));
        const int inset = 2;
        painter->drawLine(box.left() + inset, box.center().y(), box.right() - inset,
                          box.center().y());
        if (!isExpanded(index)) {
            painter->drawLine(box.center().x(), box.top() + inset, box.center().x(),
                              box.bottom() - inset);
        }
        painter->restore();
    }
}

void ApplyTreeLookEverywhere() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* view = qobject_cast<bvFileView*>(widget)) {
            view->applyLook();
        }
    }
}

bvWarnOpenFileNetworkCopyDialog::bvWarnOpenFileNetworkCopyDialog(QWidget* parent)
    : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("networkOpenFiles"));
    setWindowTitle(tr("Network Open Files"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Files can be copied from network locations, but they cannot "
                                    "be open files.\n\nOpen files can only be copied from the "
                                    "local computer."),
                                 this));
    auto* more = new QLabel(tr("A file that a program on the other computer holds open is read "
                               "as that computer lets it be read at that moment: it may be "
                               "skipped, or copied while it is being changed."),
                            this);
    more->setObjectName(QStringLiteral("moreInformation"));
    more->setWordWrap(true);
    more->setMinimumWidth(fontMetrics().horizontalAdvance(u'M') * 30);
    more->hide();
    layout->addWidget(more);
    auto* never = new QCheckBox(tr("Never show this message again."), this);
    never->setObjectName(QStringLiteral("neverShow"));
    layout->addWidget(never);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    auto* show = new QPushButton(tr("More Information..."), this);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(show);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(show, &QPushButton::clicked, this, [this, more] {
        more->setVisible(!more->isVisible());
        adjustSize();
    });
    connect(this, &QDialog::finished, this, [never] {
        if (never->isChecked()) {
            thePreferences().warnOpenFileNetworkCopy = 0;
        }
    });
}
