#pragma once
// The analytics client: queues usage events in memory and sends them one by one to the capture
// service ("https://" + capture host + "/i/v0/e/", one JSON object per POST).
//
// One client per process (static members only). Events are stamped at capture time with the
// distinct id in force (the identified user id, else the anonymous id kept under
// "posthog_anonymous_id_key"), and at send time with the global properties, the per-run session id
// and the library label. The queue holds at most 300 events (the oldest are dropped); a flush runs
// every 10 s and when the application leaves the foreground, one at a time; an event that fails five
// times is dropped, an event the service refuses (4xx) is dropped at once. While in the foreground a
// heartbeat event is captured every 300 s.
//
// The capture host and the project key are build settings; when either is empty the client is
// unavailable and drops every event quietly. Delivery failures never reach a caller.
#include <QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <optional>

enum class AppLifecycleState;

class PostHogClient {
public:
    PostHogClient() = delete;

    // Properties of one event, in the order they are given (the body keeps that order).
    using Properties = nlohmann::ordered_json;

    static constexpr int maxQueueLength = 300;
    static constexpr int maxAttempts = 5;
    static constexpr qint64 flushIntervalMs = 10 * 1000;
    static constexpr qint64 heartbeatIntervalMs = 300 * 1000;
    static constexpr qint64 sendTimeoutMs = 15 * 1000;

    // Runs once per process; later calls do nothing.
    static QCoro::Task<void> ensureInitialized();
    static bool isInitialized();
    // Initialised and configured with a capture host and a project key.
    static bool isAvailable();

    // Queues one event. Does nothing before initialisation or when the client is unavailable.
    // `properties` must be a JSON object (anything else counts as none).
    static void capture(const QString& event, const Properties& properties = Properties::object());
    // Sends queued events; joins the flush in progress when there is one.
    static QCoro::Task<void> flush();
    static void identify(const QString& userId);
    // Captures "$set" with `$set` = {"name": name}.
    static void setPersonProperty(const QString& name);
    // Sets one global property; it is merged into every event sent from now on, including events
    // queued before.
    static void setGlobalProperty(const QString& name, const QJsonValue& value);
    static void setGlobalProperty(const QString& name, const nlohmann::ordered_json& value);

    // Lifecycle observer: the foreground flag follows "resumed"; every other state flushes.
    static void onLifecycleChanged(AppLifecycleState state);

    // Read-only views of the client's state.
    static QString distinctId(); // the distinct id in force, or ""
    static QString anonymousId();
    static QString sessionId();
    static int queueLength();
    static bool isForeground();
    static std::optional<nlohmann::ordered_json> globalProperty(const QString& name);

    // Forgets every piece of state (queue, ids, properties, timers, HTTP client) so that the next
    // `ensureInitialized` starts afresh. For tests.
    static void resetForTests();
};
