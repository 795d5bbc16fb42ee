// The profile window's two trees on a real folder tree and a real backup:
// after every click the tree and the saved profile say the same thing; the
// restore tree chooses what a restore brings back; each Destination is where
// a run really puts the file; a refresh keeps what the user sees.
#include "platform/drives.h"
#include "platform/network/network.h"
#include "platform/text.h"
#include "support/samba_server.h"
#include "ui/file_tree_model.h"
#include "ui/file_view.h"
#include "ui/main_frame.h"
#include "ui/option_pages.h"
#include "ui/question_dialog.h"
#include "ui/restore_tree_model.h"
#include "ui/restore_version_dialog.h"
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Makes any missing parent folders first. A failing QVERIFY returns from this function only, not
// from the calling test.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a missing file compares equal to an empty
// QByteArray.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program, run to its end in the test's settings home.
struct Ran {
    // Stays -1 when the program timed out or ended abnormally.
    int status = -1;
    QString out;
    QString err;
};
// Waits up to two minutes. On timeout the program is killed and reaped, and the result has status
// -1 and no output. A crash also gives -1, so status 0 means a normal exit with code 0.
Ran RunProgram(const QStringList& arguments) {
    QProcess program;
    program.setProcessEnvironment(ProgramEnvironment(false));
    program.start(QStringLiteral(BREVANOLITH_EXECUTABLE), arguments);
    Ran ran;
    if (!program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished();
        return ran;
    }
    ran.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    ran.out = QString::fromUtf8(program.readAllStandardOutput());
    ran.err = QString::fromUtf8(program.readAllStandardError());
    return ran;
}

// One item of a printed list: its mark, its path, whether it holds all its
// contents.
struct Printed {
    // An item is taken in unless its line is marked '-'.
    bool included = true;
    QString path;
    bool allContents = false;
};

// The list after "Keyword=" in the printed profile.
std::vector<Printed> PrintedList(const QString& printed, const QString& keyword) {
    // Collects the lines after "Keyword=" up to "\t;". For example, "\t,-\"C:\\A\\*.*\"" loses its
    // two leading characters, is marked excluded by the '-', and loses mark, opening quote and
    // closing quote. "\\*.*" then sets allContents, leaving path C:\A. A keyword that is not
    // printed gives an empty list.
    std::vector<Printed> list;
    const QStringList lines = printed.split(u'\n');
    qsizetype at = lines.indexOf(keyword + u'=');
    if (at < 0) {
        return list;
    }
    for (++at; at < lines.size() && lines[at] != QStringLiteral("\t;"); ++at) {
        // "\t +\"path\"" for the first, "\t,-\"path\"" for the others.
        QString line = lines[at].mid(2);
        Printed item;
        item.included = line.startsWith(u'+');
        line = line.mid(2).chopped(1); // the mark and the quotes
        item.allContents = line.endsWith(QStringLiteral("\\*.*"));
        item.path = item.allContents ? line.chopped(4) : line;
        list.push_back(item);
    }
    return list;
}

// An item covers its own path, compared case-insensitively. With allContents it also covers
// everything after its path and a backslash. So C:\A with all contents covers c:\a\x but not
// C:\AB.
bool Covers(const Printed& item, const QString& path) {
    if (item.path.compare(path, Qt::CaseInsensitive) == 0) {
        return true;
    }
    return item.allContents && path.startsWith(item.path + u'\\', Qt::CaseInsensitive);
}

// What a list means for a path: the nearest item at or above it decides.
bool Included(const std::vector<Printed>& list, const QString& path) {
    const Printed* nearest = nullptr;
    for (const Printed& item : list) {
        if (Covers(item, path) && (nearest == nullptr || item.path.size() > nearest->path.size())) {
            nearest = &item;
        }
    }
    return nearest != nullptr && nearest->included;
}

// What a restore takes: the backup's items all left out, the restore's over
// them.
std::vector<Printed> RestoreMeaning(const std::vector<Printed>& backup,
                                    const std::vector<Printed>& restore) {
    // Backup items are copied as excluded. A restore item with the same path replaces its copy,
    // and any other restore item is appended. For backup +A, -A\T and restore +A\a.txt: A\a.txt is
    // in, while A\b.txt falls under the excluded copy of A and is out.
    std::vector<Printed> merged;
    for (Printed item : backup) {
        item.included = false;
        merged.push_back(item);
    }
    for (const Printed& item : restore) {
        const auto same = std::find_if(merged.begin(), merged.end(), [&](const Printed& other) {
            return other.path.compare(item.path, Qt::CaseInsensitive) == 0;
        });
        if (same != merged.end()) {
            *same = item;
        } else {
            merged.push_back(item);
        }
    }
    return merged;
}

// "+path" / "-path" (relative to the fixture's folder when under it).
QStringList Marks(const std::vector<Printed>& list, const QString& root) {
    // With root C:\r: C:\r itself becomes ".", C:\r\A\T becomes "A\T", and a path outside the root
    // stays whole. The mark comes first, as in "+A\T".
    QStringList marks;
    for (const Printed& item : list) {
        QString path = item.path;
        if (path.compare(root, Qt::CaseInsensitive) == 0) {
            path = QStringLiteral(".");
        } else if (path.startsWith(root + u'\\', Qt::CaseInsensitive)) {
            path = path.mid(root.size() + 1);
        }
        marks.append((item.included ? u'+' : u'-') + path);
    }
    return marks;
}

// Every loaded node of a tree, depth first.
template <class Visit> void ForEachNode(const QAbstractItemModel& model, Visit visit) {
    // Starts from the invisible root and reaches only rows the model already has, so folders not
    // yet fetched are not entered. Only column 0 is visited. Each loaded node is visited once, in
    // an order the callers do not rely on.
    std::vector<QModelIndex> stack{QModelIndex()};
    while (!stack.empty()) {
        const QModelIndex parent = stack.back();
        stack.pop_back();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex child = model.index(row, 0, parent);
            visit(child);
            stack.push_back(child);
        }
    }
}

// The point of a node's check box in its view.
QPoint CheckBoxPoint(QTreeView& view, const QModelIndex& index) {
    // Scrolling first keeps visualRect from being empty for a row out of sight. The style then
    // places the check indicator inside the item rectangle, so the click lands where the box is
    // drawn.
    view.scrollTo(index);
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = view.visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view);
    return box.center();
}

void ClickCheckBox(QTreeView& view, const QModelIndex& index) {
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, CheckBoxPoint(view, index));
}

} // namespace

// home_ is the settings home, runtime_ a private runtime folder, and tree_ the fixed folder tree
// that initTestCase writes once. target_ is the destination of every new frame unless a test sets
// another.
class FileTreesTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QTemporaryDir runtime_;
    QTemporaryDir tree_;
    QTemporaryDir target_;
    std::u16string root_; // the fixture's folder as a program path

    // "." is the root itself; anything else is joined to it with a backslash. For example,
    // At("A\\T") gives root_ followed by \A\T.
    std::u16string At(const QString& relative) const {
        return relative == QStringLiteral(".") ? root_ : root_ + u"\\" + ToText(relative);
    }

    // A new empty profile that does not back up the registry and targets target_. The frame is
    // shown and is not deleted here: cleanup closes it with every other window.
    bvMainFrame* NewFrame() {
        auto profile = std::make_unique<bvxBackupProfile>();
        profile->newDocument();
        profile->backupOptions.Registry = bvxCopyOptions::DontBackup;
        profile->setTarget(ProgramPath(target_.path()));
        auto* frame = new bvMainFrame(std::move(profile));
        frame->show();
        return frame;
    }

    // Opens the backup tree down to a path, folder by folder.
    static QModelIndex Reveal(bvMainFrame& frame, const std::u16string& path) {
        bvFileTreeModel& model = frame.backupModel();
        frame.backupView().expand(model.index(0, 0));
        QModelIndex found;
        (void)QTest::qWaitFor(
            [&] {
                found = model.indexOfPath(path);
                if (found.isValid()) {
                    return true;
                }
                // The deepest loaded folder on the way, opened.
                for (std::size_t slash = path.rfind(u'\\'); slash != std::u16string::npos;
                     slash = slash > 0 ? path.rfind(u'\\', slash - 1) : std::u16string::npos) {
                    const QModelIndex above = model.indexOfPath(path.substr(0, slash));
                    if (above.isValid()) {
                        frame.backupView().expand(above);
                        break;
                    }
                    if (slash == 0) {
                        break;
                    }
                }
                return false;
            },
            10000);
        return found;
    }

    // Opens the restore tree down to a source path.
    static QModelIndex RevealRestore(bvMainFrame& frame, const std::u16string& path) {
        bvRestoreTreeModel& model = frame.restoreModel();
        QModelIndex found;
        (void)QTest::qWaitFor(
            [&] {
                found = model.indexOfSource(path);
                if (found.isValid()) {
                    return true;
                }
                for (std::size_t slash = path.rfind(u'\\'); slash != std::u16string::npos;
                     slash = slash > 0 ? path.rfind(u'\\', slash - 1) : std::u16string::npos) {
                    const QModelIndex above = model.indexOfSource(path.substr(0, slash));
                    if (above.isValid()) {
                        frame.restoreView().expand(above);
                        if (model.canFetchMore(above)) {
                            model.fetchMore(above);
                        }
                        break;
                    }
                    if (slash == 0) {
                        break;
                    }
                }
                return false;
            },
            10000);
        return found;
    }

    // Every folder of the restore tree, listed and opened.
    static void OpenWholeRestoreTree(bvMainFrame& frame) {
        bvRestoreTreeModel& model = frame.restoreModel();
        QVERIFY(QTest::qWaitFor(
            [&] {
                bool more = model.isBusy();
                ForEachNode(model, [&](const QModelIndex& node) {
                    if (model.canFetchMore(node)) {
                        model.fetchMore(node);
                        more = true;
                    }
                    frame.restoreView().expand(node);
                });
                return !more;
            },
            20000));
    }

    // Returns the host path of the saved file, or an empty string when saving fails.
    QString Saved(bvMainFrame& frame, const QString& name) {
        const std::u16string path = ProgramPath(home_.filePath(name));
        if (!frame.saveTo(path)) {
            return {};
        }
        return home_.filePath(name);
    }

private slots:
    // The runtime folder is limited to its owner before it is used. Each file of the tree holds
    // its own relative name as content.
    void initTestCase() {
        UseSettingsHome(home_);
        // Network lookups stay on the loopback address, and shares are
        // mounted in a private folder of the test's own.
        testsupport::UseLoopbackSmbClient();
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
        for (const char* name :
             {"A/a.txt", "A/b.txt", "A/S/s.txt", "A/T/t1.txt", "A/T/K/k.txt", "B/b2.txt"}) {
            WriteFile(tree_.filePath(QString::fromLatin1(name)), name);
        }
        root_ = ProgramPath(tree_.path());
    }
    void cleanup() { CloseAllWindows(); }

    // Clicks in either tree, then the saved file printed: every loaded node
    // of both trees shows what the printed lists mean, and so does a fresh
    // tree after Refresh.
    void treesAndTheSavedProfileAgree_data() {
        QTest::addColumn<QStringList>("clicks"); // "b:" backup tree, "r:" restore tree
        QTest::addColumn<QStringList>("backup");
        QTest::addColumn<QStringList>("restore");
        QTest::newRow("a partly checked folder takes everything inside it")
            << QStringList{"b:A", "b:A\\T", "b:A\\T\\K", "b:."} << QStringList{"+."}
            << QStringList{"+."};
        QTest::newRow("a subfolder out and in again")
            << QStringList{"b:A", "b:A\\T", "b:A\\T"} << QStringList{"+A"} << QStringList{"+A"};
        QTest::newRow("a folder taken back in, then its excluded parent included")
            << QStringList{"b:A", "b:A\\T", "b:A\\T\\K", "b:A\\T"} << QStringList{"+A"}
            << QStringList{"+A"};
        QTest::newRow("the outer folder unchecked over an inner re-inclusion")
            << QStringList{"b:A", "b:A\\T", "b:A\\T\\K", "b:A"} << QStringList{} << QStringList{};
        QTest::newRow("a restore narrowed to one file")
            << QStringList{"b:A", "r:A", "r:A\\a.txt"} << QStringList{"+A"}
            << QStringList{"+A\\a.txt"};
        QTest::newRow("a folder left out of the restore only")
            << QStringList{"b:A", "r:A\\S"} << QStringList{"+A"} << QStringList{"+A", "-A\\S"};
        QTest::newRow("a file restored from inside what the backup left out")
            << QStringList{"b:A", "b:A\\T", "b:A\\T\\K", "r:A", "r:A\\T\\K\\k.txt"}
            << QStringList{"+A", "-A\\T", "+A\\T\\K"} << QStringList{"+A\\T\\K\\k.txt"};
        QTest::newRow("a partly chosen restore root chosen whole")
            << QStringList{"b:A", "b:A\\T", "r:A", "r:A\\a.txt", "r:A"}
            << QStringList{"+A", "-A\\T"} << QStringList{"+A"};
        QTest::newRow("a backup click after the restore was narrowed")
            << QStringList{"b:A", "r:A\\S", "b:B"} << QStringList{"+A", "+B"}
            << QStringList{"+A", "-A\\S", "+B"};
    }
    // The four deep files are revealed first, so every folder on the way is loaded before any
    // click. Setting Qt::Checked acts as a click: a second b:A\T in a row undoes the first.
    void treesAndTheSavedProfileAgree() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, backup);
        QFETCH(QStringList, restore);
        bvMainFrame* frame = NewFrame();
        bvFileTreeModel& backupModel = frame->backupModel();
        bvRestoreTreeModel& restoreModel = frame->restoreModel();
        for (const char* name : {"A\\T\\K\\k.txt", "A\\S\\s.txt", "A\\a.txt", "B\\b2.txt"}) {
            QVERIFY2(Reveal(*frame, At(QString::fromLatin1(name))).isValid(), name);
        }
        for (const QString& click : clicks) {
            const std::u16string path = At(click.mid(2));
            const bool inBackup = click.startsWith(QStringLiteral("b:"));
            const QModelIndex node =
                inBackup ? backupModel.indexOfPath(path) : RevealRestore(*frame, path);
            QVERIFY2(node.isValid(), qPrintable(click));
            QVERIFY2(inBackup ? backupModel.setData(node, Qt::Checked, Qt::CheckStateRole)
                              : restoreModel.setData(node, Qt::Checked, Qt::CheckStateRole),
                     qPrintable(click));
        }
        // The whole restore tree is loaded before saving, so that every restore node is compared
        // below.
        OpenWholeRestoreTree(*frame);

        const QString file = Saved(*frame, QStringLiteral("agree.bu"));
        QVERIFY(!file.isEmpty());
        // The program itself prints the saved file, so the lists compared are what a run would
        // read.
        const Ran printed = RunProgram({QStringLiteral("--print-profile"), file});
        QCOMPARE(printed.status, 0);
        const std::vector<Printed> backupList = PrintedList(printed.out, QStringLiteral("Backup"));
        const std::vector<Printed> restoreList =
            PrintedList(printed.out, QStringLiteral("Restore"));
        const QString root = FromText(root_);
        QCOMPARE(Marks(backupList, root), backup);
        QCOMPARE(Marks(restoreList, root), restore);
        const std::vector<Printed> restoreMeaning = RestoreMeaning(backupList, restoreList);

        // Backup nodes outside the fixture's tree and restore placeholders are skipped. The count
        // of more than 10 keeps a tree that shows almost nothing from passing without being
        // checked.
        const auto agree = [&](const QString& when) {
            int seen = 0;
            ForEachNode(backupModel, [&](const QModelIndex& node) {
                const bvFileTreeNode* n = backupModel.nodeOf(node);
                if (!n->HasCheckBox() || !n->path.starts_with(root_)) {
                    return;
                }
                ++seen;
                QVERIFY2(bvCheck::IsIncluded(n->check) == Included(backupList, FromText(n->path)),
                         qPrintable(QStringLiteral("%1: backup tree %2 is %3")
                                        .arg(when, FromText(n->path))
                                        .arg(n->check)));
            });
            ForEachNode(restoreModel, [&](const QModelIndex& node) {
                const bvRestoreNode* n = restoreModel.nodeOf(node);
                if (n->placeholder) {
                    return;
                }
                ++seen;
                QVERIFY2(bvCheck::IsIncluded(n->check) ==
                             Included(restoreMeaning, FromText(n->sourcePath)),
                         qPrintable(QStringLiteral("%1: restore tree %2 is %3")
                                        .arg(when, FromText(n->sourcePath))
                                        .arg(n->check)));
            });
            QVERIFY(seen > 10);
        };
        agree(QStringLiteral("after the clicks"));
        // A QVERIFY inside the lambda returns only from the lambda, so the failure is checked here
        // before the refresh.
        if (QTest::currentTestFailed()) {
            return;
        }
        // Refresh rebuilds both trees from the profile and opens them again.
        frame->refreshTrees();
        QTRY_VERIFY_WITH_TIMEOUT(!frame->backupView().isReopening() &&
                                     !frame->restoreView().isReopening() && !backupModel.isBusy() &&
                                     !restoreModel.isBusy(),
                                 20000);
        // The deep file is loaded again only if Refresh reopened its folders.
        QVERIFY(backupModel.indexOfPath(At(QStringLiteral("A\\T\\K\\k.txt"))).isValid());
        agree(QStringLiteral("after Refresh"));
    }

    // A backup made from clicks in the backup tree, three files deleted from
    // the source, two of them chosen in the restore tree with the mouse, and
    // the profile restored on the terminal: those two come back, the third
    // stays gone. The restore tree shows the pair's columns and what the
    // backup left out, and its clicks leave the backup list alone. Neither
    // tree lists the program's own entries (earlier versions).
    void theRestoreTreeChoosesWhatComesBack() {
        // The source holds a .brevanolith-versions folder that neither tree may list.
        QTemporaryDir source;
        for (const char* name : {"A/a.txt", "A/b.txt", "A/c.txt", "A/T/t.txt", "A/T/K/k.txt",
                                 "A/.brevanolith-versions/20240101-000000/a.txt"}) {
            WriteFile(source.filePath(QString::fromLatin1(name)), name);
        }
        const std::u16string a = ProgramPath(source.filePath(QStringLiteral("A")));
        QTemporaryDir backup;
        bvMainFrame* frame = NewFrame();
        frame->profile().setTarget(ProgramPath(backup.path()));
        frame->refreshTrees();
        bvFileView& backupView = frame->backupView();
        bvFileTreeModel& backupModel = frame->backupModel();
        QVERIFY(Reveal(*frame, a + u"\\T\\K\\k.txt").isValid());
        // Clicks A in, A\T out and A\T\K back in, so K ends Included below an excluded folder.
        for (const std::u16string& path : {a, a + u"\\T", a + u"\\T\\K"}) {
            ClickCheckBox(backupView, backupModel.indexOfPath(path));
        }
        QCOMPARE(backupModel.checkState(backupModel.indexOfPath(a + u"\\T\\K")), bvCheck::Included);
        QVERIFY(!backupModel.indexOfPath(a + u"\\.brevanolith-versions").isValid());
        const QString file = Saved(*frame, QStringLiteral("chosen.bu"));
        QVERIFY(!file.isEmpty());
        Ran ran = RunProgram({QStringLiteral("-b:") + file, QStringLiteral("-run:console")});
        QVERIFY2(ran.status == 0, qPrintable(ran.out + ran.err));
        for (const char* name : {"A/a.txt", "A/b.txt", "A/c.txt"}) {
            QVERIFY(QFile::remove(source.filePath(QString::fromLatin1(name))));
        }
        // An earlier b.txt is placed among the backup's versions, where the restore tree must not
        // list it either.
        WriteFile(backup.filePath(QStringLiteral("A/.brevanolith-versions/20240101-000000/b.txt")),
                  "an earlier b");
        frame->refreshTrees();

        bvRestoreTreeModel& model = frame->restoreModel();
        // Owned by the frame, so it is destroyed with it. It reports any inconsistency in the
        // restore model as a test failure.
        new QAbstractItemModelTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     frame);
        bvFileView& view = frame->restoreView();
        const QModelIndex aFile = RevealRestore(*frame, a + u"\\a.txt");
        QVERIFY(aFile.isValid());
        const auto column = [&](const QModelIndex& node, int which) {
            return model.data(node.siblingAtColumn(which), Qt::DisplayRole).toString();
        };
        // a.txt was deleted from the source, so it shows No Source, and its destination is its own
        // source path.
        QCOMPARE(column(aFile, bvRestoreTreeModel::StatusColumn), QStringLiteral("No Source"));
        QCOMPARE(column(aFile, bvRestoreTreeModel::TypeColumn), QStringLiteral("TXT File"));
        QVERIFY(!column(aFile, bvRestoreTreeModel::AttributesColumn).isNull());
        QCOMPARE(column(aFile, bvRestoreTreeModel::DestinationColumn), FromText(a + u"\\a.txt"));
        QVERIFY(!model.indexOfSource(a + u"\\.brevanolith-versions").isValid());
        // What the backup left out shows so, without a box; what it took
        // back in below it has one.
        const QModelIndex t = RevealRestore(*frame, a + u"\\T");
        QVERIFY(!model.flags(t).testFlag(Qt::ItemIsUserCheckable));
        QVERIFY(model.data(t, Qt::FontRole).value<QFont>().strikeOut());
        const QModelIndex k = RevealRestore(*frame, a + u"\\T\\K");
        QVERIFY(model.flags(k).testFlag(Qt::ItemIsUserCheckable));
        QCOMPARE(model.data(k, Qt::CheckStateRole).toInt(), int(Qt::Checked));

        // Everything unchecked, then two files checked, by the mouse.
        ClickCheckBox(view, model.indexOfSource(a));
        QCOMPARE(model.checkState(aFile), bvCheck::Unchecked);
        QCOMPARE(column(aFile, bvRestoreTreeModel::DestinationColumn), QString());
        ClickCheckBox(view, model.indexOfSource(a + u"\\a.txt"));
        ClickCheckBox(view, model.indexOfSource(a + u"\\c.txt"));
        QCOMPARE(model.checkState(model.indexOfSource(a)), bvCheck::SomethingBelow);
        // Drawn partly checked, or the user would take the whole folder for
        // coming back.
        QCOMPARE(model.data(model.indexOfSource(a), Qt::CheckStateRole).toInt(),
                 int(Qt::PartiallyChecked));
        const auto marks = [](const bvxFileList& list) {
            QStringList out;
            for (const bvxFileItem& item : list.items()) {
                out.append((item.excluded() ? u'-' : u'+') + FromText(item.path));
            }
            return out;
        };
        const QString aText = FromText(a);
        // Only the two files are in the restore list. The backup list still holds exactly the
        // three backup clicks.
        QCOMPARE(marks(frame->profile().restoreItems),
                 (QStringList{QStringLiteral("+%1\\a.txt").arg(aText),
                              QStringLiteral("+%1\\c.txt").arg(aText)}));
        QCOMPARE(marks(frame->profile().backupItems),
                 (QStringList{QStringLiteral("+%1").arg(aText), QStringLiteral("-%1\\T").arg(aText),
                              QStringLiteral("+%1\\T\\K").arg(aText)}));

        // The context menu: the check command, and no insert commands.
        const QModelIndex bFile = model.indexOfSource(a + u"\\b.txt");
        // The view's context-menu signal is emitted at b.txt's centre, and the menu is then found
        // by its object name.
        emit view.customContextMenuRequested(view.visualRect(bFile).center());
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = view.findChild<QMenu*>(QStringLiteral("treeContextMenu"))) != nullptr);
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts.append(action->text());
        }
        QVERIFY2(texts.contains(QStringLiteral("&Check Item")), qPrintable(texts.join(u'|')));
        QVERIFY2(!texts.contains(QStringLiteral("&Insert Folder")), qPrintable(texts.join(u'|')));
        menu->close();

        // The profile is saved again with the restore choice, and a restore run brings back a.txt
        // and c.txt but not b.txt.
        QVERIFY(frame->saveTo(ProgramPath(file)));
        ran = RunProgram({QStringLiteral("-r:") + file, QStringLiteral("-run:console")});
        QVERIFY2(ran.status == 0, qPrintable(ran.out + ran.err));
        QVERIFY(QFile::exists(source.filePath(QStringLiteral("A/a.txt"))));
        QVERIFY(QFile::exists(source.filePath(QStringLiteral("A/c.txt"))));
        QVERIFY(!QFile::exists(source.filePath(QStringLiteral("A/b.txt"))));
    }

    // A file changed twice over three backups: Restore Version on its node
    // lists its two earlier versions and its current copy, newest first, and
    // the oldest chosen comes back through a run of its own, over the
    // user's work of today, which the restore keeps as a version in turn.
    void restoreVersionBringsBackTheChosenCopy() {
        QTemporaryDir source;
        const QString file = source.filePath(QStringLiteral("A/doc.txt"));
        const std::u16string a = ProgramPath(source.filePath(QStringLiteral("A")));
        QTemporaryDir backup;
        bvMainFrame* frame = NewFrame();
        frame->profile().setTarget(ProgramPath(backup.path()));
        // Writes the content, then sets the modification time to noon on 1 January of that year,
        // so each backup run sees a changed file.
        const auto write = [&](const QByteArray& text, int year) {
            WriteFile(file, text);
            QFile changed(file);
            QVERIFY(changed.open(QIODevice::ReadWrite));
            QVERIFY(changed.setFileTime(QDateTime(QDate(year, 1, 1), QTime(12, 0)),
                                        QFileDevice::FileModificationTime));
        };
        write("first", 2021);
        frame->refreshTrees();
        QVERIFY(Reveal(*frame, a).isValid());
        ClickCheckBox(frame->backupView(), frame->backupModel().indexOfPath(a));
        const QString saved = Saved(*frame, QStringLiteral("versions.bu"));
        QVERIFY(!saved.isEmpty());
        // Three backups: "first" in 2021, "second" in 2022, "third" in 2023. Writing "today"
        // afterwards makes the source differ from every backed-up copy.
        for (const auto& [text, year] :
             {std::pair{QByteArray("first"), 2021}, std::pair{QByteArray("second"), 2022},
              std::pair{QByteArray("third"), 2023}}) {
            write(text, year);
            const Ran ran =
                RunProgram({QStringLiteral("-b:") + saved, QStringLiteral("-run:console")});
            QVERIFY2(ran.status == 0, qPrintable(ran.out + ran.err));
        }
        WriteFile(file, "today");
        frame->refreshTrees();

        bvFileView& view = frame->restoreView();
        const QModelIndex node = RevealRestore(*frame, a + u"\\doc.txt");
        QVERIFY(node.isValid());
        view.setCurrentIndex(node);
        emit view.customContextMenuRequested(view.visualRect(node).center());
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = view.findChild<QMenu*>(QStringLiteral("treeContextMenu"))) != nullptr);
        auto* command = menu->findChild<QAction*>(QStringLiteral("restoreVersionCommand"));
        QVERIFY(command != nullptr && command->isEnabled());
        command->trigger();
        menu->close();

        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = frame->findChild<QDialog*>(QStringLiteral("restoreVersionDialog"))) !=
                    nullptr);
        auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("versionList"));
        QVERIFY(list != nullptr);
        // Newest first: row 0 is the current copy, and row 2, chosen below, is the 2021 copy.
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(0)->text(bvRestoreVersionDialog::KeptColumn),
                 QStringLiteral("current copy"));
        QVERIFY(list->isColumnHidden(bvRestoreVersionDialog::FileColumn));
        auto* restore = dialog->findChild<QPushButton*>(QStringLiteral("restoreVersion"));
        // Restore stays disabled until a version is selected.
        QVERIFY(!restore->isEnabled());
        list->setCurrentItem(list->topLevelItem(2));
        QVERIFY(restore->isEnabled());
        restore->click();

        // Both the content and the 2021 modification time come back.
        QTRY_COMPARE_WITH_TIMEOUT(ReadFile(file), QByteArray("first"), 60000);
        QCOMPARE(QFileInfo(file).lastModified(), QDateTime(QDate(2021, 1, 1), QTime(12, 0)));
        // The window's own restore list is as it was.
        QVERIFY(frame->profile().restoreItems.items().size() == 1 &&
                frame->profile().restoreItems.items().front().path == a);
        // Today's work was kept as a version, which creates the versions folder in the source.
        QDir kept(source.filePath(QStringLiteral("A/.brevanolith-versions")));
        QTRY_VERIFY(kept.exists());
    }

    // The window says where to choose instead of starting a run that could
    // only end with nothing to copy.
    void aRestoreWithNothingChosenSaysWhereToChoose() {
        // The warning preference is on, yet the nothing-selected box appears instead of
        // warnRestore. The frame also switches to the restore direction and shows the restore
        // tree.
        thePreferences().warnBeforeRestore = 1;
        bvMainFrame* frame = NewFrame();
        frame->profile().backupItems.addChecked(At(QStringLiteral("A")), true, true);
        frame->startRestore();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = frame->findChild<QMessageBox*>(QStringLiteral("nothingToRestore"))));
        QVERIFY2(box->text().startsWith(
                     QStringLiteral("Nothing is selected for restore in this profile.\n\n")),
                 qPrintable(box->text()));
        QVERIFY(box->text().contains(QStringLiteral("restore tree")));
        QVERIFY(frame->profile().restoreDirection);
        QVERIFY(frame->restoreView().isVisible());
        QVERIFY(frame->findChild<QMessageBox*>(QStringLiteral("warnRestore")) == nullptr);
        box->close();
    }

    // A folder taken back in below an excluded one: the Destination column
    // and the restore tree name the place where a run really puts it, in
    // every name mode, and the status after the run says it matches.
    void destinationsAreWhereTheRunPutsThem_data() {
        // The test runs once for each name mode.
        QTest::addColumn<int>("nameMode");
        QTest::newRow("Relative") << int(bvxBackupProfile::Relative);
        QTest::newRow("RelativeMinusOne") << int(bvxBackupProfile::RelativeMinusOne);
        QTest::newRow("Absolute") << int(bvxBackupProfile::Absolute);
    }
    // Sets A in, A\T out and A\T\K back in through the profile itself, then refreshes so that the
    // trees read them.
    void destinationsAreWhereTheRunPutsThem() {
        QFETCH(int, nameMode);
        QTemporaryDir backup;
        bvMainFrame* frame = NewFrame();
        bvxBackupProfile& profile = frame->profile();
        profile.setTarget(ProgramPath(backup.path()));
        profile.nameMode = nameMode;
        profile.checkBackupItem(At(QStringLiteral("A")), true, true);
        profile.checkBackupItem(At(QStringLiteral("A\\T")), false, true);
        profile.checkBackupItem(At(QStringLiteral("A\\T\\K")), true, true);
        frame->refreshTrees();
        bvFileTreeModel& model = frame->backupModel();
        const std::u16string source = At(QStringLiteral("A\\T\\K\\k.txt"));
        const QModelIndex k = Reveal(*frame, source);
        QVERIFY(k.isValid());
        const QString destination =
            model.data(k.siblingAtColumn(bvFileTreeModel::DestinationColumn), Qt::DisplayRole)
                .toString();
        QVERIFY(!destination.isEmpty());
        std::string host;
        // The Destination column is turned into a host path, with 0 for success, so the run's
        // output can be looked for on disk.
        QCOMPARE(platform::ToHostPath(ToText(destination), host), 0u);

        const QString file = Saved(*frame, QStringLiteral("names.bu"));
        const Ran ran = RunProgram({QStringLiteral("-b:") + file, QStringLiteral("-run:console")});
        QVERIFY2(ran.status == 0, qPrintable(ran.out + ran.err));
        QVERIFY2(QFile::exists(QString::fromStdString(host)), qPrintable(destination));
        frame->refreshTrees();
        const QModelIndex after = Reveal(*frame, source);
        QTRY_COMPARE(
            model.data(after.siblingAtColumn(bvFileTreeModel::StatusColumn), Qt::DisplayRole)
                .toString(),
            QStringLiteral("Matching"));
        const QModelIndex copy = RevealRestore(*frame, source);
        QVERIFY(copy.isValid());
        // The restore tree's target for the same file is the very destination the backup tree
        // showed.
        QCOMPARE(FromText(frame->restoreModel().nodeOf(copy)->targetPath), destination);
        QCOMPARE(frame->restoreModel()
                     .data(copy.siblingAtColumn(bvRestoreTreeModel::StatusColumn), Qt::DisplayRole)
                     .toString(),
                 QStringLiteral("Matching"));
    }

    // Refresh, and a change of what the options select, rebuild both trees
    // with the same folders open, the same node selected and the same row at
    // the top.
    void aRefreshKeepsWhatTheUserSees() {
        // 200 files f000 to f199 make the backup tree scroll. x.tmp is there for the exclude
        // wildcard, and sub/inner.txt gives the restore tree a folder to open.
        QTemporaryDir big;
        for (int i = 0; i < 200; ++i) {
            // The number is padded to three digits: 7 gives f007.txt.
            WriteFile(big.filePath(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'))), "f");
        }
        WriteFile(big.filePath(QStringLiteral("x.tmp")), "tmp");
        WriteFile(big.filePath(QStringLiteral("sub/inner.txt")), "inner");
        const std::u16string folder = ProgramPath(big.path());
        bvMainFrame* frame = NewFrame();
        bvFileTreeModel& backupModel = frame->backupModel();
        bvRestoreTreeModel& restoreModel = frame->restoreModel();
        bvFileView& backupView = frame->backupView();
        bvFileView& restoreView = frame->restoreView();
        // B is checked at the end; it is listed now, before the view is set.
        QVERIFY(Reveal(*frame, At(QStringLiteral("B"))).isValid());
        QVERIFY(Reveal(*frame, folder + u"\\f199.txt").isValid());
        QVERIFY(
            backupModel.setData(backupModel.indexOfPath(folder), Qt::Checked, Qt::CheckStateRole));
        backupView.setCurrentIndex(backupModel.indexOfPath(folder + u"\\f150.txt"));
        backupView.scrollTo(backupModel.indexOfPath(folder + u"\\f100.txt"),
                            QAbstractItemView::PositionAtTop);
        // The row at point (1,1) is the top visible row.
        const QString top = backupModel.pathOf(backupView.indexAt(QPoint(1, 1)));
        QVERIFY2(top.endsWith(QStringLiteral("f100.txt")), qPrintable(top));
        // The parent of inner.txt in the restore tree is the sub folder.
        const QModelIndex sub = RevealRestore(*frame, folder + u"\\sub\\inner.txt").parent();
        QVERIFY(sub.isValid());
        restoreView.expand(sub);
        restoreView.setCurrentIndex(sub);
        QVERIFY(RevealRestore(*frame, folder + u"\\x.tmp").isValid());

        // Both trees idle, with the same current node and top row in the backup tree, and sub
        // still current and open in the restore tree.
        const auto kept = [&] {
            return !backupView.isReopening() && !restoreView.isReopening() &&
                   !backupModel.isBusy() && !restoreModel.isBusy() &&
                   backupModel.pathOf(backupView.currentIndex()) ==
                       FromText(folder + u"\\f150.txt") &&
                   backupModel.pathOf(backupView.indexAt(QPoint(1, 1))) == top &&
                   restoreModel.nodeOf(restoreView.currentIndex())->sourcePath ==
                       folder + u"\\sub" &&
                   restoreView.isExpanded(restoreView.currentIndex());
        };
        frame->refreshTrees();
        QTRY_VERIFY_WITH_TIMEOUT(kept(), 20000);

        // An exclude wildcard added on its page: the restore tree lists
        // without what it excludes, and nothing moved.
        auto* panes = frame->findChild<bvCopyOptionsSubDialog*>();
        panes->showPage(bvCopyOptionsSubDialog::WildcardExclude);
        frame->findChild<QLineEdit*>(QStringLiteral("excludeEdit"))
            ->setText(QStringLiteral("*.tmp"));
        frame->findChild<QAbstractButton*>(QStringLiteral("excludeAdd"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!restoreModel.indexOfSource(folder + u"\\x.tmp").isValid(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(kept(), 20000);

        // Another destination names every copy anew; the restore tree still
        // shows the same items open and selected. So does a backup click
        // that gives the restore tree another root.
        QTemporaryDir elsewhere;
        // A new destination is applied, which names every copy anew.
        frame->destinationBox().setEditText(elsewhere.path());
        QVERIFY(frame->applyDestination());
        QTRY_VERIFY_WITH_TIMEOUT(kept(), 20000);
        // Checking B adds a second backup item, so the restore tree gets a second top-level row.
        QVERIFY(backupModel.setData(backupModel.indexOfPath(At(QStringLiteral("B"))), Qt::Checked,
                                    Qt::CheckStateRole));
        QCOMPARE(restoreModel.rowCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(kept(), 20000);
    }

    // Each direction selects files by its own options, and the disk may have
    // changed meanwhile: a switch shows what a run in the new direction would
    // take, with fresh statuses, and leaves the trees open where they were.
    void aDirectionSwitchShowsWhatThatRunWouldTake() {
        // The restore options exclude *.tmp. lost.txt is deleted only after the tree was built, so
        // the switch must read the disk again.
        QTemporaryDir source;
        for (const char* name : {"kept.txt", "lost.txt", "scratch.tmp"}) {
            WriteFile(source.filePath(QString::fromLatin1(name)), name);
        }
        const std::u16string folder = ProgramPath(source.path());
        QTemporaryDir backup;
        bvMainFrame* frame = NewFrame();
        bvxBackupProfile& profile = frame->profile();
        profile.setTarget(ProgramPath(backup.path()));
        profile.checkBackupItem(folder, true, true);
        profile.restoreOptions.ExcludeWildcards = {u"*.tmp"};
        const QString file = Saved(*frame, QStringLiteral("directions.bu"));
        const Ran ran = RunProgram({QStringLiteral("-b:") + file, QStringLiteral("-run:console")});
        QVERIFY2(ran.status == 0, qPrintable(ran.out + ran.err));
        frame->refreshTrees();
        bvRestoreTreeModel& model = frame->restoreModel();
        const std::u16string lost = folder + u"\\lost.txt";
        QVERIFY(RevealRestore(*frame, folder + u"\\scratch.tmp").isValid());
        QVERIFY(QFile::remove(source.filePath(QStringLiteral("lost.txt"))));
        const auto status = [&](const std::u16string& path) {
            const QModelIndex node = model.indexOfSource(path);
            return node.isValid()
                       ? model
                             .data(node.siblingAtColumn(bvRestoreTreeModel::StatusColumn),
                                   Qt::DisplayRole)
                             .toString()
                       : QStringLiteral("(not shown)");
        };
        const auto settled = [&] { return !model.isBusy() && !frame->restoreView().isReopening(); };

        frame->switchDirection();
        QVERIFY(profile.restoreDirection);
        // In the restore direction lost.txt shows No Source, scratch.tmp is hidden by the restore
        // wildcard, and kept.txt matches.
        QTRY_VERIFY_WITH_TIMEOUT(settled() && status(lost) == QStringLiteral("No Source"), 20000);
        QCOMPARE(status(folder + u"\\scratch.tmp"), QStringLiteral("(not shown)"));
        QCOMPARE(status(folder + u"\\kept.txt"), QStringLiteral("Matching"));

        // Back in the backup direction, scratch.tmp is listed again with its own status.
        frame->switchDirection();
        QTRY_VERIFY_WITH_TIMEOUT(
            settled() && status(folder + u"\\scratch.tmp") == QStringLiteral("Matching"), 20000);
    }

    // The preferences' lines and boxes are what the trees draw, at once.
    void theTreeLookFollowsThePreferences() {
        // Counts the pixels left of the drive row that are not the base colour. devicePixelRatio
        // turns the row's logical left edge into image pixels.
        bvMainFrame* frame = NewFrame();
        bvFileView& view = frame->backupView();
        const QModelIndex computer = frame->backupModel().index(0, 0);
        QTRY_VERIFY(frame->backupModel().rowCount(computer) > 0);
        const QModelIndex drive = frame->backupModel().index(0, 0, computer);
        // The pixels left of the drive's name that are not the background.
        const auto drawn = [&](int lines, int boxes) {
            thePreferences().showTreeLines = lines;
            thePreferences().showTreeBoxes = boxes;
            ApplyTreeLookEverywhere();
            const QRect row = view.visualRect(drive);
            const QImage image = view.viewport()->grab().toImage();
            const QColor background = view.palette().color(QPalette::Base);
            int count = 0;
            for (int y = row.top(); y <= row.bottom(); ++y) {
                for (int x = 0; x < row.left() * image.devicePixelRatio(); ++x) {
                    count += image.pixelColor(x, y) != background;
                }
            }
            return count;
        };
        const int both = drawn(1, 1);
        const int lines = drawn(1, 0);
        const int boxes = drawn(0, 1);
        const int none = drawn(0, 0);
        // With both settings off nothing is drawn there; each alone draws something, and both
        // together draw more than either.
        QCOMPARE(none, 0);
        QVERIFY(lines > 0 && boxes > 0);
        QVERIFY(both > lines && both > boxes);
        // Both settings are put back on for the tests that follow.
        thePreferences().showTreeLines = 1;
        thePreferences().showTreeBoxes = 1;
        ApplyTreeLookEverywhere();
    }

    // The first network item checked while the profile copies open files
    // brings the notice, once.
    void theNetworkOpenFilesNoticeComesOnce() {
        // Both configured shares point at one local folder. insertNode returns an empty string on
        // success.
        QTemporaryDir shared;
        platform::SetConfiguredShares({{u"127.0.0.1", u"bvshare", shared.path().toStdString(), ""},
                                       {u"127.0.0.1", u"other", shared.path().toStdString(), ""}});
        thePreferences().warnOpenFileNetworkCopy = 1;
        bvMainFrame* frame = NewFrame();
        frame->profile().otmOptions.UseOTM = true;
        bvFileTreeModel& model = frame->backupModel();
        QModelIndex computer;
        QCOMPARE(model.insertNode(model.index(1, 0), QStringLiteral("127.0.0.1"), true, &computer),
                 QString());
        QModelIndex share;
        QCOMPARE(model.insertNode(computer, QStringLiteral("bvshare"), true, &share), QString());
        QVERIFY(model.setData(share, Qt::Checked, Qt::CheckStateRole));
        QDialog* notice = nullptr;
        QTRY_VERIFY((notice = frame->findChild<QDialog*>(QStringLiteral("networkOpenFiles"))));
        QCOMPARE(notice->windowTitle(), QStringLiteral("Network Open Files"));
        // "Never show" turns the preference off. It is then turned on again to prove that this
        // window shows the notice only once even so.
        notice->findChild<QAbstractButton*>(QStringLiteral("neverShow"))->click();
        notice->accept();
        QCOMPARE(thePreferences().warnOpenFileNetworkCopy, 0);
        QTRY_VERIFY(frame->findChild<QDialog*>(QStringLiteral("networkOpenFiles")) == nullptr);
        thePreferences().warnOpenFileNetworkCopy = 1;
        QModelIndex other;
        QCOMPARE(model.insertNode(computer, QStringLiteral("other"), true, &other), QString());
        QVERIFY(model.setData(other, Qt::Checked, Qt::CheckStateRole));
        QVERIFY(frame->findChild<QDialog*>(QStringLiteral("networkOpenFiles")) == nullptr);
        // Clears the configured shares for later tests.
        platform::SetConfiguredShares({});
    }

    // Shares of the test's Samba server that nobody mounted: the guest share
    // opens at once; the protected one asks for a log-in, on the window, while
    // the window goes on answering. A window closed while it asks leaves
    // nobody waiting; a cancelled log-in shows no error.
    void expandingAShareConnectsItAsARunDoes() {
        // Skipped when the test server reports a problem starting.
        testsupport::SambaServer server;
        if (!server.Problem().empty()) {
            QSKIP(server.Problem().c_str());
        }
        WriteFile(QString::fromStdString(server.ShareFolder("data") + "/guest.txt"), "guest");
        WriteFile(QString::fromStdString(server.ShareFolder("priv") + "/secret.txt"), "secret");
        const auto openComputer = [](bvMainFrame& frame) {
            bvFileTreeModel& model = frame.backupModel();
            QModelIndex computer;
            if (!model.insertNode(model.index(1, 0), QStringLiteral("127.0.0.1"), true, &computer)
                     .isEmpty()) {
                return QModelIndex();
            }
            frame.backupView().expand(model.index(1, 0));
            frame.backupView().expand(computer);
            (void)QTest::qWaitFor([&] { return model.rowCount(computer) >= 2; }, 30000);
            return computer;
        };
        // Waits up to 30 seconds for a visible password dialog and may return null, which callers
        // check.
        const auto password = [](bvMainFrame& frame) {
            bvPasswordDialog* dialog = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    dialog = frame.findChild<bvPasswordDialog*>(QStringLiteral("passwordDialog"));
                    return dialog != nullptr && dialog->isVisible();
                },
                30000);
            return dialog;
        };

        // Closed while it asks.
        QPointer<bvMainFrame> closing = NewFrame();
        const QModelIndex first = openComputer(*closing);
        QVERIFY(first.isValid());
        closing->backupView().expand(closing->backupModel().indexOfPath(u"\\\\127.0.0.1\\priv"));
        QVERIFY(password(*closing) != nullptr);
        closing->profile().takeSnapshot();
        closing->close();
        QTRY_VERIFY(closing.isNull());

        bvMainFrame* frame = NewFrame();
        bvFileTreeModel& model = frame->backupModel();
        QVERIFY(openComputer(*frame).isValid());
        int ticks = 0;
        // The timer ticks only if the event loop keeps running while the guest share connects.
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        frame->backupView().expand(model.indexOfPath(u"\\\\127.0.0.1\\data"));
        QTRY_VERIFY_WITH_TIMEOUT(model.indexOfPath(u"\\\\127.0.0.1\\data\\guest.txt").isValid(),
                                 30000);
        QVERIFY(ticks > 0);

        const std::u16string priv = u"\\\\127.0.0.1\\priv";
        frame->backupView().expand(model.indexOfPath(priv));
        bvPasswordDialog* dialog = password(*frame);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Network Password"));
        // A cancelled log-in leaves an error on the node but opens no modal box.
        dialog->reject();
        QTRY_VERIFY(!model.isBusy());
        QVERIFY(model.nodeOf(model.indexOfPath(priv))->error != 0);
        QVERIFY(QApplication::activeModalWidget() == nullptr); // no error shown for a cancel

        // After a refresh, the protected share asks again, and the server's user and password list
        // secret.txt.
        frame->refreshTrees(true);
        QVERIFY(openComputer(*frame).isValid());
        frame->backupView().expand(model.indexOfPath(priv));
        dialog = password(*frame);
        QVERIFY(dialog != nullptr);
        dialog->UserField()->setText(QString::fromLatin1(testsupport::SambaServer::kUser));
        dialog->PasswordField()->setText(QString::fromLatin1(testsupport::SambaServer::kPassword));
        dialog->accept();
        QTRY_VERIFY_WITH_TIMEOUT(model.indexOfPath(priv + u"\\secret.txt").isValid(), 30000);
        // Windows are closed before the shares are disconnected.
        CloseAllWindows();
        platform::DisconnectAllShares();
    }
};

QTEST_MAIN(FileTreesTest)
#include "file_trees_test.moc"
