/*
 * Edits the preference lists by reading the whole list, changing a copy and handing the full list
 * back. The stores cache nothing, so an edit starts from what the preferences hold at that moment.
 * Names and paths are compared in normalized forms, while the stored text stays as it was given.
 * The free functions at the end build display and storage names, cutting the label and then the
 * anime name until the storage form fits its byte limit.
 */
#include "downloads/models/download_stores.h"

#include <QSet>

#include "utils/async.h"
#include "utils/filename_codec.h"
#include "utils/shared_prefs.h"

namespace download_stores_detail {

// Form C makes a letter equal to the same letter written with a combining mark: U+0438 U+0306
// becomes U+0439.
QString nfc(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

// `text` without its last code point.
QString dropLastCodePoint(const QString& text)
{
    if (text.isEmpty())
        return text;
    // n is the index of the last unit and so the length left without it. A surrogate pair goes as
    // a whole: a text of 5 units ending in a pair is cut to 3.
    qsizetype n = text.size() - 1;
    if (n > 0 && text.at(n).isLowSurrogate() && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

} // namespace download_stores_detail

using namespace download_stores_detail;

// ---- DownloadMetadataStore ------------------------------------------------------------------

DownloadMetadataStore::DownloadMetadataStore(SharedPrefs* prefs) : prefs_(prefs) {}

// Looked up at each call, so a store built without an argument does not touch the shared instance
// in its constructor.
SharedPrefs* DownloadMetadataStore::prefs() const
{
    return prefs_ ? prefs_ : &SharedPrefs::instance();
}

QStringList DownloadMetadataStore::downloadedEpisodes() const
{
    return prefs()->downloadedEpisodes();
}

void DownloadMetadataStore::setDownloadedEpisodes(const QStringList& names)
{
    // Not awaited: the caller goes on at once and gets no result of the write.
    spawn(prefs()->setDownloadedEpisodes(names));
}

void DownloadMetadataStore::addDownloadedEpisode(const QString& name)
{
    QStringList names = downloadedEpisodes();
    for (const QString& stored : names)
        if (sameDownloadName(stored, name))
            return;
    names.append(name);
    setDownloadedEpisodes(names);
}

void DownloadMetadataStore::removeDownloadedEpisode(const QString& name)
{
    QStringList names = downloadedEpisodes();
    // removeIf gives the number removed; without a match no write is started.
    const auto removed = names.removeIf([&](const QString& stored) { return sameDownloadName(stored, name); });
    if (removed > 0)
        setDownloadedEpisodes(names);
}

QStringList DownloadMetadataStore::rawMetadata() const
{
    return prefs()->downloadedEpisodeMetadata();
}

QList<DownloadedEpisodeMetadata> DownloadMetadataStore::metadataRecords() const
{
    QList<DownloadedEpisodeMetadata> out;
    // Skipped texts shift the positions, so an index here need not match one in rawMetadata().
    for (const QString& text : rawMetadata())
        if (auto record = DownloadedEpisodeMetadata::tryDecode(text))
            out.append(std::move(*record));
    return out;
}

void DownloadMetadataStore::saveMetadata(const DownloadedEpisodeMetadata& record)
{
    QStringList texts = rawMetadata();
    // A text that does not decode matches no file and therefore stays in the list.
    texts.removeIf([&](const QString& text) {
        const auto stored = DownloadedEpisodeMetadata::tryDecode(text);
        return stored && FilenameCodecX::filenameEquals(stored->fileName, record.fileName);
    });
    // The new record goes to the end, so saving a file again also moves its entry there.
    texts.append(QString::fromUtf8(record.encode()));
    spawn(prefs()->setDownloadedEpisodeMetadata(texts));
}

QList<DownloadedEpisodeMetadata> DownloadMetadataStore::removeMetadataForFile(const QString& name)
{
    QStringList texts = rawMetadata();
    QList<DownloadedEpisodeMetadata> removed;
    QStringList kept;
    for (const QString& text : texts) {
        const auto stored = DownloadedEpisodeMetadata::tryDecode(text);
        if (stored && FilenameCodecX::filenameEquals(stored->fileName, name))
            removed.append(*stored);
        else
            kept.append(text);
    }
    // Written back even when nothing matched. `kept` holds the original texts, not re-encoded
    // records.
    spawn(prefs()->setDownloadedEpisodeMetadata(kept));
    return removed;
}

// Wider than the match for metadata records, which uses the filenameEquals test alone.
bool DownloadMetadataStore::sameDownloadName(const QString& a, const QString& b)
{
    if (nfc(a) == nfc(b))
        return true;
    if (FilenameCodecX::filenameEquals(a, b))
        return true;
    return nfc(FilenameCodecX::toStorageFileName(a)) == nfc(FilenameCodecX::toStorageFileName(b));
}

// ---- DownloadQueueStore ---------------------------------------------------------------------

DownloadQueueStore::DownloadQueueStore(SharedPrefs* prefs) : prefs_(prefs) {}

SharedPrefs* DownloadQueueStore::prefs() const
{
    return prefs_ ? prefs_ : &SharedPrefs::instance();
}

QStringList DownloadQueueStore::paths() const
{
    return prefs()->pendingDownloadJobs();
}

void DownloadQueueStore::add(const QString& path)
{
    if (contains(path))
        return;
    QStringList list = paths();
    list.append(path);
    spawn(prefs()->setPendingDownloadJobs(list));
}

void DownloadQueueStore::remove(const QString& path)
{
    QStringList list = paths();
    // Stored paths are kept as given, so both sides need normalizing before they can be compared.
    const QString key = nfc(path);
    if (list.removeIf([&](const QString& p) { return nfc(p) == key; }) > 0)
        spawn(prefs()->setPendingDownloadJobs(list));
}

bool DownloadQueueStore::contains(const QString& path) const
{
    const QString key = nfc(path);
    for (const QString& p : paths())
        if (nfc(p) == key)
            return true;
    return false;
}

// Awaiting this after add() or remove() covers the writes they started without waiting.
QCoro::Task<bool> DownloadQueueStore::whenWritten() const
{
    return prefs()->whenWritten();
}

// ---- names ----------------------------------------------------------------------------------

QString buildEpisodeDisplayName(const QString& animeName, const QString& label)
{
    static constexpr qsizetype kMaxNameUnits = 56;
    // Filtering comes before the cut, so removed characters do not use up any of the 56 units.
    static const QSet<QChar> removed = {u':', u'{', u'}', u'\'', u'#', u'&', u'%', u'*', u'<',
                                        u'>', u'+', u'=', u'`', u'/', u'@', u'|'};
    QString name;
    name.reserve(animeName.size());
    for (QChar c : animeName)
        if (!removed.contains(c))
            name.append(c);
    if (name.size() > kMaxNameUnits) {
        qsizetype cut = kMaxNameUnits;
        // Never keep half of a surrogate pair.
        if (name.at(cut - 1).isHighSurrogate())
            --cut;
        name.truncate(cut);
    }
    // The trailing space belongs to the name. buildSingleFileNames puts the source label right
    // after it and strips exactly four characters from an empty-label name.
    return name + QStringLiteral(" [") + label + QStringLiteral("] ");
}

// "AniLibria" becomes "AniLi". Shorter names return early, which keeps the index below in range.
QString buildKodikQueueLabel(const QString& studioName)
{
    static constexpr qsizetype kLabelUnits = 5;
    if (studioName.size() <= kLabelUnits)
        return studioName;
    qsizetype cut = kLabelUnits;
    if (studioName.at(cut - 1).isHighSurrogate())
        --cut;
    return studioName.left(cut);
}

EpisodeFileNames buildSingleFileNames(const QString& animeName, const QString& label, const QString& sourceLabel)
{
    // The limit counts UTF-8 bytes, while the display name is cut by UTF-16 units: 56 CJK
    // characters of three bytes each already take 168 of the 200.
    const auto fits = [](const QString& storage) { return storage.toUtf8().size() <= kMaxStorageNameBytes; };
    const auto storageOf = [&](const QString& display) {
        return FilenameCodecX::toStorageFileName(display + sourceLabel + QStringLiteral(".mp4"));
    };
    QString shortLabel = label;
    QString display = buildEpisodeDisplayName(animeName, shortLabel);
    QString storage = storageOf(display);
    // The storage form is rebuilt after each cut because its size is only known after conversion.
    // An empty label ends the loop.
    while (!fits(storage) && !shortLabel.isEmpty()) {
        shortLabel = dropLastCodePoint(shortLabel);
        display = buildEpisodeDisplayName(animeName, shortLabel);
        storage = storageOf(display);
    }
    // A label alone did not do it (a long name of wide characters): shorten the name part too.
    QString name = buildEpisodeDisplayName(animeName, QString()).chopped(4); // without " [] "
    // Skipped when shortening the label was enough. The source label and extension are not
    // shortened, and an empty name ends the loop.
    while (!fits(storage) && !name.isEmpty()) {
        name = dropLastCodePoint(name);
        // Repeats the layout of buildEpisodeDisplayName by hand, so the two must change together.
        display = name + QStringLiteral(" [") + shortLabel + QStringLiteral("] ");
        storage = storageOf(display);
    }
    return {display, storage};
}
