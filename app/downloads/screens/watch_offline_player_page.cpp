/*
 * Plays one downloaded episode: the constructor wires the holders together and shows a
 * placeholder, and playback begins on the next turn of the event loop. From there startPlayback
 * fills the dub from the download records, becomeReady swaps the placeholder for the player body,
 * and the player is then initialised and started. The user can leave during any of these waits, so
 * the asynchronous steps hold guarded pointers and check them, together with isStopped_, after
 * resuming. The back button, a route pop, the title-page button and the destructor all end in
 * stopAndDisposePlayer, where isStopped_ lets only the first caller through.
 */
#include "downloads/screens/watch_offline_player_page.h"

#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <exception>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/dubs_provider_scope.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/player/mobile_player_body.h"
#include "anime_description_page/widgets/player/player_episode_preview.h"
#include "anime_description_page/widgets/player/player_page_holders.h"
#include "components/icons/app_icons.h"
#include "downloads/models/offline_episode_entry.h"
#include "navigation/app_navigator.h"
#include "navigation/nav_route.h"
#include "utils/async.h"
#include "utils/my_theme.h"

namespace watch_offline_player_page_detail {

// The page's background overlay: the page colour rising from the bottom over the title's picture.
class BackgroundOverlay : public QWidget {
public:
    explicit BackgroundOverlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour goes from 35% opacity at the top edge to fully opaque at 70% of the height
        // and stays so below: on a 1000-high page the picture is hidden from 700 down.
        QPainter p(this);
        const QColor page = MyTheme::current().backgroundColor;
        QLinearGradient g(0, 0, 0, height());
        QColor top = page;
        top.setAlphaF(0.35);
        g.setColorAt(0, top);
        g.setColorAt(0.7, page);
        g.setColorAt(1, page);
        p.fillRect(rect(), g);
    }
};

// Before the dub is built: the episode's preview in a centred black 16:9 box.
class PreviewPlaceholder : public QWidget {
public:
    static constexpr int kMargin = 16;
    static constexpr int kMaxWidth = 960;

    PreviewPlaceholder(std::optional<QString> preview, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("offlinePlayerPlaceholder"));
        // The overlay is created before the box so that it lies beneath it; siblings stack in
        // creation order and nothing here raises them.
        overlay_ = new BackgroundOverlay(this);
        box_ = new QWidget(this);
        box_->setObjectName(QStringLiteral("offlinePlayerPreviewBox"));
        // A child widget does not fill its background by default, so without this the black
        // palette colour would not be painted where the image leaves the box uncovered.
        box_->setAutoFillBackground(true);
        QPalette pal = box_->palette();
        pal.setColor(QPalette::Window, Qt::black);
        box_->setPalette(pal);
        image_ = new EpisodePreviewImage(std::move(preview), EpisodePreviewImage::Fit::cover, box_);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        overlay_->setGeometry(rect());
        // The margins apply until the width cap takes over: a 400-wide page gives a 368 by 207
        // box, a 1200-wide one gives 960 by 540. Below 32 the width is held at 0 instead of going
        // negative.
        const int w = std::min(kMaxWidth, std::max(0, width() - 2 * kMargin));
        const int h = w * 9 / 16;
        box_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
        image_->setGeometry(box_->rect());
    }

private:
    QWidget* overlay_;
    QWidget* box_;
    EpisodePreviewImage* image_;
};

// A free coroutine taking everything by value: its frame owns the arguments and both callbacks, so
// nothing it reads depends on the page still existing after a suspension. With the folder or the
// episode absent it ends at once and the placeholder stays.
QCoro::Task<void> startPlayback(QPointer<WatchOfflinePlayerPage> page, QPointer<DubsProvider> dubs,
                                OfflinePlayerArgs args, std::function<void()> ready,
                                std::function<QCoro::Task<void>()> play)
{
    if (!page || !dubs || !args.folder || !args.episode)
        co_return;
    const QList<OfflineEpisodeEntry> entries = offlineEpisodeEntries(*args.folder);
    const OfflineEpisodeEntry requested = offlineEpisodeEntry(*args.episode);
    co_await dubs->initFromDownloads(entries, requested);
    // The page may have been closed or destroyed while the dub was being built; going on would
    // create a body for holders already being released.
    if (!page || page->isStopped())
        co_return;
    ready();
    // Checked again because the ready callback runs page code, which may itself lead to the page
    // being stopped.
    if (!page || page->isStopped())
        co_return;
    co_await play();
}

} // namespace watch_offline_player_page_detail

// The creation order matters twice here: each holder takes the ones made before it, and the
// background and placeholder stack in the order they are made.
WatchOfflinePlayerPage::WatchOfflinePlayerPage(OfflinePlayerArgs args, QWidget* parent)
    : QWidget(parent), args_(std::move(args))
{
    setObjectName(QStringLiteral("watchOfflinePlayerPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, MyTheme::current().backgroundColor);
    setPalette(pal);

    // An unknown id becomes 0 for the holders, while animeIdOf keeps reporting it as absent, which
    // is what later decides whether the title-page button appears.
    const qint64 id = animeIdOf(args_).value_or(0);
    AnimePtr record = (args_.folder && args_.episode) ? placeholderAnime(*args_.folder, *args_.episode)
                                                      : Anime::forDescription(id);
    // This holder is shared rather than a child of the page, so the online reload started in
    // becomeReady can keep it alive after the page is gone. The other four are children until
    // shutdown detaches them.
    anime_ = std::make_shared<AnimeProvider>(record);
    // The interface holder comes first because the dubs and the player are built with it; its own
    // links back to them can therefore only be set afterwards.
    playerInterface_ = new PlayerInterfaceProvider(this);
    dubs_ = new DubsProvider(id, dubsPlayerInterfaceHooks(playerInterface_), nullptr, this);
    player_ = new VideoPlayerProvider(dubs_, playerInterface_, anime_.get(), this);
    cast_ = new CastProvider(player_, this);
    // The player-interface holder's two links, each set once.
    playerInterface_->setVideoPlayerProvider(player_);
    playerInterface_->setDubsProvider(dubs_);

    CastProviderScope::attach(this, cast_);
    VideoPlayerProviderScope::attach(this, player_);
    AnimeProviderScope::attach(this, anime_);
    DubsProviderScope::attach(this, dubs_);

    // Made before the placeholder so that it lies under it. Without a usable link the pointer
    // stays null and the page's own colour is the backdrop.
    if (const auto link = args_.episode ? backgroundUrlOf(*args_.episode) : std::nullopt)
        background_ = new AnimeBackground(*link, this);
    std::optional<QString> preview;
    if (args_.episode && args_.episode->metadata)
        preview = args_.episode->metadata->preview;
    placeholder_ = new watch_offline_player_page_detail::PreviewPlaceholder(preview, this);

    QPointer<WatchOfflinePlayerPage> self = this;
    // Deferring the start lets the constructor's caller finish placing the page first. Having the
    // page as the timer's context also drops the call if the page is destroyed before it fires.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->start();
    });
}

WatchOfflinePlayerPage::~WatchOfflinePlayerPage()
{
    // The scope goes first, since the route may outlive the page and would otherwise keep a
    // callback for it.
    if (route_ && popScopeId_ >= 0)
        route_->removePopScope(popScopeId_);
    // This has to happen in the destructor's body: the base destructor deletes child objects, and
    // the holders must be detached before that so the asynchronous shutdown can still use them.
    stopAndDisposePlayer();
}

DubsProvider* WatchOfflinePlayerPage::dubsProvider() const
{
    return dubs_;
}

VideoPlayerProvider* WatchOfflinePlayerPage::playerProvider() const
{
    return player_;
}

AnimePtr WatchOfflinePlayerPage::placeholderAnime(const AnimeFolder& folder, const DownloadedEpisode& episode)
{
    // The copies exist only to reuse animeIdOf, so the record and the page agree on which id wins.
    OfflinePlayerArgs args{std::make_shared<AnimeFolder>(folder), std::make_shared<DownloadedEpisode>(episode)};
    AnimePtr a = Anime::forDescription(animeIdOf(args).value_or(0));
    a->name = folder.animeName;
    a->russianName = folder.animeName;
    if (episode.metadata) {
        const auto& m = *episode.metadata;
        a->fullImageLink = m.animePosterUrl;
        a->malImage = m.animePosterUrl;
        a->fullScreenshotLink = m.animeBackgroundUrl ? m.animeBackgroundUrl : m.preview;
        a->screenshot = m.preview;
    }
    // Filler numbers come from the whole folder, not just the chosen episode; episodes without
    // metadata are skipped.
    a->fillers.clear();
    for (const auto& e : folder.episodes) {
        if (e && e->metadata && e->metadata->isFiller)
            a->fillers.append(e->metadata->episodeNumber);
    }
    // Left empty on purpose at this stage: becomeReady adds the one studio that the downloads
    // produce.
    a->kodikStudios.clear();
    return a;
}

std::optional<qint64> WatchOfflinePlayerPage::animeIdOf(const OfflinePlayerArgs& args)
{
    // An id of 0 counts as unknown, so a folder with 0 and metadata with 52 give 52.
    if (args.folder && args.folder->animeId && *args.folder->animeId != 0)
        return args.folder->animeId;
    if (args.episode && args.episode->metadata && args.episode->metadata->animeId != 0)
        return args.episode->metadata->animeId;
    return std::nullopt;
}

std::optional<QString> WatchOfflinePlayerPage::backgroundUrlOf(const DownloadedEpisode& episode)
{
    if (!episode.metadata)
        return std::nullopt;
    const auto& m = *episode.metadata;
    // Only absence moves on to the next candidate. A background that is present but empty ends the
    // search with no link, even when a preview exists.
    std::optional<QString> chosen = m.animeBackgroundUrl;
    if (!chosen)
        chosen = m.preview;
    if (!chosen)
        chosen = m.animePosterUrl;
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return chosen;
}

void WatchOfflinePlayerPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Repeated on each show because the top-level window is known only once the page has been
    // placed in it.
    applyWindowTitle();
    watchRoute();
}

void WatchOfflinePlayerPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Children are placed by hand, without a layout. The placeholder and the body replace one another,
// so either pointer may be null here.
void WatchOfflinePlayerPage::layoutChildren()
{
    if (background_)
        background_->setGeometry(rect());
    if (placeholder_)
        placeholder_->setGeometry(rect());
    if (body_)
        body_->setGeometry(rect());
}

void WatchOfflinePlayerPage::applyWindowTitle()
{
    const QString title = QString::fromUtf8(kWindowTitlePrefix) + (args_.folder ? args_.folder->animeName : QString());
    setWindowTitle(title);
    if (QWidget* w = window(); w && w != this)
        w->setWindowTitle(title);
}

void WatchOfflinePlayerPage::watchRoute()
{
    // Called from both showEvent and start, as the page may not yet be inside a route at the first
    // call. Once a route is found, later calls do nothing, so the scope is registered once.
    if (route_)
        return;
    route_ = NavRoute::of(this);
    if (!route_)
        return;
    // A back press that pops this page stops the player first.
    QPointer<WatchOfflinePlayerPage> self = this;
    popScopeId_ = route_->addPopScope([] { return true; }, [self](bool didPop) {
        if (didPop && self)
            self->stopAndDisposePlayer();
    });
}

void WatchOfflinePlayerPage::start()
{
    applyWindowTitle();
    watchRoute();
    // A page stopped before the timer fired must not start, and a second call must not launch a
    // second playback.
    if (started_ || isStopped_)
        return;
    started_ = true;
    QPointer<WatchOfflinePlayerPage> self = this;
    QPointer<VideoPlayerProvider> player = player_;
    // The play callback is a coroutine that reads its captures after suspending, so its closure
    // must outlive it. It does, because startPlayback keeps the function object in its own frame
    // while awaiting it.
    spawn(watch_offline_player_page_detail::startPlayback(
        self, dubs_, args_,
        [self] {
            if (self)
                self->becomeReady();
        },
        [self, player]() -> QCoro::Task<void> {
            if (!player)
                co_return;
            co_await player->initializeController();
            // The engine opens a local file paused; this page starts the chosen episode itself.
            if (self && !self->isStopped() && player && player->isInitialized())
                co_await player->play();
        }));
}

void WatchOfflinePlayerPage::becomeReady()
{
    if (isReady_ || isStopped_)
        return;
    isReady_ = true;
    // This is the shared record, not a copy, so the studio list must be corrected before the body
    // is built from the holders.
    AnimePtr a = anime_->anime;
    a->kodikStudios.clear();
    if (dubs_ && dubs_->currentStudio)
        a->kodikStudios.append(dubs_->currentStudio);

    PlayerPageHolders holders;
    holders.anime = anime_.get();
    holders.dubs = dubs_;
    holders.player = player_;
    holders.ui = playerInterface_;
    holders.cast = cast_;
    MobilePlayerBodyOptions options;
    options.isPlayerTab = false;
    QPointer<WatchOfflinePlayerPage> self = this;
    // Playback is stopped before the pop, because popping may destroy the page. Nothing touches
    // the page afterwards.
    options.onBack = [self] {
        if (!self)
            return;
        self->stopAndDisposePlayer();
        if (AppNavigator* nav = AppNavigator::of(self); nav && nav->canPop())
            nav->pop();
    };
    // Without an id openAnimePage would have no address to go to, so the action is not offered.
    if (animeIdOf(args_)) {
        options.onAction = [self] {
            if (self)
                self->openAnimePage();
        };
        options.actionIcon = AppIcons::openArrow();
        options.actionTooltip = QString::fromUtf8(kOpenAnimeTooltip);
    }
    body_ = new MobilePlayerBody(holders, options, this);
    if (placeholder_) {
        // Hidden at once but deleted later; clearing the pointer keeps layoutChildren away from it
        // in between.
        placeholder_->hide();
        placeholder_->deleteLater();
        placeholder_ = nullptr;
    }
    // The page's resize has normally passed by now, so the new body would otherwise keep its
    // default geometry. It also needs an explicit show, being added to a page that may already be
    // visible.
    layoutChildren();
    body_->show();
    body_->raise();
    // The holder is passed as a parameter, so the coroutine's frame shares its ownership and the
    // reload can finish after the page has closed. An id of 0 has nothing to load.
    if (a->animeId != 0)
        spawn([](std::shared_ptr<AnimeProvider> anime) -> QCoro::Task<void> { co_await anime->reload(true); }(anime_));
}

void WatchOfflinePlayerPage::openAnimePage()
{
    const auto id = animeIdOf(args_);
    if (!id)
        return;
    // The navigator is looked up before the shutdown, and the push comes last because replacing
    // the route may destroy this page.
    AppNavigator* nav = AppNavigator::of(this);
    stopAndDisposePlayer();
    if (nav)
        nav->pushReplacementNamed(QStringLiteral("/anime/") + QString::number(*id));
}

void WatchOfflinePlayerPage::stopAndDisposePlayer()
{
    if (isStopped_)
        return;
    // Set before any other work, so a call arriving during the pause, the route's pop callback or
    // the destructor returns at once.
    isStopped_ = true;
    QPointer<VideoPlayerProvider> player = player_;
    QPointer<PlayerInterfaceProvider> ui = playerInterface_;
    QPointer<DubsProvider> dubs = dubs_;
    QPointer<CastProvider> cast = cast_;
    // A failing pause must not prevent the release of the holders below.
    try {
        if (player)
            player->pause(false, true);
    } catch (...) {
    }
    // The holders are released after the shutdown whether it succeeded or not; they outlive the
    // page while it runs (their parent is cleared so the page's destruction does not take them).
    for (QObject* o : {static_cast<QObject*>(player.data()), static_cast<QObject*>(ui.data()),
                       static_cast<QObject*>(dubs.data()), static_cast<QObject*>(cast.data())}) {
        if (o)
            o->setParent(nullptr);
    }
    // Captures only guarded pointers and nothing of the page, which may be gone when this runs.
    // Each is tested because a holder could also have been deleted during the wait.
    auto finish = [player, ui, dubs, cast] {
        if (player) {
            player->dispose();
            player->deleteLater();
        }
        if (ui) {
            ui->dispose();
            ui->deleteLater();
        }
        if (dubs)
            dubs->deleteLater();
        if (cast) {
            cast->dispose();
            cast->deleteLater();
        }
    };
    // The lambda has no captures, since its closure dies at the end of this statement; what it
    // needs is passed as parameters, which live in the coroutine's frame. Catching the error is
    // what guarantees that finish is reached.
    spawn([](QPointer<VideoPlayerProvider> player, std::function<void()> finish) -> QCoro::Task<void> {
        std::exception_ptr error;
        try {
            if (player)
                co_await player->disposePlayers(false);
        } catch (...) {
            error = std::current_exception();
        }
        finish();
        // Shutdown errors are not the page's to report.
        (void)error;
    }(player, finish));
}
