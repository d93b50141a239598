#pragma once
// The protocol-neutral model of casting: the protocols, a cast target (CastDevice), a session on a
// target (CastSession), the media handed to it, the status it reports, the two exceptions it
// raises, and the discovery side of one protocol (CastProtocolClient). DLNA (dlna/) and AirPlay
// (airplay/) implement the interfaces; the cast state (CastProvider) and the cast sheets use only
// this file.
//
// Streams are signals: a client's device list (`devicesChanged`, always the whole current list), a
// session's `status`, `failed` (an error event carrying the exception, a CastPlaybackFailure when
// the user should see it) and `ended` (the session ended by itself, also sent once by `dispose`).
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoroTask>

// The order matters: the device tile shows the AirPlay icon for the first value only.
enum class CastProtocol { airPlay, dlna };

// "airPlay", "dlna": the value name written into debug lines.
QString castProtocolName(CastProtocol protocol);

struct CastMedia {
    QString url;
    QString title;
    std::optional<std::chrono::milliseconds> startPosition; // none: from the beginning
};

struct CastPlaybackStatus {
    std::chrono::milliseconds position{0};                // never negative
    std::optional<std::chrono::milliseconds> duration;    // none while the receiver does not know it
};

// A failure the user should see. With both `actionLabel` and `action` it is shown as a dialog,
// otherwise as an error snack bar with `message`.
class CastPlaybackFailure : public std::runtime_error {
public:
    CastPlaybackFailure(QString title, QString message, std::optional<QString> actionLabel = std::nullopt,
                        std::function<void()> action = {});

    QString title;
    QString message;
    std::optional<QString> actionLabel;
    std::function<void()> action;
};

// The user dismissed the system's device picker: the start ends silently.
class CastConnectionCancelled : public std::runtime_error {
public:
    CastConnectionCancelled();
};

// A call with an argument of the wrong kind (a device of another protocol).
class CastArgumentError : public std::invalid_argument {
public:
    CastArgumentError(QString name, QString message);
    QString name;
    QString message;
};

// One cast target as the device list shows it. Devices are plain values, re-created by every list
// a client emits; equal devices share a session.
class CastDevice {
public:
    virtual ~CastDevice() = default;
    virtual CastProtocol protocol() const = 0;
    virtual QString name() const = 0;
    virtual QString description() const = 0;
    virtual bool isAvailable() const = 0;
    virtual bool supportsVolume() const = 0;
    virtual bool equals(const CastDevice& other) const = 0;
    virtual std::size_t hash() const = 0;

    bool operator==(const CastDevice& other) const { return equals(other); }
};
using CastDevicePtr = std::shared_ptr<const CastDevice>;

// Equality of two possibly absent devices.
bool sameCastDevice(const CastDevicePtr& a, const CastDevicePtr& b);

// The connection to one target, from a client's `connect` until `dispose`.
class CastSession : public QObject {
    Q_OBJECT
public:
    using Duration = std::chrono::milliseconds;

    ~CastSession() override = default;

    virtual CastDevicePtr device() const = 0;
    // True: the receiver plays on by itself after the page closes; closing the page then neither
    // saves progress nor stops it.
    virtual bool keepsPlayingAfterClose() const = 0;

    // May throw CastPlaybackFailure or CastConnectionCancelled.
    virtual QCoro::Task<void> load(CastMedia media) = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> seekTo(Duration position) = 0;
    virtual QCoro::Task<void> seekBy(Duration change) = 0;
    // A change of the volume as a share of the full scale (+0.1 one step up).
    virtual QCoro::Task<void> changeVolume(double change) = 0;
    virtual QCoro::Task<void> stop() = 0;
    // Releases timers and subscriptions; `ended` is sent once. Sends nothing to the receiver
    // unless the protocol says so.
    virtual void dispose() = 0;

signals:
    void status(const CastPlaybackStatus& status);
    void failed(std::exception_ptr error);
    void ended();
};
using CastSessionPtr = std::shared_ptr<CastSession>;

// Makes a session handle whose object is deleted from the event loop: a session may be released
// from inside one of its own signals.
template <typename T, typename... Args>
std::shared_ptr<T> makeCastSession(Args&&... args)
{
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* s) { s->deleteLater(); });
}

// The discovery and connection side of one protocol.
class CastProtocolClient : public QObject {
    Q_OBJECT
public:
    ~CastProtocolClient() override = default;

    virtual CastProtocol protocol() const = 0;
    virtual QCoro::Task<void> startDiscovery() = 0;
    virtual QCoro::Task<void> stopDiscovery() = 0;
    virtual void setDevicesListVisible(bool visible) = 0;
    // Throws CastArgumentError ("device") for a target of another protocol.
    virtual QCoro::Task<CastSessionPtr> connect(CastDevicePtr device) = 0;
    virtual void dispose() = 0;

signals:
    // The complete current list of this client's targets.
    void devicesChanged(const QList<CastDevicePtr>& devices);
};
