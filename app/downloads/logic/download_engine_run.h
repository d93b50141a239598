#pragma once
// The production engine behind the queue's engine interface: one DownloadEngine per run.
#include <QCoroTask>
#include <utility>

#include "downloads/logic/download_engine.h"
#include "downloads/logic/episode_downloader.h"

class DownloadEngineRun final : public QueueEngine {
public:
    QCoro::Task<DownloadJob> download(DownloadJob job, DownloadEngine::UpdateCallback onUpdate,
                                      DownloadEngine::SourceUrlResolver resolver) override
    {
        return engine_.download(std::move(job), std::move(onUpdate), std::move(resolver));
    }
    void cancel() override { engine_.cancel(); }

private:
    DownloadEngine engine_;
};
