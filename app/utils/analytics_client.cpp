/*
 * Collects usage events in a bounded in-memory queue and posts them one at a time to the capture
 * service. capture stamps an event and appends it; flush, started by a repeating timer or by
 * leaving the foreground, runs runFlush through a SingleFlight, which takes the front event and
 * waits for send before moving on. All state lives in one State held by shared pointer, so a
 * coroutine that took a copy can finish even after resetForTests has swapped in a new one.
 * ensureInitialized has to come first, since capture drops events until then.
 */
#include "utils/analytics_client.h"

#include "utils/app_lifecycle.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/iso8601.h"
#include "utils/my_client.h"
#include "utils/shared_prefs.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOperatingSystemVersion>
#include <QPointer>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

#include <list>
#include <memory>

namespace analytics_client_detail {

using json = nlohmann::ordered_json;

// The id finds the event again after a request, when its place in the queue may have changed.
// distinctId stays unset if no id was known at capture, and runFlush then fills it in.
struct QueuedEvent {
    quint64 id = 0;
    QString name;
    json properties;
    QDateTime timestamp; // UTC
    std::optional<QString> distinctId;
    int failedAttempts = 0;
};

struct State {
    bool initialized = false;
    bool foreground = true;
    std::optional<QString> anonymousId;
    std::optional<QString> identifiedId;
    QString sessionId;
    json globalProperties = json::object();
    std::list<QueuedEvent> queue;
    quint64 nextEventId = 1;
    SingleFlight<void> flight;
    std::unique_ptr<QNetworkAccessManager> http;
    ClockTimerHandle flushTimer;
    ClockTimerHandle heartbeatTimer;
    QMetaObject::Connection lifecycleConnection;
};

// Returns the pointer by reference so that resetForTests can replace the state. Coroutines copy
// the pointer instead, which keeps their state alive across a suspension.
std::shared_ptr<State>& currentState()
{
    static std::shared_ptr<State> state = std::make_shared<State>();
    return state;
}

State& st()
{
    return *currentState();
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Creates the id on first use and keeps it in the State, so events and the public sessionId()
// report the same value until a reset.
const QString& sessionIdOf(State& s)
{
    if (s.sessionId.isEmpty())
        s.sessionId = newUuid();
    return s.sessionId;
}

QString distinctIdOf(const State& s)
{
    if (s.identifiedId)
        return *s.identifiedId;
    if (s.anonymousId)
        return *s.anonymousId;
    return QString();
}

json toOrdered(const QJsonValue& value)
{
    // QJsonObject keeps its keys sorted; nested values keep that order.
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return nullptr;
    case QJsonValue::Bool:
        return value.toBool();
    // An integer arrives in the variant as LongLong and is kept as one, so 42 is written as 42 and
    // not as 42.0.
    case QJsonValue::Double: {
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong)
            return v.toLongLong();
        return value.toDouble();
    }
    case QJsonValue::String:
        return value.toString().toStdString();
    case QJsonValue::Array: {
        json out = json::array();
        for (const QJsonValue& item : value.toArray())
            out.push_back(toOrdered(item));
        return out;
    }
    case QJsonValue::Object: {
        json out = json::object();
        const QJsonObject obj = value.toObject();
        for (auto it = obj.begin(); it != obj.end(); ++it)
            out[it.key().toStdString()] = toOrdered(it.value());
        return out;
    }
    }
    return nullptr;
}

// Timestamps: ISO-8601 UTC with "Z", milliseconds always (the clock has no finer resolution, so no
// microseconds are ever appended).
QString timestampText(const QDateTime& utc)
{
    return Iso8601::toIsoString(utc.toUTC());
}

QByteArray buildBody(State& s, const QueuedEvent& event)
{
    const BuildSettings& settings = BuildSettings::instance();
    // Starts from a copy of the global properties, then adds the session and library entries, then
    // the event's own. Later writes win, so an event property replaces a global one with the same
    // key.
    json properties = s.globalProperties;
    properties["$session_id"] = sessionIdOf(s).toStdString();
    properties["$lib"] = "velmora-desktop";
    if (event.properties.is_object()) {
        for (auto it = event.properties.begin(); it != event.properties.end(); ++it)
            properties[it.key()] = it.value();
    }
    json body = json::object();
    body["api_key"] = settings.analyticsKey.toStdString();
    body["event"] = event.name.toStdString();
    body["distinct_id"] = event.distinctId.value_or(QString()).toStdString();
    body["timestamp"] = timestampText(event.timestamp).toStdString();
    body["properties"] = std::move(properties);
    // Gives compact output with non-ASCII text left as UTF-8. The replace handler puts a
    // substitute character in place of invalid UTF-8, where the default handler would throw.
    const std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return QByteArray::fromStdString(text);
}

// Sends one event; true when it counts as delivered (2xx, or refused with 4xx).
QCoro::Task<bool> send(std::shared_ptr<State> state, QueuedEvent event)
{
    if (!state->http)
        co_return false;
    const BuildSettings& settings = BuildSettings::instance();
    QUrl url(QStringLiteral("https://") + settings.analyticsHost + QStringLiteral("/i/v0/e/"));
    if (!AppHttpOverrides::isNetworkUrl(url))
        co_return false;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Redirects are not followed, so a 3xx answer reaches the status check below and counts as a
    // failed attempt.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QByteArray body = buildBody(*state, event);

    QPointer<QNetworkReply> reply = state->http->post(request, body);
    if (!reply)
        co_return false;
    bool timedOut = false;
    // Aborting finishes the reply, which wakes the wait below; timedOut then tells this case from
    // an ordinary end. The callback writes to a local of this coroutine, so the timer must be
    // cancelled before the function returns.
    ClockTimerHandle timer = Clock::instance().schedule(PostHogClient::sendTimeoutMs, reply, [reply, &timedOut] {
        if (reply && reply->isRunning()) {
            timedOut = true;
            reply->abort();
        }
    });
    if (reply->isRunning())
        co_await qCoro(reply.data()).waitForFinished();
    timer->cancel();
    // The reply can be deleted by others during the wait; the QPointer is null then, and the
    // attempt counts as failed.
    if (!reply)
        co_return false;
    reply->deleteLater();
    if (timedOut)
        co_return false;
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttr.isValid())
        co_return false; // transport failure
    const int status = statusAttr.toInt();
    // True means the event leaves the queue. A 200 was accepted and a 400 would be refused again,
    // so both give true; a 302 or a 503 gives false and the event is tried again.
    co_return (status >= 200 && status <= 299) || (status >= 400 && status <= 499);
}

// The anonymous id from the preference store, or a new one stored there. The store is opened by
// start-up after this client is initialised: until then the id stays absent (events wait for it in
// the queue), unless `memoryOnlyWithoutStore`, which keeps a new id in memory for this run.
QCoro::Task<void> loadAnonymousId(std::shared_ptr<State> state, bool memoryOnlyWithoutStore)
{
    // An id already chosen is kept, so one made in memory stays in use for the run even if the
    // store opens later.
    if (state->anonymousId)
        co_return;
    SharedPrefs& prefs = SharedPrefs::instance();
    if (!prefs.isInitialized()) {
        if (memoryOnlyWithoutStore)
            state->anonymousId = newUuid();
        co_return;
    }
    const std::optional<QString> stored = prefs.posthogAnonymousId();
    // An empty stored id is treated like a missing one and replaced by a new id.
    if (stored && !stored->isEmpty()) {
        state->anonymousId = *stored;
        co_return;
    }
    const QString id = newUuid();
    state->anonymousId = id; // kept for the run even when the write fails
    co_await prefs.setPosthogAnonymousId(id);
}

// Works from the front of the queue until it is empty or an event fails and has attempts left.
// Stopping at that failure keeps the order of events and leaves the retry to a later flush.
QCoro::Task<void> runFlush(std::shared_ptr<State> state)
{
    if (!state->initialized || state->queue.empty())
        co_return;
    co_await loadAnonymousId(state, true);
    while (!state->queue.empty()) {
        QueuedEvent& front = state->queue.front();
        if (!front.distinctId) {
            const QString id = distinctIdOf(*state);
            if (id.isEmpty())
                co_return; // waits for the next flush
            front.distinctId = id;
        }
        // The id is copied because `front` may refer to a removed element after the await: capture
        // can drop the oldest events meanwhile. For the same reason send receives its own copy of
        // the event.
        const quint64 id = front.id;
        const bool sent = co_await send(state, front);
        // While the request ran, captures may have trimmed the queue: find the event again.
        auto it = std::find_if(state->queue.begin(), state->queue.end(),
                               [id](const QueuedEvent& e) { return e.id == id; });
        // The event was trimmed during its request, so the result no longer matters and the loop
        // goes on with the new front.
        if (it == state->queue.end())
            continue;
        if (sent) {
            state->queue.erase(it);
            continue;
        }
        // With a limit of 5, the first four failures leave the event in place and end the flush.
        // The fifth removes it and the loop continues, so one bad event cannot block the queue for
        // good.
        it->failedAttempts += 1;
        if (it->failedAttempts < PostHogClient::maxAttempts)
            co_return; // stays at the front for the next flush
        state->queue.erase(it);
    }
}

void scheduleFlushTimer(std::weak_ptr<State> weak);
void scheduleHeartbeatTimer(std::weak_ptr<State> weak);

// Arms the next flush and is called again from its own callback, which makes the timer repeat.
// Holding only a weak pointer keeps the pending timer from prolonging the life of a replaced
// State.
void scheduleFlushTimer(std::weak_ptr<State> weak)
{
    auto state = weak.lock();
    if (!state)
        return;
    state->flushTimer = Clock::instance().schedule(PostHogClient::flushIntervalMs, nullptr, [weak] {
        auto s = weak.lock();
        // A State that is no longer the current one ends its timer chain here, so it cannot flush
        // on behalf of its successor.
        if (!s || s != currentState())
            return;
        spawn(PostHogClient::flush());
        scheduleFlushTimer(weak);
    });
}

void scheduleHeartbeatTimer(std::weak_ptr<State> weak)
{
    auto state = weak.lock();
    if (!state)
        return;
    state->heartbeatTimer = Clock::instance().schedule(PostHogClient::heartbeatIntervalMs, nullptr, [weak] {
        auto s = weak.lock();
        if (!s || s != currentState())
            return;
        // Outside the foreground only the event is skipped. The timer is still armed again, so
        // heartbeats return without a restart once the application resumes.
        if (s->foreground)
            PostHogClient::capture(QStringLiteral("app_heartbeat"));
        scheduleHeartbeatTimer(weak);
    });
}

// Fills in the version and system entries that buildBody merges into events. An unknown version or
// system name leaves its entries out instead of sending empty text.
void loadStaticProperties(State& s)
{
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty()) {
        // "1.2.3+45": version "1.2.3", build "45"; without a build part the build is the version.
        const qsizetype plus = version.indexOf(QLatin1Char('+'));
        s.globalProperties["$app_version"] = (plus >= 0 ? version.left(plus) : version).toStdString();
        s.globalProperties["$app_build"] = (plus >= 0 ? version.mid(plus + 1) : version).toStdString();
    }
    s.globalProperties["$os"] = "windows";
    const QString osVersion = QSysInfo::prettyProductName();
    if (!osVersion.isEmpty())
        s.globalProperties["$os_version"] = osVersion.toStdString();
}

SingleFlight<void>::Factory flushFactory(std::shared_ptr<State> state)
{
    // The lambda is not a coroutine itself: it passes `state` by value to runFlush, whose frame
    // then owns a reference and does not depend on the closure staying alive.
    return [state]() -> QCoro::Task<void> { return runFlush(state); };
}

} // namespace analytics_client_detail


QCoro::Task<void> PostHogClient::ensureInitialized()
{
    std::shared_ptr<analytics_client_detail::State> state = analytics_client_detail::currentState();
    if (state->initialized)
        co_return;
    // Set before the first suspension, so a second call made while this one waits returns at once.
    // isAvailable below also needs the flag.
    state->initialized = true;
    if (!isAvailable())
        co_return; // no capture host or key in this build: every event is dropped
    state->http.reset(AppHttpOverrides::createHttpClient());
    // With false, a store that is not open yet leaves the id unset; events queue without one until
    // a flush settles it.
    co_await analytics_client_detail::loadAnonymousId(state, false);
    // If the state was replaced during the wait, stopping here avoids timers and a lifecycle
    // connection for a State no longer in use.
    if (state != analytics_client_detail::currentState())
        co_return;
    try {
        analytics_client_detail::loadStaticProperties(*state);
    } catch (...) {
        // Static properties are optional.
    }
    analytics_client_detail::scheduleFlushTimer(state);
    analytics_client_detail::scheduleHeartbeatTimer(state);
    AppLifecycle& lifecycle = AppLifecycle::instance();
    // The signal reports changes only, so the present state has to be read once here.
    state->foreground = lifecycle.state() == AppLifecycleState::resumed;
    state->lifecycleConnection = QObject::connect(&lifecycle, &AppLifecycle::stateChanged, &lifecycle,
                                                  [](AppLifecycleState s) { PostHogClient::onLifecycleChanged(s); });
}

bool PostHogClient::isInitialized()
{
    return analytics_client_detail::st().initialized;
}

bool PostHogClient::isAvailable()
{
    const BuildSettings& settings = BuildSettings::instance();
    return analytics_client_detail::st().initialized && !settings.analyticsHost.isEmpty() && !settings.analyticsKey.isEmpty();
}

void PostHogClient::capture(const QString& event, const Properties& properties)
{
    if (!isAvailable())
        return;
    analytics_client_detail::State& s = analytics_client_detail::st();
    analytics_client_detail::QueuedEvent e;
    e.id = s.nextEventId++;
    e.name = event;
    e.properties = properties.is_object() ? properties : analytics_client_detail::json::object();
    e.timestamp = Clock::instance().now().toUTC();
    // The id is fixed at capture, so a later identify does not move events that already carry one
    // to the new user.
    const QString id = analytics_client_detail::distinctIdOf(s);
    if (!id.isEmpty())
        e.distinctId = id;
    s.queue.push_back(std::move(e));
    // At 300 queued events, one more makes 301 and the oldest is removed.
    while (s.queue.size() > static_cast<size_t>(maxQueueLength))
        s.queue.pop_front();
}

QCoro::Task<void> PostHogClient::flush()
{
    std::shared_ptr<analytics_client_detail::State> state = analytics_client_detail::currentState();
    co_await state->flight.run(analytics_client_detail::flushFactory(state));
}

void PostHogClient::identify(const QString& userId)
{
    analytics_client_detail::State& s = analytics_client_detail::st();
    if (s.identifiedId && *s.identifiedId == userId)
        return;
    // Read before the new id is stored, because afterwards distinctIdOf returns the new one. If
    // the old id was "a1" and the user is "42", the event goes out under "42" with
    // "$anon_distinct_id" set to "a1". Without an earlier id there is nothing to link and no event
    // is captured.
    const QString before = analytics_client_detail::distinctIdOf(s);
    s.identifiedId = userId;
    if (!before.isEmpty() && before != userId) {
        analytics_client_detail::json props = analytics_client_detail::json::object();
        props["$anon_distinct_id"] = before.toStdString();
        capture(QStringLiteral("$identify"), props);
    }
}

// The argument is the value, stored under the fixed key "name".
void PostHogClient::setPersonProperty(const QString& name)
{
    analytics_client_detail::json set = analytics_client_detail::json::object();
    set["name"] = name.toStdString();
    analytics_client_detail::json props = analytics_client_detail::json::object();
    props["$set"] = std::move(set);
    capture(QStringLiteral("$set"), props);
}

void PostHogClient::setGlobalProperty(const QString& name, const QJsonValue& value)
{
    setGlobalProperty(name, analytics_client_detail::toOrdered(value));
}

void PostHogClient::setGlobalProperty(const QString& name, const nlohmann::ordered_json& value)
{
    analytics_client_detail::st().globalProperties[name.toStdString()] = value;
}

void PostHogClient::onLifecycleChanged(AppLifecycleState state)
{
    analytics_client_detail::State& s = analytics_client_detail::st();
    s.foreground = state == AppLifecycleState::resumed;
    // The flush is not awaited, so the lifecycle signal returns without waiting for the network.
    if (!s.foreground)
        spawn(flush());
}

QString PostHogClient::distinctId()
{
    return analytics_client_detail::distinctIdOf(analytics_client_detail::st());
}

QString PostHogClient::anonymousId()
{
    return analytics_client_detail::st().anonymousId.value_or(QString());
}

QString PostHogClient::sessionId()
{
    return analytics_client_detail::sessionIdOf(analytics_client_detail::st());
}

int PostHogClient::queueLength()
{
    return static_cast<int>(analytics_client_detail::st().queue.size());
}

bool PostHogClient::isForeground()
{
    return analytics_client_detail::st().foreground;
}

std::optional<nlohmann::ordered_json> PostHogClient::globalProperty(const QString& name)
{
    // Looks the key up with find, so asking for an unknown property does not add it; the caller
    // gets a copy.
    const analytics_client_detail::json& globals = analytics_client_detail::st().globalProperties;
    auto it = globals.find(name.toStdString());
    if (it == globals.end())
        return std::nullopt;
    return *it;
}

void PostHogClient::resetForTests()
{
    std::shared_ptr<analytics_client_detail::State>& state = analytics_client_detail::currentState();
    if (state->flushTimer)
        state->flushTimer->cancel();
    if (state->heartbeatTimer)
        state->heartbeatTimer->cancel();
    // The connected handler acts on whichever state is current, so left connected it would run
    // beside the one that the next ensureInitialized adds.
    QObject::disconnect(state->lifecycleConnection);
    // A flush still running keeps the old state alive until it ends; it touches nothing new.
    state = std::make_shared<analytics_client_detail::State>();
}
