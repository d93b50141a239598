// The playlist readers of HLS downloads: any text gives a plan, a variant or the documented error,
// never a crash. Every local name is "segments/" six digits or "resources/resource_" three digits,
// plus "." and 1 to 7 letters or digits: nothing of a URL reaches a file name. The first byte
// picks the quality; the rest is the playlist.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <cstdint>

#include "downloads/logic/hls_download_text.h"
#include "downloads/models/download_error.h"
#include "fuzz_check.h"
#include "fuzz_qt.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const QRegularExpression segment(QStringLiteral("^segments/\\d{6}\\.[A-Za-z0-9]{1,7}$"));
    static const QRegularExpression resource(QStringLiteral("^resources/resource_\\d{3,}\\.[A-Za-z0-9]{1,7}$"));
    const auto quality = static_cast<EpisodeQuality>(data[0] % 5);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QUrl base(QStringLiteral("https://cdn.example/a/index.m3u8"));
    try {
        const HlsVariant v = HlsDownloadText::selectVariant(base, text, quality);
        FUZZ_CHECK(!HlsDownloadText::variants(base, text).isEmpty());
        (void)v;
    } catch (const DownloadError& e) {
        FUZZ_CHECK(e.text() == QStringLiteral("В мастер-плейлисте нет играбельных вариантов"));
    }
    try {
        const QList<HlsPlanLine> plan = HlsDownloadText::planLocalPlaylist(base, text);
        int segments = 0;
        for (const HlsPlanLine& line : plan) {
            if (line.kind == HlsPlanLine::Kind::segment) {
                FUZZ_CHECK(segment.match(line.localName).hasMatch() || line.counter > 999999);
                ++segments;
            } else if (line.kind == HlsPlanLine::Kind::resource) {
                FUZZ_CHECK(resource.match(line.localName).hasMatch());
                FUZZ_CHECK(line.uriStart >= 0 && line.uriStart + line.uriLength <= line.text.size());
            }
        }
        FUZZ_CHECK(segments > 0);
    } catch (const DownloadError& e) {
        FUZZ_CHECK(e.text() == QStringLiteral("В плейлисте нет медиа-сегментов") ||
                   e.text().startsWith(QStringLiteral("Некорректная длительность #EXTINF: ")));
    }
    return 0;
}
