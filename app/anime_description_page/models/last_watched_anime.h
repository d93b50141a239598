#pragma once
// One entry of the watch history: the title (short form) and the episode last watched, plus the
// next episode once the next-episode lookup has found it. Made only by its JSON reader; the same
// JSON form serves the backend's history items and the history cache.
#include <QByteArray>
#include <QJsonObject>
#include <memory>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/anime_episode.h"

class LastWatchedAnime {
public:
    qint64 animeId = 0;        // from the episode
    AnimePtr animeModel;       // the title in its short form
    AnimeEpisodePtr lastWatchedEpisode;
    std::optional<NextEpisode> nextEpisode; // none when read
    bool nextEpisodePending = false;

    // The one title holder of this entry, made on first use and shared by every card showing it.
    AnimeProviderPtr anime();

    // {"anime": short form, "episode": watch-history episode}; nothing (and `error`) when badly
    // shaped.
    static std::shared_ptr<LastWatchedAnime> fromJsonList(const QJsonObject& json, QString* error = nullptr);
    // The same form back (next-episode fields are not written), keys in the documented order.
    QByteArray toJsonListText() const;
    QJsonObject toJsonList() const;

private:
    AnimeProviderPtr holder_;
};
