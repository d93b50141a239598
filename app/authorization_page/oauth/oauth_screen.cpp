#include "authorization_page/oauth/oauth_screen.h"

#include <QLoggingCategory>
#include <QResizeEvent>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <memory>

#include "components/app_back_button.h"
#include "components/kit_circular_progress.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_route.h"
#include "utils/desktop/windows_web_view_environment_service.h"
#include "utils/url_encoder.h"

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

// Runs the catch test on every navigation the view is about to follow; a caught (or unparsable)
// redirect and any navigation of a page that is no longer shown are cancelled.
class OAuthWebPage : public QWebEnginePage {
public:
    OAuthWebPage(QWebEngineProfile* profile, OAuthScreen* screen) : QWebEnginePage(profile, screen), screen_(screen) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        (void)type;
        (void)isMainFrame;
        if (!screen_ || !screen_->isShownPage())
            return false;
        return !screen_->tryAuthorize(url.toString(QUrl::FullyEncoded));
    }

private:
    QPointer<OAuthScreen> screen_;
};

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

    QWebEngineProfile* profile = WindowsWebViewEnvironmentService::environment();
    if (!profile)
        profile = QWebEngineProfile::defaultProfile();
    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("OAuthWebView"));
    auto* page = new oauth_screen_detail::OAuthWebPage(profile, this);
    page->setParent(view_);
    page->setBackgroundColor(Qt::transparent); // the progress indicator shows until the page draws
    view_->setPage(page);

    // The indicator spins while a page loads; a loaded page (even one without a background of its
    // own) does not show it through.
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        const bool started = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
        progress_->setVisible(started);
        if (started)
            onViewUrl(info.url());
    });
    connect(page, &QWebEnginePage::urlChanged, this, &OAuthScreen::onViewUrl);

    back_ = new AppBackButton(this, [this] { closePage(); });

    view_->load(authorizationUrl_);
}

OAuthScreen::~OAuthScreen()
{
    destroying_ = true;
    // The view (and its page) go while this screen is whole: the page may still ask about
    // navigations on its way out.
    delete view_;
    view_ = nullptr;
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
    view_->setGeometry(area);
    back_->move(0, 0);
    back_->raise();
}
