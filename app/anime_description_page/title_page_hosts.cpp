/*
 * Supplies the default factories from which the title page gets its player, comments and list
 * widgets, and the hooks to desktop services. standIns() fills a registry with them, and
 * instance() keeps the one copy that the application may override entry by entry. In the default
 * set a click on a dub or trailer tile starts a coroutine that changes DubsProvider, and its
 * change signal makes StandInPlayerBody redraw. Objects that can disappear during such a coroutine
 * are held through QPointer and tested again after each wait.
 */
#include "anime_description_page/title_page_hosts.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <map>

#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "utils/ad_service.h"
#include "utils/async.h"
#include "utils/desktop/desktop_fullscreen_service.h"
#include "utils/desktop/desktop_media_control_service.h"
#include "utils/desktop/desktop_mini_player_service.h"
#include "utils/discord_activity_service.h"
#include "utils/get_it.h"

// ---- recording stand-ins ------------------------------------------------------------------------

void RecordingVideoPlayer::pause(bool closePip, bool toggleInterface)
{
    Q_UNUSED(toggleInterface);
    // Only closePip shows up in the record; toggleInterface leaves no trace. Listeners are told
    // only when playing really goes from true to false, so a second pause adds a record but no
    // notification.
    calls << (closePip ? QStringLiteral("pause(closePip)") : QStringLiteral("pause"));
    if (playing) {
        playing = false;
        notifyListeners();
    }
}

void RecordingVideoPlayer::play()
{
    // Only recorded: playing stays as it was, so code that needs a running player has to set the
    // field itself.
    calls << QStringLiteral("play");
}

void RecordingVideoPlayer::togglePlayPause()
{
    calls << QStringLiteral("togglePlayPause");
}

void RecordingVideoPlayer::exitPip()
{
    calls << QStringLiteral("exitPip");
    nativePip = false;
}

void RecordingVideoPlayer::disposePlayers()
{
    calls << QStringLiteral("disposePlayers");
    // Unlike pause, this notifies even when nothing was playing.
    playing = false;
    notifyListeners();
}

void NoComments::firstLoadComments(std::optional<qint64> commentId, std::optional<qint64> replyId)
{
    // A missing id is written as "-": comment 12 without a reply gives "firstLoadComments(12,-)".
    calls << QStringLiteral("firstLoadComments(%1,%2)")
                 .arg(commentId ? QString::number(*commentId) : QStringLiteral("-"),
                      replyId ? QString::number(*replyId) : QStringLiteral("-"));
}

// ---- the engine-backed player -------------------------------------------------------------------

namespace title_page_hosts_detail {

// The page's real video player state seen through the page's interface.
class VideoPlayerAdapter : public TitleVideoPlayer {
public:
    // The provider is created as a child of the adapter, so deleting the adapter, or its parent,
    // deletes the provider as well.
    VideoPlayerAdapter(DubsProvider* dubs, PlayerInterfaceProvider* playerInterface, AnimeProvider* anime,
                       QObject* parent)
        : TitleVideoPlayer(parent), player_(new VideoPlayerProvider(dubs, playerInterface, anime, this))
    {
        // Passes each change of the real state on as a change of the adapter, so the page only has
        // to listen to the interface.
        connect(player_, &ChangeNotifier::changed, this, &ChangeNotifier::notifyListeners);
    }
    VideoPlayerProvider* engineState() const override { return player_; }
    // The provider's operation is a coroutine while the interface returns void, so it is spawned.
    // The controller may not be ready when this returns; callers learn of progress through the
    // change signal.
    void initializeController() override { spawn(player_->initializeController()); }
    // The two flags swap places: the interface takes closePip first, the provider toggleInterface
    // first. Both are bool, so the compiler would not notice if the order were lost.
    void pause(bool closePip, bool toggleInterface) override { player_->pause(toggleInterface, closePip); }
    void play() override { spawn(player_->play()); }
    void togglePlayPause() override { spawn(player_->togglePlayPause()); }
    void exitPip() override { spawn(player_->exitPip()); }
    void disposePlayers() override { spawn(player_->disposePlayers()); }
    void dispose() override { player_->dispose(); }
    bool isPlaying() const override { return player_->isPlaying; }
    bool hasStarted() const override { return player_->hasStarted(); }
    bool isInitialized() const override { return player_->isInitialized(); }
    bool isWebFullscreenActive() const override { return player_->isWebFullscreenActive(); }
    bool isNativePipActive() const override { return player_->isNativePipActive(); }
    // This player reports no adverts in either query, so the page never waits for one on its
    // account.
    bool isAdvertShown() const override { return false; }
    bool isAdvertFromFullscreen() const override { return false; }

private:
    VideoPlayerProvider* player_;
};

// The parameters are taken by value because the coroutine outlives the click that started it;
// references would dangle after the first suspension.
QCoro::Task<void> chooseDub(QPointer<DubsProvider> dubs, KodikStudioPtr studio, QPointer<TitleVideoPlayer> player)
{
    if (!dubs)
        co_return;
    co_await dubs->setDub(studio);
    // Both pointers are tested again since the page may have closed during setDub. The controller
    // is started only after the dub is set, and only if that left a current episode to play.
    if (dubs && player && dubs->currentEpisode)
        player->initializeController();
}

QCoro::Task<void> chooseTrailer(QPointer<DubsProvider> dubs, AnimeTrailer trailer)
{
    if (!dubs)
        co_return;
    // Nothing is started afterwards, in contrast to chooseDub.
    co_await dubs->setTrailer(trailer);
}

// The plain player area: the chosen studio (or trailer) and its episodes, the current one marked;
// choosing an episode calls setEpisode.
class StandInPlayerBody : public QWidget {
public:
    // Only the dubs provider is kept from the page context, so the widget does not depend on the
    // context object living on.
    explicit StandInPlayerBody(const TitlePageContext& page) : dubs_(page.dubs)
    {
        auto* column = new QVBoxLayout(this);
        caption_ = new QLabel(this);
        // Studio and trailer names come from data; with the default format QLabel would render
        // text that looks like markup as rich text.
        caption_->setTextFormat(Qt::PlainText);
        column->addWidget(caption_);
        list_ = new QListWidget(this);
        column->addWidget(list_, 1);
        // The row is the episode's index because refresh() adds items in the order of
        // dubs_->episodes. It is read before setEpisode runs; the item must not be used
        // afterwards, since the resulting change can rebuild the list and delete it.
        connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            if (dubs_)
                dubs_->setEpisode(list_->row(item));
        });
        if (dubs_)
            connect(dubs_, &ChangeNotifier::changed, this, [this] { refresh(); });
        // Fills the widget at once, without waiting for the first change signal.
        refresh();
    }

private:
    void refresh()
    {
        // Rebuilt from scratch on each change. Clearing comes before the check, so no episodes
        // remain listed once the provider is gone.
        list_->clear();
        if (!dubs_)
            return;
        // A trailer takes precedence over the studio in the caption, and the episodes are listed
        // in both cases.
        if (dubs_->trailer)
            caption_->setText(dubs_->trailer->name.value_or(QStringLiteral("Трейлер")));
        else
            caption_->setText(dubs_->currentStudio ? dubs_->currentStudio->studioName : QString());
        for (const AnimeEpisodePtr& e : dubs_->episodes) {
            // Compares the episode pointers and not the numbers, so two episodes with the same
            // number are not both marked.
            const bool current = e == dubs_->currentEpisode;
            auto* item = new QListWidgetItem(QString::number(e->number) + QStringLiteral(" серия"), list_);
            QFont f = item->font();
            f.setBold(current);
            item->setFont(f);
            // Stores the mark as data too, so it can be read from the item without inspecting its
            // font.
            item->setData(Qt::UserRole, current);
        }
    }
    QPointer<DubsProvider> dubs_;
    QLabel* caption_ = nullptr;
    QListWidget* list_ = nullptr;
};

} // namespace title_page_hosts_detail

// ---- desktop hooks ------------------------------------------------------------------------------

int TitleDesktopHooks::acquireMediaSession(std::function<void()> playPause)
{
    // Callers get a number and never the service's own handle, which stays in sessions_. The
    // counter advances with each call, so the id of a released session is not handed to the next
    // one.
    const int id = nextSession_++;
    sessions_[id] = DesktopMediaControlService::acquire(std::move(playPause));
    return id;
}

void TitleDesktopHooks::releaseMediaSession(int session)
{
    auto it = sessions_.find(session);
    // An unknown or already released id is ignored, so releasing twice does nothing the second
    // time.
    if (it == sessions_.end())
        return;
    DesktopMediaControlService::release(it->second);
    sessions_.erase(it);
}

void TitleDesktopHooks::updatePlayback(int session, bool playing, std::optional<QString> title,
                                       std::optional<QString> subtitle)
{
    auto it = sessions_.find(session);
    // An update that arrives after the session was released is dropped.
    if (it == sessions_.end())
        return;
    spawn(DesktopMediaControlService::updatePlayback(it->second, playing, std::move(title), std::move(subtitle)));
}

void TitleDesktopHooks::ensureMiniPlayer()
{
    DesktopMiniPlayerService::ensureInitialized();
    // Makes the connection once however often this is called; a second connection would emit
    // miniPlayerChanged twice for one change.
    if (!miniConnected_) {
        miniConnected_ = true;
        connect(&DesktopMiniPlayerService::instance(), &DesktopMiniPlayerService::isActiveChanged, this,
                &TitleDesktopHooks::miniPlayerChanged);
    }
}

bool TitleDesktopHooks::isMiniPlayerActive() const
{
    return DesktopMiniPlayerService::isActive();
}

void TitleDesktopHooks::exitMiniPlayer()
{
    spawn(DesktopMiniPlayerService::exit());
}

void TitleDesktopHooks::exitPlayerFullscreen()
{
    spawn(DesktopFullscreenService::exitPlayerFullscreen());
}

void TitleDesktopHooks::showAnime(const QString& name, std::optional<QString> studio, std::optional<int> episode,
                                  bool trailer)
{
    spawn(DiscordActivityService::instance().showAnime(name, std::move(studio), episode, trailer));
}

bool TitleDesktopHooks::isRequiredDescriptionCountReached() const
{
    auto ads = getIt().getIfReady<AdService>();
    // Without a ready AdService the count is never considered reached.
    return ads && ads->isRequiredDescriptionCountReached();
}

void TitleDesktopHooks::showLoadedAdvert()
{
    if (auto ads = getIt().getIfReady<AdService>())
        spawn(ads->showLoaded());
}

void TitleDesktopHooks::openPip(QWidget* content)
{
    // There is one picture-in-picture window at a time. Closing comes before the null check, so
    // openPip(nullptr) just closes the present one. Replacing a window emits pipChanged twice,
    // once for the closing and once for the new one.
    closePip();
    if (!content)
        return;
    // Set before show(), because changing window flags hides a widget that is already visible.
    content->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // 480 by 270 is a 16:9 picture.
    content->resize(480, 270);
    // The window deletes itself when closed, so pip_ must not be its owner; it only watches the
    // widget.
    content->setAttribute(Qt::WA_DeleteOnClose);
    pip_ = content;
    content->show();
    emit pipChanged();
}

void TitleDesktopHooks::closePip()
{
    if (!pip_)
        return;
    // pip_ is cleared before close(), so code that runs during the closing already sees
    // isPipShown() as false, and a nested closePip() returns at the check above.
    QWidget* w = pip_;
    pip_.clear();
    w->close();
    emit pipChanged();
}

bool TitleDesktopHooks::isPipShown() const
{
    return !pip_.isNull();
}

// ---- registry -----------------------------------------------------------------------------------

TitlePageHosts TitlePageHosts::standIns()
{
    using namespace title_page_hosts_detail;
    // Every registry built here shares this one object, so media sessions and an open window
    // survive TitlePageHosts::reset().
    static TitleDesktopHooks* desktop = new TitleDesktopHooks; // process-wide, like the services it wraps
    TitlePageHosts h;
    h.desktop = desktop;
    h.videoPlayer = [](DubsProvider* dubs, PlayerInterfaceProvider* ui, AnimeProvider* anime,
                       QObject* parent) -> TitleVideoPlayer* {
        return new VideoPlayerAdapter(dubs, ui, anime, parent);
    };
    // The default page has no comment backend: the anime id and the player are ignored.
    h.comments = [](qint64, TitleVideoPlayer*, QObject* parent) -> TitleComments* { return new NoComments(parent); };
    h.playerSection = [](const TitlePageContext& page) -> QWidget* { return new StandInPlayerBody(page); };
    // Copies the factory as it is now; replacing playerSection later does not change
    // mobilePlayerBody.
    h.mobilePlayerBody = h.playerSection;
    h.fullWindowPlayer = [](const TitlePageContext&) -> QWidget* { return new QWidget; };
    // The button is returned without a parent, so the caller has to place it in a layout or delete
    // it.
    h.dubListTile = [](const TitlePageContext& page, KodikStudioPtr studio) -> QWidget* {
        auto* row = new QPushButton(studio->studioName);
        row->setObjectName(QStringLiteral("dubListTile"));
        // The click handler captures guarded pointers and not the page context, which may be gone
        // by the time of the click.
        QPointer<DubsProvider> dubs = page.dubs;
        QPointer<TitleVideoPlayer> player = page.player;
        QObject::connect(row, &QPushButton::clicked, row,
                         [dubs, studio, player] { spawn(chooseDub(dubs, studio, player)); });
        return row;
    };
    h.trailerListTile = [](const TitlePageContext& page, const AnimeTrailer& trailer) -> QWidget* {
        auto* row = new QPushButton(trailer.name.value_or(QStringLiteral("Трейлер")));
        row->setObjectName(QStringLiteral("trailerListTile"));
        QPointer<DubsProvider> dubs = page.dubs;
        QObject::connect(row, &QPushButton::clicked, row, [dubs, trailer] { spawn(chooseTrailer(dubs, trailer)); });
        return row;
    };
    // Null stands for "no such widget", so code that uses these factories has to check before
    // adding the result to a layout. The player factories below and above return a real widget
    // instead.
    h.commentsTab = [](const TitlePageContext&) -> QWidget* { return nullptr; };
    h.commentsList = h.commentsTab;
    h.addCommentCard = [](const TitlePageContext&, bool) -> QWidget* { return nullptr; };
    h.commentsListPlaceholder = h.commentsTab;
    h.franchiseGraphButton = h.commentsTab;
    h.desktopMiniPlayer = [](const TitlePageContext&) -> QWidget* { return new QWidget; };
    h.pipPlayerView = [](const TitlePageContext& page) -> QWidget* { return new StandInPlayerBody(page); };
    return h;
}

TitlePageHosts& TitlePageHosts::instance()
{
    // Built on first use and then kept; entries assigned through the returned reference last until
    // reset().
    static TitlePageHosts hosts = standIns();
    return hosts;
}

void TitlePageHosts::reset()
{
    // Assigns into the existing object, so references from instance() stay valid. Widgets already
    // built by earlier factories are not touched.
    instance() = standIns();
}
