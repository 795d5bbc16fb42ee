#include "ui/drive_test_dialog.h"

#include "app/command_line.h"
#include "engine/thread.h"
#include "platform/drives.h"
#include "platform/mount_table.h"
#include "tools/drive_test.h"
#include "ui/qt_text.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <string_view>

namespace {

// One test on a thread of its own. The thread registry owns it, so a window
// closed in the middle neither waits for it nor leaves it without an owner;
// the window hears of the report through the future only.
class bvDriveTestWorker : public bvThread {
public:
    explicit bvDriveTestWorker(std::u16string path) : path_(std::move(path)) { promise_.start(); }

    QFuture<QString> Future() { return promise_.future(); }

protected:
    int Run() override {
        std::int64_t granularity = 0;
        std::int64_t rounding = 0;
        std::u16string report;
        const platform::ErrorCode result = TestDrive(path_, granularity, rounding, report);
        promise_.addResult(FromText(report));
        promise_.finish();
        return static_cast<int>(result);
    }

private:
    std::u16string path_;
    QPromise<QString> promise_;
};

// File systems that hold no user files, and read-only mounts (packaged
// software and system images, a long list on some desktops) where the test
// cannot write its scratch file: nothing to learn from testing them.
bool IsSystemMount(const platform::MountEntry& entry) {
    const std::string_view options = entry.mountOptions;
    if (options == "ro" || options.starts_with("ro,")) {
        return true;
    }
    static constexpr std::array<std::string_view, 20> kSystemTypes = {
        "proc",      "sysfs",   "devtmpfs",    "devpts",   "cgroup", "cgroup2",   "mqueue",
        "debugfs",   "tracefs", "securityfs",  "pstore",   "bpf",    "configfs",  "fusectl",
        "hugetlbfs", "autofs",  "binfmt_misc", "efivarfs", "nsfs",   "rpc_pipefs"};
    if (std::find(kSystemTypes.begin(), kSystemTypes.end(), entry.fileSystem) !=
        kSystemTypes.end()) {
        return true;
    }
    const std::string& at = entry.mountPoint;
    for (const std::string_view folder : {"/proc", "/sys", "/run", "/dev"}) {
        if (platform::IsHostPathPrefix(std::string(folder), at) && at != "/dev/shm") {
            return true;
        }
    }
    return false;
}

} // namespace

QStringList bvDriveTestDialog::Volumes() {
    QStringList volumes;
    for (const platform::DriveMapping& drive : platform::ListDrives()) {
        volumes.append(QStringLiteral("%1:\\").arg(QChar(drive.letter)));
    }
    if (const auto table = platform::CurrentMountTable()) {
        QStringList mounts;
        for (const platform::MountEntry& entry : *table) {
            if (IsSystemMount(entry)) {
                continue;
            }
            QString path = FromText(platform::FromHostPath(entry.mountPoint));
            if (!path.endsWith(u'\\')) {
                path += u'\\';
            }
            if (!volumes.contains(path, Qt::CaseInsensitive) &&
                !mounts.contains(path, Qt::CaseInsensitive)) {
                mounts.append(path);
            }
        }
        mounts.sort(Qt::CaseInsensitive);
        volumes.append(mounts);
    }
    return volumes;
}

bvDriveTestDialog::bvDriveTestDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("driveTestDialog"));
    setWindowTitle(tr("Drive Test"));

    auto* heading = new QLabel(tr("Test a drives timestamps"));
    path_ = new QComboBox;
    path_->setObjectName(QStringLiteral("drivePath"));
    path_->setEditable(true);
    path_->setInsertPolicy(QComboBox::NoInsert);
    path_->addItems(Volumes());
    path_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    heading->setBuddy(path_);
    browse_ = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QString());
    browse_->setObjectName(QStringLiteral("driveBrowse"));
    browse_->setToolTip(tr("Browse for a folder"));
    test_ = new QPushButton(tr("Test"));
    test_->setObjectName(QStringLiteral("driveTest"));
    test_->setDefault(true);
    close_ = new QPushButton(tr("Close"));
    close_->setObjectName(QStringLiteral("driveClose"));
    report_ = new QTextEdit;
    report_->setObjectName(QStringLiteral("driveReport"));
    report_->setReadOnly(true);
    report_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Wide and tall enough for a whole report: its longest line is a result
    // line of a volume with a coarse granularity. Lines never wrap, so a
    // longer path scrolls rather than breaking the columns.
    report_->setLineWrapMode(QTextEdit::NoWrap);
    const QFontMetrics fixed(report_->font());
    report_->setMinimumSize(
        fixed.horizontalAdvance(
            QStringLiteral("Date granularity:  2.000 seconds (20000000 100-nanosecond ticks)  ")) +
            style()->pixelMetric(QStyle::PM_ScrollBarExtent) * 2,
        fixed.lineSpacing() * 26);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path_, 1);
    pathRow->addWidget(browse_);
    pathRow->addWidget(test_);
    layout->addLayout(pathRow);
    layout->addWidget(report_, 1);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(close_, QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    // Start with the drive a user most likely means, without testing it.
    path_->setCurrentIndex(path_->count() > 0 ? 0 : -1);
    connect(path_, &QComboBox::editTextChanged, this, &bvDriveTestDialog::UpdateTestButton);
    connect(browse_, &QPushButton::clicked, this, &bvDriveTestDialog::Browse);
    connect(test_, &QPushButton::clicked, this, &bvDriveTestDialog::Test);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    UpdateTestButton();
}

void bvDriveTestDialog::UpdateTestButton() {
    test_->setEnabled(!testing_ && !path_->currentText().trimmed().isEmpty());
}

void bvDriveTestDialog::keyPressEvent(QKeyEvent* event) {
    // Enter presses "Test" even while it is disabled, so that an empty path
    // answers with the beep.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        Test();
        return;
    }
    QDialog::keyPressEvent(event);
}

void bvDriveTestDialog::Browse() {
    auto* dialog = new QFileDialog(this, tr("Browse for a folder"));
    dialog->setObjectName(QStringLiteral("driveFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        path_->setEditText(FromText(ProgramPathOfArgument(folder.toStdString())));
    });
    dialog->open();
}

void bvDriveTestDialog::Test() {
    const QString typed = path_->currentText().trimmed();
    if (typed.isEmpty()) {
        QApplication::beep();
        return;
    }
    if (testing_) {
        return;
    }
    testing_ = true;
    UpdateTestButton();
    report_->setPlainText(tr("Testing..."));

    auto worker = std::make_unique<bvDriveTestWorker>(platform::AcceptTypedPath(ToText(typed)));
    auto* watcher = new QFutureWatcher<QString>(qApp);
    QPointer<bvDriveTestDialog> self(this);
    connect(watcher, &QFutureWatcher<QString>::finished, watcher, [watcher, self] {
        const QFuture<QString> future = watcher->future();
        const QString report = future.resultCount() > 0 ? future.result() : QString();
        watcher->deleteLater();
        if (self) {
            self->ShowResult(report);
        }
    });
    watcher->setFuture(worker->Future());
    // A worker that cannot start is deleted, which cancels its future: the
    // watcher still answers, with an empty report.
    (void)theThreadRegistry().startOwnedThread(std::move(worker));
}

void bvDriveTestDialog::ShowResult(const QString& report) {
    testing_ = false;
    report_->setPlainText(report);
    UpdateTestButton();
    emit testFinished();
}

bvDriveTestDialog* ShowDriveTestDialog(QWidget* parent) {
    auto* dialog = new bvDriveTestDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}
