// Takes the pictures of the windows that scripts/screenshots.sh asks for:
// the log viewer on a run's log, its find dialog, the details of a row and
// the history window, each saved as a PNG to look at.
//
//   bv_ui_screenshots OUTPUT_FOLDER FILE.bul
#include "app/command_line.h"
#include "app/preferences.h"
#include "ui/history_window.h"
#include "ui/log_find_dialog.h"
#include "ui/log_view.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bv_ui_screenshots OUTPUT_FOLDER FILE.bul\n");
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
    return ok ? 0 : 1;
}
