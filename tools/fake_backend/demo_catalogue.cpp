/*
 * Builds an invented catalogue in memory from a single seed, so the same build gives the same
 * titles each time. The constructor does all the work: it fills the genres, then draws the fields
 * of one title after another from one shared number sequence, and the lookups only read the
 * finished lists. The order and number of draws are therefore part of the data: adding, removing
 * or moving one changes what is drawn after it. Lookups that return a pointer point into the
 * catalogue's own list, so the catalogue must outlive them.
 */
#include "fake_backend/demo_catalogue.h"

#include <QStringList>
#include <algorithm>

namespace fakeserver {

namespace demo_catalogue_detail {

// SplitMix64: tiny, and the same sequence everywhere.
class Sequence {
public:
    explicit Sequence(quint64 seed) : state_(seed) {}
    quint64 next()
    {
        // The state only grows by a constant and wraps at 2^64, which is well defined for unsigned
        // numbers. The mixing below works on a copy, so it never feeds back into the state.
        quint64 z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // 0 <= n < bound.
    int below(int bound) { return bound <= 0 ? 0 : int(next() % quint64(bound)); }
    // Both ends are included: between(2, 3) calls below(2) and gives 2 or 3. Equal ends still use
    // up one draw; with high under low the result is low and nothing is drawn.
    int between(int low, int high) { return low + below(high - low + 1); }
    // below(100) gives 0 to 99, so chance(25) holds for 0 to 24, chance(0) never and chance(100)
    // always.
    bool chance(int percent) { return below(100) < percent; }
    // The list must not be empty, since index 0 would then be out of range. The result refers into
    // the list, so a temporary list must not be passed.
    template <typename T>
    const T& pick(const QList<T>& list) { return list.at(below(int(list.size()))); }

private:
    quint64 state_;
};

// The length and order of the word lists matter as much as the words: pick takes the remainder by
// the size, so one added word renames titles throughout the catalogue.
const QStringList& romajiNouns()
{
    static const QStringList words{
        QStringLiteral("Hoshi"), QStringLiteral("Kaze"), QStringLiteral("Sora"), QStringLiteral("Yume"),
        QStringLiteral("Tsuki"), QStringLiteral("Hikari"), QStringLiteral("Kage"), QStringLiteral("Mori"),
        QStringLiteral("Umi"), QStringLiteral("Kokoro"), QStringLiteral("Tenshi"), QStringLiteral("Ryuu"),
        QStringLiteral("Sakura"), QStringLiteral("Yuki"), QStringLiteral("Hana"), QStringLiteral("Kawa"),
        QStringLiteral("Michi"), QStringLiteral("Tori"), QStringLiteral("Kumo"), QStringLiteral("Hi"),
        QStringLiteral("Mizu"), QStringLiteral("Tokei"), QStringLiteral("Kagami"), QStringLiteral("Ken")};
    return words;
}

const QStringList& romajiEndings()
{
    static const QStringList words{
        QStringLiteral("Monogatari"), QStringLiteral("Densetsu"), QStringLiteral("Kiroku"), QStringLiteral("Uta"),
        QStringLiteral("Tabi"), QStringLiteral("Sekai"), QStringLiteral("Gakuen"), QStringLiteral("Senki"),
        QStringLiteral("Nikki"), QStringLiteral("Yakusoku"), QStringLiteral("Kiseki"), QStringLiteral("Shoujo")};
    return words;
}

const QStringList& russianAdjectives()
{
    static const QStringList words{
        QStringLiteral("Звёздный"), QStringLiteral("Последний"), QStringLiteral("Тихий"), QStringLiteral("Лунный"),
        QStringLiteral("Небесный"), QStringLiteral("Забытый"), QStringLiteral("Огненный"), QStringLiteral("Северный"),
        QStringLiteral("Хрустальный"), QStringLiteral("Бесконечный"), QStringLiteral("Летний"), QStringLiteral("Тайный")};
    return words;
}

const QStringList& russianNouns()
{
    static const QStringList words{
        QStringLiteral("ветер"), QStringLiteral("путь"), QStringLiteral("сад"), QStringLiteral("город"),
        QStringLiteral("дракон"), QStringLiteral("рассвет"), QStringLiteral("маяк"), QStringLiteral("лес"),
        QStringLiteral("клинок"), QStringLiteral("поезд"), QStringLiteral("остров"), QStringLiteral("фестиваль")};
    return words;
}

// The constructor derives more than the label from these entries: the position gives kodikId, and
// "Subs" or "Fansub" in the name marks subtitles.
const QStringList& dubNames()
{
    static const QStringList names{QStringLiteral("Северный Дубляж"), QStringLiteral("Studio Kumo"),
                                   QStringLiteral("Тихая Гавань"), QStringLiteral("Lantern Subs"),
                                   QStringLiteral("Ракета Войс"), QStringLiteral("Hoshizora Fansub")};
    return names;
}

const QStringList& studioNames()
{
    static const QStringList names{QStringLiteral("Studio Aoba"), QStringLiteral("Kitsune Works"),
                                   QStringLiteral("Mizuiro Animation"), QStringLiteral("Shiroi Pictures"),
                                   QStringLiteral("Studio Tanpopo")};
    return names;
}

// Needs the Russian name and the episode counts, so it is called after they are set. The planned
// count wins, so a title with nothing out yet still names its 12 or 24 episodes.
QString describe(const DemoTitle& t)
{
    return QStringLiteral("%1 — придуманная история для демонстрационного каталога. %2 серий о том, как "
                          "герои ищут свой путь. Все имена и события вымышлены.")
        .arg(t.russianName)
        .arg(t.episodes > 0 ? t.episodes : t.currentEpisodes);
}

} // namespace demo_catalogue_detail

DemoCatalogue::DemoCatalogue()
{
    using namespace demo_catalogue_detail;
    // Filled before the titles, because each title picks its genre ids from this list.
    genres_ = {
        {1, QStringLiteral("Action"), QStringLiteral("Экшен")},
        {2, QStringLiteral("Adventure"), QStringLiteral("Приключения")},
        {3, QStringLiteral("Comedy"), QStringLiteral("Комедия")},
        {4, QStringLiteral("Drama"), QStringLiteral("Драма")},
        {5, QStringLiteral("Fantasy"), QStringLiteral("Фэнтези")},
        {6, QStringLiteral("Mystery"), QStringLiteral("Детектив")},
        {7, QStringLiteral("Romance"), QStringLiteral("Романтика")},
        {8, QStringLiteral("Sci-Fi"), QStringLiteral("Фантастика")},
        {9, QStringLiteral("Slice of Life"), QStringLiteral("Повседневность")},
        {10, QStringLiteral("Sports"), QStringLiteral("Спорт")},
        {11, QStringLiteral("Music"), QStringLiteral("Музыка")},
        {12, QStringLiteral("School"), QStringLiteral("Школа")},
    };

    Sequence seq(kSeed);
    // Counts across the whole catalogue rather than per title, so no two drawn dubs share an id.
    int nextDubId = 1;
    titles_.reserve(kTitleCount);
    for (int i = 0; i < kTitleCount; ++i) {
        DemoTitle t;
        // title() finds a title by taking 1000 off again, so the list must keep this order and
        // have no gaps.
        t.animeId = 1000 + i;
        // Nothing prevents two titles from getting the same name; only animeId tells them apart.
        t.name = seq.pick(romajiNouns()) + QStringLiteral(" no ") + seq.pick(romajiEndings());
        t.russianName = seq.pick(russianAdjectives()) + QLatin1Char(' ') + seq.pick(russianNouns());
        if (seq.chance(25)) {
            // Drawn once and added to both names, so they agree on the number.
            const int season = seq.between(2, 3);
            t.name += QStringLiteral(" %1").arg(season);
            t.russianName += QStringLiteral(" %1").arg(season);
        }
        const int kind = seq.below(10);
        // 0 to 6 give tv, 7 and 8 movie, 9 ova: about 70, 20 and 10 percent.
        t.kindId = kind < 7 ? 1 : (kind < 9 ? 2 : 3);
        t.kindName = t.kindId == 1 ? QStringLiteral("tv") : (t.kindId == 2 ? QStringLiteral("movie") : QStringLiteral("ova"));
        t.year = kFirstYear + seq.below(kLastYear - kFirstYear + 1);
        t.quarter = seq.between(1, 4);
        // The quarter becomes its first month: quarter 3 gives (3 - 1) * 3 + 1 = 7, July. Stopping
        // at day 28 keeps the date valid.
        t.date = QDate(t.year, (t.quarter - 1) * 3 + 1, seq.between(1, 28));
        // Drawn for each title although only the last year uses it, so this step takes one draw
        // whatever the year.
        const int statusRoll = seq.below(10);
        if (t.year == kLastYear)
            t.status = statusRoll < 7 ? QStringLiteral("ongoing") : QStringLiteral("anons");
        else
            t.status = QStringLiteral("released");
        t.episodes = t.kindId == 2 ? 1 : (t.kindId == 3 ? seq.between(1, 4) : (seq.chance(70) ? 12 : 24));
        // An ongoing title has at least one episode out and may have all of them. An announced one
        // has none, and so gets no dubs below.
        t.currentEpisodes = t.status == QLatin1String("released") ? t.episodes
                            : t.status == QLatin1String("ongoing") ? seq.between(1, t.episodes)
                                                                   : 0;
        const int genreCount = seq.between(1, 3);
        // A repeated genre is drawn again, so the title does reach genreCount. The loop can end
        // because at most three of twelve genres are wanted.
        while (t.genreIds.size() < genreCount) {
            const int g = seq.pick(genres_).genreId;
            if (!t.genreIds.contains(g))
                t.genreIds.append(g);
        }
        std::sort(t.genreIds.begin(), t.genreIds.end());
        // Drawn in whole tenths: 55 to 93 becomes 5.5 to 9.3.
        t.rating = double(seq.between(55, 93)) / 10.0;
        t.memberCount = seq.between(40, 90000);
        t.commentsCount = seq.below(400);
        t.studioId = seq.below(int(studioNames().size())) + 1;
        t.studioName = studioNames().at(t.studioId - 1);
        // Indexes 0 and 1 get franchise 1, 38 and 39 get franchise 20, and the rest get 0.
        t.franchiseId = i < 40 ? i / 2 + 1 : 0; // the first forty come in pairs (a title and its sequel)
        if (t.currentEpisodes > 0) {
            const int dubCount = seq.between(1, 3);
            QList<int> used;
            for (int d = 0; d < dubCount; ++d) {
                const int n = seq.below(int(dubNames().size()));
                // A repeated name is skipped, not drawn again, so a title may have fewer dubs than
                // dubCount, though at least one, as the first draw cannot repeat.
                if (used.contains(n))
                    continue;
                used.append(n);
                DemoDub dub;
                dub.id = nextDubId++;
                // Comes from the position in dubNames(), not from the dub id, so one name has the
                // same value in every title: Lantern Subs, at position 3, is 503.
                dub.kodikId = QString::number(500 + n);
                dub.studioName = dubNames().at(n);
                // The match is case-sensitive: "Hoshizora Fansub" does not contain "Subs", so it
                // needs the second test.
                dub.isSubtitles = dub.studioName.contains(QLatin1String("Subs"))
                                  || dub.studioName.contains(QLatin1String("Fansub"));
                dub.episodesCount = t.currentEpisodes;
                // Ranges from 51 to 100: id 1 gives 99, id 49 gives 51 and id 50 gives 100. The
                // extra dubs below, with 10 and 5, stay under all of these.
                dub.popularity = 100 - dub.id % 50;
                t.dubs.append(dub);
            }
        }
        t.description = describe(t);
        if (!t.dubs.isEmpty() && i % kExtraSourcesEvery == 0) {
            // Made after everything drawn from the sequence: the other titles stay as they were.
            DemoDub kodik;
            // The id is computed, so nextDubId is not used up. Each title has ten numbers to
            // itself: title 1000 gets the base plus 10001 and 10002, title 1001 starts at 10011.
            kodik.id = kExtraDubIdBase + 10 * t.animeId + 1;
            kodik.kodikId = QString::number(kodik.id);
            kodik.studioName = QString::fromLatin1(kKodikDubName);
            kodik.episodesCount = t.currentEpisodes;
            kodik.source = DemoDubSource::kodik;
            kodik.popularity = 10;
            // Copied once the first extra dub is complete, to take over its episode count; the
            // fields that differ are then overwritten.
            DemoDub vost = kodik;
            vost.id = kExtraDubIdBase + 10 * t.animeId + 2;
            vost.kodikId = QStringLiteral("internalAnimeVost");
            vost.studioName = QString::fromLatin1(kAnimeVostDubName);
            vost.source = DemoDubSource::animeVost;
            vost.popularity = 5;
            t.dubs << kodik << vost;
        }
        titles_.append(t);
    }
}

// An id outside the catalogue gives nullptr, so callers must check before use.
const DemoTitle* DemoCatalogue::title(int animeId) const
{
    const int index = animeId - 1000;
    if (index < 0 || index >= titles_.size())
        return nullptr;
    return &titles_[index];
}

// Returns the first match in catalogue order, or nullptr. The three sources may come from three
// different dubs.
const DemoTitle* DemoCatalogue::titleWithEverySource() const
{
    for (const DemoTitle& t : titles_) {
        bool kodik = false, vost = false, backend = false;
        for (const DemoDub& d : t.dubs) {
            // The constructor gives all dubs of a title the same count, so a title with one
            // episode, such as any movie, drops out entirely.
            if (d.episodesCount < 2)
                continue;
            kodik = kodik || d.source == DemoDubSource::kodik;
            vost = vost || d.source == DemoDubSource::animeVost;
            backend = backend || d.source == DemoDubSource::backend;
        }
        if (kodik && vost && backend)
            return &t;
    }
    return nullptr;
}

// The result follows the order of the genre table, not of genreIds, and an id missing from the
// table is left out silently.
QList<DemoGenre> DemoCatalogue::genresOf(const DemoTitle& t) const
{
    QList<DemoGenre> out;
    for (const DemoGenre& g : genres_) {
        if (t.genreIds.contains(g.genreId))
            out.append(g);
    }
    return out;
}

// Lists only years that some title really has, each once and newest first; a year that was never
// drawn is absent.
QList<int> DemoCatalogue::years() const
{
    QList<int> out;
    for (const DemoTitle& t : titles_) {
        if (!out.contains(t.year))
            out.append(t.year);
    }
    std::sort(out.begin(), out.end(), std::greater<int>());
    return out;
}

DemoAccount DemoCatalogue::seededAccount()
{
    return {1, QStringLiteral("Demo"), QStringLiteral("demo@velmora.test"), QStringLiteral("velmora-demo")};
}

DemoAccount DemoCatalogue::moderatorAccount()
{
    // The trailing true is the field that seededAccount() leaves at its default. The ids 1 and 2
    // keep the two accounts distinct.
    return {2, QStringLiteral("Модератор"), QStringLiteral("moderator@velmora.test"), QStringLiteral("velmora-mod"), true};
}

} // namespace fakeserver
