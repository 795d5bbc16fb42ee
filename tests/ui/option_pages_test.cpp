// The option pages against the profile: every control writes its field and
// shows it again after a load, in both directions; the delete bits, the
// backup type, the wildcard refusals, the update hints, the dates in local
// time under a time zone that is not UTC, and Undo and the direction switch
// in a profile window.
#include "app/preferences.h"
#include "ui/main_frame.h"
#include "ui/option_pages.h"
#include "ui/restore_tree_model.h"
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QTreeWidget>
#include <ctime>
#include <map>
#include <memory>

namespace {

// A field of the profile by name, as a number (strings compare as text
// elsewhere); the backup set unless restore.
qint64 Field(const bvxBackupProfile& profile, const QString& name, bool restore = false) {
    // Reads from restoreOptions when restore is set and from backupOptions otherwise; nameMode and
    // the open-file fields come from the profile itself whatever the flag says.
    const bvxCopyOptions& o = restore ? profile.restoreOptions : profile.backupOptions;
    // The map is rebuilt on every call from the profile's current values, so each lookup sees the
    // latest write. Bool flags widen to 0 or 1, which is what the tables' values are compared
    // against.
    const std::map<QString, qint64> fields = {
        {"UIMode", o.UIMode},
        {"AutoExit", o.AutoExit},
        {"NeverOverwriteNewer", o.NeverOverwriteNewer},
        {"NeverOverwriteReadOnly", o.NeverOverwriteReadOnly},
        {"NeverCopyZeroByteFiles", o.NeverCopyZeroByteFiles},
        {"Verify", o.Verify},
        {"ResetReadOnly", o.ResetReadOnly},
        {"DeleteDestination", o.DeleteDestination},
        {"Registry", o.Registry},
        {"WarnBeforeRegistryRestore", o.WarnBeforeRegistryRestore},
        {"Compression", o.Compression},
        {"NoHiddenFiles", o.NoHiddenFiles},
        {"NoSystemFiles", o.NoSystemFiles},
        {"CopyOfflineFiles", o.CopyOfflineFiles},
        {"ResetArchiveBit", o.ResetArchiveBit},
        {"FromDate", o.FromDate},
        {"ToDate", o.ToDate},
        {"nameMode", profile.nameMode},
        {"RecopyAll", o.RecopyAll},
        {"CopyOnlyArchiveBitFiles", o.CopyOnlyArchiveBitFiles},
        {"Ignore", o.Ignore},
        {"WarnBeforeDelete", o.WarnBeforeDelete},
        {"WarnBeforeOverwriteReadOnly", o.WarnBeforeOverwriteReadOnly},
        {"WarnBeforeOverwriteNewer", o.WarnBeforeOverwriteNewer},
        {"WarnVeryLongFileNames", o.WarnVeryLongFileNames},
        {"LogUseProfileName", o.LogUseProfileName},
        {"LogAllMessages", o.LogAllMessages},
        {"ClearLog", o.ClearLog},
        {"MaxLogSize", o.MaxLogSize},
        {"MaxLogSizeValue", o.MaxLogSizeValue},
        {"UseOTM", profile.otmOptions.UseOTM},
        {"UseDefaults", profile.otmOptions.UseDefaults},
        {"QuietTime", profile.otmOptions.QuietTime},
        {"QuietTimeTimeout", profile.otmOptions.QuietTimeTimeout},
        {"CacheSizeMB", profile.otmOptions.CacheSizeMB},
        {"KeepVersions", o.KeepVersions},
        {"VersionDays", o.VersionDays},
        {"VersionCount", o.VersionCount},
        {"DeleteBudget", o.DeleteBudget},
        {"DeleteBudgetMinimum", o.DeleteBudgetMinimum},
    };
    // An unknown name stops the whole run through qFatal rather than failing one row, so a
    // misspelled field in a data table shows at once.
    const auto found = fields.find(name);
    if (found == fields.end()) {
        qFatal("no field %s", qPrintable(name));
    }
    return found->second;
}

// Writes only to the backup set, the profile's name mode and the open-file options. The tests use
// it on a second default profile, which a newly built panel must then show.
void SetField(bvxBackupProfile& profile, const QString& name, qint64 value) {
    bvxCopyOptions& o = profile.backupOptions;
    // Narrowed once for the integer fields; every value the tables pass here fits in 32 bits, the
    // largest being 9876.
    const auto v32 = static_cast<std::int32_t>(value);
    // Flag fields take any non-zero value as true.
    const bool on = value != 0;
    // Each branch converts to the field's own type: DeleteDestination is 16-bit, the flags are
    // bool and the rest are 32-bit.
    if (name == "UIMode")
        o.UIMode = v32;
    else if (name == "AutoExit")
        o.AutoExit = on;
    else if (name == "NeverOverwriteNewer")
        o.NeverOverwriteNewer = on;
    else if (name == "NeverOverwriteReadOnly")
        o.NeverOverwriteReadOnly = on;
    else if (name == "NeverCopyZeroByteFiles")
        o.NeverCopyZeroByteFiles = on;
    else if (name == "Verify")
        o.Verify = on;
    else if (name == "ResetReadOnly")
        o.ResetReadOnly = on;
    else if (name == "DeleteDestination")
        o.DeleteDestination = static_cast<std::int16_t>(value);
    else if (name == "Registry")
        o.Registry = v32;
    else if (name == "WarnBeforeRegistryRestore")
        o.WarnBeforeRegistryRestore = on;
    else if (name == "Compression")
        o.Compression = v32;
    else if (name == "NoHiddenFiles")
        o.NoHiddenFiles = on;
    else if (name == "NoSystemFiles")
        o.NoSystemFiles = on;
    else if (name == "CopyOfflineFiles")
        o.CopyOfflineFiles = on;
    else if (name == "ResetArchiveBit")
        o.ResetArchiveBit = on;
    else if (name == "FromDate")
        o.FromDate = on;
    else if (name == "ToDate")
        o.ToDate = on;
    else if (name == "nameMode")
        profile.nameMode = v32;
    else if (name == "RecopyAll")
        o.RecopyAll = on;
    else if (name == "CopyOnlyArchiveBitFiles")
        o.CopyOnlyArchiveBitFiles = on;
    else if (name == "Ignore")
        o.Ignore = v32;
    else if (name == "WarnBeforeDelete")
        o.WarnBeforeDelete = on;
    else if (name == "WarnBeforeOverwriteReadOnly")
        o.WarnBeforeOverwriteReadOnly = on;
    else if (name == "WarnBeforeOverwriteNewer")
        o.WarnBeforeOverwriteNewer = on;
    else if (name == "WarnVeryLongFileNames")
        o.WarnVeryLongFileNames = on;
    else if (name == "LogUseProfileName")
        o.LogUseProfileName = on;
    else if (name == "LogAllMessages")
        o.LogAllMessages = on;
    else if (name == "ClearLog")
        o.ClearLog = on;
    else if (name == "MaxLogSize")
        o.MaxLogSize = on;
    else if (name == "MaxLogSizeValue")
        o.MaxLogSizeValue = v32;
    else if (name == "UseOTM")
        profile.otmOptions.UseOTM = on;
    else if (name == "UseDefaults")
        profile.otmOptions.UseDefaults = on;
    else if (name == "QuietTime")
        profile.otmOptions.QuietTime = v32;
    else if (name == "QuietTimeTimeout")
        profile.otmOptions.QuietTimeTimeout = v32;
    else if (name == "CacheSizeMB")
        profile.otmOptions.CacheSizeMB = v32;
    else if (name == "KeepVersions")
        o.KeepVersions = on;
    else if (name == "VersionDays")
        o.VersionDays = v32;
    else if (name == "VersionCount")
        o.VersionCount = v32;
    else if (name == "DeleteBudget")
        o.DeleteBudget = v32;
    else if (name == "DeleteBudgetMinimum")
        o.DeleteBudgetMinimum = v32;
    else
        qFatal("no field %s", qPrintable(name));
}

// A local date and time in UTC ticks, by the C library's rules for TZ.
platform::FileTime UtcTicks(int year, int month, int day, int hour, int minute, int second,
                            int ms) {
    // Value-initialized so every field of the struct starts at zero before the parts below are
    // filled in.
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so 2026-07-04 becomes tm_year 126 and
    // tm_mon 6.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime decide from the TZ rules whether summer time applies. Under the New York zone
    // set in initTestCase, a July date is read as EDT and a January date as EST.
    local.tm_isdst = -1;
    // mktime reads the fields as local time and returns seconds since the Unix epoch; std::tm has
    // no field for milliseconds, so they are added on the next line.
    const std::time_t seconds = std::mktime(&local);
    // Ticks are 100 ns. Seconds times 1000 give milliseconds, and milliseconds times 10000 give
    // ticks. For 13:45:30.999, the 999 ms add 9990000 ticks beyond the whole second, which is the
    // offset datesInLocalTime expects.
    return platform::kUnixEpochTicks + (static_cast<qint64>(seconds) * 1000 + ms) * 10000;
}

} // namespace

// init builds each test a fresh profile with built-in defaults and a visible option panel bound to
// it. The tests drive controls by object name and read the profile back, and cleanup destroys the
// panel before the profile it writes into.
class OptionPagesTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    // The panel is constructed from *profile_ and writes into it, so the profile must outlive the
    // panel; cleanup resets panes_ first.
    std::unique_ptr<bvxBackupProfile> profile_;
    std::unique_ptr<bvCopyOptionsSubDialog> panes_;

    // Finds a child of the panel by object name and type. A missing or wrongly typed control
    // aborts the run with qFatal instead of failing later on a null pointer.
    template <typename T> T* Control(const QString& name) {
        T* control = panes_->findChild<T*>(name);
        if (control == nullptr) {
            qFatal("no control %s", qPrintable(name));
        }
        return control;
    }
    // Gives the event loop up to two seconds to produce a message box with this object name among
    // the panel's children. It returns an empty string if none appears.
    QString Message(const char* name) {
        QMessageBox* box = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (box = panes_->findChild<QMessageBox*>(name)) != nullptr; }, 2000);
        if (box == nullptr) {
            return {};
        }
        const QString text = box->text();
        // Closing the box, then waiting briefly so its deletion is processed, means a later
        // findChild with the same name cannot find this old box.
        box->close();
        QTest::qWait(10); // deleted on close
        return text;
    }
    // Clears the field with select-all and Delete, then types key by key, so the panel reacts to
    // an empty field and then to each edit as it would for a user.
    void Type(const QString& control, const QString& text) {
        auto* edit = Control<QLineEdit>(control);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Reads the backup set's lists straight from the profile, converting each entry to QString.
    // The comparisons therefore check what was stored, not what the list widgets show.
    QStringList Wildcards(bool include) const {
        QStringList list;
        for (const std::u16string& wildcard : include ? profile_->backupOptions.IncludeWildcards
                                                      : profile_->backupOptions.ExcludeWildcards) {
            list.append(FromText(wildcard));
        }
        return list;
    }

private slots:
    void initTestCase() {
        // Dates are shown in local time: a zone with summer time, not UTC.
        qputenv("TZ", "America/New_York");
        // tzset makes the C library reread TZ, so mktime in UtcTicks follows the New York rules
        // for the whole run, the same zone the panel's dates are checked against.
        tzset();
        // Done once, before any test creates a panel or touches preferences.
        UseSettingsHome(home_);
    }
    void init() {
        // Keeps the major-delete question from appearing, so clicking majorDelete in other tests
        // changes the bits at once; majorDeleteAsksFirst sets it back to 1 itself.
        thePreferences().warnBeforeMajorDelete = 0;
        profile_ = std::make_unique<bvxBackupProfile>();
        // Every test starts from the built-in defaults, on which the data rows rely:
        // choicesBothWays checks that each row's value differs from the default before clicking.
        profile_->applyBuiltInDefaults();
        panes_ = std::make_unique<bvCopyOptionsSubDialog>(*profile_, nullptr);
        // Sized and shown so that clicks, focus and key presses reach real, visible widgets.
        panes_->resize(800, 400);
        panes_->show();
    }
    void cleanup() {
        panes_.reset();
        profile_.reset();
    }

    // Walks the tree depth-first with the item iterator and indents children by two spaces, so the
    // expected list checks both order and nesting.
    void treeListsThePagesInOrder() {
        QStringList titles;
        QTreeWidget* tree = panes_->titles();
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
            titles.append(((*it)->parent() != nullptr ? QStringLiteral("  ") : QString()) +
                          (*it)->text(0));
        }
        QCOMPARE(
            titles,
            (QStringList{"Backup Type", "File Name Options", "Open File Copy Options",
                         "Copy Options", "  Run Options", "  Delete Options", "  Registry Options",
                         "  Compression Options", "Select Files by Attributes, Dates & Wildcards",
                         "  Select Files by Date", "  Include Wildcards", "  Exclude Wildcards",
                         "Warnings, Errors & Logging", "Log Options", "Comments"}));
        // A new panel opens on the first page, Backup Type.
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Backup Type"));
        QCOMPARE(panes_->shownPage(), bvCopyOptionsSubDialog::BackupTypeOptions);
        // Selecting a tree item is what switches the shown page. The heading stays 'Backup
        // Options' because the profile is in the backup direction.
        tree->setCurrentItem(
            tree->findItems(QStringLiteral("Comments"), Qt::MatchExactly).value(0));
        QCOMPARE(panes_->shownPage(), bvCopyOptionsSubDialog::Comments);
        QCOMPARE(Control<QLabel>("optionsHeading")->text(), QStringLiteral("Backup Options"));
    }

    // Choosing a control writes its value; loading that value shows it chosen.
    void choicesBothWays_data() {
        // Columns: the control's object name, the profile field it writes, and the value that
        // field must hold after one click.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("field");
        QTest::addColumn<qint64>("value");
        struct Row {
            const char* control;
            const char* field;
            qint64 value;
        };
        // A radio group appears once per non-default choice; for example, compressionOn, Off and
        // Ignore give Compression 1, 2 and 3. logUseFileName and registryNever expect 0 because
        // their fields start non-zero, which the check in choicesBothWays confirms.
        const Row rows[] = {
            {"startMinimized", "UIMode", 2},
            {"autoExit", "AutoExit", 1},
            {"neverOverwriteNewer", "NeverOverwriteNewer", 1},
            {"neverOverwriteReadOnly", "NeverOverwriteReadOnly", 1},
            {"neverCopyZeroByteFiles", "NeverCopyZeroByteFiles", 1},
            {"verify", "Verify", 1},
            {"resetReadOnly", "ResetReadOnly", 1},
            {"deleteOrphans", "DeleteDestination", 1},
            {"registryNever", "Registry", 0},
            {"registryAlways", "Registry", 2},
            {"compressionOn", "Compression", 1},
            {"compressionOff", "Compression", 2},
            {"compressionIgnore", "Compression", 3},
            {"noHiddenFiles", "NoHiddenFiles", 1},
            {"noSystemFiles", "NoSystemFiles", 1},
            {"copyOfflineFiles", "CopyOfflineFiles", 1},
            {"resetArchiveBit", "ResetArchiveBit", 1},
            {"copyFrom", "FromDate", 1},
            {"copyTo", "ToDate", 1},
            {"nameRelativeMinusOne", "nameMode", 1},
            {"nameAbsolute", "nameMode", 2},
            {"fullBackup", "RecopyAll", 1},
            {"incrementalByArchive", "CopyOnlyArchiveBitFiles", 1},
            {"askErrors", "Ignore", 1},
            {"ignoreWarnings", "Ignore", 2},
            {"ignoreAll", "Ignore", 3},
            {"warnBeforeDelete", "WarnBeforeDelete", 1},
            {"warnBeforeOverwriteReadOnly", "WarnBeforeOverwriteReadOnly", 1},
            {"warnBeforeOverwriteNewer", "WarnBeforeOverwriteNewer", 1},
            {"warnVeryLongFileNames", "WarnVeryLongFileNames", 1},
            {"logUseFileName", "LogUseProfileName", 0},
            {"logAllEvents", "LogAllMessages", 1},
            {"clearLog", "ClearLog", 1},
            {"useOTM", "UseOTM", 1},
        };
        // Rows are named after their controls, so a failure names the control directly.
        for (const Row& row : rows) {
            QTest::newRow(row.control) << row.control << row.field << row.value;
        }
    }
    void choicesBothWays() {
        QFETCH(QString, control);
        QFETCH(QString, field);
        QFETCH(qint64, value);
        // Checkboxes and radio buttons are both found through QAbstractButton, so one row format
        // covers both.
        auto* button = Control<QAbstractButton>(control);
        // Guards the row: if the default already held the value, the click could not be shown to
        // write anything.
        QVERIFY(Field(*profile_, field) != value);
        button->click();
        QCOMPARE(Field(*profile_, field), value);
        // A plain checkbox clicked again must take its write back. Auto-exclusive radio buttons
        // stay checked on a second click, so only non-exclusive checkable buttons are re-clicked.
        if (button->isCheckable() && button->autoExclusive() == false) {
            button->click();
            QVERIFY(Field(*profile_, field) != value);
        }

        // Reverse direction: a separate default profile with only this field set must show the
        // control checked as soon as a new panel is built from it.
        bvxBackupProfile other;
        other.applyBuiltInDefaults();
        SetField(other, field, value);
        bvCopyOptionsSubDialog loaded(other, nullptr);
        QVERIFY(loaded.findChild<QAbstractButton*>(control)->isChecked());
    }

    // Text fields: what is typed is taken (numbers only from a leading digit);
    // a loaded value is shown.
    void textFieldsBothWays_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        // The number column matters only for number fields; the Log and Cache rows compare their
        // text instead.
        QTest::addColumn<qint64>("value"); // for number fields
        // Plain digits are stored as typed: '123' gives 123.
        QTest::newRow("log size") << "limitLogSize"
                                  << "123"
                                  << "MaxLogSizeValue" << qint64(123);
        // Only the leading digits count, so '77 kb' stores 77.
        QTest::newRow("log size with a unit") << "limitLogSize"
                                              << "77 kb"
                                              << "MaxLogSizeValue" << qint64(77);
        // Text not starting with a digit leaves the value at 40000, the same number the profile
        // window test returns to on Undo.
        QTest::newRow("log size not a number") << "limitLogSize"
                                               << "x5"
                                               << "MaxLogSizeValue" << qint64(40000);
        QTest::newRow("quiet time") << "quietTime"
                                    << "12"
                                    << "QuietTime" << qint64(12);
        QTest::newRow("quiet time timeout") << "quietTimeTimeout"
                                            << "45"
                                            << "QuietTimeTimeout" << qint64(45);
        QTest::newRow("cache size") << "cacheSize"
                                    << "256"
                                    << "CacheSizeMB" << qint64(256);
        QTest::newRow("version days") << "versionDays"
                                      << "7"
                                      << "VersionDays" << qint64(7);
        QTest::newRow("versions of a file") << "versionCount"
                                            << "0"
                                            << "VersionCount" << qint64(0);
        QTest::newRow("deletion budget") << "deleteBudgetShare"
                                         << "20"
                                         << "DeleteBudget" << qint64(20);
        // More than the whole target is the whole target.
        QTest::newRow("deletion budget over 100") << "deleteBudgetShare"
                                                  << "150"
                                                  << "DeleteBudget" << qint64(100);
        QTest::newRow("deletion budget minimum") << "deleteBudgetMinimum"
                                                 << "500"
                                                 << "DeleteBudgetMinimum" << qint64(500);
        // An emptied field stores 0.
        QTest::newRow("cache size empty") << "cacheSize"
                                          << ""
                                          << "CacheSizeMB" << qint64(0);
        // Windows-style paths are expected back unchanged.
        QTest::newRow("log file") << "logFile"
                                  << "D:\\logs\\nightly.bul"
                                  << "Log" << qint64(0);
        QTest::newRow("cache folder") << "cacheFolder"
                                      << "C:\\tmp\\cache"
                                      << "Cache" << qint64(0);
        // A path typed the host's way is kept the program's way, or runs
        // would not find the log the user named.
        QTest::newRow("log file typed as a host path") << "logFile"
                                                       << "/var/log/nightly.bul"
                                                       << "Log" << qint64(0);
        QTest::newRow("cache folder typed as a host path") << "cacheFolder"
                                                           << "/tmp/cache"
                                                           << "Cache" << qint64(0);
    }
    void textFieldsBothWays() {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(qint64, value);
        // The fields open up as a user would open them.
        for (const char* choice : {"logUseFileName", "useOTM", "otmManual"}) {
            Control<QAbstractButton>(choice)->click();
        }
        Type(control, typed);
        // Expected stored text: a path starting with '/' gains a C: drive and backslashes, so
        // /tmp/cache becomes C:\tmp\cache; any other text is expected unchanged.
        const QString stored = typed.startsWith(u'/')
                                   ? QStringLiteral("C:") + QString(typed).replace(u'/', u'\\')
                                   : typed;
        if (field == "Log") {
            QCOMPARE(FromText(profile_->backupOptions.Log), stored);
        } else if (field == "Cache") {
            QCOMPARE(FromText(profile_->otmOptions.Cache), stored);
        } else {
            QCOMPARE(Field(*profile_, field), value);
        }

        bvxBackupProfile other;
        other.applyBuiltInDefaults();
        // The second profile gets paths different from anything typed above, so the text shown can
        // only have come from loading.
        other.backupOptions.Log = u"E:\\other.bul";
        other.otmOptions.Cache = u"E:\\cache";
        if (field != "Log" && field != "Cache") {
            // 9876 goes into whichever number field the row names. It is then expected back as
            // text, even in deleteBudgetShare, so the limit of 100 seen for typed text is not
            // applied on load.
            SetField(other, field, 9876);
        }
        bvCopyOptionsSubDialog loaded(other, nullptr);
        const QString shown = loaded.findChild<QLineEdit*>(control)->text();
        QCOMPARE(shown, field == "Log"     ? QStringLiteral("E:\\other.bul")
                        : field == "Cache" ? QStringLiteral("E:\\cache")
                                           : QStringLiteral("9876"));
    }

    // Versions and the deletion budget are on in a new profile; their boxes
    // switch them off, and their numbers are kept for when they come back.
    void versionsAndDeletionBudgetSwitchOff() {
        // A new default profile has both boxes checked, which the next check asserts.
        auto* keep = Control<QCheckBox>("keepVersions");
        auto* budget = Control<QCheckBox>("deleteBudget");
        QVERIFY(keep->isChecked() && budget->isChecked());
        keep->click();
        budget->click();
        QCOMPARE(profile_->backupOptions.KeepVersions, false);
        // Switching the budget box off stores 0 in DeleteBudget itself, while versions use their
        // own KeepVersions flag.
        QCOMPARE(profile_->backupOptions.DeleteBudget, 0);
        // With the boxes off, their number fields are disabled.
        QVERIFY(!Control<QLineEdit>("versionDays")->isEnabled());
        QVERIFY(!Control<QLineEdit>("deleteBudgetShare")->isEnabled());
        budget->click();
        // Turning the budget back on stores 50 again, the share kept in the field while it was
        // off.
        QCOMPARE(profile_->backupOptions.DeleteBudget, 50);

        bvxBackupProfile other;
        other.applyBuiltInDefaults();
        other.backupOptions.KeepVersions = false;
        other.backupOptions.DeleteBudget = 0;
        // Loaded with DeleteBudget 0, the disabled share field still shows 50, not the stored 0.
        bvCopyOptionsSubDialog loaded(other, nullptr);
        QVERIFY(!loaded.findChild<QCheckBox*>(QStringLiteral("keepVersions"))->isChecked());
        QVERIFY(!loaded.findChild<QCheckBox*>(QStringLiteral("deleteBudget"))->isChecked());
        QCOMPARE(loaded.findChild<QLineEdit*>(QStringLiteral("deleteBudgetShare"))->text(),
                 QStringLiteral("50"));
    }

    void commentsBothWays() {
        auto* edit = Control<QPlainTextEdit>("comments");
        // The typed text has a newline and double quotes, both of which must survive the save and
        // reopen below.
        QTest::keyClicks(edit, "weekly");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "\"full\" on sundays");
        const QString typed = QStringLiteral("weekly\n\"full\" on sundays");
        QCOMPARE(FromText(profile_->comments), typed);
        // What was typed comes back from the file.
        QTemporaryDir folder;
        // ProgramPath turns the temporary host path into the program's path form, the form
        // saveProfileFile and openProfileFile take.
        const std::u16string file = ProgramPath(folder.filePath(QStringLiteral("c.bu")));
        QCOMPARE(profile_->saveProfileFile(file).result, kProfileOk);
        // Reopened into a separate profile, so the check covers the file format and not just
        // memory.
        bvxBackupProfile read;
        QCOMPARE(read.openProfileFile(file).result, kProfileOk);
        QCOMPARE(FromText(read.comments), typed);
        // Line ends of a profile from elsewhere survive a change on another page.
        profile_->comments = u"first\r\nsecond";
        // load() refreshes the panel from the profile; the editor shows the \r\n as a single line
        // break.
        panes_->load();
        QCOMPARE(edit->toPlainText(), QStringLiteral("first\nsecond"));
        // A change on another page writes the panel back to the profile. The comments must keep
        // their \r\n, which would be lost if the editor's \n text were written over them.
        Control<QAbstractButton>("verify")->click();
        QCOMPARE(FromText(profile_->comments), QStringLiteral("first\r\nsecond"));
    }

    // A run mode no box shows (invisible, command line) stays when other
    // options change; the box alone switches between minimized and standard.
    void runModeKeptUnlessTheBoxChanges() {
        // Invisible is a run mode the startMinimized box cannot show.
        profile_->backupOptions.UIMode = bvxCopyOptions::Invisible;
        panes_->load();
        Control<QAbstractButton>("verify")->click();
        QCOMPARE(profile_->backupOptions.UIMode, bvxCopyOptions::Invisible);
        // The first click of the box replaces Invisible with Minimized, and the next click turns
        // it into Standard.
        Control<QAbstractButton>("startMinimized")->click();
        QCOMPARE(profile_->backupOptions.UIMode, bvxCopyOptions::Minimized);
        Control<QAbstractButton>("startMinimized")->click();
        QCOMPARE(profile_->backupOptions.UIMode, bvxCopyOptions::Standard);
    }

    // DeleteDestination is a bit set: deleteOrphans is 1, deleteExcluded 2 and majorDelete 4, so
    // all three give 7. minorDelete clears the 4, leaving 3.
    void deleteBits() {
        Control<QAbstractButton>("deleteOrphans")->click();
        Control<QAbstractButton>("majorDelete")->click();
        Control<QAbstractButton>("deleteExcluded")->click();
        QCOMPARE(profile_->backupOptions.DeleteDestination, 7);
        Control<QAbstractButton>("minorDelete")->click();
        QCOMPARE(profile_->backupOptions.DeleteDestination, 3);
        // Sets the 4 bit again before the main box is unchecked, so the clear below is seen to
        // remove it as well.
        Control<QAbstractButton>("majorDelete")->click();
        // Unchecking the main box clears all three bits.
        Control<QAbstractButton>("deleteOrphans")->click();
        QCOMPARE(profile_->backupOptions.DeleteDestination, 0);
        // With bit 0 off, the finer choices are disabled.
        QVERIFY(!Control<QAbstractButton>("majorDelete")->isEnabled());
        // Loaded: the finer bits show only together with bit 0.
        profile_->backupOptions.DeleteDestination = 5;
        panes_->load();
        // 5 is bits 1 and 4, so majorDelete shows while deleteExcluded (2) does not.
        QVERIFY(Control<QAbstractButton>("majorDelete")->isChecked());
        QVERIFY(!Control<QAbstractButton>("deleteExcluded")->isChecked());
        profile_->backupOptions.DeleteDestination = 6; // stray bits without bit 0
        panes_->load();
        // 6 has bits 2 and 4 but not 1, so neither the main box nor majorDelete shows, and
        // minorDelete is the choice left checked.
        QVERIFY(!Control<QAbstractButton>("deleteOrphans")->isChecked());
        QVERIFY(Control<QAbstractButton>("minorDelete")->isChecked());
    }

    void majorDeleteAsksFirst_data() {
        // answer is the object name of the question's button; bits is the DeleteDestination
        // expected afterwards; preference is warnBeforeMajorDelete afterwards.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("never");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("preference");
        QTest::newRow("no") << "no" << false << 1 << 1;
        QTest::newRow("yes") << "yes" << false << 5 << 1;
        QTest::newRow("yes, never again") << "yes" << true << 5 << 0;
        // The box counts only with the answer that goes on.
        QTest::newRow("no, never again") << "no" << true << 1 << 1;
    }
    void majorDeleteAsksFirst() {
        QFETCH(QString, answer);
        QFETCH(bool, never);
        QFETCH(int, bits);
        QFETCH(int, preference);
        // Overrides the 0 set in init, so the question is asked.
        thePreferences().warnBeforeMajorDelete = 1;
        Control<QAbstractButton>("deleteOrphans")->click();
        Control<QAbstractButton>("majorDelete")->click();
        // click() has returned while the question is still open, so it can be found by name and
        // answered here.
        auto* question = panes_->findChild<bvWarnBeforeMajorDelete*>("majorDeleteWarning");
        QVERIFY(question != nullptr);
        QCOMPARE(question->windowTitle(), QStringLiteral("Major Delete?"));
        QCOMPARE(profile_->backupOptions.DeleteDestination, 1); // not before the answer
        // The never-again box is set before the answer is given, because it is read together with
        // the answer.
        question->findChild<QAbstractButton*>("neverWarn")->setChecked(never);
        question->findChild<QAbstractButton*>(answer)->click();
        QCOMPARE(profile_->backupOptions.DeleteDestination, bits);
        // On 'no' the majorDelete choice reverts and the bits stay 1; on 'yes' the 4 bit is added,
        // giving 5.
        QCOMPARE(Control<QAbstractButton>("majorDelete")->isChecked(), bits == 5);
        QCOMPARE(thePreferences().warnBeforeMajorDelete, preference);
    }

    // fullBackup sets RecopyAll, incrementalByArchive swaps it for CopyOnlyArchiveBitFiles, and
    // incrementalByTime is the choice with neither flag set.
    void backupTypeByTimestampClearsBoth() {
        Control<QAbstractButton>("fullBackup")->click();
        QVERIFY(profile_->backupOptions.RecopyAll);
        Control<QAbstractButton>("incrementalByArchive")->click();
        QVERIFY(!profile_->backupOptions.RecopyAll);
        QVERIFY(profile_->backupOptions.CopyOnlyArchiveBitFiles);
        Control<QAbstractButton>("incrementalByTime")->click();
        QVERIFY(!profile_->backupOptions.RecopyAll);
        QVERIFY(!profile_->backupOptions.CopyOnlyArchiveBitFiles);
        // Both set: Full wins on loading.
        profile_->backupOptions.RecopyAll = true;
        profile_->backupOptions.CopyOnlyArchiveBitFiles = true;
        panes_->load();
        QVERIFY(Control<QAbstractButton>("fullBackup")->isChecked());
    }

    void restoreSetIsIndependent() {
        // After selectDirection(true), the next load shows and edits restoreOptions, with restore
        // wording in the labels and the example.
        profile_->selectDirection(true);
        profile_->restoreOptions.NoSystemFiles = true;
        panes_->load();
        QCOMPARE(Control<QLabel>("optionsHeading")->text(), QStringLiteral("Restore Options"));
        QVERIFY(Control<QAbstractButton>("noSystemFiles")->isChecked());
        // Compression is read from the restore set, whose default differs from the backup set's.
        QVERIFY(Control<QAbstractButton>("compressionIgnore")->isChecked()); // restore default
        QCOMPARE(Control<QAbstractButton>("registryNever")->text(),
                 QStringLiteral("Don't restore registry files."));
        // In the restore direction, the example source is the path under the target.
        QCOMPARE(Control<QLabel>("exampleSource")->text(),
                 QStringLiteral("C:\\Target\\Source\\*.*   =>"));
        Control<QAbstractButton>("verify")->click();
        Control<QAbstractButton>("registryAlways")->click();
        QVERIFY(profile_->restoreOptions.Verify);
        QCOMPARE(profile_->restoreOptions.Registry, 2);
        // The restore edits went only to restoreOptions: the backup set keeps Verify off, Registry
        // at 1 and NoSystemFiles unset.
        QVERIFY(!profile_->backupOptions.Verify);
        QCOMPARE(profile_->backupOptions.Registry, 1);
        QVERIFY(!profile_->backupOptions.NoSystemFiles);

        profile_->selectDirection(false);
        panes_->load();
        QCOMPARE(Control<QLabel>("optionsHeading")->text(), QStringLiteral("Backup Options"));
        QVERIFY(!Control<QAbstractButton>("verify")->isChecked());
        // registryWithWindows is the choice shown for Registry 1, the backup set's default.
        QVERIFY(Control<QAbstractButton>("registryWithWindows")->isChecked());
        QCOMPARE(Control<QAbstractButton>("registryNever")->text(),
                 QStringLiteral("Don't back up registry files."));
    }

    void hints_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("hint");
        // hint is the integer optionsChanged carries for a click on each page: 33 for the name
        // mode, 65 for the selection pages and 1 for plain options.
        QTest::newRow("name mode")
            << int(bvCopyOptionsSubDialog::FilenameOptions) << "nameAbsolute" << 33;
        QTest::newRow("attributes")
            << int(bvCopyOptionsSubDialog::AttributeOptions) << "noHiddenFiles" << 65;
        QTest::newRow("dates") << int(bvCopyOptionsSubDialog::DateOptions) << "copyTo" << 65;
        QTest::newRow("exclude wildcards")
            << int(bvCopyOptionsSubDialog::WildcardExclude) << "excludeAdd" << 65;
        QTest::newRow("copy options") << int(bvCopyOptionsSubDialog::CopyOptions) << "verify" << 1;
        QTest::newRow("backup type")
            << int(bvCopyOptionsSubDialog::BackupTypeOptions) << "fullBackup" << 1;
    }
    void hints() {
        QFETCH(int, page);
        QFETCH(QString, control);
        QFETCH(int, hint);
        panes_->showPage(static_cast<bvCopyOptionsSubDialog::Page>(page));
        // excludeEdit gets text so that the excludeAdd row actually adds a wildcard and changes
        // the profile; other rows never read it.
        Control<QLineEdit>("excludeEdit")->setText(QStringLiteral("*.bak"));
        // One click must emit aboutToChange exactly once before the change and optionsChanged
        // exactly once after it, and leave the profile marked modified.
        QSignalSpy before(panes_.get(), &bvCopyOptionsSubDialog::aboutToChange);
        QSignalSpy changes(panes_.get(), &bvCopyOptionsSubDialog::optionsChanged);
        Control<QAbstractButton>(control)->click();
        QCOMPARE(before.count(), 1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toInt(), hint);
        QVERIFY(profile_->isModified());
    }

    void wildcards_data() {
        QTest::addColumn<bool>("include"); // the page the text is added on
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // An empty message means the add is accepted. '*.TXT' is accepted beside '*.txt' because
        // the comparison is case-sensitive; '*.*' is always refused.
        QTest::newRow("new to exclude") << false << "*.bak"
                                        << "";
        QTest::newRow("new to include") << true << "*.doc"
                                        << "";
        QTest::newRow("other case is another wildcard") << false << "*.TXT"
                                                        << "";
        QTest::newRow("empty does nothing") << true << ""
                                            << "";
        QTest::newRow("everything") << true << "*.*"
                                    << "This wildcard is not valid in the include or exclude list.";
        QTest::newRow("in the include list, added to exclude")
            << false << "*.txt"
            << "This wildcard is already in the include list.";
        QTest::newRow("in the include list, added to include")
            << true << "*.txt"
            << "This wildcard is already in the include list.";
        QTest::newRow("in the exclude list, added to include")
            << true << "*.tmp"
            << "This wildcard is already in the exclude list.";
    }
    void wildcards() {
        QFETCH(bool, include);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // Each row starts with *.txt included and *.tmp excluded, then loads them into the lists.
        profile_->backupOptions.IncludeWildcards = {u"*.txt"};
        profile_->backupOptions.ExcludeWildcards = {u"*.tmp"};
        panes_->load();
        const QString side = include ? QStringLiteral("include") : QStringLiteral("exclude");
        Control<QLineEdit>(side + "Edit")->setText(text);
        Control<QAbstractButton>(side + "Add")->click();
        QStringList includes{"*.txt"};
        QStringList excludes{"*.tmp"};
        // Accepted text is appended to the list of its own page and the edit field cleared.
        // Refused text leaves both lists unchanged, and empty text adds nothing and shows no
        // message.
        if (message.isEmpty() && !text.isEmpty()) {
            (include ? includes : excludes).append(text);
            QCOMPARE(Control<QLineEdit>(side + "Edit")->text(), QString());
        } else if (!message.isEmpty()) {
            // Message waits for the refusal box and closes it, so the next row starts with none
            // open.
            QCOMPARE(Message("wildcardError"), message);
        }
        QCOMPARE(Wildcards(true), includes);
        QCOMPARE(Wildcards(false), excludes);
    }

    void wildcardRemoveTakesTheSelectedEntry() {
        profile_->backupOptions.IncludeWildcards = {u"*.a", u"*.b", u"*.c"};
        panes_->load();
        auto* list = Control<QListWidget>("includeList");
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(2)->text(), QStringLiteral("*.c"));
        // With no row selected, Remove takes nothing away, not even the last entry.
        Control<QAbstractButton>("includeRemove")->click(); // nothing selected
        QCOMPARE(Wildcards(true).size(), 3);
        // Selecting the middle row removes exactly that entry and keeps the order of the rest.
        list->setCurrentRow(1);
        Control<QAbstractButton>("includeRemove")->click();
        QCOMPARE(Wildcards(true), (QStringList{"*.a", "*.c"}));
    }

    void fileNameExample_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("target");
        // Each row clicks a name mode and gives the example target the label must then show for
        // the same example source.
        QTest::newRow("relative") << "nameRelative"
                                  << "C:\\Target\\Source\\*.*";
        QTest::newRow("relative minus one") << "nameRelativeMinusOne"
                                            << "C:\\Target\\*.*";
        QTest::newRow("absolute") << "nameAbsolute"
                                  << "C:\\Target\\C\\Directory\\Source\\*.*";
    }
    void fileNameExample() {
        QFETCH(QString, control);
        QFETCH(QString, target);
        Control<QAbstractButton>(control)->click();
        // The source example stays the same in every mode; only the target example follows the
        // name mode.
        QCOMPARE(Control<QLabel>("exampleSource")->text(),
                 QStringLiteral("C:\\Directory\\Source\\*.*   =>"));
        QCOMPARE(Control<QLabel>("exampleTarget")->text(), target);
    }

    // New York: EST (UTC-5) in January, EDT (UTC-4) in July; summer time
    // began on 8 March 2026 at 2:00.
    void datesInLocalTime() {
        Control<QAbstractButton>("copyFrom")->click();
        Control<QAbstractButton>("copyTo")->click();
        // From is 15 January 08:00:00.500 local (EST, UTC-5), stored as 13:00:00.000 UTC with the
        // milliseconds dropped. To is 4 July 13:45:30 local (EDT, UTC-4), stored as 17:45:30 plus
        // 999 ms, so the to date covers its whole last second.
        Control<QDateEdit>("copyFromDate")->setDate(QDate(2026, 1, 15));
        Control<QTimeEdit>("copyFromTime")->setTime(QTime(8, 0, 0, 500));
        Control<QDateEdit>("copyToDate")->setDate(QDate(2026, 7, 4));
        Control<QTimeEdit>("copyToTime")->setTime(QTime(13, 45, 30));
        // One second in 100 ns ticks.
        const platform::FileTime second = 10000000;
        const platform::FileTime jan15 = platform::kUnixEpochTicks + 1768482000LL * second;
        QCOMPARE(profile_->backupOptions.FromDateValue, jan15); // 13:00:00.000 UTC
        const platform::FileTime jul4 = platform::kUnixEpochTicks + 1783187130LL * second;
        QCOMPARE(profile_->backupOptions.ToDateValue, jul4 + 9990000); // 17:45:30.999 UTC
        // UtcTicks, working through mktime under the same TZ, gives the same value, so the helper
        // agrees with the panel.
        QCOMPARE(UtcTicks(2026, 7, 4, 13, 45, 30, 999), jul4 + 9990000);

        // 12:00 UTC on the day summer time began is 8:00 in New York.
        profile_->backupOptions.FromDateValue = platform::kUnixEpochTicks + 1772971200LL * second;
        panes_->load();
        QCOMPARE(Control<QDateEdit>("copyFromDate")->date(), QDate(2026, 3, 8));
        QCOMPARE(Control<QTimeEdit>("copyFromTime")->time(), QTime(8, 0, 0));
    }

    // Stepping a picker is one step of Undo until the picker is left.
    void pickerEditIsOneUndoStep() {
        Control<QAbstractButton>("copyFrom")->click();
        auto* date = Control<QDateEdit>("copyFromDate");
        auto* time = Control<QTimeEdit>("copyFromTime");
        // Focus only moves into the pickers once the window is active, so the test waits for
        // activation before sending keys.
        panes_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panes_.get()));
        // Each aboutToChange is one Undo step. Three Up presses in the date picker give one step,
        // moving to the time picker starts a second, and returning to the date picker a third.
        QSignalSpy before(panes_.get(), &bvCopyOptionsSubDialog::aboutToChange);
        const platform::FileTime start = profile_->backupOptions.FromDateValue;
        date->setFocus();
        for (int step = 0; step < 3; ++step) {
            QTest::keyClick(date, Qt::Key_Up);
        }
        QVERIFY(profile_->backupOptions.FromDateValue != start);
        QCOMPARE(before.count(), 1);
        time->setFocus();
        QTest::keyClick(time, Qt::Key_Up);
        QCOMPARE(before.count(), 2);
        date->setFocus();
        QTest::keyClick(date, Qt::Key_Up);
        QCOMPARE(before.count(), 3);
    }

    void dateOrderWarning() {
        // From 1 May to the last millisecond of 31 May, in local time; the from date is then moved
        // to 10 June, past the to date.
        profile_->backupOptions.FromDate = true;
        profile_->backupOptions.ToDate = true;
        profile_->backupOptions.FromDateValue = UtcTicks(2026, 5, 1, 0, 0, 0, 0);
        profile_->backupOptions.ToDateValue = UtcTicks(2026, 5, 31, 23, 59, 59, 999);
        panes_->load();
        Control<QDateEdit>("copyFromDate")->setDate(QDate(2026, 6, 10));
        // setDate alone does not emit editingFinished, and the order check runs when editing
        // finishes, so the signal is emitted by hand.
        emit Control<QDateEdit>("copyFromDate")->editingFinished();
        QCOMPARE(Message("dateOrderWarning"),
                 QStringLiteral("Warning: The 'Copy from date' is greater than the 'Copy to "
                                "date':  No files would be copied!\n\nThe copy dates will be "
                                "adjusted."));
        // After the warning the dates are adjusted so that from is no later than to.
        QVERIFY(profile_->backupOptions.FromDateValue <= profile_->backupOptions.ToDateValue);
        // In order: no message.
        emit Control<QDateEdit>("copyToDate")->editingFinished();
        // A short wait gives a box time to appear if one were shown; none may be found.
        QTest::qWait(50);
        QVERIFY(panes_->findChild<QMessageBox*>("dateOrderWarning") == nullptr);
    }

    // In a profile window: each change is one step of Undo, typing in a field
    // one step until the field is left, and the direction switch reloads.
    void inTheProfileWindow() {
        QTemporaryDir folder;
        // A source folder with a subfolder and an empty target folder give the restore tree
        // something to show.
        QDir(folder.path()).mkpath(QStringLiteral("source/docs"));
        QDir(folder.path()).mkpath(QStringLiteral("target"));
        const std::u16string source = ProgramPath(folder.filePath(QStringLiteral("source")));
        const std::u16string target = ProgramPath(folder.filePath(QStringLiteral("target")));
        auto profile = std::make_unique<bvxBackupProfile>();
        profile->newDocument();
        profile->backupItems.addChecked(source, true, true);
        profile->setTarget(target);
        profile->takeSnapshot();
        // The frame owns the profile from here on; the test reads it back through
        // frame->profile().
        auto* frame = new bvMainFrame(std::move(profile));
        frame->show();
        auto* panes = frame->findChild<bvCopyOptionsSubDialog*>();
        QVERIFY(panes != nullptr);
        auto* verify = panes->findChild<QAbstractButton*>("verify");
        verify->click();
        QVERIFY(frame->profile().backupOptions.Verify);
        // The click alone marks the window modified.
        QVERIFY(frame->isWindowModified());
        auto* size = panes->findChild<QLineEdit*>("limitLogSize");
        size->setFocus();
        size->selectAll();
        // An emptied field stays empty for the new number to be typed.
        QTest::keyClick(size, Qt::Key_Backspace);
        QCOMPARE(size->text(), QString());
        QTest::keyClicks(size, "512");
        // Each keystroke writes at once, so 512 is stored while typing, before the field is left.
        QCOMPARE(frame->profile().backupOptions.MaxLogSizeValue, 512);
        frame->undo(); // the whole number at once
        // Both the profile and the field return to 40000.
        QCOMPARE(frame->profile().backupOptions.MaxLogSizeValue, 40000);
        QCOMPARE(size->text(), QStringLiteral("40000"));
        // The second Undo reverses the Verify click; with both undone, the window is no longer
        // modified, and Redo checks the box again.
        frame->undo();
        QVERIFY(!frame->profile().backupOptions.Verify);
        QVERIFY(!verify->isChecked());
        QVERIFY(!frame->isWindowModified());
        frame->redo();
        QVERIFY(verify->isChecked());

        // switchDirection reloads the panel for restoreOptions, where Verify is still off, so
        // clicking it there sets only the restore flag.
        frame->switchDirection();
        QCOMPARE(panes->findChild<QLabel*>("optionsHeading")->text(),
                 QStringLiteral("Restore Options"));
        QVERIFY(!verify->isChecked());
        verify->click();
        QVERIFY(frame->profile().restoreOptions.Verify);

        // Saved, the file holds what was chosen.
        frame->switchDirection();
        // The *.iso exclude is added in the backup direction, so it must appear only in the backup
        // part of the saved file.
        panes->findChild<QLineEdit*>("excludeEdit")->setText(QStringLiteral("*.iso"));
        panes->findChild<QAbstractButton*>("excludeAdd")->click();
        // The restore tree shows the targets of the new name mode at once.
        const auto shownTarget = [frame] {
            bvRestoreTreeModel& model = frame->restoreModel();
            return model.rowCount() > 0 ? FromText(model.nodeOf(model.index(0, 0))->targetPath)
                                        : QString();
        };
        // Relative mode maps the source to target\source. Absolute mode puts the drive letter in
        // as a folder: source.substr(2) drops the 'C:', so C:\x\source becomes target\C\x\source.
        QCOMPARE(shownTarget(), FromText(target + u"\\source"));
        panes->findChild<QAbstractButton*>("nameAbsolute")->click();
        QCOMPARE(shownTarget(), FromText(target + u"\\C" + source.substr(2)));
        // The program itself prints the saved file with --print-profile, so the checks below read
        // the file on disk, not the frame's memory.
        QVERIFY(frame->saveTo(ProgramPath(folder.filePath(QStringLiteral("nightly.bu")))));
        QProcess print;
        print.start(
            QStringLiteral(BREVANOLITH_EXECUTABLE),
            {QStringLiteral("--print-profile"), folder.filePath(QStringLiteral("nightly.bu"))});
        QVERIFY(print.waitForFinished(20000));
        const QString text = QString::fromUtf8(print.readAllStandardOutput());
        // Text before 'RestoreOptions(' is the backup part and text after it the restore part.
        const QString backup = text.section(QStringLiteral("RestoreOptions("), 0, 0);
        const QString restore = text.section(QStringLiteral("RestoreOptions("), 1);
        QVERIFY(backup.contains(QStringLiteral("\tVerify;")));
        QVERIFY(backup.contains(QStringLiteral("Wildcards= -\"*.iso\";")));
        // Only the text up to the first ');' of the restore part is searched, so the Verify found
        // must lie inside the restore options block.
        QVERIFY(restore.section(QStringLiteral(");"), 0, 0).contains(QStringLiteral("\tVerify;")));
        QVERIFY(!restore.contains(QStringLiteral("*.iso")));
        // The name mode chosen in the panel reaches the file as Absolute.
        QVERIFY(text.contains(QStringLiteral("Pathnames=Absolute;")));
        frame->close();
    }
};

// QTEST_MAIN creates the QApplication the panels need and runs every private slot above in order.
QTEST_MAIN(OptionPagesTest)
#include "option_pages_test.moc"
