// The web player's page messages as the bridge hands them over (the page's value decoded from
// JSON) and the origins it reports: any input gives a typed message or a rejection, never a crash;
// positions and durations are never negative, and a rejected or unknown message carries no time.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cstdint>

#include "anime_description_page/providers/player/web_player_message.h"
#include "anime_description_page/widgets/components/web_player/web_player_allow_list.h"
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
    // The first line is the origin the page reported, the rest the posted value.
    const qsizetype newline = bytes.indexOf('\n');
    const QString origin = QString::fromUtf8(newline >= 0 ? bytes.left(newline) : bytes);
    (void)WebPlayerAllowList::isAllowedOrigin(origin);
    (void)WebPlayerAllowList::isAllowed(QUrl(origin));
    if (newline < 0)
        return 0;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.mid(newline + 1), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return 0;
    const WebPlayerMessage m = WebPlayerMessage::read(doc.object().toVariantMap());
    using Kind = WebPlayerMessage::Kind;
    FUZZ_CHECK(m.time.count() >= 0);
    FUZZ_CHECK(m.time.count() <= qint64(WebPlayerMessage::kMaxPageSeconds * 1000) + 1);
    if (m.kind != Kind::timeUpdate && m.kind != Kind::durationUpdate)
        FUZZ_CHECK(m.time.count() == 0);
    if (m.kind == Kind::noKey)
        FUZZ_CHECK(m.key.isEmpty());
    return 0;
}
