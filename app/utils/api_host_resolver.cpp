/*
 * Decides which of two API hosts requests go to and moves between them when one fails. A failed
 * attempt in run() goes to switchAwayFrom(), which lets a single performSwitch() at a time probe
 * the other host and adopt() it; the request may then be repeated there. onFallback_ is the state
 * everything shares, and it can change at any co_await, so code that needs the host of an attempt
 * keeps its own copy. init() and maybeRestorePrimary() cover the stored choice and the way back.
 */
#include "utils/api_host_resolver.h"

#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"
#include "utils/iso8601.h"
#include "utils/shared_prefs.h"

ApiHostResolver& ApiHostResolver::instance()
{
    static ApiHostResolver resolver;
    return resolver;
}

QString ApiHostResolver::primaryHost() const
{
    return BuildSettings::instance().apiPrimaryHost;
}

QString ApiHostResolver::fallbackHost() const
{
    return BuildSettings::instance().apiFallbackHost;
}

QString ApiHostResolver::activeHost() const
{
    // Derived from the flag at each call, so a host name changed in the settings takes effect
    // without a switch.
    return onFallback_ ? fallbackHost() : primaryHost();
}

// A switch in flight is not cancelled and could still adopt a host afterwards, so call this when
// none is running.
void ApiHostResolver::resetForTests()
{
    onFallback_ = false;
    primaryCheckedAt_.reset();
}

QCoro::Task<void> ApiHostResolver::init()
{
    SharedPrefs& prefs = SharedPrefs::instance();
    if (!prefs.isInitialized())
        co_return; // no store: the primary host stays active
    const std::optional<QString> stored = prefs.activeApiHost();
    const QString fallback = fallbackHost();
    // The stored name counts only if it equals today's fall-back host; a name from older settings,
    // or two identical hosts, leaves the primary active.
    if (!stored || fallback.isEmpty() || *stored != fallback || fallback == primaryHost())
        co_return;

    onFallback_ = true;
    CrashReporter::setCustomKey(QStringLiteral("api_host"), fallback);
    const std::optional<QString> sinceText = prefs.activeApiHostSince();
    const std::optional<QDateTime> since = sinceText ? Iso8601::parse(*sinceText) : std::nullopt;
    // A missing or unreadable time counts as overdue. A switch stored 45 minutes ago gives 2700000
    // ms against the limit of 1800000, so the primary is probed.
    const bool overdue = !since || !since->isValid()
        || since->msecsTo(Clock::instance().now()) >= kRestoreIntervalMs;
    // Not awaited, so start-up does not wait for the probe.
    if (overdue)
        spawn(maybeRestorePrimary());
}

std::optional<ApiHostFailure> ApiHostResolver::inspectStatus(int status)
{
    // Other error statuses, such as 404 or 500, count as the API's own answers and cause no
    // switch.
    switch (status) {
    case 502:
    case 503:
    case 504:
    case 521:
    case 522:
    case 523:
    case 525:
        return ApiHostFailure::gateway;
    default:
        return std::nullopt;
    }
}

bool ApiHostResolver::mayRepeat(const NetworkFailure& failure, bool idempotent)
{
    return idempotent || failure.certainlyNotSent;
}

QCoro::Task<HttpOutcome> ApiHostResolver::run(Action action, bool idempotent, Inspector inspect)
{
    // Kept from before the attempt: another request may switch hosts while this one waits, and
    // switchAwayFrom() must know which host really failed.
    const QString host = activeHost();
    HttpOutcome first = co_await action(host);

    if (first.failure) {
        const std::optional<ApiHostFailure> cls = classify(*first.failure);
        if (!cls)
            co_return first;
        const bool switched = co_await switchAwayFrom(host, apiHostFailureName(*cls));
        if (!switched || !mayRepeat(*first.failure, idempotent))
            co_return first; // the switch (if any) stands for later requests
        // The second outcome is returned uninspected, which limits a request to two attempts.
        co_return co_await action(activeHost());
    }

    // An outcome without a failure is taken to hold a response; an Action must keep to that.
    const std::optional<ApiHostFailure> cls =
        inspect ? inspect(*first.response) : inspectStatus(first.response->statusCode);
    if (!cls)
        co_return first;
    const bool switched = co_await switchAwayFrom(host, apiHostFailureName(*cls));
    // The server answered, so it has the request: only an idempotent one is sent again.
    if (switched && idempotent)
        co_return co_await action(activeHost());
    co_return first;
}

QCoro::Task<bool> ApiHostResolver::switchAwayFrom(QString failedHost, QString reason)
{
    // Joins the running switch with an empty factory, which is not needed while a flight exists.
    // Its result is ignored, as that switch may concern another host; what matters is whether the
    // active host now differs from the failed one.
    if (switch_.inFlight()) {
        co_await switch_.run(SingleFlight<bool>::Factory());
        co_return activeHost() != failedHost;
    }
    // If A and B both went to the primary and A's failure has already led to a switch, B's later
    // failure ends here and needs no probe.
    if (activeHost() != failedHost)
        co_return true; // another request switched meanwhile
    SingleFlight<bool>::Factory factory = [this, failedHost, reason] { return performSwitch(failedHost, reason); };
    co_return co_await switch_.run(std::move(factory));
}

QCoro::Task<bool> ApiHostResolver::performSwitch(QString failedHost, QString reason)
{
    const QString target = failedHost == primaryHost() ? fallbackHost() : primaryHost();
    // Covers a missing fall-back host and two equal names: there is nowhere to go.
    if (target.isEmpty() || target == failedHost)
        co_return false;
    if (!co_await probe(target))
        co_return false;
    co_await adopt(target, reason);
    co_return true;
}

QCoro::Task<void> ApiHostResolver::adopt(QString host, QString reason)
{
    const QString old = activeHost();
    if (host == old)
        co_return;
    // Set before the first co_await below, so other requests use the new host while the choice is
    // still being stored.
    onFallback_ = host != primaryHost();
    const QDateTime now = Clock::instance().now();
    // Adopting the primary also starts the restore interval: adopted at 12:00 and lost at 12:05,
    // it is not probed for a return before 12:30.
    if (!onFallback_)
        primaryCheckedAt_ = now;
    CrashReporter::setCustomKey(QStringLiteral("api_host"), host);
    CrashReporter::log(QStringLiteral("api host switched: %1 -> %2 (%3)").arg(old, host, reason));

    SharedPrefs& prefs = SharedPrefs::instance();
    if (!prefs.isInitialized())
        co_return;
    // Write failures are ignored: the switch holds for the run.
    co_await prefs.setActiveApiHost(host);
    co_await prefs.setActiveApiHostSince(now);
}

QCoro::Task<void> ApiHostResolver::maybeRestorePrimary()
{
    if (!onFallback_)
        co_return;
    const QDateTime now = Clock::instance().now();
    if (primaryCheckedAt_ && primaryCheckedAt_->msecsTo(now) < kRestoreIntervalMs)
        co_return;
    // Stamped before the probe, so a second call during it returns above, and a failed probe uses
    // up the interval too.
    primaryCheckedAt_ = now;
    const QString primary = primaryHost();
    if (co_await probe(primary))
        co_await adopt(primary, QStringLiteral("primary_recovered"));
}

QCoro::Task<bool> ApiHostResolver::failoverFromCurrent()
{
    co_return co_await switchAwayFrom(activeHost(), QStringLiteral("reachability_check"));
}

QCoro::Task<bool> ApiHostResolver::probe(QString host)
{
    if (host.isEmpty())
        co_return false;
    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://") + host + QStringLiteral("/api/IsOnCheck"));
    request.headers.append(qMakePair(QByteArray("accept"), QByteArray("text/plain")));
    // Sent directly, not through run(): a failing probe would otherwise ask for a switch from
    // inside the switch that awaits it.
    const HttpOutcome outcome = co_await MyClient::instance().send(std::move(request), kProbeTimeoutMs);
    if (!outcome.response || outcome.response->statusCode != 200)
        co_return false;
    const QString body = outcome.response->bodyText().trimmed().toLower();
    // Either word proves that the API itself replied; a 200 carrying some other page is rejected.
    co_return body == QLatin1String("true") || body == QLatin1String("false");
}
