#pragma once
// Titles and posters the fake backend serves in screen tests: a title record in the backend's short
// form, a poster picture (PNG, 230 × 320) whose colours differ by id, and serving that picture.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QPainter>
#include <QString>

#include "support/fake_backend.h"

namespace testsupport {

// `name` and `russianName` default to "Title <id>".
inline QJsonObject titleJson(qint64 id, const QString& name = QString(), const QString& russianName = QString(),
                             const QString& date = QStringLiteral("2023-04-01T00:00:00"))
{
    const QString n = name.isEmpty() ? QStringLiteral("Title %1").arg(id) : name;
    return QJsonObject{
        {QStringLiteral("animeId"), id},
        {QStringLiteral("name"), n},
        {QStringLiteral("russianName"), russianName.isEmpty() ? n : russianName},
        {QStringLiteral("image"), QStringLiteral("/img/%1.jpg").arg(id)},
        {QStringLiteral("status"), QStringLiteral("released")},
        {QStringLiteral("date"), date},
        {QStringLiteral("kind"), 1},
        {QStringLiteral("rating"), 7.5},
        {QStringLiteral("episodes"), 12},
        {QStringLiteral("currentEpisodes"), 12},
        {QStringLiteral("memberCount"), 100},
        {QStringLiteral("userRating"), 0},
        {QStringLiteral("userState"), QJsonValue()},
        {QStringLiteral("fullImageLink"), QStringLiteral("/full/%1.jpg").arg(id)},
        {QStringLiteral("imageWorldArt"), QStringLiteral("none")},
    };
}

inline QByteArray posterPng(qint64 id)
{
    QImage image(230, 320, QImage::Format_RGB32);
    const QColor base = QColor::fromHsv(int(id * 47 % 360), 150, 200);
    image.fill(base);
    QPainter p(&image);
    p.fillRect(QRect(0, 200, 230, 120), base.darker(160));
    p.setBrush(base.lighter(140));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(115, 120), 60, 60);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Serves the poster of title `id` at "/poster/<id>.png" and returns its address.
inline QString servePoster(FakeBackend& backend, qint64 id)
{
    const QString path = QStringLiteral("/poster/%1.png").arg(id);
    backend.setPathAnswer(path, FakeAnswer::withStatus(200, posterPng(id)).withHeader("Content-Type", "image/png"));
    return backend.url(path).toString();
}

// `title` whose "fullImageLink" is its poster served by `backend`.
inline QJsonObject withServedPoster(FakeBackend& backend, QJsonObject title)
{
    title[QStringLiteral("fullImageLink")] = servePoster(backend, title[QStringLiteral("animeId")].toInteger());
    return title;
}

} // namespace testsupport
