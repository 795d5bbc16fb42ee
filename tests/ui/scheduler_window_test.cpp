// The scheduler window: its rows without tasks, the question about the cron
// service, the task dialog's schedules, and tasks created, renamed and
// deleted through the window in the real crontab (put back afterwards).
#include "platform/scheduler/task_scheduler.h"
#include "tools/scheduled_tasks.h"
#include "ui/main_frame.h"
#include "ui/scheduler_window.h"
#include "ui/task_dialog.h"
#include "ui_test_support.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimeEdit>
#include <QToolBar>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using platform::ErrorCode;
using platform::TaskTrigger;
using platform::TaskTriggerKind;

namespace {

// Each Show is kept as "title | text", so the tests can compare whole messages or their starts.
struct RecordedMessages : bvSchedulerMessages {
    void Show(std::u16string_view title, std::u16string_view text, Icon) override {
        shown.push_back(QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size())) +
                        QStringLiteral(" | ") +
                        QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    }
    // Every yes/no question gets no as its answer.
    bool AskYesNo(std::u16string_view, std::u16string_view) override { return false; }
    QStringList shown;
};

// Every call returns missing. Only when missing is 0 do SetAutoStart and Start turn their flags
// on; any other code leaves the flags off. Each Start is counted, whatever it returns.
struct FakeService : bvScheduleService {
    ErrorCode QueryAutoStart(bool& a) override {
        a = automatic;
        return missing;
    }
    ErrorCode SetAutoStart() override {
        automatic = missing == 0;
        return missing;
    }
    ErrorCode QueryRunning(bool& r) override {
        r = running;
        return missing;
    }
    ErrorCode Start() override {
        running = missing == 0;
        ++starts;
        return missing;
    }
    bool automatic = true;
    bool running = true;
    ErrorCode missing = 0; // 1060: no cron daemon installed
    int starts = 0;
};

// Reads the display text of one cell of the scheduler's list model, through the frame's view.
QString Cell(bvSchedulerFrame& frame, int row, int column) {
    bvReportViewModel& model = frame.view().List().Model();
    return model.data(model.index(row, column)).toString();
}

// QTRY_COMPARE runs the event loop until this status text appears or the timeout ends, so rows are
// read only after a refresh.
void WaitForRefresh(bvSchedulerFrame& frame) {
    QTRY_COMPARE(frame.statusBar()->currentMessage(), QStringLiteral("Task list refreshed."));
}

// Closing the write channel ends crontab's standard input, which the "-" form reads in full. The
// call waits up to 30 seconds and returns standard output only.
QString RunCrontab(const QStringList& arguments, const QByteArray& input = {},
                   int* status = nullptr) {
    QProcess crontab;
    crontab.start(QStringLiteral("crontab"), arguments);
    crontab.write(input);
    crontab.closeWriteChannel();
    crontab.waitForFinished(30000);
    if (status != nullptr) {
        *status = crontab.exitStatus() == QProcess::NormalExit ? crontab.exitCode() : -1;
    }
    return QString::fromUtf8(crontab.readAllStandardOutput());
}

// Root's crontab is one per machine: the cron test of the command line and
// this one take turns, and whatever happens the crontab is put back.
class RealCrontabGuard {
public:
    // flock blocks until any other holder of the same lock file lets go, so the two crontab tests
    // never overlap. After that, the current crontab is saved, and had_ records whether "crontab
    // -l" succeeded.
    RealCrontabGuard() {
        lock_ = ::open("/tmp/brevanolith-cron-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // If the lock file can't be opened, the guard goes on without a lock.
        if (lock_ >= 0) {
            ::flock(lock_, LOCK_EX);
        }
        int status = 0;
        saved_ = RunCrontab({QStringLiteral("-l")}, {}, &status);
        had_ = status == 0;
    }
    // A saved crontab is written back through "-", and one that never existed is removed with
    // "-r". Only then is the lock released, by closing its descriptor, so the other test finds the
    // crontab already restored.
    ~RealCrontabGuard() {
        if (had_) {
            RunCrontab({QStringLiteral("-")}, saved_.toUtf8());
        } else {
            RunCrontab({QStringLiteral("-r")});
        }
        if (lock_ >= 0) {
            ::close(lock_);
        }
    }
    const QString& Saved() const { return saved_; }

private:
    int lock_ = -1;
    bool had_ = false;
    QString saved_;
};

// A crontab program over a file of the test's own, so that no test but the
// one meant for it touches the real crontab.
class FakeCrontab {
public:
    // The script keeps its table in crontab.txt next to itself. "-l" prints it, or fails with
    // status 1 when there is none. "-" replaces it from standard input, and any other argument
    // exits 2. The environment variable set here points the program at this script.
    explicit FakeCrontab(const QString& folder) {
        QDir().mkpath(folder);
        const QString program = folder + QStringLiteral("/crontab-program");
        QFile script(program);
        script.open(QIODevice::WriteOnly);
        script.write(
            "#!/bin/sh\nf=\"$(dirname \"$0\")/crontab.txt\"\n"
            "case \"$1\" in\n"
            "-l) [ -f \"$f\" ] && exec cat \"$f\"; echo \"no crontab for me\" >&2; exit 1;;\n"
            "-) cat > \"$f\";;\n"
            "*) exit 2;;\n"
            "esac\n");
        script.close();
        // The owner's execute bit is needed for the script to be run directly.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("BREVANOLITH_CRONTAB", program.toUtf8());
    }
    // Unsetting the variable keeps later tests from reaching this script after its folder's test
    // ends.
    ~FakeCrontab() { qunsetenv("BREVANOLITH_CRONTAB"); }
};

// Every trigger gets the same start date, so a trigger built from a dialog's controls can match
// one built here. weekDays defaults to none and monthDay to the 1st.
TaskTrigger Trigger(TaskTriggerKind kind, int hour, int minute, std::uint32_t days = 0,
                    int monthDay = 1) {
    TaskTrigger trigger;
    trigger.kind = kind;
    trigger.year = 2027;
    trigger.month = 2;
    trigger.day = 28;
    trigger.hour = hour;
    trigger.minute = minute;
    trigger.weekDays = days;
    trigger.monthDay = monthDay;
    return trigger;
}

} // namespace

// Needed for QTest::addColumn<TaskTrigger> and QFETCH to carry triggers as test data.
Q_DECLARE_METATYPE(platform::TaskTrigger)

class SchedulerWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

    // Each name gets its own folder of task files under the temporary home, so tests don't see
    // each other's tasks.
    platform::TaskFolder Folder(const QString& name) const {
        return platform::TaskFolder(ProgramPath(home_.filePath(name)));
    }

private slots:
    // Settings go to the temporary home, and a crontab override left in the environment is
    // cleared, so it can't reach the tests.
    void initTestCase() {
        UseSettingsHome(home_);
        qunsetenv("BREVANOLITH_CRONTAB");
    }
    // Frames are created with new and never deleted by the tests. Closing every window after each
    // test function cleans them up.
    void cleanup() { CloseAllWindows(); }

    // box is the expected start of the one message shown; an empty box means no message at all.
    void withoutTasksAGreyNoteTellsWhy_data() {
        QTest::addColumn<int>("missing");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("box");
        QTest::newRow("connected") << 0 << QStringLiteral("< No scheduled items. >") << QString();
        QTest::newRow("no cron daemon")
            << 1060 << QStringLiteral("< The scheduler is not available. >")
            << QStringLiteral("Brevanolith - Error | Can't start the scheduler service (1060). ");
    }
    void withoutTasksAGreyNoteTellsWhy() {
        QFETCH(int, missing);
        QFETCH(QString, row);
        QFETCH(QString, box);
        FakeService service;
        service.missing = static_cast<ErrorCode>(missing);
        RecordedMessages messages;
        // The data tag names the folder, so each data row starts with no tasks.
        auto* frame = new bvSchedulerFrame(&service, &messages, Folder(QTest::currentDataTag()));
        QAbstractItemModelTester tester(&frame->view().List().Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        frame->show();
        WaitForRefresh(*frame);
        QCOMPARE(frame->view().List().Model().rowCount(), 0);
        QCOMPARE(frame->view().List().EmptyNote().text, row);
        QCOMPARE(frame->view().List().EmptyNote().column, 0);
        // 0x444444 is the grey of the note.
        QCOMPARE(frame->view().List().EmptyNote().colour, 0x444444u);
        if (box.isEmpty()) {
            QVERIFY(messages.shown.isEmpty());
        } else {
            QCOMPARE(messages.shown.size(), 1);
            // Only the start is compared, since the message may go on. QVERIFY2 prints the whole
            // message on failure.
            QVERIFY2(messages.shown[0].startsWith(box), qPrintable(messages.shown[0]));
        }
        // No profile window: the Add items name none and are disabled.
        QAction* addBackup = frame->command(33176);
        QCOMPARE(addBackup->text(), QStringLiteral("Add '< Unnamed >' for &Backup"));
        QVERIFY(!addBackup->isEnabled());
        QVERIFY(!frame->command(57642)->isEnabled()); // Select All: no task to select
        // Nothing to act on in the grey note.
        frame->view().List().selectAll();
        QVERIFY(!frame->command(57632)->isEnabled());
    }

    void theCronServiceIsOfferedAutomaticStart() {
        FakeService service;
        service.automatic = false;
        service.running = false;
        // With no message sink, the frame asks through a real message box, which the timer below
        // answers.
        auto* frame = new bvSchedulerFrame(&service, nullptr, Folder(QStringLiteral("offer")));
        frame->show();
        QString asked;
        // Every 20 ms the timer looks for an active modal message box, records its title and text,
        // and clicks Yes. It runs until the test ends.
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = box->windowTitle() + QStringLiteral(" | ") + box->text();
                box->button(QMessageBox::Yes)->click();
            }
        });
        answer.start(20);
        WaitForRefresh(*frame);
        QVERIFY2(asked.startsWith(QStringLiteral(
                     "Auto-start scheduler service? | The scheduling service is not set to start "
                     "up automatically")),
                 qPrintable(asked));
        // The Yes answer led to SetAutoStart and to exactly one Start, after which the document
        // counts as connected.
        QVERIFY(service.automatic);
        QCOMPARE(service.starts, 1);
        QVERIFY(frame->document().IsConnected());
        QCOMPARE(frame->view().List().Model().rowCount(), 0);
        QCOMPARE(frame->view().List().EmptyNote().text, QStringLiteral("< No scheduled items. >"));
    }

    void theTaskDialogShowsAndEditsEachSchedule_data() {
        QTest::addColumn<TaskTrigger>("trigger");
        QTest::addColumn<bool>("enabled");
        // Bits 1 and 4 are set. Bit 0 is the day of the "weekly on sunday" row.
        constexpr std::uint32_t kMonThu = (1u << 1) | (1u << 4);
        QTest::newRow("once") << Trigger(TaskTriggerKind::Once, 7, 45) << true;
        QTest::newRow("daily") << Trigger(TaskTriggerKind::Daily, 21, 30) << true;
        QTest::newRow("weekly") << Trigger(TaskTriggerKind::Weekly, 3, 5, kMonThu) << true;
        QTest::newRow("weekly on sunday") << Trigger(TaskTriggerKind::Weekly, 0, 0, 1u) << true;
        // 31 exercises the highest day of a month.
        QTest::newRow("monthly") << Trigger(TaskTriggerKind::Monthly, 23, 59, 0, 31) << true;
        QTest::newRow("at start-up") << Trigger(TaskTriggerKind::AtSystemStart, 0, 0) << true;
        QTest::newRow("at log-on, disabled") << Trigger(TaskTriggerKind::AtLogon, 0, 0) << false;
    }
    void theTaskDialogShowsAndEditsEachSchedule() {
        QFETCH(TaskTrigger, trigger);
        QFETCH(bool, enabled);
        // Two tasks count as equal when their task file texts match, so the round trips below are
        // checked field for field.
        const auto fileForm = [](const platform::ScheduledTask& task) {
            return QString::fromStdString(platform::TaskFileText(task));
        };
        platform::ScheduledTask task;
        task.id = "0123456789abcdef";
        task.application = u"C:\\usr\\bin\\brevanolith";
        task.parameters = u"-b \"C:\\home\\me\\nightly.bu\"";
        task.triggers = {trigger};
        task.enabled = enabled;

        // Shown: the controls hold the schedule, and it comes back unchanged.
        bvTaskDialog shown(QStringLiteral("Nightly"), task, bvTaskDialog::SchedulePage);
        // SchedulePage opens on page 1.
        QCOMPARE(shown.CurrentPage(), 1);
        QCOMPARE(shown.findChild<QCheckBox*>(QStringLiteral("enabled"))->isChecked(), enabled);
        QCOMPARE(shown.findChild<QLineEdit*>(QStringLiteral("parameters"))->text(),
                 QStringLiteral("-b \"C:\\home\\me\\nightly.bu\""));
        QVERIFY(shown.findChild<QLineEdit*>(QStringLiteral("application"))->isReadOnly());
        // Merely showing a task must not change it.
        QCOMPARE(fileForm(shown.Task()), fileForm(task));

        // Edited: a task without a schedule gets this one through the controls.
        platform::ScheduledTask bare = task;
        // A bare task is rebuilt here: no triggers, and enabled turned on, so the controls must
        // set both back.
        bare.triggers.clear();
        bare.enabled = true;
        bvTaskDialog edited(QStringLiteral("Nightly"), bare, bvTaskDialog::TaskPage);
        QCOMPARE(edited.CurrentPage(), 0);
        // A task without a schedule is given one default trigger to edit.
        QCOMPARE(edited.TriggerCount(), 1);
        auto* kind = edited.findChild<QComboBox*>(QStringLiteral("scheduleKind"));
        // kinds follows the combo box's order, and kindTexts follows the enum's order. For
        // example, Weekly picks kindTexts[2], "Weekly", which is at index 1 of the combo box.
        const QStringList kinds = {"Daily",   "Weekly", "Monthly", "Once", "At System Startup",
                                   "At Logon"};
        const QString kindTexts[] = {"Once",    "Daily", "Weekly", "Monthly", "At System Startup",
                                     "At Logon"};
        kind->setCurrentIndex(kinds.indexOf(kindTexts[static_cast<int>(trigger.kind)]));
        edited.findChild<QTimeEdit*>(QStringLiteral("startTime"))
            ->setTime(QTime(trigger.hour, trigger.minute));
        edited.findChild<QDateEdit*>(QStringLiteral("startDate"))
            ->setDate(QDate(trigger.year, trigger.month, trigger.day));
        // The days wanted first: the last day of a week is never taken away.
        for (const bool wanted : {true, false}) {
            for (int day = 0; day < 7; ++day) {
                // The first pass checks the wanted days and the second clears the rest. For Sunday
                // alone, day 0 is checked before days 1 to 6 are cleared.
                if (((trigger.weekDays & (1u << day)) != 0) == wanted) {
                    edited.findChild<QCheckBox*>(QStringLiteral("weekDay%1").arg(day))
                        ->setChecked(wanted);
                }
            }
        }
        // The month day is set for every kind, so kinds that don't use it must still come back
        // unchanged.
        edited.findChild<QSpinBox*>(QStringLiteral("monthDay"))->setValue(trigger.monthDay);
        edited.findChild<QCheckBox*>(QStringLiteral("enabled"))->setChecked(enabled);
        QCOMPARE(fileForm(edited.Task()), fileForm(task));
    }

    void aTaskDialogKeepsSeveralSchedules() {
        platform::ScheduledTask task;
        task.id = "0123456789abcdef";
        task.triggers = {Trigger(TaskTriggerKind::Daily, 21, 0),
                         Trigger(TaskTriggerKind::AtSystemStart, 0, 0)};
        bvTaskDialog dialog(QStringLiteral("Two"), task, 7); // past the last page: the last
        QCOMPARE(dialog.CurrentPage(), 1);
        // Removing trigger 0 drops the Daily one and leaves AtSystemStart. The trigger added after
        // it comes out as Daily.
        dialog.SelectTrigger(0);
        dialog.RemoveTrigger();
        QCOMPARE(dialog.Task().triggers.size(), 1u);
        QCOMPARE(dialog.Task().triggers[0].kind, TaskTriggerKind::AtSystemStart);
        dialog.AddTrigger();
        QCOMPARE(dialog.Task().triggers.size(), 2u);
        QCOMPARE(dialog.Task().triggers[1].kind, TaskTriggerKind::Daily);
    }

    // A task whose profile is gone can only fail: its dialog says so; one
    // whose profile is there says nothing of it.
    void aTaskDialogWarnsOfAMissingProfile() {
        const QString there = home_.filePath(QStringLiteral("there.bu"));
        // An empty file is enough for the profile to count as there.
        QFile file(there);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        platform::ScheduledTask task;
        task.id = "0123456789abcdef";
        for (const QString& name : {QStringLiteral("gone.bu"), QStringLiteral("there.bu")}) {
            const std::u16string path = ProgramPath(home_.filePath(name));
            // The profile is passed as the quoted argument after -b, as the task dialog reads it.
            task.parameters = u"-b \"" + path + u"\"";
            bvTaskDialog dialog(QStringLiteral("Nightly"), task, bvTaskDialog::TaskPage);
            // Looked up by object name. With the profile present, the label isn't created at all.
            auto* warning = dialog.findChild<QLabel*>(QStringLiteral("missingProfile"));
            if (name == QStringLiteral("gone.bu")) {
                QVERIFY(warning != nullptr);
                QVERIFY(warning->text().contains(QStringLiteral("A task for it could only fail.")));
            } else {
                QVERIFY(warning == nullptr);
            }
        }
    }

    void theProfileWindowsScheduleCommandOpensOneSchedulerWindow() {
        // A crontab program of the test's own: nothing to start or ask.
        FakeCrontab crontab(home_.filePath(QStringLiteral("command")));
        auto profile = std::make_unique<bvxBackupProfile>();
        profile->newDocument();
        // The & in the file name shows up as && in the action texts below, which makes a literal
        // ampersand rather than a mnemonic.
        profile->pathName = ProgramPath(home_.filePath(QStringLiteral("week & end.bu")));
        auto* profileWindow = new bvMainFrame(std::move(profile));
        profileWindow->show();
        QAction* schedule = profileWindow->command(32786);
        QVERIFY(schedule != nullptr);
        QCOMPARE(schedule->text(), QStringLiteral("&Schedule..."));
        schedule->trigger();
        bvSchedulerFrame* scheduler = SchedulerWindow();
        QVERIFY(scheduler != nullptr);
        WaitForRefresh(*scheduler);
        schedule->trigger();
        // A second Schedule command brings back the same scheduler window rather than a new one.
        QCOMPARE(SchedulerWindow(), scheduler);
        QAction* addBackup = scheduler->command(33176);
        QCOMPARE(addBackup->text(), QStringLiteral("Add 'week && end.bu' for &Backup"));
        QVERIFY(addBackup->isEnabled());
        QCOMPARE(scheduler->command(33203)->text(),
                 QStringLiteral("Add 'week && end.bu' for &Restore"));
        // The tool bar's item reads what it would do.
        QCOMPARE(scheduler->command(33213)->text(), QStringLiteral("Hide &Tool Bar"));
        scheduler->command(33213)->trigger();
        QVERIFY(scheduler->toolBar().isHidden());
        // Once the tool bar is hidden, the text offers to show it again and names its shortcut.
        QCOMPARE(scheduler->command(33213)->text(), QStringLiteral("Show &Tool Bar\tCtrl + T"));
    }

    void sortingSelectingAndTheContextMenu() {
        FakeCrontab crontab(home_.filePath(QStringLiteral("sorting")));
        FakeService service;
        RecordedMessages messages;
        auto* frame = new bvSchedulerFrame(&service, &messages, Folder(QStringLiteral("sorting")));
        frame->show();
        WaitForRefresh(*frame);
        for (const char16_t* base : {u"beta", u"Alpha", u"gamma"}) {
            // Each base name gets " 1" appended in the list. The tasks appear only after command
            // 33190, sorted ascending by name.
            QVERIFY(frame->document().CreateProfileTask(u"C:\\usr\\bin\\x.exe", u"-b", base, {}));
        }
        frame->command(33190)->trigger();
        bvReportViewControl& list = frame->view().List();
        QCOMPARE(list.Model().rowCount(), 3);
        QCOMPARE(Cell(*frame, 0, 0), QStringLiteral("Alpha 1"));
        // Column 1 reads the application's file name followed by its parameters.
        QCOMPARE(Cell(*frame, 0, 1), QStringLiteral("x.exe -b"));
        QCOMPARE(Cell(*frame, 2, 0), QStringLiteral("gamma 1"));

        // A second click on the name sorts the other way; the selection stays.
        frame->view().SelectTask(u"Alpha 1");
        // Column 0 is already sorted ascending, so this click reverses it: gamma, beta, Alpha.
        // Alpha moves from row 0 to row 2 and stays selected.
        list.horizontalHeader()->sectionClicked(0);
        QCOMPARE(Cell(*frame, 0, 0), QStringLiteral("gamma 1"));
        QCOMPARE(list.SelectedRows(), std::vector<int>{2});

        // A right click on a task selects only it and offers Properties first.
        list.selectAll();
        const QPoint at = list.visualRect(list.Model().index(1, 0)).center();
        // The signal is emitted directly at the centre of row 1's first cell. Everything else
        // selected beforehand is dropped.
        emit list.customContextMenuRequested(at);
        QCOMPARE(list.SelectedRows(), std::vector<int>{1});
        QMenu* menu = frame->contextMenu();
        // The menu opens through the event loop, so visibility is polled.
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menu->defaultAction()->text(), QStringLiteral("P&roperties\tAlt + Enter"));
        menu->close();

        QVERIFY(frame->command(57642)->isEnabled());
        // Select All takes all three rows. Command 57632 then removes every task without a
        // message, and the empty note comes back.
        frame->command(57642)->trigger();
        QCOMPARE(list.SelectedRows().size(), 3u);
        frame->command(57632)->trigger();
        QCOMPARE(frame->view().List().Model().rowCount(), 0);
        QCOMPARE(frame->view().List().EmptyNote().text, QStringLiteral("< No scheduled items. >"));
        QCOMPARE(messages.shown, QStringList());
    }

    void aDisabledTaskSaysSoInItsSchedule() {
        FakeCrontab crontab(home_.filePath(QStringLiteral("disabled")));
        FakeService service;
        RecordedMessages messages;
        auto* frame = new bvSchedulerFrame(&service, &messages, Folder(QStringLiteral("disabled")));
        frame->show();
        WaitForRefresh(*frame);
        const TaskTrigger nightly = Trigger(TaskTriggerKind::Daily, 21, 0);
        for (const char16_t* base : {u"off", u"on"}) {
            QVERIFY(frame->document().CreateProfileTask(u"C:\\usr\\bin\\x.exe", u"-b", base,
                                                        {nightly}));
        }
        platform::ScheduledTask task;
        // Load and Save return 0 on success. The task is disabled in its file, behind the window's
        // back, before command 33190 is triggered.
        QCOMPARE(Folder(QStringLiteral("disabled")).Load(u"off 1", task), 0);
        task.enabled = false;
        QCOMPARE(Folder(QStringLiteral("disabled")).Save(u"off 1", task), 0);
        frame->command(33190)->trigger();
        const QString daily = QString::fromStdU16String(platform::TaskTriggerText(nightly));
        // The row order of the two tasks isn't assumed; the disabled one is found by its name.
        const int off = Cell(*frame, 0, 0) == QStringLiteral("off 1") ? 0 : 1;
        QCOMPARE(Cell(*frame, off, 2), daily + QStringLiteral(" (disabled)"));
        QCOMPARE(Cell(*frame, 1 - off, 2), daily);
        bvReportViewModel& model = frame->view().List().Model();
        // The disabled task's schedule is also drawn in another colour.
        QCOMPARE_NE(model.data(model.index(off, 2), Qt::ForegroundRole),
                    model.data(model.index(1 - off, 2), Qt::ForegroundRole));
    }

    void addProfileRemembersTheChoice() {
        FakeCrontab crontab(home_.filePath(QStringLiteral("choice")));
        const QString last = home_.filePath(QStringLiteral("last.bu"));
        const QString chosen = home_.filePath(QStringLiteral("chosen.bu"));
        // Each file is created empty and closed when its QFile goes out of scope.
        for (const QString& path : {last, chosen}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Mode 0 has the chooser start with restore checked; choosing backup stores mode 1.
        thePreferences().schedulerLastPath = ProgramPath(last);
        thePreferences().schedulerLastMode = 0;
        FakeService service;
        RecordedMessages messages;
        auto* frame = new bvSchedulerFrame(&service, &messages, Folder(QStringLiteral("choice")));
        frame->show();
        WaitForRefresh(*frame);

        frame->command(33205)->trigger();
        QFileDialog* chooser = frame->profileChooser();
        QVERIFY(chooser != nullptr);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Choose a profile to schedule:"));
        QCOMPARE(chooser->selectedFiles(), QStringList{last});
        auto* forBackup = chooser->findChild<QRadioButton*>(QStringLiteral("forBackup"));
        auto* forRestore = chooser->findChild<QRadioButton*>(QStringLiteral("forRestore"));
        QCOMPARE(forBackup->text(), QStringLiteral("Schedule profile for &backup."));
        QVERIFY(forRestore->isChecked());
        forBackup->setChecked(true);
        chooser->selectFile(chosen);
        static_cast<QDialog*>(chooser)->accept();

        // Accepting the chooser opens a task dialog. Rejecting that dialog still leaves the task
        // created, named after the mode and the file.
        QTRY_VERIFY(frame->taskDialog() != nullptr);
        frame->taskDialog()->reject();
        QTRY_VERIFY(frame->taskDialog() == nullptr);
        QCOMPARE(Cell(*frame, 0, 0), QStringLiteral("Brevanolith Backup chosen.bu 1"));
        QVERIFY(Cell(*frame, 0, 1)
                    .endsWith(QStringLiteral(" -b \"%1\"")
                                  .arg(QString::fromStdU16String(ProgramPath(chosen)))));
        QCOMPARE(thePreferences().schedulerLastPath, ProgramPath(chosen));
        QCOMPARE(thePreferences().schedulerLastMode, 1);
    }

    void tasksAreCreatedRenamedAndDeletedInTheRealCrontab() {
        // The test needs a crontab program on the PATH.
        if (QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty()) {
            QSKIP("crontab is missing: run scripts/install-deps.sh");
        }
        // Without the override, the window talks to the real crontab.
        qunsetenv("BREVANOLITH_CRONTAB");
        // The guard lives to the end of the test function, so the crontab is restored even when a
        // check returns early.
        RealCrontabGuard guard;
        // The user's own lines, which must come through untouched.
        const QString userLines = guard.Saved() + QStringLiteral("# a line of the user's own\n"
                                                                 "17 3 31 2 * /usr/bin/true\n");
        int status = -1;
        RunCrontab({QStringLiteral("-")}, userLines.toUtf8(), &status);
        QCOMPARE(status, 0);

        auto profile = std::make_unique<bvxBackupProfile>();
        profile->newDocument();
        const std::u16string profilePath =
            ProgramPath(home_.filePath(QStringLiteral("nightly.bu")));
        profile->pathName = profilePath;
        auto* profileWindow = new bvMainFrame(std::move(profile));
        profileWindow->show();

        FakeService service; // cron need not run for its crontab to change
        RecordedMessages messages;
        auto* frame = new bvSchedulerFrame(&service, &messages, Folder(QStringLiteral("real")));
        QAbstractItemModelTester tester(&frame->view().List().Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        frame->show();
        WaitForRefresh(*frame);
        QAction* addBackup = frame->command(33176);
        QCOMPARE(addBackup->text(), QStringLiteral("Add 'nightly.bu' for &Backup"));
        QVERIFY(addBackup->isEnabled());

        // Add for Backup creates the task and opens its schedule.
        addBackup->trigger();
        // The name joins the mode, the profile's file name and the number 1.
        const QString name = QStringLiteral("Brevanolith Backup nightly.bu 1");
        bvTaskDialog* dialog = frame->taskDialog();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Properties for ") + name);
        QCOMPARE(dialog->CurrentPage(), 1);
        // Index 0 is Daily in the combo box's order, as listed in the dialog test above.
        dialog->findChild<QComboBox*>(QStringLiteral("scheduleKind"))->setCurrentIndex(0);
        dialog->findChild<QTimeEdit*>(QStringLiteral("startTime"))->setTime(QTime(21, 30));
        dialog->accept();
        QTRY_VERIFY(frame->taskDialog() == nullptr);
        QCOMPARE(messages.shown, QStringList());
        QCOMPARE(frame->view().TaskCount(), 1);
        QCOMPARE(Cell(*frame, 0, 0), name);
        QVERIFY2(Cell(*frame, 0, 1)
                     .endsWith(QStringLiteral(" -b \"") + QString::fromStdU16String(profilePath) +
                               QStringLiteral("\"")),
                 qPrintable(Cell(*frame, 0, 1)));
        QVERIFY2(Cell(*frame, 0, 2).startsWith(QStringLiteral("At 21:30 every day, starting ")),
                 qPrintable(Cell(*frame, 0, 2)));
        platform::ScheduledTask stored;
        QCOMPARE(frame->document().Folder().Load(ToText(name), stored), 0u);
        // The version as the program says it everywhere else.
        QCOMPARE(QString::fromStdU16String(stored.creator),
                 QStringLiteral("Brevanolith " BREVANOLITH_VERSION_TEXT));
        // The task's crontab entry is recognised by its id and the trailing 0.
        const QString runLine =
            QStringLiteral(" --run-task %1 0\n").arg(QString::fromStdString(stored.id));
        QString crontab = RunCrontab({QStringLiteral("-l")});
        QVERIFY2(crontab.startsWith(userLines), qPrintable(crontab));
        // cron lists minute before hour, so 21:30 daily reads "30 21 * * *".
        QVERIFY2(crontab.contains(QStringLiteral("\n30 21 * * * ")) && crontab.contains(runLine),
                 qPrintable(crontab));

        // Rename in place: Escape keeps the name, Enter takes the new one.
        frame->view().SelectTask(ToText(name));
        frame->command(33179)->trigger();
        QLineEdit* editor = frame->view().RenameEditor();
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->text(), name);
        editor->setText(QStringLiteral("Never"));
        // Escape drops the typed text and closes the editor.
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(frame->view().RenameEditor() == nullptr);
        QCOMPARE(Cell(*frame, 0, 0), name);
        frame->command(33179)->trigger();
        editor = frame->view().RenameEditor();
        QVERIFY(editor != nullptr);
        editor->setText(QStringLiteral("Nightly.job"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The ".job" typed is not kept in the shown name, while the task file becomes Nightly.job
        // and the old file goes. The crontab entry still carries the same id.
        QTRY_COMPARE(Cell(*frame, 0, 0), QStringLiteral("Nightly"));
        QCOMPARE(frame->view().TaskCount(), 1);
        QVERIFY(QFile::exists(home_.filePath(QStringLiteral("real/Nightly.job"))));
        QVERIFY(!QFile::exists(home_.filePath(QStringLiteral("real/") + name + ".job")));
        crontab = RunCrontab({QStringLiteral("-l")});
        QVERIFY2(crontab.contains(runLine), qPrintable(crontab));

        // Delete: the task and its lines go, the user's lines stay.
        frame->view().SelectTask(u"Nightly");
        QVERIFY(frame->command(57632)->isEnabled());
        frame->command(57632)->trigger();
        QCOMPARE(messages.shown, QStringList());
        QCOMPARE(frame->view().TaskCount(), 0);
        QCOMPARE(frame->view().List().Model().rowCount(), 0);
        QCOMPARE(frame->view().List().EmptyNote().text, QStringLiteral("< No scheduled items. >"));
        // After deletion the crontab is exactly the user's lines; the guard then puts back the
        // table saved before them.
        QCOMPARE(RunCrontab({QStringLiteral("-l")}), userLines);
    }
};

QTEST_MAIN(SchedulerWindowTest)
#include "scheduler_window_test.moc"
