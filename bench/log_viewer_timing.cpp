// The log viewer on a large log: how long until the first hundred rows are on
// screen, how long until the whole log is loaded, and the memory it takes.
// Run by bench/log_viewer_bench.sh beside `brevanolith --print-log`.
//
//   log_viewer_timing --generate FILE.bul RECORDS   writes a log like a run's
//   log_viewer_timing FILE.bul                      opens it in the viewer
#include "app/command_line.h"
#include "app/preferences.h"
#include "log/log_file.h"
#include "platform/format.h"
#include "ui/log_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

// The peak resident memory of this process, in KiB.
long PeakKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

int Generate(const char* path, long records) {
    bvxLogFile file;
    if (file.OpenForAppend(ProgramPathOfArgument(path), true, 0) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    static const char16_t* const kMessages[] = {
        u"Source and target match.", u"Copied new file.", u"Copied updated file.",
        u"Couldn't open the source file (5):  Access is denied."};
    platform::FileTime time = 134100000000000000LL;
    for (long i = 0; i < records; ++i) {
        bvxLogEntry entry;
        entry.time = time + i * 10000;
        entry.level = i % 50 == 0 ? 2 : (i % 20 == 0 ? 1 : 0);
        entry.type = entry.level == 2 ? 1 : (entry.level == 1 ? 2 : 3 + static_cast<int>(i % 3));
        entry.message = kMessages[entry.level == 2 ? 3 : i % 3];
        const std::u16string name = platform::Sprintf(
            u"\\projects\\client-%d\\reports\\2026\\quarter-%d\\file-%07d.odt",
            {static_cast<int>(i % 97), static_cast<int>(i % 4), static_cast<int>(i)});
        entry.sourcePath = u"C:\\home\\me" + name;
        entry.sourceTime = time - i;
        entry.targetPath = u"D:\\backup\\me" + name;
        entry.targetTime = time - i - 7;
        if (file.Append(entry) != 0) {
            return 1;
        }
    }
    return file.Close() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--generate") {
        return Generate(argv[2], std::atol(argv[3]));
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: log_viewer_timing [--generate] FILE.bul [RECORDS]\n");
        return 2;
    }
    std::u16string problem;
    OpenSettingsStore(problem);
    thePreferences().load();
    QApplication application(argc, argv);
    const long before = PeakKib();
    QElapsedTimer clock;
    clock.start();
    bvLogFrame frame(ProgramPathOfArgument(argv[1]));
    frame.setAttribute(Qt::WA_DeleteOnClose, false);
    frame.show();
    qint64 firstRows = -1;
    QObject::connect(&frame.View().List().Model(), &QAbstractItemModel::rowsInserted, [&] {
        if (firstRows < 0 && frame.View().List().Model().rowCount() >= 100) {
            // On screen: the rows are drawn before the time is taken.
            frame.View().List().viewport()->repaint();
            firstRows = clock.elapsed();
        }
    });
    QObject::connect(&frame.View(), &bvLogView::loadFinished, [&] {
        const qint64 loaded = clock.elapsed();
        const int records = frame.View().EntryCount();
        const long after = PeakKib();
        const std::size_t store = frame.View().Worker()->data.MemoryUsed();
        std::printf("records %d\nfirst_100_rows_ms %lld\nloaded_ms %lld\npeak_kib %ld\n"
                    "peak_growth_bytes_per_record %.1f\nstore_bytes_per_record %.1f\n",
                    records, static_cast<long long>(firstRows), static_cast<long long>(loaded),
                    after, records ? (after - before) * 1024.0 / records : 0.0,
                    records ? static_cast<double>(store) / records : 0.0);
        // Sorting is what a user does next: it runs on the worker, and the
        // window goes on answering: the longest wait between the ticks of a
        // 10 ms timer while it runs tells how long the window was held.
        auto* sort = new QElapsedTimer;
        auto* tick = new QElapsedTimer;
        auto* ticker = new QTimer(&frame);
        auto* longest = new qint64(0);
        ticker->setInterval(10);
        QObject::connect(ticker, &QTimer::timeout,
                         [tick, longest] { *longest = std::max(*longest, tick->restart()); });
        QObject::connect(&frame.View().List(), &bvReportViewControl::sorted, [&, sort, longest] {
            std::printf("sort_by_message_ms %lld\nlongest_wait_while_sorting_ms %lld\n",
                        static_cast<long long>(sort->elapsed()), static_cast<long long>(*longest));
            QTimer::singleShot(0, &application, &QApplication::quit);
        });
        sort->start();
        tick->start();
        ticker->start();
        frame.View().List().SortBy(2, true);
    });
    return QApplication::exec();
}
