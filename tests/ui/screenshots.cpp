// Takes the pictures of the windows that scripts/screenshots.sh asks for:
// the log viewer on a run's log, its find dialog, the details of a row and
// the history window, each saved as a PNG to look at.
//
//   bv_ui_screenshots OUTPUT_FOLDER FILE.bul [SOURCE_FOLDER BACKUP_FOLDER]
//
// With the two folders, the profile window too: a new profile, the trees
// with a checked folder, an excluded subfolder and the statuses of a backup,
// the destination box open and the context menu of a node.
#include "app/command_line.h"
#include "app/preferences.h"
#include "ui/file_tree_model.h"
#include "ui/history_window.h"
#include "ui/log_find_dialog.h"
#include "ui/log_view.h"
#include "ui/main_frame.h"
#include "ui/restore_tree_model.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <QTreeView>
#include <cstdio>

namespace {

bool Save(QWidget& widget, const QString& folder, const QString& name) {
    widget.raise();
    widget.activateWindow();
    QTest::qWait(300);
    const QString path =
        QStringLiteral("%1/%2@%3x.png").arg(folder, name).arg(widget.devicePixelRatioF());
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    return saved;
}

// The window with what lies over it (an open list or menu), from the screen.
bool SaveScreen(QWidget& window, const QString& folder, const QString& name) {
    QTest::qWait(400);
    const QRect area = window.frameGeometry().adjusted(0, 0, 0, 0);
    const QString path =
        QStringLiteral("%1/%2@%3x.png").arg(folder, name).arg(window.devicePixelRatioF());
    const bool saved =
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    return saved;
}

QModelIndex Reveal(bvMainFrame& frame, const std::u16string& path) {
    bvFileTreeModel& model = frame.BackupModel();
    QModelIndex at = model.index(0, 0);
    frame.BackupView().expand(at);
    std::size_t from = 0;
    while (true) {
        const std::size_t slash = path.find(u'\\', from);
        const std::u16string part = path.substr(0, slash);
        QModelIndex next;
        if (!QTest::qWaitFor([&] { return (next = model.indexOfPath(part)).isValid(); }, 10000)) {
            return {};
        }
        at = next;
        if (slash == std::u16string::npos) {
            return at;
        }
        frame.BackupView().expand(at);
        from = slash + 1;
    }
}

bool ProfileWindowShots(const QString& folder, const char* source, const char* backup) {
    bool ok = true;
    auto empty = std::make_unique<bvxBackupProfile>();
    empty->newDocument();
    auto* fresh = new bvMainFrame(std::move(empty));
    fresh->resize(1100, 760);
    fresh->show();
    (void)QTest::qWaitForWindowExposed(fresh);
    (void)QTest::qWaitFor(
        [&] { return fresh->BackupModel().rowCount(fresh->BackupModel().index(0, 0)) > 0; }, 5000);
    ok = Save(*fresh, folder, QStringLiteral("profile-new")) && ok;
    fresh->Profile().takeSnapshot();
    fresh->close();

    auto profile = std::make_unique<bvxBackupProfile>();
    profile->newDocument();
    auto* frame = new bvMainFrame(std::move(profile));
    frame->resize(1250, 820);
    frame->show();
    (void)QTest::qWaitForWindowExposed(frame);
    const std::u16string sourcePath = ProgramPathOfArgument(source);
    const QModelIndex sourceNode = Reveal(*frame, sourcePath);
    const QModelIndex photos = Reveal(*frame, sourcePath + u"\\photos");
    if (!sourceNode.isValid() || !photos.isValid()) {
        std::fprintf(stderr, "the source folder did not appear in the tree\n");
        return false;
    }
    frame->BackupModel().setData(sourceNode, Qt::Checked, Qt::CheckStateRole);
    frame->BackupModel().setData(photos, Qt::Checked, Qt::CheckStateRole);
    frame->DestinationBox().setEditText(QString::fromLocal8Bit(backup));
    frame->applyDestination();
    frame->BackupView().scrollTo(sourceNode, QAbstractItemView::PositionAtTop);
    frame->RestoreView().expand(frame->RestoreModel().index(0, 0));
    QTest::qWait(300);
    if (frame->RestoreModel().rowCount() > 0) {
        const QModelIndex top = frame->RestoreModel().index(0, 0);
        frame->RestoreView().expand(frame->RestoreModel().index(0, 0, top));
    }
    ok = Save(*frame, folder, QStringLiteral("profile-trees")) && ok;

    frame->DestinationBox().showPopup();
    ok = SaveScreen(*frame, folder, QStringLiteral("profile-destinations")) && ok;
    frame->DestinationBox().hidePopup();

    frame->BackupView().expand(photos);
    QTest::qWait(300);
    frame->BackupView().scrollTo(photos);
    const QRect row = frame->BackupView().visualRect(photos);
    emit frame->BackupView().customContextMenuRequested(row.center());
    ok = SaveScreen(*frame, folder, QStringLiteral("profile-context-menu")) && ok;
    if (auto* menu = frame->findChild<QMenu*>(QStringLiteral("treeContextMenu"))) {
        menu->close();
    }
    frame->Profile().takeSnapshot();
    frame->close();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: bv_ui_screenshots OUTPUT_FOLDER FILE.bul [SOURCE BACKUP]\n");
        return 2;
    }
    std::u16string problem;
    OpenSettingsStore(problem);
    thePreferences().load();
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    bool ok = true;

    bvLogFrame frame(ProgramPathOfArgument(argv[2]));
    frame.setAttribute(Qt::WA_DeleteOnClose, false);
    frame.resize(1200, 640);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame) ||
        !QTest::qWaitFor([&] { return frame.View().IsLoaded(); }, 20000)) {
        std::fprintf(stderr, "the log did not load\n");
        return 1;
    }
    // The first error selected, as a user looking for trouble would.
    bvLogView& view = frame.View();
    bvLogFindItem errors;
    errors.field = bvLogFindItem::EventType;
    errors.compare = 0;
    errors.level = 2;
    view.Search({errors}, false, true);
    // The second run from its start: its error and the warnings after it.
    if (const std::vector<int> rows = view.List().SelectedRows(); !rows.empty()) {
        view.List().scrollTo(view.List().Model().index(std::max(rows.front() - 2, 0), 0),
                             QAbstractItemView::PositionAtTop);
    }
    ok = Save(frame, folder, QStringLiteral("log-viewer")) && ok;

    bvLogFindDialog* find = frame.FindDialog();
    find->SetRow(0, 2, 0, QStringLiteral("denied"));
    find->AddRow();
    find->SetRow(1, 1, 2, QStringLiteral("0"));
    find->AddRow();
    find->SetRow(2, 0, 2, QStringLiteral("2026-01-01T08:30:00"));
    find->show();
    ok = Save(*find, folder, QStringLiteral("log-find")) && ok;
    find->hide();

    const std::vector<int> selected = view.List().SelectedRows();
    view.List().ShowDetails(selected.empty() ? 0 : selected.front());
    ok = Save(*view.List().Details(), folder, QStringLiteral("log-details")) && ok;
    view.List().Details()->close();

    auto* history = new bvMetaLogDialog;
    history->resize(1100, 360);
    history->show();
    (void)QTest::qWaitForWindowExposed(history);
    ok = Save(*history, folder, QStringLiteral("history")) && ok;
    history->close();
    if (argc == 5) {
        ok = ProfileWindowShots(folder, argv[3], argv[4]) && ok;
    }
    return ok ? 0 : 1;
}
