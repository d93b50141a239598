#pragma once
// Backend calls about one title: description, franchise, similar titles, following, favourite
// dubs, list state and skip. Owns its own REST client; keeps no other state, so holders create one
// wherever they need it.
//
// Nothing here throws and nothing shows a message: a failed request (any status but 200, a
// transport failure) gives nothing or false, and so does an answer that cannot be read (the reason
// goes to the crash reporter's breadcrumbs). Without a signed-in user requests still go out, with
// "userId" "0".
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "utils/user_anime_state.h"

class ApiService;

class AnimeDescriptionService {
public:
    AnimeDescriptionService();
    ~AnimeDescriptionService();
    AnimeDescriptionService(const AnimeDescriptionService&) = delete;
    AnimeDescriptionService& operator=(const AnimeDescriptionService&) = delete;

    // GET "GetDescription": the full title, or null.
    QCoro::Task<AnimePtr> getAnimeDescription(qint64 animeId);
    // GET "GetFranchise": the answer object for the franchise reader, or nothing.
    QCoro::Task<std::optional<QJsonObject>> getFranchiseJson(qint64 animeId);
    // GET "GetFranchise" read by `Tree::fromJson(const QJsonObject&, QString* error)` (an optional:
    // nothing when unreadable), or nothing. An unreadable answer leaves a breadcrumb with the
    // reader's reason (key names, no content).
    template <typename Tree>
    QCoro::Task<std::optional<Tree>> getFranchise(qint64 animeId)
    {
        const auto json = co_await getFranchiseJson(animeId);
        if (!json)
            co_return std::nullopt;
        QString why;
        std::optional<Tree> tree = Tree::fromJson(*json, &why);
        if (!tree)
            noteUnreadableFranchise(why);
        co_return tree;
    }
    // GET "Similar" (count 4): titles in the short form; an empty list on a status other than 200
    // or a transport failure. A 200 answer that cannot be read (not JSON, not a list, a title the
    // reader rejects) is a failure: nothing, never "no similar titles".
    QCoro::Task<std::optional<QList<AnimePtr>>> getSimilarAnime(qint64 animeId);
    // POST "AddFavorite" (body JSON null).
    QCoro::Task<bool> addFavorite(qint64 animeId);
    // DELETE "DeleteFavorite".
    QCoro::Task<bool> removeFavorite(qint64 animeId);
    // POST "AddNewFavorite": the followed dubs of the title and the notification flag.
    QCoro::Task<bool> addNewFavorite(FavoriteSettings settings, qint64 animeId);
    // POST "SkipAnime" (body JSON null).
    QCoro::Task<bool> addSkip(qint64 animeId);
    // DELETE "UserAnimeList".
    QCoro::Task<bool> removeStatus(qint64 animeId);
    // PUT "UserAnimeList" with the mark, "willWatch" "false". A mark below 1 would be stored as a
    // ban: nothing is sent and the result is false.
    QCoro::Task<bool> changeStatusToCompleted(qint64 animeId, qint64 rating);
    // PUT "UserAnimeList", "rating" "0", "willWatch" "true".
    QCoro::Task<bool> changeStatusToPlan(qint64 animeId);
    // PUT "UserAnimeList", "rating" "0", "willWatch" "false".
    QCoro::Task<bool> changeStatusToBan(qint64 animeId);
    // Dispatches by state: completed (needs a mark of 1 or more), plan, ban, skip; suggested sends
    // nothing. True on success.
    QCoro::Task<bool> changeStatus(qint64 animeId, UserAnimeState state, std::optional<qint64> rating = std::nullopt);

private:
    QString userId() const;
    static void noteUnreadableFranchise(const QString& reason);

    std::unique_ptr<ApiService> api_;
};
