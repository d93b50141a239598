#include "navigation/link_handler_service.h"

#include <QMetaObject>

#include "navigation/global_navigator.h"
#include "navigation/nav_log.h"
#include "navigation/route_name.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/crash_reporter.h"
#include "utils/url_encoder.h"

namespace link_handler_detail {

struct Subscription {
    QMetaObject::Connection link;
    QMetaObject::Connection error;
    bool active = false;
    int owners = 0; // init() calls not yet matched by dispose()
};

Subscription& subscription()
{
    static Subscription s;
    return s;
}

// The site's domain without a port, lower-case; empty when the build names no site.
QString webDomain()
{
    QString host = BuildSettings::instance().webHost.trimmed().toLower();
    if (const qsizetype colon = host.lastIndexOf(QLatin1Char(':')); colon > 0 && !host.contains(QLatin1Char(']')))
        host.truncate(colon);
    return host;
}

} // namespace link_handler_detail

// ---- DeepLinkListener ----------------------------------------------------------------------------

DeepLinkListener& DeepLinkListener::instance()
{
    static DeepLinkListener* listener = new DeepLinkListener;
    return *listener;
}

std::optional<QUrl> DeepLinkListener::parseLink(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 4096)
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.scheme().size() < 2)
        return std::nullopt;
    return url;
}

void DeepLinkListener::deliver(const QUrl& link)
{
    if (!listening_) {
        pending_.append(link);
        return;
    }
    emit linkReceived(link);
}

int DeepLinkListener::deliverArguments(const QStringList& arguments)
{
    int count = 0;
    for (const QString& argument : arguments)
        if (const auto link = parseLink(argument)) {
            deliver(*link);
            ++count;
        }
    return count;
}

void DeepLinkListener::reportError(const QString& message)
{
    emit errorOccurred(message);
}

void DeepLinkListener::replayPending()
{
    const QList<QUrl> links = std::exchange(pending_, {});
    for (const QUrl& link : links)
        emit linkReceived(link);
}

// ---- LinkHandlerService --------------------------------------------------------------------------

QCoro::Task<void> LinkHandlerService::init()
{
    auto& sub = link_handler_detail::subscription();
    ++sub.owners;
    if (sub.active)
        co_return;
    auto& listener = DeepLinkListener::instance();
    sub.active = true;
    sub.link = QObject::connect(&listener, &DeepLinkListener::linkReceived, &listener, [](const QUrl& link) {
        qCDebug(lcNavigation).noquote() << "Received app link: " + link.toString();
        handleLink(link);
    });
    sub.error = QObject::connect(&listener, &DeepLinkListener::errorOccurred, &listener, [](const QString& message) {
        CrashReporter::recordError(ReportedError(QStringLiteral("DeepLinkError"), message), std::nullopt,
                                   QStringLiteral("uriLinkStream failed"));
    });
    listener.setListening(true);
    // Links that arrived before the subscription (this start's own argument) come now.
    QMetaObject::invokeMethod(&listener, [] {
        if (link_handler_detail::subscription().active)
            DeepLinkListener::instance().replayPending();
    }, Qt::QueuedConnection);
    co_return;
}

void LinkHandlerService::dispose()
{
    auto& sub = link_handler_detail::subscription();
    if (!sub.active)
        return;
    // A main screen that replaced another one started listening before the old one went away:
    // the subscription ends with the last of them.
    if (--sub.owners > 0)
        return;
    QObject::disconnect(sub.link);
    QObject::disconnect(sub.error);
    sub = {};
    DeepLinkListener::instance().setListening(false);
}

bool LinkHandlerService::isListening()
{
    return link_handler_detail::subscription().active;
}

std::optional<QString> LinkHandlerService::routeForLink(const QUrl& link)
{
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("signinwithapple")) {
        qCDebug(lcNavigation) << "Ignoring Sign in with Apple callback link in navigation handler";
        return std::nullopt;
    }
    std::optional<QString> page;
    std::optional<QString> id;
    const QString ownScheme = BuildSettings::instance().urlScheme.toLower();
    const QString domain = link_handler_detail::webDomain();
    if (!ownScheme.isEmpty() && scheme == ownScheme) {
        page = link.host();
        id = UrlEncoder::value(UrlEncoder::parseQuery(link.query(QUrl::FullyEncoded)), QStringLiteral("id"));
    } else if (!domain.isEmpty() && link.host().toLower().contains(domain)) {
        const QStringList segments = RouteName::pathSegments(link.path(QUrl::FullyEncoded));
        if (!segments.isEmpty()) {
            page = segments.first();
            if (segments.size() >= 2)
                id = segments.at(1);
        }
    }
    qCDebug(lcNavigation).noquote() << QStringLiteral("Parsed deep link: page=%1, id=%2")
                                           .arg(page.value_or(QStringLiteral("null")), id.value_or(QStringLiteral("null")));
    if (!page) {
        qCDebug(lcNavigation).noquote() << "Ignoring non-navigation deep link: " + link.toString();
        return std::nullopt;
    }
    const auto number = RouteName::parseDecimal(id.value_or(QString()));
    if (!number || *number <= 0) {
        qCDebug(lcNavigation).noquote() << "Ignoring deep link without valid id: " + link.toString();
        return std::nullopt;
    }
    if (*page == QLatin1String("anime"))
        return QStringLiteral("/anime/%1").arg(*number);
    if (*page == QLatin1String("profile"))
        return QStringLiteral("/profile/%1").arg(*number);
    return QStringLiteral("/");
}

void LinkHandlerService::handleLink(const QUrl& link)
{
    if (const auto route = routeForLink(link))
        spawn(GlobalNavigator::instance().pushNamed(*route));
}
