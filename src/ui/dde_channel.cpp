#include "ui/dde_channel.h"

#include "platform/local_peer.h"
#include "platform/own_folders.h"

#include <QCryptographicHash>
#include <QLocalSocket>

QString DdeSocketName() {
    // Only in a folder of this user's that nobody else may enter: a name in
    // a shared folder could be taken first by another user's listener, which
    // would then receive this user's requests.
    std::string folder;
    platform::OwnershipProblem problem;
    if (platform::PrivateRuntimeFolder(folder, problem) != 0) {
        return {};
    }
    QString name = QStringLiteral("dde");
    const QByteArray home = qgetenv("BREVANOLITH_HOME");
    if (!home.isEmpty()) {
        name += QLatin1Char('-') +
                QString::fromLatin1(
                    QCryptographicHash::hash(home, QCryptographicHash::Sha1).toHex().left(12));
    }
    return QString::fromStdString(folder) + QLatin1Char('/') + name + QStringLiteral(".socket");
}

bool SendDdeCommands(const QStringList& commands, int timeoutMilliseconds) {
    return SendDdeCommands(commands, DdeSocketName(), timeoutMilliseconds);
}

bool SendDdeCommands(const QStringList& commands, const QString& name, int timeoutMilliseconds) {
    if (name.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMilliseconds)) {
        return false;
    }
    // A listener of another user is no running instance of ours.
    std::uint32_t peer = 0;
    if (platform::LocalPeerUserId(socket.socketDescriptor(), peer) != 0 ||
        peer != platform::CurrentUserId()) {
        socket.abort();
        return false;
    }
    for (const QString& command : commands) {
        socket.write(command.toUtf8() + '\n');
    }
    socket.flush();
    // Each command is acknowledged once it is queued.
    int acknowledged = 0;
    while (acknowledged < commands.size()) {
        if (!socket.canReadLine() && !socket.waitForReadyRead(timeoutMilliseconds)) {
            return false;
        }
        while (socket.canReadLine()) {
            if (socket.readLine().trimmed() != "OK") {
                return false;
            }
            ++acknowledged;
        }
    }
    socket.disconnectFromServer();
    return true;
}

bvStartupFrame::bvStartupFrame(Executor executor, QObject* parent, int deadlineMilliseconds)
    : QObject(parent), executor_(std::move(executor)), deadlineMilliseconds_(deadlineMilliseconds) {
    timer_.setInterval(kTimerMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &bvStartupFrame::Tick);
    connect(&server_, &QLocalServer::newConnection, this, &bvStartupFrame::Accept);
    timer_.start();
}

bool bvStartupFrame::Listen(const QString& name) {
    if (name.isEmpty()) {
        return false; // no private folder to listen in: this start is on its own
    }
    // Only this user may connect; the peer's user is checked besides, for a
    // socket whose folder is not private.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(name)) {
        return true;
    }
    if (server_.serverError() == QAbstractSocket::AddressInUseError) {
        // A socket left by an instance that died answers no one.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(1000)) {
            return false;
        }
        QLocalServer::removeServer(name);
        return server_.listen(name);
    }
    return false;
}

void bvStartupFrame::StartupFinished() {
    finished_ = true;
    sinceFinished_.start();
}

void bvStartupFrame::Accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        std::uint32_t peer = 0;
        if (platform::LocalPeerUserId(socket->socketDescriptor(), peer) != 0 ||
            peer != platform::CurrentUserId()) {
            ++refused_;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++conversations_;
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                QString command = QString::fromUtf8(socket->readLine()).trimmed();
                queue_.append(command.left(kMaxCommandLength));
                socket->write("OK\n");
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            --conversations_;
            socket->deleteLater();
        });
    }
}

void bvStartupFrame::Tick() {
    if (!finished_ || queue_.isEmpty()) {
        return;
    }
    // A conversation that never ends holds the queue up to the deadline.
    if (conversations_ > 0 && sinceFinished_.elapsed() < deadlineMilliseconds_) {
        return;
    }
    const QStringList commands = std::exchange(queue_, {});
    for (const QString& command : commands) {
        executor_(command);
    }
    emit commandsExecuted();
}
