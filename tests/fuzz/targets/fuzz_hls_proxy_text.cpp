// The loopback HLS proxy's readers of outside text: request heads from the local client and
// playlists from the source. Any bytes: no crash; a rewritten playlist ends with one "\n", has no
// "\r", and every line that is not a tag or blank is a local URL; an accepted head has a target
// starting with "/". The input's first byte picks the reader; the rest is the text.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>

#include "anime_description_page/providers/player/engine/hls_proxy_text.h"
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
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] & 1) {
        const auto head = HlsProxyText::parseRequestHead(bytes);
        if (head)
            FUZZ_CHECK(head->target.startsWith('/'));
        return 0;
    }
    const QString out = HlsProxyText::rewriteManifest(QString::fromUtf8(bytes), QUrl("https://cdn.example/a/index.m3u8"),
                                                      [](const QUrl&) { return QStringLiteral("http://127.0.0.1:1/segment"); });
    FUZZ_CHECK(out.endsWith(QLatin1Char('\n')));
    FUZZ_CHECK(!out.contains(QLatin1Char('\r')));
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1Char('#')))
            FUZZ_CHECK(line == QLatin1String("http://127.0.0.1:1/segment"));
    }
    return 0;
}
