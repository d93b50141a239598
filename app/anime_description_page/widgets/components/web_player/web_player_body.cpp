/*
 * Shows one web page per video player in whichever body is on screen. WebPlayerBody::refresh is
 * the hub: each change of the player, dubs, interface state or session leads there, and it finds
 * the session, has it create the view, borrows the view and sets the layers. In the other
 * direction, page messages pass the bridge and onBridgeMessage on their way to the player, whose
 * change signal brings control back to refresh. The session is a child of the player and outlives
 * the bodies, so a body must hand the view back before it dies.
 */
#include "anime_description_page/widgets/components/web_player/web_player_body.h"

#include <QDebug>
#include <QEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/services/title_page_services.h"
#include "anime_description_page/widgets/components/web_player/web_player_allow_list.h"
#include "anime_description_page/widgets/components/web_player/web_player_settings_button.h"
#include "anime_description_page/widgets/player/broken_episode_widget.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "anime_description_page/widgets/title_theme_roles.h"
#include "components/icons/app_icon.h"
#include "components/icons/app_icons.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"
#include "utils/desktop/desktop_fullscreen_service.h"
#include "utils/desktop/windows_web_view_environment_service.h"
#include "utils/my_theme.h"
#include "web/web_engine.h"
#include "web/web_engine_loader.h"

namespace web_player_body_detail {

// Both callers test this before openExternal, so addresses with other schemes, such as "mailto:"
// or "file:", are never handed to the system from here.
bool isHttp(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Waits for the end of the next frame.
QCoro::Task<void> nextFrame()
{
    // 16 ms is about one frame at 60 Hz; this is a timed pause and not tied to real painting.
    co_await sleepFor(16);
}

} // namespace web_player_body_detail

namespace wpb_d = web_player_body_detail;

// ---- WebPlayerSession ---------------------------------------------------------------------------

QString WebPlayerSession::bridgeScript()
{
    // Runs apart from the page's own scripts, once per document of the main frame.
    return QStringLiteral(
        "(function () {\n"
        "  if (window.__velmoraBridge) return;\n"
        "  window.__velmoraBridge = true;\n"
        "  var handler = null, early = [];\n"
        "  window.addEventListener('message', function (event) {\n"
        "    if (handler) handler.post(String(event.origin), event.data);\n"
        "    else if (early.length < 64) early.push([String(event.origin), event.data]);\n"
        "  });\n"
        "  new QWebChannel(qt.webChannelTransport, function (channel) {\n"
        "    handler = channel.objects.%1;\n"
        "    early.forEach(function (m) { handler.post(m[0], m[1]); });\n"
        "    early = [];\n"
        "  });\n"
        "})();\n")
        .arg(QLatin1String(kHandlerName));
}

// Does nothing when the button is absent, so it can be run again and again during one load.
QString WebPlayerSession::shareButtonScript()
{
    return QStringLiteral(
        "(function () { var b = document.querySelector('body > div.main-box > div.share_button');"
        " if (b && b.parentNode) b.parentNode.removeChild(b); })();");
}

WebPlayerSession* WebPlayerSession::of(VideoPlayerProvider* player)
{
    if (!player)
        return nullptr;
    // The session is found among the player's direct children, which is what keeps it to one per
    // player; giving it another parent would make the next call create a second one.
    if (auto* known = player->findChild<WebPlayerSession*>(QString(), Qt::FindDirectChildrenOnly))
        return known;
    return new WebPlayerSession(player);
}

WebPlayerSession::WebPlayerSession(VideoPlayerProvider* player) : ChangeNotifier(player), player_(player)
{
    player->webViewController = this;
}

WebPlayerSession::~WebPlayerSession()
{
    // Cleared only while it still points here, so a controller installed later is left alone.
    if (player_ && player_->webViewController == this)
        player_->webViewController = nullptr;
    // A view widget parked here is deleted along with its parent.
    parking_.reset();
    // A load still waiting ends here: nothing could end it any more. Its caller touches no session.
    endLoadWaits(false);
}

// The list is swapped for an empty one before the loop, so code that resumes and calls load again
// adds to a fresh list and not to the one being walked. With resumeLater the waiting code
// continues only after the caller has returned, which the load callback needs because the web view
// is still running it.
void WebPlayerSession::endLoadWaits(bool resumeLater)
{
    for (Completer<void>& wait : std::exchange(loadWaits_, {})) {
        if (resumeLater)
            wait.completeThenResumeLater();
        else
            wait.complete();
    }
}

QWidget* WebPlayerSession::viewWidget() const
{
    return view_ ? view_->widget() : nullptr;
}

// Creates the view on the first call that finds an engine; once it exists, further calls return at
// once and their address is ignored. Without an engine noEngine_ is set, which loadFailed reports,
// and the next call tries again.
void WebPlayerSession::ensureView(const QUrl& initial)
{
    if (view_)
        return;
    WebEngine* engine = WebEngineLoader::engine();
    noEngine_ = !engine;
    if (!engine)
        return;
    // A parentless widget that is never shown: it holds the view whenever no body does, so the
    // page lives on between bodies.
    parking_ = std::make_unique<QWidget>();
    parking_->setObjectName(QStringLiteral("webPlayerParking"));
    WebEngine::ViewOptions options;
    options.sharedProfile = WindowsWebViewEnvironmentService::isInitialized();
    options.profileName = QString::fromLatin1(kProfileName);
    options.userAgent = QString::fromLatin1(kUserAgent);
    options.mediaPage = true;
    // The script looks its handler up in channel.objects under this same name; if the two
    // differed, no message would arrive.
    options.bridgeName = QString::fromLatin1(kHandlerName);
    options.bridgeScript = bridgeScript();
    // The callbacks hold the session weakly, as the view may call them after the session is gone.
    QPointer<WebPlayerSession> self = this;
    WebView::Callbacks cb;
    cb.acceptFrameNavigation = [self](const WebView::Navigation& n) {
        return !self || self->acceptNavigation(n.url, n.isMainFrame, n.userInitiated);
    };
    // Runs on each progress step because the button can enter the document at any point of the
    // load; waiting for the end would leave it visible until then.
    cb.loadProgress = [self](int) {
        if (self && self->view_)
            self->view_->runScript(shareButtonScript());
    };
    cb.loadFinished = [self](bool ok) {
        if (!self || !self->view_)
            return;
        // The result is stored and the loading flag lowered before the listeners are told and the
        // waits ended, so both see the final state. The session is tested again after
        // notifyListeners because a listener could have deleted it.
        self->loadFailed_ = !ok;
        if (ok) {
            self->view_->runScript(shareButtonScript());
        }
        if (self->player_ && !self->player_->isDisposed) {
            self->player_->setIsWebPlayerLoading(false);
            self->player_->notifyListeners();
        }
        self->notifyListeners();
        if (self)
            self->endLoadWaits(true); // the waiting code goes on after this callback has returned
    };
    cb.newWindowRequested = [self](const QUrl& url, bool userInitiated) {
        if (self)
            self->onNewWindow(url, userInitiated);
    };
    cb.fullScreenRequested = [self](bool on) {
        if (self)
            self->onFullScreenRequested(on);
    };
    cb.bridgeMessage = [self](const QString& origin, const QVariant& data) {
        if (self)
            self->onBridgeMessage(origin, data);
    };
    view_ = engine->createView(parking_.get(), options, std::move(cb));
    view_->setTransparentBackground();
    view_->widget()->setObjectName(QStringLiteral("webPlayerView"));
    // A load asked for before the view existed wins over the initial address.
    QUrl first = initial;
    if (player_)
        if (const auto pending = player_->consumePendingWrapperUrl())
            first = QUrl(*pending);
    // Without a valid address the view stays blank and lastUrl_ empty, in which case retry does
    // nothing until load has been given one.
    if (first.isValid() && !first.isEmpty()) {
        lastUrl_ = first;
        view_->load(first);
    }
}

void WebPlayerSession::attach(QWidget* host)
{
    QWidget* w = viewWidget();
    if (!w || !host || w->parentWidget() == host)
        return;
    // setParent hides a widget in Qt, so the show call after it is needed for the page to appear.
    w->setParent(host);
    w->show();
}

// Acts only for the host that holds the view now. A body hidden or destroyed after another has
// taken the view therefore can't pull it away.
void WebPlayerSession::detach(QWidget* host)
{
    QWidget* w = viewWidget();
    if (!w || w->parentWidget() != host || !parking_)
        return;
    w->hide();
    w->setParent(parking_.get());
    // A body still on screen takes the view once the one that let it go is done.
    QPointer<WebPlayerSession> self = this;
    // Notifying at once would run refresh in other bodies while this one is still inside its hide
    // event or destructor.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->notifyListeners();
    });
}

bool WebPlayerSession::isAttachedTo(const QWidget* host) const
{
    QWidget* w = viewWidget();
    return w && host && w->parentWidget() == host;
}

// Repeats the last address and raises the loading flag, so the listeners swap the retry control
// for the dots. With no view or no address there is nothing to repeat.
void WebPlayerSession::retry()
{
    if (!view_ || lastUrl_.isEmpty())
        return;
    loadFailed_ = false;
    if (player_ && !player_->isDisposed)
        player_->setIsWebPlayerLoading(true);
    view_->load(lastUrl_);
    notifyListeners();
}

QCoro::Task<void> WebPlayerSession::load(QUrl url)
{
    // Stored before the view is checked, so lastUrl names the requested page even if there is no
    // view to load it.
    lastUrl_ = url;
    loadFailed_ = false;
    if (!view_)
        co_return;
    Completer<void> ended;
    // Listed before the load starts, so a load that ends at once still finds its wait. When a load
    // ends it releases each wait in the list, including those of earlier calls that it replaced;
    // after 20,000 ms the caller goes on regardless.
    loadWaits_.push_back(ended);
    view_->load(url);
    co_await withTimeout(ended.future(), kLoadWaitMs);
}

QCoro::Task<void> WebPlayerSession::runScript(QString script)
{
    if (view_)
        view_->runScript(script);
    co_return;
}

QCoro::Task<void> WebPlayerSession::reload()
{
    if (view_)
        view_->reload();
    co_return;
}

void WebPlayerSession::onBridgeMessage(const QString& origin, const QVariant& data)
{
    // Only the wrapper page and the players it embeds speak to the app; forged frames are dropped.
    if (!WebPlayerAllowList::isAllowedOrigin(origin)) {
        ++dropped_;
        qDebug().noquote() << "Web player message dropped: origin not allowed";
        return;
    }
    // The bridge passes on whatever the page posted, so the shape is checked as well as the
    // sender: a plain string, or a map whose "key" is a number, is ignored without raising the
    // dropped count.
    if (data.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap message = data.toMap();
    if (message.value(QStringLiteral("key")).typeId() != QMetaType::QString)
        return;
    if (player_ && !player_->isDisposed)
        player_->handleWebPlayerMessage(message);
}

// Returning false cancels the navigation. A clicked http link to another site is cancelled here
// and opened outside; a redirect to the same address, not started by the user, is cancelled with
// no further effect.
bool WebPlayerSession::acceptNavigation(const QUrl& url, bool isMainFrame, bool userInitiated)
{
    // Frames inside the page belong to the embedded player.
    if (!isMainFrame || url.isEmpty() || WebPlayerAllowList::isAllowed(url))
        return true;
    if (userInitiated && wpb_d::isHttp(url))
        TitlePageServices::instance().openExternal(url.toString());
    return false;
}

void WebPlayerSession::onNewWindow(const QUrl& url, bool userInitiated)
{
    // Nothing opens inside the app; a window the user asked for opens in the system browser.
    if (userInitiated && wpb_d::isHttp(url))
        TitlePageServices::instance().openExternal(url.toString());
}

// The flag is stored first so that exitPageFullScreen later knows whether the page has to be told.
// A floating player is closed before the window goes full screen.
void WebPlayerSession::onFullScreenRequested(bool on)
{
    pageFullScreen_ = on;
    if (!player_)
        return;
    if (on && player_->closeFloatingPlayer)
        player_->closeFloatingPlayer();
    spawn(WebPlayerBody::setDesktopFullscreen(player_, on));
}

void WebPlayerSession::exitPageFullScreen()
{
    if (pageFullScreen_ && view_) {
        // Lowered before the call, since leaving can report back through onFullScreenRequested; a
        // second pass then finds nothing to leave.
        pageFullScreen_ = false;
        view_->exitFullScreen();
    }
}

// ---- WebPlayerBody ------------------------------------------------------------------------------

QCoro::Task<void> WebPlayerBody::toggleDesktopFullscreen(QPointer<VideoPlayerProvider> player)
{
    if (!player)
        co_return;
    co_await setDesktopFullscreen(player, !player->isFullscreen());
}

QCoro::Task<void> WebPlayerBody::setDesktopFullscreen(QPointer<VideoPlayerProvider> player, bool on)
{
    if (!player)
        co_return;
    // Creates the session if the player has none yet. Player and session are both held weakly,
    // because either can be deleted while the coroutine is suspended.
    WebPlayerSession* session = WebPlayerSession::of(player);
    QPointer<WebPlayerSession> guard = session;
    if (on) {
        // Both flags must be set to skip: if only one is, the window is asked to enter again and
        // the state is brought back into line.
        if (player->isWebFullscreenActive() && player->isFullscreen())
            co_return;
        co_await DesktopFullscreenService::enterPlayerFullscreen();
        // The player may have been disposed during the wait; its flags and the navigation bar are
        // then left as they are.
        if (!player || player->isDisposed)
            co_return;
        player->setIsFullscreen(true);
        player->setIsWebFullscreenReturning(false);
        player->setIsWebFullscreenActive(true);
        GlobalNavigator::instance().setShowSideNavBar(false);
        co_return;
    }
    // leaving_ blocks a second exit while one is running. The page's own exit can request full
    // screen off again, which would otherwise start the whole sequence anew.
    if (!guard || guard->leaving_ || (!player->isWebFullscreenActive() && !player->isFullscreen()))
        co_return;
    guard->leaving_ = true;
    // Leaving from the app while the page holds its own full screen: the page leaves it too.
    guard->exitPageFullScreen();
    // The returning flag rises before the full-screen flag falls, and the active flag stays up
    // until the window has left full screen. Returning then lasts one pause longer, so at each
    // step of the way back at least one flag tells that the change is not finished.
    player->setIsWebFullscreenReturning(true);
    player->setIsFullscreen(false);
    co_await DesktopFullscreenService::exitPlayerFullscreen();
    if (!player || player->isDisposed) {
        // This path must lower leaving_ as well, or the session would ignore each later request to
        // leave.
        if (guard)
            guard->leaving_ = false;
        co_return;
    }
    GlobalNavigator::instance().setShowSideNavBar(true);
    player->setIsWebFullscreenActive(false);
    co_await wpb_d::nextFrame();
    if (guard)
        guard->leaving_ = false;
    if (player && !player->isDisposed)
        player->setIsWebFullscreenReturning(false);
}

// Builds all layers once and hides those not yet due; refresh then only toggles them. Any of the
// holders may be null, so each is connected only if present, and the last call sets the first
// state.
WebPlayerBody::WebPlayerBody(PlayerPageHolders holders, QWidget* parent) : QWidget(parent), holders_(std::move(holders))
{
    setObjectName(QStringLiteral("webPlayerBody"));
    viewBox_ = new QWidget(this);
    viewBox_->setObjectName(QStringLiteral("webPlayerViewBox"));
    auto* boxLayout = new QVBoxLayout(viewBox_);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    dots_ = new PlayerBufferingAnimation(holders_.controls(), this);
    // The dots lie over the view, so clicks have to pass through them to the page.
    dots_->setAttribute(Qt::WA_TransparentForMouseEvents);

    dim_ = new QWidget(this);
    dim_->setObjectName(QStringLiteral("webPlayerDim"));
    dim_->setAttribute(Qt::WA_StyledBackground, true);
    // 0.3 × 255 is 76.5, rounded to 77: the style sheet reads this alpha on a scale of 0 to 255.
    dim_->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, %1);").arg(int(std::lround(kDimOpacity * 255))));
    dim_->installEventFilter(this);
    dim_->hide();

    retry_ = new QWidget(this);
    retry_->setObjectName(QStringLiteral("webPlayerRetry"));
    retry_->setCursor(Qt::PointingHandCursor);
    auto* retryColumn = new QVBoxLayout(retry_);
    retryColumn->setAlignment(Qt::AlignCenter);
    const MyTheme& theme = MyTheme::current();
    QColor iconColor = theme.foregroundColor;
    iconColor.setAlphaF(BrokenEpisodeWidget::kRetryOpacity);
    retryColumn->addWidget(new AppIcon(AppIcons::refreshRounded(), BrokenEpisodeWidget::kRetryIcon, iconColor, {}, retry_),
                           0, Qt::AlignHCenter);
    auto* retryText = new QLabel(QString::fromUtf8(BrokenEpisodeWidget::kErrorTitle), retry_);
    retryText->setTextFormat(Qt::PlainText);
    QPalette pal = retryText->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    retryText->setPalette(pal);
    retryColumn->addWidget(retryText, 0, Qt::AlignHCenter);
    retry_->installEventFilter(this);
    retry_->hide();

    settings_ = new WebPlayerSettingsButton(holders_, this);

    if (holders_.player)
        connect(holders_.player, &ChangeNotifier::changed, this, &WebPlayerBody::refresh);
    if (holders_.dubs)
        connect(holders_.dubs, &ChangeNotifier::changed, this, &WebPlayerBody::refresh);
    if (holders_.ui)
        connect(holders_.ui, &ChangeNotifier::changed, this, &WebPlayerBody::refresh);
    refresh();
}

WebPlayerBody::~WebPlayerBody()
{
    // Child widgets are deleted after this destructor body, so viewBox_ is still valid here.
    // Without the detach, the view would be deleted with it and the page lost.
    if (session_)
        session_->detach(viewBox_);
}

// isVisibleTo tells whether the layer would show if this body did, so the answer holds for a
// hidden body too; the next two methods work alike.
bool WebPlayerBody::showsDimLayer() const
{
    return dim_->isVisibleTo(this);
}

bool WebPlayerBody::showsLoading() const
{
    return dots_->isVisibleTo(this);
}

bool WebPlayerBody::showsRetry() const
{
    return retry_->isVisibleTo(this);
}

// Safe to call repeatedly: it derives the layers from the current state and repeats no one-time
// step. Without a player or a current episode it gives the view back and leaves only the painted
// backdrop.
void WebPlayerBody::refresh()
{
    VideoPlayerProvider* player = holders_.player;
    DubsProvider* dubs = holders_.dubs;
    const AnimeEpisodePtr episode = dubs ? dubs->currentEpisode : nullptr;
    if (!player || !episode) {
        // Only the backdrop.
        if (session_)
            session_->detach(viewBox_);
        viewBox_->hide();
        dots_->hide();
        dim_->hide();
        retry_->hide();
        settings_->hide();
        return;
    }
    // A new episode number shows the loading dots again until its page reports it is loaded.
    if (player->webPlayerEpisodeNumber != episode->number) {
        // Stored on the player before the timer starts, so another refresh, or another body of the
        // same player, does not queue it twice.
        player->webPlayerEpisodeNumber = episode->number;
        const qint64 number = episode->number;
        QPointer<VideoPlayerProvider> guard = player;
        // Runs on the next turn because refresh may itself have been called from the player's
        // change signal. The number is compared again: when episode 4 gives way to 5 before the
        // timer fires, the one for 4 does nothing.
        QTimer::singleShot(0, player, [guard, number] {
            if (guard && !guard->isDisposed && guard->webPlayerEpisodeNumber == number)
                guard->setIsWebPlayerLoading(true);
        });
    }
    if (!session_) {
        session_ = WebPlayerSession::of(player);
        // Connected only when the session is first taken; doing it on each refresh would multiply
        // the calls.
        connect(session_, &ChangeNotifier::changed, this, &WebPlayerBody::refresh);
    }
    // The address counts only until the view exists. Later episodes are not loaded from here, so a
    // refresh never restarts the page.
    if (const auto url = player->buildWrapperUrlForEpisode(*episode))
        session_->ensureView(QUrl(*url));
    else
        session_->ensureView(QUrl());
    // The one view goes to a body on screen: a hidden one (the inline player under the full-window
    // form, the player tab of a layout not shown) leaves it where it is.
    if (isVisible())
        session_->attach(viewBox_);
    if (QWidget* w = session_->viewWidget();
        w && session_->isAttachedTo(viewBox_) && viewBox_->layout()->indexOf(w) < 0)
        viewBox_->layout()->addWidget(w);
    viewBox_->show();
    const bool failed = session_->loadFailed();
    retry_->setVisible(failed);
    // A failure wins over loading, so the dots and the retry control never show together.
    const bool loading = player->isWebPlayerLoading() && !failed;
    dots_->setAlwaysDue(loading);
    dots_->setVisible(loading);
    dim_->setVisible(holders_.ui && holders_.ui->showPlayerSettings);
    settings_->show();
    place();
}

void WebPlayerBody::place()
{
    const QSize area = size();
    // The view at 16:9, as large as fits, in the middle.
    int w = area.width();
    int h = int(std::lround(w * 9.0 / 16.0));
    // In an area of 1000 × 500 the full width would need a height of 563, so the height becomes
    // 500 and the width 889, placed at x = 55 and y = 0.
    if (h > area.height()) {
        h = area.height();
        w = int(std::lround(h * 16.0 / 9.0));
    }
    viewBox_->setGeometry((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    const QSize dots = dots_->sizeHint();
    dots_->setGeometry((area.width() - dots.width()) / 2, (area.height() - dots.height()) / 2, dots.width(), dots.height());
    dim_->setGeometry(rect());
    retry_->setGeometry(viewBox_->geometry());
    // Front to back: settings button, dim layer, retry, dots, view.
    dots_->raise();
    // Each raise puts its widget above those raised before, so the calls run from back to front;
    // the view box is never raised and stays at the bottom.
    retry_->raise();
    dim_->raise();
    settings_->raise();
    settings_->reposition();
}

void WebPlayerBody::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The widget already counts as visible here, so this refresh is the one that takes the view.
    refresh();
}

void WebPlayerBody::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window hides nothing for good; a body hidden for real gives the view back.
    if (!event->spontaneous() && session_)
        session_->detach(viewBox_);
}

void WebPlayerBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void WebPlayerBody::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), TitleThemeRoles::playerBackgroundColor(MyTheme::current()));
}

// Serves the dim layer and the retry control, which are plain widgets without click handling. They
// act on release of the left button.
bool WebPlayerBody::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            if (watched == dim_ && holders_.ui) {
                holders_.ui->togglePlayerSettings(false);
                holders_.ui->toggleDubsList(false);
                return true;
            }
            if (watched == retry_ && session_) {
                session_->retry();
                return true;
            }
        }
    }
    // Presses on the dim layer are swallowed too, so they do not travel on to the widgets around
    // the player.
    if (watched == dim_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        return true;
    return QWidget::eventFilter(watched, event);
}
