#pragma once
// One dub (voice-over or subtitle track) of a title.
//
// Studios are shared by reference (KodikStudioPtr) between the title record (`Anime::kodikStudios`)
// and the page's dub state (`DubsProvider`), which writes the four run-time fields
// `popularityShare`, `kodikTwin`, `isFavoriteDub` and `isLastWatchedDub`. The player reads them.
//
// Besides the Kodik studios the backend lists two internal pseudo-studios for the service's own
// copies of the AniLibria and AnimeVost dubs, marked by `kodikId` "internalAnilibria" and
// "internalAnimeVost".
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

// Where a dub's episodes come from. (`anilibira` is the name the rest of the system uses.)
enum class AnimeDubProviderType { kodik, anilibira, animevost };

class KodikStudio;
using KodikStudioPtr = std::shared_ptr<KodikStudio>;

class KodikStudio {
public:
    static constexpr const char* kInternalAnilibria = "internalAnilibria";
    static constexpr const char* kInternalAnimeVost = "internalAnimeVost";

    qint64 id = 0;
    QString kodikId;
    qint64 episodesCount = 0;
    bool containsSpecials = false;
    QString studioName;
    bool isSubtitles = false;
    bool isInternal = false;
    bool containsOVA = false;
    qint64 popularity = 0;
    // Derived by the reader: `isInternal` and `kodikId` "internalAnilibria".
    bool isInternalAnilibria = false;
    AnimeDubProviderType providerType = AnimeDubProviderType::kodik;

    // Run-time fields, written by the dub state only.
    double popularityShare = 0.0;   // 0 to 1
    KodikStudioPtr kodikTwin;       // the Kodik studio merged into an internal studio
    bool isFavoriteDub = false;     // among the user's favourite dubs of the title
    bool isLastWatchedDub = false;  // the dub of the title's continue episode

    // Reads one element of a title's "kodikStudios" list. Every member ("id", "kodikId",
    // "episodesCount", "containsSpecials", "studioName", "isSubtitles", "isInternal",
    // "containsOVA", "popularity") must be present with its type; otherwise nothing (and `error`
    // set). The run-time fields start at their defaults.
    static std::optional<KodikStudio> fromJson(const QJsonObject& json, QString* error = nullptr);
    // The same, shared.
    static KodikStudioPtr sharedFromJson(const QJsonObject& json, QString* error = nullptr);

    // The backend members, as read (run-time fields are not written).
    QJsonObject toJson() const;

    // `providerType` of a `kodikId`.
    static AnimeDubProviderType providerTypeOf(const QString& kodikId);
};

// The one name of the AniLibria team: "Anilibria", "АниЛибрия (Kodik)" and the AniLibria site's
// brand name (see below) become "AniLibria"; any other name is returned unchanged (exact
// comparison, case included).
QString canonicalStudioName(const QString& name);
// "AniLibria." + the top-level domain of the AniLibria site in capitals ("AniLibria.TV" for
// "anilibria.tv"); empty when the host has no top-level domain. The site comes from the build.
QString anilibriaSiteBrandName(const QString& siteHost);
