// Requests from the desktop to a running instance: the first instance of a
// user listens on a local socket only that user can open; a later start that
// asks for no run sends its request there and exits.
//
// A request is one line of text, as the shell's DDE commands read:
// Open "path", Backup "path", Restore "path", New, Start.
#pragma once

#include <QElapsedTimer>
#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

// The socket of this user (and of this settings home, so that tests and
// separate homes never meet), in the user's private runtime folder; empty
// when there is no such folder (then no start hands anything over).
QString DdeSocketName();

// Hands the commands to the running instance; true when it took every one.
// A listener that is not this user's is no running instance: nothing is
// sent to it.
bool SendDdeCommands(const QStringList& commands, int timeoutMilliseconds = 5000);
bool SendDdeCommands(const QStringList& commands, const QString& name, int timeoutMilliseconds);

// The listening side. Commands are queued while start-up runs and handed to
// the executor, in order, once start-up has finished and no conversation is
// open any more, or the deadline has passed.
class bvStartupFrame : public QObject {
    Q_OBJECT
public:
    using Executor = std::function<bool(const QString& command)>;
    static constexpr int kTimerMilliseconds = 200;
    static constexpr int kDeadlineMilliseconds = 60000;
    static constexpr int kMaxCommandLength = 520;

    explicit bvStartupFrame(Executor executor, QObject* parent = nullptr,
                            int deadlineMilliseconds = kDeadlineMilliseconds);
    // False when another instance listens already (or the socket cannot be made).
    bool Listen(const QString& name = DdeSocketName());
    void StartupFinished();
    int OpenConversations() const { return conversations_; }
    int QueuedCommands() const { return static_cast<int>(queue_.size()); }
    // Commands refused because they came from another user.
    int RefusedConnections() const { return refused_; }

signals:
    void commandsExecuted();

private:
    void Accept();
    void Tick();

    Executor executor_;
    QLocalServer server_;
    QStringList queue_;
    int conversations_ = 0;
    int refused_ = 0;
    bool finished_ = false;
    int deadlineMilliseconds_;
    QElapsedTimer sinceFinished_;
    QTimer timer_;
};
