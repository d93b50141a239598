/*
 * Turns push messages into navigation and keeps topic subscriptions in step with the stored topic
 * list. init() connects the platform's two signals. A message arriving in the running application
 * goes through shouldShowInApp() to the dialog handler, while a tapped or launch message goes
 * through routeForOpenedMessage() to the route handler. Handlers, platform and permission object
 * live in process-wide slots, so the static methods work without a service instance. Coroutines
 * that use members after a wait take an AliveWatcher first and test it on resuming, because the
 * service may be destroyed meanwhile.
 */
#include "utils/notification_service.h"

#include "utils/crash_reporter.h"
#include "utils/shared_prefs.h"

#include <QRegularExpression>

namespace notification_service_detail {

// A decimal integer ("-"? digits) within 64 bits; nothing for anything else.
std::optional<qint64> parseDecimal(const QString& text)
{
    // The pattern is stricter than toLongLong(), which would also take "+5" or " 5".
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Digits alone do not guarantee a fit: "9223372036854775808" matches the pattern but overflows
    // qint64 and ends here.
    if (!ok)
        return std::nullopt;
    return value;
}

// Route parts of a message: animeId as it arrived, comment and parent as numbers (absent = 0).
struct RouteParts {
    QString animeId;
    bool hasComment = false;
    qint64 comment = 0;
    qint64 parent = 0;
};

// Nothing when the message has no animeId or a route part is not a decimal integer.
std::optional<RouteParts> routeParts(const PushMessage& message)
{
    const auto animeIt = message.data.constFind(QStringLiteral("animeId"));
    // The id is only checked as a number and stays text, so routes carry it exactly as received.
    if (animeIt == message.data.constEnd() || !parseDecimal(animeIt.value()))
        return std::nullopt;
    RouteParts parts;
    parts.animeId = animeIt.value();
    const auto commentIt = message.data.constFind(QStringLiteral("commentId"));
    if (commentIt != message.data.constEnd()) {
        const std::optional<qint64> comment = parseDecimal(commentIt.value());
        if (!comment)
            return std::nullopt;
        // Presence is kept apart from the value, so a commentId of "0" still counts as a comment.
        parts.hasComment = true;
        parts.comment = *comment;
    }
    const auto parentIt = message.data.constFind(QStringLiteral("parentId"));
    if (parentIt != message.data.constEnd()) {
        const std::optional<qint64> parent = parseDecimal(parentIt.value());
        if (!parent)
            return std::nullopt;
        parts.parent = *parent;
    }
    return parts;
}

// Whether `route` is the page of title `animeId` or a page below it ("/anime/5", "/anime/5/...",
// "/anime/5?..."), not the page of another title that merely starts with the same digits.
bool isTitleRoute(const QString& route, const QString& animeId)
{
    const QString prefix = QStringLiteral("/anime/") + animeId;
    if (!route.startsWith(prefix))
        return false;
    // An exact match must return before the at() below, which would otherwise read past the end of
    // the route.
    if (route.size() == prefix.size())
        return true;
    // For title 5, "/anime/51" has '1' after the prefix and is rejected, while
    // "/anime/5/comment/7" has '/' and matches.
    const QChar next = route.at(prefix.size());
    return next == QLatin1Char('/') || next == QLatin1Char('?') || next == QLatin1Char('#');
}

NotificationNavigation& navigation()
{
    static NotificationNavigation nav;
    return nav;
}

std::unique_ptr<PushMessaging>& messagingSlot()
{
    static std::unique_ptr<PushMessaging> messaging;
    return messaging;
}

std::unique_ptr<NotificationPermission>& permissionSlot()
{
    static std::unique_ptr<NotificationPermission> permission;
    return permission;
}

} // namespace notification_service_detail

NotificationService::NotificationService() : prefs_(SharedPrefs::instance()) {}

// Both connections use the messaging object as context, and it can outlive this service. The
// messageReceived lambda holds a bare `this`, so it has to be disconnected here.
NotificationService::~NotificationService()
{
    if (resubscribeTimer_)
        resubscribeTimer_->cancel();
    QObject::disconnect(messageConnection_);
    QObject::disconnect(openedConnection_);
}

QCoro::Task<NotificationService*> NotificationService::init()
{
    // Taken before the first suspension, while the service surely exists.
    AliveWatcher watcher = alive_.watch();
    PushMessaging& messaging = pushMessaging();
    // The in-app handling replaces the platform's own alert, badge and sound in the foreground.
    try {
        co_await messaging.setForegroundNotificationPresentationOptions(false, false, false);
    } catch (...) {
        // No push platform here: nothing to configure.
    }
    // Nothing of the service may be touched once it is gone, so the caller gets null instead of a
    // pointer to it.
    if (!watcher)
        co_return nullptr;
    // The connection belongs to the platform object present now. One installed later through
    // setPushMessaging() is not connected by this call.
    messageConnection_ = QObject::connect(&messaging, &PushMessaging::messageReceived, &messaging,
                                          [this](const PushMessage& m) { onMessageInApp(m); });
    openedConnection_ = QObject::connect(&messaging, &PushMessaging::messageOpenedApp, &messaging,
                                         [](const PushMessage& m) { onMessageOpenApp(m); });
    resubscribeTimer_ = Clock::instance().schedule(kResubscribeDelayMs, nullptr, [this, watcher] {
        if (watcher)
            resubscribeIfDue();
    });
    co_return this;
}

// Does nothing when signed out. With no stored date the resubscription is due at once.
void NotificationService::resubscribeIfDue()
{
    if (!prefs_.user())
        return;
    const std::optional<QDateTime> last = prefs_.lastResubscribeDate();
    if (last) {
        // Integer division drops the started hour: 11 h 59 min gives 11 and waits, 12 h gives 12
        // and runs. A stored date in the future gives zero or less and also waits.
        const qint64 hours = last->secsTo(Clock::instance().now()) / 3600;
        if (hours < kResubscribeEveryHours)
            return;
    }
    spawn(resubscribe());
}

// The platform is asked first and the topic stored only after it succeeds, so the list does not
// claim a subscription that failed. The failure is swallowed, so callers cannot tell it from
// success.
QCoro::Task<void> NotificationService::subscribe(QString topic)
{
    AliveWatcher watcher = alive_.watch();
    try {
        co_await pushMessaging().subscribeToTopic(topic);
    } catch (...) {
        co_return; // the stored list stays as it was
    }
    if (!watcher)
        co_return;
    co_await prefs_.addFcmTopic(topic);
}

// Mirrors subscribe(): the topic leaves the stored list only after the platform has dropped it.
QCoro::Task<void> NotificationService::unsubscribe(QString topic)
{
    AliveWatcher watcher = alive_.watch();
    try {
        co_await pushMessaging().unsubscribeFromTopic(topic);
    } catch (...) {
        co_return;
    }
    if (!watcher)
        co_return;
    co_await prefs_.removeFcmTopic(topic);
}

// The permission check runs even if the platform refused the topic, since subscribe() does not
// report that. It is spawned so that the caller does not wait for it.
QCoro::Task<void> NotificationService::subscribeOnComment(qint64 commentId)
{
    AliveWatcher watcher = alive_.watch();
    co_await subscribe(commentTopic(commentId));
    if (watcher)
        spawn(checkNotifications());
}

QCoro::Task<void> NotificationService::unsubscribeFromComment(qint64 commentId)
{
    co_await unsubscribe(commentTopic(commentId));
}

// Answers from the stored list without asking the platform.
bool NotificationService::isSubscribedToComment(qint64 commentId) const
{
    return prefs_.isFcmTopicSubscribed(commentTopic(commentId));
}

QCoro::Task<void> NotificationService::subscribeToAnime(qint64 animeId)
{
    AliveWatcher watcher = alive_.watch();
    co_await subscribe(animeTopic(animeId));
    if (watcher)
        spawn(checkNotifications());
}

QCoro::Task<void> NotificationService::unsubscribeFromAnime(qint64 animeId)
{
    co_await unsubscribe(animeTopic(animeId));
}

QCoro::Task<void> NotificationService::subscribeToDub(qint64 animeId, qint64 dubId)
{
    AliveWatcher watcher = alive_.watch();
    co_await subscribe(dubTopic(animeId, dubId));
    if (watcher)
        spawn(checkNotifications());
}

QCoro::Task<void> NotificationService::unsubscribeFromDub(qint64 animeId, qint64 dubId)
{
    AliveWatcher watcher = alive_.watch();
    co_await unsubscribe(dubTopic(animeId, dubId));
    if (watcher)
        spawn(checkNotifications());
}

// A failed status query returns before the flag is stored, so a later call tries again. Otherwise
// the flag is set whatever the status was, and later calls stop at the flag.
QCoro::Task<void> NotificationService::checkNotifications()
{
    AliveWatcher watcher = alive_.watch();
    NotificationPermissionStatus status = NotificationPermissionStatus::granted;
    try {
        status = co_await notificationPermission().status();
    } catch (...) {
        co_return;
    }
    if (!watcher || prefs_.notificationRequestShown())
        co_return;
    if (status == NotificationPermissionStatus::denied) {
        // The answer is not awaited: a prompt nobody answers holds nothing up.
        spawn([]() -> QCoro::Task<void> {
            try {
                co_await notificationPermission().request();
            } catch (...) {
            }
        }());
    }
    co_await prefs_.setNotificationRequestShown();
}

// Records only the time, which resubscribeIfDue() compares on the next start; no topic is sent to
// the platform.
QCoro::Task<void> NotificationService::resubscribe()
{
    prefs_.setLastResubscribeDate(Clock::instance().now());
    co_return;
}

QCoro::Task<std::optional<QString>> NotificationService::getDeviceId()
{
    co_return std::nullopt;
}

QCoro::Task<void> NotificationService::handleLaunchMessage()
{
    std::optional<PushMessage> message;
    // Carries the exception out of the catch block, so that reporting happens after the handler
    // has ended.
    std::exception_ptr failure;
    try {
        message = co_await pushMessaging().getInitialMessage();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        CrashReporter::recordError(ReportedError::fromExceptionPtr(failure), std::nullopt,
                                   QStringLiteral("getInitialMessage failed"));
        co_return;
    }
    if (message)
        onMessageOpenApp(*message);
}

QString NotificationService::commentTopic(qint64 commentId)
{
    return QStringLiteral("comment") + QString::number(commentId);
}

QString NotificationService::animeTopic(qint64 animeId)
{
    return QStringLiteral("anime") + QString::number(animeId);
}

QString NotificationService::dubTopic(qint64 animeId, qint64 dubId)
{
    return QStringLiteral("anime") + QString::number(animeId) + QString::number(dubId);
}

// With animeId 5, commentId 12 and parentId 7 the result is "/anime/5/comment/7?reply=12"; without
// a parent it is "/anime/5/comment/12". A parentId without a commentId is ignored and gives
// "/anime/5".
std::optional<QString> NotificationService::routeForOpenedMessage(const PushMessage& message)
{
    const auto parts = notification_service_detail::routeParts(message);
    if (!parts)
        return std::nullopt;
    const QString title = QStringLiteral("/anime/") + parts->animeId;
    if (!parts->hasComment)
        return title;
    // A reply opens its parent's thread. A parent below 1, including the 0 of an absent one, means
    // the comment is itself the thread.
    const qint64 segment = parts->parent >= 1 ? parts->parent : parts->comment;
    QString route = title + QStringLiteral("/comment/") + QString::number(segment);
    if (parts->parent >= 1 && parts->comment >= 1 && parts->parent != parts->comment)
        route += QStringLiteral("?reply=") + QString::number(parts->comment);
    return route;
}

bool NotificationService::shouldShowInApp(const PushMessage& message, const std::optional<QString>& currentRouteName,
                                          std::optional<qint64> signedInUserId)
{
    // Tested before the message is parsed, so nothing is shown over the full-screen player.
    if (currentRouteName && currentRouteName->startsWith(QStringLiteral("/fullScreenPlayer")))
        return false;
    const auto parts = notification_service_detail::routeParts(message);
    if (!parts)
        return false;
    if (currentRouteName && notification_service_detail::isTitleRoute(*currentRouteName, parts->animeId))
        return false; // that title's page is open and shows its own notice
    if (parts->hasComment) {
        const auto userIt = message.data.constFind(QStringLiteral("userId"));
        const std::optional<qint64> author = userIt == message.data.constEnd()
            ? std::nullopt
            : notification_service_detail::parseDecimal(userIt.value());
        // Compares optionals: two empty ones are equal and hide the message, while an unknown
        // author with a signed-in user differs and shows it. An unreadable userId counts as
        // unknown.
        if (author == signedInUserId)
            return false; // the user's own comment (or neither id is known)
    }
    return true;
}

void NotificationService::onMessageOpenApp(const PushMessage& message)
{
    const std::optional<QString> route = routeForOpenedMessage(message);
    const NotificationNavigation& nav = notification_service_detail::navigation();
    // Calling an empty std::function would throw, so an uninstalled handler is tested for first.
    if (route && nav.pushNamed)
        nav.pushNamed(*route);
}

// Route and user are read when the message arrives, so the filter judges the state of that moment.
// Signed out, the user id stays empty.
void NotificationService::onMessageInApp(const PushMessage& message)
{
    const NotificationNavigation& nav = notification_service_detail::navigation();
    const std::optional<QString> current = nav.currentRouteName ? nav.currentRouteName() : std::nullopt;
    std::optional<qint64> userId;
    if (const std::optional<User> user = prefs_.user())
        userId = user->userId;
    if (shouldShowInApp(message, current, userId) && nav.openNotificationDialog)
        nav.openNotificationDialog(message);
}

// Replaces all three handlers together. Messages handled before this call are not kept for later.
void NotificationService::setNavigation(NotificationNavigation navigation)
{
    notification_service_detail::navigation() = std::move(navigation);
}

// Creates the desktop platform on first use, and again if the slot was set to null.
PushMessaging& NotificationService::pushMessaging()
{
    auto& slot = notification_service_detail::messagingSlot();
    if (!slot)
        slot = std::make_unique<DesktopPushMessaging>();
    return *slot;
}

// Destroys the previous platform along with its signal connections, and references from
// pushMessaging() dangle afterwards. Install a replacement before init() runs.
void NotificationService::setPushMessaging(std::unique_ptr<PushMessaging> messaging)
{
    notification_service_detail::messagingSlot() = std::move(messaging);
}

NotificationPermission& NotificationService::notificationPermission()
{
    auto& slot = notification_service_detail::permissionSlot();
    if (!slot)
        slot = std::make_unique<DesktopNotificationPermission>();
    return *slot;
}

// The previous object is destroyed here, so no status() or request() call on it may still be
// running.
void NotificationService::setNotificationPermission(std::unique_ptr<NotificationPermission> permission)
{
    notification_service_detail::permissionSlot() = std::move(permission);
}
