#pragma once
// The home rows (app-lifetime): the announced titles ("Анонсы"), the current season's titles and
// the most-commented titles ("Обсуждаемые"), each a list of per-title holders in the backend's
// order, with a copy of every row in the preference store so the next start shows titles at once.
//
// Policy:
// - Row caches are kept per account (the user's id, "0" for a guest); the shared caches of earlier
//   versions are removed unread. The cached rows are read once per run, by the first loadAll.
// - A failed request keeps the row as it was and writes nothing; an answer (an empty one too)
//   replaces the row and its cached copy; listeners hear of the new row after the cache write.
// - A row's loading flag is true only while its load runs and the row had no titles at its start.
// - When the signed-in account changes (userChanged), every row empties at once and shows its
//   placeholder until the new user's answer arrives; answers of loads started for the previous
//   user are dropped. Another account never sees a cached row.
// Overlapping loads of one user each send their requests; the last answer of a row wins.
// Nothing here throws.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "utils/change_notifier.h"

class AnimeListFilter;
class AnimeListService;
class SeasonListService;
class SharedPrefs;

class HomePageProvider : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr int kRowCount = 100;

    enum class Row { Anons, Season, MostCommented };

    explicit HomePageProvider(QObject* parent = nullptr);
    explicit HomePageProvider(SharedPrefs& prefs, QObject* parent = nullptr);
    ~HomePageProvider() override;

    const QList<AnimeProviderPtr>& anons() const { return anons_.holders; }
    const QList<AnimeProviderPtr>& season() const { return season_.holders; }
    const QList<AnimeProviderPtr>& mostCommented() const { return mostCommented_.holders; }
    bool anonsLoading() const { return anons_.loading; }
    bool seasonLoading() const { return season_.loading; }
    bool mostCommentedLoading() const { return mostCommented_.loading; }
    // The anons row's filter (announced tv, movie and ova titles by popularity); the see-all
    // screen gets this same object.
    const std::shared_ptr<AnimeListFilter>& anonsFilter() const { return anonsFilter_; }

    // Reads the cached rows on its first run, then loads the three rows at once; completes when
    // all three have answered or failed.
    QCoro::Task<void> loadAll();
    QCoro::Task<void> loadAnons();
    QCoro::Task<void> loadSeason();
    QCoro::Task<void> loadMostCommented();

    // The signed-in account changed: rows empty and show their placeholders; running loads of the
    // previous account are dropped when they answer.
    void userChanged();

private:
    struct RowState {
        QList<AnimeProviderPtr> holders;
        bool loading = false;
    };

    RowState& state(Row row);
    QCoro::Task<void> loadRow(Row row);
    QCoro::Task<std::optional<QList<AnimePtr>>> fetch(Row row);
    std::optional<QString> cachedText(Row row, const QString& userId) const;
    QCoro::Task<bool> storeText(Row row, QString userId, QString text);
    void removeCached(Row row, const QString& userId);
    void loadCachedLists();
    QList<AnimePtr> loadList(Row row, const QString& userId);
    static QList<AnimeProviderPtr> toProviders(const QList<AnimePtr>& titles);

    SharedPrefs& prefs_;
    std::unique_ptr<AnimeListService> animeListService_;
    std::unique_ptr<SeasonListService> seasonListService_;
    std::shared_ptr<AnimeListFilter> anonsFilter_;
    RowState anons_;
    RowState season_;
    RowState mostCommented_;
    bool cacheRead_ = false;
    quint64 userGeneration_ = 0;
};
