/*
 * Presents AirPlay as a single cast device and turns playback commands into calls on a platform
 * channel. The client listens for route events and announces that device again when availability
 * is reported; `connect` makes a session for it. The session sends `load`, the playback controls
 * and `stop` through the channel, while status, disconnection and audio-only reports come back as
 * events on the same channel. Client and session each keep their own event connection and closed
 * flag, and after `dispose` neither handles further events.
 */
#include "anime_description_page/providers/cast/airplay/airplay_cast_client.h"

#include <QDebug>
#include <QVariantMap>
#include <algorithm>

#include "anime_description_page/providers/player/engine/platform_exception.h"
#include "utils/async.h"
#include "utils/crash_reporter.h"

namespace airplay_cast_client_detail {

// A call whose answer nobody waits for; an error is only written down.
QCoro::Task<void> fireAndForget(QPointer<AirPlayChannel> channel, QString method, QVariant arguments = {})
{
    if (!channel)
        co_return;
    const embedder::MethodResult r = co_await channel->invoke(method, std::move(arguments));
    if (r.isError())
        qDebug().noquote() << "AirPlay " + method + " failed: " + r.errorCode;
}

// The "not implemented" answer is tested first and gets a code and text of its own. For other
// errors a null message or invalid details become "none", so that the exception can tell a missing
// text from an empty one.
PlatformException platformError(const embedder::MethodResult& r)
{
    if (r.isNotImplemented())
        return PlatformException(QStringLiteral("not_implemented"), QStringLiteral("No AirPlay support on this device"));
    return PlatformException(r.errorCode, r.errorMessage.isNull() ? std::nullopt : std::optional<QString>(r.errorMessage),
                             r.errorDetails.isValid() ? std::optional<QString>(r.errorDetails.toString()) : std::nullopt);
}

} // namespace airplay_cast_client_detail

// ---- device -------------------------------------------------------------------------------------

QString AirPlayCastDevice::description() const
{
    return QString::fromUtf8(routesAvailable_ ? kAvailable : kUnavailable);
}

// Any two AirPlay devices are equal, even when one says that routes are available and the other
// does not. A change of availability therefore does not make the entry a different device.
bool AirPlayCastDevice::equals(const CastDevice& other) const
{
    return dynamic_cast<const AirPlayCastDevice*>(&other) != nullptr;
}

// Constant for the class, as equal devices must have equal hashes; `routesAvailable_` must stay
// out of it for the same reason.
std::size_t AirPlayCastDevice::hash() const
{
    return qHash(int(CastProtocol::airPlay));
}

// ---- client -------------------------------------------------------------------------------------

AirPlayCastClient::AirPlayCastClient(AirPlayChannel& channel, QObject* parent) : channel_(&channel)
{
    setParent(parent);
}

AirPlayCastClient::~AirPlayCastClient()
{
    QObject::disconnect(events_);
}

QCoro::Task<void> AirPlayCastClient::startDiscovery()
{
    QPointer<AirPlayCastClient> self(this);
    if (closed_ || !channel_)
        co_return;
    // The connection is made once, so a repeated call does not deliver each route event twice. The
    // handler is connected before `ensureEvents`, so that an event sent as soon as the stream
    // starts is not missed.
    if (!events_) {
        events_ = QObject::connect(channel_, &AirPlayChannel::airPlayEvent, this, [this](const AirPlayEvent& e) {
            if (e.kind != AirPlayEvent::Kind::routes)
                return;
            routesAvailable_ = e.available;
            emitDevices();
        });
        channel_->ensureEvents();
    }
    // Announces the device with the last known availability at once, without waiting for a route
    // event.
    emitDevices();
    // With the device list on screen, detection is stopped and started again, which makes this a
    // refresh. When the list is hidden, detection is left to `setDevicesListVisible`.
    if (listVisible_) {
        QString stopMethod = QStringLiteral("stopRouteDetection");
        co_await channel_->invoke(std::move(stopMethod));
        // If the client was disposed during the stop call, the start must not follow, or detection
        // would stay on with nobody listening.
        if (!self || closed_ || !channel_)
            co_return;
        QString startMethod = QStringLiteral("startRouteDetection");
        co_await channel_->invoke(std::move(startMethod));
    }
}

void AirPlayCastClient::emitDevices()
{
    if (closed_)
        return;
    emit devicesChanged({std::make_shared<const AirPlayCastDevice>(routesAvailable_)});
}

void AirPlayCastClient::setDevicesListVisible(bool visible)
{
    if (visible == listVisible_ || closed_)
        return;
    // Remembered for `startDiscovery`, which restarts detection only while the list is visible. A
    // repeated value has returned above and sends nothing.
    listVisible_ = visible;
    spawn(airplay_cast_client_detail::fireAndForget(
        channel_, visible ? QStringLiteral("startRouteDetection") : QStringLiteral("stopRouteDetection")));
}

// Only makes the session. The platform's own "connect" call goes out with `load`, because it
// carries the media address.
QCoro::Task<CastSessionPtr> AirPlayCastClient::connect(CastDevicePtr device)
{
    if (!std::dynamic_pointer_cast<const AirPlayCastDevice>(device))
        throw CastArgumentError(QStringLiteral("device"), QStringLiteral("Not an AirPlay device"));
    if (!channel_)
        throw std::runtime_error("AirPlay channel gone");
    CastSessionPtr session = makeCastSession<AirPlayCastSession>(std::move(device), *channel_);
    co_return session;
}

void AirPlayCastClient::dispose()
{
    if (closed_)
        return;
    // Set before the last call so that later requests and announcements are turned away. Route
    // detection is stopped whether or not the list was visible.
    closed_ = true;
    QObject::disconnect(events_);
    spawn(airplay_cast_client_detail::fireAndForget(channel_, QStringLiteral("stopRouteDetection")));
}

// ---- session ------------------------------------------------------------------------------------

AirPlayCastSession::AirPlayCastSession(CastDevicePtr device, AirPlayChannel& channel)
    : device_(std::move(device)), channel_(&channel)
{
    events_ = QObject::connect(channel_, &AirPlayChannel::airPlayEvent, this, [this](const AirPlayEvent& e) { onEvent(e); });
    channel.ensureEvents();
}

AirPlayCastSession::~AirPlayCastSession()
{
    QObject::disconnect(events_);
}

void AirPlayCastSession::onEvent(const AirPlayEvent& event)
{
    if (closed_)
        return;
    switch (event.kind) {
    case AirPlayEvent::Kind::status: {
        // Kept for `seekBy`, which has no other source for the current position and duration.
        lastStatus_ = event;
        CastPlaybackStatus s;
        s.position = event.position;
        s.duration = event.duration;
        emit status(s);
        break;
    }
    case AirPlayEvent::Kind::disconnected:
        dispose();
        break;
    case AirPlayEvent::Kind::audioOnly: {
        // Stays set for the rest of the session and changes what `stop` asks of the platform. The
        // session itself is left open.
        audioOnly_ = true;
        // The action is handed to whoever shows the failure and may run after the session is gone,
        // so it captures a guarded channel pointer instead of the session.
        QPointer<AirPlayChannel> channel = channel_;
        auto showPicker = [channel] {
            spawn(airplay_cast_client_detail::fireAndForget(channel, QStringLiteral("showRoutePicker")));
        };
        emit failed(std::make_exception_ptr(CastPlaybackFailure(QString::fromUtf8(kAudioOnlyTitle),
                                                                QString::fromUtf8(kAudioOnlyMessage),
                                                                QString::fromUtf8(kAudioOnlyAction), showPicker)));
        break;
    }
    case AirPlayEvent::Kind::routes:
        break;
    }
}

// Completes normally only when the platform answers with the boolean true. A missing picker is
// recorded and thrown as a failure with texts for the user, another error becomes a platform
// exception, and a successful answer of false or of another type counts as a cancelled connection.
QCoro::Task<void> AirPlayCastSession::load(CastMedia media)
{
    if (!channel_)
        throw std::runtime_error("AirPlay channel gone");
    QVariantMap arguments{{QStringLiteral("url"), media.url}};
    if (media.startPosition)
        arguments.insert(QStringLiteral("startPositionMs"), qint64(media.startPosition->count()));
    QString method = QStringLiteral("connect");
    QVariant args(arguments);
    const embedder::MethodResult r = co_await channel_->invoke(std::move(method), std::move(args));
    // Must be tested before the general check below, which would otherwise throw this error as a
    // plain platform exception.
    if (r.isError() && r.errorCode == QLatin1String(AirPlayChannel::kPickerUnavailable)) {
        CrashReporter::recordError(airplay_cast_client_detail::platformError(r), std::nullopt,
                                   QString::fromLatin1(kPickerReason));
        throw CastPlaybackFailure(QString::fromLatin1(kPickerFailureTitle), QString::fromUtf8(kPickerFailureMessage));
    }
    if (!r.isSuccess())
        throw airplay_cast_client_detail::platformError(r);
    if (r.value.typeId() == QMetaType::Bool && r.value.toBool())
        co_return;
    throw CastConnectionCancelled();
}

QCoro::Task<void> AirPlayCastSession::call(QString method, QVariant arguments)
{
    if (!channel_)
        throw std::runtime_error("AirPlay channel gone");
    const embedder::MethodResult r = co_await channel_->invoke(std::move(method), std::move(arguments));
    if (!r.isSuccess())
        throw airplay_cast_client_detail::platformError(r);
}

QCoro::Task<void> AirPlayCastSession::play()
{
    return call(QStringLiteral("play"));
}

QCoro::Task<void> AirPlayCastSession::pause()
{
    return call(QStringLiteral("pause"));
}

QCoro::Task<void> AirPlayCastSession::seekTo(Duration position)
{
    return call(QStringLiteral("seekTo"), QVariantMap{{QStringLiteral("positionMs"), qint64(position.count())}});
}

// Works from the last reported position and keeps the target within the media. At 5 seconds a
// change of -10 gives -5 and is raised to 0; at 95 of 100 seconds a change of +10 gives 105 and is
// lowered to 100. Before the first status it counts from 0, and without a known duration there is
// no upper limit.
QCoro::Task<void> AirPlayCastSession::seekBy(Duration change)
{
    Duration target = (lastStatus_ ? lastStatus_->position : Duration(0)) + change;
    target = std::max(target, Duration(0));
    if (lastStatus_ && lastStatus_->duration)
        target = std::min(target, *lastStatus_->duration);
    co_await seekTo(target);
}

QCoro::Task<void> AirPlayCastSession::stop()
{
    // Asks for the route picker unless an audio-only report came in, as that failure already
    // carries its own action for opening it.
    return call(QStringLiteral("stop"), QVariantMap{{QStringLiteral("showRoutePicker"), !audioOnly_}});
}

void AirPlayCastSession::dispose()
{
    QObject::disconnect(events_);
    // The old value is taken before the flag is set, so the platform call and `ended` happen once,
    // even if a listener of `ended` calls `dispose` again.
    const bool wasOpen = !closed_;
    closed_ = true;
    if (wasOpen) {
        spawn(airplay_cast_client_detail::fireAndForget(channel_, QStringLiteral("dispose")));
        emit ended();
    }
}
