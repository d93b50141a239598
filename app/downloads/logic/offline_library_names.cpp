/*
 * Decides whether a file on disk and a stored download name mean the same download, and finds the
 * metadata record for a file name. DownloadNameForms works out the comparable forms of a name
 * once; OfflineMetadataIndex files the decodable records under such forms while it is built and is
 * only read after that. StoredNameMatcher draws what it needs from the index in its constructor,
 * so its later matches are plain string comparisons. Episode names in a fixed older pattern can
 * also be cut into title, label and dub.
 */
#include "downloads/logic/offline_library_names.h"

#include <QSet>
#include <algorithm>

#include "utils/filename_codec.h"

namespace offline_library_names_detail {

void keepFirst(QHash<QString, int>& hash, const QString& key, int position)
{
    if (!hash.contains(key))
        hash.insert(key, position);
}

} // namespace offline_library_names_detail

using namespace offline_library_names_detail;

DownloadNameForms DownloadNameForms::of(const QString& name)
{
    DownloadNameForms f;
    f.nfc = OfflineLibraryNames::nfc(name);
    // The display form is kept as the codec returns it, while the other two are normalized; two
    // display forms are therefore equal only when their code units are.
    f.display = FilenameCodecX::toDisplayFileName(name);
    f.storage = OfflineLibraryNames::nfc(FilenameCodecX::toStorageFileName(name));
    return f;
}

// ---- OfflineMetadataIndex ------------------------------------------------------------------------

OfflineMetadataIndex::OfflineMetadataIndex(const QStringList& metadataJson)
{
    // Keys in order of first appearance. A later record takes over a key but keeps the key's old
    // place: with record 0 under A, record 1 under B and record 2 under A again, A leads to 2, so
    // order_ becomes [2, 1] and record 0 can no longer be found.
    QStringList keyOrder;
    for (const QString& text : metadataJson) {
        auto decoded = DownloadedEpisodeMetadata::tryDecode(text);
        if (!decoded)
            continue;
        Record r;
        // Both derived values must be taken before the record is moved out of `decoded` below.
        r.forms = DownloadNameForms::of(decoded->fileName);
        r.legacy = OfflineLibraryNames::legacySanitizedName(decoded->fileName);
        r.metadata = std::move(*decoded);
        const int at = int(records_.size());
        const QString name = r.metadata.fileName;
        records_.append(std::move(r));
        const QString decodedName = FilenameCodecX::tryDecodeLossless(name).value_or(name);
        for (const QString& key : {OfflineLibraryNames::nfc(name),
                                   OfflineLibraryNames::nfc(FilenameCodecX::toStorageFileName(name)),
                                   OfflineLibraryNames::nfc(decodedName)}) {
            // Tested before the insert, which would make the key look known and leave it out of
            // keyOrder.
            if (!byKey_.contains(key))
                keyOrder.append(key);
            byKey_.insert(key, at);
        }
    }
    // The distinct records still indexed, in the order of their keys.
    QSet<int> seen;
    for (const QString& key : keyOrder) {
        const int at = byKey_.value(key);
        if (seen.contains(at))
            continue;
        seen.insert(at);
        const Record& r = records_.at(at);
        // The walk follows index order, so keeping the first position per form stores the
        // lowest-ranked record that has it. forFileName relies on this to replace a scan of all
        // records with four lookups.
        keepFirst(firstByNfc_, r.forms.nfc, at);
        keepFirst(firstByDisplay_, r.forms.display, at);
        keepFirst(firstByStorage_, r.forms.storage, at);
        keepFirst(firstByLegacy_, r.legacy, at);
        order_.append(at);
    }
    for (int i = 0; i < order_.size(); ++i)
        rank_.insert(order_.at(i), i);
}

const DownloadedEpisodeMetadata* OfflineMetadataIndex::at(const QString& key) const
{
    // The key is looked up as given, so the caller normalizes it. The pointer leads into records_
    // and must not outlive the index or an assignment to it.
    const auto it = byKey_.constFind(key);
    return it == byKey_.cend() ? nullptr : &records_.at(it.value()).metadata;
}

const DownloadedEpisodeMetadata* OfflineMetadataIndex::forFileName(const QString& fileName) const
{
    const DownloadNameForms f = DownloadNameForms::of(fileName);
    if (const auto* m = at(f.nfc))
        return m;
    if (const auto* m = at(f.storage))
        return m;
    // The first record in index order that any of the four rules finds.
    int best = -1;
    // Keeps the hit with the lowest rank, not the first rule that hits: a display match at rank 5
    // loses to a legacy match at rank 2.
    const auto consider = [&](const QHash<QString, int>& hash, const QString& key) {
        const auto it = hash.constFind(key);
        if (it == hash.cend())
            return;
        const int rank = rank_.value(it.value());
        if (best < 0 || rank < rank_.value(best))
            best = it.value();
    };
    consider(firstByNfc_, f.nfc);
    consider(firstByDisplay_, f.display);
    consider(firstByStorage_, f.storage);
    consider(firstByLegacy_, f.nfc);
    return best < 0 ? nullptr : &records_.at(best).metadata;
}

// ---- StoredNameMatcher ---------------------------------------------------------------------------

StoredNameMatcher::StoredNameMatcher(const QString& storedName, const OfflineMetadataIndex& index)
    : stored_(storedName),
      forms_(DownloadNameForms::of(storedName)),
      storageForms_(DownloadNameForms::of(FilenameCodecX::toStorageFileName(storedName))),
      legacy_(OfflineLibraryNames::legacySanitizedName(storedName))
{
    // The legacy name is copied out of the record, so the matcher does not need the index after
    // construction. Without a record under this key the last rule of `matches` is simply off.
    if (const auto* m = index.at(forms_.nfc))
        indexedLegacy_ = OfflineLibraryNames::legacySanitizedName(m->fileName);
}

bool StoredNameMatcher::matches(const QString& fileNameNfc, const DownloadNameForms& file) const
{
    return file.sameDownload(forms_) || file.sameDownload(storageForms_) || legacy_ == fileNameNfc
           || (indexedLegacy_ && *indexedLegacy_ == fileNameNfc);
}

// ---- OfflineLibraryNames -------------------------------------------------------------------------

QString OfflineLibraryNames::fileNameOf(const QString& path)
{
    // With no separator both searches give -1 and the whole text is returned; a path ending in a
    // separator gives an empty name.
    const auto at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(at + 1);
}

bool OfflineLibraryNames::isMp4Name(const QString& name)
{
    return name.endsWith(QLatin1String(kMp4Extension), Qt::CaseInsensitive);
}

QString OfflineLibraryNames::legacySanitizedName(const QString& storedName)
{
    const QString display = nfc(FilenameCodecX::toDisplayFileName(storedName));
    QString out;
    out.reserve(display.size());
    for (qsizetype i = 0; i < display.size(); ++i) {
        const QChar c = display.at(i);
        // A surrogate pair is one character: one "_" for both halves.
        if (c.isHighSurrogate() && i + 1 < display.size() && display.at(i + 1).isLowSurrogate())
            ++i;
        const char16_t u = c.unicode();
        // A display form "Ёж 1.mp4" becomes "__ 1.mp4": the space (0x20) is still printable, the
        // two Cyrillic letters are not. Different names can thus share one legacy name.
        const bool printable = u >= 0x20 && u <= 0x7E && u != u'/' && u != u'\\';
        out.append(printable ? c : QLatin1Char('_'));
    }
    return out;
}

bool OfflineLibraryNames::isFileMatchForPref(const QString& fileName, const QString& storedName,
                                             const OfflineMetadataIndex& index)
{
    return StoredNameMatcher(storedName, index).matches(nfc(fileName), DownloadNameForms::of(fileName));
}

bool OfflineLibraryNames::looksLikeEpisodeName(const QString& name)
{
    // Makes sure that the searches in cutLegacyEpisodeName all find something, so none of its
    // positions is -1.
    return isMp4Name(name) && name.contains(QLatin1Char('[')) && name.contains(QLatin1Char(']'))
           && name.contains(QLatin1String("] ")) && name.contains(QLatin1String(" ["));
}

std::optional<OfflineLibraryNames::LegacyEpisodeName> OfflineLibraryNames::cutLegacyEpisodeName(const QString& name)
{
    if (!looksLikeEpisodeName(name))
        return std::nullopt;
    // For "Title [12] Dub.mp4" the positions are ext 14, open 6, close 9, dubStart 9 and titleEnd
    // 5, which gives dub "Dub" (3 characters from 11), label "12" (2 characters from 7) and title
    // "Title". In "A [1] .mp4" the dub comes out empty and the name is still accepted.
    const auto ext = name.lastIndexOf(QLatin1String(kMp4Extension), -1, Qt::CaseInsensitive);
    const auto open = name.lastIndexOf(QLatin1Char('['));
    const auto close = name.lastIndexOf(QLatin1Char(']'));
    const auto dubStart = name.lastIndexOf(QLatin1String("] "));
    const auto titleEnd = name.lastIndexOf(QLatin1String(" ["));
    if (close < open || dubStart + 2 > ext || close > ext)
        return std::nullopt;
    LegacyEpisodeName out;
    out.dub = name.mid(dubStart + 2, ext - dubStart - 2);
    out.label = name.mid(open + 1, close - open - 1);
    out.title = name.left(titleEnd);
    return out;
}
