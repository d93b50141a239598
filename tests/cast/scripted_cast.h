/*
 * Fakes a cast device, session and client in memory, steered through public fields. A test emits
 * devices from the client and passes one to connect, which returns a session and also keeps it in
 * the client's list, so the test can script it and read its log. The script fields are read as a
 * call runs, so set them before the call they should affect.
 */
#pragma once
// Scripted cast clients and sessions for the cast state tests: sessions record every command and
// let the test settle each one (at once by default, or held until the test completes it), raise
// scripted errors, and push statuses, errors and ends as a real session would.
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "anime_description_page/providers/cast/cast_model.h"
#include "utils/async.h"

namespace cast_test {

class ScriptedDevice final : public CastDevice {
public:
    ScriptedDevice(CastProtocol protocol, QString id, bool available = true)
        : protocol_(protocol), id_(std::move(id)), available_(available)
    {
    }
    CastProtocol protocol() const override { return protocol_; }
    QString name() const override { return id_; }
    QString description() const override { return QStringLiteral("scripted ") + id_; }
    bool isAvailable() const override { return available_; }
    bool supportsVolume() const override { return protocol_ == CastProtocol::dlna; }
    // Availability is left out, so a device that turns unavailable still equals its earlier self.
    // A device of another class fails the cast and compares unequal.
    bool equals(const CastDevice& o) const override
    {
        auto* d = dynamic_cast<const ScriptedDevice*>(&o);
        return d && d->protocol_ == protocol_ && d->id_ == id_;
    }
    // Equal devices share an id, so hashing the id alone agrees with equals. The same id on two
    // protocols collides but still compares unequal.
    std::size_t hash() const override { return qHash(id_); }

private:
    CastProtocol protocol_;
    QString id_;
    bool available_;
};

// Each call builds a new, available device, so two calls with the same id match through equals but
// not by pointer.
inline CastDevicePtr device(const QString& id, CastProtocol protocol = CastProtocol::dlna)
{
    return std::make_shared<ScriptedDevice>(protocol, id);
}

class ScriptedSession final : public CastSession {
public:
    ScriptedSession(CastDevicePtr device, bool keepsPlaying) : device_(std::move(device)), keeps_(keepsPlaying) {}

    CastDevicePtr device() const override { return device_; }
    bool keepsPlayingAfterClose() const override { return keeps_; }

    QCoro::Task<void> load(CastMedia media) override
    {
        // Logged before the gate and the error, so a held or failed load still shows up. A missing
        // start position is written as start=-1.
        calls << QStringLiteral("load %1 %2 start=%3")
                     .arg(media.url, media.title)
                     .arg(media.startPosition ? media.startPosition->count() : -1);
        if (loadGate) {
            auto opened = loadGate->future();
            co_await std::move(opened);
        }
        // Checked after the gate, so a test can still choose the outcome while the load is held.
        // The error is cleared before the throw, so it fails one load and a retry can succeed.
        if (loadError) {
            auto e = loadError;
            loadError = nullptr;
            std::rethrow_exception(e);
        }
        co_return;
    }
    QCoro::Task<void> play() override { return command(QStringLiteral("play")); }
    QCoro::Task<void> pause() override { return command(QStringLiteral("pause")); }
    QCoro::Task<void> seekTo(Duration p) override { return command(QStringLiteral("seekTo %1").arg(p.count())); }
    QCoro::Task<void> seekBy(Duration p) override { return command(QStringLiteral("seekBy %1").arg(p.count())); }
    QCoro::Task<void> changeVolume(double c) override { return command(QStringLiteral("volume %1").arg(c)); }
    QCoro::Task<void> stop() override { return command(QStringLiteral("stop")); }
    // Every call is logged, but ended is emitted only if the session had not ended yet. The flag
    // is set before the signal so that a slot calling dispose again cannot emit it twice.
    void dispose() override
    {
        calls << QStringLiteral("dispose");
        if (!disposed) {
            disposed = true;
            emit ended();
        }
    }

    void pushStatus(qint64 positionMs, std::optional<qint64> durationMs)
    {
        CastPlaybackStatus s;
        s.position = Duration(positionMs);
        if (durationMs)
            s.duration = Duration(*durationMs);
        emit status(s);
    }
    void pushError(std::exception_ptr e) { emit failed(e); }
    // Sets the flag that dispose checks, so a later dispose is logged without a second ended.
    void endByItself()
    {
        disposed = true;
        emit ended();
    }

    // Commands from now on wait until the test completes their completer (true = success).
    bool holdCommands = false;
    // Oldest first; the session only appends, so the test removes entries itself.
    std::deque<std::pair<QString, Completer<bool>>> held;
    std::exception_ptr loadError;
    std::optional<Completer<void>> loadGate; // set: load waits until the test completes it
    QStringList calls;
    bool disposed = false;
    // Stays in force until reset, does not affect load, and is ignored while holdCommands is set.
    bool failCommands = false;

private:
    QCoro::Task<void> command(QString line)
    {
        calls << line;
        if (holdCommands) {
            Completer<bool> c;
            // The stored copy and the awaited local must share state. With play and then pause
            // held, the test may complete pause first, so commands can finish out of order.
            held.emplace_back(line, c);
            const bool ok = co_await c.future();
            if (!ok)
                throw std::runtime_error("held command failed");
            co_return;
        }
        if (failCommands)
            throw std::runtime_error("renderer said no");
    }

    CastDevicePtr device_;
    bool keeps_;
};

class ScriptedClient final : public CastProtocolClient {
public:
    explicit ScriptedClient(CastProtocol protocol) : protocol_(protocol) {}

    CastProtocol protocol() const override { return protocol_; }
    QCoro::Task<void> startDiscovery() override
    {
        // Counted before the failure check, so failed starts count too.
        ++starts;
        if (discoveryFails)
            throw std::runtime_error("no network");
        if (holdDiscovery) {
            auto f = discoveryGate.future();
            co_await std::move(f);
        }
    }
    QCoro::Task<void> stopDiscovery() override
    {
        ++stops;
        co_return;
    }
    void setDevicesListVisible(bool visible) override { visibility << visible; }
    QCoro::Task<CastSessionPtr> connect(CastDevicePtr d) override
    {
        if (d->protocol() != protocol_)
            throw CastArgumentError(QStringLiteral("device"), QStringLiteral("Not this protocol"));
        // Not cleared, unlike a session's loadError: each connect fails until the test resets it,
        // and no session is recorded.
        if (connectError)
            std::rethrow_exception(connectError);
        auto s = makeCastSession<ScriptedSession>(d, protocol_ == CastProtocol::dlna);
        // Last chance to script the session before the caller gets it, for example to set
        // loadError for its first load. It is not in the sessions list yet.
        if (prepare)
            prepare(*s);
        sessions.append(s);
        co_return s;
    }
    void dispose() override { ++disposals; }

    void emitDevices(const QList<CastDevicePtr>& list) { emit devicesChanged(list); }

    int starts = 0;
    int stops = 0;
    int disposals = 0;
    bool discoveryFails = false;
    bool holdDiscovery = false;
    Completer<void> discoveryGate;
    QList<bool> visibility;
    std::exception_ptr connectError;
    std::function<void(ScriptedSession&)> prepare;
    QList<std::shared_ptr<ScriptedSession>> sessions;

private:
    CastProtocol protocol_;
};

} // namespace cast_test
