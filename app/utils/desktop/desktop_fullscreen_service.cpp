#include "utils/desktop/desktop_fullscreen_service.h"

#include <QVariantMap>

#include "qt/qt_method_channel.h"
#include "utils/async.h"
#include "utils/engine_binding.h"

namespace desktop_fullscreen_detail {
// The channel lives until exit and is never destroyed: the runner's messenger may go first.
// It is bound anew only when the messenger itself changes (a test installing its own).
embedder::QtMethodChannel* g_channel = nullptr;
embedder::BinaryMessenger* g_boundTo = nullptr;
} // namespace desktop_fullscreen_detail

DesktopFullscreenService& DesktopFullscreenService::instance()
{
    static DesktopFullscreenService service;
    return service;
}

void DesktopFullscreenService::ensureInitialized()
{
    using namespace desktop_fullscreen_detail;
    if (g_channel && g_boundTo == &EngineBinding::messenger())
        return;
    g_boundTo = &EngineBinding::messenger();
    g_channel = new embedder::QtMethodChannel(*g_boundTo, QString::fromLatin1(kChannel));
    g_channel->setMethodCallHandler([](const QString& method, const QVariant& args) {
        if (method == u"toggleFullscreenRequested") {
            spawn(requestToggle());
            return embedder::MethodResult::success();
        }
        if (method == u"fullscreenChanged") {
            const bool on = args.toMap().value(QStringLiteral("isFullscreen")).toBool();
            auto& self = instance();
            if (self.fullscreen_ != on) {
                self.fullscreen_ = on;
                emit self.fullscreenChanged(on);
            }
            return embedder::MethodResult::success();
        }
        return embedder::MethodResult::notImplemented();
    });
}

QCoro::Task<void> DesktopFullscreenService::requestToggle()
{
    embedder::QtMethodChannel channel(EngineBinding::messenger(), QString::fromLatin1(kChannel));
    const QString method = QStringLiteral("isFullscreen");
    const auto answer = co_await channel.invoke(method);
    const bool full = answer.isSuccess() && answer.value.typeId() == QMetaType::Bool && answer.value.toBool();
    co_await setFullscreen(!full);
}

QCoro::Task<void> DesktopFullscreenService::setFullscreen(bool enabled)
{
    embedder::QtMethodChannel channel(EngineBinding::messenger(), QString::fromLatin1(kChannel));
    const QString method = QStringLiteral("setFullscreen");
    const QVariantMap args{{QStringLiteral("enabled"), enabled}};
    co_await channel.invoke(method, args);
}
