// The preferences dialog against the real settings store: every page's
// controls written into the preferences and shown again after a save and a
// load, the limits, the omitted paths editor, the reset question answered
// both ways, and a drive and a share mapped here and then used by a run.
#include "fs/omitted_paths.h"
#include "platform/drives.h"
#include "platform/registry/registry.h"
#include "profile/backup_profile.h"
#include "ui/main_frame.h"
#include "ui/preferences_dialog.h"
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

// Looks a child up by object name and logs the missing name with qWarning before returning
// nullptr, so a renamed control is named in the output instead of appearing only as a later
// failure.
template <typename Widget> Widget* Find(QWidget& parent, const char* name) {
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        qWarning("no %s", name);
    }
    return widget;
}

// Accepts the dialog through its own OK button rather than calling accept(), so whatever the
// dialog checks or stores on OK also runs.
void ClickOk(bvPreferenceDialog& dialog) {
    Find<QDialogButtonBox>(dialog, "dialogButtons")->button(QDialogButtonBox::Ok)->click();
}

// The preferences as the next start of the program would find them.
void SaveAndLoadAgain() {
    thePreferences().save();
    thePreferences().resetToDefaults();
    // Drive and share mappings are cleared on their own, as init does, so that only what load
    // reads back can remain.
    thePreferences().drives.clear();
    thePreferences().shares.clear();
    thePreferences().load();
}

// Spins the event loop for up to 5000 ms until a visible top-level QMessageBox with the given
// object name appears, and returns it; it returns nullptr if none shows in time, which callers
// check with QVERIFY.
QMessageBox* WaitForMessage(const char* name) {
    QMessageBox* box = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* found = qobject_cast<QMessageBox*>(widget);
                if (found != nullptr && found->isVisible() &&
                    found->objectName() == QString::fromLatin1(name)) {
                    box = found;
                    return true;
                }
            }
            return false;
        },
        5000);
    return box;
}

// Appends one row at the bottom of a mapping table, with the name in column 0 and the folder in
// column 1, the two columns the dialog reads.
void AddMapping(QTableWidget* table, const QString& name, const QString& folder) {
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(name));
    table->setItem(row, 1, new QTableWidgetItem(folder));
}

// Pointers to the int fields that the data rows name by index: the "field" column picks an entry,
// so 0 is recentFilesMaximum and 7 is metaLogMaxDays. A new row must use the index of its field
// here.
int bvPreferences::*const kFields[] = {
    &bvPreferences::recentFilesMaximum, &bvPreferences::destinationsMaximum,
    &bvPreferences::showSplash,         &bvPreferences::showTreeLines,
    &bvPreferences::showTreeBoxes,      &bvPreferences::localFileTime,
    &bvPreferences::metaLogMaxEntries,  &bvPreferences::metaLogMaxDays,
};

} // namespace

class PreferencesDialogTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    // Holds the real folders used as mapping targets and as the backup destination; a "@" in the
    // refusal rows stands for its path.
    QTemporaryDir folders_;

private slots:
    // Hands home_ to UseSettingsHome once for the whole run; home_ lives as long as the test
    // object.
    void initTestCase() { UseSettingsHome(home_); }

    // Each test starts from an empty store and default preferences, which is why later tests can
    // expect 16 recent files, tree lines on and no mappings.
    void init() {
        platform::DeleteAllProfileSections();
        thePreferences().resetToDefaults();
        thePreferences().drives.clear();
        thePreferences().shares.clear();
        // Pushes the reset values down, so earlier tests leave no omitted paths or mappings for
        // this one to see.
        thePreferences().applyToLowerLayers();
    }

    // Closes every leftover top-level window, including message boxes and a main frame set to
    // delete on close, and waits briefly so those closes are processed before the next test.
    void cleanup() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            widget->close();
        }
        QTest::qWait(20);
    }

    // Walks the page tree in order; selecting each item must switch the stacked pages to the same
    // index and set the heading.
    void pagesInTreeOrderWithTheirHeadings() {
        bvPreferenceDialog dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Brevanolith Preferences"));
        auto* tree = Find<QTreeWidget>(dialog, "pageTree");
        auto* heading = Find<QLabel>(dialog, "pageHeading");
        const QStringList titles = {"General Preferences", "Log Colors",
                                    "History Preferences", "Omitted Paths",
                                    "Drives and Shares",   "Reset Preferences"};
        // Only the last heading differs from its tree title.
        const QStringList headings = {"General Preferences", "Log Colors",
                                      "History Preferences", "Omitted Paths",
                                      "Drives and Shares",   "Reset Brevanolith Preferences"};
        QCOMPARE(tree->topLevelItemCount(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(tree->topLevelItem(i)->text(0), titles[i]);
            tree->setCurrentItem(tree->topLevelItem(i));
            QCOMPARE(heading->text(), headings[i]);
            QCOMPARE(dialog.Pages().currentIndex(), i);
        }
    }

    // Each row types into one control and gives the expected edit text and the stored value. For
    // "recent files at most 32", 50 stays in the edit but 32 is stored. "12x" stores the leading
    // 12, and "x" or "-4" leave the default 16. The history edits are expected to show the clamped
    // value themselves, so 500 shows as 200 and -3 shows as 0. A blank days edit keeps the default
    // 31.
    void controlsAreStoredAndShownAgain_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed"); // check boxes: "0" or "1"
        QTest::addColumn<QString>("shown"); // the field after typing
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("stored");
        QTest::newRow("recent files") << "recentFiles"
                                      << "7"
                                      << "7" << 0 << 7;
        QTest::newRow("recent files at most 32") << "recentFiles"
                                                 << "50"
                                                 << "50" << 0 << 32;
        QTest::newRow("recent files, digits first") << "recentFiles"
                                                    << "12x"
                                                    << "12x" << 0 << 12;
        QTest::newRow("recent files, no digit keeps") << "recentFiles"
                                                      << "x"
                                                      << "x" << 0 << 16;
        QTest::newRow("recent files, negative keeps") << "recentFiles"
                                                      << "-4"
                                                      << "-4" << 0 << 16;
        QTest::newRow("recent destinations") << "recentDestinations"
                                             << "3"
                                             << "3" << 1 << 3;
        QTest::newRow("splash") << "showSplash"
                                << "1"
                                << "" << 2 << 1;
        QTest::newRow("tree lines") << "showTreeLines"
                                    << "0"
                                    << "" << 3 << 0;
        QTest::newRow("tree boxes") << "showTreeBoxes"
                                    << "0"
                                    << "" << 4 << 0;
        QTest::newRow("local time") << "localFileTime"
                                    << "0"
                                    << "" << 5 << 0;
        QTest::newRow("history entries") << "maxEntries"
                                         << "5"
                                         << "5" << 6 << 5;
        QTest::newRow("history entries above 200") << "maxEntries"
                                                   << "500"
                                                   << "200" << 6 << 200;
        QTest::newRow("history entries negative") << "maxEntries"
                                                  << "-3"
                                                  << "0" << 6 << 0;
        QTest::newRow("history days") << "maxDays"
                                      << "90"
                                      << "90" << 7 << 90;
        QTest::newRow("history days above 365") << "maxDays"
                                                << "4000"
                                                << "365" << 7 << 365;
        QTest::newRow("history days blank keeps") << "maxDays"
                                                  << ""
                                                  << "" << 7 << 31;
    }
    void controlsAreStoredAndShownAgain() {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, field);
        QFETCH(int, stored);
        // Object names are plain ASCII, and Find takes a char pointer.
        const QByteArray name = control.toLatin1();
        {
            bvPreferenceDialog dialog;
            dialog.show();
            // A control named by a check box is clicked; any other name must be a line edit.
            if (auto* box = dialog.findChild<QCheckBox*>(control)) {
                // From the other state, so that the click is seen to count.
                box->setChecked(typed != QStringLiteral("1"));
                // Clicks at x=4, near the left edge, and half-way down, which is where the
                // indicator sits, so the click toggles the box.
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
                QCOMPARE(box->isChecked(), typed == QStringLiteral("1"));
            } else {
                auto* edit = Find<QLineEdit>(dialog, name.constData());
                QVERIFY(edit != nullptr);
                // Clears the edit before typing, so the typed text replaces the current value
                // rather than adding to it.
                edit->selectAll();
                edit->del();
                QTest::keyClicks(edit, typed);
                QCOMPARE(edit->text(), shown);
            }
            // The dialog is destroyed at the end of this block, so the checks below see only what
            // OK wrote into the preferences.
            ClickOk(dialog);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // The value is checked once after OK and again after a save and a load, which catches a
        // value kept in memory but not written to the store.
        QCOMPARE(thePreferences().*kFields[field], stored);
        SaveAndLoadAgain();
        QCOMPARE(thePreferences().*kFields[field], stored);

        // This dialog is never shown, so the controls must already be filled from the preferences
        // when it is constructed.
        bvPreferenceDialog again;
        if (auto* box = again.findChild<QCheckBox*>(control)) {
            QCOMPARE(box->isChecked(), stored != 0);
        } else {
            // Line edits are expected to show the stored number, not what was typed: "12x" comes
            // back as "12".
            QCOMPARE(Find<QLineEdit>(again, name.constData())->text(), QString::number(stored));
        }
    }

    // Edits both kinds of control, then cancels; the preferences must keep the defaults set by
    // init.
    void cancelKeepsThePreferences() {
        bvPreferenceDialog dialog;
        dialog.show();
        Find<QLineEdit>(dialog, "recentFiles")->setText(QStringLiteral("3"));
        Find<QCheckBox>(dialog, "showTreeLines")->setChecked(false);
        Find<QDialogButtonBox>(dialog, "dialogButtons")->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(thePreferences().recentFilesMaximum, 16);
        QCOMPARE(thePreferences().showTreeLines, 1);
    }

    // Sets one log color through the chooser, checks that it survives a save and a load, then
    // resets all colors to the defaults.
    void logColorsAreChosenAndReset() {
        {
            bvPreferenceDialog dialog;
            dialog.show();
            // Page 1 is the log colors page, as listed in pagesInTreeOrderWithTheirHeadings.
            dialog.ShowPage(1);
            auto* list = Find<QListWidget>(dialog, "logColorList");
            QCOMPARE(list->count(), 7);
            QCOMPARE(list->item(0)->text(), QStringLiteral("Information Messages"));
            QCOMPARE(list->item(5)->text(), QStringLiteral("Updated Files"));
            list->setCurrentRow(5);
            Find<QPushButton>(dialog, "setColor")->click();
            QColorDialog* chooser = nullptr;
            // The chooser is looked up as a child of the dialog with object name colorChooser, and
            // polled because it may appear only after the click returns.
            QTRY_VERIFY(
                (chooser = dialog.findChild<QColorDialog*>(QStringLiteral("colorChooser"))));
            // The chooser opens on the current color of the selected row.
            QCOMPARE(chooser->currentColor(), QColor(0x80, 0x40, 0x00));
            chooser->setCurrentColor(QColor(0x11, 0x22, 0x33));
            chooser->accept();
            ClickOk(dialog);
        }
        // The chosen red 0x11, green 0x22 and blue 0x33 are expected back as 0x332211, with red in
        // the lowest byte.
        QCOMPARE(thePreferences().logColors[5], 0x332211u);
        SaveAndLoadAgain();
        QCOMPARE(thePreferences().logColors[5], 0x332211u);
        {
            bvPreferenceDialog dialog;
            dialog.show();
            auto* list = Find<QListWidget>(dialog, "logColorList");
            // Each list item carries its stored color as an unsigned int under Qt::UserRole.
            QCOMPARE(list->item(5)->data(Qt::UserRole).toUInt(), 0x332211u);
            Find<QPushButton>(dialog, "defaultColors")->click();
            ClickOk(dialog);
        }
        // The defaultColors button must restore every one of the kLogColorCount entries, not just
        // the one that was changed.
        for (int i = 0; i < bvPreferences::kLogColorCount; ++i) {
            QCOMPARE(thePreferences().logColors[i], DefaultLogColor(i));
        }
    }

    // Drives the omitted paths page: adding, a duplicate, a host path, and a removal that mixes a
    // built-in entry with a user entry.
    void omittedPathsAreEdited() {
        bvPreferenceDialog dialog;
        dialog.show();
        dialog.ShowPage(3);
        auto* edit = Find<QLineEdit>(dialog, "omitEdit");
        auto* list = Find<QListWidget>(dialog, "omittedList");
        auto* add = Find<QPushButton>(dialog, "addOmitted");
        auto* remove = Find<QPushButton>(dialog, "removeOmitted");
        // Seven built-in entries are listed first, each in angle brackets; user entries come after
        // them.
        QCOMPARE(list->count(), 7);
        QCOMPARE(list->item(0)->text(), QStringLiteral("< Recycle Bin >"));
        QCOMPARE(list->item(6)->text(), QStringLiteral("< _Restore Directory (NAV) >"));
        QVERIFY(!add->isEnabled());
        QVERIFY(!remove->isEnabled());
        // Text made only of blanks keeps Add disabled.
        QTest::keyClicks(edit, QStringLiteral("   "));
        QVERIFY(!add->isEnabled());

        edit->setText(QStringLiteral("C:\\Temp\\cache"));
        QVERIFY(add->isEnabled());
        // A successful add clears the edit, which is why the next keyClicks start from an empty
        // field.
        add->click();
        QCOMPARE(list->count(), 8);
        QVERIFY(edit->text().isEmpty());
        // An equal entry is selected rather than added twice.
        list->setCurrentRow(0);
        // Differs only in case from the entry added above; the dialog is expected to select row 7
        // instead of adding it again.
        edit->setText(QStringLiteral("c:\\temp\\CACHE"));
        add->click();
        QCOMPARE(list->count(), 8);
        QCOMPARE(list->currentRow(), 7);
        // A host path is taken in the program's form.
        QTest::keyClicks(edit, QStringLiteral("/var/tmp/scratch"));
        // Return in the edit adds the entry just as the button does, and /var/tmp/scratch is
        // listed as C:\var\tmp\scratch.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(list->item(8)->text(), QStringLiteral("C:\\var\\tmp\\scratch"));

        // A built-in name is refused; the user's entry selected with it goes.
        list->clearSelection();
        // Row 0 is built in and row 7 is the cache entry. The refusal names only the built-in
        // entry, and the count goes from 9 to 8 because the cache entry is removed while the
        // built-in stays.
        list->item(0)->setSelected(true);
        list->item(7)->setSelected(true);
        QVERIFY(remove->isEnabled());
        remove->click();
        QMessageBox* refusal = WaitForMessage("omittedRefusal");
        QVERIFY(refusal != nullptr);
        QCOMPARE(refusal->windowTitle(), QStringLiteral("Error"));
        QCOMPARE(refusal->icon(), QMessageBox::Warning);
        QCOMPARE(refusal->text(),
                 QStringLiteral("The < Recycle Bin > item can't be removed from the list."));
        refusal->accept();
        QCOMPARE(list->count(), 8);
        QCOMPARE(list->item(0)->text(), QStringLiteral("< Recycle Bin >"));

        ClickOk(dialog);
        // Only user entries reach omittedFiles; the seven built-in ones never do.
        const std::vector<std::u16string> expected = {u"C:\\var\\tmp\\scratch"};
        QVERIFY(thePreferences().omittedFiles == expected);
        QVERIFY(UserOmittedPaths() == expected); // what the next run's selection reads
        SaveAndLoadAgain();
        QVERIFY(thePreferences().omittedFiles == expected);
        bvPreferenceDialog again;
        // Eight rows again: the seven built-in entries plus the one stored entry.
        QCOMPARE(Find<QListWidget>(again, "omittedList")->count(), 8);
    }

    // Runs the reset question answered Cancel and answered OK.
    void resetAsksFirst_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }
    void resetAsksFirst() {
        QFETCH(bool, confirm);
        // Gives the reset something to undo: a non-default count, a user omitted path, a drive
        // mapping, and two extra profile sections.
        thePreferences().recentFilesMaximum = 5;
        thePreferences().omittedFiles = {u"C:\\junk"};
        thePreferences().drives = {{u"Q", ToText(folders_.path())}};
        thePreferences().save();
        thePreferences().applyToLowerLayers();
        platform::WriteProfileString(u"Profile Defaults", u"Default", u"saved defaults");
        platform::WriteProfileInt(u"WindowPosition.bvMainFrame", u"wp.present", 1);

        bvPreferenceDialog dialog;
        dialog.show();
        // Page 5 is Reset Preferences, the last page of the tree.
        dialog.ShowPage(5);
        Find<QPushButton>(dialog, "resetButton")->click();
        QMessageBox* question = WaitForMessage("resetQuestion");
        QVERIFY(question != nullptr);
        QCOMPARE(question->windowTitle(), QStringLiteral("Reset All Preferences"));
        QCOMPARE(question->text(),
                 QStringLiteral("Are you sure you want to reset all Brevanolith preferences?"));
        QCOMPARE(question->icon(), QMessageBox::Warning);
        question->button(confirm ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        // Lets the event loop run whatever follows the button, so the checks below see its effect.
        QTest::qWait(20);

        QCOMPARE(platform::ProfileSectionExists(u"Profile Defaults"), !confirm);
        QCOMPARE(platform::ProfileSectionExists(u"WindowPosition.bvMainFrame"), !confirm);
        // The RecentFiles section is expected to exist unless the reset removed it.
        QCOMPARE(platform::ProfileSectionExists(u"RecentFiles"), !confirm);
        QCOMPARE(thePreferences().recentFilesMaximum, confirm ? 16 : 5);
        QCOMPARE(thePreferences().omittedFiles.empty(), confirm);
        QCOMPARE(UserOmittedPaths().empty(), confirm);
        // The pages show the preferences as they now are.
        QCOMPARE(Find<QLineEdit>(dialog, "recentFiles")->text(), confirm ? "16" : "5");
        QCOMPARE(Find<QListWidget>(dialog, "omittedList")->count(), confirm ? 7 : 8);
        // The mappings are this computer's set-up, not preferences.
        QVERIFY(platform::ProfileSectionExists(u"Drives"));
        QCOMPARE(Find<QTableWidget>(dialog, "driveTable")->rowCount(), 1);
    }

    // Each row fills one table with name and folder pairs, and gives the refusal text and the cell
    // expected to be current afterwards. For "a letter twice", "Q" and "q:\\" name the same drive,
    // so row 1, column 0 is flagged. For "a share twice", "//NAS/Media/" matches "\\\\nas\\media",
    // and the text shows the second spelling in backslash form.
    void badMappingsAreRefused_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("rows"); // name, folder, ...; "@" is an existing folder
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("two letters") << "driveTable" << QStringList{"QQ", "@"}
                                     << "\"QQ\" is not a drive letter. Enter one letter from A to "
                                        "Z."
                                     << 0 << 0;
        QTest::newRow("a digit") << "driveTable" << QStringList{"1:", "@"}
                                 << "\"1:\" is not a drive letter. Enter one letter from A to Z."
                                 << 0 << 0;
        QTest::newRow("drive C") << "driveTable" << QStringList{"c:", "@"}
                                 << "Drive C: is always this computer's root folder (/) and "
                                    "cannot be mapped to another folder."
                                 << 0 << 0;
        QTest::newRow("a letter twice") << "driveTable" << QStringList{"Q", "@", "q:\\", "@"}
                                        << "Drive Q: is mapped twice." << 1 << 0;
        QTest::newRow("no folder")
            << "driveTable" << QStringList{"Q", ""}
            << "Enter the folder that drive Q: stands for, starting with /." << 0 << 1;
        QTest::newRow("relative folder")
            << "driveTable" << QStringList{"Q", "data/disk"}
            << "The folder of drive Q: must be a full path starting with /, not \"data/disk\"." << 0
            << 1;
        QTest::newRow("missing folder")
            << "driveTable" << QStringList{"R", "/nonexistent/brevanolith"}
            << "The folder \"/nonexistent/brevanolith\" of drive R: does not exist." << 0 << 1;
        QTest::newRow("a server alone")
            << "shareTable" << QStringList{"\\\\nas", "@"}
            << "\"\\\\nas\" is not a share. Enter it as \\\\server\\share." << 0 << 0;
        QTest::newRow("a folder in a share")
            << "shareTable" << QStringList{"\\\\nas\\media\\music", "@"}
            << "\"\\\\nas\\media\\music\" is not a share. Enter it as \\\\server\\share." << 0 << 0;
        QTest::newRow("a share twice")
            << "shareTable" << QStringList{"\\\\nas\\media", "@", "//NAS/Media/", "@"}
            << "The share \\\\NAS\\Media is mapped twice." << 1 << 0;
        QTest::newRow("a share's missing folder")
            << "shareTable" << QStringList{"\\\\nas\\media", "/nonexistent/media"}
            << "The folder \"/nonexistent/media\" of the share \\\\nas\\media does not exist." << 0
            << 1;
    }
    void badMappingsAreRefused() {
        QFETCH(QString, table);
        QFETCH(QStringList, rows);
        QFETCH(QString, reason);
        QFETCH(int, row);
        QFETCH(int, column);
        bvPreferenceDialog dialog;
        dialog.show();
        auto* mappings = Find<QTableWidget>(dialog, table.toLatin1().constData());
        // Takes the list two items at a time; an odd last item would be ignored.
        for (int i = 0; i + 1 < rows.size(); i += 2) {
            AddMapping(mappings, rows[i],
                       rows[i + 1] == QStringLiteral("@") ? folders_.path() : rows[i + 1]);
        }
        ClickOk(dialog);
        // Every mapping error, from either table, is expected in the box named preferenceRefusal.
        QMessageBox* refusal = WaitForMessage("preferenceRefusal");
        QVERIFY(refusal != nullptr);
        QCOMPARE(refusal->text(), reason);
        QCOMPARE(refusal->icon(), QMessageBox::Warning);
        refusal->accept();
        // The dialog stays open on the page, at the culprit, and nothing is taken.
        QVERIFY(dialog.isVisible());
        // Both tables are on drivesPage, so the dialog must switch to it even when another page
        // was showing.
        QCOMPARE(dialog.Pages().currentWidget()->objectName(), QStringLiteral("drivesPage"));
        QCOMPARE(mappings->currentRow(), row);
        QCOMPARE(mappings->currentColumn(), column);
        // A refused OK stores nothing, neither in memory nor in the Drives section of the store.
        QVERIFY(thePreferences().drives.empty());
        QVERIFY(thePreferences().shares.empty());
        QVERIFY(!platform::ProfileSectionExists(u"Drives"));
    }

    // Maps a drive letter and a share through the dialog, then resolves both in this process, runs
    // a backup in a child process from the mapped letter, and shows the mappings again after a
    // reload.
    void mappedDriveAndShareAreUsed() {
        const QString disk = folders_.filePath(QStringLiteral("disk"));
        const QString media = folders_.filePath(QStringLiteral("media"));
        QVERIFY(QDir().mkpath(disk + QStringLiteral("/data")));
        QVERIFY(QDir().mkpath(media));
        {
            QFile file(disk + QStringLiteral("/data/hello.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("hello from Q:");
        }
        {
            bvPreferenceDialog dialog;
            dialog.show();
            dialog.ShowPage(4);
            auto* drives = Find<QTableWidget>(dialog, "driveTable");
            // The addDrive button is expected to add a row whose two cells already hold items,
            // since item(0, 0) is used without a null check.
            Find<QPushButton>(dialog, "addDrive")->click();
            QCOMPARE(drives->rowCount(), 1);
            // The spaces, colon and lower case are expected to be dropped, giving "Q", and the
            // trailing slash on the folder is expected to be dropped too.
            drives->item(0, 0)->setText(QStringLiteral(" q: "));
            drives->item(0, 1)->setText(disk + QStringLiteral("/"));
            // The share is typed with forward slashes and is expected to be stored as \\nas\media.
            AddMapping(Find<QTableWidget>(dialog, "shareTable"), QStringLiteral("//nas/media"),
                       media);
            // A row whose two cells are empty must be skipped on OK rather than refused.
            AddMapping(drives, QString(), QString()); // a blank row is no mapping
            ClickOk(dialog);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        using Mapping = std::pair<std::u16string, std::u16string>;
        const std::vector<Mapping> mappedDrives = {{u"Q", ToText(disk)}};
        const std::vector<Mapping> mappedShares = {{u"\\\\nas\\media", ToText(media)}};
        QVERIFY(thePreferences().drives == mappedDrives);
        QVERIFY(thePreferences().shares == mappedShares);
        // In the store at once, for the runs that other processes start.
        QCOMPARE(QString::fromStdU16String(platform::GetProfileString(u"Drives", u"Q")), disk);
        QCOMPARE(
            QString::fromStdU16String(platform::GetProfileString(u"Shares", u"\\\\nas\\media")),
            media);

        // This process resolves the letter and the share at once.
        std::string host;
        QCOMPARE(platform::ToHostPath(u"Q:\\data\\hello.txt", host), 0u);
        QCOMPARE(QString::fromStdString(host), disk + QStringLiteral("/data/hello.txt"));
        // The server is written as NAS here but was stored as nas, so the share lookup must not
        // depend on case.
        QCOMPARE(platform::ToHostPath(u"\\\\NAS\\media\\a.txt", host), 0u);
        QCOMPARE(QString::fromStdString(host), media + QStringLiteral("/a.txt"));

        // And a backup run, another process, copies from the mapped drive.
        const QString target = folders_.filePath(QStringLiteral("backup"));
        QProcess run;
        // The child process reads the mapping from the store, since nothing else passes it in.
        run.setProcessEnvironment(ProgramEnvironment(false));
        run.start(QStringLiteral(BREVANOLITH_EXECUTABLE),
                  {QStringLiteral("-s:Q:\\data\\*.*"), QStringLiteral("-d:%1").arg(target)});
        // Waits up to 60 seconds for the run, then requires exit code 0.
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);
        QStringList copied;
        // Searches the whole target tree, so the check does not depend on how the run lays out
        // folders under the destination.
        for (QDirIterator it(target, {QStringLiteral("hello.txt")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            copied.append(it.next());
        }
        // Exactly one copy, with the same bytes as the source file.
        QCOMPARE(copied.size(), 1);
        QFile copy(copied.front());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("hello from Q:"));

        // Shown again as stored.
        SaveAndLoadAgain();
        bvPreferenceDialog again;
        auto* drives = Find<QTableWidget>(again, "driveTable");
        QCOMPARE(drives->rowCount(), 1);
        // The reloaded table shows the tidied forms that were stored, not what was typed.
        QCOMPARE(drives->item(0, 0)->text(), QStringLiteral("Q"));
        QCOMPARE(drives->item(0, 1)->text(), disk);
        QCOMPARE(Find<QTableWidget>(again, "shareTable")->item(0, 0)->text(),
                 QStringLiteral("\\\\nas\\media"));
    }

    // The letters BREVANOLITH_DRIVES maps are named on the page, since a
    // mapping of them made here is not used.
    void drivesOfTheEnvironmentAreNamed() {
        // The value maps e, D, c and d. The label is expected to list D: and E: in upper case and
        // sorted, with d given once and c left out.
        qputenv("BREVANOLITH_DRIVES", "e=/media/usb;D=/mnt/data;c=/x;d=/mnt/other");
        {
            bvPreferenceDialog dialog;
            dialog.show();
            dialog.ShowPage(4);
            auto* line = Find<QLabel>(dialog, "environmentDrives");
            QVERIFY(line != nullptr && line->isVisible());
            QCOMPARE(line->text(), QStringLiteral("Drives set by the environment variable "
                                                  "BREVANOLITH_DRIVES, used instead of this page's "
                                                  "mappings: D:, E:"));
        }
        // With the variable gone, the label must be hidden.
        qunsetenv("BREVANOLITH_DRIVES");
        bvPreferenceDialog dialog;
        dialog.show();
        dialog.ShowPage(4);
        QVERIFY(!Find<QLabel>(dialog, "environmentDrives")->isVisible());
    }

    void profileWindowOpensIt() {
        // Opens the dialog through the main frame's Preferences command, the way a user would.
        auto profile = std::make_unique<bvxBackupProfile>();
        profile->newDocument();
        auto* frame = new bvMainFrame(std::move(profile));
        // Set so that cleanup's close also deletes the frame and the dialog under it.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
        QAction* command = frame->command(kCommandPreferences);
        QVERIFY(command != nullptr);
        QCOMPARE(command->text(), QStringLiteral("&Preferences..."));
        command->trigger();
        bvPreferenceDialog* dialog = nullptr;
        // The dialog is polled for as a child of the frame, because it may appear only after the
        // trigger returns.
        QTRY_VERIFY((dialog = frame->findChild<bvPreferenceDialog*>()));
        QVERIFY(dialog->isVisible());
        // One at a time.
        command->trigger();
        QCOMPARE(frame->findChildren<bvPreferenceDialog*>().size(), 1);
        frame->profile().takeSnapshot();
    }
};

// Builds the QApplication and runs each private slot. The moc include after it is required because
// Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(PreferencesDialogTest)
#include "preferences_dialog_test.moc"
