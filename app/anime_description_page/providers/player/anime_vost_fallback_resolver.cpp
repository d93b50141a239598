/*
 * Walks a list of mirrors until one of them yields links for a given episode. resolve asks
 * _resolveFrame5Old and, when that gives nothing, _resolveGetLink; both load their page through
 * fetchStrategyPage, which turns failures into entries of a shared error list, and below it
 * fetchPage waits for whichever comes first, the transport's answer or dispose. Two guards run
 * through the coroutines: Shared carries the disposed flag and outlives the resolver, while
 * AliveWatcher tells whether the object itself may still be used after a wait. A found result is
 * flattened into an ordered candidate list by candidatesFor, which resolveUrlPlan puts behind the
 * caller's own link.
 */
#include "anime_description_page/providers/player/anime_vost_fallback_resolver.h"

#include <QSet>
#include <QUrl>
#include <algorithm>
#include <array>

#include "anime_description_page/providers/player/engine/player_crashlytics_logger.h"
#include "utils/build_settings.h"

namespace anime_vost_fallback_resolver_detail {

QStringList mirrorsFromSetting(const QString& setting)
{
    QStringList mirrors;
    for (const QString& part : setting.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            mirrors << trimmed;
    }
    return mirrors;
}

// Answers of a page request: the outcome, or nothing when the resolver was disposed meanwhile.
using PageCompleter = Completer<std::optional<HttpOutcome>>;

// Spawned apart from fetchPage, so the wait there can end before the transport answers. Both
// parameters are taken by value because this coroutine may outlast the frame that started it.
QCoro::Task<void> forwardOutcome(QCoro::Task<HttpOutcome> send, PageCompleter done)
{
    HttpOutcome outcome = co_await std::move(send);
    done.complete(std::move(outcome));
}

} // namespace anime_vost_fallback_resolver_detail

// Held through a shared_ptr so that a fetchPage call that wakes after the resolver is gone can
// still read the flag and tidy the list.
struct AnimeVostFallbackResolver::Shared {
    bool disposed = false;
    // Copies of the completers that fetchPage calls are waiting on; a copy completes the same wait
    // as the original, which is how dispose can end it from outside.
    std::vector<anime_vost_fallback_resolver_detail::PageCompleter> pending;
};

QString animeVostFallbackStrategyName(AnimeVostFallbackStrategy strategy)
{
    switch (strategy) {
    case AnimeVostFallbackStrategy::frame5Old: return QStringLiteral("frame5Old");
    case AnimeVostFallbackStrategy::getLink: return QStringLiteral("getLink");
    case AnimeVostFallbackStrategy::backendApi: return QStringLiteral("backendApi");
    }
    // Reached just for a value outside the enum, as the three cases return.
    return QStringLiteral("frame5Old");
}

// --- result, candidates, plan --------------------------------------------------------------

int AnimeVostFallbackResult::candidateCount() const
{
    // Counts list entries without removing repeats: a URL listed under both hd and sd counts twice
    // here, while candidatesFor gives it once.
    qsizetype n = unlabelledUrls.size();
    for (const auto& [quality, urls] : urlsByQuality)
        n += urls.size();
    return int(n);
}

QList<AnimeVostFallbackCandidate> AnimeVostFallbackResult::candidatesFor(EpisodeQuality wanted) const
{
    std::array<EpisodeQuality, 3> order{EpisodeQuality::hd, EpisodeQuality::fhd, EpisodeQuality::sd};
    if (wanted == EpisodeQuality::fhd)
        order = {EpisodeQuality::fhd, EpisodeQuality::hd, EpisodeQuality::sd};
    else if (wanted == EpisodeQuality::sd)
        order = {EpisodeQuality::sd, EpisodeQuality::hd, EpisodeQuality::fhd};

    // The method has no shared_ptr to its own object, so it makes one copy that all the candidates
    // share; they stay valid after the original result is gone.
    const auto self = std::make_shared<const AnimeVostFallbackResult>(*this);
    QList<AnimeVostFallbackCandidate> out;
    QSet<QString> seen;
    const auto add = [&](const QString& url, std::optional<EpisodeQuality> quality) {
        // The first place wins, and with it the label: a URL listed under both hd and fhd becomes
        // an hd candidate when hd is wanted.
        if (seen.contains(url))
            return;
        seen.insert(url);
        out.append(AnimeVostFallbackCandidate{url, quality, self});
    };
    for (EpisodeQuality q : order) {
        const auto it = urlsByQuality.find(q);
        if (it == urlsByQuality.end())
            continue;
        for (const QString& url : it->second)
            add(url, q);
    }
    for (const QString& url : unlabelledUrls)
        add(url, std::nullopt);
    return out;
}

QStringList AnimeVostUrlPlan::allUrls() const
{
    // The primary link goes in unconditionally and is also put in the set, so a candidate equal to
    // it is not listed again: primary A with candidates B, A, B gives A, B.
    QStringList out{primaryUrl};
    QSet<QString> listed{primaryUrl};
    for (const auto& c : candidates) {
        if (!listed.contains(c.url)) {
            listed.insert(c.url);
            out << c.url;
        }
    }
    return out;
}

std::optional<QString> AnimeVostFallbackResolver::extractEpisodeId(const AnimeEpisode& episode)
{
    // A link that is present but has another kind of file name does not end the search; the next
    // quality is tried.
    for (const std::optional<QString>* link : {&episode.fhd, &episode.hd, &episode.sd}) {
        if (auto id = extractEpisodeIdFromUrl(*link))
            return id;
    }
    return std::nullopt;
}

// --- resolver -----------------------------------------------------------------------------

AnimeVostFallbackResolver::AnimeVostFallbackResolver()
    : AnimeVostFallbackResolver(
          anime_vost_fallback_resolver_detail::mirrorsFromSetting(BuildSettings::instance().animeVostMirrors))
{
}

AnimeVostFallbackResolver::AnimeVostFallbackResolver(QStringList mirrors) : shared_(std::make_shared<Shared>())
{
    for (QString& m : mirrors) {
        if (m.endsWith(QLatin1Char('/')))
            m.chop(1);
        mirrors_ << m;
    }
}

AnimeVostFallbackResolver::~AnimeVostFallbackResolver()
{
    // Wakes the fetchPage calls still waiting, so they do not hang on until the transport answers.
    dispose();
}

void AnimeVostFallbackResolver::dispose()
{
    // Set before the waiters are completed, because fetchPage reads the flag when it wakes to tell
    // an abandoned request from an answered one.
    shared_->disposed = true;
    // The list is moved out first, so that a woken fetchPage, which erases from shared->pending,
    // cannot change the vector being looped over. A second dispose finds an empty list and
    // completes nothing.
    auto pending = std::move(shared_->pending);
    shared_->pending.clear();
    for (auto& p : pending)
        p.completeThenResumeLater(std::nullopt);
}

bool AnimeVostFallbackResolver::isDisposed() const
{
    return shared_->disposed;
}

QCoro::Task<std::optional<HttpOutcome>> AnimeVostFallbackResolver::fetchPage(QUrl url)
{
    // The resolver may be destroyed during the wait below, so everything after it goes through
    // this local pointer and not through the member.
    const std::shared_ptr<Shared> shared = shared_;
    if (shared->disposed)
        co_return std::nullopt;
    anime_vost_fallback_resolver_detail::PageCompleter done;
    // Registered before the request is sent, so there is no moment at which dispose could miss it.
    shared->pending.push_back(done);
    HttpRequest request;
    request.url = url;
    request.maxBodyBytes = kMaxPageBytes;
    QCoro::Task<HttpOutcome> send = MyClient::instance().send(request, kPageTimeoutMs);
    spawn(anime_vost_fallback_resolver_detail::forwardOutcome(std::move(send), done));
    std::optional<HttpOutcome> outcome = co_await done.future();
    // Removes this call's own completer, along with others that are finished, so the list does not
    // grow with the number of pages fetched.
    std::erase_if(shared->pending, [](const auto& p) { return p.isCompleted(); });
    // The flag outranks the answer: a page that arrived just before dispose is dropped as well.
    if (shared->disposed)
        co_return std::nullopt;
    co_return outcome;
}

void AnimeVostFallbackResolver::noteFailure(const QString& mirror, const QString& strategy, const QString& error,
                                            QStringList& errors) const
{
    // The list feeds the error count that resolve logs at the end. A bad HTTP status is added to
    // it by fetchStrategyPage directly and so is counted without a breadcrumb of its own.
    errors << error;
    PlayerCrashlyticsLogger::log(QStringLiteral("animevost_fallback_mirror_failed mirror=") + mirror
                                 + QStringLiteral(" strategy=") + strategy + QStringLiteral(" error=") + error);
}

QCoro::Task<std::optional<QString>> AnimeVostFallbackResolver::fetchStrategyPage(
    QUrl url, QString mirror, QString strategy, QString statusLabel, std::shared_ptr<QStringList> errors)
{
    AliveWatcher alive = alive_.watch();
    const std::optional<HttpOutcome> outcome = co_await fetchPage(url);
    if (!alive || !outcome)
        co_return std::nullopt;
    // Relies on the outcome holding a failure whenever it has no response, since failure is read
    // without a check.
    if (!outcome->response) {
        // The transport ended a page over kMaxPageBytes while it arrived.
        const QString error = outcome->failure->tooLarge
            ? QStringLiteral("HttpException: Page larger than %1 bytes").arg(kMaxPageBytes)
            : outcome->failure->message;
        noteFailure(mirror, strategy, error, *errors);
        co_return std::nullopt;
    }
    const HttpResponse& response = *outcome->response;
    if (response.statusCode < 200 || response.statusCode > 299) {
        *errors << QStringLiteral("%1 %2 %3").arg(statusLabel).arg(response.statusCode).arg(mirror);
        co_return std::nullopt;
    }
    // Bytes that are not valid UTF-8 become replacement characters and do not make the page fail.
    co_return QString::fromUtf8(response.body);
}

QCoro::Task<AnimeVostFallbackResultPtr> AnimeVostFallbackResolver::_resolveFrame5Old(
    QString mirror, QString episodeId, std::shared_ptr<QStringList> errors)
{
    AliveWatcher alive = alive_.watch();
    // The id is percent-encoded so that a character such as "&" in it cannot start another query
    // parameter.
    const QUrl url(mirror + QStringLiteral("/frame5.php?play=") + QString::fromLatin1(QUrl::toPercentEncoding(episodeId))
                   + QStringLiteral("&old=1"));
    const std::optional<QString> page
        = co_await fetchStrategyPage(url, mirror, QStringLiteral("frame5Old"), QStringLiteral("frame5 old"), errors);
    if (!alive || !page)
        co_return AnimeVostFallbackResultPtr();
    // Labels are read first and the file name filter applied afterwards, so a page that lists just
    // other episodes ends up empty. That counts as no result, adds nothing to the errors and lets
    // resolve go on to the link page.
    auto byQuality = filterVideoUrlsByEpisode(parsePlayerJsFile(*page), episodeId);
    if (byQuality.empty())
        co_return AnimeVostFallbackResultPtr();
    auto result = std::make_shared<AnimeVostFallbackResult>();
    result->episodeId = episodeId;
    result->mirror = mirror;
    result->strategy = AnimeVostFallbackStrategy::frame5Old;
    result->urlsByQuality = std::move(byQuality);
    co_return result;
}

QCoro::Task<AnimeVostFallbackResultPtr> AnimeVostFallbackResolver::_resolveGetLink(
    QString mirror, QString episodeId, std::shared_ptr<QStringList> errors)
{
    AliveWatcher alive = alive_.watch();
    const QUrl url(mirror + QStringLiteral("/getlink.php?id=") + QString::fromLatin1(QUrl::toPercentEncoding(episodeId)));
    const std::optional<QString> page
        = co_await fetchStrategyPage(url, mirror, QStringLiteral("getLink"), QStringLiteral("getlink"), errors);
    if (!alive || !page)
        co_return AnimeVostFallbackResultPtr();
    // The whole page text is searched, as there are no labels to split it by; the URLs therefore
    // go to unlabelledUrls and leave urlsByQuality empty.
    QStringList urls = filterVideoUrls(extractUrls(*page), episodeId);
    if (urls.isEmpty())
        co_return AnimeVostFallbackResultPtr();
    auto result = std::make_shared<AnimeVostFallbackResult>();
    result->episodeId = episodeId;
    result->mirror = mirror;
    result->strategy = AnimeVostFallbackStrategy::getLink;
    result->unlabelledUrls = std::move(urls);
    co_return result;
}

QCoro::Task<AnimeVostFallbackResultPtr> AnimeVostFallbackResolver::resolve(QString episodeId)
{
    if (shared_->disposed) {
        PlayerCrashlyticsLogger::log(QStringLiteral("animevost_fallback_resolve_after_dispose episodeId=") + episodeId);
        co_return AnimeVostFallbackResultPtr();
    }
    PlayerCrashlyticsLogger::log(QStringLiteral("animevost_fallback_resolve_start episodeId=") + episodeId);
    AliveWatcher alive = alive_.watch();
    // This pointer and the copy of the mirror list below keep the loop independent of the members
    // across its waits.
    const std::shared_ptr<Shared> shared = shared_;
    const QStringList mirrors = mirrors_;
    // Shared by the page calls of this one resolve; two mirrors whose two pages both fail give a
    // count of 4, while pages that load without a fitting link add nothing.
    auto errors = std::make_shared<QStringList>();
    for (const QString& mirror : mirrors) {
        if (shared->disposed)
            co_return AnimeVostFallbackResultPtr();
        AnimeVostFallbackResultPtr result = co_await _resolveFrame5Old(mirror, episodeId, errors);
        // Checked before the next member call, since the resolver may have been destroyed while
        // the page was loading.
        if (!alive)
            co_return AnimeVostFallbackResultPtr();
        // The link page is requested just when the frame page gave no URL, so a mirror costs one
        // or two requests.
        if (!result || result->candidateCount() == 0)
            result = co_await _resolveGetLink(mirror, episodeId, errors);
        if (!alive)
            co_return AnimeVostFallbackResultPtr();
        if (result && result->candidateCount() > 0) {
            PlayerCrashlyticsLogger::log(QStringLiteral("animevost_fallback_resolve_success episodeId=") + episodeId
                                         + QStringLiteral(" mirror=") + mirror + QStringLiteral(" strategy=")
                                         + animeVostFallbackStrategyName(result->strategy)
                                         + QStringLiteral(" candidates=") + QString::number(result->candidateCount()));
            co_return result;
        }
    }
    // Reached with the flag set when dispose came during the last mirror; during an earlier one
    // the check at the top of the loop returns without this line. An empty mirror list ends up
    // here too, as a failure with 0 errors.
    if (shared->disposed)
        PlayerCrashlyticsLogger::log(QStringLiteral("animevost_fallback_resolve_cancelled episodeId=") + episodeId);
    else
        PlayerCrashlyticsLogger::log(QStringLiteral("animevost_fallback_resolve_failed episodeId=") + episodeId
                                     + QStringLiteral(" errors=") + QString::number(errors->size()));
    co_return AnimeVostFallbackResultPtr();
}

QCoro::Task<AnimeVostUrlPlan> AnimeVostFallbackResolver::resolveUrlPlan(QString episodeId, EpisodeQuality wanted,
                                                                        QString primaryUrl)
{
    // No member is touched after this wait, so no alive check is needed: a resolver that went away
    // simply gives a plan with the primary link alone.
    const AnimeVostFallbackResultPtr result = co_await resolve(episodeId);
    AnimeVostUrlPlan plan;
    plan.primaryUrl = primaryUrl;
    if (result)
        plan.candidates = result->candidatesFor(wanted);
    co_return plan;
}
