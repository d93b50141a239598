#pragma once
// The active API host and the fail-over between the primary and the fall-back host.
//
// One instance per process (instance()). The two hosts come from BuildSettings (read live, so
// tests can point them at loopback). The active host is the primary host at start; init() takes
// the fall-back host back from the preference store when the last run ended on it. The active host
// changes only after the other host has answered the health probe (GET "/api/IsOnCheck", 5 s,
// status 200 with the body "true" or "false"); at most one switch runs at a time, and every
// request that fails meanwhile waits for it. The choice is stored ("active_api_host_key",
// "active_api_host_since_key") and the crash reporter's custom key "api_host" names it.
// A return to the primary host is tried at most once per 30 minutes.
//
// run() performs one logical request: an attempt on the active host and, after a failure of a
// listed class that led to a switch, at most one more attempt on the new host. A request that is
// not idempotent (POST, PUT, DELETE) is repeated only when its failure certainly happened before
// anything was sent (host lookup failed, connection refused, TLS handshake failed): a reset or a
// time-out after sending may already have been acted on by the server.
//
// UI thread only. Times come from Clock::instance().
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "utils/api_host_failure.h"
#include "utils/async.h"
#include "utils/my_client.h"

class ApiHostResolver {
public:
    static constexpr qint64 kProbeTimeoutMs = 5000;
    static constexpr qint64 kRestoreIntervalMs = 30LL * 60 * 1000;

    static ApiHostResolver& instance();

    // Start-up: restores the active host from the preference store (SharedPrefs::instance(),
    // which start-up has opened before). Never fails.
    QCoro::Task<void> init();

    QString activeHost() const;
    QString primaryHost() const;
    QString fallbackHost() const;
    // True when the active host is not the primary host.
    bool isOnFallback() const { return onFallback_; }

    // One attempt against `host`: the answer or the transport failure.
    using Action = std::function<QCoro::Task<HttpOutcome>(QString host)>;
    // Maps an answer to a failure class (by default: inspectStatus on its status).
    using Inspector = std::function<std::optional<ApiHostFailure>(const HttpResponse&)>;

    // Runs `action` on the active host with the fail-over rules above and gives the outcome of the
    // last attempt.
    QCoro::Task<HttpOutcome> run(Action action, bool idempotent, Inspector inspect = {});

    // `gateway` for 502, 503, 504, 521, 522, 523 and 525, else none.
    static std::optional<ApiHostFailure> inspectStatus(int status);
    // The failure class of a transport failure, or none.
    static std::optional<ApiHostFailure> classify(const NetworkFailure& failure) { return failure.failureClass; }
    // Whether a failed attempt may be made once more on the new host.
    static bool mayRepeat(const NetworkFailure& failure, bool idempotent);

    // Health probe of `host`.
    QCoro::Task<bool> probe(QString host);
    // Switches away from the active host (reason "reachability_check") when the other host is
    // healthy; true when the active host changed (also when another switch changed it meanwhile).
    QCoro::Task<bool> failoverFromCurrent();
    // On the fall-back host, at most once per 30 minutes: probes the primary host and returns to
    // it when healthy (reason "primary_recovered").
    QCoro::Task<void> maybeRestorePrimary();

    // When the primary host was last adopted or probed for a return (absent: never).
    std::optional<QDateTime> primaryCheckedAt() const { return primaryCheckedAt_; }

    // Back to the state at creation: primary host active, no check time. For tests.
    void resetForTests();

private:
    ApiHostResolver() = default;

    QCoro::Task<bool> switchAwayFrom(QString failedHost, QString reason);
    QCoro::Task<bool> performSwitch(QString failedHost, QString reason);
    QCoro::Task<void> adopt(QString host, QString reason);

    bool onFallback_ = false;
    std::optional<QDateTime> primaryCheckedAt_;
    SingleFlight<bool> switch_;
};
