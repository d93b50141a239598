// List filters read from the parameters of a route name ("/catalog?type=tv&genre=Action…"): any
// route name fills a catalogue, user-list and season filter without failing; the filled filter
// equals its copy (for the fields the copy keeps) and turns into a backend query of texts.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "anime_description_page/models/anime_list_filter.h"
#include "fuzz_check.h"
#include "fuzz_qt.h"
#include "navigation/route_name.h"
#include "season_list_page/models/season_list_filter.h"

namespace fuzz_list_filters_detail {

const QList<Genre>& offeredGenres()
{
    static const QList<Genre> genres{Genre{5, QStringLiteral("Action"), QStringLiteral("Экшен")},
                                     Genre{7, QStringLiteral("Comedy"), QStringLiteral("Комедия")},
                                     Genre{12, QStringLiteral("Hentai"), QStringLiteral("Хентай")}};
    return genres;
}

void fill(ListFilterBase& filter, const RouteParameters& params)
{
    filter.fromUrlParameters(params, offeredGenres());
    filter.fromUrlParameters(params, {});
    const QueryItems query = filter.toQueryParams();
    for (const auto& [key, value] : query)
        FUZZ_CHECK(!key.isEmpty());
    (void)UrlEncoder::encodeQuery(query);
    const ListFilterPtr copy = filter.copy();
    FUZZ_CHECK(copy != nullptr);
    FUZZ_CHECK(copy->toQueryParams() == query);
    const ListFilterPtr reset = filter.defaultFilter();
    FUZZ_CHECK(reset != nullptr && *reset == *reset->copy());
    (void)filter.typeString();
    (void)filter.statusString();
    (void)createGenreString(filter.genres);
}

} // namespace fuzz_list_filters_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_list_filters_detail;
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const RouteParameters params = RouteName::parse(name).parameters;
    AnimeListFilter catalogue;
    fill(catalogue, params);
    const auto userList = AnimeListFilter::userList(42);
    fill(*userList, params);
    SeasonListFilter season;
    fill(season, params);
    FUZZ_CHECK(season.quarter >= 1 && season.quarter <= 4);
    return 0;
}
