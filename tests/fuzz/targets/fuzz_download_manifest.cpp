// The job manifest reader (and the episode record it embeds): any bytes read as a job or as
// nothing, without a crash; a job read has every part under its folder's segments, resources or
// media with one plain name, and writing it then reading it back is stable (the second round gives
// the same bytes as the first).
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "downloads/models/download_job.h"
#include "downloads/models/downloaded_episode_metadata.h"
#include "fuzz_check.h"
#include "fuzz_qt.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString folder = QStringLiteral("/dl/job.velmoradl");
    if (const auto m = DownloadedEpisodeMetadata::tryDecode(bytes)) {
        const QByteArray once = m->encode();
        const auto again = DownloadedEpisodeMetadata::tryDecode(once);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->encode() == once);
    }
    const auto job = DownloadJob::readManifest(bytes, folder);
    if (!job)
        return 0;
    FUZZ_CHECK(job->folderName == folder);
    for (const DownloadPart& p : job->parts)
        FUZZ_CHECK(DownloadJob::isPartPathInside(p.path, folder));
    if (job->kind == DownloadJobKind::hls)
        FUZZ_CHECK(!job->outputPath.has_value());
    (void)job->progress();
    (void)job->bytesTotal();
    const QByteArray once = job->encode();
    const auto back = DownloadJob::readManifest(once, folder);
    FUZZ_CHECK(back.has_value());
    const QByteArray twice = back->encode();
    const auto third = DownloadJob::readManifest(twice, folder);
    FUZZ_CHECK(third.has_value());
    FUZZ_CHECK(third->encode() == twice);
    return 0;
}
