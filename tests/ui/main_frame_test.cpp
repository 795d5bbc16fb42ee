// The profile window on a real folder tree: clicks on the check boxes and the
// backup list they leave, saving and reading back, the destination checks,
// lazy filling of a big folder, and a backup started from the window.
#include "app/command_line.h"
#include "platform/drives.h"
#include "ui/desktop_app.h"
#include "ui/destination_browser.h"
#include "ui/destination_check.h"
#include "ui/file_tree_model.h"
#include "ui/main_frame.h"
#include "ui/progress_window.h"
#include "ui/properties_dialog.h"
#include "ui/question_dialog.h"
#include "ui/restore_tree_model.h"
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

namespace {

// Creates any missing parent folders first, so one call can write a nested fixture file such as
// docs/sub/b.txt. A failed open is recorded as a test failure and returns from this helper only.
// The bytes reach the disk when the QFile closes at the end of the scope.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The backup list as "+path" / "-path" with "\*.*" for all contents.
QStringList BackupList(const bvxBackupProfile& profile) {
    QStringList list;
    // Items are read in the profile's own order, so any comparison against this list is sensitive
    // to order as well as content.
    for (const bvxFileItem& item : profile.backupItems.items()) {
        // An excluded item whose whole contents are covered, at path X, becomes "-X\*.*". An
        // included single file at path Y stays "+Y".
        list.append((item.excluded() ? QStringLiteral("-") : QStringLiteral("+")) +
                    FromText(item.path) +
                    (item.allContents() ? QStringLiteral("\\*.*") : QString()));
    }
    return list;
}

// Opens the tree down to a path (a program path), folder by folder, waiting
// for each listing; the node's index, invalid when it never appears.
QModelIndex Reveal(bvMainFrame& frame, const std::u16string& path) {
    bvFileTreeModel& model = frame.backupModel();
    QTreeView& view = frame.backupView();
    QModelIndex at = model.index(0, 0); // the computer
    view.expand(at);
    // The part grows one level per pass. For "C:\a\b" it is first "C:", then "C:\a", then
    // "C:\a\b".
    std::u16string part;
    std::size_t from = 0;
    while (true) {
        // The search starts just past the previous backslash. The prefix always runs from the
        // start of the path, so each pass names a full path, never a bare folder name.
        const std::size_t slash = path.find(u'\\', from);
        part = path.substr(0, slash == std::u16string::npos ? path.size() : slash);
        QModelIndex next;
        // The listing of a folder that was just expanded can arrive after expand returns. Each
        // level is therefore polled with events processed, for up to ten seconds, before giving
        // up.
        if (!QTest::qWaitFor(
                [&] {
                    next = model.indexOfPath(part.size() == 2 ? part : part);
                    return next.isValid();
                },
                10000)) {
            // A level that never shows up yields an invalid index. Every caller checks isValid on
            // the result.
            return {};
        }
        at = next;
        // No backslash is left, so the whole path has been reached and its node is the answer.
        if (slash == std::u16string::npos) {
            return at;
        }
        // Expanding this level makes the model list its children, so the next, longer prefix can
        // appear on the following pass.
        view.expand(at);
        from = slash + 1;
    }
}

// The box the view draws for a node, and the one each state of the check
// rules must draw: a folder with only part of what is below it included is
// drawn partly checked, never checked, or the user would take the whole
// folder for backed up.
QString DrawnBox(const bvFileTreeModel& model, const QModelIndex& index) {
    // A node that has no check box answers CheckStateRole with an invalid QVariant.
    const QVariant drawn = model.data(index, Qt::CheckStateRole);
    if (!drawn.isValid()) {
        return QStringLiteral("no box");
    }
    // Any value outside the three Qt states reads "?", so a comparison against BoxOfState shows it
    // plainly.
    switch (drawn.toInt()) {
    case Qt::Checked:
        return QStringLiteral("checked");
    case Qt::PartiallyChecked:
        return QStringLiteral("partly checked");
    case Qt::Unchecked:
        return QStringLiteral("unchecked");
    default:
        return QStringLiteral("?");
    }
}
// Gives the box the check rules require for a model state. A state that is not listed maps to "no
// box", which matches DrawnBox only when the node returns no check role at all.
QString BoxOfState(int state) {
    switch (state) {
    // A node included on its own and one included through its parent both show a full check.
    case bvCheck::Included:
    case bvCheck::IncludedByParent:
        return QStringLiteral("checked");
    case bvCheck::SomethingBelow:
        return QStringLiteral("partly checked");
    // Unchecked, excluded, and excluded through the parent all show an empty box, so the view
    // never tells these three apart.
    case bvCheck::Unchecked:
    case bvCheck::Excluded:
    case bvCheck::ExcludedByParent:
        return QStringLiteral("unchecked");
    default:
        return QStringLiteral("no box");
    }
}

QString BackupStatus(bvMainFrame& frame, const QModelIndex& node) {
    // Reads the status column of the node's row as text. An empty string means the model shows no
    // status for that row, as the check on folders later expects.
    return frame.backupModel()
        .data(node.siblingAtColumn(bvFileTreeModel::StatusColumn), Qt::DisplayRole)
        .toString();
}

bvProgressWindow* FindProgressWindow(const QString& caption) {
    // Returns the first top-level progress window whose caption matches exactly. It returns
    // nullptr while the run's window has not opened yet, so a QTRY loop can keep polling.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<bvProgressWindow*>(widget);
            window && window->windowTitle() == caption) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

class MainFrameTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    // Holds the fixture files written once in initTestCase. Tests that add entries here, such as
    // skip.tmp or gone, remove them again before they end.
    QTemporaryDir tree_;
    // Set in initTestCase. At() builds every fixture path below it.
    std::u16string root_; // the fixture's folder as a program path

    // Each frame gets a new, untitled profile from newDocument. The frame takes ownership through
    // the moved unique_ptr. The frame has no parent; cleanup closes it after each test.
    bvMainFrame* NewFrame() {
        auto profile = std::make_unique<bvxBackupProfile>();
        profile->newDocument();
        auto* frame = new bvMainFrame(std::move(profile));
        // The backup tree is left without a model tester: the tester fetches
        // every folder it can reach, which from the computer root is the disk.
        new QAbstractItemModelTester(&frame->restoreModel(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, frame);
        // The window is shown so that expanding, activating and focus behave as they do for a
        // user.
        frame->show();
        return frame;
    }
    // Joins with a backslash. At("docs\\a.txt") gives root_ + "\docs\a.txt".
    std::u16string At(const QString& relative) const { return root_ + u"\\" + ToText(relative); }

private slots:
    void initTestCase() {
        // Runs once before every test. Preferences and the stored tool bar look land in the
        // temporary home, not in the user's settings.
        UseSettingsHome(home_);
        WriteFile(tree_.filePath(QStringLiteral("docs/a.txt")), "alpha");
        WriteFile(tree_.filePath(QStringLiteral("docs/sub/b.txt")), "beta");
        WriteFile(tree_.filePath(QStringLiteral("other/c.txt")), "gamma");
        // Every fixture path used by the tests is built from this program form of the temporary
        // folder.
        root_ = ProgramPath(tree_.path());
    }
    // Runs after every test function, and after each data row, so no window carries over into the
    // next case.
    void cleanup() { CloseAllWindows(); }

    void clicksFollowTheCheckRules_data() {
        // Each click is a path relative to the fixture and is applied in order. "." stands for the
        // fixture root, "C:" for the drive, "My" for the top row. In backupList, "@" is replaced
        // by the fixture root plus a backslash.
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("states"); // "relative=state"
        QTest::addColumn<QStringList>("backupList");
        const QString docs = QStringLiteral("docs");
        const QString sub = QStringLiteral("docs\\sub");
        const QString file = QStringLiteral("docs\\sub\\b.txt");
        // Every click passes Qt::Checked. The rows show that a second click on the same node turns
        // it off again, so setData acts as a click on the box, not as an assignment of the value.
        QTest::newRow("check a folder under the computer")
            << QStringList{docs} << QStringList{"docs=3", "docs\\a.txt=4", ".=5", "C:=5", "My=7"}
            << QStringList{"+@docs\\*.*"};
        QTest::newRow("uncheck a subfolder of an included folder")
            << QStringList{docs, sub} << QStringList{"docs\\sub=6", "docs\\sub\\b.txt=8"}
            << QStringList{"+@docs\\*.*", "-@docs\\sub\\*.*"};
        QTest::newRow("check it again")
            << QStringList{docs, sub, sub} << QStringList{"docs\\sub=4", "docs\\sub\\b.txt=4"}
            << QStringList{"+@docs\\*.*"};
        QTest::newRow("check a file inside an excluded folder")
            << QStringList{docs, sub, file} << QStringList{"docs\\sub=6", "docs\\sub\\b.txt=3"}
            << QStringList{"+@docs\\*.*", "-@docs\\sub\\*.*", "+@docs\\sub\\b.txt"};
        // Two clicks on the only checked folder leave the profile with no items, and the ancestors
        // read as they did before any click.
        QTest::newRow("uncheck the only included folder")
            << QStringList{docs, docs}
            << QStringList{"docs=2", "docs\\a.txt=2", ".=2", "C:=2", "My=0"} << QStringList{};
        // Checking the parent after its subfolder leaves a single item for the parent; the
        // subfolder's own item does not remain in the list.
        QTest::newRow("check a folder with something included below")
            << QStringList{sub, docs} << QStringList{"docs=3", "docs\\sub=4", ".=5"}
            << QStringList{"+@docs\\*.*"};
        QTest::newRow("uncheck a subfolder's file and include the file again")
            << QStringList{docs, file, file} << QStringList{"docs\\sub\\b.txt=4", "docs\\sub=4"}
            << QStringList{"+@docs\\*.*"};
    }
    void clicksFollowTheCheckRules() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, states);
        QFETCH(QStringList, backupList);
        bvMainFrame* frame = NewFrame();
        // Both leaves are opened first, so every node the rows name is already in the model when
        // indexOfPath looks for it.
        QVERIFY(Reveal(*frame, At(QStringLiteral("docs\\sub\\b.txt"))).isValid());
        QVERIFY(Reveal(*frame, At(QStringLiteral("docs\\a.txt"))).isValid());
        bvFileTreeModel& model = frame->backupModel();
        for (const QString& click : clicks) {
            const QModelIndex index = model.indexOfPath(At(click));
            QVERIFY2(index.isValid(), qPrintable(click));
            // Each click must be accepted. A refused click would leave the later state comparisons
            // meaningless.
            QVERIFY(model.setData(index, Qt::Checked, Qt::CheckStateRole));
        }
        for (const QString& expected : states) {
            const QString node = expected.section(u'=', 0, 0);
            QModelIndex index;
            // The top row has no path of its own, so it is taken by position.
            if (node == QStringLiteral("My")) {
                index = model.index(0, 0);
            } else if (node == QStringLiteral("C:")) {
                index = model.indexOfPath(u"C:");
            } else {
                // "." maps to the fixture root itself rather than to a child of it.
                index = model.indexOfPath(node == QStringLiteral(".") ? root_ : At(node));
            }
            QVERIFY2(index.isValid(), qPrintable(node));
            // The node name is part of both strings, so a mismatch names the node in the failure
            // output.
            QCOMPARE(QStringLiteral("%1=%2").arg(node).arg(model.checkState(index)), expected);
            // Beyond the state itself, the box the view draws must agree with what the rules
            // demand for that state.
            QCOMPARE(node + u' ' + DrawnBox(model, index),
                     node + u' ' + BoxOfState(model.checkState(index)));
        }
        QStringList expectedList;
        for (const QString& item : backupList) {
            // For example, "+@docs\*.*" becomes "+<fixture>\docs\*.*", the form BackupList
            // produces.
            expectedList.append(
                QString(item).replace(QStringLiteral("@"), FromText(root_) + QStringLiteral("\\")));
        }
        QCOMPARE(BackupList(frame->profile()), expectedList);
        // What the clicks left survives a save and a fresh window on it.
        const std::u16string saved = ProgramPath(home_.filePath(QStringLiteral("checks.bu")));
        // A save must succeed and leave the profile unmodified, so that reopening reads what was
        // saved, not what is held in memory.
        QVERIFY(frame->saveTo(saved));
        QVERIFY(!frame->profile().isModified());
        auto* reopened = qobject_cast<bvMainFrame*>(OpenDocumentWindow(saved));
        QVERIFY(reopened != nullptr);
        QCOMPARE(reopened, frame); // the same file brings its window forward
        bvxBackupProfile readBack;
        readBack.newDocument();
        // A separate profile object reads the file back. Its items must equal the window's, which
        // shows the file holds the full list.
        QVERIFY(readBack.openDocument(saved));
        QVERIFY(readBack.backupItems.equals(frame->profile().backupItems));
        // Once the original window is closed, opening the same file must create a new window.
        frame->close();
        auto* fresh = qobject_cast<bvMainFrame*>(OpenDocumentWindow(saved));
        QVERIFY(fresh != nullptr && fresh != frame);
        for (const QString& expected : states) {
            const QString node = expected.section(u'=', 0, 0);
            // Only nodes below the fixture are walked to again. The top row, the drive and the
            // root were already compared in the first window.
            if (node == QStringLiteral("My") || node == QStringLiteral("C:") ||
                node == QStringLiteral(".")) {
                continue;
            }
            // Reveal loads each node in the new window, so the states compared here come from the
            // profile that was read back.
            const QModelIndex index = Reveal(*fresh, At(node));
            QVERIFY2(index.isValid(), qPrintable(node));
            QCOMPARE(QStringLiteral("%1=%2").arg(node).arg(fresh->backupModel().checkState(index)),
                     expected);
            QCOMPARE(node + u' ' + DrawnBox(fresh->backupModel(), index),
                     node + u' ' + BoxOfState(fresh->backupModel().checkState(index)));
        }
    }

    void destinationsAreCheckedInOrder_data() {
        // An empty message means the text was accepted, and checked holds the normalized form. A
        // refused text leaves checked empty.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("checked");
        QTest::newRow("empty is none") << QString() << QString() << QString();
        // A host path without a drive letter is taken as being on C:, with its slashes turned into
        // backslashes.
        QTest::newRow("host path") << "/srv/backup" << QString() << "C:\\srv\\backup";
        // A trailing separator is dropped: "D:\Backups\" becomes "D:\Backups". A drive root loses
        // its separator the same way.
        QTest::newRow("drive path") << "D:\\Backups\\" << QString() << "D:\\Backups";
        QTest::newRow("drive root") << "C:\\" << QString() << "C:";
        QTest::newRow("drive root with a slash") << "T:/" << QString() << "T:";
        QTest::newRow("drive letter alone")
            << "C:"
            << "The destination must be a fully qualified pathname." << QString();
        QTest::newRow("share") << "\\\\server\\share\\x" << QString() << "\\\\server\\share\\x";
        QTest::newRow("special character")
            << "C:\\back|up"
            << "The destination must be a valid absolute pathname that doesn't use any of the "
               "special characters '< > : \" ? * |'."
            << QString();
        QTest::newRow("wildcard")
            << "C:\\back*"
            << "The destination must be a valid absolute pathname that doesn't use any of the "
               "special characters '< > : \" ? * |'."
            << QString();
        // This text also ends in '|' and is 260 characters long in total. The node-length message
        // still wins, so that check runs before both the character check and the total-length
        // check.
        QTest::newRow("a node of 256 characters")
            << "C:\\" + QString(256, u'n') + "|"
            << "Each node in the destination pathname must be less than 256 characters in length."
            << QString();
        QTest::newRow("relative") << "backups\\today"
                                  << "The destination must be a fully qualified pathname."
                                  << QString();
        QTest::newRow("server only")
            << "\\\\server"
            << "The destination must include a server and a share drive." << QString();
        // "C:\" is 3 characters, then 200, one separator and 52 more, for 256, which is refused.
        // The next row, with 51, totals 255 and is accepted.
        QTest::newRow("256 characters")
            << "C:\\" + QString(200, u'a') + "\\" + QString(52, u'b')
            << "The destination path name must be less than 255 characters." << QString();
        QTest::newRow("255 characters")
            << "C:\\" + QString(200, u'a') + "\\" + QString(51, u'b') << QString()
            << "C:\\" + QString(200, u'a') + "\\" + QString(51, u'b');
    }
    void destinationsAreCheckedInOrder() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, checked);
        std::u16string normal;
        // CheckDestination returns the message, empty on success, and writes the normalized path
        // into its second argument.
        QCOMPARE(CheckDestination(ToText(typed), normal), message);
        // The normalized path is compared only when the text was accepted; on refusal its contents
        // are not checked.
        if (message.isEmpty()) {
            QCOMPARE(FromText(normal), checked);
        }
    }

    void aRefusedDestinationKeepsTheTarget() {
        bvMainFrame* frame = NewFrame();
        frame->destinationBox().setEditText(QStringLiteral("/tmp/first-target"));
        // The first, valid destination becomes the profile's only target. A host path here becomes
        // "C:\tmp\first-target".
        QVERIFY(frame->applyDestination());
        frame->destinationBox().setEditText(QStringLiteral("\\\\server"));
        // A server-only path must be refused.
        QVERIFY(!frame->applyDestination());
        QMessageBox* box = nullptr;
        // The error box may come up through the event loop, so the test polls for it by object
        // name.
        QTRY_VERIFY((box = frame->findChild<QMessageBox*>(QStringLiteral("destinationError"))));
        QCOMPARE(box->windowTitle(), QStringLiteral("Destination Pathname Error"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        box->close();
        // The refused text must leave the earlier target in place.
        QCOMPARE(frame->profile().targets, std::vector<std::u16string>{u"C:\\tmp\\first-target"});
        // Undo takes the accepted destination back.
        frame->undo();
        QVERIFY(frame->profile().targets.empty());
        // Redo brings the single accepted target back.
        frame->redo();
        QCOMPARE(frame->profile().targets.size(), std::size_t{1});
    }

    // What is typed in the destination box and ended with Enter is the
    // destination, even where a recent one begins the same way.
    void theTypedDestinationIsTheOneUsed_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("target");
        // The typed root "C:\" begins the same way as the recent "C:\tmp\bv-recent". Enter must
        // still keep just "C:".
        QTest::newRow("the root of C:") << QStringLiteral("C:\\") << QStringLiteral("C:");
        QTest::newRow("a mapped drive's root") << QStringLiteral("T:\\") << QStringLiteral("T:");
        // The typed text differs from the recent destination only in letter case. The target keeps
        // the case that was typed.
        QTest::newRow("a folder in another case")
            << QStringLiteral("C:\\tmp\\BV-RECENT") << QStringLiteral("C:\\tmp\\BV-RECENT");
    }
    void theTypedDestinationIsTheOneUsed() {
        QFETCH(QString, typed);
        QFETCH(QString, target);
        QTemporaryDir mapped;
        // Drive T is mapped to a temporary folder for this test only. The empty list at the end
        // removes the mapping again.
        platform::SetConfiguredDrives({{u'T', mapped.path().toStdString()}});
        bvMainFrame* frame = NewFrame();
        QComboBox& box = frame->destinationBox();
        // Applying a first destination puts a recent entry in the box, which the typed text then
        // has to win against.
        box.setEditText(QStringLiteral("/tmp/bv-recent"));
        QVERIFY(frame->applyDestination());
        box.lineEdit()->clear();
        box.setFocus();
        // The text is typed key by key, so anything the box does while a user types also happens
        // here.
        QTest::keyClicks(box.lineEdit(), typed);
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        // Enter alone must apply the typed destination, without a separate apply call.
        QCOMPARE(frame->profile().targets, std::vector<std::u16string>{ToText(target)});
        QVERIFY(frame->findChild<QMessageBox*>(QStringLiteral("destinationError")) == nullptr);
        // The box shows it in a form that is taken again as it is.
        QVERIFY(frame->applyDestination());
        QCOMPARE(frame->profile().targets, std::vector<std::u16string>{ToText(target)});
        platform::SetConfiguredDrives({});
    }

    void theNewFolderDialogChecksItsName_data() {
        // The parent is relative to a new temporary folder, where "@" means a plain file in it.
        // The message is a required prefix, and made is the folder name expected on disk.
        QTest::addColumn<QString>("parent"); // below the fixture; "@" for a file
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: made
        QTest::addColumn<QString>("made");
        QTest::newRow("trimmed") << QString() << QStringLiteral("  new one ") << QString()
                                 << QStringLiteral("new one");
        // The parent path ends in separators and a space; the new folder is still made directly in
        // the temporary folder.
        QTest::newRow("trailing separators of the parent")
            << QStringLiteral("\\ \\") << QStringLiteral("second") << QString()
            << QStringLiteral("second");
        QTest::newRow("empty") << QString() << QStringLiteral("   ")
                               << QStringLiteral("A folder name must be entered.") << QString();
        QTest::newRow("under a file")
            << QStringLiteral("@") << QStringLiteral("x")
            << QStringLiteral("Can't create the new directory (3):  ") << QString();
    }
    void theNewFolderDialogChecksItsName() {
        QFETCH(QString, parent);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, made);
        QTemporaryDir folder;
        WriteFile(folder.filePath(QStringLiteral("file")), "f");
        const std::u16string root = ProgramPath(folder.path());
        // The "@" row puts the new folder under a file, so the folder cannot be created.
        const std::u16string under =
            parent == QStringLiteral("@") ? root + u"\\file" : root + ToText(parent);
        QWidget owner;
        bvNewFolderDialog dialog(&owner, under);
        dialog.NameField()->setText(typed);
        // accept() is called directly. On a bad name the dialog shows its error as a child box
        // instead of closing.
        dialog.accept();
        auto* box = dialog.findChild<QMessageBox*>(QStringLiteral("newFolderError"));
        if (message.isEmpty()) {
            QVERIFY(box == nullptr);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // On success the returned path is the parent plus the trimmed name. The folder must
            // also exist on disk.
            QCOMPARE(FromText(dialog.NewPath()), FromText(root) + u'\\' + made);
            QVERIFY(QFileInfo(folder.filePath(made)).isDir());
        } else {
            QVERIFY(box != nullptr);
            // Only the start of the text is compared; whatever follows the prefix is not checked.
            QVERIFY2(box->text().startsWith(message), qPrintable(box->text()));
            QCOMPARE(box->windowTitle(), QStringLiteral("Brevanolith - Error"));
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QVERIFY(dialog.NewPath().empty()); // the dialog stays
        }
    }

    void startRestoreSwitchesTheDirectionFirst() {
        // The warning before a restore is turned off for this test and turned back on at its end.
        thePreferences().warnBeforeRestore = 0;
        bvMainFrame* frame = NewFrame();
        QVERIFY(!frame->profile().restoreDirection);
        // A zero timer fires once the event loop runs inside startRestore. It clicks Cancel on the
        // modal question if one is up, and does nothing otherwise.
        QTimer::singleShot(0, [] {
            // The changed profile is offered for saving.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->button(QMessageBox::Cancel) != nullptr) {
                box->button(QMessageBox::Cancel)->click();
            }
        });
        frame->startRestore();
        // The direction switch must stick even though Cancel was pressed on the save question.
        QVERIFY(frame->profile().restoreDirection);
        // Once in restore mode, the command's text offers the way back.
        QCOMPARE(frame->command(33165)->text(), QStringLiteral("Show Backup &Mode"));
        thePreferences().warnBeforeRestore = 1;
    }

    void showOnlyCheckedHidesWhatIsNotBackedUp() {
        bvMainFrame* frame = NewFrame();
        bvFileTreeModel& model = frame->backupModel();
        QTreeView& view = frame->backupView();
        const QModelIndex docs = Reveal(*frame, At(QStringLiteral("docs")));
        const QModelIndex other = Reveal(*frame, At(QStringLiteral("other")));
        QVERIFY(docs.isValid() && other.isValid());
        // Only docs is checked, so docs is the one branch that holds something backed up.
        QVERIFY(model.setData(docs, Qt::Checked, Qt::CheckStateRole));
        // After the first trigger, docs stays visible and other is hidden. The second trigger
        // shows everything again.
        frame->command(33261)->trigger();
        QVERIFY(!view.isRowHidden(docs.row(), docs.parent()));
        QVERIFY(view.isRowHidden(other.row(), other.parent()));
        QVERIFY(!view.isRowHidden(0, QModelIndex())); // the computer holds docs
        QVERIFY(view.isRowHidden(1, QModelIndex()));  // nothing on the network
        frame->command(33261)->trigger();
        QVERIFY(!view.isRowHidden(other.row(), other.parent()));
        // A drive is named by its volume, as "Label (C:)".
        const QModelIndex drive = model.index(0, 0, model.index(0, 0));
        QVERIFY2(model.nodeOf(drive)->name.endsWith(QStringLiteral(" (C:)")),
                 qPrintable(model.nodeOf(drive)->name));
        // The insert entry is named after what the selection would take.
        view.setCurrentIndex(model.index(0, 0));
        QCOMPARE(frame->command(33250)->text(), QStringLiteral("&Insert Drive"));
        QVERIFY(!frame->command(33249)->isVisible());
        view.setCurrentIndex(docs);
        QCOMPARE(frame->command(33250)->text(), QStringLiteral("&Insert Folder"));
        QVERIFY(frame->command(33249)->isVisible());
    }

    void showFilteredFilesOnlyListsWhatARunWouldTake() {
        // A file that the wildcard filter below excludes, present on disk for this test only and
        // removed at its end.
        WriteFile(tree_.filePath(QStringLiteral("docs/skip.tmp")), "tmp");
        bvMainFrame* frame = NewFrame();
        // The exclusion is set straight on the profile's options, so only the tree's filtering is
        // tested, not the options dialog.
        frame->profile().backupOptions.ExcludeWildcards = {u"*.tmp"};
        bvFileTreeModel& model = frame->backupModel();
        QAction* filtered = frame->command(33253);
        QCOMPARE(filtered->text(), QStringLiteral("Show F&iltered Files Only"));
        const QModelIndex docs = Reveal(*frame, At(QStringLiteral("docs")));
        frame->backupView().expand(docs);
        // The listing arrives on its own time, so the test waits until skip.tmp is present before
        // filtering.
        QTRY_VERIFY(model.indexOfPath(At(QStringLiteral("docs\\skip.tmp"))).isValid());
        filtered->trigger();
        // The command's text switches to offer the way back to the full listing.
        QCOMPARE(filtered->text(), QStringLiteral("Show All &Files"));
        // The rebuilt tree opens docs again, without the excluded file.
        QTRY_VERIFY(model.indexOfPath(At(QStringLiteral("docs\\a.txt"))).isValid());
        // Once a.txt is back, the rebuild is done, so skip.tmp being absent now means it was
        // filtered, not merely slow to arrive.
        QVERIFY(!model.indexOfPath(At(QStringLiteral("docs\\skip.tmp"))).isValid());
        filtered->trigger();
        // A second trigger rebuilds the full listing, and the excluded file appears again.
        QTRY_VERIFY(model.indexOfPath(At(QStringLiteral("docs\\skip.tmp"))).isValid());
        QFile::remove(tree_.filePath(QStringLiteral("docs/skip.tmp")));
    }

    void insertNamesTheNewNodeInPlace_data() {
        QTest::addColumn<QString>("typed"); // empty: Escape
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("added");
        QTest::newRow("a new folder") << QStringLiteral(" later\\ ") << QString() << true;
        QTest::newRow("a bad name")
            << QStringLiteral("a:b") << QStringLiteral("A filename cannot contain") << false;
        QTest::newRow("one that exists")
            << QStringLiteral("sub") << QStringLiteral("Item already exists!") << false;
        QTest::newRow("Escape") << QString() << QString() << false;
    }
    void insertNamesTheNewNodeInPlace() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(bool, added);
        bvMainFrame* frame = NewFrame();
        bvFileTreeModel& model = frame->backupModel();
        const QModelIndex docs = Reveal(*frame, At(QStringLiteral("docs")));
        frame->backupView().expand(docs);
        // The listing of docs must be complete before rows is taken, or late rows would spoil the
        // count.
        QTRY_VERIFY(model.indexOfPath(At(QStringLiteral("docs\\sub"))).isValid());
        const int rows = model.rowCount(docs);
        frame->backupView().setCurrentIndex(docs);
        // Inserting adds a placeholder row at once and opens an editor on it inside the view.
        frame->command(33250)->trigger();
        QCOMPARE(model.rowCount(docs), rows + 1);
        QLineEdit* editor = nullptr;
        QTRY_VERIFY((editor = frame->backupView().viewport()->findChild<QLineEdit*>()) != nullptr);
        QCOMPARE(editor->text(), QStringLiteral("< New Backup Item >"));
        if (typed.isEmpty()) {
            // Escape must drop the placeholder row without adding anything and without a message.
            QTest::keyClick(editor, Qt::Key_Escape);
        } else {
            editor->setText(typed);
            QTest::keyClick(editor, Qt::Key_Return);
        }
        // The model reports when insertion has ended; until then the row count may still change.
        QTRY_VERIFY(!model.isInserting());
        // The placeholder row remains only when the name was accepted.
        QCOMPARE(model.rowCount(docs), added ? rows + 1 : rows);
        const QModelIndex later = model.indexOfPath(At(QStringLiteral("docs\\later")));
        QCOMPARE(later.isValid(), added);
        if (added) {
            // A new node is unchecked and becomes the current row.
            QCOMPARE(model.checkState(later), bvCheck::Unchecked);
            QCOMPARE(frame->backupView().currentIndex(), later);
        }
        // A message box appears only for a refused name. Escape and success leave none.
        auto* box = frame->findChild<QMessageBox*>(QStringLiteral("frameMessage"));
        QCOMPARE(box != nullptr, !message.isEmpty());
        if (box != nullptr) {
            QVERIFY2(box->text().startsWith(message), qPrintable(box->text()));
        }
    }

    void theToolBarLookIsKeptForEveryWindow() {
        bvMainFrame* frame = NewFrame();
        QToolBar* tools = frame->toolBar();
        // A first window shows the bar with text beside each icon.
        QVERIFY(tools->isVisible());
        QCOMPARE(tools->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        frame->command(33210)->trigger(); // large icons
        frame->command(33211)->trigger(); // no text
        QCOMPARE(tools->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // The large-icon setting uses the style's own large icon size.
        QCOMPARE(tools->iconSize().width(), frame->style()->pixelMetric(QStyle::PM_LargeIconSize));
        // This command hides the bar. Its text then offers to show the bar again.
        frame->command(33207)->trigger();
        QVERIFY(!tools->isVisible());
        QCOMPARE(frame->command(33207)->text(), QStringLiteral("&Show Tool Bar"));
        // Another window, now or after a restart, looks the same.
        bvMainFrame* other = NewFrame();
        QVERIFY(!other->toolBar()->isVisible());
        QCOMPARE(other->toolBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // The stored icon size is read without a window, from the saved look itself.
        QCOMPARE(bvMainFrame::toolBarLook(bvMainFrame::ToolBarIconSize), 2);
        other->command(33208)->trigger(); // no icons: the text is shown
        // A change made in one window reaches the other at once.
        QCOMPARE(frame->toolBar()->toolButtonStyle(), Qt::ToolButtonTextOnly);
        other->command(33207)->trigger();
        other->command(33209)->trigger();
        other->command(33211)->trigger();
        // The last three commands bring the first window back to a visible bar with text beside
        // the icons.
        QVERIFY(frame->toolBar()->isVisible());
        QCOMPARE(frame->toolBar()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }

    // The Window menu lists the open windows as their title bars read, each
    // time it opens, and keeps what follows them (the Tool Bar submenu).
    void theWindowMenuListsTheWindowsAndKeepsTheToolBar() {
        bvMainFrame* frame = NewFrame();
        frame->profile().setTarget(root_); // a change not saved
        // The title is rebuilt so that it carries the unsaved-change mark the menu must show.
        frame->updateTitle();
        bvMainFrame* other = NewFrame();
        QMenu* window = nullptr;
        for (QAction* action : frame->menuBar()->actions()) {
            if (action->text() == QStringLiteral("&Window")) {
                window = action->menu();
            }
        }
        QVERIFY(window != nullptr);
        // The menu is opened twice. Because the list is rebuilt on each opening, the second pass
        // would catch entries that were added twice or left stale.
        for (int opened = 0; opened < 2; ++opened) {
            emit window->aboutToShow();
            QStringList texts;
            for (QAction* action : window->actions()) {
                texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
            }
            QCOMPARE(
                texts.mid(0, 4),
                (QStringList{FromText(frame->profile().title) + QStringLiteral(" - Brevanolith*"),
                             FromText(other->profile().title) + QStringLiteral(" - Brevanolith"),
                             QStringLiteral("-"), QStringLiteral("&Tool Bar")}));
            // The fourth entry must still be the Tool Bar submenu, not a plain entry.
            QVERIFY(window->actions().at(3)->menu() != nullptr);
        }
        // Choosing the other window's entry must make that window the active one.
        window->actions().at(1)->trigger();
        QTRY_VERIFY(other->isActiveWindow());
    }

    // Alt and one letter reach each entry of a menu: no two entries of one
    // menu share their letter.
    void eachMenuEntryHasALetterOfItsOwn() {
        bvMainFrame* frame = NewFrame();
        for (QAction* title : frame->menuBar()->actions()) {
            QMenu* menu = title->menu();
            // Each menu is opened first, so any entries added at that time are checked as well.
            emit menu->aboutToShow();
            QMap<QChar, QString> letters;
            for (QAction* action : menu->actions()) {
                const QString text = action->text();
                // The pattern skips "&&", which shows a literal ampersand. "Show F&iltered Files
                // Only", for example, gives the letter 'i'.
                const qsizetype amp = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
                // Separators, hidden entries and entries without a letter cannot be reached by
                // one, so they are skipped.
                if (action->isSeparator() || !action->isVisible() || amp < 0) {
                    continue;
                }
                // Letters are compared in lower case, so 'I' and 'i' count as the same letter.
                const QChar letter = text.at(amp + 1).toLower();
                // The failure message names the menu and both entries that share the letter.
                QVERIFY2(!letters.contains(letter),
                         qPrintable(title->text() + QStringLiteral(": ") + letters.value(letter) +
                                    QStringLiteral(" / ") + text));
                letters.insert(letter, text);
            }
        }
    }

    // A profile opened while an untitled window nobody touched is in front
    // takes that window's place; a changed one is left alone.
    void openingAProfileTakesOverAnUntouchedUntitledWindow() {
        const QString file = home_.filePath(QStringLiteral("reused.bu"));
        {
            bvxBackupProfile saved;
            saved.newDocument();
            saved.setTarget(root_);
            QVERIFY(saved.saveDocument(ProgramPath(file)));
        }
        bvMainFrame* untitled = NewFrame();
        untitled->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(untitled));
        // The untouched, untitled window in front is reused rather than a new one being made.
        QCOMPARE(OpenDocumentWindow(ProgramPath(file)), untitled);
        QCOMPARE(untitled->path(), ProgramPath(file));
        // The menu text carries no unsaved-change mark, because the profile was just read from its
        // file.
        QCOMPARE(WindowMenuText(untitled), QStringLiteral("reused.bu - Brevanolith"));
        QCOMPARE(untitled->profile().targets.front(), root_);
        QVERIFY(!untitled->profile().isModified());
        // The destination box shows the target read from the file.
        QCOMPARE(untitled->destinationBox().currentText(), FromText(root_));
        untitled->profile().takeSnapshot();
        untitled->close();

        bvMainFrame* changed = NewFrame();
        // A single change to the target is enough to stop the window being taken over.
        changed->profile().setTarget(root_);
        changed->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(changed));
        QWidget* opened = OpenDocumentWindow(ProgramPath(file));
        QVERIFY(opened != nullptr && opened != changed);
        // The changed window stays untitled, and the profile opens in a separate window.
        QVERIFY(changed->path().empty());
        changed->profile().takeSnapshot();
    }

    void propertiesShowTheEntry() {
        const QString file = tree_.filePath(QStringLiteral("docs/a.txt"));
        bvPropertiesDialog shown(nullptr, At(QStringLiteral("docs\\a.txt")));
        QCOMPARE(shown.windowTitle(), QStringLiteral("a.txt Properties"));
        QCOMPARE(shown.Field(QStringLiteral("On this computer:")), file);
        // a.txt holds "alpha", which is five bytes.
        QVERIFY(shown.Field(QStringLiteral("Size:")).endsWith(QStringLiteral("(5 bytes)")));
        QVERIFY(shown.Field(QStringLiteral("Owner:")).startsWith(QFileInfo(file).owner()));
        QVERIFY(!shown.Field(QStringLiteral("Modified:")).isEmpty());
        // For a missing entry the dialog fills an error field instead of the file's details.
        bvPropertiesDialog missing(nullptr, At(QStringLiteral("docs\\nothing")));
        QVERIFY(missing.Field(QStringLiteral("Error:")).startsWith(QStringLiteral("(2): ")));
        // The profile's own properties need its file.
        bvMainFrame* frame = NewFrame();
        // Profile properties stay disabled until the profile has a file; saving enables them.
        QVERIFY(!frame->command(33260)->isEnabled());
        QVERIFY(frame->saveTo(ProgramPath(home_.filePath(QStringLiteral("props.bu")))));
        QVERIFY(frame->command(33260)->isEnabled());
    }

    void aScanErrorIsAskedAndRecorded_data() {
        // Each row's answer is the button id clicked on the error dialog. recorded says whether
        // the error stays on the node.
        QTest::addColumn<quint32>("answer");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("OK records it") << quint32{1} << true;
        QTest::newRow("OK && Ignore forgets it") << quint32{2048} << false;
    }
    void aScanErrorIsAskedAndRecorded() {
        QFETCH(quint32, answer);
        QFETCH(bool, recorded);
        // A folder that goes away between showing and expanding it.
        const QString gone = tree_.filePath(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(gone));
        bvMainFrame* frame = NewFrame();
        bvFileTreeModel& model = frame->backupModel();
        const std::u16string path = At(QStringLiteral("gone"));
        // The folder exists while it is revealed, so its node is present but not yet listed.
        QVERIFY(Reveal(*frame, path).isValid());
        QVERIFY(QDir(gone).removeRecursively());
        // Expanding the node after the folder is gone makes the listing fail, which raises the
        // error dialog.
        frame->backupView().expand(model.indexOfPath(path));
        bvErrorDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<bvErrorDialog*>(QApplication::activeModalWidget())));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Error - Brevanolith"));
        // The text is a heading, a blank line, the error with its number, and the directory that
        // failed.
        const QStringList lines =
            dialog->findChild<QLabel*>(QStringLiteral("questionText"))->text().split(u'\n');
        QCOMPARE(lines.value(0), QStringLiteral("Error while scanning"));
        QCOMPARE(lines.value(1), QString());
        QVERIFY2(lines.value(2).startsWith(QStringLiteral("Error (3): ")),
                 qPrintable(lines.value(2)));
        QCOMPARE(lines.value(3), QStringLiteral("Directory: ") + FromText(path));
        dialog->Button(answer)->click();
        // The answer is handled through the event loop, so the test waits for the node's error to
        // settle.
        QTRY_COMPARE(model.nodeOf(model.indexOfPath(path))->error != 0, recorded);
        // A plain refresh keeps a recorded error, even when the folder is
        // back; clearing forgets it.
        QVERIFY(QDir().mkpath(gone));
        // A refresh with false keeps a recorded error. The folder is back on disk, yet the node
        // lists no children while the error stays.
        frame->refreshTrees(false);
        QVERIFY(Reveal(*frame, path).isValid());
        QCOMPARE(model.nodeOf(model.indexOfPath(path))->error != 0, recorded);
        QCOMPARE(model.hasChildren(model.indexOfPath(path)), !recorded);
        // A refresh with true forgets the error, whatever was recorded before.
        frame->refreshTrees(true);
        QVERIFY(Reveal(*frame, path).isValid());
        QCOMPARE(model.nodeOf(model.indexOfPath(path))->error, 0u);
        QVERIFY(QDir(gone).removeRecursively());
    }

    void anUnreachableComputerIsMarkedUnavailable() {
        bvMainFrame* frame = NewFrame();
        bvFileTreeModel& model = frame->backupModel();
        // Nothing answers on this loopback address.
        QModelIndex computer;
        QCOMPARE(
            model.insertNode(model.index(1, 0), QStringLiteral("127.0.0.254"), true, &computer),
            QString());
        int ticks = 0;
        // The timer counts event-loop passes, which shows whether the window kept answering during
        // the slow lookup.
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        frame->backupView().expand(model.index(1, 0));
        frame->backupView().expand(computer);
        bvErrorDialog* dialog = nullptr;
        // Reaching a computer that does not exist can take long, so the wait is stretched to a
        // minute.
        QTRY_VERIFY_WITH_TIMEOUT(
            (dialog = qobject_cast<bvErrorDialog*>(QApplication::activeModalWidget())), 60000);
        QVERIFY(ticks > 0); // the window answered meanwhile
        const QString text = dialog->findChild<QLabel*>(QStringLiteral("questionText"))->text();
        QVERIFY2(text.endsWith(QStringLiteral("\nNetwork Computer: \\\\127.0.0.254")),
                 qPrintable(text));
        // Once the answer is given, the computer keeps its error, lists no children, offers
        // nothing more to fetch, and is drawn in the disabled text color.
        dialog->Button(1)->click();
        QVERIFY(model.nodeOf(computer)->error != 0);
        QVERIFY(!model.hasChildren(computer));
        QVERIFY(!model.canFetchMore(computer));
        QCOMPARE(model.data(computer, Qt::ForegroundRole).value<QBrush>().color(),
                 QPalette().color(QPalette::Disabled, QPalette::Text));
        // The network lists our workgroup, which has no check box.
        const QModelIndex network = model.index(1, 0);
        QModelIndex group;
        // The workgroup shows up under the network on its own time, so the rows are searched again
        // on each poll.
        QTRY_VERIFY([&] {
            for (int row = 0; row < model.rowCount(network); ++row) {
                if (model.nodeOf(model.index(row, 0, network))->kind == bvFileNodeKind::Group) {
                    group = model.index(row, 0, network);
                }
            }
            return group.isValid();
        }());
        QVERIFY(!model.data(group, Qt::CheckStateRole).isValid());
        QVERIFY(!model.flags(group).testFlag(Qt::ItemIsUserCheckable));
    }

    // Expand To All Checked opens the way to a checked file and to a checked
    // share, whose computer is listed under a workgroup of the network.
    void expandToAllCheckedReachesFilesAndShares() {
        QTemporaryDir shared;
        // A share on the loopback address, backed by a temporary folder, configured for this test
        // only.
        platform::SetConfiguredShares(
            {{u"127.0.0.1", u"bvshare", shared.path().toStdString(), ""}});
        const std::u16string share = u"\\\\127.0.0.1\\bvshare";
        auto profile = std::make_unique<bvxBackupProfile>();
        profile->newDocument();
        // Both items are placed in the profile before the window exists, so the command below must
        // open paths that the window has never shown.
        profile->backupItems.addChecked(At(QStringLiteral("docs\\sub\\b.txt")), true, false);
        profile->backupItems.addChecked(share, true, true);
        // Built directly, without NewFrame's model tester, so the tester does not walk the network
        // while the command runs.
        auto* frame = new bvMainFrame(std::move(profile));
        frame->show();
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        frame->command(33251)->trigger();
        bvFileTreeModel& model = frame->backupModel();
        QTreeView& view = frame->backupView();
        // A node counts as opened only when it exists and every ancestor above it is expanded.
        const auto opened = [&](const std::u16string& path) {
            const QModelIndex node = model.indexOfPath(path);
            for (QModelIndex above = node.parent(); above.isValid(); above = above.parent()) {
                if (!view.isExpanded(above)) {
                    return false;
                }
            }
            return node.isValid();
        };
        QTRY_VERIFY_WITH_TIMEOUT(opened(At(QStringLiteral("docs\\sub\\b.txt"))), 20000);
        // Listing the network and its workgroup takes longer than the disk, so the share gets a
        // longer wait than the file.
        QTRY_VERIFY_WITH_TIMEOUT(opened(share), 60000);
        QVERIFY(ticks > 0); // the network was listed while the window answered
        platform::SetConfiguredShares({});
    }

    void aBigFolderFillsWhileTheWindowAnswers() {
        QTemporaryDir big;
        constexpr int kFiles = 100000;
        for (int i = 0; i < kFiles; ++i) {
            // Names are zero-padded to six digits, so file 42 is "f000042" and all 100000 names
            // sort in creation order.
            QFile file(big.filePath(QStringLiteral("f%1").arg(i, 6, 10, QLatin1Char('0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        bvMainFrame* frame = NewFrame();
        // Only the folder itself is reached here; its listing starts when it is expanded below.
        const QModelIndex folder = Reveal(*frame, ProgramPath(big.path()));
        QVERIFY(folder.isValid());
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        frame->backupView().expand(folder);
        // The wait lasts until every file has a row, up to a minute.
        QTRY_COMPARE_WITH_TIMEOUT(frame->backupModel().rowCount(folder), kFiles, 60000);
        QVERIFY(!frame->backupModel().isBusy());
        // More than one tick shows the rows arrived over several event-loop passes rather than in
        // one block.
        QVERIFY(ticks > 1); // the event loop ran while the rows arrived
        // A check on the folder reaches every row that arrived.
        QVERIFY(frame->backupModel().setData(folder, Qt::Checked, Qt::CheckStateRole));
        // The last row tests that the check reaches rows that arrived late in the fill.
        const QModelIndex last = frame->backupModel().index(kFiles - 1, 0, folder);
        QCOMPARE(frame->backupModel().checkState(last), bvCheck::IncludedByParent);
    }

    void aBackupStartedHereShowsMatchingThenNewer() {
        bvMainFrame* frame = NewFrame();
        QTemporaryDir target;
        // Only docs is checked, so the run copies a.txt and docs\sub\b.txt.
        QVERIFY(Reveal(*frame, At(QStringLiteral("docs"))).isValid());
        QVERIFY(frame->backupModel().setData(frame->backupModel().indexOfPath(At("docs")),
                                             Qt::Checked, Qt::CheckStateRole));
        frame->destinationBox().setEditText(target.path());
        QVERIFY(frame->applyDestination());
        // Only the files: the registry copy would stop on its own question.
        frame->profile().backupOptions.Registry = bvxCopyOptions::DontBackup;
        // The profile is saved so that the progress window's caption can name its file.
        QVERIFY(frame->saveTo(ProgramPath(home_.filePath(QStringLiteral("run.bu")))));
        frame->startBackup();
        // The run goes on in its progress window; the profile window learns
        // of its end and refreshes once it is active again.
        bvProgressWindow* progress = nullptr;
        QTRY_VERIFY((progress = FindProgressWindow(
                         QStringLiteral("'run.bu' Backup Progress Brevanolith"))) != nullptr);
        // The spy is attached only once the window exists, so the wait below sees the end of this
        // run.
        QSignalSpy ended(progress->Dialog(), &bvProgressDialog::runEnded);
        QVERIFY(ended.wait(60000));
        // The copy keeps the folder layout below the target.
        QVERIFY(QFile::exists(target.filePath(QStringLiteral("docs/a.txt"))));
        bvRestoreTreeModel& restore = frame->restoreModel();
        QVERIFY(!restore.nodeOf(restore.index(0, 0))->target.exists); // not refreshed yet
        progress->close();
        frame->activateWindow();
        const std::u16string copied = ProgramPath(target.path()) + u"\\docs\\a.txt";
        // The restore tree refreshes only after the profile window is active again; until then its
        // top row shows no target.
        QTRY_VERIFY_WITH_TIMEOUT(
            restore.rowCount() == 1 && restore.nodeOf(restore.index(0, 0))->target.exists, 10000);
        QTRY_COMPARE(BackupStatus(*frame, Reveal(*frame, At(QStringLiteral("docs\\a.txt")))),
                     QStringLiteral("Matching"));
        const QModelIndex top = restore.index(0, 0);
        frame->restoreView().expand(top);
        QModelIndex file;
        QTRY_VERIFY((file = restore.indexOfTarget(copied)).isValid());
        // Right after the run, the copy and its source match.
        QCOMPARE(
            restore.data(file.siblingAtColumn(bvRestoreTreeModel::StatusColumn), Qt::DisplayRole)
                .toString(),
            QStringLiteral("Matching"));
        // A source changed later is newer than its copy after a refresh.
        QFile source(tree_.filePath(QStringLiteral("docs/a.txt")));
        QVERIFY(source.open(QIODevice::Append));
        source.write("+");
        // The time is pushed two minutes ahead, so the source is newer than its copy whatever the
        // file system's time resolution.
        source.setFileTime(QDateTime::currentDateTime().addSecs(120),
                           QFileDevice::FileModificationTime);
        source.close();
        // The statuses change only after a refresh.
        frame->refreshTrees();
        QTRY_VERIFY((file = restore.indexOfTarget(copied)).isValid());
        // Seen from the copy, the copy is now older than its source.
        QCOMPARE(
            restore.data(file.siblingAtColumn(bvRestoreTreeModel::StatusColumn), Qt::DisplayRole)
                .toString(),
            QStringLiteral("Older"));
        // The backup tree shows the same pair from the source side.
        const QModelIndex sourceFile = Reveal(*frame, At(QStringLiteral("docs\\a.txt")));
        QVERIFY(sourceFile.isValid());
        // The backup tree shows the same pair from the source side, as newer.
        QTRY_COMPARE(BackupStatus(*frame, sourceFile), QStringLiteral("Newer"));
        QTRY_COMPARE(BackupStatus(*frame, frame->backupModel().indexOfPath(At("docs\\sub"))),
                     QString()); // both folders: nothing to say
        // The home folder holds no copy of the file, so after the switch the source reads as
        // having no target.
        frame->destinationBox().setEditText(home_.path());
        QVERIFY(frame->applyDestination());
        QTRY_COMPARE(BackupStatus(*frame, sourceFile), QStringLiteral("No Target"));
    }
};

// Builds the application object and runs the private slots in the order they are declared, feeding
// each test its rows from the matching _data slot.
QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
