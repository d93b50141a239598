/*
 * Keeps the backend's genres as they came in loaded_ and applies the adult-content setting on each
 * read, so a changed setting shows at the next genres() call without another request.
 */
#include "anime_list_page/providers/genres_provider.h"

#include <QPointer>

#include "anime_list_page/services/anime_list_service.h"
#include "utils/shared_prefs.h"

GenresProvider::GenresProvider(QObject* parent) : GenresProvider(SharedPrefs::instance(), parent) {}

GenresProvider::GenresProvider(SharedPrefs& prefs, QObject* parent)
    : ChangeNotifier(parent), prefs_(prefs), service_(std::make_unique<AnimeListService>(prefs))
{
}

GenresProvider::~GenresProvider() = default;

const QList<Genre>& GenresProvider::hentaiGenres()
{
    static const QList<Genre> genres{Genre{kAdultGenreId, QStringLiteral("Hentai"), QStringLiteral("Хентай")}};
    return genres;
}

QList<Genre> GenresProvider::genres() const
{
    QList<Genre> out;
    // Genre 12 is dropped even when the backend sends it, so it cannot appear twice. Loaded ids 1,
    // 12, 5 give 1, 5 with the setting off and 1, 5, 12 with it on.
    for (const Genre& g : loaded_) {
        bool adult = false;
        for (const Genre& h : hentaiGenres())
            adult = adult || h.genreId == g.genreId;
        if (!adult)
            out.append(g);
    }
    if (prefs_.hentai())
        out += hentaiGenres();
    return out;
}

QCoro::Task<void> GenresProvider::loadGenres()
{
    QPointer<GenresProvider> self(this);
    isLoading = true;
    notifyListeners();
    auto answer = co_await service_->getGenres();
    if (!self)
        co_return;
    // Answers add up: a second successful call puts its genres after those of the first.
    if (answer)
        loaded_ += *answer;
    isLoading = false;
    notifyListeners();
}
