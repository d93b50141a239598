#pragma once
// The download holder's fixture: the queue fixture (preferences, root, scripted engines), sources
// whose episode lists are given by the test, a holder whose dialog, snack bars, connection kinds
// and preview fetches are recorded (the fetches passed on when the test says so), and a wake lock
// whose platform switches are counted.
#include <QSignalSpy>
#include <memory>

#include "downloads/providers/download_provider.h"
#include "queue_fixture.h"
#include "utils/wake_lock.h"

namespace dltest {

// A source whose episodes the test sets; `loadEpisodes` hands them over (or throws).
class ScriptedSource final : public EpisodeSource {
public:
    ScriptedSource(qint64 id, EpisodeDownloaderPtr downloader, AnimeDubProviderType type, QString label)
        : EpisodeSource(id, std::move(downloader), type, std::move(label))
    {
    }
    QList<AnimeEpisodePtr> script;
    QList<EpisodeQuality> scriptQualities{EpisodeQuality::fhd, EpisodeQuality::hd, EpisodeQuality::sd};
    bool throwOnLoad = false;
    int loads = 0;

    QCoro::Task<void> loadEpisodes() override
    {
        ++loads;
        if (throwOnLoad)
            throw std::runtime_error("episodes unavailable");
        episodes_ = script;
        qualities_ = scriptQualities;
        co_return;
    }
};

// Counts the platform's lock switches.
class CountingWakelock final : public WakelockPlatform {
public:
    explicit CountingWakelock(QList<bool>* calls) : calls_(calls) {}
    QCoro::Task<bool> setWakelock(bool on) override
    {
        calls_->append(on);
        co_return true;
    }

private:
    QList<bool>* calls_;
};

inline AnimeEpisodePtr episode(qint64 number, qint64 animeId = 1, std::optional<QString> sd = QStringLiteral("https://cdn.example/sd.m3u8"),
                               std::optional<QString> hd = QStringLiteral("https://cdn.example/hd.m3u8"),
                               std::optional<QString> fhd = std::nullopt)
{
    auto e = std::make_shared<AnimeEpisode>();
    e->id = 100 + number;
    e->animeId = animeId;
    e->number = number;
    e->name = QStringLiteral("Серия %1").arg(number);
    e->sd = sd;
    e->hd = hd;
    e->fhd = fhd;
    return e;
}

inline QList<AnimeEpisodePtr> episodes(int count, qint64 animeId = 1)
{
    QList<AnimeEpisodePtr> out;
    for (int i = 1; i <= count; ++i)
        out.append(episode(i, animeId));
    return out;
}

class HolderFixture : public QueueFixture {
public:
    // `root`: the download root (default: a temp folder of the fixture's own).
    explicit HolderFixture(QString downloadRoot = {}) : QueueFixture(std::move(downloadRoot))
    {
        AppWakelockService::resetForTests();
        AppWakelockService::setPlatform(std::make_unique<CountingWakelock>(&wakelockCalls));
        DownloadProviderEnv e;
        e.openDialog = [this](DownloadProvider*) { ++dialogs; };
        e.currentConnections = [this] { return connections; };
        e.showWarning = [this](const QString& text) { warnings.append(text); };
        e.showError = [this] { ++errors; };
        const QString r = root();
        e.rootLookup = [r]() -> QCoro::Task<std::optional<QString>> { co_return r; };
        e.previewDownload = [this](std::optional<QString> address, QString root,
                                   QString name) -> QCoro::Task<std::optional<QString>> {
            previewRequests.append(name);
            if (!previewFetch)
                co_return address;
            auto fetch = previewFetch;
            std::optional<QString> local = co_await fetch(std::move(address), std::move(root), std::move(name));
            co_return local;
        };
        holderEnv_ = e;
        holder = std::make_unique<DownloadProvider>(e);
    }
    // A new holder over the same preferences and root, as after a restart of the application.
    void restartHolder()
    {
        holder.reset();
        holder = std::make_unique<DownloadProvider>(holderEnv_);
    }
    ~HolderFixture()
    {
        holder.reset();
        AppWakelockService::resetForTests();
    }

    std::shared_ptr<ScriptedSource> hlsSource(qint64 studioId = 2, const QString& label = QStringLiteral("Lib"))
    {
        auto s = std::make_shared<ScriptedSource>(studioId, EpisodeDownloader::hls(studio(studioId), env()),
                                                  AnimeDubProviderType::anilibira, label);
        return s;
    }

    // Opens the dialog on `sources` with `script` as the first source's episodes and waits for the
    // load.
    void open(const QList<std::shared_ptr<ScriptedSource>>& sources, const QString& animeName = QStringLiteral("Тест"),
              const QString& dub = QStringLiteral("Дабберы"), std::optional<qint64> animeId = 1, QList<qint64> fillers = {})
    {
        QList<EpisodeSourcePtr> list;
        for (const auto& s : sources)
            list.append(s);
        runToEnd(holder->openDownloads({}, animeName, list, dub, QStringLiteral("https://img.example/bg.jpg"), fillers,
                                       QStringLiteral("https://img.example/poster.jpg"), animeId));
        if (!testsupport::waitUntil([&] { return !holder->isLoading() && !sources.first()->episodes().isEmpty(); }))
            qWarning("episodes did not load");
    }

    void select(const QList<qint64>& numbers)
    {
        for (qint64 n : numbers)
            for (const auto& e : holder->episodes())
                if (e->number == n)
                    holder->toggleEpisodeSelection(e);
    }

    // What the preview fetch yields (default: the address, nothing saved).
    std::unique_ptr<DownloadProvider> holder;
    int dialogs = 0;
    int errors = 0;
    QStringList warnings;
    QStringList previewRequests;
    // What a preview request does after it is recorded (none: nothing is fetched).
    std::function<QCoro::Task<std::optional<QString>>(std::optional<QString>, QString, QString)> previewFetch;
    std::optional<ConnectionKinds> connections = ConnectionKinds{ConnectionKind::wifi};
    QList<bool> wakelockCalls;

private:
    DownloadProviderEnv holderEnv_;
};

} // namespace dltest
