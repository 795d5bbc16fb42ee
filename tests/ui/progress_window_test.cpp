// Real runs in the progress window: to "Done", with their questions answered
// by clicks, cancelled in the middle of a copy, closed while a question
// waits, and closing on their own.
#include "app/console_exit_status.h"
#include "engine/engine.h"
#include "log/log.h"
#include "log/log_values.h"
#include "platform/registry/registry.h"
#include "profile/backup_profile.h"
#include "ui/progress_window.h"
#include "ui/question_dialog.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Drives the progress window through real engine runs on temporary trees and checks what it shows
// and what each run leaves on disk. Most tests first build files under a fresh work folder. Start
// then parses command-line style arguments into a profile and keeps the window in a guarded
// pointer and the run in a shared session. The test answers the question dialogs it finds among
// top-level widgets, or clicks Cancel or Close, and reads the run's end through End. cleanup
// deletes any window still left and waits for any run still held, so no run outlives its test.
// kRunTimeout bounds each wait for a run, in milliseconds as the QTRY macros and QProcess take it.
constexpr int kRunTimeout = 60000;

void Parse(bvxBackupProfile& profile, const QStringList& arguments) {
    ParseArguments(profile, arguments);
}

void WriteFile(const QString& path, const QByteArray& data) {
    // Creates the parent folders first, so callers can name files in subfolders that don't exist
    // yet, such as src/sub/more.txt.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // QVERIFY and QCOMPARE return only from this void helper on failure; the test is marked failed
    // but its own body goes on after the call.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// The question dialog open now, if any.
bvErrorDialog* OpenQuestion() {
    // Scans every top-level widget and returns the first visible question dialog. A hidden one
    // left over from an earlier answer is ignored, which lets the loops below wait until
    // OpenQuestion no longer returns the dialog they just answered.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<bvErrorDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

QMessageBox* CancelQuestion(bvProgressWindow* window) {
    // The cancel confirmation is found by its object name among the window's children; this is
    // null while none has been opened.
    return window->findChild<QMessageBox*>(QStringLiteral("cancelQuestion"));
}

void Click(QPushButton* button) {
    // Fails the helper rather than clicking a hidden or disabled button, whose click would answer
    // nothing.
    QVERIFY(button != nullptr);
    QVERIFY(button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class ProgressWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    // A folder under home_ that init empties before each test.
    QString work_;
    // A QPointer, so tests can see the window delete itself on close through isNull, and cleanup
    // never deletes it a second time.
    QPointer<bvProgressWindow> window_;
    // Taken from the window's dialog and kept here, so End can still wait for the run after the
    // window is gone.
    std::shared_ptr<bvRunSession> run_;

    bvProgressWindow* Start(const QStringList& arguments) {
        bvxBackupProfile profile;
        Parse(profile, arguments);
        window_ = RunInProgressWindow(profile);
        // RunInProgressWindow may return null. run_ is only taken from a window that exists, and
        // the pointer is returned so QVERIFY(Start(...)) fails on null.
        if (window_ != nullptr) {
            run_ = window_->Dialog()->Run();
        }
        return window_;
    }

    // Waits for the run held in run_ and returns how it ended; cleanup calls it again for any run
    // a test left holding.
    bvRunEnd End() { return WaitForRunEnd(run_); }

    // A source of two new files and a target holding two orphans.
    void MakeTreeWithOrphans() {
        WriteFile(work_ + QStringLiteral("/src/keep.txt"), "kept");
        WriteFile(work_ + QStringLiteral("/src/sub/more.txt"), "more");
        WriteFile(work_ + QStringLiteral("/dst/src/orphan-1.txt"), "orphan one");
        WriteFile(work_ + QStringLiteral("/dst/src/sub/orphan-2.txt"), "orphan two");
    }
    // The arguments used together with MakeTreeWithOrphans. With them, the tests that use it
    // expect one orphan question per orphan file.
    QStringList OrphanRun() const {
        return {QStringLiteral("-s:%1/src/*.*").arg(work_), QStringLiteral("-d:%1/dst").arg(work_),
                QStringLiteral("-delete:minor"), QStringLiteral("-warn:d"),
                QStringLiteral("-logname:%1/run.bul").arg(work_)};
    }
    // Counts which of the two orphans from MakeTreeWithOrphans are still in the target: 0 when
    // both were deleted, 2 when both were kept.
    int OrphansLeft() const {
        return int(QFile::exists(work_ + QStringLiteral("/dst/src/orphan-1.txt"))) +
               int(QFile::exists(work_ + QStringLiteral("/dst/src/sub/orphan-2.txt")));
    }

private slots:
    void initTestCase() {
        UseSettingsHome(home_);
        // What every start of the program writes for its registry backups.
        platform::WriteWindowsInformation();
    }

    void init() {
        // Each test starts from an empty work folder, so files from the previous test can't be
        // counted here as matching or orphan files.
        work_ = home_.path() + QStringLiteral("/work");
        QDir(work_).removeRecursively();
        QDir().mkpath(work_);
    }

    void cleanup() {
        // data() is null once the window has deleted itself, and deleting null does nothing. End
        // then waits for a run that is still going, so it can't write into the next test's folder.
        delete window_.data();
        if (run_) {
            End();
            run_.reset();
        }
    }

    void aBackupRunsToDone() {
        WriteFile(work_ + QStringLiteral("/src/a.txt"), QByteArray(1000, 'a'));
        WriteFile(work_ + QStringLiteral("/src/deep/b.txt"), QByteArray(2500, 'b'));
        QVERIFY(Start({QStringLiteral("-s:%1/src/*.*").arg(work_),
                       QStringLiteral("-d:%1/dst").arg(work_),
                       QStringLiteral("-logname:%1/run.bul").arg(work_)}));
        bvProgressDialog* dialog = window_->Dialog();
        // A run without a profile has no name to put in quotes.
        QCOMPARE(window_->windowTitle(), QStringLiteral("Command Progress Brevanolith"));
        // The test waits for Close to be enabled and for its text to read Done before reading the
        // exit code and the final figures.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->CloseButton()->isEnabled(), kRunTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->CloseButton()->text(), QStringLiteral("Done"),
                                  kRunTimeout);
        QCOMPARE(End().exitCode, kExitFinished);
        QCOMPARE(dialog->Bar()->value(), 100);
        QVERIFY(!dialog->CancelButton()->isEnabled());
        QVERIFY(dialog->CloseButton()->isEnabled());
        QCOMPARE(dialog->StatusLine()->text(), QStringLiteral("Finished"));
        QVERIFY2(dialog->AmountLine()->text().endsWith(QStringLiteral(" bytes")) &&
                     dialog->AmountLine()->text().contains(QStringLiteral(" of ")),
                 qPrintable(dialog->AmountLine()->text()));
        // Rows are matching, updated, new, orphan and total, so two new files give 0, 0, 2, 0, 2.
        QVERIFY(
            dialog->Column(3)->text().startsWith(QStringLiteral("Files So Far:\n0\n0\n2\n0\n2")));
        QCOMPARE(QFile(work_ + QStringLiteral("/dst/src/deep/b.txt")).size(), 2500);
        // Enter and Escape leave the window standing; Close ends it.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTest::keyClick(dialog, Qt::Key_Return);
        QVERIFY(window_ && window_->isVisible());
        Click(dialog->CloseButton());
        // Close deletes the window, which the QPointer reports as null.
        QTRY_VERIFY(window_.isNull());
    }

    // Every cell of the table at the end of a run that meets each kind of
    // file, some of them kept by an answer: one matching file; four updated,
    // one of them with a newer target that is kept; five new; seven orphans,
    // one of them kept. The sizes tell every sum apart.
    void theTableCountsEachKindOfFile() {
        const QString src = work_ + QStringLiteral("/src/");
        const QString dst = work_ + QStringLiteral("/dst/src/");
        WriteFile(src + QStringLiteral("same.txt"), QByteArray(101, 's'));
        const char* const updated[] = {"u1.txt", "u2.txt", "sub/u3.txt", "sub/u4.txt"};
        for (const char* name : updated) {
            WriteFile(src + QLatin1String(name), "old");
        }
        // The same arguments run twice. The first run copies same.txt and the four u files, so the
        // second run finds them already in the target.
        const QStringList run = {QStringLiteral("-s:%1/src/*.*").arg(work_),
                                 QStringLiteral("-d:%1/dst").arg(work_),
                                 QStringLiteral("-delete:minor"), QStringLiteral("-warn:dn"),
                                 QStringLiteral("-logname:%1/run.bul").arg(work_)};
        QVERIFY(Start(run));
        QCOMPARE(End().exitCode, kExitFinished);
        // The first window is deleted and its run dropped before the second Start, so only the
        // second run's questions can appear.
        delete window_.data();
        run_.reset();

        // u1 to u3 get 120, 130 and 140 bytes, which differ from the copied "old". u4 keeps "old"
        // in the source.
        for (int i = 0; i < 3; ++i) {
            WriteFile(src + QLatin1String(updated[i]), QByteArray(120 + 10 * i, 'u'));
        }
        {
            // The target's u4 is rewritten with 14 bytes and dated an hour ahead, so it is newer
            // than its source and the run asks about it.
            WriteFile(dst + QStringLiteral("sub/u4.txt"), "the newer copy");
            QFile newer(dst + QStringLiteral("sub/u4.txt"));
            QVERIFY(newer.open(QIODevice::ReadWrite));
            QVERIFY(newer.setFileTime(QDateTime::currentDateTime().addSecs(3600),
                                      QFileDevice::FileModificationTime));
        }
        // Five new files of 11 bytes each, 55 bytes in all.
        for (const char* name : {"n1.txt", "n2.txt", "n3.txt", "sub/n4.txt", "sub/n5.txt"}) {
            WriteFile(src + QLatin1String(name), QByteArray(11, 'n'));
        }
        // Seven orphans of 7 bytes each, present only in the target.
        for (const char* name :
             {"o1.txt", "o2.txt", "o3.txt", "sub/o4.txt", "sub/o5.txt", "sub/o6.txt", "o7.txt"}) {
            WriteFile(dst + QLatin1String(name), QByteArray(7, 'o'));
        }
        QVERIFY(Start(run));
        bvProgressDialog* dialog = window_->Dialog();
        // No to the newer target and to the first orphan, Yes to the others.
        int orphansAsked = 0;
        int newerAsked = 0;
        // Loops while the engine runs or a question is still open, so a question that opens just
        // as the run ends is still answered.
        while (CallerOf(*run_).IsRunning() || OpenQuestion() != nullptr) {
            if (bvErrorDialog* question = OpenQuestion()) {
                const bool orphan = question->findChild<QLabel*>(QStringLiteral("questionText"))
                                        ->text()
                                        .startsWith(QStringLiteral("Delete orphan target file?"));
                // For orphans, only the first is kept, since orphansAsked is 0 before its
                // increment. Any other question is taken as the newer target and is always kept,
                // because ++newerAsked is then at least 1.
                const bool keep = orphan ? orphansAsked++ == 0 : ++newerAsked > 0;
                Click(question->Button(keep ? kAnswerNo : kAnswerYes));
                // Waits for the answered dialog to go away, so it is not answered twice.
                QTRY_VERIFY(OpenQuestion() != question);
            }
            QTest::qWait(20);
        }
        QCOMPARE(End().exitCode, kExitFinished);
        // Every answer here is a plain Yes or No, so each of the seven orphans is asked about
        // once.
        QCOMPARE(orphansAsked, 7);
        QCOMPARE(newerAsked, 1);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->CloseButton()->text(), QStringLiteral("Done"),
                                  kRunTimeout);
        // Rows: matching, updated, new, orphan, total.
        QCOMPARE(dialog->Column(0)->text(),
                 QStringLiteral("\nMatching:\nUpdated:\nNew:\nOrphan:\nTotal:"));
        // The total leaves orphans out: 1 + 4 + 5 = 10, while the Orphan row shows its 7.
        QCOMPARE(dialog->Column(1)->text(), QStringLiteral("Total Files:\n1\n4\n5\n7\n10"));
        // One updated file was skipped (u4, whose target is newer) and one orphan was kept.
        QCOMPARE(dialog->Column(2)->text(), QStringLiteral("Skipped:\n0\n1\n0\n1\n2"));
        // 1 + 3 + 5 = 9 files done. The six deleted orphans show in their row but are not added to
        // the total.
        QCOMPARE(dialog->Column(3)->text(), QStringLiteral("Files So Far:\n1\n3\n5\n6\n9"));
        // 101 + (120 + 130 + 140) + 5 × 11 = 546. The orphan row's 42 is six deleted orphans of 7
        // bytes, again outside the total.
        QCOMPARE(dialog->Column(4)->text(), QStringLiteral("Bytes:\n101\n390\n55\n42\n546"));
        QCOMPARE(QFile(dst + QStringLiteral("sub/u3.txt")).size(), 140);
        // u4 keeps the newer target's 14 bytes instead of the source's 3.
        QCOMPARE(QFile(dst + QStringLiteral("sub/u4.txt")).size(), 14);
        QVERIFY(!QFile::exists(dst + QStringLiteral("sub/o6.txt")));
    }

    void anOrphanQuestionIsAnsweredByAClick_data() {
        QTest::addColumn<quint32>("button");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("orphansLeft");
        QTest::addColumn<int>("exitCode");
        // A single-file answer is asked once per orphan, so twice. A for-all answer or Cancel Copy
        // is asked only once. Only Cancel Copy stops the run.
        QTest::newRow("Yes") << quint32(kAnswerYes) << 2 << 0 << kExitFinished;
        QTest::newRow("No") << quint32(kAnswerNo) << 2 << 2 << kExitFinished;
        QTest::newRow("Yes for All") << quint32(kAnswerYesToAll) << 1 << 0 << kExitFinished;
        QTest::newRow("No for All") << quint32(kAnswerNoToAll) << 1 << 2 << kExitFinished;
        QTest::newRow("Cancel Copy") << quint32(kAnswerCancelCopy) << 1 << 2 << kExitStopped;
    }
    void anOrphanQuestionIsAnsweredByAClick() {
        QFETCH(quint32, button);
        QFETCH(int, questions);
        QFETCH(int, orphansLeft);
        QFETCH(int, exitCode);
        MakeTreeWithOrphans();
        QVERIFY(Start(OrphanRun()));
        int asked = 0;
        while (CallerOf(*run_).IsRunning() || OpenQuestion() != nullptr) {
            if (bvErrorDialog* question = OpenQuestion()) {
                QVERIFY(question->findChild<QLabel*>(QStringLiteral("questionText"))
                            ->text()
                            .startsWith(QStringLiteral("Delete orphan target file?")));
                QCOMPARE(question->windowTitle(), bvErrorDialog::Caption(1));
                // The window shows the file asked about, not a file or
                // folder it passed before.
                const QLabel* fileLine = window_->Dialog()->FileLine();
                // QTRY, because the file line may update after the question appears. It must name
                // an orphan, and the question must hold that name after a slash.
                QTRY_VERIFY2(fileLine->text().startsWith(QStringLiteral("orphan-")) &&
                                 question->findChild<QLabel*>(QStringLiteral("questionText"))
                                     ->text()
                                     .contains(QStringLiteral("/") + fileLine->text()),
                             qPrintable(fileLine->text()));
                // Escape answers nothing.
                QTest::keyClick(question, Qt::Key_Escape);
                // The dialog is still shown after Escape; asked counts only the clicked answers.
                QVERIFY(question->isVisible());
                ++asked;
                Click(question->Button(button));
                QTRY_VERIFY(OpenQuestion() != question);
            }
            QTest::qWait(20);
        }
        QCOMPARE(asked, questions);
        QCOMPARE(End().exitCode, exitCode);
        QCOMPARE(OrphansLeft(), orphansLeft);
        // more.txt is in the target exactly when the run finished, so after Cancel Copy it must be
        // missing.
        QCOMPARE(QFile::exists(work_ + QStringLiteral("/dst/src/sub/more.txt")),
                 exitCode == kExitFinished);
    }

    // A run past its deletion budget asks in the window, naming the counts:
    // Yes deletes the orphans, No keeps them and the rest is copied.
    void theDeletionBudgetIsAskedInTheWindow_data() {
        QTest::addColumn<quint32>("button");
        QTest::addColumn<int>("orphansLeft");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("Yes") << quint32(kAnswerYes) << 0 << kExitFinished;
        QTest::newRow("No") << quint32(kAnswerNo) << 2 << kExitDeletionsHeldBack;
    }
    void theDeletionBudgetIsAskedInTheWindow() {
        QFETCH(quint32, button);
        QFETCH(int, orphansLeft);
        QFETCH(int, exitCode);
        MakeTreeWithOrphans();
        QStringList arguments = OrphanRun();
        // Without -warn:d, the test expects the first open question to be the budget one. Two
        // orphans among two target files make 100%, which is over the 10% in the budget option.
        arguments.removeAll(QStringLiteral("-warn:d"));
        arguments.append(QStringLiteral("-delete-budget:10,2"));
        QVERIFY(Start(arguments));
        bvErrorDialog* question = nullptr;
        QTRY_VERIFY((question = OpenQuestion()) != nullptr);
        QVERIFY2(question->findChild<QLabel*>(QStringLiteral("questionText"))
                     ->text()
                     .startsWith(QStringLiteral("This run would delete 2 of the 2 files in the "
                                                "target (100%), more than its deletion budget "
                                                "of 10% allows.")),
                 qPrintable(question->findChild<QLabel*>(QStringLiteral("questionText"))->text()));
        Click(question->Button(button));
        // No holds the deletions back and the rest is still copied, so more.txt exists in both
        // rows. The exit code then tells the two answers apart.
        QCOMPARE(End().exitCode, exitCode);
        QCOMPARE(OrphansLeft(), orphansLeft);
        QVERIFY(QFile::exists(work_ + QStringLiteral("/dst/src/sub/more.txt")));
    }

    // A scrub in the window shows what it found as it reads, and asks
    // before it marks the damaged file for the next backup; only a Yes
    // marks it.
    void aScrubShowsItsFindingsAndAsksBeforeItMarks_data() {
        QTest::addColumn<quint32>("button");
        QTest::addColumn<bool>("marked");
        QTest::newRow("Yes") << quint32(kAnswerYes) << true;
        QTest::newRow("No") << quint32(kAnswerNo) << false;
    }
    void aScrubShowsItsFindingsAndAsksBeforeItMarks() {
        QFETCH(quint32, button);
        QFETCH(bool, marked);
        // A 100000-byte file to damage in its middle, and a small file left whole.
        WriteFile(work_ + QStringLiteral("/src/whole.txt"), "whole");
        WriteFile(work_ + QStringLiteral("/src/rotten.bin"), QByteArray(100000, 'r'));
        QVERIFY(Start({QStringLiteral("-s:%1/src/*.*").arg(work_),
                       QStringLiteral("-d:%1/dst").arg(work_), QStringLiteral("-name:r"),
                       QStringLiteral("-logname:%1/run.bul").arg(work_)}));
        // This first run only makes the backup; its window is deleted before the scrub starts.
        QCOMPARE(End().exitCode, kExitFinished);
        delete window_.data();
        // One byte changed as a failing disk would: size and times kept.
        const QString rotten = work_ + QStringLiteral("/dst/rotten.bin");
        // The copy's modification time before the damage. Marking is later detected as a time
        // earlier than this one.
        const QDateTime copied = QFileInfo(rotten).lastModified();
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(rotten).constData(), &before), 0);
        {
            QFile file(rotten);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Offset 50000 is inside the 100000 bytes, so writing one byte there leaves the size
            // unchanged.
            file.seek(50000);
            file.write("R");
        }
        // utimensat takes the access time, then the modification time. Restoring both from before
        // the write leaves size and times as they were, so the damage can only be found by reading
        // the contents.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(rotten).constData(), times, 0), 0);

        bvxBackupProfile profile;
        Parse(profile, {QStringLiteral("-scrub:%1/dst").arg(work_),
                        QStringLiteral("-logname:%1/run.bul").arg(work_)});
        // As the profile window starts it: a profile's run, not a command's.
        profile.startedFromCommandLine = false;
        profile.title = u"daily.bu";
        window_ = RunInProgressWindow(profile);
        QVERIFY(window_ != nullptr);
        run_ = window_->Dialog()->Run();
        QCOMPARE(window_->windowTitle(),
                 QStringLiteral("'daily.bu' Verification Progress Brevanolith"));
        QTRY_VERIFY_WITH_TIMEOUT(OpenQuestion() != nullptr, kRunTimeout);
        bvErrorDialog* question = OpenQuestion();
        QVERIFY2(question->findChild<QLabel*>(QStringLiteral("questionText"))
                     ->text()
                     .startsWith(QStringLiteral("Damaged backup files found: 1.")),
                 qPrintable(question->findChild<QLabel*>(QStringLiteral("questionText"))->text()));
        Click(question->Button(button));
        // The scrub ends with kExitScrubFoundProblems whichever answer was given.
        QCOMPARE(End().exitCode, kExitScrubFoundProblems);
        bvProgressDialog* dialog = window_->Dialog();
        QTRY_VERIFY(dialog->CloseButton()->isEnabled());
        QCOMPARE(dialog->Column(0)->text(),
                 QStringLiteral("\nWhole:\nDamaged:\nChanged:\nMissing:\nNot read:"));
        // One whole file and one damaged; the other rows are 0.
        QCOMPARE(dialog->Column(1)->text(), QStringLiteral("Files:\n1\n1\n0\n0\n0"));
        // Marked shows its count after an empty line: 1 after Yes, 0 after No.
        QCOMPARE(dialog->Column(4)->text(), QStringLiteral("Marked:\n\n%1").arg(marked ? 1 : 0));
        QCOMPARE(dialog->Bar()->value(), 100);
        // After Yes the file's modification time is earlier than the copy's. After No it is
        // unchanged, so the comparison is false.
        QCOMPARE(QFileInfo(rotten).lastModified() < copied, marked);
    }

    void cancelInTheMiddleOfALargeCopyStopsWithoutAPartialFile() {
        // Large enough that the copy is still going when the Yes arrives.
        const QString big = work_ + QStringLiteral("/src/big.bin");
        QDir().mkpath(work_ + QStringLiteral("/src"));
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 128 blocks of 8 << 20 bytes (8 MiB) make 1 GiB.
            const QByteArray block(8 << 20, 'x');
            for (int i = 0; i < 128; ++i) {
                QCOMPARE(file.write(block), block.size());
            }
        }
        QVERIFY(Start({QStringLiteral("-s:%1/src/*.*").arg(work_),
                       QStringLiteral("-d:%1/dst").arg(work_),
                       QStringLiteral("-logname:%1/run.bul").arg(work_)}));
        bvProgressDialog* dialog = window_->Dialog();
        QTRY_VERIFY_WITH_TIMEOUT(CallerOf(*run_).GetStatus().phase >= 12, kRunTimeout);
        QTRY_VERIFY(dialog->CancelButton()->isEnabled());
        Click(dialog->CancelButton());
        // Cancel opens a confirmation box first; the run stops only after its Yes.
        QMessageBox* box = CancelQuestion(window_);
        QVERIFY(box != nullptr);
        QCOMPARE(box->text(), QStringLiteral("Are you sure you want to cancel the copy?"));
        Click(qobject_cast<QPushButton*>(box->button(QMessageBox::Yes)));
        QCOMPARE(End().exitCode, kExitStopped);
        QTRY_VERIFY(dialog->CloseButton()->isEnabled());
        // After a stop the button reads Close, not Done.
        QCOMPARE(dialog->CloseButton()->text(), QStringLiteral("Close"));
        // Neither big.bin nor any other file is left in the target folder. On failure the leftover
        // names are printed.
        QVERIFY(!QFile::exists(work_ + QStringLiteral("/dst/src/big.bin")));
        const QStringList left = QDir(work_ + QStringLiteral("/dst/src")).entryList(QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u',')));
    }

    void closingWhileAQuestionIsOpenEndsTheRunCleanly() {
        MakeTreeWithOrphans();
        QVERIFY(Start(OrphanRun()));
        // Waits for the first orphan question, so the window is closed while that question is
        // open.
        QTRY_VERIFY_WITH_TIMEOUT(OpenQuestion() != nullptr, kRunTimeout);
        // No keeps both the window and the run.
        window_->close();
        QVERIFY(CancelQuestion(window_) != nullptr);
        Click(qobject_cast<QPushButton*>(CancelQuestion(window_)->button(QMessageBox::No)));
        // Gives the window time to act on No before checking that it is still shown and the run is
        // still going.
        QTest::qWait(100);
        QVERIFY(window_ && window_->isVisible());
        QVERIFY(CallerOf(*run_).IsRunning());
        // Yes closes the window; the question ends with it and the run stops.
        window_->close();
        // The box is looked up again for the second close, and its Yes is clicked.
        Click(qobject_cast<QPushButton*>(CancelQuestion(window_)->button(QMessageBox::Yes)));
        QTRY_VERIFY(window_.isNull());
        QCOMPARE(End().exitCode, kExitStopped);
        // The question was never answered, so both orphans remain.
        QCOMPARE(OrphansLeft(), 2);
        // No question dialog is left once the window is gone.
        QVERIFY(OpenQuestion() == nullptr);
    }

    void autoExitClosesTheWindowWhateverTheEnd_data() {
        QTest::addColumn<bool>("sourceThere");
        // With no source, the run fails; with -ignore:a it still needs no answer.
        QTest::newRow("finished") << true;
        QTest::newRow("failed") << false;
    }
    void autoExitClosesTheWindowWhateverTheEnd() {
        QFETCH(bool, sourceThere);
        if (sourceThere) {
            WriteFile(work_ + QStringLiteral("/src/a.txt"), "a");
        }
        QVERIFY(
            Start({QStringLiteral("-s:%1/src/*.*").arg(work_),
                   QStringLiteral("-d:%1/dst").arg(work_), QStringLiteral("-ops:x"),
                   // Nothing to answer: the failed run ends on its own.
                   QStringLiteral("-ignore:a"), QStringLiteral("-logname:%1/run.bul").arg(work_)}));
        // The window closes itself at the end whether the run finished or failed, so the test
        // waits for the QPointer to clear.
        QTRY_VERIFY_WITH_TIMEOUT(window_.isNull(), kRunTimeout);
        // The failed run's errors count as they would on the terminal.
        const bvRunEnd end = End();
        // ProcessExitStatus combines the exit code with the count of error entries. The expected
        // statuses match the "window, finished" and "window, failed" rows of
        // aCommandLineRunOnADesktop.
        QCOMPARE(ProcessExitStatus(static_cast<std::uint32_t>(end.exitCode), end.errorEntries),
                 sourceThere ? 0 : 11);
    }

    void aMinimizedRunStartsMinimizedAndComesBackAtItsEnd() {
        WriteFile(work_ + QStringLiteral("/src/a.txt"), "a");
        QVERIFY(Start({QStringLiteral("-s:%1/src/*.*").arg(work_),
                       QStringLiteral("-d:%1/dst").arg(work_), QStringLiteral("-run:min"),
                       QStringLiteral("-logname:%1/run.bul").arg(work_)}));
        // The window starts minimized and must be restored once the run reads Done.
        QVERIFY(window_->isMinimized());
        QTRY_COMPARE_WITH_TIMEOUT(window_->Dialog()->CloseButton()->text(), QStringLiteral("Done"),
                                  kRunTimeout);
        QVERIFY(!window_->isMinimized());
    }

    void theDetailsChoiceHoldsForTheNextWindow() {
        WriteFile(work_ + QStringLiteral("/src/a.txt"), "a");
        const QStringList run = {QStringLiteral("-s:%1/src/*.*").arg(work_),
                                 QStringLiteral("-d:%1/dst").arg(work_),
                                 QStringLiteral("-logname:%1/run.bul").arg(work_)};
        QVERIFY(Start(run));
        // The current choice is read first, so the test holds whichever way an earlier test left
        // it.
        const bool shown = window_->Dialog()->ShowsDetails();
        Click(window_->Dialog()->DetailsButton());
        QCOMPARE(window_->Dialog()->ShowsDetails(), !shown);
        QTRY_VERIFY_WITH_TIMEOUT(window_->Dialog()->CloseButton()->isEnabled(), kRunTimeout);
        window_->close();
        // Close deletes the window. The next window must show the flipped choice, and cleanup
        // waits for the second run.
        QTRY_VERIFY(window_.isNull());
        End();
        QVERIFY(Start(run));
        QCOMPARE(window_->Dialog()->ShowsDetails(), !shown);
    }

    // The program on a desktop: which face a command-line run shows, and the
    // process ends with the window, with the status the terminal would give.
    void aCommandLineRunOnADesktop_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("sourceThere");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("terminalSummary");
        // Each row gives extra options, whether a source exists, the process's exit status, and
        // whether the terminal summary with "Log file:" is printed, which only the console row
        // expects.
        QTest::newRow("window, finished") << QStringList{"-ops:x"} << true << 0 << false;
        // Finished, with errors logged.
        QTest::newRow("window, failed")
            << QStringList{"-ops:x", "-ignore:a"} << false << 11 << false;
        QTest::newRow("minimised window")
            << QStringList{"-ops:x", "-run:min"} << true << 0 << false;
        QTest::newRow("console") << QStringList{"-run:console"} << true << 0 << true;
        QTest::newRow("invisible") << QStringList{"-run:invisible"} << true << 0 << false;
    }
    void aCommandLineRunOnADesktop() {
        QFETCH(QStringList, options);
        QFETCH(bool, sourceThere);
        QFETCH(int, status);
        QFETCH(bool, terminalSummary);
        if (sourceThere) {
            WriteFile(work_ + QStringLiteral("/src/a.txt"), "a");
        }
        QProcess program;
        program.setProcessEnvironment(ProgramEnvironment(true));
        // The program is launched as its own process from the path in the macro, with the shared
        // arguments followed by the row's options.
        program.start(QStringLiteral(BREVANOLITH_EXECUTABLE),
                      QStringList{QStringLiteral("-s:%1/src/*.*").arg(work_),
                                  QStringLiteral("-d:%1/dst").arg(work_),
                                  QStringLiteral("-logname:%1/run.bul").arg(work_)} +
                          options);
        // Every row must end on its own within kRunTimeout with a normal exit, including the
        // minimised and invisible ones that no one closes.
        QVERIFY(program.waitForFinished(kRunTimeout));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        QCOMPARE(program.readAllStandardOutput().contains("Log file:"), terminalSummary);
        QCOMPARE(QFile::exists(work_ + QStringLiteral("/dst/src/a.txt")), sourceThere);
    }

    void aLoginIsAnsweredInThePasswordDialog_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void aLoginIsAnsweredInThePasswordDialog() {
        QFETCH(bool, ok);
        bvProgressWindow window;
        // The window lives on the stack, so deleting itself on close is turned off before the
        // close at the end.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        bvxBackupProfile profile;
        // The /nowhere paths are never run; Create only needs a profile.
        Parse(profile, {QStringLiteral("-s:/nowhere/*.*"), QStringLiteral("-d:/nowhere")});
        QVERIFY(window.Create(profile));
        bvxQuestion login;
        login.kind = bvxQuestion::Kind::Login;
        login.buttons = kAnswerLogin;
        // The stale user name and password must be replaced on OK and cleared on Cancel; the
        // checks after the answer read them back from login itself.
        login.resource = u"\\\\server\\share";
        login.userName = u"stale";
        login.password = u"stale";
        // The future is taken before the promise is moved into Ask, and start() marks it running.
        // The test then waits for the dialog to finish it.
        auto promise = std::make_shared<QPromise<std::uint32_t>>();
        QFuture<std::uint32_t> answer = promise->future();
        promise->start();
        window.Dialog()->Ask(login, std::move(promise));
        auto* dialog = window.findChild<bvPasswordDialog*>();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->PasswordField()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(dialog->UserField(), QStringLiteral("me"));
        QTest::keyClicks(dialog->PasswordField(), QStringLiteral("s3cret"));
        if (ok) {
            // accept and reject are called directly instead of clicking the buttons.
            dialog->accept();
        } else {
            dialog->reject();
        }
        QTRY_VERIFY(answer.isFinished());
        // OK answers 1 and Cancel answers 2.
        QCOMPARE(answer.result(), ok ? 1u : 2u);
        QCOMPARE(login.userName, ok ? std::u16string(u"me") : std::u16string());
        QCOMPARE(login.password, ok ? std::u16string(u"s3cret") : std::u16string());
        // Nothing of it is left in the dialog.
        QVERIFY(dialog->PasswordField()->text().isEmpty());
        window.close();
    }

    void theCurrentItemSplitsIntoTheTwoPathLines_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        // width limits the folder line in characters, as the last check shows. A text with no
        // separator is all file line; a path ending in a separator has an empty file line. A cut
        // name keeps 9 characters plus "..." to fill 12. "/home/.../cccc/dddd" is 19 characters,
        // within 20. With the prefix, the long last folder would need 28, so only that folder is
        // shown. "//server/share/.../cccc" is 23, within 24.
        QTest::newRow("file") << "/home/me/notes.txt" << 40 << "notes.txt"
                              << "/home/me";
        QTest::newRow("a hint without a separator")
            << "Try checking the log for more information." << 60
            << "Try checking the log for more information."
            << "";
        QTest::newRow("the root") << "/" << 40 << ""
                                  << "/";
        QTest::newRow("a file in the root") << "/vmlinuz" << 40 << "vmlinuz"
                                            << "/";
        QTest::newRow("a folder") << "/srv/data/" << 40 << ""
                                  << "/srv/data/";
        QTest::newRow("a long name is cut") << "/a/0123456789abcdefghij.txt" << 12 << "012345678..."
                                            << "/a";
        QTest::newRow("the middle folders give way")
            << "/home/me/aaaa/bbbb/cccc/dddd/f" << 20 << "f"
            << "/home/.../cccc/dddd";
        QTest::newRow("only the last folder fits")
            << "/home/me/aaaa/bbbb/a-very-long-folder/f" << 20 << "f"
            << "a-very-long-folder";
        QTest::newRow("a share keeps its server and name")
            << "//server/share/aaaa/bbbb/cccc/f" << 24 << "f"
            << "//server/share/.../cccc";
    }
    void theCurrentItemSplitsIntoTheTwoPathLines() {
        QFETCH(QString, item);
        QFETCH(int, width);
        QFETCH(QString, file);
        QFETCH(QString, folder);
        const bvPathLines lines = SplitCurrentItem(item, width);
        QCOMPARE(lines.file, file);
        QCOMPARE(lines.folder, folder);
        QVERIFY(lines.folder.size() <= width);
    }

    // Whatever a run writes into it, the window keeps its size, so it never
    // jumps, and a minimised one is not brought back by its window manager;
    // each line is cut to its room, a path in its middle.
    void theWindowKeepsItsSizeWhateverItShows() {
        bvxBackupProfile profile;
        Parse(profile,
              {QStringLiteral("-s:%1/src/*.*").arg(work_), QStringLiteral("-d:%1/dst").arg(work_)});
        // Created with new and held in window_, so cleanup deletes it. The window must be exposed
        // before its size is read, so the baseline is final.
        auto* window = new bvProgressWindow;
        window_ = window;
        QVERIFY(window->Create(profile));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        bvProgressDialog* dialog = window->Dialog();
        // This is the baseline for every later size check.
        const QSize size = window->size();
        // What it showed before it had its size is shown whole once it has.
        QCOMPARE(dialog->StatusLine()->text(),
                 QStringLiteral("The Brevanolith engine hasn't been started yet."));
        // Layouts answer a change of their contents in posted requests, from
        // the label up to the window.
        auto settle = [] {
            for (int level = 0; level < 4; ++level) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            }
        };

        // Thirty long folders make the path far wider than the window. The last suffix is 'a' + 29
        // % 26 = 'd', which the folder line must end with. A 300-character name follows.
        std::u16string deep = u"C:\\home\\me";
        for (int i = 0; i < 30; ++i) {
            deep +=
                u"\\a-folder-with-a-rather-long-name-" + std::u16string(1, char16_t(u'a' + i % 26));
        }
        bvxEngineStatus status;
        status.SetPhase(14);
        status.currentItem = deep + u"\\" + std::u16string(300, u'W') + u".txt";
        // Large counts make the figure lines as long as they can get.
        status.newTotal = {987654321, 9876543210987LL};
        status.newCopied = {987654320, 9876543210986LL};
        // Terabytes a second for a second, as the copy's timer tells it.
        static std::uint32_t tick = 1000;
        bvxElapsedTimer::SetTickSource([] { return tick; });
        status.copyTimer.Start();
        tick += 1000;
        status.copyTimer.Stop();
        bvxElapsedTimer::SetTickSource(nullptr);
        dialog->ShowStatus(status);
        settle();
        QCOMPARE(window->size(), size);
        // The figures show whole, two to a row.
        for (QLabel* line : {dialog->TimeLine(), dialog->AmountLine(), dialog->RateLine(),
                             dialog->DataTotalLine()}) {
            // Each figure must show whole, with no "..." cut and no wider than its label.
            QVERIFY2(!line->text().isEmpty() && !line->text().contains(QStringLiteral("...")) &&
                         line->fontMetrics().horizontalAdvance(line->text()) <= line->width(),
                     qPrintable(line->text()));
        }
        QVERIFY2(
            dialog->RateLine()->text().endsWith(QStringLiteral(" T bytes per second, average")),
            qPrintable(dialog->RateLine()->text()));
        QVERIFY2(dialog->FolderLine()->text().contains(QStringLiteral("/...")),
                 qPrintable(dialog->FolderLine()->text()));
        QVERIFY(dialog->FolderLine()->text().startsWith(QStringLiteral("/home")));
        QVERIFY(dialog->FolderLine()->text().endsWith(QStringLiteral("long-name-d")));
        // The file, folder and status lines are cut to fit their labels.
        for (QLabel* line : {dialog->FileLine(), dialog->FolderLine(), dialog->StatusLine()}) {
            QVERIFY2(line->fontMetrics().horizontalAdvance(line->text()) <= line->width(),
                     qPrintable(line->text()));
        }

        status.SetPhase(20);
        status.errorText =
            u"Couldn't open the source file (5):  Access is denied. " + std::u16string(400, u'x');
        dialog->ShowStatus(status);
        settle();
        QCOMPARE(window->size(), size);
        // The error text takes the file line's place and is also cut to its width.
        QVERIFY(dialog->FileLine()->text().startsWith(QStringLiteral("Couldn't open")));
        for (QLabel* line : {dialog->FileLine(), dialog->FolderLine()}) {
            QVERIFY2(line->fontMetrics().horizontalAdvance(line->text()) <= line->width(),
                     qPrintable(line->text()));
        }

        // Only the counter table changes the height.
        const bool shown = dialog->ShowsDetails();
        // Toggling the details changes only the height, and toggling back restores the baseline
        // size.
        window->SetDetails(!shown);
        QCOMPARE(window->width(), size.width());
        QVERIFY(window->height() != size.height());
        window->SetDetails(shown);
        QCOMPARE(window->size(), size);
    }

    // The running sign turns; it never shows a stop or an error sign while
    // nothing is wrong.
    void theRunningSignIsNoErrorSign() {
        QWidget frame;
        bvProgressDialog dialog(&frame);
        QStyle* style = dialog.style();
        // Reference images of the style's stop and critical icons at 24 by 24 pixels.
        const QImage stop = style->standardIcon(QStyle::SP_BrowserStop).pixmap(24, 24).toImage();
        const QImage error =
            style->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(24, 24).toImage();
        QSet<QByteArray> frames;
        // Nine refreshes. Each frame is compared as an image against both signs and collected by
        // its raw bytes. Exactly two distinct frames mean the sign alternates between two
        // pictures.
        for (int tick = 0; tick < 9; ++tick) {
            dialog.Refresh();
            const QImage shown = dialog.StatusIcon()->pixmap().toImage();
            QVERIFY(shown != stop && shown != error);
            frames.insert(QByteArray(reinterpret_cast<const char*>(shown.constBits()),
                                     static_cast<qsizetype>(shown.sizeInBytes())));
        }
        QCOMPARE(frames.size(), 2);
    }

    void cancelCopyAloneTakesTheFirstRow() {
        QWidget owner;
        // Only OK and Cancel Copy are offered, so Cancel Copy shares OK's row and there is no
        // Cancel button.
        bvErrorDialog dialog(&owner, 0, kAnswerOk | kAnswerCancelCopy, 2, QStringLiteral("x"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.Button(kAnswerCancelCopy)->y(), dialog.Button(kAnswerOk)->y());
        QVERIFY(dialog.Button(kAnswerCancel) == nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Error - Brevanolith"));
        // Neither Escape nor the close command ends it; the answer of a
        // dialog ended otherwise is OK when Cancel is not offered.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        QVERIFY(dialog.isVisible());
        // Escape and close both leave the dialog shown, and with no Cancel offered its answer is
        // OK.
        QCOMPARE(dialog.Answer(), kAnswerOk);

        // With the Yes/No/all buttons, Cancel Copy moves to a row below Yes.
        bvErrorDialog both(&owner, 0, kButtonsYesNoAll, 1, QStringLiteral("x"));
        both.show();
        QVERIFY(QTest::qWaitForWindowExposed(&both));
        QVERIFY(both.Button(kAnswerCancelCopy)->y() > both.Button(kAnswerYes)->y());
    }
};

// QTEST_MAIN builds main around a QApplication, which the widgets need. The moc include supplies
// the Q_OBJECT code of this test class.
QTEST_MAIN(ProgressWindowTest)
#include "progress_window_test.moc"
