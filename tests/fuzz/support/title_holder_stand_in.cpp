// The title holder as the record readers see it, for the fuzz build only. The readers put every
// title they read into an AnimeProvider (related titles, calendar days, log entries); the holder's
// requests need the whole network layer, which the fuzz targets do not link. Only what the
// readers reach is here: the holder keeps its title and never runs an operation.
#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/services/anime_description_service.h"
#include "utils/api_service.h"

#include <cstdlib>

AnimeProvider::AnimeProvider(AnimePtr a, QObject* parent) : ChangeNotifier(parent), anime(std::move(a)) {}

AnimeProvider::~AnimeProvider() = default;

// The holder owns a description service; the stand-in never makes one.
AnimeDescriptionService::~AnimeDescriptionService() = default;

QCoro::Task<void> AnimeProvider::setStatus(UserAnimeState, std::optional<qint64>)
{
    std::abort(); // never reached from a reader
    co_return;
}

QCoro::Task<void> AnimeProvider::removeStatus()
{
    std::abort(); // never reached from a reader
    co_return;
}
