/*
 * Asks the host for a native view, wraps the returned view id in a controller and hands that to
 * the creation callback. The widget shares ownership of the controller, and its destruction starts
 * closing the native surface.
 */
#include "anime_description_page/providers/player/engine/ios_native_player_view.h"

#include <QPointer>
#include <QVariantMap>

#include "anime_description_page/providers/player/engine/platform_view_host.h"
#include "embedder/standard_codec.h"
#include "qt/qvariant_adapter.h"
#include "utils/async.h"
#include "utils/engine_binding.h"

namespace ios_native_player_view_detail {
// The pointer is held by value in the coroutine frame, which keeps the controller alive until
// "dispose" is answered although the widget is already gone.
QCoro::Task<void> closeSurface(std::shared_ptr<IosNativePlayerController> controller)
{
    co_await controller->disposeSurface();
}
} // namespace ios_native_player_view_detail

IosNativePlayerView::IosNativePlayerView(QString sessionId, double aspectRatio, Created created,
                                         PlatformViewHost* host, QWidget* parent)
    : QWidget(parent), sessionId_(std::move(sessionId)), aspectRatio_(aspectRatio), created_(std::move(created))
{
    // With no host there is never a view id, so no controller is made and the callback is not
    // called.
    if (!host)
        return;
    const QVariantMap params{{QStringLiteral("sessionId"), sessionId_}};
    const std::vector<uint8_t> bytes = embedder::StandardMessageCodec::encode(embedder::fromQVariant(params));
    // The answer may come after the widget is destroyed; the guarded pointer is null by then and
    // the answer is ignored.
    QPointer<IosNativePlayerView> self(this);
    host->createView(QString::fromLatin1(kViewType), bytes, [self](int viewId) {
        if (self)
            self->onPlatformViewCreated(viewId);
    });
}

IosNativePlayerView::~IosNativePlayerView()
{
    // Empty when the native view was never created, and then there is no surface to close.
    if (auto controller = std::move(controller_))
        spawn(ios_native_player_view_detail::closeSurface(std::move(controller)));
}

void IosNativePlayerView::onPlatformViewCreated(int viewId)
{
    if (controller_)
        return; // the platform answers once; a second answer is not a second view
    controller_ = std::make_shared<IosNativePlayerController>(viewId, EngineBinding::messenger());
    if (created_) {
        // Called through a copy, so the function object survives if the callback destroys this
        // widget.
        Created created = created_;
        created(controller_);
    }
}
