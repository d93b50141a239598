#pragma once
// The offline player page ("/offlinePlayer"): one downloaded episode played in the application's
// own player, without the backend. The page owns its own title, dubs, player, player-interface and
// cast holders, as the title page does, and fills them from the download records: the title from
// the folder and the episode's metadata, the dub and the episode list from the folder's files.
//
// Until the dub is built the page shows the episode's preview in a black 16:9 box over the title's
// background; then the full-page player body, which starts playing the episode by itself, whose extra button opens the title's online page
// (only when an anime id is known). The window title is "V E L M O R A - " and the folder's title
// from the first frame.
//
// Leaving the page by any way (the body's back button, a pop of its route, the title-page button,
// destruction) stops playback and releases the holders exactly once: the player is paused,
// `disposePlayers` reports the last position (the offline progress) and the player, interface,
// dubs and cast holders are disposed in that order, whether the shutdown succeeded or not.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "downloads/models/offline_player_args.h"

class AnimeProvider;
class CastProvider;
class DubsProvider;
class MobilePlayerBody;
class NavRoute;
class PlayerInterfaceProvider;
class VideoPlayerProvider;

class WatchOfflinePlayerPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kWindowTitlePrefix = "V E L M O R A - ";
    static constexpr const char* kOpenAnimeTooltip = "Открыть страницу аниме";

    explicit WatchOfflinePlayerPage(OfflinePlayerArgs args, QWidget* parent = nullptr);
    ~WatchOfflinePlayerPage() override;

    // The title record the page starts from (before any online description replaces it).
    static AnimePtr placeholderAnime(const AnimeFolder& folder, const DownloadedEpisode& episode);
    // The folder's anime id, else the metadata's; none when neither is known (or it is 0).
    static std::optional<qint64> animeIdOf(const OfflinePlayerArgs& args);
    // The metadata's background, else its preview, else its poster; none when the chosen text is
    // empty or all are absent.
    static std::optional<QString> backgroundUrlOf(const DownloadedEpisode& episode);

    bool isReady() const { return isReady_; }
    bool isStopped() const { return isStopped_; }
    MobilePlayerBody* playerBody() const { return body_; }
    QWidget* placeholder() const { return placeholder_; }
    QWidget* background() const { return background_; }
    AnimeProvider* animeProvider() const { return anime_.get(); }
    DubsProvider* dubsProvider() const;
    VideoPlayerProvider* playerProvider() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void start();
    void becomeReady();
    void openAnimePage();
    void stopAndDisposePlayer();
    void applyWindowTitle();
    void layoutChildren();
    void watchRoute();

    OfflinePlayerArgs args_;
    std::shared_ptr<AnimeProvider> anime_;
    QPointer<PlayerInterfaceProvider> playerInterface_;
    QPointer<DubsProvider> dubs_;
    QPointer<VideoPlayerProvider> player_;
    QPointer<CastProvider> cast_;
    bool isReady_ = false;
    bool isStopped_ = false;
    bool started_ = false;

    QWidget* background_ = nullptr;
    QWidget* placeholder_ = nullptr;
    MobilePlayerBody* body_ = nullptr;
    QPointer<NavRoute> route_;
    int popScopeId_ = -1;
};
