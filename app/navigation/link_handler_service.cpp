/*
 * Carries links from wherever they arrive to the root navigator. DeepLinkListener emits a link at
 * once while someone listens and queues it otherwise; LinkHandlerService subscribes to it, asks
 * DeepLink for the route and pushes that route. The subscription is a single shared record,
 * counted by owner, so each init() needs its own dispose().
 */
#include "navigation/link_handler_service.h"

#include <QMetaObject>

#include "navigation/deep_link.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_log.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/crash_reporter.h"

namespace link_handler_detail {

struct Subscription {
    QMetaObject::Connection link;
    QMetaObject::Connection error;
    bool active = false;
    int owners = 0; // init() calls not yet matched by dispose()
};

// One record for the whole process, since the service's functions keep no state of their own.
Subscription& subscription()
{
    static Subscription s;
    return s;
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
    return DeepLink::parseLink(text);
}

void DeepLinkListener::deliver(const QUrl& link)
{
    if (!listening_) {
        pending_.append(link);
        return;
    }
    emit linkReceived(link);
}

// Arguments that are not links are skipped. The count includes links that were only queued.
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
    // The queue is emptied before the first signal, so a receiver that causes another delivery
    // cannot disturb this loop, and no link is replayed twice.
    const QList<QUrl> links = std::exchange(pending_, {});
    for (const QUrl& link : links)
        emit linkReceived(link);
}

// ---- LinkHandlerService --------------------------------------------------------------------------

QCoro::Task<void> LinkHandlerService::init()
{
    auto& sub = link_handler_detail::subscription();
    // Counted before the early return, so a second init() is registered even though it connects
    // nothing. A second connection would open each link twice.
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
        // dispose() may run before this queued call does. The links then stay in the queue for the
        // next init().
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
    // With two init() calls, the first dispose() leaves one owner and returns above; the second
    // gets here and clears the handles, the flag and the count.
    sub = {};
    DeepLinkListener::instance().setListening(false);
}

bool LinkHandlerService::isListening()
{
    return link_handler_detail::subscription().active;
}

std::optional<QString> LinkHandlerService::routeForLink(const QUrl& link)
{
    const BuildSettings& settings = BuildSettings::instance();
    return DeepLink::routeFor(link, settings.urlScheme, settings.webHost);
}

void LinkHandlerService::handleLink(const QUrl& link)
{
    if (const auto route = routeForLink(link))
        spawn(GlobalNavigator::instance().pushNamed(*route));
}
