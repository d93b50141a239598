#include "anime_description_page/screens/anime_description_page.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "anime_description_page/models/last_watched_anime.h"
#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/dubs_provider_scope.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/screens/title_page_scope.h"
#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/description_placeholder.h"
#include "anime_description_page/widgets/description_sections.h"
#include "anime_description_page/widgets/dubs_tab.h"
#include "anime_description_page/widgets/related_sections.h"
#include "anime_description_page/widgets/status_controls.h"
#include "anime_description_page/widgets/suggest_dialog.h"
#include "anime_description_page/services/title_page_services.h"
#include "anime_description_page/widgets/title_tabs.h"
#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/scroll_offset_hold.h"
#include "components/app_back_button.h"
#include "components/authorized.h"
#include "navigation/nav_route.h"
#include "navigation/screen_registry.h"
#include "navigation/screen_spec.h"
#include "utils/async.h"
#include "utils/desktop/desktop_fullscreen_service.h"
#include "utils/size_extensions.h"

namespace anime_description_page_detail {

QCoro::Task<AnimeEpisodePtr> startDubs(QPointer<DubsProvider> dubs, AnimePtr anime)
{
    if (!dubs)
        co_return AnimeEpisodePtr();
    AnimeEpisodePtr episode = co_await dubs->init(anime);
    co_return episode;
}

} // namespace anime_description_page_detail

using namespace anime_description_page_detail;

AnimeDescriptionPage::AnimeDescriptionPage(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs))
{
    setObjectName(QStringLiteral("animeDescriptionPage"));
    monotonic_.start();
    TitlePageHosts& hosts = TitlePageHosts::instance();
    desktop_ = hosts.desktop;
    dial_ = new StatusDialFlag(this);

    // 1. The F5 handler for the page's life.
    qApp->installEventFilter(this);
    // 2. First after-first-frame task.
    QPointer<AnimeDescriptionPage> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->firstFrame();
    });
    // 3.–5. Player interface, dubs, video player; presence and media key listeners.
    playerInterface_ = new PlayerInterfaceProvider(this);
    dubs_ = new DubsProvider(inputs_.animeId, dubsPlayerInterfaceHooks(playerInterface_), inputs_.lastWatched, this);
    // The title holder: the card's holder, or a new one over the placeholder record.
    holder_ = inputs_.holder ? inputs_.holder : std::make_shared<AnimeProvider>(Anime::forDescription(inputs_.animeId));
    player_ = hosts.videoPlayer(dubs_, playerInterface_, holder_.get(), this);
    playerInterface_->setVideoPlayerProvider(player_->engineState());
    if (VideoPlayerProvider* engine = player_->engineState()) {
        // The player closes the page's floating overlay through the desktop hooks.
        QPointer<TitleDesktopHooks> desktop = desktop_;
        engine->closeFloatingPlayer = [desktop] {
            if (desktop && desktop->isPipShown())
                desktop->closePip();
        };
    }
    playerInterface_->setDubsProvider(dubs_);
    connect(dubs_, &ChangeNotifier::changed, this, &AnimeDescriptionPage::syncDiscordActivity);
    connect(player_, &ChangeNotifier::changed, this, &AnimeDescriptionPage::syncDiscordActivity);
    connect(dubs_, &ChangeNotifier::changed, this, &AnimeDescriptionPage::syncDesktopMediaControls);
    connect(player_, &ChangeNotifier::changed, this, &AnimeDescriptionPage::syncDesktopMediaControls);
    connect(player_, &ChangeNotifier::changed, this, &AnimeDescriptionPage::syncFullWindow);
    connect(dubs_, &ChangeNotifier::changed, this, &AnimeDescriptionPage::syncFullWindow);
    // 7. Tabs: the player tab when continuing from the watch history.
    tabs_ = new TabController(TitleTabs::kCount,
                              inputs_.lastWatched ? TitleTabs::kPlayerTab : TitleTabs::kDescriptionTab, this);
    connect(tabs_, &TabController::indexChanged, this, &AnimeDescriptionPage::onTabChanged);
    // The page's scroll controller; a comment is revealed above a small margin at the bottom.
    scroll_ = new SmoothAutoScrollController(
        [](const QRectF& viewport) { return viewport.adjusted(0, 0, 0, -kScrollBottomBoundary); }, this);
    scrollHold_ = new ScrollOffsetHold(scroll_, this);
    // The web player's claim on full screen (its own button) makes the window full screen before
    // its state says so: the offset is taken while the page still has its own size, and given back
    // once the window has it again. The in-app full-screen player covers the page with a route of
    // its own, and a covered page is not built again: it keeps its offset without a hold (a hold
    // left behind would pull the page back to that offset at a later resize).
    connect(&DesktopFullscreenService::changes(), &DesktopFullscreenService::playerSessionChanged, this,
            [this](bool open) {
                if (open && !isInAppPlayer())
                    scrollHold_->hold();
                else if (!fullWindow_)
                    scrollHold_->setCovered(false);
            });
    // 8. Comments.
    comments_ = hosts.comments(inputs_.animeId, player_, this);
    comments_->setTabController(tabs_);
    // 11. Second after-first-frame task: the description load.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->secondFrame();
    });

    // Scopes for the subtree.
    AnimeProviderScope::attach(this, holder_);
    DubsProviderScope::attach(this, dubs_);
    new TitlePageScope(this, context(), dial_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_);
    connect(holder_.get(), &ChangeNotifier::changed, this, &AnimeDescriptionPage::rebuild);
    if (desktop_)
        connect(desktop_, &TitleDesktopHooks::miniPlayerChanged, this, &AnimeDescriptionPage::rebuild);
    rebuild();
}

AnimeDescriptionPage::~AnimeDescriptionPage()
{
    if (popRoute_)
        popRoute_->removePopScope(popScopeId_);
    // 1. F5 handler, mini player.
    qApp->removeEventFilter(this);
    if (desktop_) {
        disconnect(desktop_, nullptr, this, nullptr);
        desktop_->exitMiniPlayer();
        // 2. Full screen, not awaited.
        desktop_->exitPlayerFullscreen();
        // 3. Media session.
        if (mediaSession_)
            desktop_->releaseMediaSession(mediaSession_);
        mediaSession_ = 0;
        // 5. Advert.
        if (desktop_->isRequiredDescriptionCountReached())
            desktop_->showLoadedAdvert();
        // 6. The overlay this page may have opened.
        if (desktop_->isPipShown())
            desktop_->closePip();
    }
    if (holder_)
        disconnect(holder_.get(), nullptr, this, nullptr);
    // 7. Holders, in order; an error ends the block.
    try {
        if (dubs_)
            disconnect(dubs_, nullptr, this, nullptr);
        if (player_)
            disconnect(player_, nullptr, this, nullptr);
        if (comments_)
            comments_->dispose();
        // The dub state has nothing to release but itself; it goes after the player, whose
        // disposal still reads the current episode from it.
        if (player_)
            player_->dispose();
        if (playerInterface_)
            playerInterface_->dispose();
        delete dubs_.data();
        delete tabs_;
        tabs_ = nullptr;
    } catch (const std::exception& e) {
        qDebug() << "title page dispose:" << e.what();
    }
    // 8. Cast.
    try {
        if (cast_)
            cast_->dispose();
    } catch (...) {
    }
    // The widgets go before the holders they watch.
    delete fullWindow_.data();
    delete stack_;
    stack_ = nullptr;
    delete scroll_;
    scroll_ = nullptr;
}

TitlePageContext AnimeDescriptionPage::context() const
{
    TitlePageContext c;
    c.anime = holder_.get();
    c.dubs = dubs_;
    c.playerInterface = playerInterface_;
    c.player = player_;
    c.comments = comments_;
    c.cast = cast_;
    c.tabs = tabs_;
    c.scroll = scroll_;
    c.page = const_cast<AnimeDescriptionPage*>(this);
    return c;
}

int AnimeDescriptionPage::sizeClass() const
{
    const qreal w = window() ? window()->width() : width();
    return SizeExtensions::isSm(w) ? 0 : SizeExtensions::isMd(w) ? 1 : 2;
}

QString AnimeDescriptionPage::applicationTitle() const
{
    if (holder_->isLoading)
        return QStringLiteral("V E L M O R A");
    return QStringLiteral("V E L M O R A - ") + holder_->anime->getName();
}

void AnimeDescriptionPage::applyApplicationTitle()
{
    const QString title = applicationTitle();
    setWindowTitle(title);
    if (QWidget* w = window(); w && w != this && isVisible())
        w->setWindowTitle(title);
}

void AnimeDescriptionPage::firstFrame()
{
    if (!desktop_)
        return;
    desktop_->ensureMiniPlayer();
    rebuild();
}

void AnimeDescriptionPage::secondFrame()
{
    spawn(loadDescription());
}

QCoro::Task<void> AnimeDescriptionPage::loadDescription()
{
    QPointer<AnimeDescriptionPage> self = this;
    QPointer<DubsProvider> dubs = dubs_;
    QPointer<TitleVideoPlayer> player = player_;
    AnimeProvider::DubStart dubStart = [dubs](AnimePtr anime) { return startDubs(dubs, std::move(anime)); };
    AnimeProvider::PlayerStart playerStart = [player] {
        if (player)
            player->initializeController();
    };
    AnimeProviderPtr holder = holder_;
    co_await holder->fetchDescription(dubStart, playerStart);
    if (!self || holder->isNotFound)
        co_return;
    if (comments_) {
        comments_->firstLoadComments(inputs_.commentId, inputs_.replyId);
        comments_->initFirebaseCommentListener();
    }
    syncDiscordActivity();
    if (inputs_.commentId)
        tabs_->animateTo(TitleTabs::kCommentsTab, kCommentsTabMs);
}

void AnimeDescriptionPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A page covered by another route (the full-screen player, a profile opened from a comment)
    // is built again for a new size class only when it shows: the window going full screen and
    // back under the player leaves it as it was, in place, with its scroll offset.
    if (sizeClass() != builtSizeClass_ && isVisible())
        rebuild();
    if (fullWindow_)
        fullWindow_->setGeometry(rect());
}

void AnimeDescriptionPage::rebuild()
{
    if (!stack_)
        return;
    applyApplicationTitle();
    Content next;
    if (holder_->isNotFound)
        next = Content::notFound;
    else if (holder_->isLoaded && !holder_->isLoading)
        next = desktop_ && desktop_->isMiniPlayerActive() ? Content::miniPlayer : Content::loaded;
    else
        next = Content::placeholder;
    // A loaded page keeps its widgets on holder changes (sections watch the holder themselves).
    if (current_ && next == content_ && sizeClass() == builtSizeClass_
        && (next != Content::placeholder || holder_->isLoading == bool(current_->property("loading").toBool())))
        return;
    builtSizeClass_ = sizeClass();
    content_ = next;
    if (current_) {
        stack_->removeWidget(current_);
        current_->deleteLater();
    }
    layout_ = nullptr;
    dubsTab_ = nullptr;
    switch (next) {
    case Content::notFound: {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("notFoundPage"));
        auto* col = new QVBoxLayout(page);
        auto* bar = new QHBoxLayout;
        bar->addWidget(new AppBackButton(page));
        bar->addStretch(1);
        col->addLayout(bar);
        col->addStretch(1);
        auto* text = new QLabel(QString::fromUtf8(kNotFoundText), page);
        text->setObjectName(QStringLiteral("resourceNotFoundBanner"));
        text->setAlignment(Qt::AlignCenter);
        col->addWidget(text);
        col->addStretch(2);
        current_ = page;
        break;
    }
    case Content::placeholder:
        current_ = new AnimeDescriptionPagePlaceholder(holder_->anime, tabs_, context(), this);
        current_->setProperty("loading", holder_->isLoading);
        break;
    case Content::miniPlayer:
        current_ = TitlePageHosts::instance().desktopMiniPlayer(context());
        break;
    case Content::loaded:
        current_ = buildLoaded();
        break;
    }
    stack_->addWidget(current_);
    stack_->setCurrentWidget(current_);
    syncFullWindow();
    emit contentChanged();
}

QWidget* AnimeDescriptionPage::buildLoaded()
{
    TitlePageHosts& hosts = TitlePageHosts::instance();
    const AnimePtr a = holder_->anime;
    if (!cast_ && player_->engineState()) {
        cast_ = new CastProvider(player_->engineState(), this);
        CastProviderScope::attach(this, cast_);
    }
    const TitlePageContext page = context();
    QString background = a->fullScreenshotLink.value_or(QString());
    if (background.isEmpty())
        background = a->fullImageLink.value_or(QString());
    if (background.isEmpty())
        background = a->imageWorldArt.value_or(QString());

    DescriptionLayoutParts parts;
    parts.sections << new DescriptionAppBar;
    parts.sections << new DescriptionAnimeInfo(a, dial_);
    parts.sections << new DescriptionPlayButton(tabs_);
    parts.sections << new GenresRow(a->genres, this);
    playerSection_ = nullptr;
    if (sizeClass() != 0) {
        playerSection_ = hosts.playerSection(page);
        playerSection_->setObjectName(QStringLiteral("playerSection"));
        playerSection_->setMinimumHeight(360);
        parts.sections << playerSection_;
    }
    parts.sections << new Screenshots(a->screenshots);
    parts.sections << new CommentsButton(a, tabs_, this);
    auto* statusCard = new AnimeStatusCard(a);
    statusCard->setProperty(kSideSectionProperty, true);
    parts.sections << statusCard;
    parts.sections << new SimilarAnimeSection(holder_);
    parts.sections << new RelatedAnimeSection(a->related, a->animeId, this);
    if (sizeClass() == 0)
        parts.sections << new DescriptionMangaSection(a, this);
    parts.sections << new DescriptionTextSection(a);
    if (QWidget* add = hosts.addCommentCard(page, true))
        parts.sections << add;
    if (QWidget* list = hosts.commentsList(page)) {
        list->setProperty(kCommentsListProperty, true);
        parts.sections << list;
    }
    parts.backgroundLink = background;
    parts.tabs = tabs_;
    parts.scrollController = scroll_;
    dubsTab_ = new DubsTab(page);
    parts.playerTab = dubsTab_;
    parts.commentsTab = hosts.commentsTab(page);
    if (Authorized::session().signedIn())
        parts.floatingButton = new AnimeStatusSpeedDial(tabs_, dial_);
    auto* host = new QWidget;
    auto* col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    host->setParent(this);
    layout_ = new ResponsiveDescriptionLayout(parts, host);
    col->addWidget(layout_);
    connect(layout_, &ResponsiveDescriptionLayout::scrolled, this, [this] {
        ScrollPosition* position = scroll_ ? scroll_->position() : nullptr;
        if (!position)
            return;
        if (!holder_->isDescriptionTextShown && position->pixels() >= position->maxScrollExtent() + kRevealOverscroll)
            holder_->showDescriptionText();
        handleInlinePlayerPip();
    });
    return host;
}

void AnimeDescriptionPage::syncFullWindow()
{
    // The web player's full-window mode: its section over the whole page while the player asks
    // for it, following the page's size; gone when it stops asking or the page is not loaded.
    const bool wanted = content_ == Content::loaded && player_ && player_->isWebFullscreenActive() && !isInAppPlayer();
    if (!wanted) {
        if (fullWindow_) {
            fullWindow_->hide();
            fullWindow_->deleteLater();
            // The window leaves full screen after this; the description gets its offset back as
            // it lays out (or is built again) at its own size.
            scrollHold_->setCovered(false);
        }
        fullWindow_ = nullptr;
        return;
    }
    if (!fullWindow_) {
        // The window goes full screen under the cover: the description column lays out against
        // the monitor (another size class rebuilds it from the top) and must not lose its place.
        scrollHold_->hold();
        fullWindow_ = TitlePageHosts::instance().fullWindowPlayer(context());
        fullWindow_->setObjectName(QStringLiteral("fullWindowPlayer"));
        fullWindow_->setParent(this);
    }
    fullWindow_->setGeometry(rect());
    fullWindow_->show();
    fullWindow_->raise();
}

bool AnimeDescriptionPage::isInAppPlayer() const
{
    // The web player never goes into the overlay.
    return dubs_ && isInAppPlayerType(dubs_->playerType);
}

bool AnimeDescriptionPage::isPlayerSectionVisible() const
{
    if (!playerSection_ || !playerSection_->isVisible() || playerSection_->size().isEmpty())
        return true;
    const QPoint top = playerSection_->mapTo(window(), QPoint(0, 0));
    const int bottom = top.y() + playerSection_->height();
    return top.y() < window()->height() - kPipMargin && bottom > kPipMargin;
}

void AnimeDescriptionPage::handleInlinePlayerPip()
{
    if (sizeClass() == 0 || !isInAppPlayer() || !desktop_)
        return;
    if (isPlayerSectionVisible()) {
        if (desktop_->isPipShown())
            desktop_->closePip();
        return;
    }
    if (player_->isPlaying() && !desktop_->isPipShown() && !player_->isNativePipActive()) {
        openPip();
        player_->play();
    }
}

void AnimeDescriptionPage::openPip()
{
    if (!desktop_)
        return;
    QWidget* view = TitlePageHosts::instance().pipPlayerView(context());
    if (!view)
        return;
    view->setObjectName(QStringLiteral("video-player-hero"));
    desktop_->openPip(view);
}

void AnimeDescriptionPage::onTabChanged()
{
    if (sizeClass() != 0 || !desktop_ || !tabs_)
        return;
    if (tabs_->index() == TitleTabs::kPlayerTab) {
        if (desktop_->isPipShown())
            desktop_->closePip();
        return;
    }
    if (player_->isNativePipActive())
        player_->exitPip();
    if (player_->isPlaying() && !desktop_->isPipShown() && isInAppPlayer()) {
        openPip();
        player_->play();
        if (playerInterface_)
            playerInterface_->togglePlayerInterface();
    }
}

void AnimeDescriptionPage::syncDesktopMediaControls()
{
    if (!desktop_ || !dubs_ || !player_)
        return;
    if (!isInAppPlayer()) {
        if (mediaSession_)
            desktop_->releaseMediaSession(mediaSession_);
        mediaSession_ = 0;
        return;
    }
    if (player_->hasStarted())
        mediaArmed_ = true;
    if (!mediaArmed_)
        return;
    if (!mediaSession_) {
        QPointer<AnimeDescriptionPage> self = this;
        mediaSession_ = desktop_->acquireMediaSession([self] {
            if (self)
                self->handleDesktopPlayPauseRequest();
        });
    }
    std::optional<QString> title;
    if (holder_->isLoaded)
        title = holder_->anime->getName();
    QStringList parts;
    if (dubs_->currentEpisode)
        parts << QString::number(dubs_->currentEpisode->number) + QStringLiteral(" серия");
    if (dubs_->currentStudio && !dubs_->currentStudio->studioName.isEmpty())
        parts << dubs_->currentStudio->studioName;
    std::optional<QString> subtitle;
    if (!parts.isEmpty())
        subtitle = parts.join(QStringLiteral(" · "));
    desktop_->updatePlayback(mediaSession_, player_->isPlaying(), title, subtitle);
}

void AnimeDescriptionPage::handleDesktopPlayPauseRequest()
{
    if (!player_ || !isInAppPlayer() || !player_->isInitialized())
        return;
    if (player_->isAdvertShown() && !player_->isAdvertFromFullscreen())
        return;
    player_->togglePlayPause();
}

void AnimeDescriptionPage::syncDiscordActivity()
{
    if (!desktop_ || holder_->isLoading || !holder_->isLoaded || holder_->isNotFound || !dubs_ || !player_)
        return;
    std::optional<QString> studio;
    if (dubs_->currentStudio)
        studio = dubs_->currentStudio->studioName;
    std::optional<int> episode;
    if (player_->hasStarted() && dubs_->currentEpisode)
        episode = int(dubs_->currentEpisode->number);
    desktop_->showAnime(holder_->anime->getName(), studio, episode, dubs_->trailer.has_value());
}

bool AnimeDescriptionPage::handleCommentsRefreshKey(int key, bool keyDown)
{
    if (key != Qt::Key_F5 || !keyDown)
        return false;
    // Only while this page is the current route: not behind a dialog, not hidden.
    if (!isVisible() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    if (NavRoute* route = NavRoute::of(this); route && !route->isCurrent())
        return false;
    const qint64 now = now_ ? now_() : monotonic_.elapsed();
    if (!lastF5_ || now - *lastF5_ >= kF5ThrottleMs) {
        lastF5_ = now;
        if (comments_)
            comments_->refresh();
    }
    return true;
}

bool AnimeDescriptionPage::handleBack()
{
    if (dubsTab_)
        return dubsTab_->handleBack();
    return true;
}

bool AnimeDescriptionPage::backMayClose() const
{
    return !dubsTab_ || dubsTab_->mayClose();
}

void AnimeDescriptionPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (sizeClass() != builtSizeClass_)
        rebuild();
    registerPopScope();
    applyApplicationTitle();
}

void AnimeDescriptionPage::registerPopScope()
{
    NavRoute* route = NavRoute::of(this);
    if (route == popRoute_)
        return;
    if (popRoute_)
        popRoute_->removePopScope(popScopeId_);
    popRoute_ = route;
    if (!route)
        return;
    // Every back request that reaches the route runs the player tab's back sequence; the route
    // closes only when the sequence allowed it (asked first, before pausing changes the answer).
    QPointer<AnimeDescriptionPage> self = this;
    popScopeId_ = route->addPopScope([self] { return !self || self->backMayClose(); },
                                     [self](bool) {
                                         if (self)
                                             self->handleBack();
                                     });
}

bool AnimeDescriptionPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* w = static_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_F5 && w->window() == window() && !key->isAutoRepeat())
            return handleCommentsRefreshKey(key->key(), true);
    }
    return QWidget::eventFilter(watched, event);
}

void registerTitleScreens()
{
    TitlePageServices::setSuggestDialogOpener([](qint64 animeId) { openSuggestDialog(animeId); });
    ScreenRegistry::setBuilder(RouteScreen::AnimeDescriptionPage, [](const ScreenSpec& spec, QWidget*) -> QWidget* {
        AnimeDescriptionPage::Inputs in;
        in.animeId = spec.id.value_or(0);
        in.commentId = spec.commentId;
        in.replyId = spec.replyId;
        if (spec.arguments.canConvert<AnimeProviderPtr>())
            in.holder = spec.arguments.value<AnimeProviderPtr>();
        if (spec.arguments.canConvert<std::shared_ptr<LastWatchedAnime>>())
            in.lastWatched = spec.arguments.value<std::shared_ptr<LastWatchedAnime>>();
        else if (spec.arguments.canConvert<LastWatchedAnime>())
            in.lastWatched = std::make_shared<LastWatchedAnime>(spec.arguments.value<LastWatchedAnime>());
        if (in.holder && in.holder->anime->animeId != in.animeId && in.animeId != 0)
            in.holder.reset(); // a holder of another title is not used
        return new AnimeDescriptionPage(in);
    });
}
