/*
 * Stores the list of library folders in the shared preferences, one JSON text per folder, and
 * reads it back sorted by recent use. Episodes are not stored, only their count and quality label,
 * which come back in the folder's cached fields. encodeFolder and decodeFolder must agree on keys
 * and types. An entry that cannot be decoded is left out on loading, so one damaged text does not
 * cost the rest of the list.
 */
#include "downloads/logic/offline_folder_index_store.h"

#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <limits>

#include "downloads/models/offline_library_values.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/iso8601.h"
#include "utils/json_read.h"
#include "utils/shared_prefs.h"

namespace offline_folder_index_store_detail {

QJsonValue idOrNull(const std::optional<qint64>& id)
{
    return id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null);
}

// An integer or null (absent counts as null); false for any other type.
bool readOptionalInt(const QJsonObject& o, const QString& key, std::optional<qint64>* out)
{
    // A null or absent value returns true without touching `out`, so the caller must pass it in
    // empty.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return true;
    const auto n = Json::optInt(v);
    if (!n)
        return false;
    *out = *n;
    return true;
}

// A date text or null (absent counts as null); false for any other type. Unreadable text and null
// give the current local time.
bool readDate(const QJsonObject& o, const QString& key, QDateTime* out)
{
    const QJsonValue v = o.value(key);
    if (!v.isUndefined() && !v.isNull() && !v.isString())
        return false;
    // The fallback to the current time keeps an entry whose date is lost; it then sorts as if just
    // used.
    std::optional<QDateTime> parsed;
    if (v.isString())
        parsed = Iso8601::parse(v.toString());
    *out = parsed && parsed->isValid() ? *parsed : Clock::instance().now();
    return true;
}

} // namespace offline_folder_index_store_detail

using namespace offline_folder_index_store_detail;

OfflineFolderIndexStore::OfflineFolderIndexStore(SharedPrefs* prefs) : prefs_(prefs) {}

SharedPrefs* OfflineFolderIndexStore::prefs() const
{
    // Looked up at each use, so a store made without preferences does not need the shared instance
    // at construction.
    return prefs_ ? prefs_ : &SharedPrefs::instance();
}

QString OfflineFolderIndexStore::encodeFolder(const AnimeFolder& folder)
{
    // These keys are the ones decodeFolder looks for. Renaming one of the two name keys would make
    // stored entries unreadable; renaming another would lose that value.
    OrderedJsonWriter w;
    w.add(QStringLiteral("animeName"), folder.animeName)
        .add(QStringLiteral("dubName"), folder.dubName)
        .add(QStringLiteral("animeId"), idOrNull(folder.animeId))
        .add(QStringLiteral("studioId"), idOrNull(folder.studioId))
        .add(QStringLiteral("lastDownloadDate"), Iso8601::toIsoString(folder.lastDownloadDate))
        .add(QStringLiteral("lastUsageDate"), Iso8601::toIsoString(folder.lastUsageDate))
        .add(QStringLiteral("episodeCount"), OfflineLibrary::episodeCount(folder))
        .add(QStringLiteral("qualityLabel"), OfflineLibrary::qualityLabel(folder));
    return QString::fromUtf8(w.toJson());
}

AnimeFolderPtr OfflineFolderIndexStore::decodeFolder(const QString& text)
{
    const auto parsed = Json::parseObject(text.toUtf8());
    if (!parsed)
        return nullptr;
    const QJsonObject& o = *parsed;
    const QJsonValue animeName = o.value(QStringLiteral("animeName"));
    const QJsonValue dubName = o.value(QStringLiteral("dubName"));
    // The two names are the only fields that must be present; the others may be absent or null,
    // but a wrong type rejects the entry.
    if (!animeName.isString() || !dubName.isString())
        return nullptr;
    auto folder = std::make_shared<AnimeFolder>();
    folder->animeName = animeName.toString();
    folder->dubName = dubName.toString();
    std::optional<qint64> episodeCount;
    if (!readOptionalInt(o, QStringLiteral("animeId"), &folder->animeId)
        || !readOptionalInt(o, QStringLiteral("studioId"), &folder->studioId)
        || !readOptionalInt(o, QStringLiteral("episodeCount"), &episodeCount))
        return nullptr;
    const QJsonValue quality = o.value(QStringLiteral("qualityLabel"));
    if (!quality.isUndefined() && !quality.isNull() && !quality.isString())
        return nullptr;
    if (!readDate(o, QStringLiteral("lastDownloadDate"), &folder->lastDownloadDate)
        || !readDate(o, QStringLiteral("lastUsageDate"), &folder->lastUsageDate))
        return nullptr;
    // The stored number is 64-bit and the field an int: -3 becomes 0 and 5000000000 becomes
    // 2147483647, where a bare cast would give an unrelated count.
    folder->cachedEpisodeCount = int(std::clamp<qint64>(episodeCount.value_or(0), 0, std::numeric_limits<int>::max()));
    folder->cachedQualityLabel = quality.isString() ? quality.toString() : QString();
    return folder;
}

// Newest use first, then newest download, then names in ascending order. Two equal folders give
// false both ways, which the sort requires of its comparison.
bool OfflineFolderIndexStore::comesBefore(const AnimeFolder& a, const AnimeFolder& b)
{
    if (a.lastUsageDate != b.lastUsageDate)
        return a.lastUsageDate > b.lastUsageDate;
    if (a.lastDownloadDate != b.lastDownloadDate)
        return a.lastDownloadDate > b.lastDownloadDate;
    // Normalized so that the order does not depend on how accented letters are composed.
    const QString ka = (a.animeName + a.dubName).normalized(QString::NormalizationForm_C);
    const QString kb = (b.animeName + b.dubName).normalized(QString::NormalizationForm_C);
    return ka < kb;
}

QList<AnimeFolderPtr> OfflineFolderIndexStore::load() const
{
    QList<AnimeFolderPtr> folders;
    for (const QString& text : prefs()->offlineFolderIndex())
        if (AnimeFolderPtr f = decodeFolder(text))
            folders.append(std::move(f));
    // The comparison may dereference freely, since null results were left out above. Folders that
    // compare equal keep their stored order.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const AnimeFolderPtr& a, const AnimeFolderPtr& b) { return comesBefore(*a, *b); });
    return folders;
}

// Replaces the whole stored index, so the caller must pass the full list; folders not in it are
// forgotten, and an empty list clears the index. Null pointers are skipped.
void OfflineFolderIndexStore::save(const QList<AnimeFolderPtr>& folders)
{
    QStringList texts;
    texts.reserve(folders.size());
    for (const AnimeFolderPtr& f : folders)
        if (f)
            texts.append(encodeFolder(*f));
    // The write is started but not awaited: save returns at once and gives its caller no result.
    spawn(prefs()->setOfflineFolderIndex(texts));
}
