/*
 * Renders SVG icons from the application's resources at device resolution, tints them and keeps
 * the results in a process-wide cache. A cache miss in pixmap() goes through render(); a name
 * without a valid SVG yields a null pixmap, which is not cached.
 */
#include "navigation/nav_icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace nav_icons_detail {

QString path(const QString& name)
{
    return QStringLiteral(":/icons/nav/") + name + QStringLiteral(".svg");
}

QImage render(const QString& name, qreal size, qreal dpr)
{
    QSvgRenderer renderer(path(name));
    if (!renderer.isValid())
        return {};
    // Device pixels: size 24 at ratio 1.5 gives 36. The floor of 1 keeps very small sizes from
    // producing a null image.
    const int px = std::max(1, qRound(size * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, px, px));
    p.end();
    image.setDevicePixelRatio(dpr);
    return image;
}

} // namespace nav_icons_detail

namespace NavIcons {

bool exists(const QString& name)
{
    return QFile::exists(nav_icons_detail::path(name));
}

QPixmap pixmap(const QString& name, qreal size, const QColor& color, qreal dpr)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(size).arg(color.rgba()).arg(dpr);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QImage image = nav_icons_detail::render(name, size, dpr);
    if (image.isNull())
        return {};
    if (name != QLatin1String("logo")) {
        QPainter p(&image);
        // SourceIn keeps the icon's alpha and replaces its colour; the logo skips this and keeps
        // its own colours.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(0, 0, image.width(), image.height()), color);
    }
    QPixmap out = QPixmap::fromImage(image);
    // Tested before the insert, so the cache holds at most 257 entries.
    if (cache.size() > 256)
        cache.clear();
    cache.insert(key, out);
    return out;
}

QPixmap logo(qreal size, qreal dpr)
{
    return pixmap(QStringLiteral("logo"), size, QColor(), dpr);
}

} // namespace NavIcons
