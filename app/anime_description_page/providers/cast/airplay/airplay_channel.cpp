/*
 * Carries calls and events between the cast code and the native AirPlay side. Requests go out
 * through invoke; events come back after ensureEvents has subscribed, pass through
 * AirPlayEvent::parse and leave as the airPlayEvent signal.
 */
#include "anime_description_page/providers/cast/airplay/airplay_channel.h"

#include <QCoreApplication>
#include <QVariantMap>
#include <cmath>

#include "qt/qt_event_channel.h"
#include "utils/engine_binding.h"

namespace airplay_channel_detail {
// A QPointer turns null when the object dies, whether through resetForTests or its parent, so
// instance() then builds a new channel.
QPointer<AirPlayChannel> instance;
} // namespace airplay_channel_detail

AirPlayChannel::AirPlayChannel() : QObject(QCoreApplication::instance()) {}

AirPlayChannel& AirPlayChannel::instance()
{
    if (!airplay_channel_detail::instance)
        airplay_channel_detail::instance = new AirPlayChannel();
    return *airplay_channel_detail::instance;
}

void AirPlayChannel::resetForTests()
{
    delete airplay_channel_detail::instance.data();
}

QCoro::Task<embedder::MethodResult> AirPlayChannel::invoke(QString method, QVariant arguments)
{
    embedder::QtMethodChannel channel(EngineBinding::messenger(), QString::fromLatin1(kMethodChannel));
    embedder::MethodResult result = co_await channel.invoke(std::move(method), std::move(arguments));
    co_return result;
}

void AirPlayChannel::ensureEvents()
{
    if (events_)
        return;
    events_ = new embedder::QtEventChannel(EngineBinding::messenger(), QString::fromLatin1(kEventChannel), this);
    // Connected before listen(), so an event sent right after subscribing already has its handler.
    connect(events_, &embedder::QtEventChannel::received, this, [this](const QVariant& value) {
        if (auto e = AirPlayEvent::parse(value))
            emit airPlayEvent(*e);
    });
    events_->listen();
}
