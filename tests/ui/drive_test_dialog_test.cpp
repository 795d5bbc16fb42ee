// The drive test dialog on a tmpfs volume of its own (mounted for the test
// when it runs as root, else /dev/shm): the report of a test run on the
// worker, the Test button's rules, the drive list, and a window closed in the
// middle of a test.
#include "engine/thread.h"
#include "ui/drive_test_dialog.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

class DriveTestDialogTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QTemporaryDir mountPoint_;
    bool mounted_ = false;
    QString volume_; // host folder of a tmpfs volume, "" when there is none

    static bool Run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
    // The volume's root as the report names it.
    QString Root() const { return QString::fromStdU16String(ProgramPath(volume_)) + u'\\'; }

private slots:
    void initTestCase() {
        UseSettingsHome(home_);
        // A volume of our own keeps the scratch file away from anyone
        // else's drive test; only root may mount one.
        if (Run(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=4m"), QStringLiteral("tmpfs"), mountPoint_.path()})) {
            mounted_ = true;
            volume_ = mountPoint_.path();
        } else if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
            volume_ = QStringLiteral("/dev/shm");
        }
    }
    void cleanupTestCase() {
        if (mounted_) {
            QVERIFY(Run(QStringLiteral("umount"), {mountPoint_.path()}));
        }
    }
    void cleanup() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
        }
        QTest::qWait(20);
    }

    void aTmpfsVolumeReportsItsTicks() {
        if (volume_.isEmpty()) {
            QSKIP("no tmpfs volume: not root, and /dev/shm is not writable");
        }
        QDir(volume_).mkpath(QStringLiteral("inside"));
        bvDriveTestDialog dialog;
        dialog.show();
        // A folder on the volume, typed as a host path: the whole volume is
        // tested.
        dialog.PathField()->setEditText(volume_ + QStringLiteral("/inside"));
        QSignalSpy finished(&dialog, &bvDriveTestDialog::testFinished);
        QTest::mouseClick(dialog.TestButton(), Qt::LeftButton);
        QCOMPARE(dialog.ReportArea()->toPlainText(), QStringLiteral("Testing..."));
        QVERIFY(!dialog.TestButton()->isEnabled());
        QVERIFY(finished.wait(60000));
        const QString report = dialog.ReportArea()->toPlainText();
        QVERIFY2(report.startsWith(QStringLiteral("Test location: ") + Root() + u'\n'),
                 qPrintable(report));
        // tmpfs keeps nanoseconds: every tick is stored as written.
        QVERIFY2(report.contains(
                     QStringLiteral("Date granularity:  0.000 seconds (1 100-nanosecond ticks)\n"
                                    "Date rounding:  0.000 seconds (0 100-nanosecond ticks)\n")),
                 qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("\nFile Flags Supported:\n")), qPrintable(report));
        QVERIFY(dialog.TestButton()->isEnabled());
        QVERIFY(!QFile::exists(volume_ + QStringLiteral("/DriveTst.tmp")));
    }

    void aFailedTestIsReportedToo() {
        bvDriveTestDialog dialog;
        dialog.show();
        dialog.PathField()->setEditText(QStringLiteral("Q:\\nowhere"));
        QSignalSpy finished(&dialog, &bvDriveTestDialog::testFinished);
        QTest::mouseClick(dialog.TestButton(), Qt::LeftButton);
        QVERIFY(finished.wait(60000));
        const QString report = dialog.ReportArea()->toPlainText();
        QVERIFY2(report.startsWith(QStringLiteral("While getting volume information on ")),
                 qPrintable(report));
    }

    void anEmptyPathStartsNothing() {
        bvDriveTestDialog dialog;
        dialog.show();
        dialog.PathField()->setEditText(QStringLiteral("C:\\"));
        QVERIFY(dialog.TestButton()->isEnabled());
        dialog.PathField()->setEditText(QStringLiteral("   "));
        QVERIFY(!dialog.TestButton()->isEnabled());
        // Enter presses Test anyway: a beep and nothing else.
        QSignalSpy finished(&dialog, &bvDriveTestDialog::testFinished);
        QTest::keyClick(&dialog, Qt::Key_Return);
        QVERIFY(!dialog.IsTesting());
        QVERIFY(dialog.ReportArea()->toPlainText().isEmpty());
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
    }

    void theDrivesAndVolumesAreOffered() {
        const QStringList volumes = bvDriveTestDialog::Volumes();
        QVERIFY(!volumes.isEmpty());
        QCOMPARE(volumes.front(), QStringLiteral("C:\\"));
        QCOMPARE(volumes.count(QStringLiteral("C:\\")), 1);
        if (mounted_) {
            QVERIFY2(volumes.contains(Root()), qPrintable(volumes.join(u' ')));
            // A read-only volume cannot take the scratch file.
            QTemporaryDir readOnly;
            QVERIFY(Run(QStringLiteral("mount"),
                        {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                         QStringLiteral("ro,size=1m"), QStringLiteral("tmpfs"), readOnly.path()}));
            const QStringList withReadOnly = bvDriveTestDialog::Volumes();
            QVERIFY(Run(QStringLiteral("umount"), {readOnly.path()}));
            QVERIFY(withReadOnly.contains(Root()));
            QVERIFY(!withReadOnly.contains(QString::fromStdU16String(ProgramPath(readOnly.path())) +
                                           u'\\'));
        }
        QVERIFY(!volumes.contains(QStringLiteral("C:\\proc\\")));
        QVERIFY(!volumes.contains(QStringLiteral("C:\\sys\\")));
        bvDriveTestDialog dialog;
        QCOMPARE(dialog.PathField()->count(), volumes.size());
        QCOMPARE(dialog.PathField()->currentText(), QStringLiteral("C:\\"));
    }

    void closingDuringATestIsSafe() {
        if (volume_.isEmpty()) {
            QSKIP("no tmpfs volume: not root, and /dev/shm is not writable");
        }
        const std::size_t threadsBefore = theThreadRegistry().threadCount();
        auto* dialog = new bvDriveTestDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        dialog->PathField()->setEditText(volume_);
        QPointer<bvDriveTestDialog> alive(dialog);
        QTest::mouseClick(dialog->TestButton(), Qt::LeftButton);
        QVERIFY(dialog->IsTesting());
        QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
        QTRY_VERIFY(alive.isNull());
        // The test ends on its own, cleans up its scratch file and leaves
        // no thread behind.
        QTRY_COMPARE_WITH_TIMEOUT(theThreadRegistry().threadCount(), threadsBefore, 60000);
        QTest::qWait(50);
        QVERIFY(!QFile::exists(volume_ + QStringLiteral("/DriveTst.tmp")));
    }
};

QTEST_MAIN(DriveTestDialogTest)
#include "drive_test_dialog_test.moc"
