#pragma once
// The made-up catalogue of the demo backend: a few hundred titles with romaji and Russian names,
// genres, seasons, dubs and episodes, plus the seeded and the moderator account.
//
// Everything is generated from a fixed seed by a generator of our own (no standard-library
// distribution, whose results differ between library versions): two catalogues are always equal,
// on every machine, so tests may name titles by id. Nothing here touches the network or the disk.
#include <QDate>
#include <QList>
#include <QString>

namespace fakeserver {

struct DemoGenre {
    int genreId = 0;
    QString name;     // English wire name (the filter sends it back)
    QString russName;
};

// Where a dub's episodes play from: the backend's own HLS, the Kodik link API (a signed request
// answers HLS links), or AnimeVost (an MP4 file per episode, opened directly).
enum class DemoDubSource { backend, kodik, animeVost };

// One dub (voice-over or subtitles) of a title.
struct DemoDub {
    int id = 0;          // the dub's id, also the "studioId" of its episodes
    QString kodikId;     // text id
    QString studioName;
    bool isSubtitles = false;
    int episodesCount = 0;
    DemoDubSource source = DemoDubSource::backend;
    int popularity = 0;
};

struct DemoTitle {
    int animeId = 0;
    QString name;        // romaji
    QString russianName;
    int kindId = 1;      // 1 TV, 2 film, 3 OVA
    QString kindName;    // "tv", "movie", "ova"
    QString status;      // "ongoing", "anons", "released"
    QDate date;          // first air date
    int year = 0;
    int quarter = 1;     // 1 winter … 4 autumn
    QList<int> genreIds;
    double rating = 0;
    int episodes = 0;         // announced total (0: unknown)
    int currentEpisodes = 0;  // released so far
    int memberCount = 0;
    int commentsCount = 0;
    int studioId = 0;
    QString studioName;
    QString description;
    QList<DemoDub> dubs;
    int franchiseId = 0;      // titles with the same id form one franchise
};

// An account of the demo; two exist at start (both named in the README).
struct DemoAccount {
    qint64 userId = 0;
    QString name;
    QString email;
    QString password;
    bool isAdmin = false; // a moderator: the administration console is open to it
};

class DemoCatalogue {
public:
    static constexpr int kTitleCount = 320;
    static constexpr int kFirstYear = 2008;
    static constexpr int kLastYear = 2026;
    static constexpr quint64 kSeed = 0x76656c6d6f7261ULL;
    // Every fourth title with dubs also has a Kodik and an AnimeVost dub (the least popular two),
    // with ids from kExtraDubIdBase + 10 × animeId on.
    static constexpr int kExtraSourcesEvery = 4;
    static constexpr int kExtraDubIdBase = 100000;
    static constexpr const char* kKodikDubName = "Kodik Demo";
    static constexpr const char* kAnimeVostDubName = "AnimeVost";

    DemoCatalogue();

    const QList<DemoTitle>& titles() const { return titles_; }
    const QList<DemoGenre>& genres() const { return genres_; }
    // The title with `animeId`, or null.
    const DemoTitle* title(int animeId) const;
    // Names of the genres of `t`, in the order of genres().
    QList<DemoGenre> genresOf(const DemoTitle& t) const;
    // The first title (by id) with dubs of every source, at least two episodes each; null when none.
    const DemoTitle* titleWithEverySource() const;
    // Years that have titles, newest first.
    QList<int> years() const;

    static DemoAccount seededAccount();
    // The second account at start: a moderator.
    static DemoAccount moderatorAccount();

private:
    QList<DemoGenre> genres_;
    QList<DemoTitle> titles_;
};

} // namespace fakeserver
