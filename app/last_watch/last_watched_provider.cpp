#include "last_watch/last_watched_provider.h"

#include <QDebug>
#include <QJsonObject>
#include <QPointer>
#include <exception>

#include "anime_description_page/services/title_page_services.h"
#include "anime_list_page/services/anime_list_service.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "last_watch/models/last_watched_cache.h"
#include "utils/async.h"
#include "utils/iso8601.h"
#include "utils/shared_prefs.h"

namespace last_watched_provider_detail {
// Plain functions: a lambda type in a coroutine frame breaks unity builds.
LastWatchedAnimePtr readEntry(const QJsonObject& json)
{
    return LastWatchedAnime::fromJsonList(json);
}

std::optional<NextEpisode> readNext(const QJsonObject& json)
{
    return NextEpisode::fromJson(json);
}

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
} // namespace last_watched_provider_detail

namespace lwp_d = last_watched_provider_detail;

LastWatchedProvider::LastWatchedProvider(QObject* parent) : LastWatchedProvider(SharedPrefs::instance(), parent) {}

LastWatchedProvider::LastWatchedProvider(SharedPrefs& prefs, QObject* parent)
    : ChangeNotifier(parent), prefs_(prefs), service_(std::make_unique<AnimeListService>(prefs))
{
    setScroll();
}

LastWatchedProvider::~LastWatchedProvider()
{
    if (guardRelease_)
        guardRelease_->cancel();
}

void LastWatchedProvider::loadCachedList()
{
    cacheLoaded_ = true;
    const QString userId = prefs_.userId();
    const std::optional<QString> text = prefs_.homePageLastWatchedCache(userId);
    if (!text)
        return;
    auto list = LastWatchedCache::read(text->toUtf8());
    if (!list) {
        spawn(prefs_.removeHomePageLastWatchedCache(userId));
        return;
    }
    if (list->isEmpty())
        return;
    items = std::move(*list);
    isLoading = false;
    notifyListeners();
}

QCoro::Task<void> LastWatchedProvider::saveList(QList<LastWatchedAnimePtr> list, QString userId)
{
    QString text = LastWatchedCache::write(list);
    co_await prefs_.setHomePageLastWatchedCache(userId, std::move(text));
}

QCoro::Task<void> LastWatchedProvider::loadLastWatchedAnime()
{
    return fullLoad();
}

QCoro::Task<void> LastWatchedProvider::fullLoad()
{
    QPointer<LastWatchedProvider> self(this);
    if (!prefs_.user()) {
        items.clear();
        isLoading = false;
        notifyListeners();
        co_return;
    }
    if (!cacheLoaded_)
        loadCachedList();
    const quint64 generation = userGeneration_;
    const QString userId = prefs_.userId();
    isLoading = items.isEmpty();
    notifyListeners();

    skip = 0;
    auto answer = co_await service_->getLastWatchedEpisodes(take, 0, &lwp_d::readEntry);
    if (!self || generation != userGeneration_)
        co_return;
    if (answer) {
        items = *answer;
        QList<LastWatchedAnimePtr> list = std::move(*answer);
        co_await saveList(std::move(list), userId);
        if (!self || generation != userGeneration_)
            co_return;
    }
    isLoading = false;
    notifyListeners();
    spawn(loadNextEpisodes());
}

QCoro::Task<void> LastWatchedProvider::reload()
{
    if (isReloading_)
        co_return;
    isReloading_ = true;
    QPointer<LastWatchedProvider> self(this);
    const quint64 generation = userGeneration_;
    std::exception_ptr error;
    try {
        co_await reloadSteps();
    } catch (...) {
        error = std::current_exception();
    }
    if (self && generation == userGeneration_)
        releaseReloadGuard();
    if (error)
        std::rethrow_exception(error);
}

void LastWatchedProvider::releaseReloadGuard()
{
    if (guardRelease_)
        guardRelease_->cancel();
    const quint64 generation = userGeneration_;
    QPointer<LastWatchedProvider> self(this);
    guardRelease_ = Clock::instance().schedule(kReloadCooldownMs, this, [self, generation] {
        if (self && generation == self->userGeneration_)
            self->isReloading_ = false;
    });
}

QCoro::Task<void> LastWatchedProvider::reloadSteps()
{
    QPointer<LastWatchedProvider> self(this);
    if (!prefs_.user()) {
        items.clear();
        isLoading = false;
        notifyListeners();
        co_return;
    }
    if (items.isEmpty()) {
        co_await fullLoad();
        co_return;
    }
    qDebug() << "Reload last watched";
    const quint64 generation = userGeneration_;
    const QString userId = prefs_.userId();
    skip = 0;
    auto answer = co_await service_->getLastWatchedEpisodes(take, 0, &lwp_d::readEntry);
    if (!self || generation != userGeneration_ || !answer)
        co_return;
    items = *answer;
    QList<LastWatchedAnimePtr> list = std::move(*answer);
    co_await saveList(std::move(list), userId);
    if (!self || generation != userGeneration_)
        co_return;
    if (scrollController()->hasClients())
        scrollController()->jumpTo(0);
    position = 0;
    notifyListeners();
    spawn(loadNextEpisodes());
}

QCoro::Task<void> LastWatchedProvider::loadMore()
{
    QPointer<LastWatchedProvider> self(this);
    if (!prefs_.user())
        co_return;
    const quint64 generation = userGeneration_;
    const QString userId = prefs_.userId();
    auto answer = co_await service_->getLastWatchedEpisodes(take, skip, &lwp_d::readEntry);
    if (!self || generation != userGeneration_ || !answer)
        co_return;
    items.append(*answer);
    QList<LastWatchedAnimePtr> list = items;
    co_await saveList(std::move(list), userId);
    if (!self || generation != userGeneration_)
        co_return;
    notifyListeners();
    spawn(loadNextEpisodes());
}

QCoro::Task<void> LastWatchedProvider::loadNextEpisodes()
{
    QPointer<LastWatchedProvider> self(this);
    const quint64 generation = userGeneration_;
    QList<AnimeEpisodePtr> episodes;
    for (const LastWatchedAnimePtr& entry : std::as_const(items)) {
        if (entry->nextEpisodePending)
            continue;
        entry->nextEpisodePending = true;
        episodes.append(entry->lastWatchedEpisode);
    }
    qDebug().noquote() << "loadNextEpisodes" << episodes.size();
    notifyListeners();

    const QList<NextEpisode> answer = co_await service_->getLastWatchNextEpisodes(episodes, &lwp_d::readNext);
    if (!self || generation != userGeneration_)
        co_return;
    for (const LastWatchedAnimePtr& entry : std::as_const(items)) {
        for (const NextEpisode& next : answer) {
            if (next.animeId == entry->animeId) {
                entry->nextEpisode = next;
                entry->nextEpisodePending = false;
                break;
            }
        }
    }
    isLoading = false;
    notifyListeners();
}

QCoro::Task<void> LastWatchedProvider::removeFromHistory(LastWatchedAnimePtr entry)
{
    QPointer<LastWatchedProvider> self(this);
    if (items.isEmpty())
        co_return;
    int index = -1;
    if (entry) {
        for (int i = 0; i < items.size(); ++i) {
            if (items[i]->animeId == entry->animeId) {
                index = i;
                break;
            }
        }
        if (index < 0)
            co_return;
    } else {
        index = position < items.size() ? std::max(0, position) : int(items.size()) - 1;
    }
    LastWatchedAnimePtr target = items.takeAt(index);
    removedStack_.append(RemovedEntry{target, index});
    notifyListeners();

    QString animeId = QString::number(target->animeId);
    const bool ok = co_await service_->hideLastWatched(std::move(animeId));
    if (!ok && self)
        TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::error);
}

QCoro::Task<void> LastWatchedProvider::undoLastRemove()
{
    QPointer<LastWatchedProvider> self(this);
    if (removedStack_.isEmpty())
        co_return;
    const RemovedEntry record = removedStack_.takeLast();
    const int index = std::clamp(record.index, 0, int(items.size()));
    items.insert(index, record.anime);
    if (onRestored) {
        const quint64 generation = userGeneration_;
        auto callback = onRestored;
        co_await callback(index, record.anime);
        // Another account meanwhile: the entry went with the old user's list, and its undo must
        // not be sent under the new user's id.
        if (!self || generation != userGeneration_)
            co_return;
    }
    notifyListeners();
    QString animeId = QString::number(record.anime->animeId);
    const bool ok = co_await service_->undoHideLastWatched(std::move(animeId));
    if (!ok && self)
        TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::error);
}

void LastWatchedProvider::toggleRemoveMode()
{
    if (isRemoveMode_) {
        disableRemoveMode();
        return;
    }
    isRemoveMode_ = true;
    notifyListeners();
}

void LastWatchedProvider::disableRemoveMode()
{
    if (!isRemoveMode_)
        return;
    isRemoveMode_ = false;
    notifyListeners();
}

void LastWatchedProvider::setPosition(int index)
{
    position = index;
    notifyListeners();
}

void LastWatchedProvider::userChanged()
{
    ++userGeneration_;
    items.clear();
    removedStack_.clear();
    position = 0;
    isRemoveMode_ = false;
    isReloading_ = false;
    if (guardRelease_)
        guardRelease_->cancel();
    skip = 0;
    isLoading = prefs_.user().has_value();
    notifyListeners();
}

double LastWatchedProvider::watchedFraction(const LastWatchedAnime& entry)
{
    if (!entry.lastWatchedEpisode || !entry.lastWatchedEpisode->status)
        return 0.0;
    const AnimeEpisodeStatus& s = *entry.lastWatchedEpisode->status;
    if (s.hasFinished)
        return 1.0;
    const qint64 length = s.length.count() / 1000;
    if (length <= 0)
        return 0.0;
    return std::clamp(double(s.stopped.count() / 1000) / double(length), 0.0, 1.0);
}

QString LastWatchedProvider::daysUntilNewEpisode(const std::optional<QDateTime>& date, const QDateTime& now)
{
    if (!date)
        return QStringLiteral("--");
    const qint64 days = now.msecsTo(*date) / lwp_d::kDayMs; // truncated towards zero
    if (days == 0)
        return QStringLiteral("сегодня");
    if (days == 1)
        return QStringLiteral("завтра");
    if (days >= 2 && days <= 4)
        return QString::number(days) + QStringLiteral(" дня");
    return QString::number(days) + QStringLiteral(" дней");
}

std::optional<QDateTime> LastWatchedProvider::nextEpisodeDate(const NextEpisode& next)
{
    if (!next.nextEpisodeAt)
        return std::nullopt;
    auto parsed = Iso8601::parse(*next.nextEpisodeAt);
    if (!parsed || !parsed->isValid())
        return std::nullopt;
    return parsed;
}
