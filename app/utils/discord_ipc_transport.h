#pragma once
// The byte stream between the application and the local Discord client: an interface (connect by
// name, add bytes, listen to incoming bytes, close) and its one implementation over QLocalSocket,
// a Unix socket on Linux and a named pipe on Windows.
//
// On Linux the peer must run as our own user (SO_PEERCRED): a socket of another user in a shared
// folder is closed at once and reported as a failed open.
#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QLocalSocket;

class DiscordIpcTransport {
public:
    // One listener: bytes as they arrive, then either an error or the end of the stream.
    struct Listener {
        std::function<void(const QByteArray& bytes)> data;
        std::function<void(const QString& error)> error;
        std::function<void()> end;
    };

    virtual ~DiscordIpcTransport() = default;
    // Opens the endpoint `name`: empty text on success, else why it failed.
    virtual QCoro::Task<QString> connect(QString name) = 0;
    // Replaces the listener (an empty one stops listening).
    virtual void listen(Listener listener) = 0;
    // Writes all of `bytes`; true once they have been handed to the peer, false on any failure.
    // The caller keeps the transport alive until the result arrives.
    virtual QCoro::Task<bool> add(QByteArray bytes) = 0;
    // Closes the stream; idempotent. The listener hears nothing afterwards.
    virtual void close() = 0;

    // The names of the Discord client's endpoint, in the order they are tried: "discord-ipc-0"
    // to "-9" in $XDG_RUNTIME_DIR, its "app/com.discordapp.Discord" and "snap.discord" folders,
    // $TMPDIR and the system's temporary folder (Linux); the pipes "discord-ipc-0" to "-9"
    // (Windows).
    static QStringList candidateNames();
};

class LocalSocketDiscordIpcTransport final : public DiscordIpcTransport {
public:
    LocalSocketDiscordIpcTransport() = default;
    ~LocalSocketDiscordIpcTransport() override;

    QCoro::Task<QString> connect(QString name) override;
    void listen(Listener listener) override;
    QCoro::Task<bool> add(QByteArray bytes) override;
    void close() override;

    // Reads the user id of a connected socket's peer; nothing when it cannot be read.
    using PeerUidReader = std::function<std::optional<qint64>(qintptr descriptor)>;
    // Replaces the reader (tests stand in for a socket of another user); empty restores it.
    static void setPeerUidReaderForTests(PeerUidReader reader);

private:
    void wire();

    QPointer<QLocalSocket> socket_;
    std::unique_ptr<QObject> wireContext_; // owns the connections that feed the listener
    Listener listener_;
    bool closed_ = false;
};
