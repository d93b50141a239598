/*
 * Reads and writes a dub record and settles which names stand for the AniLibria team. fromJson
 * passes the received name through canonicalStudioName, which compares it with the brand that
 * anilibriaSiteBrandName makes from the build's site, and derives the provider fields once all
 * members have been read. toJson writes the settled name, and reading that again leaves it
 * unchanged.
 */
#include "anime_description_page/models/kodik_studio.h"

#include <QUrl>

#include "utils/model_json_reader.h"
#include "utils/build_settings.h"

QString anilibriaSiteBrandName(const QString& siteHost)
{
    QString host = siteHost.trimmed();
    // QUrl is used only when a scheme is present: it would take a bare "anilibria.tv" for a path
    // and report an empty host.
    if (host.contains(QLatin1String("://")))
        host = QUrl(host).host();
    // Cuts off a path and a port, so "anilibria.tv:8080/x" becomes "anilibria.tv".
    host = host.section(QLatin1Char('/'), 0, 0).section(QLatin1Char(':'), 0, 0);
    const qsizetype dot = host.lastIndexOf(QLatin1Char('.'));
    // Turns away a host without a dot, such as "localhost", and one that ends in a dot, as neither
    // leaves text for the suffix.
    if (dot < 0 || dot + 1 >= host.size())
        return {};
    return QStringLiteral("AniLibria.") + host.mid(dot + 1).toUpper();
}

QString canonicalStudioName(const QString& name)
{
    static const QString canonical = QStringLiteral("AniLibria");
    if (name == QLatin1String("Anilibria") || name == QStringLiteral("АниЛибрия (Kodik)"))
        return canonical;
    // The brand is empty when the site has no usable host. Without the isEmpty test an empty
    // studio name would match it and become "AniLibria".
    const QString siteBrand = anilibriaSiteBrandName(BuildSettings::instance().anilibriaSite);
    if (!siteBrand.isEmpty() && name == siteBrand)
        return canonical;
    return name;
}

AnimeDubProviderType KodikStudio::providerTypeOf(const QString& kodikId)
{
    if (kodikId == QLatin1String(kInternalAnilibria))
        return AnimeDubProviderType::anilibira;
    if (kodikId == QLatin1String(kInternalAnimeVost))
        return AnimeDubProviderType::animevost;
    // Any id other than the two internal ones, even an empty one, counts as Kodik.
    return AnimeDubProviderType::kodik;
}

std::optional<KodikStudio> KodikStudio::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "KodikStudio");
    KodikStudio s;
    s.id = r.reqInt(QStringLiteral("id"));
    s.kodikId = r.reqString(QStringLiteral("kodikId"));
    s.episodesCount = r.reqInt(QStringLiteral("episodesCount"));
    s.containsSpecials = r.reqBool(QStringLiteral("containsSpecials"));
    s.studioName = canonicalStudioName(r.reqString(QStringLiteral("studioName")));
    s.isSubtitles = r.reqBool(QStringLiteral("isSubtitles"));
    s.isInternal = r.reqBool(QStringLiteral("isInternal"));
    s.containsOVA = r.reqBool(QStringLiteral("containsOVA"));
    s.popularity = r.reqInt(QStringLiteral("popularity"));
    if (!r.finish(error))
        return std::nullopt;
    // This flag needs both members, while providerType looks at the id alone. With id
    // "internalAnilibria" and isInternal false, the provider is still `anilibira` but the flag
    // stays false.
    s.isInternalAnilibria = s.isInternal && s.kodikId == QLatin1String(kInternalAnilibria);
    s.providerType = providerTypeOf(s.kodikId);
    return s;
}

KodikStudioPtr KodikStudio::sharedFromJson(const QJsonObject& json, QString* error)
{
    auto s = fromJson(json, error);
    return s ? std::make_shared<KodikStudio>(std::move(*s)) : nullptr;
}

QJsonObject KodikStudio::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("kodikId"), kodikId},
        {QStringLiteral("episodesCount"), episodesCount},
        {QStringLiteral("containsSpecials"), containsSpecials},
        {QStringLiteral("studioName"), studioName},
        {QStringLiteral("isSubtitles"), isSubtitles},
        {QStringLiteral("isInternal"), isInternal},
        {QStringLiteral("containsOVA"), containsOVA},
        {QStringLiteral("popularity"), popularity},
    };
}
