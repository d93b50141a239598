#pragma once
// A scripted player engine standing in for the libmpv engine in tests of the playback logic.
// It records every call as a line ("initialize autoplay=1 start=0 source=… local=0 proxy=0",
// "play", "seekTo 1500", "dispose", …) and answers `initialize` from a script: open at once (the
// default), fail with a message, or stay open until the test settles it. Installing a
// FakeEngineFactory makes PlayerEngineFactory build FakeEngines and remembers each one.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "anime_description_page/providers/player/engine/player_engine.h"
#include "utils/async.h"

namespace testsupport {

class FakeEngine final : public PlayerEngine {
public:
    struct OpenStep {
        enum class Kind { open, fail, hold } kind = Kind::open;
        QString error;              // for fail: the exception's text
        Completer<std::optional<QString>> release; // for hold: complete(nullopt) opens, complete(text) fails
    };

    explicit FakeEngine(PlayerEngineKind kind = PlayerEngineKind::mediaKit);

    // Script of the next `initialize` calls, in order; when empty the media opens at once.
    void scriptOpen() { script_.push_back({}); }
    void scriptFailure(const QString& message);
    // The returned completer settles that open: complete(std::nullopt) opens, a text fails with it.
    Completer<std::optional<QString>> scriptHold();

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
    QCoro::Task<void> setAnimeEnhancementPreset(QString presetId) override;
    QList<AnimeEnhancementPreset> animeEnhancementPresets() const override { return presets; }
    PlayerEngineCapabilities capabilities() const override { return caps; }
    PlayerEngineKind kind() const override { return kind_; }
    QCoro::Task<void> resetData() override;
    QCoro::Task<void> dispose() override;
    void setPlaybackErrorHandler(PlaybackErrorHandler handler) override { errorHandler = std::move(handler); }

    // Media length reported after a successful open.
    std::optional<Duration> mediaDuration = Duration{24 * 60 * 1000};
    PlayerEngineCapabilities caps{true, false};
    QList<AnimeEnhancementPreset> presets = AnimeEnhancementPreset::builtIn();
    bool disposeThrows = false;
    // When set, dispose waits for it to complete.
    std::optional<Completer<void>> disposeGate;
    bool pauseThrows = false;
    PlaybackErrorHandler errorHandler;

    QStringList calls;
    bool disposed = false;
    int disposeCount = 0;
    // Options of the last initialize.
    QString lastSource;
    PlayerEngineOpenOptions lastOptions;
    double rate = 1.0;

    // Count of calls whose line starts with `prefix`.
    int count(const QString& prefix) const;

private:
    PlayerEngineKind kind_;
    std::deque<OpenStep> script_;
};

// Makes PlayerEngineFactory build FakeEngines for the life of this object.
class FakeEngineFactory {
public:
    FakeEngineFactory();
    ~FakeEngineFactory();
    FakeEngineFactory(const FakeEngineFactory&) = delete;
    FakeEngineFactory& operator=(const FakeEngineFactory&) = delete;

    // Every engine built so far, oldest first.
    const std::vector<std::shared_ptr<FakeEngine>>& engines() const { return *engines_; }
    FakeEngine& last() const { return *engines_->back(); }
    // Engines built from now on fail their dispose.
    bool nextDisposeThrows = false;

private:
    std::shared_ptr<std::vector<std::shared_ptr<FakeEngine>>> engines_;
};

} // namespace testsupport
