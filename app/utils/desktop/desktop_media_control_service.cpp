#include "utils/desktop/desktop_media_control_service.h"

#include <QVariantMap>

#include "qt/qt_method_channel.h"
#include "utils/engine_binding.h"

namespace desktop_media_detail {
// The channel lives until exit and is never destroyed: the runner's messenger may go first.
// It is bound anew only when the messenger itself changes (a test installing its own).
embedder::QtMethodChannel* g_channel = nullptr;
embedder::BinaryMessenger* g_boundTo = nullptr;
} // namespace desktop_media_detail

DesktopMediaControlService& DesktopMediaControlService::instance()
{
    static DesktopMediaControlService service;
    return service;
}

void DesktopMediaControlService::ensureInitialized()
{
    using namespace desktop_media_detail;
    if (g_channel && g_boundTo == &EngineBinding::messenger())
        return;
    g_boundTo = &EngineBinding::messenger();
    g_channel = new embedder::QtMethodChannel(*g_boundTo, QString::fromLatin1(kChannel));
    g_channel->setMethodCallHandler([](const QString& method, const QVariant&) {
        if (method == u"playPause") {
            emit instance().playPauseRequested();
            return embedder::MethodResult::success();
        }
        return embedder::MethodResult::notImplemented();
    });
}

QCoro::Task<void> DesktopMediaControlService::setEnabled(bool enabled)
{
    embedder::QtMethodChannel channel(EngineBinding::messenger(), QString::fromLatin1(kChannel));
    const QString method = QStringLiteral("setEnabled");
    const QVariantMap args{{QStringLiteral("enabled"), enabled}};
    co_await channel.invoke(method, args);
}
