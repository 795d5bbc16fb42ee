/*
 * Shows a running backup, restore or scrub in a fixed-size window and links that window to the
 * engine's run. RunInProgressWindow builds a bvProgressWindow holding one bvProgressDialog, starts
 * the engine with a bvWindowRunOwner already connected to that dialog, and then hands the shared
 * bvRunSession to the dialog. Two timers on the dialog poll the engine: every 300 ms Refresh reads
 * a status and ShowStatus draws the status line, the paths and the counter table, while a 20 ms
 * watch catches the run's end sooner. Questions from the run's thread cross to the GUI thread
 * through a queued call and a QPromise. Once the dialog is destroyed the owner answers questions
 * itself, and a still-running session is parked in EndingRuns until its engine stops.
 */
#include "ui/progress_window.h"

#include "app/console_exit_status.h"
#include "app/console_question.h"
#include "engine/engine.h"
#include "fs/formatting.h"
#include "log/log_values.h"
#include "log/printable_text.h"
#include "platform/clock.h"
#include "platform/registry/registry.h"
#include "platform/text.h"
#include "profile/backup_profile.h"
#include "ui/desktop_app.h"
#include "ui/qt_text.h"
#include "ui/question_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>
#include <cstdio>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// Period of the display refresh, also used by the reaper that polls the runs left ending.
constexpr int kRefreshMilliseconds = 300;
// The end watch polls faster than the refresh, so the finished state appears soon after the engine
// stops instead of on the next 300 ms tick.
constexpr int kEndWatchMilliseconds = 20;
constexpr int kStatusIconSize = 24;
// Settings section and key for whether the counter table was shown; the window's destructor writes
// it and Create reads it back with a default of 0.
constexpr char16_t kSettingsSection[] = u"ProgressWindow";
constexpr char16_t kShowDetails[] = u"ShowDetails";

// Thin wrappers that format a number with the shared formatters and turn the result into a
// QString.
QString Integer(std::int64_t value) {
    return FromText(FormatInteger(value));
}
QString Size(std::int64_t bytes) {
    return FromText(FormatSize(bytes));
}
QString Clock(std::int64_t seconds) {
    return FromText(FormatClock(seconds));
}

// The answer of a question that nobody is left to answer: the run keeps what
// it would otherwise change, and stops when it may.
std::uint32_t UnansweredAnswer(const bvxQuestion& question) {
    // A login is cancelled and a notice only acknowledged; just a plain question falls through to
    // the button checks below.
    switch (question.kind) {
    case bvxQuestion::Kind::Login:
        return kAnswerCancel;
    case bvxQuestion::Kind::Notice:
        return kAnswerOk;
    case bvxQuestion::Kind::Question:
        break;
    }
    // When cancel-copy is among the offered buttons it is chosen over anything else.
    if (question.buttons & kAnswerCancelCopy) {
        return kAnswerCancelCopy;
    }
    // With no buttons the answer is 0; otherwise the choice is left to ClosedQuestionAnswer with
    // the offered set.
    return question.buttons == 0 ? 0 : ClosedQuestionAnswer(question.buttons);
}

// Counts characters, not pixels: keeps the first width-3 characters and adds three dots, so the
// result is exactly width long. Widths of 3 or less return the text whole, as no room would be
// left for any of it. Example: "abcdefgh" at width 6 gives "abc...".
QString CutToWidth(const QString& text, int width) {
    if (width <= 3 || text.size() <= width) {
        return text;
    }
    return text.left(width - 3) + QStringLiteral("...");
}

// The text shortened by `shorten` (a text and a width in characters) until it
// fits the label's room in pixels; what fits at no width is cut in its middle.
template <typename Shorten> void SetFitted(QLabel* label, const QString& text, Shorten shorten) {
    const QFontMetrics metrics = label->fontMetrics();
    // The minimum width stands in for the room when the label reports a narrower contents
    // rectangle, as it does before the window is laid out.
    const int room = std::max(label->contentsRect().width(), label->minimumWidth());
    QString shown = text;
    if (metrics.horizontalAdvance(shown) > room) {
        // From twice the characters of average width that fit, down.
        const int fitting = room / std::max(1, metrics.averageCharWidth());
        // Widths above 2*fitting+1 cannot fit, so they are skipped; each shorter width is tried
        // until the pixel width fits. Example: a room of 200 px and an average width of 7 give
        // fitting 28, so the first width tried is 57.
        for (int width = std::min(static_cast<int>(text.size()), 2 * fitting + 1); width > 0;
             --width) {
            shown = shorten(text, width);
            if (metrics.horizontalAdvance(shown) <= room) {
                break;
            }
        }
    }
    // If even width 1 fails, or the shortener returns text wider than asked (AbbreviateFolder can
    // return a whole last folder), Qt elides the middle to the exact room.
    if (metrics.horizontalAdvance(shown) > room) {
        shown = metrics.elidedText(shown, Qt::ElideMiddle, room);
    }
    label->setText(shown);
}

// A frame of the running animation: the refresh sign, turned a quarter.
QPixmap TurnedFrame(const QPixmap& frame) {
    // Rotating the reload icon by 90 degrees gives the second animation frame; Refresh alternates
    // the two.
    return frame.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
}

} // namespace

// The window as the owner of its run. The run's thread hands its questions
// to the dialog's thread and waits for the answer; when the window is gone
// the questions get the answers that keep the files, without waiting.
class bvWindowRunOwner : public bvxRunOwner {
public:
    // Always offers to ask; whether anyone is there to answer is decided inside Ask.
    bool CanAsk() const override { return true; }

    std::uint32_t Ask(bvxQuestion& question) override {
        // The promise is shared so that the posted lambda, and later the answer callback in
        // bvProgressDialog::Ask, can each hold it.
        auto promise = std::make_shared<QPromise<std::uint32_t>>();
        QFuture<std::uint32_t> answer = promise->future();
        // The promise is started before anything can finish it, so waitForFinished below blocks
        // until a result arrives or the promise is destroyed.
        promise->start();
        {
            // Holding the lock across the null check and the posting orders it against
            // Connect(nullptr) from the dialog's destructor.
            std::lock_guard lock(mutex_);
            if (dialog_ == nullptr) {
                return UnansweredAnswer(question);
            }
            // Only the posted call holds the promise: when the dialog dies
            // before or while it asks, the promise dies with it and the wait
            // below ends as cancelled.
            QMetaObject::invokeMethod(
                dialog_,
                [dialog = dialog_, &question, promise = std::move(promise)]() mutable {
                    // The question is captured by reference; it remains valid because this thread
                    // blocks in waitForFinished until the dialog has written any answer fields.
                    dialog->Ask(question, std::move(promise));
                },
                Qt::QueuedConnection);
        }
        // Blocks the run's thread. Called on the GUI thread this would never return, since the
        // queued call could not run.
        answer.waitForFinished();
        // Checking the result count as well covers a promise that finished without adding a
        // result.
        if (answer.isCanceled() || answer.resultCount() == 0) {
            return UnansweredAnswer(question);
        }
        return answer.result();
    }

    // The counter is atomic so it may be read on another thread than the one logging;
    // WaitForRunEnd reports it with the exit code.
    void EntryLogged(const bvxLogEntry& entry, std::u16string_view) override {
        if (entry.level == kLevelError) {
            errorEntries_.fetch_add(1);
        }
    }

    // Set by RunInProgressWindow before the engine starts and cleared by the dialog's destructor;
    // the mutex orders both against Ask.
    void Connect(bvProgressDialog* dialog) {
        std::lock_guard lock(mutex_);
        dialog_ = dialog;
    }
    std::int64_t ErrorEntries() const { return errorEntries_.load(); }

private:
    std::mutex mutex_;
    bvProgressDialog* dialog_ = nullptr;
    std::atomic<std::int64_t> errorEntries_{0};
};

// A run and its owner; the engine goes first, so that the owner outlives
// every question.
struct bvRunSession {
    // Being declared before engine, the owner is destroyed after it, as members are destroyed in
    // reverse order.
    bvWindowRunOwner owner;
    std::unique_ptr<bvxBrevanolithEngine> engine;
    // Taken from the caller's profile: the run's own copy belongs to its
    // thread.
    bool recopyAll = false;
    // When set, Refresh closes the window as soon as it sees the run end, and RunEnded does not
    // bring the window to the front.
    bool autoExit = false;
};

namespace {

// Runs whose window closed while they were stopping: each is let go once it
// has ended.
std::vector<std::shared_ptr<bvRunSession>>& EndingRuns() {
    // A function-local static, built on first use and kept for the life of the process.
    static std::vector<std::shared_ptr<bvRunSession>> runs;
    return runs;
}

void KeepUntilEnded(std::shared_ptr<bvRunSession> run) {
    EndingRuns().push_back(std::move(run));
    // The reaper timer is made once and parented to the application; without an application
    // instance no timer is made and the run just stays in the list.
    static QPointer<QTimer> reaper;
    if (reaper.isNull() && QCoreApplication::instance() != nullptr) {
        reaper = new QTimer(QCoreApplication::instance());
        QObject::connect(reaper, &QTimer::timeout, [] {
            // Each tick drops the sessions whose engine no longer runs; dropping the last
            // shared_ptr destroys the engine and then its owner.
            std::erase_if(EndingRuns(), [](const std::shared_ptr<bvRunSession>& ending) {
                return !ending->engine->Caller().IsRunning();
            });
            // An empty list stops the timer; the next call to KeepUntilEnded starts it again.
            if (EndingRuns().empty()) {
                reaper->stop();
            }
        });
    }
    if (!reaper.isNull() && !reaper->isActive()) {
        reaper->start(kRefreshMilliseconds);
    }
}

} // namespace

// Splits at the last slash into a file name and a folder, then shortens each to width characters.
// Examples: "a.txt" gives only a name; "/x/" ends in a slash and is all folder; "/a.txt" gives
// folder "/" and name "a.txt"; "/x/y/a.txt" gives "/x/y" and "a.txt".
bvPathLines SplitCurrentItem(const QString& item, int width) {
    const qsizetype last = item.lastIndexOf(u'/');
    QString folder;
    QString name;
    if (last < 0) {
        name = item;
    } else if (last == item.size() - 1) {
        folder = item;
    } else if (last == 0) {
        folder = QStringLiteral("/");
        name = item.mid(1);
    } else {
        folder = item.left(last);
        name = item.mid(last + 1);
    }
    return {CutToWidth(name, width), AbbreviateFolder(folder, width)};
}

// Shortens a folder to width characters as the volume, "/..." and the longest tail of whole
// folders that fits. When even that cannot fit, only the last folder is returned, which may be
// longer than width.
QString AbbreviateFolder(const QString& folder, int width) {
    if (folder.size() <= width) {
        return folder;
    }
    const qsizetype lastSeparator = folder.lastIndexOf(u'/');
    const QString last = folder.mid(lastSeparator + 1);
    // A last folder wider than width is returned whole; SetFitted's pixel check then elides it in
    // the middle.
    if (width < last.size()) {
        return last;
    }
    // The volume part: the root and the first folder ("/home" of
    // /home/me/a/b), or a share's server and name (//server/share).
    qsizetype volumeEnd = -1;
    if (folder.startsWith(QStringLiteral("//"))) {
        const qsizetype share = folder.indexOf(u'/', 2);
        volumeEnd = share < 0 ? -1 : folder.indexOf(u'/', share + 1);
    } else {
        volumeEnd = folder.indexOf(u'/', folder.startsWith(u'/') ? 1 : 0);
    }
    // No volume part, or one reaching the last separator, leaves nothing between them to drop.
    if (volumeEnd < 0 || volumeEnd >= lastSeparator) {
        return last;
    }
    const QString volume = folder.left(volumeEnd);
    // The 5 counts "/..." and the separator before the last folder.
    if (width < volume.size() + 5 + last.size()) {
        return last;
    }
    // The longest tail that starts at a separator and fits after "/...".
    QString tail = folder.mid(lastSeparator);
    // Walks separators from right to left, each giving a longer tail, stopping at the volume's end
    // or at the first tail that overflows. Example: "/home/me/a/b/c" at width 13 has volume
    // "/home"; "/b/c" gives 5+4+4=13 and fits, "/a/b/c" gives 15 and stops, so the result is
    // "/home/.../b/c".
    for (qsizetype at = folder.lastIndexOf(u'/', lastSeparator - 1); at > volumeEnd;
         at = folder.lastIndexOf(u'/', at - 1)) {
        const QString longer = folder.mid(at);
        if (volume.size() + 4 + longer.size() > width) {
            break;
        }
        tail = longer;
    }
    return volume + QStringLiteral("/...") + tail;
}

// Builds the status row, the two path lines, the bar, four figure lines, the buttons and a
// five-column counter table, then draws one status and starts both timers.
bvProgressDialog::bvProgressDialog(QWidget* frame)
    : QWidget(frame), statusIcon_(new QLabel(this)), status_(new QLabel(this)),
      fileLine_(new QLabel(this)), folderLine_(new QLabel(this)), bar_(new QProgressBar(this)),
      timeLine_(new QLabel(this)), amountLine_(new QLabel(this)), rateLine_(new QLabel(this)),
      dataTotalLine_(new QLabel(this)), close_(new QPushButton(tr("Close"), this)),
      cancel_(new QPushButton(tr("Cancel"), this)), details_(new QPushButton(tr("&Details"), this)),
      table_(new QWidget(this)), timer_(new QTimer(this)), endWatch_(new QTimer(this)) {
    setObjectName(QStringLiteral("progressDialog"));
    const int characters = fontMetrics().averageCharWidth();
    // The window keeps its size whatever the run writes into it: no text
    // asks for room (a window that resized itself would also come back from
    // being minimised), and each line is cut to the room it has.
    for (QLabel* line :
         {status_, fileLine_, folderLine_, timeLine_, amountLine_, rateLine_, dataTotalLine_}) {
        line->setTextFormat(Qt::PlainText);
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        line->setMinimumHeight(fontMetrics().lineSpacing());
    }
    for (QLabel* line : {fileLine_, folderLine_}) {
        // The path lines ask for at least 66 average characters; SetFitted takes this minimum as
        // their room whenever the label is narrower.
        line->setMinimumWidth(characters * 66);
    }
    // The figures sit two to a row: each line has room for the widest it
    // shows in a run of days over terabytes, so none is cut in a real run.
    const QFontMetrics metrics = fontMetrics();
    auto roomFor = [&metrics](QLabel* line, const QString& widest) {
        line->setMinimumWidth(metrics.horizontalAdvance(widest) + metrics.averageCharWidth());
    };
    // The widest figures: 1023 TiB plus 1023 GiB of bytes, and 99:59:59 of time.
    const QString size = Size(1023LL << 40 | 1023LL << 30);
    const QString clock = Clock(99 * 3600 + 59 * 60 + 59);
    roomFor(timeLine_, tr("Remaining: %1   Elapsed: %2").arg(clock, clock));
    roomFor(amountLine_, tr("%1 of %2 bytes").arg(size, size));
    roomFor(rateLine_, tr("%1 bytes per second, average").arg(size));
    roomFor(dataTotalLine_, tr("(%1 bytes of data total)").arg(size));
    // The bar counts in percent; ShowProgress sets done*100/planned.
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    amountLine_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dataTotalLine_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // No button becomes the default, so Enter presses none; keyPressEvent also swallows it.
    for (QPushButton* button : {close_, cancel_, details_}) {
        button->setAutoDefault(false);
    }

    statusIcon_->setFixedSize(kStatusIconSize, kStatusIconSize);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(statusIcon_);
    statusRow->addWidget(status_, 1);
    auto* lines = new QGridLayout;
    lines->addWidget(timeLine_, 0, 0);
    lines->addWidget(amountLine_, 0, 1);
    lines->addWidget(rateLine_, 1, 0);
    lines->addWidget(dataTotalLine_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(details_);

    auto* tableLayout = new QHBoxLayout(table_);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    // Column 0 holds the row names and columns 1 to 4 the figures; the last column, which shows
    // byte counts in most displays, gets stretch 3 against 2 for the others.
    for (int i = 0; i < 5; ++i) {
        columns_[i] = new QLabel(table_);
        columns_[i]->setTextFormat(Qt::PlainText);
        columns_[i]->setAlignment(Qt::AlignRight | Qt::AlignTop);
        columns_[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Room for the tallest column: a heading and five rows.
        columns_[i]->setMinimumHeight(fontMetrics().lineSpacing() * 6);
        tableLayout->addWidget(columns_[i], i == 4 ? 3 : 2);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(statusRow);
    layout->addWidget(fileLine_);
    layout->addWidget(folderLine_);
    layout->addWidget(bar_);
    layout->addLayout(lines);
    layout->addLayout(buttons);
    layout->addWidget(table_);
    layout->addStretch();

    connect(cancel_, &QPushButton::clicked, this, &bvProgressDialog::Cancel);
    connect(close_, &QPushButton::clicked, this, [this] { window()->close(); });
    // Inside a progress window the window does the toggle, so it can also refit its fixed size;
    // otherwise the dialog toggles alone.
    connect(details_, &QPushButton::clicked, this, [this] {
        if (auto* owner = qobject_cast<bvProgressWindow*>(window())) {
            owner->SetDetails(!showDetails_);
        } else {
            SetDetails(!showDetails_);
        }
    });
    connect(timer_, &QTimer::timeout, this, &bvProgressDialog::Refresh);
    // As soon as the run stops, one Refresh takes the end branch. Clearing firstTick_ first keeps
    // that Refresh from being spent in the first-tick branch.
    connect(endWatch_, &QTimer::timeout, this, [this] {
        if (run_ && !run_->engine->Caller().IsRunning()) {
            endWatch_->stop();
            firstTick_ = false;
            Refresh();
        }
    });

    LoadIcons();
    cancel_->setEnabled(true);
    close_->setEnabled(false);
    // initialising_ makes this first Refresh skip the tick and end handling and only draw a
    // status, which is empty since no run is attached yet.
    initialising_ = true;
    Refresh();
    initialising_ = false;
    timer_->start(kRefreshMilliseconds);
    endWatch_->start(kEndWatchMilliseconds);
}

bvProgressDialog::~bvProgressDialog() {
    if (!run_) {
        return;
    }
    // Disconnecting first makes any question that arrives from now on get the unanswered answer
    // instead of reaching a dying dialog.
    run_->owner.Connect(nullptr);
    // A run stopping on its own is let go once it has ended.
    if (run_->engine->Caller().IsRunning()) {
        KeepUntilEnded(std::move(run_));
    }
}

void bvProgressDialog::AttachRun(std::shared_ptr<bvRunSession> run) {
    // Takes a share of the session and links the owner to this dialog; from here on the timers
    // read the run's status.
    run_ = std::move(run);
    run_->owner.Connect(this);
}

bool bvProgressDialog::IsRunning() const {
    return run_ && run_->engine->Caller().IsRunning();
}

// Runs again on every style or palette change, so the button icons and both animation frames
// follow the current style.
void bvProgressDialog::LoadIcons() {
    QStyle* s = style();
    cancel_->setIcon(s->standardIcon(QStyle::SP_DialogCancelButton));
    close_->setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));
    details_->setIcon(s->standardIcon(showDetails_ ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
    runningFrames_[0] = s->standardIcon(QStyle::SP_BrowserReload).pixmap(kStatusIconSize);
    runningFrames_[1] = TurnedFrame(runningFrames_[0]);
    statusIcon_->setPixmap(runningFrames_[0]);
}

void bvProgressDialog::SetDetails(bool show) {
    // The early return needs both the flag and the table's visibility to match; adjustSize then
    // fits the dialog to the new layout.
    if (show == showDetails_ && table_->isVisible() == show) {
        return;
    }
    showDetails_ = show;
    table_->setVisible(show);
    details_->setIcon(style()->standardIcon(show ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
    adjustSize();
}

void bvProgressDialog::keyPressEvent(QKeyEvent* event) {
    // Neither Escape nor Enter ends the window.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Every other key goes on to the base handler.
    QWidget::keyPressEvent(event);
}

void bvProgressDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        LoadIcons();
    }
    QWidget::changeEvent(event);
}

void bvProgressDialog::SwitchDisplay(Display display) {
    // Blank never replaces the copying display, so the final copy figures stay up after the run.
    if (display == Display::Blank && display_ == Display::Copying) {
        return;
    }
    if (display == display_) {
        return;
    }
    // A real change clears every figure and the bar, then writes the new row names into column 0,
    // each list starting with an empty line for the heading row.
    display_ = display;
    for (QLabel* label : {columns_[0], columns_[1], columns_[2], columns_[3], columns_[4],
                          amountLine_, rateLine_, dataTotalLine_, timeLine_}) {
        label->clear();
    }
    bar_->setValue(0);
    if (display == Display::Scanning) {
        columns_[0]->setText(tr("\nSource:\nTarget:"));
    } else if (display == Display::Counting || display == Display::Copying) {
        columns_[0]->setText(tr("\nMatching:\nUpdated:\nNew:\nOrphan:\nTotal:"));
    } else if (display == Display::Verifying) {
        columns_[0]->setText(tr("\nWhole:\nDamaged:\nChanged:\nMissing:\nNot read:"));
    }
}

void bvProgressDialog::ShowPaths(const bvxEngineStatus& status) {
    // In phase 20 the file line carries the status's error text, with line breaks turned to
    // blanks, and the folder line the whole current item.
    if (status.phase == 20) {
        SetFitted(fileLine_,
                  QString::fromStdString(PrintableText(status.errorText, bvxLineBreaks::Blanks)),
                  CutToWidth);
        SetFitted(folderLine_, FromText(status.currentItem), CutToWidth);
        return;
    }
    // Split at the most characters the line could hold, then each part as
    // short as its line needs.
    const bvPathLines paths = SplitCurrentItem(
        QString::fromStdString(PrintablePath(status.currentItem)), std::numeric_limits<int>::max());
    SetFitted(fileLine_, paths.file, CutToWidth);
    SetFitted(folderLine_, paths.folder, AbbreviateFolder);
}

// Chooses the display by phase and fills its columns; each column text is a heading line and up to
// five rows lined up with the names SwitchDisplay put in column 0.
void bvProgressDialog::ShowCounters(const bvxEngineStatus& s) {
    const int phase = s.phase;
    // The scrub test comes first because a scrub goes through the same phases, 12 to 20, as a
    // copy.
    if (s.scrub && phase >= 12 && phase <= 20) {
        // A scrub: what it found so far, by file.
        SwitchDisplay(Display::Verifying);
        const bvxScrubFindings& found = s.findings;
        columns_[1]->setText(tr("Files:\n%1\n%2\n%3\n%4\n%5")
                                 .arg(Integer(found.whole), Integer(found.damaged),
                                      Integer(found.changedOutside), Integer(found.missing),
                                      Integer(found.notRead)));
        // Beside the whole files, those that were hashed only now; beside
        // the damaged ones, those marked for the next backup.
        columns_[3]->setText(tr("Hashed Now:\n%1").arg(Integer(found.hashRecorded)));
        // The empty second line puts the marked count on the Damaged row, as the hashed count sits
        // on the Whole row.
        columns_[4]->setText(tr("Marked:\n\n%1").arg(Integer(found.marked)));
        ShowProgress(s);
        return;
    }
    if (phase >= 3 && phase <= 9) {
        SwitchDisplay(Display::Scanning);
        columns_[2]->setText(
            tr("Files\n%1\n%2").arg(Integer(s.sourceFound.files), Integer(s.targetFound.files)));
        columns_[4]->setText(
            tr("Bytes\n%1\n%2").arg(Integer(s.sourceFound.bytes), Integer(s.targetFound.bytes)));
    } else if (phase == 10 || phase == 11) {
        // The Total row shows found files minus those counted so far. Example: 100 source files
        // with 60 matching, 5 updated and 10 new show 25. The empty arguments leave Orphan blank
        // for the source and New blank for the target.
        SwitchDisplay(Display::Counting);
        columns_[1]->setText(tr("Source\n%1\n%2\n%3\n%4\n%5")
                                 .arg(Integer(s.matchingTotal.files), Integer(s.updatedTotal.files),
                                      Integer(s.newTotal.files), QString(),
                                      Integer(s.sourceFound.files - s.matchingTotal.files -
                                              s.updatedTotal.files - s.newTotal.files)));
        columns_[2]->setText(tr("Target\n%1\n%2\n%3\n%4\n%5")
                                 .arg(Integer(s.matchingTotal.files), Integer(s.updatedTotal.files),
                                      QString(), Integer(s.orphanTotal.files),
                                      Integer(s.targetFound.files - s.matchingTotal.files -
                                              s.updatedTotal.files - s.orphanTotal.files)));
        // The total is what the source holds to compare; nothing is copied
        // yet.
        columns_[4]->setText(
            tr("Bytes:\n%1\n%2\n%3\n%4\n%5")
                .arg(Integer(s.matchingTotal.bytes), Integer(s.updatedTotal.bytes),
                     Integer(s.newTotal.bytes), Integer(s.orphanTotal.bytes),
                     Integer(s.matchingTotal.bytes + s.updatedTotal.bytes + s.newTotal.bytes)));
    } else if (phase >= 12 && phase <= 20) {
        // The file total adds matching, updated and new but not orphans, while the skipped total
        // adds orphans too.
        SwitchDisplay(Display::Copying);
        columns_[1]->setText(
            tr("Total Files:\n%1\n%2\n%3\n%4\n%5")
                .arg(Integer(s.matchingTotal.files), Integer(s.updatedTotal.files),
                     Integer(s.newTotal.files), Integer(s.orphanTotal.files),
                     Integer(s.matchingTotal.files + s.updatedTotal.files + s.newTotal.files)));
        columns_[2]->setText(tr("Skipped:\n%1\n%2\n%3\n%4\n%5")
                                 .arg(Integer(s.matchingSkipped.files),
                                      Integer(s.updatedSkipped.files), Integer(s.newSkipped.files),
                                      Integer(s.orphanSkipped.files),
                                      Integer(s.matchingSkipped.files + s.updatedSkipped.files +
                                              s.newSkipped.files + s.orphanSkipped.files)));
        columns_[3]->setText(
            tr("Files So Far:\n%1\n%2\n%3\n%4\n%5")
                .arg(Integer(s.matchingDone.files), Integer(s.updatedCopied.files),
                     Integer(s.newCopied.files), Integer(s.deleted.files),
                     Integer(s.matchingDone.files + s.updatedCopied.files + s.newCopied.files)));
        columns_[4]->setText(
            tr("Bytes:\n%1\n%2\n%3\n%4\n%5")
                .arg(Integer(s.matchingDone.bytes), Integer(s.updatedCopied.bytes),
                     Integer(s.newCopied.bytes), Integer(s.deleted.bytes),
                     Integer(s.matchingDone.bytes + s.updatedCopied.bytes + s.newCopied.bytes)));
        ShowProgress(s);
    } else if (phase <= 2 || phase == 21 || phase == 22) {
        SwitchDisplay(Display::Blank);
    }
}

void bvProgressDialog::ShowProgress(const bvxEngineStatus& status) {
    const bool recopyAll = run_ && run_->recopyAll;
    // The same figures the terminal's progress line shows.
    const bvxConsoleProgressFigures figures =
        ProgressFiguresOfStatus(status, recopyAll, rate_, platform::TickCount());
    // Without planned bytes there is no fraction to show, so only the amount line is cleared; the
    // bar and the data total keep their last values.
    if (figures.plannedBytes != 0) {
        SetFitted(amountLine_,
                  tr("%1 of %2 bytes").arg(Size(figures.doneBytes), Size(figures.plannedBytes)),
                  CutToWidth);
        // Computed in 64 bits before narrowing. Example: 250 of 1000 planned bytes sets 25.
        bar_->setValue(static_cast<int>(figures.doneBytes * 100 / figures.plannedBytes));
        // The data total is the bytes to verify in a scrub, otherwise matching plus updated plus
        // new bytes.
        const std::int64_t total =
            status.scrub
                ? status.verifyTotal.bytes
                : status.matchingTotal.bytes + status.updatedTotal.bytes + status.newTotal.bytes;
        SetFitted(dataTotalLine_, tr("(%1 bytes of data total)").arg(Size(total)), CutToWidth);
    } else {
        amountLine_->clear();
    }
    // Elapsed comes from the run's timer in milliseconds, divided down to seconds.
    SetFitted(timeLine_,
              tr("Remaining: %1   Elapsed: %2")
                  .arg(Clock(static_cast<std::int32_t>(figures.remainingSeconds)),
                       Clock(status.runTimer.Elapsed() / 1000)),
              CutToWidth);
    SetFitted(rateLine_, tr("%1 bytes per second, average").arg(Size(figures.bytesPerSecond)),
              CutToWidth);
}

// On each tick the first one only sets the buttons; later ticks turn the icon while the run goes
// on, and the first tick after the end calls RunEnded. Every tick that is not closing reads a
// fresh status and draws it.
void bvProgressDialog::Refresh() {
    bvxEngineStatus status;
    if (!initialising_) {
        if (firstTick_) {
            firstTick_ = false;
            cancel_->setEnabled(true);
            close_->setEnabled(false);
        } else if (!run_ || run_->engine->Caller().IsRunning()) {
            // animationTick_ counts 1 to 4: the first frame is set at 1 and the turned frame at 4,
            // so the turned frame shows for one tick in four.
            if (++animationTick_ > 3) {
                animationTick_ = 0;
                statusIcon_->setPixmap(runningFrames_[1]);
            } else if (animationTick_ == 1) {
                statusIcon_->setPixmap(runningFrames_[0]);
            }
        } else {
            RunEnded();
            // An auto-exit run closes its window right after RunEnded, and the return skips
            // drawing into a window that is closing.
            if (run_ && run_->autoExit) {
                window()->close();
                return;
            }
        }
    }
    if (run_) {
        // Without a run the default-built status is drawn.
        status = run_->engine->Caller().GetStatus();
    }
    ShowStatus(status);
}

// Redraws the last status so each line is fitted again to its new width.
void bvProgressDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The first status is shown before the window is laid out, into lines
    // of no particular width.
    const bvxEngineStatus status = shown_;
    ShowStatus(status);
}

void bvProgressDialog::ShowStatus(const bvxEngineStatus& status) {
    // Keeps the status so that a resize can draw it again.
    shown_ = status;
    SetFitted(status_, FromText(status.phaseText), CutToWidth);
    ShowPaths(status);
    ShowCounters(status);
}

// Stopping both timers makes the end handled once. The last status picks the icon, a check mark
// for exit code 0 and a critical sign otherwise, and only a successful run fills the bar and
// renames Close to Done.
void bvProgressDialog::RunEnded() {
    timer_->stop();
    endWatch_->stop();
    // A window that closes by itself is not brought up for its last moment.
    if (!run_ || !run_->autoExit) {
        BringToFront(window());
    }
    const bvxEngineStatus status = run_ ? run_->engine->Caller().GetStatus() : bvxEngineStatus();
    const QStyle::StandardPixmap icon =
        status.exitCode == 0 ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical;
    statusIcon_->setPixmap(style()->standardIcon(icon).pixmap(kStatusIconSize));
    close_->setIcon(style()->standardIcon(icon));
    if (status.exitCode == 0) {
        close_->setText(tr("Done"));
        bar_->setValue(100);
    }
    cancel_->setEnabled(false);
    close_->setEnabled(true);
    close_->setFocus();
    emit runEnded();
}

void bvProgressDialog::AskToStop(bool closeAfter) {
    // Only one cancel question is open at a time; the box is deleted on close and the QPointer
    // clears itself then.
    if (!stopQuestion_.isNull()) {
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, tr("Cancel Copy?"),
                                tr("Are you sure you want to cancel the copy?"),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("cancelQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    stopQuestion_ = box;
    // A yes stops a running engine with kExitStopped. When the question came from closing the
    // window, closeAgreed_ lets the next ConfirmClose pass and the close is posted to run after
    // this handler returns.
    connect(box, &QMessageBox::finished, this, [this, box, closeAfter] {
        const bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
        if (yes && IsRunning()) {
            run_->engine->Caller().RequestStop(kExitStopped);
        }
        if (yes && closeAfter) {
            // The engine finishes stopping on its own.
            closeAgreed_ = true;
            QTimer::singleShot(0, window(), [frame = window()] { frame->close(); });
            return;
        }
        // If the run ended while the box was open, Cancel is disabled and Close enabled here.
        if (!IsRunning()) {
            cancel_->setEnabled(false);
            close_->setEnabled(true);
        }
    });
    // open() shows the box without blocking, so the timers keep refreshing behind it.
    box->open();
}

void bvProgressDialog::Cancel() {
    // While the run goes on Cancel only asks; after the end it just swaps the buttons.
    if (IsRunning()) {
        AskToStop(false);
        return;
    }
    cancel_->setEnabled(false);
    close_->setEnabled(true);
}

bool bvProgressDialog::ConfirmClose(bool closeAfter) {
    // Called from closeEvent: a running run refuses the close and asks instead, unless the user
    // already agreed to stop.
    if (!IsRunning() || closeAgreed_) {
        return true;
    }
    AskToStop(closeAfter);
    return false;
}

// Runs on the GUI thread from the owner's queued call; each branch finishes the promise in its
// dialog's callback, which releases the run's thread waiting in bvWindowRunOwner::Ask.
void bvProgressDialog::Ask(bvxQuestion& question,
                           std::shared_ptr<QPromise<std::uint32_t>> promise) {
    QWidget* frame = window();
    BringToFront(frame);
    switch (question.kind) {
    case bvxQuestion::Kind::Question:
        AskQuestion(frame, 0, question.buttons, question.level, FromText(question.text),
                    [promise](std::uint32_t answer) {
                        promise->addResult(answer);
                        promise->finish();
                    });
        return;
    case bvxQuestion::Kind::Login: {
        auto* dialog = new bvPasswordDialog(frame, FromText(question.resource));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The question lives with the run's thread, which stays blocked until the promise
        // finishes, so these writes are done before that thread reads them.
        connect(dialog, &QDialog::finished, dialog, [dialog, &question, promise](int result) {
            // The answer is 1 when accepted and 2 otherwise. Old credentials are cleared first, so
            // a cancelled login hands back none, and a cancelled dialog wipes its own fields.
            std::uint32_t answer = 2;
            question.userName.clear();
            question.password.clear();
            if (result == QDialog::Accepted) {
                dialog->TakeCredentials(question.userName, question.password);
                answer = 1;
            } else {
                dialog->Wipe();
            }
            promise->addResult(answer);
            promise->finish();
        });
        dialog->open();
        return;
    }
    case bvxQuestion::Kind::Notice: {
        auto* box = new QMessageBox(QMessageBox::Warning, FromText(question.title),
                                    FromText(question.text), QMessageBox::Ok, frame);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // A notice answers kAnswerOk however its box is closed.
        connect(box, &QMessageBox::finished, box, [promise] {
            promise->addResult(kAnswerOk);
            promise->finish();
        });
        box->open();
        return;
    }
    }
}

bvProgressWindow::bvProgressWindow() {
    // Deleted on close, so closing the window destroys its dialog and with it the dialog's hold on
    // the run.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("progressWindow"));
}

bvProgressWindow::~bvProgressWindow() {
    // Saves the details choice for the next window and undoes the AddFrame of Create.
    if (dialog_ != nullptr) {
        platform::WriteProfileInt(kSettingsSection, kShowDetails, dialog_->ShowsDetails() ? 1 : 0);
    }
    RemoveFrame(this);
}

QString bvProgressWindow::Caption(const bvxBackupProfile& profile) {
    QString caption;
    if (profile.runMode == bvxBackupProfile::RunReport) {
        caption = tr("'%1' Report Progress Brevanolith");
    } else if (profile.runMode == bvxBackupProfile::RunScrub) {
        caption = tr("'%1' Verification Progress Brevanolith");
    } else if (profile.startedFromCommandLine) {
        caption = tr("'%1' Command Progress Brevanolith");
    } else {
        caption = profile.restoreDirection ? tr("'%1' Restore Progress Brevanolith")
                                           : tr("'%1' Backup Progress Brevanolith");
    }
    // A run of options typed on the command line has no profile to name:
    // empty quotes would look like a name gone missing.
    if (profile.title.empty()) {
        // Example: a backup with an empty title gets "Backup Progress Brevanolith".
        return caption.remove(QStringLiteral("'%1' "));
    }
    return caption.arg(FromText(profile.title));
}

// Builds the dialog, restores the details choice, fixes the size and centres the window on the
// primary screen's free area before showing it; it returns true on every path.
bool bvProgressWindow::Create(const bvxBackupProfile& profile) {
    setWindowTitle(Caption(profile));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    dialog_ = new bvProgressDialog(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog_);
    SetDetails(platform::GetProfileInt(kSettingsSection, kShowDetails, 0) != 0);
    FixSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        // Centring uses the fixed size set just above. Example: a 1920-wide area at left 0 and a
        // 600-wide window put the left edge at 660.
        move(desktop.left() + (desktop.width() - width()) / 2,
             desktop.top() + (desktop.height() - height()) / 2);
    }
    // A minimised run is shown minimised from the start, never first in
    // front.
    if (profile.activeOptions().UIMode == bvxCopyOptions::Minimized) {
        setWindowState(Qt::WindowMinimized);
    }
    show();
    // Raising is skipped for a window that starts minimised.
    if (!isMinimized()) {
        raise();
    }
    AddFrame(this);
    return true;
}

void bvProgressWindow::AttachRun(std::shared_ptr<bvRunSession> run) {
    dialog_->AttachRun(std::move(run));
}

void bvProgressWindow::SetDetails(bool show) {
    if (dialog_ == nullptr) {
        return;
    }
    dialog_->SetDetails(show);
    FixSize();
}

void bvProgressWindow::FixSize() {
    // The size the layout asks for depends on no text, only on whether the
    // counter table is shown.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->activate();
    setFixedSize(sizeHint());
}

void bvProgressWindow::closeEvent(QCloseEvent* event) {
    // Every close, from the title bar or the Close button, passes through ConfirmClose with
    // closeAfter set, so a yes to the cancel question closes the window as well.
    if (dialog_ != nullptr && !dialog_->ConfirmClose(true)) {
        event->ignore();
        return;
    }
    event->accept();
}

// Returns null when Create fails, the engine does not start or anything throws, and the window is
// deleted here in that case.
bvProgressWindow* RunInProgressWindow(const bvxBackupProfile& profile) {
    auto* window = new bvProgressWindow;
    try {
        if (window->Create(profile)) {
            auto run = std::make_shared<bvRunSession>();
            run->recopyAll = profile.activeOptions().RecopyAll;
            run->autoExit = profile.activeOptions().AutoExit;
            // The run may ask its first question at once: the dialog must be
            // there to take it, or it would get the answer for nobody.
            run->owner.Connect(window->Dialog());
            run->engine = bvxBrevanolithEngineForCaller::StartEngine(&run->owner, profile);
            if (run->engine) {
                window->AttachRun(std::move(run));
                return window;
            }
        }
    } catch (...) {
    }
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    delete window;
    return nullptr;
}

bvxBrevanolithEngineForCaller& CallerOf(const bvRunSession& run) {
    return run.engine->Caller();
}

// Blocks until the engine has ended, then returns its exit code and the owner's count of error log
// entries.
bvRunEnd WaitForRunEnd(const std::shared_ptr<bvRunSession>& run) {
    run->engine->WaitForEnd();
    return {run->engine->Caller().GetStatus().exitCode, run->owner.ErrorEntries()};
}

// Runs a command-line job with the progress window as its only GUI: builds the application, starts
// the run, runs the event loop until the window closes, then waits for the engine and turns its
// exit code and error count into the process status.
int RunCommandLineInWindow(int argc, char** argv, const bvxBackupProfile& profile) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevanolith"));
    QApplication::setOrganizationName(QStringLiteral("Brevanolith"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/desktop/brevanolith.svg")));
    // A QPointer, because the window deletes itself on close and may be gone once exec returns.
    QPointer<bvProgressWindow> window = RunInProgressWindow(profile);
    if (window.isNull()) {
        std::fprintf(stderr, "Brevanolith can't initialize and run.\n");
        return static_cast<int>(bvxRunOutcome::FatalError);
    }
    // The window is the program's main window: the process ends with it.
    LockMainWindow(window);
    // This extra reference keeps the session alive after the window and dialog are destroyed, so
    // the wait below can still use it.
    const std::shared_ptr<bvRunSession> run = window->Dialog()->Run();
    QApplication::exec();
    // The closed window lets its run go before the wait for its end: an open
    // question ends with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deleting a null pointer does nothing, so this also covers a window that is already deleted.
    delete window.data();
    const bvRunEnd end = WaitForRunEnd(run);
    return ProcessExitStatus(static_cast<std::uint32_t>(end.exitCode), end.errorEntries);
}
