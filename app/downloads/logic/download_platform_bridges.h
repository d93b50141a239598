#pragma once
// The bridges to a native download service and to background work that phones have. This desktop
// system has neither: the channel registers with nothing and never calls its callbacks, and a
// guarded action simply runs.
#include <QCoroTask>
#include <QString>
#include <functional>

#include "downloads/models/downloaded_episode_metadata.h"

class BackgroundTaskChannel {
public:
    BackgroundTaskChannel() = delete;
    // Runs `action`; its error is passed on.
    static QCoro::Task<void> runGuarded(std::function<QCoro::Task<void>()> action)
    {
        co_await action();
    }
};

class DownloadServiceChannel {
public:
    struct Callbacks {
        std::function<void(const QString& groupKey)> onCancelGroup;
        std::function<void()> onCancelAll;
        std::function<void()> onServiceLost;
        std::function<void()> onServiceStartFailed;
    };
    explicit DownloadServiceChannel(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}
    void dispose() {}

private:
    Callbacks callbacks_;
};

// The identity of a native notification group: anime id, studio id, NFC anime name, NFC dub name,
// joined with "|".
inline QString downloadNotificationGroupKey(const DownloadedEpisodeMetadata& m)
{
    return QString::number(m.animeId) + QLatin1Char('|') + QString::number(m.studioId) + QLatin1Char('|')
           + m.animeName.normalized(QString::NormalizationForm_C) + QLatin1Char('|')
           + m.dubName.normalized(QString::NormalizationForm_C);
}
