#include "authorization_page/oauth/oauth_screen.h"

#include <QLoggingCategory>
#include <QResizeEvent>
#include <memory>

#include "components/app_back_button.h"
#include "components/kit_circular_progress.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_route.h"
#include "utils/desktop/windows_web_view_environment_service.h"
#include "utils/url_encoder.h"
#include "web/web_engine.h"
#include "web/web_engine_loader.h"

Q_LOGGING_CATEGORY(lcOAuthScreen, "velmora.oauth", QtWarningMsg)

namespace oauth_screen_detail {

// The address without its query and fragment: a redirect address carries tokens and codes.
QString withoutQuery(const QString& address)
{
    qsizetype cut = address.size();
    for (const QChar c : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype i = address.indexOf(c);
        if (i >= 0 && i < cut)
            cut = i;
    }
    return address.left(cut);
}

void logInvalidAddress(const QString& address)
{
    qCDebug(lcOAuthScreen).noquote() << "Unable to parse authorization data - Invalid request URL '" +
                                            withoutQuery(address) + "'";
}

} // namespace oauth_screen_detail

OAuthScreen::OAuthScreen(QUrl authorizationUrl, CodeCallback onCode, UrlCallback onUrl, QWidget* parent)
    : QWidget(parent), authorizationUrl_(std::move(authorizationUrl)), onCode_(std::move(onCode)),
      onUrl_(std::move(onUrl))
{
    setObjectName(QStringLiteral("OAuthScreen"));
    const QueryItems query =
        UrlEncoder::parseQuery(authorizationUrl_.query(QUrl::FullyEncoded));
    redirectPrefix_ = UrlEncoder::value(query, u"redirect_uri").value_or(QString());

    // Bottom to top: the progress indicator, the web view, the back button.
    progress_ = new KitCircularProgress(36, this);
    progress_->setObjectName(QStringLiteral("OAuthProgress"));

    back_ = new AppBackButton(this, [this] { closePage(); });

    WebEngine* engine = WebEngineLoader::engine();
    if (!engine)
        return; // logged by the loader; the back button still closes the page
    WebView::Callbacks callbacks;
    QPointer<OAuthScreen> self(this);
    // Every navigation the view is about to follow runs the catch test; a caught (or unparsable)
    // redirect and any navigation of a page that is no longer shown are cancelled.
    callbacks.acceptNavigation = [self](const QUrl& url) {
        if (!self || !self->isShownPage())
            return false;
        return !self->tryAuthorize(url.toString(QUrl::FullyEncoded));
    };
    // The indicator spins while a page loads; a loaded page (even one without a background of its
    // own) does not show it through.
    callbacks.loadingChanged = [self](const QUrl& url, bool started) {
        if (!self || self->destroying_)
            return;
        self->progress_->setVisible(started);
        if (started)
            self->onViewUrl(url);
    };
    callbacks.urlChanged = [self](const QUrl& url) {
        if (self && !self->destroying_)
            self->onViewUrl(url);
    };
    WebEngine::ViewOptions options;
    options.sharedProfile = WindowsWebViewEnvironmentService::isInitialized();
    view_ = engine->createView(this, options, std::move(callbacks));
    view_->widget()->setObjectName(QStringLiteral("OAuthWebView"));
    view_->setTransparentBackground(); // the progress indicator shows until the page draws
    back_->raise();
    view_->load(authorizationUrl_);
}

OAuthScreen::~OAuthScreen()
{
    destroying_ = true;
    // The view (and its page) go while this screen is whole: the page may still ask about
    // navigations on its way out.
    if (view_) {
        QWidget* widget = view_->widget();
        view_ = nullptr;
        delete widget;
    }
}

QCoro::Task<bool> OAuthScreen::push(QUrl authorizationUrl, CodeCallback onCode, UrlCallback onUrl)
{
    // Shared between the page (which may outlive this call's frame by a few events) and the waiter.
    auto delivered = std::make_shared<bool>(false);
    auto route = std::make_unique<PageRoute>(
        RouteSettings{},
        [url = std::move(authorizationUrl), onCode = std::move(onCode), onUrl = std::move(onUrl),
         delivered](QWidget*) -> QWidget* {
            auto* screen = new OAuthScreen(url, onCode, onUrl);
            QObject::connect(screen, &OAuthScreen::authorized, screen, [delivered] { *delivered = true; });
            return screen;
        });
    route->setTransition(RouteTransition::SlideFromRight);
    const RouteCompletion completion = route->completion();
    NavRoute* raw = route.get();
    QPointer<NavRoute> guard(raw);
    co_await GlobalNavigator::instance().push(std::move(route)); // completes at once
    if (guard) {
        if (auto* page = qobject_cast<PageRoute*>(guard.data())) {
            if (auto* screen = qobject_cast<OAuthScreen*>(page->content()))
                screen->setRoute(page);
        }
    }
    co_await completion;
    co_return *delivered;
}

void OAuthScreen::setRoute(NavRoute* route)
{
    route_ = route;
}

NavRoute* OAuthScreen::ownRoute() const
{
    if (route_)
        return route_;
    return NavRoute::of(this);
}

bool OAuthScreen::isShownPage() const
{
    if (destroying_)
        return false;
    if (NavRoute* route = ownRoute())
        return route->isActive();
    return true; // not placed in a route: shown while it exists
}

void OAuthScreen::onViewUrl(const QUrl& url)
{
    if (url.isEmpty())
        return;
    tryAuthorize(url.toString(QUrl::FullyEncoded));
}

bool OAuthScreen::tryAuthorize(const QString& address)
{
    if (handled_ || redirectPrefix_.isEmpty() || !address.startsWith(redirectPrefix_))
        return false;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        oauth_screen_detail::logInvalidAddress(address);
        return true;
    }
    handled_ = true;
    QPointer<OAuthScreen> self(this);
    if (onUrl_) {
        onUrl_(url);
    } else if (onCode_) {
        const QueryItems query = UrlEncoder::parseQuery(url.query(QUrl::FullyEncoded));
        onCode_(UrlEncoder::value(query, u"code").value_or(QString()),
                UrlEncoder::value(query, u"device_id").value_or(QString()));
    }
    if (!self)
        return true;
    emit authorized();
    if (self && isShownPage())
        closePage();
    return true;
}

void OAuthScreen::closePage()
{
    NavRoute* route = ownRoute();
    if (!route || !route->isActive())
        return;
    AppNavigator* nav = route->navigator();
    if (route->isCurrent())
        nav->pop();
    else
        nav->removeRoute(route);
}

void OAuthScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRect area = rect();
    progress_->move(area.center() - QPoint(progress_->width() / 2, progress_->height() / 2));
    if (view_)
        view_->widget()->setGeometry(area);
    back_->move(0, 0);
    back_->raise();
}
