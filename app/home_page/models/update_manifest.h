#pragma once
// The desktop update manifest ("/windows/latest_version_info.json" on the product's web site): a
// JSON object with a required textual "versionNumber", an optional "buildNumber" of any type
// (shown as text), and optional texts "message" and "downloadUrl".
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct UpdateManifest {
    static constexpr qsizetype kMaxBytes = 64 * 1024;

    QString versionNumber;
    std::optional<QString> buildNumber;
    std::optional<QString> message;
    std::optional<QString> downloadUrl;

    // Nothing (and `error`) when the body is larger than kMaxBytes, not a JSON object, or lacks a
    // textual "versionNumber".
    static std::optional<UpdateManifest> read(const QByteArray& body, QString* error = nullptr);
    // The error of a body over kMaxBytes: "manifest larger than 65536 bytes".
    static QString tooLargeText();

    // The whole-number parts of a version: white space trimmed, cut at the first "+" then at the
    // first "-"; empty when nothing is left or a part is not a decimal integer ("1..2", "1.0a").
    static QList<qint64> versionParts(const QString& version);
    // True when `offered` is newer than `installed`, part by part (a missing part counts as 0);
    // false when either has no parts.
    static bool isNewerVersion(const QString& offered, const QString& installed);
};
