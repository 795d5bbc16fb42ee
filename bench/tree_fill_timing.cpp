// How the profile window's backup tree answers while a big folder fills:
// the longest gap between the ticks of a 10 ms timer from the expansion until
// every row is in (goal: under 100 ms), and the time to the whole folder.
//
//   tree_fill_timing FOLDER   (a folder of many entries, made by the script)
#include "app/command_line.h"
#include "app/preferences.h"
#include "ui/file_tree_model.h"
#include "ui/main_frame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tree_fill_timing FOLDER\n");
        return 2;
    }
    std::u16string problem;
    OpenSettingsStore(problem);
    thePreferences().load();
    QApplication application(argc, argv);
    const std::u16string folder = ProgramPathOfArgument(argv[1]);

    auto profile = std::make_unique<bvxBackupProfile>();
    profile->newDocument();
    auto* frame = new bvMainFrame(std::move(profile));
    frame->resize(1100, 760);
    frame->show();
    bvFileTreeModel& model = frame->backupModel();
    // Down to the folder's parent, then the folder itself is expanded under
    // the clock.
    QModelIndex at;
    std::size_t from = 0;
    while (true) {
        const std::size_t slash = folder.find(u'\\', from);
        const std::u16string part = folder.substr(0, slash);
        if (!QTest::qWaitFor([&] { return (at = model.indexOfPath(part)).isValid(); }, 20000)) {
            std::fprintf(stderr, "the folder did not appear in the tree\n");
            return 1;
        }
        if (slash == std::u16string::npos) {
            break;
        }
        frame->backupView().expand(at);
        from = slash + 1;
    }

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        ++ticks;
    });
    bool filled = false;
    qint64 filledAt = 0;
    QObject::connect(&model, &bvFileTreeModel::folderFilled, [&](const QModelIndex& index) {
        if (index == at) {
            filled = true;
            filledAt = clock.elapsed();
        }
    });
    clock.start();
    timer.start(10);
    frame->backupView().expand(at);
    if (!QTest::qWaitFor([&] { return filled; }, 600000)) {
        std::fprintf(stderr, "the folder did not fill\n");
        return 1;
    }
    const qint64 now = clock.elapsed();
    longestGap = std::max(longestGap, now - lastTick);
    std::printf("rows %d\nfilled_ms %lld\nticks %d\nlongest_gap_ms %lld\n", model.rowCount(at),
                static_cast<long long>(filledAt), ticks, static_cast<long long>(longestGap));
    frame->profile().takeSnapshot();
    frame->close();
    return 0;
}
