/*
 * Lists the places where a Discord client may listen and carries bytes over one local socket.
 * connect() opens the socket, checks on Linux that the peer runs as the same user, and only then
 * calls wire(), which passes incoming data, the first error and the end of the stream to the
 * listener. add() writes and waits until the socket has nothing left to send. An object serves one
 * connection: after connect() or close() it cannot be opened again, so each attempt needs a new
 * one.
 */
#include "utils/discord_ipc_transport.h"

#include <QDir>
#include <QLocalSocket>
#include <QObject>
#include <QtGlobal>
#include <memory>

#include "utils/async.h"

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace discord_ipc_transport_detail {

constexpr int kPipeCount = 10;

// Empty by default, which means the real lookup in readPeerUid. It is allocated once and not
// destroyed, so it stays usable during exit.
LocalSocketDiscordIpcTransport::PeerUidReader& testPeerUidReader()
{
    static auto* reader = new LocalSocketDiscordIpcTransport::PeerUidReader;
    return *reader;
}

std::optional<qint64> readPeerUid(qintptr descriptor)
{
    if (auto& reader = testPeerUidReader())
        return reader(descriptor);
#ifdef Q_OS_LINUX
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    // The kernel supplies these credentials for the connected peer; the peer does not send them
    // itself.
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return qint64(credentials.uid);
#else
    Q_UNUSED(descriptor);
    return std::nullopt;
#endif
}

bool peerIsOurUser([[maybe_unused]] qintptr descriptor)
{
#ifdef Q_OS_LINUX
    const std::optional<qint64> uid = readPeerUid(descriptor);
    // A peer whose user cannot be read counts as a stranger.
    return uid && *uid == qint64(::getuid());
#else
    return true; // a named pipe of another user's session cannot be reached
#endif
}

} // namespace discord_ipc_transport_detail

QStringList DiscordIpcTransport::candidateNames()
{
    using discord_ipc_transport_detail::kPipeCount;
    QStringList names;
#ifdef Q_OS_WIN
    // QLocalSocket reaches these as the pipes "\\.\pipe\discord-ipc-N".
    for (int i = 0; i < kPipeCount; ++i)
        names << QStringLiteral("discord-ipc-%1").arg(i);
#else
    QStringList folders;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        folders << runtime << QDir(runtime).filePath(QStringLiteral("app/com.discordapp.Discord"))
                << QDir(runtime).filePath(QStringLiteral("snap.discord"));
    }
    const QString tmp = qEnvironmentVariable("TMPDIR");
    if (!tmp.isEmpty())
        folders << tmp;
    // On Unix this is usually TMPDIR again, or /tmp without it. Cleaning the paths lets the
    // duplicate be seen: TMPDIR=/tmp/ and /tmp are listed once. With XDG_RUNTIME_DIR set and
    // TMPDIR unset, four distinct folders give 40 names. Whether a folder exists is not checked;
    // connecting to a missing one simply fails.
    folders << QDir::tempPath();
    QStringList seen;
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(folder);
        if (seen.contains(clean))
            continue;
        seen << clean;
        for (int i = 0; i < kPipeCount; ++i)
            names << QDir(clean).filePath(QStringLiteral("discord-ipc-%1").arg(i));
    }
#endif
    return names;
}

void LocalSocketDiscordIpcTransport::setPeerUidReaderForTests(PeerUidReader reader)
{
    discord_ipc_transport_detail::testPeerUidReader() = std::move(reader);
}

LocalSocketDiscordIpcTransport::~LocalSocketDiscordIpcTransport()
{
    close();
}

QCoro::Task<QString> LocalSocketDiscordIpcTransport::connect(QString name)
{
    if (closed_ || socket_)
        co_return QStringLiteral("transport already used");
    auto* socket = new QLocalSocket;
    socket_ = socket;
    // Owns the connections that serve only the opening. Resetting it after the wait removes them,
    // before wire() makes the lasting ones.
    auto context = std::make_unique<QObject>();
    Completer<QString> opened;
    // The waiting code resumes from the event loop, never inside the socket's own signal.
    QObject::connect(socket, &QLocalSocket::connected, context.get(),
                     [opened]() mutable { opened.completeThenResumeLater(QString()); });
    QObject::connect(socket, &QLocalSocket::errorOccurred, context.get(),
                     [opened, socket]() mutable { opened.completeThenResumeLater(socket->errorString()); });
    QObject::connect(socket, &QLocalSocket::aboutToClose, context.get(),
                     [opened]() mutable { opened.completeThenResumeLater(QStringLiteral("transport closed")); });
    socket->connectToServer(name);
    // A local connection can be complete by the time connectToServer returns, so the state is
    // checked as well as the signal.
    if (socket->state() == QLocalSocket::ConnectedState)
        opened.complete(QString());
    const QString error = co_await opened.future();
    context.reset();
    if (!error.isEmpty())
        co_return error;
    // close() may have run during the wait and released the socket.
    if (closed_ || !socket_)
        co_return QStringLiteral("transport closed");
    // Checked before wire() and before success is reported, so no data from another user's socket
    // reaches the listener and no handshake is sent to it.
    if (!discord_ipc_transport_detail::peerIsOurUser(socket_->socketDescriptor())) {
        socket_->abort();
        co_return QStringLiteral("the socket belongs to another user");
    }
    wire();
    co_return QString();
}

void LocalSocketDiscordIpcTransport::wire()
{
    QLocalSocket* socket = socket_;
    // Destroying this object cuts the three connections below, which lets close() silence the
    // listener without touching the waits in add().
    wireContext_ = std::make_unique<QObject>();
    QObject* context = wireContext_.get();
    QObject::connect(socket, &QLocalSocket::readyRead, context, [this, socket] {
        const QByteArray bytes = socket->readAll();
        if (!closed_ && !bytes.isEmpty() && listener_.data)
            listener_.data(bytes);
    });
    QObject::connect(socket, &QLocalSocket::errorOccurred, context, [this, socket](QLocalSocket::LocalSocketError e) {
        if (closed_ || e == QLocalSocket::PeerClosedError)
            return; // the end of the stream follows as "disconnected"
        // The listener hears only the first error.
        auto onError = std::exchange(listener_.error, nullptr);
        if (onError)
            onError(socket->errorString());
    });
    QObject::connect(socket, &QLocalSocket::disconnected, context, [this] {
        if (closed_)
            return;
        // Moved out before the call: it runs at most once, and it stays alive when it leads to
        // close(), which clears listener_.
        auto onEnd = std::exchange(listener_.end, nullptr);
        if (onEnd)
            onEnd();
    });
}

void LocalSocketDiscordIpcTransport::listen(Listener listener)
{
    listener_ = std::move(listener);
}

QCoro::Task<bool> LocalSocketDiscordIpcTransport::add(QByteArray bytes)
{
    QLocalSocket* socket = socket_;
    if (closed_ || !socket || socket->state() != QLocalSocket::ConnectedState)
        co_return false;
    auto context = std::make_unique<QObject>();
    Completer<bool> written;
    // One write may go out in pieces: for 300 bytes sent as 200 and 100, the first signal leaves
    // 100 pending and is ignored, the second leaves 0 and settles it. The count covers the whole
    // socket, so overlapping calls settle when all their bytes are out.
    auto settle = [written, socket]() mutable {
        if (socket->bytesToWrite() == 0)
            written.completeThenResumeLater(true);
    };
    QObject::connect(socket, &QLocalSocket::bytesWritten, context.get(), settle);
    QObject::connect(socket, &QLocalSocket::errorOccurred, context.get(),
                     [written]() mutable { written.completeThenResumeLater(false); });
    QObject::connect(socket, &QLocalSocket::aboutToClose, context.get(),
                     [written]() mutable { written.completeThenResumeLater(false); });
    QObject::connect(socket, &QLocalSocket::disconnected, context.get(),
                     [written]() mutable { written.completeThenResumeLater(false); });
    if (socket->write(bytes) != bytes.size())
        written.complete(false);
    socket->flush();
    // flush() may have sent everything or met a broken connection already, so the outcome is read
    // from the state here instead of relying on a later signal. True means the bytes left the
    // socket's buffer, not that the peer has read them.
    if (socket->state() != QLocalSocket::ConnectedState)
        written.complete(false);
    else if (socket->bytesToWrite() == 0)
        written.complete(true);
    const bool ok = co_await written.future();
    context.reset();
    co_return ok;
}

void LocalSocketDiscordIpcTransport::close()
{
    if (closed_)
        return;
    // Final, since nothing sets it back. It comes first so that handlers run by the abort below
    // see it and return.
    closed_ = true;
    listener_ = {};
    wireContext_.reset(); // the listener's connections go first
    if (QLocalSocket* socket = socket_) {
        socket_.clear();
        // Drops unsent bytes. A pending add() has its own connections, still in place, and ends
        // with false.
        socket->abort();
        // Deletion waits for the event loop, because close() may be running inside one of this
        // socket's own signals, for example when the listener's end callback closes the client.
        // The socket has no parent, so this is what frees it.
        socket->deleteLater();
    }
}
