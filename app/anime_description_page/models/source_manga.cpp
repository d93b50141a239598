/*
 * Reads a manga record from JSON and builds the web address of its page from the id and a host
 * fixed at build time. With an empty host the address is empty too, which callers must check for.
 */
#include "anime_description_page/models/source_manga.h"

#include "utils/model_json_reader.h"
#include "build_settings_defaults.h"

// The sibling manga product's web host is a setting of the build (empty: no manga links).
#ifndef VELMORA_MANGA_WEB_HOST
#define VELMORA_MANGA_WEB_HOST ""
#endif

std::optional<SourceManga> SourceManga::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "SourceManga");
    SourceManga m;
    m.mangaId = r.reqInt(QStringLiteral("mangaId"));
    m.russianName = r.reqString(QStringLiteral("russianName"));
    m.chapters = r.reqInt(QStringLiteral("chapters"));
    m.malImage = r.reqString(QStringLiteral("malImage"));
    // Required reads whose values are dropped: they only take part in the check that `finish`
    // concludes.
    r.reqBool(QStringLiteral("hasChapters"));
    r.reqInt(QStringLiteral("members"));
    r.reqDouble(QStringLiteral("score"));
    r.reqInt(QStringLiteral("chapterStart"));
    m.chapterEnd = r.reqInt(QStringLiteral("chapterEnd"));
    m.status = r.reqString(QStringLiteral("status"));
    r.reqDateTime(QStringLiteral("date"));
    r.reqString(QStringLiteral("kind"));
    // No read above leaves the function early, so `m` may be partly filled until this single check
    // has passed.
    if (!r.finish(error))
        return std::nullopt;
    return m;
}

QUrl SourceManga::url() const
{
    const QString host = mangaHost();
    if (host.isEmpty())
        return QUrl();
    return QUrl(QStringLiteral("https://") + host + QStringLiteral("/manga/") + QString::number(mangaId));
}

QString SourceManga::mangaHost()
{
    static QString host = QStringLiteral(VELMORA_MANGA_WEB_HOST);
    return host;
}
