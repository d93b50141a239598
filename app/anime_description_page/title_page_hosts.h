#pragma once
// What the title page asks of the subsystems that plug into it later: the page's video player,
// its comments, the desktop services (media key, mini player, full screen, presence, adverts, the
// in-app picture-in-picture overlay) and the widgets those subsystems host on the page (the inline
// player, the full-page player body, studio and trailer rows, the comment parts, the franchise
// button, the mini player).
//
// One process-wide registry of factories (TitlePageHosts::instance()). Until a subsystem registers
// its own factory the page runs with stand-ins: a video player that never plays and records what it
// was asked, comments that show nothing, desktop hooks that forward to the desktop services, plain
// studio and trailer rows that choose the dub or trailer, and a player body that lists the chosen
// studio's episodes.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/kodik_studio.h"
#include "utils/change_notifier.h"

class AnimeProvider;
class CastProvider;
class DubsProvider;
class PlayerInterfaceProvider;
class TabController;
class SmoothAutoScrollController;
class QWidget;

// The page's video player as the page sees it.
class TitleVideoPlayer : public ChangeNotifier {
    Q_OBJECT
public:
    using ChangeNotifier::ChangeNotifier;
    ~TitleVideoPlayer() override = default;

    virtual void initializeController() = 0;
    virtual void pause(bool closePip = false, bool toggleInterface = true) = 0;
    virtual void play() = 0;
    virtual void togglePlayPause() = 0;
    virtual void exitPip() = 0;
    virtual void disposePlayers() = 0;
    virtual void dispose() = 0;

    virtual bool isPlaying() const = 0;
    virtual bool hasStarted() const = 0;
    virtual bool isInitialized() const = 0;
    virtual bool isWebFullscreenActive() const = 0;
    virtual bool isNativePipActive() const = 0;
    // The Kodik advert overlay is up, and whether it was opened from the full-screen player.
    virtual bool isAdvertShown() const = 0;
    virtual bool isAdvertFromFullscreen() const = 0;
    // The engine-backed state behind this player, when there is one (the player interface links to it).
    virtual class VideoPlayerProvider* engineState() const { return nullptr; }
};

// The stand-in player: never plays by itself; every call is recorded ("pause(closePip)", "play",
// …) and the flags are set by whoever drives it (tests).
class RecordingVideoPlayer : public TitleVideoPlayer {
    Q_OBJECT
public:
    using TitleVideoPlayer::TitleVideoPlayer;

    QStringList calls;
    bool playing = false;
    bool started = false;
    bool initialized = false;
    bool webFullscreen = false;
    bool nativePip = false;
    bool advertShown = false;
    bool advertFromFullscreen = false;

    void initializeController() override { calls << QStringLiteral("initializeController"); }
    void pause(bool closePip = false, bool toggleInterface = true) override;
    void play() override;
    void togglePlayPause() override;
    void exitPip() override;
    void disposePlayers() override;
    void dispose() override { calls << QStringLiteral("dispose"); }

    bool isPlaying() const override { return playing; }
    bool hasStarted() const override { return started; }
    bool isInitialized() const override { return initialized; }
    bool isWebFullscreenActive() const override { return webFullscreen; }
    bool isNativePipActive() const override { return nativePip; }
    bool isAdvertShown() const override { return advertShown; }
    bool isAdvertFromFullscreen() const override { return advertFromFullscreen; }
};

// The page's comments as the page sees them.
class TitleComments : public ChangeNotifier {
    Q_OBJECT
public:
    using ChangeNotifier::ChangeNotifier;
    ~TitleComments() override = default;
    virtual void setTabController(TabController* tabs) = 0;
    virtual void firstLoadComments(std::optional<qint64> commentId, std::optional<qint64> replyId) = 0;
    virtual void initFirebaseCommentListener() = 0;
    virtual void refresh() = 0;
    // A reload or the opening of a target comment runs.
    virtual bool isBusy() const = 0;
    virtual void dispose() = 0;
};

// The stand-in comments: nothing to show; calls are recorded.
class NoComments : public TitleComments {
    Q_OBJECT
public:
    using TitleComments::TitleComments;
    QStringList calls;
    void setTabController(TabController*) override { calls << QStringLiteral("setTabController"); }
    void firstLoadComments(std::optional<qint64> commentId, std::optional<qint64> replyId) override;
    void initFirebaseCommentListener() override { calls << QStringLiteral("initFirebaseCommentListener"); }
    void refresh() override { calls << QStringLiteral("refresh"); }
    bool isBusy() const override { return false; }
    void dispose() override { calls << QStringLiteral("dispose"); }
};

// The desktop services the page uses. The default forwards to the application's services.
class TitleDesktopHooks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TitleDesktopHooks() override = default;

    // Media key: a session id (0: none).
    virtual int acquireMediaSession(std::function<void()> playPause);
    virtual void releaseMediaSession(int session);
    virtual void updatePlayback(int session, bool playing, std::optional<QString> title,
                                std::optional<QString> subtitle);
    // Mini player.
    virtual void ensureMiniPlayer();
    virtual bool isMiniPlayerActive() const;
    virtual void exitMiniPlayer();
    // Full screen, presence, adverts.
    virtual void exitPlayerFullscreen();
    virtual void showAnime(const QString& name, std::optional<QString> studio, std::optional<int> episode,
                           bool trailer);
    virtual bool isRequiredDescriptionCountReached() const;
    virtual void showLoadedAdvert();
    // The app-wide in-app picture-in-picture overlay: one at a time.
    virtual void openPip(QWidget* content);
    virtual void closePip();
    virtual bool isPipShown() const;

signals:
    void miniPlayerChanged();
    void pipChanged();

private:
    QPointer<QWidget> pip_;
    std::map<int, std::shared_ptr<class MediaControlSession>> sessions_;
    int nextSession_ = 1;
    bool miniConnected_ = false;
};

// The holders of one page, handed to the hosted widget factories.
struct TitlePageContext {
    QPointer<AnimeProvider> anime;
    QPointer<DubsProvider> dubs;
    QPointer<PlayerInterfaceProvider> playerInterface;
    QPointer<TitleVideoPlayer> player;
    QPointer<TitleComments> comments;
    QPointer<CastProvider> cast; // created with the loaded content; null before
    QPointer<TabController> tabs;
    // The page's scroll controller: the comments list scrolls on it and reveals a comment through it.
    QPointer<SmoothAutoScrollController> scroll;
    // The page itself: holders made on first use by a section (the franchise) live below it and
    // go with the page.
    QPointer<QObject> page;
};

class TitlePageHosts {
public:
    using WidgetFactory = std::function<QWidget*(const TitlePageContext& page)>;

    std::function<TitleVideoPlayer*(DubsProvider* dubs, PlayerInterfaceProvider* playerInterface,
                                    AnimeProvider* anime, QObject* parent)>
        videoPlayer;
    std::function<TitleComments*(qint64 animeId, TitleVideoPlayer* player, QObject* parent)> comments;
    // Not owned; outlives every page.
    TitleDesktopHooks* desktop = nullptr;

    WidgetFactory playerSection;       // inline player (medium and large)
    WidgetFactory fullWindowPlayer;    // the web player's full-window mode
    WidgetFactory mobilePlayerBody;    // the player tab's body (small)
    std::function<QWidget*(const TitlePageContext& page, KodikStudioPtr studio)> dubListTile;
    std::function<QWidget*(const TitlePageContext& page, const AnimeTrailer& trailer)> trailerListTile;
    WidgetFactory commentsTab;         // null result: no tab content
    WidgetFactory commentsList;        // null result: nothing
    std::function<QWidget*(const TitlePageContext& page, bool active)> addCommentCard;
    WidgetFactory commentsListPlaceholder;
    WidgetFactory franchiseGraphButton;
    WidgetFactory desktopMiniPlayer;
    WidgetFactory pipPlayerView;

    static TitlePageHosts& instance();
    // Puts every factory back to its stand-in.
    static void reset();
    // The stand-ins.
    static TitlePageHosts standIns();
};
