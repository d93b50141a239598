#pragma once
// How the library scan and the issue fix tie files on disk to the stored names and metadata
// records of finished downloads. One set of rules, shared by both; every comparison is on NFC
// forms (QString::normalized), and names with lone surrogates or control characters compare
// without failing.
//
//   Same download name: equal NFC forms, equal display forms, or equal NFC storage forms (the rule
//     of DownloadMetadataStore::sameDownloadName, with the three forms worked out once per name).
//   Legacy sanitized name (an older downloader's file names): the display form in NFC with every
//     character outside printable ASCII, and every "/" and "\", replaced by one "_".
//   Metadata index: every decodable record under the NFC forms of its file name, of its storage
//     form and of its decoded form (a later record wins a key); undecodable texts are skipped.
//   Metadata for a file name: the index entry under NFC(name), else under NFC(storage form), else
//     the first indexed record, in index order, whose file name is the same download name or whose
//     legacy name equals NFC(name).
//   File matches a stored name S: same download name as S or as S's storage form, or S's legacy
//     name equals NFC(file name), or the record indexed under NFC(S) has a file name whose legacy
//     name equals NFC(file name).
// Plain values, safe on any thread; nothing here throws.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "downloads/models/downloaded_episode_metadata.h"

// The three forms of a name that decide whether two names are the same download.
struct DownloadNameForms {
    QString nfc;
    QString display;
    QString storage; // NFC of the storage form

    static DownloadNameForms of(const QString& name);
    bool sameDownload(const DownloadNameForms& other) const
    {
        return nfc == other.nfc || display == other.display || storage == other.storage;
    }
};

class OfflineMetadataIndex {
public:
    OfflineMetadataIndex() = default;
    explicit OfflineMetadataIndex(const QStringList& metadataJson);

    // The record entered under exactly `key` (an NFC text), or null.
    const DownloadedEpisodeMetadata* at(const QString& key) const;
    // The rule "metadata for a file name" above, or null.
    const DownloadedEpisodeMetadata* forFileName(const QString& fileName) const;
    bool isEmpty() const { return byKey_.isEmpty(); }

private:
    struct Record {
        DownloadedEpisodeMetadata metadata;
        DownloadNameForms forms;
        QString legacy;
    };
    QList<Record> records_;
    QHash<QString, int> byKey_;
    // First indexed record per form and per legacy name (for the linear rule without a scan).
    QHash<QString, int> firstByNfc_, firstByDisplay_, firstByStorage_, firstByLegacy_;
    QList<int> order_;     // indexed records, in index order
    QHash<int, int> rank_; // record → position in order_
};

// One stored name prepared for matching files against it.
class StoredNameMatcher {
public:
    StoredNameMatcher(const QString& storedName, const OfflineMetadataIndex& index);
    bool matches(const QString& fileNameNfc, const DownloadNameForms& file) const;
    const QString& storedName() const { return stored_; }

private:
    QString stored_;
    DownloadNameForms forms_;
    DownloadNameForms storageForms_;
    QString legacy_;
    std::optional<QString> indexedLegacy_;
};

class OfflineLibraryNames {
public:
    OfflineLibraryNames() = delete;

    static constexpr const char* kMp4Extension = ".mp4";

    static QString nfc(const QString& text) { return text.normalized(QString::NormalizationForm_C); }
    // The text after the last "/" or "\".
    static QString fileNameOf(const QString& path);
    // Whether the name, lower-cased, ends in ".mp4".
    static bool isMp4Name(const QString& name);
    static QString legacySanitizedName(const QString& storedName);
    // The file name `fileName` against the stored name `storedName` (the rule above).
    static bool isFileMatchForPref(const QString& fileName, const QString& storedName, const OfflineMetadataIndex& index);

    // An older downloader's episode file name "<title> [<label>] <dub>.mp4", read apart. Nothing
    // when the name is not one, or when its last "]" stands before its last "[". ".mp4" is found
    // in any case.
    struct LegacyEpisodeName {
        QString title;
        QString label;
        QString dub;
    };
    static bool looksLikeEpisodeName(const QString& name);
    static std::optional<LegacyEpisodeName> cutLegacyEpisodeName(const QString& name);
};
