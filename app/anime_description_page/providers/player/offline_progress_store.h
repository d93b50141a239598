#pragma once
// Where the player keeps the progress of a downloaded episode and asks for it to reach the backend.
// The offline library implements it; the player reaches it through the provider container, so the
// title page never includes the library. Nothing here throws.
#include <QCoroTask>
#include <QSet>
#include <QtGlobal>
#include <chrono>
#include <optional>

class OfflineProgressStore {
public:
    virtual ~OfflineProgressStore() = default;

    // Stores the progress in the downloaded episode's record and marks it for a later sync.
    virtual QCoro::Task<void> saveLocalProgress(qint64 episodeId, bool hasFinished,
                                                std::chrono::milliseconds length,
                                                std::chrono::milliseconds stopped) = 0;
    // Clears the downloaded episode's local progress and its pending sync (nothing when no
    // downloaded episode carries the id).
    virtual QCoro::Task<void> resetLocalProgress(qint64 episodeId) = 0;
    // Sends the locally saved progress of these episodes (all when none are named) to the backend.
    virtual QCoro::Task<void> syncProgressWithServer(std::optional<QSet<qint64>> episodeIds = std::nullopt,
                                                     bool force = false) = 0;

protected:
    OfflineProgressStore() = default;
    OfflineProgressStore(const OfflineProgressStore&) = default;
    OfflineProgressStore& operator=(const OfflineProgressStore&) = default;
};
