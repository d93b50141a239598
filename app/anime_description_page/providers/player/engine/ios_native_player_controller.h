#pragma once
// The app side of one native AV player view on iOS: calls to the view's native player over the
// method channel "velmora/native_av_player/<view id>" and its state, mirrored from the event
// channel "velmora/native_av_player/events/<view id>" into value notifiers (standard codecs, times
// as seconds). Only the native AV engine uses it; nothing here runs on the desktop build.
//
// Failures: "prepare" reports a platform error (code, message, details) in the crash log and passes
// it on as a PlatformException; the other calls pass their errors on unchanged, except
// `isPipSupported`, which answers false on any error. An event that is not a map or of an unknown
// type is ignored; an error of the event channel itself is reported as a non-fatal error. After
// `disposeSurface` or `dispose` no event reaches the notifiers.
//
// State synchronisation ("getState") runs once at a time: requests during one are dropped.
// Everything runs on the UI thread.
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

#include "anime_description_page/providers/player/engine/ios_native_player_event.h"
#include "anime_description_page/providers/player/engine/player_engine.h"
#include "anime_description_page/providers/player/engine/value_notifier.h"
#include "embedder/binary_messenger.h"
#include "qt/qt_method_channel.h"
#include "utils/async.h"

namespace embedder { class QtEventChannel; }

class IosNativePlayerController : public QObject {
    Q_OBJECT
public:
    using Duration = std::chrono::milliseconds;

    static constexpr const char* kMethodChannelPrefix = "velmora/native_av_player/";
    static constexpr const char* kEventChannelPrefix = "velmora/native_av_player/events/";
    static constexpr double kDefaultAspectRatio = 16.0 / 9.0;
    static constexpr Duration kOneSecond{1000};

    IosNativePlayerController(int viewId, embedder::BinaryMessenger& messenger);
    ~IosNativePlayerController() override;

    int viewId() const { return viewId_; }
    bool isSubscribed() const { return events_ != nullptr; }

    // "prepare" {"url", "headers", "autoPlay", "startPosition" (s), "animeEnhancement"}; starts the
    // event subscription when it succeeds.
    QCoro::Task<void> initialize(bool animeEnhancement, bool autoPlay, QHash<QString, QString> headers,
                                 Duration startPosition, QString url);
    QCoro::Task<void> reset();
    // The boolean answer; false for no answer or any error.
    QCoro::Task<bool> isPipSupported();
    // The answer map; empty for no answer.
    QCoro::Task<QVariantMap> getState();
    QCoro::Task<void> play();
    QCoro::Task<void> pause();
    QCoro::Task<void> seekTo(Duration position);
    QCoro::Task<void> scrubTo(Duration position);
    QCoro::Task<void> setRate(double rate);
    // Limited to 0..1.
    QCoro::Task<void> setVolume(double volume);
    QCoro::Task<void> setResize(ResizeMode mode);
    QCoro::Task<void> setAnimeEnhancement(bool enabled);
    QCoro::Task<void> exitPip();
    // Starts the event subscription (if none), then synchronises the state once.
    QCoro::Task<void> attach();
    // The view is gone: ends the subscription, then "dispose" closes the native surface.
    QCoro::Task<void> disposeSurface();
    // The engine is gone: ends the subscription, "disposeSession", and puts the notifiers back
    // (aspect ratio and volume keep their values); no `ended` afterwards.
    QCoro::Task<void> dispose();

    // "getState" applied to the notifiers; returns at once while one runs. Errors go to the caller.
    QCoro::Task<void> syncState();
    // Applies one event value as it arrives from the channel (public for tests of the reader).
    void handleEvent(const QVariant& value);

    ValueNotifier<bool> playing{false};
    ValueNotifier<Duration> position{Duration{0}};
    ValueNotifier<double> buffered{0.0};
    ValueNotifier<std::optional<Duration>> duration{std::nullopt};
    ValueNotifier<std::optional<QString>> pipState{std::nullopt};
    ValueNotifier<bool> pipActive{false};
    ValueNotifier<double> aspectRatio{kDefaultAspectRatio};
    ValueNotifier<double> volume{1.0};

signals:
    // One per end of playback.
    void ended();

private:
    QCoro::Task<QVariant> call(QString method, QVariant arguments = {});
    void startEvents();
    void stopEvents();
    void syncFromEvent();

    int viewId_;
    embedder::BinaryMessenger& messenger_;
    embedder::QtMethodChannel channel_;
    std::unique_ptr<embedder::QtEventChannel> events_;
    bool syncing_ = false;
    bool endedClosed_ = false;
    AliveFlag alive_;
};
