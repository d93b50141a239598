/*
 * Lets a test drive the download queue by hand. A queue built on env() draws its engines from a
 * factory that also records them in the fixture; each started engine stays suspended until the
 * test ends its run. The constructor installs process-wide preferences and a log sink that the
 * destructor removes, so two fixtures must not overlap. The callbacks in env() point back at the
 * fixture, which therefore has to outlive their use.
 */
#pragma once
// The download queue's test fixture: a preference store in a temp folder, a download root, and a
// scripted engine that the test ends (completed, failed, canceled, a throw) or leaves hanging.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>

#include "download_fixtures.h"
#include "downloads/logic/download_logger.h"
#include "downloads/logic/episode_downloader.h"
#include "downloads/models/download_error.h"
#include "downloads/models/download_stores.h"
#include "support/fake_secure_store.h"
#include "support/task_runner.h"
#include "support/test_env.h"
#include "utils/shared_prefs.h"

namespace dltest {

// One engine run whose end the test decides.
class ScriptedEngine final : public QueueEngine {
public:
    // Tells an engine in use from one merely created; cancel(), runs() and the fixture's
    // destructor depend on it.
    bool started = false;
    bool cancelCalled = false;
    bool stuck = false; // a cancel does not end the run
    DownloadJob job;
    DownloadEngine::UpdateCallback onUpdate;
    DownloadEngine::SourceUrlResolver resolver;

    QCoro::Task<DownloadJob> download(DownloadJob j, DownloadEngine::UpdateCallback update,
                                      DownloadEngine::SourceUrlResolver r) override
    {
        // The job and both callbacks are stored before the first suspension, so a test that sees a
        // started run can use them.
        started = true;
        job = j;
        onUpdate = std::move(update);
        resolver = std::move(r);
        DownloadJob result = co_await done_.future();
        // The text doubles as the flag: throwError() with an empty text ends the run as a normal
        // return of the job.
        if (!throwText_.isEmpty())
            throw DownloadError(throwText_);
        co_return result;
    }
    // Before the run has started, a cancel is only recorded and completes nothing.
    void cancel() override
    {
        cancelCalled = true;
        if (started && !stuck)
            finish(DownloadStatus::canceled, QString::fromLatin1(DownloadEngine::kCanceledText));
    }
    void finish(DownloadStatus status, const QString& error = {})
    {
        // Copying the given job keeps its id, folder and metadata. An empty error leaves the job's
        // own error as it was.
        DownloadJob end = job;
        end.status = status;
        if (!error.isEmpty())
            end.error = error;
        done_.complete(end);
    }
    void finishWith(const DownloadJob& end) { done_.complete(end); }
    void throwError(const QString& text)
    {
        // Set before completing, because the resumed download() reads it to choose between
        // throwing and returning.
        throwText_ = text;
        done_.complete(job);
    }
    bool finishedRun() const { return done_.isCompleted(); }

private:
    Completer<DownloadJob> done_;
    QString throwText_;
};

class QueueFixture {
public:
    // `root`: the download root (default: a temp folder of the fixture's own).
    explicit QueueFixture(QString downloadRoot = {}) : rootOverride_(std::move(downloadRoot))
    {
        // The preferences use storage_ by reference; it is a member, so it already exists when
        // this body runs.
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(*storage_, prefsDir_.path()));
        QCoro::waitFor(SharedPrefs::instance().init());
        DownloadLogger::resetForTests();
        DownloadLogger::setPrintSink([this](const QString& line) { log.append(line); });
    }
    ~QueueFixture()
    {
        // Runs left hanging end now, so their job folders are released.
        for (const auto& e : engines)
            if (e->started && !e->finishedRun())
                e->finish(DownloadStatus::canceled);
        // The sink captures this fixture, so it goes before the members do, but after the loop
        // above, whose endings may still log.
        DownloadLogger::setPrintSink(nullptr);
        SharedPrefs::setInstance(nullptr);
    }

    EpisodeDownloaderEnv env()
    {
        EpisodeDownloaderEnv e;
        // The engine is shared with the list, so a test can still inspect it after the queue lets
        // go of it.
        e.engineFactory = [this] {
            auto engine = std::make_shared<ScriptedEngine>();
            engines.append(engine);
            return engine;
        };
        const QString r = root();
        e.rootLookup = [r]() -> QCoro::Task<std::optional<QString>> { co_return r; };
        e.showSuccess = [this](const QString& text) { messages.append(text); };
        e.openStorageDialog = [this] { ++storageDialogs; };
        return e;
    }

    std::shared_ptr<EpisodeDownloader> hlsQueue() { return EpisodeDownloader::hls(studio(), env()); }
    // Takes the environment from the caller, so a test can change what env() returns before the
    // queue is built.
    std::shared_ptr<EpisodeDownloader> singleFileQueue(EpisodeDownloaderEnv e)
    {
        return EpisodeDownloader::singleFile(studio(), std::move(e));
    }

    static KodikStudioPtr studio(qint64 id = 2, const QString& name = QStringLiteral("Lib"))
    {
        auto s = std::make_shared<KodikStudio>();
        s->id = id;
        s->studioName = name;
        s->kodikId = QStringLiteral("internalAnilibria");
        s->providerType = AnimeDubProviderType::anilibira;
        return s;
    }

    // An HLS request for episode `episode` of anime 1.
    static Download hlsRequest(qint64 episode, const QString& link = QStringLiteral("https://cdn.example/e.m3u8"))
    {
        Download d;
        d.storageName = DownloadJob::buildFolderName(1, episode, EpisodeQuality::hd, QStringLiteral("Lib"), 2);
        DownloadedEpisodeMetadata m = metadata(d.storageName);
        // metadata() fixes episode id 3 and number 7, so both are overwritten to match the folder
        // name. The episode name is left alone: hlsRequest(5) still says "Эпизод 7".
        m.episodeId = episode;
        m.episodeNumber = episode;
        d.metadata = m;
        d.name = QStringLiteral("Тест [%1] ").arg(episode);
        d.sourceLink = link;
        return d;
    }
    static QList<Download> hlsRequests(int count)
    {
        QList<Download> out;
        for (int i = 1; i <= count; ++i)
            out.append(hlsRequest(i));
        return out;
    }

    // Engines that were given a job (the queue also makes one when it is created).
    QList<std::shared_ptr<ScriptedEngine>> runs() const
    {
        // The order is that of creation, not of starting.
        QList<std::shared_ptr<ScriptedEngine>> out;
        for (const auto& e : engines)
            if (e->started)
                out.append(e);
        return out;
    }
    // Waits for at least n runs, so success does not prove that no further run was started.
    bool waitRuns(int n) { return testsupport::waitUntil([&] { return runs().size() >= n; }); }
    // Gives a null pointer when there is no such run; wait with waitRuns(i + 1) first.
    std::shared_ptr<ScriptedEngine> run(int i) const { return runs().value(i); }

    QString root() const { return rootOverride_.isEmpty() ? root_.path() : rootOverride_; }
    QStringList pending() const { return SharedPrefs::instance().pendingDownloadJobs(); }
    QStringList logged(const QString& event) const
    {
        QStringList out;
        // The event must be followed by a space or end the line: "start" matches "evt=start id=1"
        // but not "evt=started".
        for (const QString& line : log)
            if (line.contains(QStringLiteral("evt=") + event + QLatin1Char(' ')) || line.endsWith(QStringLiteral("evt=") + event))
                out.append(line);
        return out;
    }

    QStringList log;
    QStringList messages;
    int storageDialogs = 0;
    QList<std::shared_ptr<ScriptedEngine>> engines;

private:
    testsupport::TempDir prefsDir_;
    testsupport::TempDir root_;
    QString rootOverride_;
    testsupport::FakeSecureStore secure_;
    // Declared after secure_, whose storage() its initializer calls; members are built in
    // declaration order.
    std::unique_ptr<SecureStorage> storage_ = secure_.storage();
};

// Runs a coroutine to its end (downloadSelected, cancelDownload, …).
inline void runToEnd(QCoro::Task<void> task)
{
    // Ends the whole process, since a test cannot go on sensibly with the task still suspended.
    if (!testsupport::run(std::move(task)))
        qFatal("task did not end");
}

} // namespace dltest
