/*
 * Turns a skip count and a suggestions flag into one "Prediction" GET, parsed with the anime list
 * service's own title reader.
 */
#include "suggester/services/suggester_service.h"

#include "anime_list_page/services/anime_list_service.h"
#include "utils/shared_prefs.h"

SuggesterService::SuggesterService() : SuggesterService(SharedPrefs::instance()) {}

SuggesterService::SuggesterService(SharedPrefs& prefs) : prefs_(prefs) {}

QCoro::Task<std::optional<QList<AnimePtr>>> SuggesterService::getPrediction(int skip, bool suggestions)
{
    // The user id is read at each call, not kept from construction.
    return getTitles({
        {QStringLiteral("id"), prefs_.userId()},
        {QStringLiteral("skip"), QString::number(skip)},
        {QStringLiteral("suggestions"), suggestions ? QStringLiteral("true") : QStringLiteral("false")},
    });
}

// The query is taken by value so the coroutine owns it while suspended; a reference to the
// caller's temporary would dangle.
QCoro::Task<std::optional<QList<AnimePtr>>> SuggesterService::getTitles(QueryItems query)
{
    auto r = co_await api_.httpGet(QString::fromLatin1("Prediction"), std::move(query),
                                   &anime_list_service_detail::readTitles);
    co_return std::move(r.value);
}
