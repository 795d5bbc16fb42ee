// A start without a run request hands it to the running instance and exits;
// a run always runs in its own process. Requests wait until start-up has
// finished and no conversation is open, at most until the deadline.
#include "platform/local_peer.h"
#include "ui/dde_channel.h"
#include "ui/desktop_app.h"
#include "ui_test_support.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <sys/stat.h>

// Each slot builds its own bvStartupFrame listener in this process and drives a second process, or
// a raw socket, against it. home_ holds the settings for the whole run.
class DdeTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

    // Returns the child's exit code, or -1 when it outlasts the timeout. In that case it is killed
    // and reaped before returning, so no child is left behind.
    static int RunProgram(const QStringList& arguments, int timeout = 60000) {
        QProcess program;
        program.setProcessEnvironment(ProgramEnvironment(true));
        program.start(QStringLiteral(BREVANOLITH_EXECUTABLE), arguments);
        // The listening side lives in this thread: its events must go on.
        if (!QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, timeout)) {
            program.kill();
            program.waitForFinished();
            return -1;
        }
        return program.exitCode();
    }

private slots:
    void initTestCase() { UseSettingsHome(home_); }

    // Two starts without a run request: one opens a log, the other has no arguments. Each exits 0
    // once its request is handed over. The frame holds both until StartupFinished, then runs them
    // in order: Open with the program path quoted, then New. For example, handed "as is".bul
    // arrives as handed ""as is"".bul inside the outer quotes.
    void aSecondStartHandsItsRequestOver() {
        QStringList executed;
        bvStartupFrame frame([&](const QString& command) {
            executed << command;
            return true;
        });
        QVERIFY(frame.Listen());
        // Quotation marks in the name travel doubled.
        const QString log = home_.filePath(QStringLiteral("handed \"as is\".bul"));
        WriteLog(log, {Entry(0, 0, 0, u"x")});
        QCOMPARE(RunProgram({QStringLiteral("-o:"), log}), 0);
        QCOMPARE(RunProgram({}), 0);
        // Held until start-up has finished.
        QTest::qWait(3 * bvStartupFrame::kTimerMilliseconds);
        QVERIFY(executed.isEmpty());
        frame.StartupFinished();
        const QStringList expected = {
            QStringLiteral("Open \"%1\"")
                .arg(QString::fromStdU16String(ProgramPath(log))
                         .replace(QStringLiteral("\""), QStringLiteral("\"\""))),
            QStringLiteral("New")};
        QTRY_COMPARE(executed, expected);
    }

    // The frame has finished start-up and is ready, so any command reaching it would show up in
    // executed.
    void aRunRequestRunsInItsOwnProcess() {
        QStringList executed;
        bvStartupFrame frame([&](const QString& command) {
            executed << command;
            return true;
        });
        QVERIFY(frame.Listen());
        frame.StartupFinished();
        // A backup of a source that does not exist ends as a failed run with
        // its own exit status, and nothing reaches the running instance. Its
        // progress window asks nothing and closes at the end.
        const int status = RunProgram({QStringLiteral("-s:%1/nowhere/*.*").arg(home_.path()),
                                       QStringLiteral("-d:%1/target").arg(home_.path()),
                                       QStringLiteral("-ignore:a"), QStringLiteral("-ops:x")});
        // Only a positive status counts: 0 would be a successful run, and -1 a timeout.
        QVERIFY2(status > 0, qPrintable(QString::number(status)));
        QTest::qWait(3 * bvStartupFrame::kTimerMilliseconds);
        QVERIFY(executed.isEmpty());
    }

    // The third constructor argument is the deadline, 1500 ms. The client stays connected after
    // its reply, so the queued command may run only once the deadline has passed.
    void anOpenConversationHoldsTheQueueUntilTheDeadline() {
        QStringList executed;
        // When the command ran, counted from the end of start-up, however
        // slowly this test itself comes round.
        QElapsedTimer sinceStartup;
        qint64 executedAt = -1;
        bvStartupFrame frame(
            [&](const QString& command) {
                executed << command;
                executedAt = sinceStartup.elapsed();
                return true;
            },
            nullptr, 1500);
        QVERIFY(frame.Listen());
        // Started just before StartupFinished, so executedAt is measured from the end of start-up.
        sinceStartup.start();
        frame.StartupFinished();
        QLocalSocket client;
        client.connectToServer(DdeSocketName());
        QVERIFY(client.waitForConnected(5000));
        // On the wire the line reads Open "C:\\a.bul" with two backslashes, ended by a newline.
        client.write("Open \"C:\\\\a.bul\"\n");
        QTRY_VERIFY(client.canReadLine());
        // The reply comes as soon as the line is taken, well before the command itself runs.
        QCOMPARE(client.readLine(), QByteArray("OK\n"));
        QTRY_COMPARE_WITH_TIMEOUT(executed.size(), 1, 10000);
        // The conversation was still open: the command waited for the deadline.
        QCOMPARE(client.state(), QLocalSocket::ConnectedState);
        QVERIFY2(executedAt >= 1500, qPrintable(QString::number(executedAt)));
        client.disconnectFromServer();
    }

    void anotherUsersRequestIsRefused() {
        // The system's python, which any user may run.
        const QString python = QStandardPaths::findExecutable(
            QStringLiteral("python3"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        // setpriv runs as root only; python3 from the system folders is a client that another user
        // may run.
        if (platform::CurrentUserId() != 0 || python.isEmpty()) {
            QSKIP("needs root to speak as another user, and python3 as the client");
        }
        QStringList executed;
        bvStartupFrame frame([&](const QString& command) {
            executed << command;
            return true;
        });
        // A socket everybody may open: only the peer's user keeps the other
        // user out.
        QTemporaryDir open(QStringLiteral("/tmp/bv-dde-XXXXXX"));
        const QString name = open.filePath(QStringLiteral("dde"));
        QVERIFY(frame.Listen(name));
        frame.StartupFinished();
        // 0x7777 sets every read, write and execute flag of QFileDevice for owner, user, group and
        // other. Folder and socket both get it, so file permissions do not stop the other user
        // from connecting.
        QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777));
        QFile::setPermissions(name, QFileDevice::Permissions(0x7777));
        QProcess client;
        // Run as another user, python connects, sends one Open line and prints whatever it
        // receives, up to 10 bytes.
        client.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                      QStringLiteral("--clear-groups"), python, QStringLiteral("-c"),
                      QStringLiteral("import socket,sys\n"
                                     "s=socket.socket(socket.AF_UNIX)\n"
                                     "s.connect(sys.argv[1])\n"
                                     "s.sendall(b'Open \"C:\\\\\\\\evil.bul\"\\n')\n"
                                     "print(s.recv(10))\n"),
                      name});
        QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 20000));
        // The frame counts the refused peer. Nothing runs, and the client never reads an OK.
        QTRY_COMPARE_WITH_TIMEOUT(frame.RefusedConnections(), 1, 5000);
        QTest::qWait(3 * bvStartupFrame::kTimerMilliseconds);
        QVERIFY(executed.isEmpty());
        QVERIFY(!client.readAllStandardOutput().contains("OK"));
    }

    // There is no runtime folder, and TMPDIR is a sticky folder (01777) that any user may write.
    // DdeSocketName must still place the socket in a folder that the current user owns, with no
    // group or other permission bits.
    void theSocketLivesOnlyInAFolderThatIsTheUsersAlone() {
        // As under cron, su or ssh: no runtime folder of the session, and a
        // temporary folder every user may write in.
        QTemporaryDir shared(QStringLiteral("/tmp/bv-shared-XXXXXX"));
        QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777));
        ::chmod(shared.path().toLocal8Bit().constData(), 01777);
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray temporary = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", shared.path().toLocal8Bit());
        // Restores both variables on every way out of the slot, including a failing QVERIFY that
        // returns early.
        const auto restore = qScopeGuard([&] {
            runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);
            temporary.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", temporary);
        });
        const QString name = DdeSocketName();
        QVERIFY(!name.isEmpty());
        struct stat folder {};
        // lstat describes a symbolic link itself, so S_ISDIR holds only for a real folder at that
        // path, not a link to one.
        QCOMPARE(::lstat(QFileInfo(name).path().toLocal8Bit().constData(), &folder), 0);
        QVERIFY(S_ISDIR(folder.st_mode));
        QCOMPARE(folder.st_uid, static_cast<uid_t>(platform::CurrentUserId()));
        QCOMPARE(folder.st_mode & 077, 0u);

        // Another user who took that folder's name first gets no socket of
        // this user's: each start is then on its own.
        if (platform::CurrentUserId() != 0 || !QFile::exists(QStringLiteral("/usr/bin/setpriv"))) {
            QSKIP("needs root to act as another user");
        }
        // The folder is removed, then made again by another user with mode 777. The name is then
        // unusable: DdeSocketName gives an empty name, Listen fails, and SendDdeCommands delivers
        // nothing.
        QVERIFY(QDir(QFileInfo(name).path()).removeRecursively());
        QCOMPARE(QProcess::execute(
                     QStringLiteral("/usr/bin/setpriv"),
                     {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                      QStringLiteral("--clear-groups"), QStringLiteral("mkdir"),
                      QStringLiteral("-m"), QStringLiteral("777"), QFileInfo(name).path()}),
                 0);
        QCOMPARE(DdeSocketName(), QString());
        bvStartupFrame frame([](const QString&) { return true; });
        QVERIFY(!frame.Listen());
        QVERIFY(!SendDdeCommands({QStringLiteral("New")}));
    }

    // A listener run as another user answers OK to every line. It writes all it received to heard
    // when the client closes or stays silent for five seconds. The empty file proves that
    // SendDdeCommands sent nothing to it.
    void anotherUsersListenerIsNoRunningInstance() {
        const QString python = QStandardPaths::findExecutable(
            QStringLiteral("python3"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        if (platform::CurrentUserId() != 0 || python.isEmpty()) {
            QSKIP("needs root to act as another user, and python3 as the listener");
        }
        QTemporaryDir open(QStringLiteral("/tmp/bv-dde-XXXXXX"));
        QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777));
        const QString name = open.filePath(QStringLiteral("dde"));
        const QString heard = open.filePath(QStringLiteral("heard"));
        // Answers every line as a running instance would, and keeps them.
        QProcess listener;
        listener.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                        QStringLiteral("--clear-groups"), python, QStringLiteral("-c"),
                        QStringLiteral("import os,socket,sys\n"
                                       "s=socket.socket(socket.AF_UNIX)\n"
                                       "s.bind(sys.argv[1])\n"
                                       "os.chmod(sys.argv[1],0o777)\n"
                                       "s.listen(1)\n"
                                       "print('listening',flush=True)\n"
                                       "s.settimeout(30)\n"
                                       "c,_=s.accept()\n"
                                       "c.settimeout(5)\n"
                                       "got=b''\n"
                                       "try:\n"
                                       "  while True:\n"
                                       "    d=c.recv(1000)\n"
                                       "    if not d: break\n"
                                       "    got+=d\n"
                                       "    c.sendall(b'OK\\n'*d.count(b'\\n'))\n"
                                       "except OSError: pass\n"
                                       "open(sys.argv[2],'wb').write(got)\n"),
                        name, heard});
        // The script prints "listening" only after bind, chmod and listen, so a readable line
        // means the socket is ready.
        QTRY_VERIFY_WITH_TIMEOUT(listener.canReadLine(), 20000);
        // The listener's socket is named explicitly, with a 5000 ms limit.
        QVERIFY(!SendDdeCommands({QStringLiteral("Open \"C:\\root\\private.bu\"")}, name, 5000));
        QVERIFY(QTest::qWaitFor([&] { return listener.state() == QProcess::NotRunning; }, 30000));
        QFile file(heard);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray());
    }

    // The socket made by Listen must give no read or write access to group or other.
    void theSocketIsTheUsersAlone() {
        bvStartupFrame frame([](const QString&) { return true; });
        QVERIFY(frame.Listen());
        const QFileInfo socket(DdeSocketName());
        QVERIFY(socket.exists());
        QCOMPARE(socket.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther |
                                         QFileDevice::ReadGroup | QFileDevice::WriteGroup),
                 QFileDevice::Permissions());
    }
};

QTEST_MAIN(DdeTest)
#include "dde_test.moc"
