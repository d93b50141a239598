#include "downloads/providers/watch_offline_provider.h"

WatchOfflineProvider::WatchOfflineProvider(ConnectivityProvider* connectivity, ReloadHook reloadHook,
                                           QObject* parent)
    : ChangeNotifier(parent), connectivity_(connectivity), reloadHook_(std::move(reloadHook))
{
}

QCoro::Task<void> WatchOfflineProvider::syncProgressWithServer(std::optional<QSet<qint64>> episodeIds, bool force)
{
    Q_UNUSED(episodeIds);
    Q_UNUSED(force);
    ++syncRuns_;
    co_return;
}

QCoro::Task<void> WatchOfflineProvider::saveLocalProgress(qint64 episodeId, bool hasFinished,
                                                          std::chrono::milliseconds length,
                                                          std::chrono::milliseconds stopped)
{
    Q_UNUSED(episodeId);
    Q_UNUSED(hasFinished);
    ++localSaveRuns_;
    if (length.count() == 0 || stopped.count() == 0)
        co_return;
    // No downloaded episode is known yet: nothing to store.
    co_return;
}

QCoro::Task<void> WatchOfflineProvider::loadDownloads()
{
    notifyListeners();
    co_return;
}

QCoro::Task<void> WatchOfflineProvider::fixIssues(QSet<QString> pathsToKeep)
{
    Q_UNUSED(pathsToKeep);
    if (fixing_)
        co_return;
    fixing_ = true;
    notifyListeners();
    fixing_ = false;
    notifyListeners();
}

QCoro::Task<void> WatchOfflineProvider::resetLocalProgress(qint64 episodeId)
{
    Q_UNUSED(episodeId);
    co_return;
}
