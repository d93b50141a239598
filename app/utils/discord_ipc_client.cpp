/*
 * Speaks Discord's local IPC protocol over a transport made by the factory. connect() walks the
 * endpoint names, and tryEndpoint opens a transport, sends the handshake and waits on ready_.
 * Received bytes travel from the transport's listener through handleIncomingBytes, handleFrame and
 * handleFramePayload, where READY completes ready_ and so lets tryEndpoint finish. Once connected_
 * is set, setActivity may send. close() is the one place that resets the connection state, and it
 * can run during any wait, so the coroutines compare transport_ with their own copy after waiting.
 */
#include "utils/discord_ipc_client.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QtEndian>
#include <chrono>

#include "utils/discord_ipc_transport.h"
#include "utils/json_read.h"

Q_LOGGING_CATEGORY(lcDiscord, "velmora.discord")

namespace discord_ipc_client_detail {
constexpr int kNonceRandomDigits = 4;
constexpr int kHexBase = 16;
} // namespace discord_ipc_client_detail

DiscordIpcClient::DiscordIpcClient(QString clientId, QStringList names, TransportFactory factory)
    : clientId_(std::move(clientId)), names_(std::move(names)), factory_(std::move(factory))
{
}

DiscordIpcClient::~DiscordIpcClient()
{
    close();
}

// The length counts the payload without the header. Opcode 1 with 300 bytes (0x12C) starts 01 00
// 00 00 2C 01 00 00, and the whole frame is 308 bytes.
QByteArray DiscordIpcClient::encodeFrame(qint32 opcode, const QByteArray& payload)
{
    QByteArray frame(kHeaderBytes, '\0');
    qToLittleEndian<qint32>(opcode, frame.data());
    qToLittleEndian<qint32>(qint32(payload.size()), frame.data() + 4);
    frame += payload;
    return frame;
}

QByteArray DiscordIpcClient::handshakePayload(const QString& clientId)
{
    OrderedJsonWriter w;
    w.add(QStringLiteral("v"), 1).add(QStringLiteral("client_id"), clientId);
    return w.toJson();
}

// Built from the inside out: the timestamps go into the activity, the activity and pid into the
// arguments, and those into the command. Replies are not matched by nonce here; handleFramePayload
// looks at "cmd" and "evt".
QByteArray DiscordIpcClient::activityPayload(qint64 pid, const QString& details, const QString& state, qint64 startMs,
                                             const QString& nonce)
{
    OrderedJsonWriter timestamps;
    timestamps.add(QStringLiteral("start"), startMs);
    OrderedJsonWriter activity;
    activity.add(QStringLiteral("name"), QStringLiteral("V E L M O R A"))
        .add(QStringLiteral("details"), details)
        .add(QStringLiteral("state"), state)
        .add(QStringLiteral("type"), 0)
        .add(QStringLiteral("timestamps"), timestamps)
        .add(QStringLiteral("assets"), QJsonObject());
    OrderedJsonWriter args;
    args.add(QStringLiteral("pid"), pid).add(QStringLiteral("activity"), activity);
    OrderedJsonWriter payload;
    payload.add(QStringLiteral("cmd"), QStringLiteral("SET_ACTIVITY"))
        .add(QStringLiteral("args"), args)
        .add(QStringLiteral("nonce"), nonce);
    return payload.toJson();
}

QString DiscordIpcClient::makeNonce()
{
    using namespace discord_ipc_client_detail;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    QString nonce = QString::number(qint64(micros), kHexBase) + QLatin1Char('-');
    // Digits are drawn one by one, so a zero still takes its place: 255 microseconds and the draws
    // 0, 10, 3, 15 give "ff-0a3f".
    for (int i = 0; i < kNonceRandomDigits; ++i)
        nonce += QString::number(QRandomGenerator::system()->bounded(kHexBase), kHexBase);
    return nonce;
}

QCoro::Task<QString> DiscordIpcClient::connect()
{
    // The object must already be owned by a shared pointer, here and in the other coroutines that
    // take this reference.
    auto self = shared_from_this();
    if (connected_ && transport_)
        co_return QString();
    for (const QString& name : names_) {
        const QString error = co_await self->tryEndpoint(name);
        if (error.isEmpty()) {
            // transport_ is set as soon as an attempt begins; connected_ follows only after READY.
            // That is why setActivity checks both, while send(), which also carries the handshake,
            // does not look at connected_.
            connected_ = true;
            qCDebug(lcDiscord).noquote() << "Discord activity ready";
            co_return QString();
        }
        qCDebug(lcDiscord).noquote() << "Discord activity connection failed for " + name + ": " + error;
        // Also clears the partial buffer and the write failure, so nothing of this attempt reaches
        // the next endpoint.
        close();
    }
    co_return QStringLiteral("Couldn't connect to Discord's IPC");
}

QCoro::Task<QString> DiscordIpcClient::tryEndpoint(QString name)
{
    auto self = shared_from_this();
    std::shared_ptr<DiscordIpcTransport> transport = factory_();
    if (!transport)
        co_return QStringLiteral("no transport");
    // Stored before the wait, so that close() can reach a transport that is still opening.
    transport_ = transport;
    const QString openError = co_await transport->connect(name);
    if (!openError.isEmpty())
        co_return openError;
    // close() may have run during the wait, and a new attempt may even have put another transport
    // in place. Comparing pointers catches both, where a null test would miss the second.
    if (transport_ != transport)
        co_return QStringLiteral("connection closed");

    Completer<bool> ready;
    // Set, like the listener below, before the handshake goes out: READY may arrive while the
    // write is still being awaited.
    ready_ = ready;
    buffer_.clear();
    // The listener keeps only a weak link: a closed client's transport is silenced anyway.
    std::weak_ptr<DiscordIpcClient> weak = self;
    DiscordIpcTransport::Listener listener;
    listener.data = [weak](const QByteArray& bytes) {
        if (auto c = weak.lock())
            c->handleIncomingBytes(bytes);
    };
    listener.error = [weak](const QString& error) {
        if (auto c = weak.lock()) {
            qCDebug(lcDiscord).noquote() << "Discord activity socket error: " + error;
            c->close();
        }
    };
    listener.end = [weak] {
        if (auto c = weak.lock()) {
            if (!c->closing_)
                qCDebug(lcDiscord).noquote() << "Discord activity socket closed";
            c->close();
        }
    };
    transport->listen(std::move(listener));

    const QByteArray handshake = handshakePayload(clientId_);
    const QString writeError = co_await send(kOpHandshake, handshake);
    if (!writeError.isEmpty())
        co_return writeError;
    QCoro::Task<bool> readyWait = ready.future();
    const std::optional<bool> got = co_await withTimeout(std::move(readyWait), kReadyTimeoutMs);
    if (!got)
        co_return QStringLiteral("no READY within %1 ms").arg(kReadyTimeoutMs);
    // False means that close() ended the wait. The pointer is compared as well, since the
    // connection can close between READY and this resumption.
    if (!*got || transport_ != transport)
        co_return QStringLiteral("connection closed");
    co_return QString();
}

QCoro::Task<QString> DiscordIpcClient::setActivity(QString details, QString state, qint64 startMs)
{
    if (!connected_ || !transport_)
        co_return QStringLiteral("Discord IPC is not connected");
    const QByteArray payload =
        activityPayload(QCoreApplication::applicationPid(), details, state, startMs, makeNonce());
    // An empty result means the frame was written, not that Discord accepted it; the reply comes
    // later and is only logged.
    co_return co_await send(kOpFrame, payload);
}

QCoro::Task<QString> DiscordIpcClient::send(qint32 opcode, QByteArray payload)
{
    auto self = shared_from_this();
    std::shared_ptr<DiscordIpcTransport> transport = transport_;
    if (closing_ || !transport)
        co_return QStringLiteral("Discord IPC is not connected");
    if (writeFailed_)
        co_return QStringLiteral("an earlier write failed");
    // Frames are handed to the transport synchronously, so they leave in the order sent.
    const QByteArray frame = encodeFrame(opcode, payload);
    const bool written = co_await transport->add(frame);
    if (written)
        co_return QString();
    // The write may have failed because close() dropped this transport. Setting the flag then
    // would block sends on a connection opened since, so it is set only while the same transport
    // is in use.
    if (transport_ == transport)
        writeFailed_ = true;
    co_return QStringLiteral("write failed");
}

void DiscordIpcClient::handleIncomingBytes(const QByteArray& bytes)
{
    buffer_ += bytes;
    // A read may hold part of a frame or several. With 20 bytes whose first header says 5, the
    // first pass takes 13 and the remaining 7, less than a header, wait for more.
    while (buffer_.size() >= kHeaderBytes) {
        const qint32 opcode = qFromLittleEndian<qint32>(buffer_.constData());
        const qint32 length = qFromLittleEndian<qint32>(buffer_.constData() + 4);
        // Must come before the size test below: a length of -8 would pass it and remove nothing,
        // so the loop would not end. 65536 is still accepted, 65537 closes the client.
        if (length < 0 || length > kMaxPayloadBytes) {
            qCDebug(lcDiscord).noquote() << QStringLiteral("Discord activity invalid frame length (%1): %2")
                                                .arg(opcode)
                                                .arg(length);
            close();
            return;
        }
        if (buffer_.size() < kHeaderBytes + length)
            return; // the rest of the frame is still on its way
        // Copied out and removed before handling, because handleFrame may call close(), which
        // empties the buffer; the loop condition then fails and the loop ends.
        const QByteArray payload = buffer_.mid(kHeaderBytes, length);
        buffer_.remove(0, kHeaderBytes + length);
        handleFrame(opcode, payload);
    }
}

void DiscordIpcClient::handleFrame(qint32 opcode, const QByteArray& payload)
{
    if (payload.isEmpty())
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcDiscord).noquote() << QStringLiteral("Discord activity invalid frame (%1): %2; %3")
                                            .arg(opcode)
                                            .arg(QString::fromUtf8(payload), error.errorString());
        return;
    }
    if (!doc.isObject())
        return;
    if (opcode == kOpClose) {
        qCDebug(lcDiscord).noquote() << "Discord activity close: " + QString::fromUtf8(payload);
        close();
    } else if (opcode == kOpFrame) {
        handleFramePayload(doc.object());
    }
}

void DiscordIpcClient::handleFramePayload(const QJsonObject& payload)
{
    const QString cmd = payload.value(QStringLiteral("cmd")).toString();
    const QString evt = payload.value(QStringLiteral("evt")).toString();
    // The waiter resumes later, not inside this call, so the read loop above finishes with its
    // buffer first.
    if (cmd == u"DISPATCH" && evt == u"READY") {
        if (ready_)
            ready_->completeThenResumeLater(true);
    } else if (cmd == u"SET_ACTIVITY") {
        qCDebug(lcDiscord).noquote() << "Discord activity updated";
    } else if (evt == u"ERROR" || cmd == u"ERROR") {
        qCDebug(lcDiscord).noquote()
            << "Discord activity error: " + QString::fromUtf8(Json::encode(payload.value(QStringLiteral("data"))));
    }
}

void DiscordIpcClient::close()
{
    if (closing_)
        return;
    // Guards against re-entry: shutting the transport down may lead back here.
    closing_ = true;
    connected_ = false;
    buffer_.clear();
    // The member is empty before the transport is closed, so coroutines woken by the closing find
    // that their transport is no longer the current one. The listener is removed first to keep its
    // end and error callbacks from calling back.
    if (auto transport = std::move(transport_)) {
        transport_.reset();
        transport->listen({});
        transport->close();
    }
    // Releases a tryEndpoint still waiting for READY at once, instead of leaving it to the
    // timeout.
    if (ready_) {
        Completer<bool> ready = *ready_;
        ready_.reset();
        ready.completeThenResumeLater(false);
    }
    writeFailed_ = false; // a fresh write chain
    // Lowered again so that the same client can connect anew; send() refuses to work while it is
    // set.
    closing_ = false;
}
