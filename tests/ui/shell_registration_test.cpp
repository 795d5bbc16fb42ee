// The document types as the settings' classes root and a Linux desktop see
// them after a start.
#include "platform/registry/registry.h"
#include "ui/shell_registration.h"
#include "ui_test_support.h"

namespace {

// Opens the key below the classes root and reads its unnamed value. If Open returns anything but
// 0, it gives the marker text "<missing>" instead, so a data row can expect a key to be absent.
QString Default(const std::u16string& key) {
    platform::RegistryKey opened;
    if (platform::RegistryKey::Open(platform::RegistryRoot::ClassesRoot, key, opened) != 0) {
        return QStringLiteral("<missing>");
    }
    std::u16string value;
    opened.QueryString(u"", value);
    return QString::fromStdU16String(value);
}

// Starts the program, waits up to 30 seconds and returns its standard output. The output is
// trimmed so that a reply ending in a newline compares equal to a bare file name.
QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// All slots share one temporary settings home, so files that one test installs on the desktop can
// still be there when the next test starts.
class ShellRegistrationTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;

private slots:
    // Points the settings and the XDG data and config folders into home_ before anything reads
    // them.
    void initTestCase() { UseSettingsHome(home_); }

    // Each row names a key below the classes root and the value expected in its unnamed entry
    // after the three types in classesRootKeys are registered.
    void classesRootKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QString exe = QStringLiteral("\"/opt/bv/brevanolith\"");
        QTest::newRow("type") << "Brevanolith.Profile"
                              << "Brevanolith Backup Profile";
        // The icon is the quoted program path, a comma, and the negated icon number 159 given for
        // the Profile type.
        QTest::newRow("icon") << "Brevanolith.Profile\\DefaultIcon" << exe + ",-159";
        // The open command passes the document after -o:, quoted, so that paths with spaces stay
        // one argument.
        QTest::newRow("open") << "Brevanolith.Profile\\Shell\\Open\\Command" << exe + " -o:\"%1\"";
        QTest::newRow("backup") << "Brevanolith.Profile\\Shell\\Backup"
                                << "Start &Backup";
        QTest::newRow("backup command")
            << "Brevanolith.Profile\\Shell\\Backup\\Command" << exe + " -b:\"%1\"";
        QTest::newRow("restore dde") << "Brevanolith.Profile\\Shell\\Restore\\DDEExec"
                                     << "Restore \"%1\"";
        QTest::newRow("extension") << ".bu"
                                   << "Brevanolith.Profile";
        QTest::newRow("log extension") << ".bul"
                                       << "Brevanolith.Log";
        // Only the Profile type is registered with a last field of 13 rather than 1. The Log type
        // is expected to have no Backup verb at all.
        QTest::newRow("log has no run verbs") << "Brevanolith.Log\\Shell\\Backup"
                                              << "<missing>";
        QTest::newRow("registry") << ".bur"
                                  << "Brevanolith.Registry";
    }
    // Every row registers all three types again, so no row depends on which rows ran before it.
    void classesRootKeys() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Another program claimed .bul first; flag 1 takes it back.
        platform::RegistryKey other;
        // Create returns 0 on success; the unnamed value is then set so that .bul points at
        // another class before registration.
        QCOMPARE(platform::RegistryKey::Create(platform::RegistryRoot::ClassesRoot, u".bul", other),
                 0u);
        other.SetString(u"", u"Other.Viewer");
        for (const bvShellFileType& type :
             {bvShellFileType{u"Brevanolith.Profile", u"Brevanolith Backup Profile", u".bu", 159,
                              13},
              bvShellFileType{u"Brevanolith.Log", u"Brevanolith Log", u".bul", 1, 1},
              bvShellFileType{u"Brevanolith.Registry", u"Brevanolith Registry Backup File", u".bur",
                              258, 1}}) {
            // The path is passed with trailing spaces, yet the expected values quote it without
            // them, so registration must trim it.
            registerShellFileType(type, u"/opt/bv/brevanolith  ");
        }
        QCOMPARE(Default(ToText(key)), value);
    }

    void theDesktopOpensLogsWithTheProgram() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
            QSKIP("xdg-utils and shared-mime-info are not installed");
        }
        // The space in the path makes the Exec line below expect the path in quotes.
        const QString exe = QStringLiteral("/opt/bv dir/brevanolith");
        QVERIFY(InstallDesktopFiles(exe));
        const QString data = home_.path() + QStringLiteral("/data");
        QFile entry(data + QStringLiteral("/applications/brevanolith.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        // %f is the desktop entry field code for one file; it follows the program's -o: option as
        // its own argument.
        QVERIFY(text.contains(QStringLiteral("Exec=\"/opt/bv dir/brevanolith\" -o: %f")));
        QVERIFY(text.contains(QStringLiteral("Name=Start Backup")));
        QVERIFY(text.contains(QStringLiteral("Name=Start Restore")));
        // update-mime-database builds globs2 from the installed MIME package. Each line maps a
        // type to a pattern.
        QFile globs(data + QStringLiteral("/mime/globs2"));
        QVERIFY(globs.open(QIODevice::ReadOnly));
        const QByteArray globList = globs.readAll();
        for (const char* glob :
             {"application/x-brevanolith-log:*.bul", "application/x-brevanolith-profile:*.bu",
              "application/x-brevanolith-registry:*.bur"}) {
            QVERIFY2(globList.contains(glob), glob);
        }
        // xdg-mime answers with the desktop file that handles log files, which shows the
        // association took effect.
        QCOMPARE(
            Run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("application/x-brevanolith-log")}),
            QStringLiteral("brevanolith.desktop"));
        // A second start finds everything in place and changes nothing.
        const QDateTime written = QFileInfo(entry).lastModified();
        // A second install must leave the entry's modification time unchanged, so it must not
        // rewrite a file that is already right.
        QVERIFY(InstallDesktopFiles(exe));
        QCOMPARE(QFileInfo(entry.fileName()).lastModified(), written);
    }

    // -maintenance:unregdde takes it all away again, says so and runs
    // nothing: status 0 and no history entry.
    void unregisteringTakesTheDesktopFilesAway() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
            QSKIP("xdg-utils is not installed");
        }
        // Installs first, so there is something to remove whatever order the tests ran in.
        QVERIFY(InstallDesktopFiles(QStringLiteral("/opt/bv/brevanolith")));
        const QString data = home_.path() + QStringLiteral("/data");
        QVERIFY(QFile::exists(data + QStringLiteral("/applications/brevanolith.desktop")));
        QProcess program;
        // With no display, the maintenance option runs without opening any window.
        program.setProcessEnvironment(ProgramEnvironment(false));
        program.start(QStringLiteral(BREVANOLITH_EXECUTABLE),
                      {QStringLiteral("-maintenance:unregdde")});
        QVERIFY(program.waitForFinished(60000));
        const QString said = QString::fromUtf8(program.readAllStandardOutput());
        QCOMPARE(program.exitCode(), 0);
        // The output must name the removed desktop file.
        QVERIFY2(said.contains(QStringLiteral("applications/brevanolith.desktop")),
                 qPrintable(said));
        for (const char* file :
             {"/applications/brevanolith.desktop", "/mime/packages/brevanolith.xml",
              "/icons/hicolor/scalable/apps/brevanolith.svg",
              "/icons/hicolor/scalable/mimetypes/application-x-brevanolith-log.svg"}) {
            QVERIFY2(!QFile::exists(data + QLatin1String(file)), file);
        }
        // Once the registration is removed, no default handler is left for the log type.
        QVERIFY(Run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                 QStringLiteral("application/x-brevanolith-log")})
                    .isEmpty());
        // A read with a default of 0 that returns 0 means the run wrote no time for a first
        // history entry.
        QCOMPARE(platform::GetProfileInt(u"MetaLog-Entry-001", u"TimeDate", 0), 0);
        // Once more, with nothing left to remove.
        program.start(QStringLiteral(BREVANOLITH_EXECUTABLE),
                      {QStringLiteral("--maintenance:unregdde")});
        // The repeated run uses a double-dash spelling. It must still exit 0 and report that
        // nothing is registered.
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(program.readAllStandardOutput().contains("not registered"));
    }
};

QTEST_MAIN(ShellRegistrationTest)
#include "shell_registration_test.moc"
