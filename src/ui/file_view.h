// The view of one of a profile window's trees (backup or restore): what the
// user opened, selected and scrolled to stays so across a rebuild, its
// context menu, and the look the preferences ask for (branch lines, expand
// boxes).
#pragma once

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTreeView>

class bvCheckTreeModel;

class bvFileView : public QTreeView {
    Q_OBJECT

public:
    enum class Side { Backup, Restore };

    bvFileView(bvCheckTreeModel* model, Side side, QWidget* parent);

    bvCheckTreeModel* treeModel() const { return model_; }
    Side side() const { return side_; }

    // As the model rebuilds: the open folders, the current node and the
    // node at the top of the view, by path. They come back as the folders
    // arrive again.
    void rememberState();
    // Opens the folders (paths) as they arrive; computers in seek are looked
    // for in the workgroups, each listed and opened only if it holds one.
    void openFolders(const QStringList& folders, const QSet<QString>& seek = {});
    // Whether opening what was remembered is still under way.
    bool isReopening() const { return !expandAgain_.isEmpty() || !topAgain_.isEmpty(); }
    // The preferences' look, again (after they changed).
    void applyLook();

signals:
    // The context menu's Insert Folder or Insert File (backup tree).
    void insertRequested(bool folder);
    // The context menu's Restore Version (restore tree), on the node at index.
    void restoreVersionRequested(const QModelIndex& index);

protected:
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;

private:
    void reopen(const QModelIndex& folder);
    void finishReopening();
    void showContextMenu(const QPoint& at);

    bvCheckTreeModel* model_;
    Side side_;
    bool lines_ = true;
    bool boxes_ = true;
    QSet<QString> expandAgain_;
    QSet<QString> seek_;
    QString selectAgain_;
    QString topAgain_;
};

// The notice shown the first time a network item is checked while the
// profile copies open files (once while the program runs): files open on
// another computer are not copied from a snapshot.
class bvWarnOpenFileNetworkCopyDialog : public QDialog {
    Q_OBJECT

public:
    explicit bvWarnOpenFileNetworkCopyDialog(QWidget* parent);
};

// Every open tree takes the preferences' look again.
void ApplyTreeLookEverywhere();
