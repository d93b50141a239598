// A process that runs one download engine on one job folder and exits: 0 when the job completed,
// 3 otherwise. The kill -9 test starts it again and again and kills it at random moments.
//   download_kill_runner <job folder> <playlist URL>
// An existing readable manifest in the folder is resumed; otherwise a new HLS job is created.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "downloads/logic/download_engine.h"
#include "downloads/models/download_job.h"
#include "utils/async.h"

namespace download_kill_runner_detail {

DownloadJob newJob(const QString& folder, const QString& url)
{
    DownloadJob j;
    j.id = QFileInfo(folder).fileName();
    j.folderName = folder;
    j.sourceLink = url;
    j.metadata.fileName = j.id;
    j.metadata.animeName = QStringLiteral("kill");
    j.metadata.episodeName = QStringLiteral("kill");
    j.metadata.studioName = QStringLiteral("kill");
    j.metadata.dubName = QStringLiteral("kill");
    j.metadata.downloadedAt = QDateTime::currentDateTime();
    return j;
}

QCoro::Task<void> runOnce(DownloadJob job)
{
    DownloadEngine engine;
    const DownloadJob done = co_await engine.download(job, {});
    std::fprintf(stderr, "runner: %s %s\n", qPrintable(downloadStatusName(done.status)), qPrintable(done.error.value_or(QString())));
    QCoreApplication::exit(done.status == DownloadStatus::completed ? 0 : 3);
}

} // namespace download_kill_runner_detail

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString folder = args.at(1);
    auto job = DownloadJob::readFromDirectorySync(folder);
    if (!job)
        job = download_kill_runner_detail::newJob(folder, args.at(2));
    QTimer::singleShot(0, [j = *job] { spawn(download_kill_runner_detail::runOnce(j)); });
    return app.exec();
}
