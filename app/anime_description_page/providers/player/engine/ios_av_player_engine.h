#pragma once
// The engine that plays through the iOS platform's own AV player, hosted in a native view (the
// iOS path; never chosen on this desktop build, built by the factory only when a platform
// registered its view host with `registerPlatform`).
//
// The native view, and with it the channel to the player, exists only after the view is laid out.
// Until then the engine keeps the source, queues commands and lets `initialize` wait at most 6 s
// for the first prepare (a wait that runs out is not an error: the engine becomes initialized when
// the view has prepared). Once the view exists, `initialize` resets and prepares at once and
// commands go straight to the player without waiting for its answer.
//
// A prepare failing while `initialize` waits is that call's error; one failing with nobody waiting
// is reported as non-fatal. A newer `initialize` before the view exists fails the older one with
// "superseded by new initialize", `dispose` with "[Player] has been disposed" (neither reported).
// Everything runs on the UI thread.
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "anime_description_page/providers/player/engine/ios_native_player_controller.h"
#include "anime_description_page/providers/player/engine/player_engine.h"
#include "utils/async.h"

class PlatformViewHost;

// An operation called in a state that does not allow it (the waiting `initialize` of an engine
// that was disposed or given a newer source). Never reported as a crash.
class PlayerStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class IosAvPlayerEngine final : public PlayerEngine {
public:
    static constexpr const char* kEngineLabel = "ios_av_player";
    static constexpr qint64 kFirstPrepareWaitMs = 6'000;
    static constexpr const char* kSuperseded = "superseded by new initialize";
    static constexpr const char* kDisposed = "[Player] has been disposed";
    static constexpr const char* kEnhancementNeedsMpv = "unsupported: enhancement requires the libmpv engine";

    // `host` shows the native view (nullptr: views stay empty).
    explicit IosAvPlayerEngine(PlatformViewHost* host);
    ~IosAvPlayerEngine() override;

    // A phone platform installs its view host and, with it, this engine for the kind iosNative
    // (nullptr removes both).
    static void registerPlatform(PlatformViewHost* host);

    QCoro::Task<void> initialize(bool autoPlay, Duration startPosition, QString source,
                                 PlayerEngineOpenOptions options) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seekTo(Duration position) override;
    QCoro::Task<void> scrubTo(Duration position) override;
    QCoro::Task<void> setRate(double rate) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> setResize(ResizeMode mode) override;
    QWidget* buildView(QWidget* parent) override;
    QCoro::Task<void> exitPip() override;
    QCoro::Task<void> setAnimeEnhancement(bool enabled) override;
    QCoro::Task<void> setAnimeEnhancementPreset(QString) override { co_return; }
    QList<AnimeEnhancementPreset> animeEnhancementPresets() const override { return {}; }
    PlayerEngineCapabilities capabilities() const override { return {false, true}; }
    PlayerEngineKind kind() const override { return PlayerEngineKind::iosNative; }
    QCoro::Task<void> resetData() override;
    QCoro::Task<void> dispose() override;
    void setPlaybackErrorHandler(PlaybackErrorHandler) override {}

    const QString& sessionId() const { return sessionId_; }
    std::shared_ptr<IosNativePlayerController> controller() const { return controller_; }
    bool isPrepared() const { return prepared_; }
    int pendingCommandCount() const { return int(pending_.size()); }

private:
    // How the first prepare ended (a task cannot carry a bare exception_ptr).
    struct PrepareOutcome {
        std::exception_ptr error;
    };
    using Command = std::function<QCoro::Task<void>(const std::shared_ptr<IosNativePlayerController>&)>;

    void send(Command command);
    void runPending();
    void onViewCreated(std::shared_ptr<IosNativePlayerController> controller);
    QCoro::Task<void> prepareCreatedView(std::shared_ptr<IosNativePlayerController> controller);
    QCoro::Task<void> prepare(std::shared_ptr<IosNativePlayerController> controller);
    void failFirstPrepare(std::exception_ptr error);
    void bindNotifiers(IosNativePlayerController& controller);

    PlatformViewHost* host_;
    QString sessionId_;
    std::shared_ptr<IosNativePlayerController> controller_;
    std::optional<QString> url_;
    QHash<QString, QString> headers_;
    Duration startPosition_{0};
    bool autoPlay_ = false;
    bool animeEnhancement_ = false;
    bool prepared_ = false;
    bool prepareInFlight_ = false;
    bool disposed_ = false;
    // Completed with nullptr when the first prepare is done, with the error when it failed.
    std::optional<Completer<PrepareOutcome>> firstPrepare_;
    bool waitTimedOut_ = false;
    std::vector<Command> pending_;
    QList<QMetaObject::Connection> bindings_;
    AliveFlag alive_;
};
