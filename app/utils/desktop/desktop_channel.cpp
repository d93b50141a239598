#include "utils/desktop/desktop_channel.h"

#include "utils/engine_binding.h"

DesktopChannel::~DesktopChannel()
{
    if (channel_ && boundTo_ == &EngineBinding::messenger())
        delete channel_;
}

void DesktopChannel::ensureHandler(const embedder::QtMethodChannel::Handler& handler)
{
    embedder::BinaryMessenger& messenger = EngineBinding::messenger();
    if (channel_ && boundTo_ == &messenger)
        return;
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
        co_return result.value;
    } catch (...) {
        co_return std::nullopt;
    }
}
