#pragma once
// The manga a title is based on, opened on the sibling manga product's web site.
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

class SourceManga {
public:
    qint64 mangaId = 0;
    QString russianName;
    QString malImage;
    QString status;
    qint64 chapters = 0;
    qint64 chapterEnd = 0;

    // Checks every documented member ("mangaId", "russianName", "chapters", "malImage",
    // "hasChapters", "members", "score", "chapterStart", "chapterEnd", "status", "date" (a date-time
    // text) and "kind"); stores the six fields above.
    static std::optional<SourceManga> fromJson(const QJsonObject& json, QString* error = nullptr);

    // The sibling product's web host (a build setting); empty when the build names none.
    static QString mangaHost();
    // https://<manga host>/manga/<mangaId>; empty when the build names no manga host.
    QUrl url() const;
    // Puts `url` on the clipboard and shows the "copied" snack bar.
    void copyToClipboard() const;
    // Opens `url` in the system browser; the outcome is ignored.
    void openManga() const;
};
