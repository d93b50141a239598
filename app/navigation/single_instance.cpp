/*
 * Hands a start's arguments to a process already listening on a named local socket, or makes this
 * process the listener. start() tries forward() first and listens only if that fails, up to three
 * rounds, so two starts at once settle on one listener. On the listening side each connection
 * collects bytes until decodeArguments() finds a whole message, then answers, delivers the
 * arguments and emits activationRequested. The listener is kept in currentSlot(), which start()
 * fills once listening succeeds. forward() blocks its thread, while the receiving side is driven
 * by signals.
 */
#include "navigation/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "navigation/link_handler_service.h"
#include "navigation/nav_log.h"

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace single_instance_detail {

const QByteArray kHeader = QByteArrayLiteral("VELMORA-ARGS 1\n");

// Returns a reference, so start() and stopForTests() replace the stored pointer itself.
SingleInstance*& currentSlot()
{
    static SingleInstance* instance = nullptr;
    return instance;
}

// Percent-encoding turns a newline inside an argument into %0A, so raw newlines appear only as
// separators. ["a b", "c"] becomes the header, "a%20b\n", "c\n" and a closing "\n".
QByteArray encodeArguments(const QStringList& arguments)
{
    QByteArray out = kHeader;
    for (const QString& a : arguments)
        out += QUrl::toPercentEncoding(a) + '\n';
    out += '\n';
    return out;
}

// The arguments of a complete message, or none while incomplete; `bad` set for a malformed one.
std::optional<QStringList> decodeArguments(const QByteArray& data, bool& bad)
{
    bad = false;
    // Too short to judge yet: a wrong start is reported as malformed only once 15 bytes, the
    // header's length, are there.
    if (data.size() < kHeader.size())
        return std::nullopt;
    if (!data.startsWith(kHeader)) {
        bad = true;
        return std::nullopt;
    }
    // The search starts at the header's own newline, so a message without arguments, the header
    // plus "\n", is complete too: end is 14 and the body has length 14 + 1 - 15 = 0.
    const qsizetype end = data.indexOf("\n\n", kHeader.size() - 1);
    if (end < 0)
        return std::nullopt;
    QStringList arguments;
    const QByteArray body = data.mid(kHeader.size(), end + 1 - kHeader.size());
    for (const QByteArray& line : body.split('\n')) {
        // The body ends with a newline, so split() yields an empty last piece that is no argument.
        if (line.isEmpty())
            continue;
        arguments << QString::fromUtf8(QByteArray::fromPercentEncoding(line));
    }
    return arguments;
}

} // namespace single_instance_detail

QString SingleInstance::defaultServerName()
{
#if defined(Q_OS_WIN)
    QString user = qEnvironmentVariable("USERNAME");
    // Keeps only characters that are plain in a pipe name; "Ann Lee" gives "AnnLee".
    user.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")));
    return QStringLiteral("velmora-instance-") + user;
#else
    // The runtime folder is private to the user (mode 0700), so nobody else can reach the socket
    // or occupy its name.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("velmora-instance"));
#endif
}

SingleInstance* SingleInstance::current()
{
    return single_instance_detail::currentSlot();
}

SingleInstance::SingleInstance(QLocalServer* server) : QObject(QCoreApplication::instance()), server_(server)
{
    // The server becomes a child, so deleting the instance also closes and deletes it.
    server_->setParent(this);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

QString SingleInstance::serverName() const
{
    return server_->fullServerName();
}

bool SingleInstance::peerIsSameUser(const QLocalSocket& socket)
{
#if defined(Q_OS_LINUX)
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    const int fd = int(socket.socketDescriptor());
    // Credentials that can't be read count as another user's.
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

// Connecting, writing and waiting for the reply each get their own timeoutMs, so a call can block
// for about three times that.
bool SingleInstance::forward(const QStringList& arguments, const QString& serverName, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!peerIsSameUser(socket)) {
        qCWarning(lcNavigation) << "single instance: the socket's owner is another user";
        return false;
    }
    const QByteArray message = single_instance_detail::encodeArguments(arguments);
    if (message.size() > kMaxMessageBytes)
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QElapsedTimer timer;
    timer.start();
    QByteArray reply;
    while (!reply.contains('\n') && timer.elapsed() < timeoutMs) {
        // The time may run out between the loop check and this call; a negative wait would mean no
        // timeout, hence at least 1 ms.
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - timer.elapsed()))))
            break;
        reply += socket.readAll();
    }
    return reply.startsWith("OK\n");
}

bool SingleInstance::listen(const QString& name)
{
    // The option applies only to a later listen(), so it must come first.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    return server_->listen(name);
}

SingleInstance::StartResult SingleInstance::start(const QStringList& arguments, const QString& serverName)
{
    if (current())
        return StartResult::Primary;
    // The first try waits just 500 ms per step to keep an ordinary start quick; later rounds use
    // the full 2000 ms.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (forward(arguments, serverName, attempt == 0 ? 500 : kTimeoutMs))
            return StartResult::Forwarded;
        auto* server = new QLocalServer;
        auto* instance = new SingleInstance(server);
        if (instance->listen(serverName)) {
            single_instance_detail::currentSlot() = instance;
            // This start's own link goes to the listener like any other.
            DeepLinkListener::instance().deliverArguments(arguments);
            return StartResult::Primary;
        }
        // Read before the delete, which destroys the server too.
        const auto error = server->serverError();
        delete instance;
        if (error != QAbstractSocket::AddressInUseError)
            break;
        // Nobody answered on the name: a file left by a crashed run. Remove it and try again;
        // another start racing us may have taken the name meanwhile, which the next forward finds.
        QLocalSocket probe;
        probe.connectToServer(serverName);
        if (!probe.waitForConnected(200))
            QLocalServer::removeServer(serverName);
    }
    // This process runs on alone, so it handles its own arguments.
    DeepLinkListener::instance().deliverArguments(arguments);
    return StartResult::Failed;
}

void SingleInstance::stopForTests()
{
    if (auto*& slot = single_instance_detail::currentSlot()) {
        slot->server_->close();
        delete slot;
        slot = nullptr;
    }
}

void SingleInstance::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsSameUser(*socket)) {
            qCWarning(lcNavigation) << "single instance: refused a connection of another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Each connection has its own buffer, shared with the readyRead handler because a message
        // may arrive in pieces.
        auto buffer = std::make_shared<QByteArray>();
        // A client that says nothing useful in time is dropped.
        QTimer::singleShot(kTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            // Checked before decoding, so a client that never ends its message can't grow the
            // buffer without limit.
            if (buffer->size() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            bool bad = false;
            const auto arguments = single_instance_detail::decodeArguments(*buffer, bad);
            if (bad) {
                socket->abort();
                return;
            }
            if (!arguments)
                return;
            // Emptied so that further bytes on this socket can't deliver the same arguments again.
            buffer->clear();
            // Answered before delivery, since the other process blocks in forward() until it reads
            // this line.
            socket->write("OK\n");
            socket->flush();
            socket->disconnectFromServer();
            DeepLinkListener::instance().deliverArguments(*arguments);
            emit activationRequested(*arguments);
        });
    }
}
