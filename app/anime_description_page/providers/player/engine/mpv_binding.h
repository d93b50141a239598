#pragma once
// The application's thin binding of libmpv: one mpv core (`MpvPlayer`), its video output into a
// texture (`MpvVideoController`) and the widget that shows that texture (`MpvVideoView`).
//
// libmpv is not linked: the first core creation loads "libmpv" (ABI version 2) and resolves every
// client and render function used here into one table (`MpvApi`); the mpv headers give only types.
// Start-up therefore never pays for the library.
//
// Threads: mpv calls its wakeup and render-update callbacks on its own threads; they only queue a
// call to the UI thread, which drains mpv_wait_event(0) and renders. Everything else runs on the
// UI thread. Nothing here throws except the creators (std::runtime_error with mpv's reason).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QImage>
#include <QObject>
#include <QOpenGLWidget>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "utils/async.h"

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLTextureBlitter;

// The resolved libmpv functions. Loaded once per process, on first use, never unloaded.
struct MpvApi;
class MpvLibrary {
public:
    // The table, loading the library on first call. Throws std::runtime_error when libmpv or one of
    // its functions is missing.
    static const MpvApi& api();
    // True once the library was loaded by this process (start-up checks it stays false).
    static bool isLoaded();
};

// One mpv core. Created with its configuration, initialised, observing the properties the engine
// needs; destroyed with mpv_terminate_destroy (after its video controller freed the render context).
class MpvPlayer : public QObject {
    Q_OBJECT
public:
    struct Configuration {
        QString vo = QStringLiteral("null");
        QString logLevel = QStringLiteral("error");
        qint64 bufferBytes = 32LL * 1024 * 1024;
        // Becomes "protocol_whitelist" of the initial "demuxer-lavf-o" (with "seg_max_retry=5",
        // "strict=experimental" and "allowed_extensions=ALL").
        QStringList protocolWhitelist;
        // Options set before mpv_initialize, after the built-in ones, in order.
        QList<QPair<QString, QString>> options;
    };

    // Creates and initialises a core. Throws std::runtime_error.
    explicit MpvPlayer(const Configuration& config, QObject* parent = nullptr);
    // The core itself is destroyed on a thread of its own: mpv_terminate_destroy waits for the
    // core's threads (a demuxer may sit in a network read), which must not hold up the UI thread
    // when one episode replaces another. No callback reaches this object after it is gone.
    ~MpvPlayer() override;
    // Waits until every core handed off by a destroyed player is gone (at most `timeoutMs`); true
    // when none is left. Runs by itself when the application object is destroyed.
    static bool waitForDestroyedCores(int timeoutMs);
    // Completes on the UI thread with true once no destroyed core is left, or with false after
    // `limitMs` on the Clock (the core then ends in the background); nothing of the wait is left
    // suspended afterwards. A new core is made after this: the media library's own log lines go
    // to the core that was alive first, so a core made beside a dying one does not see its
    // network errors (its opens then end by their time limits instead).
    static QCoro::Task<bool> destroyedCoresGone(qint64 limitMs);
    // Cores handed off for destruction and not gone yet.
    static int destroyedCoresPending();
    // For tests: runs on a core's destroying thread before the core is destroyed (a core whose end
    // hangs, as one inside a name lookup that no cancel reaches, cannot be made on demand).
    static void setBeforeCoreDestroyForTests(std::function<void()> hook);

    mpv_handle* handle() const { return handle_; }
    // Configuration options mpv refused (unknown to this build); the core runs without them.
    QStringList rejectedOptions() const { return rejectedOptions_; }

    // Options and properties; false (with mpv's reason in `error`) when mpv refuses.
    bool setProperty(const QString& name, const QString& value, QString* error = nullptr);
    // A list property given as a node list: a comma inside a value never splits it.
    bool setStringList(const QString& name, const QStringList& values, QString* error = nullptr);
    // A key-value list property ("demuxer-lavf-o") given as a node map: no quoting needed.
    bool setKeyValues(const QString& name, const QList<QPair<QString, QString>>& values, QString* error = nullptr);
    std::optional<QString> property(const QString& name) const;

    // Opens one media item: the header fields go as a node list, `startSeconds` as "start" and
    // `play` as the inverse of "pause"; mpv stops what it played before.
    void open(const QString& url, const QStringList& headerLines, double startSeconds, bool play);
    // Completes when the current media is ready (loaded with a positive duration, audio parameters
    // or a video size, or playback restarted after the load). Fails with the text of an error-level
    // log message of "file", "stream", "cplayer", "vd" or "ad", of "ffmpeg" starting with "tcp:",
    // or with the end of the file by an error.
    QCoro::Task<void> waitUntilReady();
    // The failure text that settled the current ready wait, if any.
    std::optional<QString> readyFailure() const { return readyFailure_; }
    bool isReady() const { return ready_.isCompleted() && !readyFailure_; }
    quint64 openSerial() const { return openSerial_; }

    // Unpauses; a file paused at its end starts again from its beginning.
    void play();
    void pause();
    void stop();
    bool seek(double seconds, QString* error = nullptr);
    void setSpeed(double speed);
    void setVolume(double volume0to100);

    // The newest error-level log lines of any module ("[prefix] text"), at most 20.
    QStringList recentErrorLog() const { return recentErrorLog_; }

    // Last values mpv reported (none before the first report).
    std::optional<bool> playingState() const { return playing_; }
    int displayWidth() const { return dw_; }
    int displayHeight() const { return dh_; }

signals:
    void playingChanged(bool playing);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void bufferedEndChanged(double seconds);
    void volumeChanged(double volume0to100);
    void videoSizeChanged(int width, int height);
    // Error-level messages that fail the ready wait (see waitUntilReady).
    void errorText(const QString& text);
    void openStarted();
    void readyFailed(const QString& text);
    // The opened file became ready (loaded, with a duration, audio or a picture size).
    void becameReady();
    void ended();

private:
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void settleReady(std::optional<QString> failure);
    void checkReady();

    mpv_handle* handle_ = nullptr;
    QStringList rejectedOptions_;
    QStringList recentErrorLog_;
    bool drainQueued_ = false;
    std::shared_ptr<int> callbackGuard_;
    Completer<void> ready_;
    std::optional<QString> readyFailure_;
    quint64 openSerial_ = 0;
    bool loaded_ = false;
    bool hasAudioParams_ = false;
    double duration_ = 0;
    std::optional<bool> playing_;
    int dw_ = 0;
    int dh_ = 0;
};

// Renders the player's video into a texture on its own GL context (shared with every widget of
// the application) and tells views when a new frame is there. Setting up sets mpv's "vo" to
// "libmpv", "hwdec" to "auto-safe" and "vid" to "auto". Must be destroyed before its player.
class MpvVideoController : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error when no GL context or render context can be made.
    explicit MpvVideoController(MpvPlayer* player, QObject* parent = nullptr);
    ~MpvVideoController() override;

    // Completes once a frame of the current media was rendered; fails when that media fails to
    // become ready.
    QCoro::Task<void> waitUntilFirstFrameRendered();

    // The texture of the newest frame (0 before the first) and its size.
    unsigned textureId() const;
    QSize frameSize() const;
    quint64 framesRendered() const { return framesRendered_; }
    // The context the frames are drawn in (views draw its texture: they share with it).
    QOpenGLContext* glContext() const { return context_.get(); }
    // The newest frame as an image (null before the first): what the views draw, for checks that
    // compare it with the screen.
    QImage frameImage();

signals:
    void frameRendered();

private:
    void onOpenStarted();
    void onPlayerReady();
    void onVideoSizeChanged(int width, int height);
    bool frameHasDisplaySize() const;
    // Draws the newest frame when mpv has one; `redraw` draws the current one again.
    void render(bool redraw = false);

    QPointer<MpvPlayer> player_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    mpv_render_context* render_ = nullptr;
    std::shared_ptr<int> callbackGuard_;
    bool renderQueued_ = false;
    quint64 framesRendered_ = 0;
    bool frameSinceOpen_ = false; // a picture of the current file was drawn
    std::shared_ptr<Completer<std::optional<QString>>> firstFrame_;
};

enum class ResizeMode;

// Shows a controller's newest frame, fitted as the resize mode says, on black.
class MpvVideoView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit MpvVideoView(QWidget* parent = nullptr);
    ~MpvVideoView() override;

    void setController(MpvVideoController* controller);
    void setResizeMode(ResizeMode mode);

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    // Frees the GL objects of the widget's current context (made current for it).
    void releaseGl();

    QPointer<MpvVideoController> controller_;
    QMetaObject::Connection frameConnection_;
    std::unique_ptr<QOpenGLTextureBlitter> blitter_;
    int mode_ = 0;
};
