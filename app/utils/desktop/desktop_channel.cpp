/*
 * Uses two kinds of channel: a long-lived one that carries the handler for incoming calls, and a
 * short-lived one for each outgoing call. Both are bound to whatever messenger EngineBinding has
 * at that moment. A change of messenger reaches release() through the listener the constructor
 * registers, after which hasHandler() is false until ensureHandler() runs again.
 */
#include "utils/desktop/desktop_channel.h"

#include <utility>

#include "utils/engine_binding.h"

DesktopChannel::DesktopChannel(QString name)
    : name_(std::move(name)), messengerListener_(EngineBinding::addMessengerChangeListener([this] { release(); }))
{
}

DesktopChannel::~DesktopChannel()
{
    // The listener captures this object, so it is taken off before the object goes away.
    EngineBinding::removeMessengerChangeListener(messengerListener_);
    release();
}

void DesktopChannel::release()
{
    delete channel_;
    channel_ = nullptr;
    boundTo_ = nullptr;
}

void DesktopChannel::ensureHandler(const embedder::QtMethodChannel::Handler& handler)
{
    embedder::BinaryMessenger& messenger = EngineBinding::messenger();
    if (channel_ && boundTo_ == &messenger)
        return;
    // Every change of messenger releases the channel first, so a channel here is of this messenger.
    release();
    boundTo_ = &messenger;
    channel_ = new embedder::QtMethodChannel(messenger, name_);
    channel_->setMethodCallHandler(handler);
}

bool DesktopChannel::hasHandler() const
{
    return channel_ && boundTo_ == &EngineBinding::messenger();
}

QCoro::Task<std::optional<QVariant>> DesktopChannel::call(const char* method, QVariantMap arguments) const
{
    try {
        embedder::QtMethodChannel channel(EngineBinding::messenger(), name_);
        const QString name = QString::fromLatin1(method);
        // Calls without arguments send none.
        const QVariant args = arguments.isEmpty() ? QVariant() : QVariant(arguments);
        const embedder::MethodResult result = co_await channel.invoke(name, args);
        if (!result.isSuccess())
            co_return std::nullopt;
        // A success whose value is null still gives a filled optional, so callers can tell it from
        // a failure.
        co_return result.value;
    } catch (...) {
        co_return std::nullopt;
    }
}
