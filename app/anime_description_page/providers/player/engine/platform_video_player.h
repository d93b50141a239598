#pragma once
// The platform's own video player as the texture engine uses it (the Android path). None exists on
// this desktop build: a platform layer registers a creator, tests use a scripted one.
#include <QHash>
#include <QSize>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

class QWidget;

// The player's current value.
struct PlatformVideoValue {
    std::chrono::milliseconds position{0};
    std::optional<std::chrono::milliseconds> duration;
    bool isPlaying = false;
    bool isBuffering = false;
    double volume = 1.0;
    QString errorDescription; // empty: no error
    QSize size;               // picture size, empty until known
    double bufferedFraction = 0.0;
};

class PlatformVideoPlayer {
public:
    using Duration = std::chrono::milliseconds;
    virtual ~PlatformVideoPlayer() = default;

    virtual QCoro::Task<void> initialize() = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> seekTo(Duration position) = 0;
    virtual QCoro::Task<void> setPlaybackSpeed(double speed) = 0;
    virtual QCoro::Task<void> setVolume(double volume) = 0;
    virtual QCoro::Task<void> dispose() = 0;
    virtual PlatformVideoValue value() const = 0;
    // Called on every change of the value; an empty function removes the listener.
    virtual void setListener(std::function<void()> listener) = 0;
    // The player's picture (the caller owns the widget).
    virtual QWidget* buildView(QWidget* parent) = 0;
};

// Creates a player from a file path (`isLocalFile`) or from a network URL with request headers.
using PlatformVideoPlayerCreator = std::function<std::shared_ptr<PlatformVideoPlayer>(
    const QString& source, bool isLocalFile, const QHash<QString, QString>& headers)>;
