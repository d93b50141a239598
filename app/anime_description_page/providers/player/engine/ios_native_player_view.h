#pragma once
// The box that hosts the iOS native player view: asks the platform view host for a view of type
// "velmora/native_av_player" with the creation parameters {"sessionId": …}; when the platform
// answers with the view's id, makes the view's controller and hands it to the created callback.
// Removing the box closes the native surface (`disposeSurface`, not awaited). Without a platform
// view host (always on this build) the box stays empty.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "anime_description_page/providers/player/engine/ios_native_player_controller.h"

class PlatformViewHost;

class IosNativePlayerView : public QWidget {
public:
    static constexpr const char* kViewType = "velmora/native_av_player";
    using Created = std::function<void(std::shared_ptr<IosNativePlayerController>)>;

    IosNativePlayerView(QString sessionId, double aspectRatio, Created created, PlatformViewHost* host,
                        QWidget* parent = nullptr);
    ~IosNativePlayerView() override;

    const QString& sessionId() const { return sessionId_; }
    double aspectRatio() const { return aspectRatio_; }
    std::shared_ptr<IosNativePlayerController> controller() const { return controller_; }

private:
    void onPlatformViewCreated(int viewId);

    QString sessionId_;
    double aspectRatio_;
    Created created_;
    std::shared_ptr<IosNativePlayerController> controller_;
};
