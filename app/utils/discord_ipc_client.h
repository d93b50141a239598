#pragma once
// One connection to the local Discord client: finding its endpoint, the handshake, the frame
// format, the READY wait, sending the activity and reading replies.
//
// Frames in both directions: opcode (int32, little-endian), payload length (int32, little-endian),
// then the payload, a UTF-8 JSON object. Opcodes: 0 handshake (sent once per connection), 1 frame
// (commands, replies, events), 2 close (received); other received opcodes are ignored. A received
// length below 0 or above kMaxPayloadBytes closes the client, so the read buffer never holds more
// than one frame's worth. Invalid JSON is logged and dropped; the connection stays.
//
// Results are error texts: empty on success. Nothing here throws. Outcomes go to the debug log
// (category "velmora.discord"). Held through a shared pointer: its coroutines keep it alive.
#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "utils/async.h"

class DiscordIpcTransport;

Q_DECLARE_LOGGING_CATEGORY(lcDiscord)

class DiscordIpcClient : public std::enable_shared_from_this<DiscordIpcClient> {
public:
    static constexpr qint32 kOpHandshake = 0;
    static constexpr qint32 kOpFrame = 1;
    static constexpr qint32 kOpClose = 2;
    static constexpr int kHeaderBytes = 8;
    static constexpr qint32 kMaxPayloadBytes = 64 * 1024;
    static constexpr qint64 kReadyTimeoutMs = 3000;

    using TransportFactory = std::function<std::shared_ptr<DiscordIpcTransport>()>;

    // `clientId`: the application id registered with Discord (decimal text). `names`: the
    // endpoints to try, in order.
    DiscordIpcClient(QString clientId, QStringList names, TransportFactory factory);
    ~DiscordIpcClient();
    DiscordIpcClient(const DiscordIpcClient&) = delete;
    DiscordIpcClient& operator=(const DiscordIpcClient&) = delete;

    // Tries each endpoint: open, handshake, READY within kReadyTimeoutMs. Empty on success (at
    // once when connected already); "Couldn't connect to Discord's IPC" after the last name.
    QCoro::Task<QString> connect();
    // Sends SET_ACTIVITY; "Discord IPC is not connected" without a connection. A failed write
    // fails this send and every later one until the client is closed.
    QCoro::Task<QString> setActivity(QString details, QString state, qint64 startMs);
    // Drops the connection; idempotent. A later connect starts afresh.
    void close();

    bool isConnected() const { return connected_; }
    bool hasTransport() const { return transport_ != nullptr; }

    // Wire forms.
    static QByteArray encodeFrame(qint32 opcode, const QByteArray& payload);
    static QByteArray handshakePayload(const QString& clientId);
    static QByteArray activityPayload(qint64 pid, const QString& details, const QString& state, qint64 startMs,
                                      const QString& nonce);
    // Current time in microseconds since the epoch in lowercase hex, "-", four random hex digits.
    static QString makeNonce();

private:
    QCoro::Task<QString> tryEndpoint(QString name);
    QCoro::Task<QString> send(qint32 opcode, QByteArray payload);
    void handleIncomingBytes(const QByteArray& bytes);
    void handleFrame(qint32 opcode, const QByteArray& payload);
    void handleFramePayload(const QJsonObject& payload);

    QString clientId_;
    QStringList names_;
    TransportFactory factory_;
    std::shared_ptr<DiscordIpcTransport> transport_;
    QByteArray buffer_;
    std::optional<Completer<bool>> ready_; // true on READY, false when the client closes first
    bool connected_ = false;
    bool closing_ = false;
    bool writeFailed_ = false; // until close: every send fails
};
