#pragma once
// The one record of a title (series, film or special) that the whole application passes around,
// with its companion records.
//
// `Anime` is mutable and shared by reference (AnimePtr): holders change its user fields in place
// after a successful request (`isFavorite`, `userState`, `userRating`), and there is no value
// equality. Two JSON forms are read: the full form of the description answer (`fromJson`) and the
// short form of every list answer (`fromJsonList`); the short form is also written for list caches
// (`toJsonList`) and read back.
//
// Readers never throw: a badly shaped object gives nothing and, when asked, an error text.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "anime_description_page/models/kodik_studio.h"
#include "anime_description_page/models/source_manga.h"
#include "utils/user_anime_state.h"

class Anime;
class AnimeProvider;
using AnimePtr = std::shared_ptr<Anime>;
using AnimeProviderPtr = std::shared_ptr<AnimeProvider>;

struct Studio {
    std::optional<qint64> studioId;
    std::optional<QString> name;

    static std::optional<Studio> fromJson(const QJsonObject& json, QString* error = nullptr);
};

// Kind of a title; ids are named by the kind tables (1 "TV", 2 "Movie", …).
struct Kind {
    std::optional<qint64> kindId;
    std::optional<QString> name;

    // A bare integer is the id with no name; an object gives the optional "kindId" and "name".
    static std::optional<Kind> fromJson(const QJsonValue& json, QString* error = nullptr);
    // {"kindId", "name"}, both possibly null.
    QJsonObject toJson() const;
};

struct Genre {
    qint64 genreId = 0;
    QString name;
    QString russName;

    static std::optional<Genre> fromJson(const QJsonObject& json, QString* error = nullptr);
};

struct Screenshot {
    QString fullOriginal;
    QString fUllPreview; // spelled as on the wire

    static std::optional<Screenshot> fromJson(const QJsonObject& json, QString* error = nullptr);
};

// Checked for its shape, nothing stored.
struct SovetRomanticaEpisodes {
    static std::optional<SovetRomanticaEpisodes> fromJson(const QJsonObject& json, QString* error = nullptr);
};

struct AnimeTrailer {
    std::optional<QString> name;
    QString url;
    std::optional<QString> preview;

    static std::optional<AnimeTrailer> fromJson(const QJsonObject& json, QString* error = nullptr);
};

// An opening to skip; `begin` and `end` are whole seconds from the start of the episode.
struct OpeningSkip {
    std::optional<qint64> episodeNumber;
    std::optional<qint64> begin;
    std::optional<qint64> end;

    static std::optional<OpeningSkip> fromJson(const QJsonObject& json, QString* error = nullptr);
};

struct FavoriteKodikStudio {
    std::optional<qint64> kodikStudioId;

    static std::optional<FavoriteKodikStudio> fromJson(const QJsonObject& json, QString* error = nullptr);
};

// The dubs the user follows for a title. Shared by reference between the title record and the
// dub state, which changes `kodikStudios` in place.
struct FavoriteSettings {
    bool isStandartNotification = false; // spelled as on the wire
    QList<FavoriteKodikStudio> kodikStudios;

    static std::optional<FavoriteSettings> fromJson(const QJsonObject& json, QString* error = nullptr);
};
using FavoriteSettingsPtr = std::shared_ptr<FavoriteSettings>;

// The episode the user continues with.
struct ContinueEpisode {
    qint64 studioId = 0;
    qint64 episodeId = 0;
    QString name;
    qint64 number = 0;
    bool isMovie = false;
    bool isSpecial = false;

    static std::optional<ContinueEpisode> fromJson(const QJsonObject& json, QString* error = nullptr);
    // "studioId", "episodeId", "name", "number", "isMovie", "isSpecial".
    QJsonObject toJson() const;
};

class Anime {
public:
    qint64 animeId = 0;
    QString name;
    QString russianName;
    std::optional<QString> image;
    std::optional<QString> status; // "ongoing", "anons", "released"
    std::optional<QDateTime> date;
    std::optional<QString> description;
    std::optional<Studio> studio;
    Kind kind;
    QList<Genre> genres;
    double rating = 0.0;
    qint64 episodes = 0;        // 0: the backend does not give the total
    qint64 currentEpisodes = 0; // released so far
    std::optional<QString> engDescription;
    qint64 memberCount = 0;
    std::optional<QString> screenshot;
    std::optional<qint64> userRating; // the user's mark
    std::optional<UserAnimeState> userState;
    qint64 animeVostId = 0;
    std::optional<QString> videoLink;
    std::optional<QString> kodikId;
    qint64 commentsCount = 0;
    qint64 anilibriaId = 0; // wire key "anilibriId"
    QList<Screenshot> screenshots;
    QList<AnimeProviderPtr> related;
    QList<SovetRomanticaEpisodes> sovetRomanticaEpisodes;
    bool isFavorite = false; // the user follows the title
    std::optional<QString> fullImageLink;
    std::optional<QString> fullScreenshotLink;
    std::optional<QString> imageWorldArt;
    std::optional<QString> malImage;
    std::optional<QString> nextEpisodeAt;
    QList<KodikStudioPtr> kodikStudios;
    FavoriteSettingsPtr favoriteSettings;
    bool isLibriaFullHd = false;
    QList<OpeningSkip> skips;
    std::optional<QString> category;
    std::optional<qint64> friendRating;   // mark of the friend who suggested the title
    std::optional<QString> suggestorName; // name of that friend
    QList<AnimeTrailer> trailers;
    std::optional<ContinueEpisode> continueEpisode;
    std::optional<SourceManga> sourceManga;
    bool isLicensed = false;
    QList<qint64> fillers; // filler episode numbers

    // ---- reading and writing -------------------------------------------------------------------
    // Full form (the description answer). Nothing, and `error` set, for a badly shaped object.
    static AnimePtr fromJson(const QJsonObject& json, QString* error = nullptr);
    // Short form (an element of a list answer or of a list cache).
    static AnimePtr fromJsonList(const QJsonObject& json, QString* error = nullptr);
    // Every element of `array` in the short form; nothing when any element fails to read.
    static std::optional<QList<AnimePtr>> listFromJson(const QJsonArray& array, QString* error = nullptr);
    // The short form for list caches, keys in the documented order. An absent date stays null (a
    // missing date must not come back as 1970) and the skip state is written as "skip".
    QJsonObject toJsonList() const;
    // toJsonList() as compact JSON text with the documented key order kept.
    QByteArray toJsonListText() const;
    // The wire name of a list state ("completed", …, "skip"), or null for none.
    static QJsonValue _userStateToJson(std::optional<UserAnimeState> state);
    // The placeholder shown while a description loads: only the id.
    static AnimePtr forDescription(qint64 animeId);

    // ---- derived values ------------------------------------------------------------------------
    // `name` when `russianName` is exactly "Неизвестно", else `russianName`.
    QString getName() const;
    // "5 / 12", "5 / ??", "0 / ??" or the plain total, by status.
    QString episodesString() const;
    bool isEmpty() const;
    bool hasVideos() const { return !kodikStudios.isEmpty(); }
    bool hasTrailers() const { return !trailers.isEmpty(); }
    // Whole days (truncated toward zero) from now to `nextEpisodeAt`; nothing when absent or
    // unreadable.
    std::optional<qint64> nextEpisodeDays() const;
    // "сегодня", "завтра", "N дня" (2–4) or "N д." (other numbers, negative ones included);
    // nothing when `nextEpisodeAt` is absent or unreadable.
    std::optional<QString> getNextEpisodeTime() const;
    // Whether the next-episode countdown is worth showing: the next episode lies today or later.
    // A date in the past (negative days) hides it.
    bool showsNextEpisodeCountdown() const;
    // "НАЧАЛО В " + month in the prepositional case; nothing without a date or for the year 1999.
    std::optional<QString> releaseDateText() const;
    // The scalar fields, one a line: "key": value (texts quoted, absent values null).
    QString toString() const;
};

// The prepositional upper-case month name ("ЯНВАРЕ" … "ДЕКАБРЕ") of month 1–12.
QString monthPrepositionalUpper(int month);
