/*
 * Turns an icon description into a tinted drawing. An AppIconData is only a key: resourcePath()
 * maps it to an SVG resource, either through the kEntries table or, for material names starting
 * with "nav/", straight from the name. pixmap() renders that file, tints it and keeps the result
 * in a cache shared by all callers; paint() works out the resolution a painter needs and draws
 * that pixmap. The named functions at the end just build keys, so a new icon needs a row in the
 * table as well as its function.
 */
#include "components/icons/app_icons.h"

#include <QFile>
#include <cmath>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace app_icons_detail {

// One row of the table. Material rows are identified by name and carry code point 0; rows of the
// other sets are identified by code point and carry an empty name.
struct Entry {
    IconSet set;
    int codePoint;
    const char* name; // material name, or empty for font sets
    // Without folder or extension: resourcePath() adds both, so "star" becomes
    // ":/icons/kit/star.svg".
    const char* file; // under :/icons/kit/
};

// Code point and name → drawing.
const Entry kEntries[] = {
    {IconSet::bold, 0xE9E9, "", "copy-check"},
    {IconSet::bold, 0xEC5A, "", "profile"},
    {IconSet::bold, 0xEC0F, "", "heart"},
    {IconSet::bold, 0xEA36, "", "danger"},
    {IconSet::bold, 0xEA29, "", "document"},
    {IconSet::bold, 0xE9CB, "", "magic-star"},
    {IconSet::bold, 0xEB10, "", "arrow-circle-right"},
    {IconSet::bold, 0xEB7B, "", "user-square"},
    {IconSet::outline, 0xEBCA, "", "search"},
    {IconSet::outline, 0xEA43, "", "book"},
    {IconSet::solid, 0xF08B, "", "logout"},
    {IconSet::solid, 0xF107, "", "angle-down"},
    {IconSet::material, 0, "close", "close"},
    {IconSet::material, 0, "close-rounded", "close-rounded"},
    {IconSet::material, 0, "verified-rounded", "verified-rounded"},
    {IconSet::material, 0, "refresh-rounded", "refresh-rounded"},
    {IconSet::material, 0, "computer", "computer"},
    {IconSet::material, 0, "wifi-off", "wifi-off"},
    {IconSet::material, 0, "person-add", "person-add"},
    {IconSet::material, 0, "folder", "folder"},
    {IconSet::material, 0, "play-rounded", "play-rounded"},
    {IconSet::material, 0, "tv-outlined", "tv-outlined"},
    {IconSet::material, 0, "visibility", "visibility"},
    {IconSet::material, 0, "check-circle-outline", "check-circle-outline"},
    {IconSet::material, 0, "build-circle-outline", "build-circle-outline"},
    {IconSet::material, 0, "add", "add"},
    {IconSet::material, 0, "remove", "remove"},
    {IconSet::material, 0, "star", "star"},
    {IconSet::material, 0, "chevron-right", "chevron-right"},
    {IconSet::material, 0, "expand-more", "expand-more"},
    {IconSet::material, 0, "settings-rounded", "settings-rounded"},
    {IconSet::material, 0, "quillory-logo", "quillory-logo"},
    {IconSet::material, 0, "mail", "mail"},
    {IconSet::material, 0, "lock", "lock"},
    {IconSet::material, 0, "person", "person"},
    {IconSet::material, 0, "alternate-email", "alternate-email"},
    {IconSet::material, 0, "vk-mark", "vk-mark"},
    {IconSet::material, 0, "google-mark", "google-mark"},
    {IconSet::material, 0, "apple-mark", "apple-mark"},
    {IconSet::material, 0, "cast", "cast"},
    {IconSet::material, 0, "airplay", "airplay"},
    {IconSet::material, 0, "graph-nodes", "graph-nodes"},
    {IconSet::material, 0, "my-location", "my-location"},
    {IconSet::material, 0, "pause-rounded", "pause-rounded"},
    {IconSet::material, 0, "replay-10", "replay-10"},
    {IconSet::material, 0, "forward-10", "forward-10"},
    {IconSet::material, 0, "volume-up", "volume-up"},
    {IconSet::material, 0, "volume-down", "volume-down"},
    {IconSet::material, 0, "stop-rounded", "stop-rounded"},
    {IconSet::material, 0, "calendar", "calendar"},
    {IconSet::material, 0, "image-outline", "image-outline"},
    {IconSet::material, 0, "episodes", "episodes"},
    {IconSet::material, 0, "filter", "filter"},
    {IconSet::material, 0, "friend-star", "friend-star"},
    {IconSet::material, 0, "skip-next", "skip-next"},
    {IconSet::material, 0, "no-entry", "no-entry"},
    {IconSet::material, 0, "time", "time"},
    {IconSet::material, 0, "bell-off", "bell-off"},
    {IconSet::material, 0, "undo", "undo"},
    {IconSet::material, 0, "double-chevron-right", "double-chevron-right"},
    {IconSet::material, 0, "fast-forward", "fast-forward"},
    {IconSet::material, 0, "visibility-off", "visibility-off"},
    {IconSet::material, 0, "newspaper", "newspaper"},
    {IconSet::material, 0, "download", "download"},
    {IconSet::material, 0, "menu", "menu"},
    {IconSet::material, 0, "globe", "globe"},
    {IconSet::material, 0, "mic", "mic"},                 // a dub (voice-over studio)
    {IconSet::material, 0, "local-fire", "local-fire"},   // popularity
    {IconSet::material, 0, "youtube", "youtube"},         // a trailer on the video site
    {IconSet::material, 0, "more-vert", "more-vert"},     // a row's menu
    {IconSet::material, 0, "favorite-outline", "favorite-outline"}, // not a favourite (yet)
    {IconSet::material, 0, "share", "share"},
    {IconSet::material, 0, "comment", "comment"},         // a discussion
    {IconSet::material, 0, "comment-outline", "comment-outline"}, // an empty discussion
    {IconSet::material, 0, "timelapse", "timelapse"},     // a title's airing status
    {IconSet::material, 0, "rotate-right", "rotate-right"}, // a quarter turn clockwise
    {IconSet::material, 0, "error-outline", "error-outline"}, // a picture that failed
    {IconSet::material, 0, "hourglass", "hourglass"},     // time left to the next episode
    {IconSet::material, 0, "people", "people"},           // friends
    {IconSet::material, 0, "push-pin", "push-pin"},       // pin a friend
    {IconSet::material, 0, "push-pin-outlined", "push-pin-outlined"}, // unpin a friend
    {IconSet::material, 0, "delete", "delete"},
    {IconSet::material, 0, "check", "check"},
    {IconSet::material, 0, "location-history", "location-history"}, // sent friend requests
    {IconSet::material, 0, "thumb-up", "thumb-up"},       // a like
    {IconSet::material, 0, "thumb-down", "thumb-down"},   // a dislike
    {IconSet::material, 0, "forum", "forum"},             // questions and answers (replies)
    {IconSet::material, 0, "sort", "sort"},               // a list order
};

// Scans the table in order and returns the first match, or null when there is none. The set has to
// agree as well, so the same code point may stand for different drawings in two sets. The result
// points into the static table and stays valid.
const Entry* find(const AppIconData& icon)
{
    for (const Entry& e : kEntries) {
        if (e.set != icon.set)
            continue;
        if (icon.set == IconSet::material ? icon.name == QLatin1String(e.name) : icon.codePoint == e.codePoint)
            return &e;
    }
    return nullptr;
}

// Draws the SVG into a transparent square image that it fills completely. A file that cannot be
// loaded gives a null image, which pixmap() passes on as a null pixmap.
QImage render(const QString& path, qreal size, qreal dpr)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // Size 24 at a ratio of 1.5 gives 36 pixels; a tiny size still gives one, since an image of
    // zero pixels would be null.
    const int px = std::max(1, qRound(size * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&p, QRectF(0, 0, px, px));
    p.end();
    // Set only after the drawing is done: a painter on an image with a ratio counts in logical
    // units, and the rectangle above is in pixels.
    image.setDevicePixelRatio(dpr);
    return image;
}

} // namespace app_icons_detail

// Valid means that a path was found. For a table icon this does not prove that the file loads.
bool AppIconData::isValid() const
{
    return !resourcePath().isEmpty();
}

// Returns an empty string for an unknown icon. Names under "nav/" have no table row, so the file
// itself is looked for; a table row is taken at its word, and a file that fails to load shows up
// later in render().
QString AppIconData::resourcePath() const
{
    if (set == IconSet::material && name.startsWith(QLatin1String("nav/"))) {
        const QString path = QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
        return QFile::exists(path) ? path : QString();
    }
    if (const auto* e = app_icons_detail::find(*this))
        return QStringLiteral(":/icons/kit/") + QLatin1String(e->file) + QStringLiteral(".svg");
    return {};
}

// Tells pixmap() to leave the drawing's own colours alone. It goes by the name, so calling a new
// material icon something ending in "-logo" is enough to exempt it from tinting.
bool AppIconData::keepsColors() const
{
    return set == IconSet::material && (name.endsWith(QLatin1String("-logo")) || name == QLatin1String("nav/logo"));
}

namespace AppIcons {

// These build a key without checking it against the table; an unknown code point or name gives an
// icon whose isValid() is false.
AppIconData bold(int codePoint) { return {IconSet::bold, codePoint, {}}; }
AppIconData outline(int codePoint) { return {IconSet::outline, codePoint, {}}; }
AppIconData solid(int codePoint) { return {IconSet::solid, codePoint, {}}; }
AppIconData regular(int codePoint) { return {IconSet::regular, codePoint, {}}; }
AppIconData material(const QString& name) { return {IconSet::material, 0, name}; }

// Gives the icon at `size` logical pixels for a device ratio, or a null pixmap for an unknown
// icon, a size of zero or less, or a file that does not load. Call it on the GUI thread: QPixmap
// belongs there and the cache has no lock.
QPixmap pixmap(const AppIconData& icon, qreal size, const QColor& color, qreal dpr)
{
    static QHash<QString, QPixmap> cache;
    const QString path = icon.resourcePath();
    if (path.isEmpty() || size <= 0)
        return {};
    const bool recolor = !icon.keepsColors();
    // Everything that changes the pixels is part of the key. A star at size 24 in opaque red and
    // ratio 2 gives ":/icons/kit/star.svg|24|4294901760|2". Icons that keep their colours use 0
    // for the colour, so one entry serves whatever colour is asked for.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(path).arg(size).arg(recolor ? color.rgba() : 0u).arg(dpr);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QImage image = app_icons_detail::render(path, size, dpr);
    // Failures are not cached, so the next call tries the file again.
    if (image.isNull())
        return {};
    if (recolor) {
        QPainter p(&image);
        // SourceIn keeps the shape's alpha and replaces its colour, so soft edges survive; a
        // half-transparent colour makes the shape half as opaque.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(0, 0, image.width(), image.height()), color);
    }
    QPixmap out = QPixmap::fromImage(image);
    // The whole cache is dropped rather than its oldest entries, which bounds it at 513 pixmaps.
    // Callers hold their own QPixmap copies, so clearing does not affect them.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, out);
    return out;
}

// Draws the icon as the largest centred square in `rect`. The pixmap is rendered for the
// resolution it will have on the device, so an enlarged painter gets a sharp icon instead of a
// stretched one.
void paint(QPainter& painter, const QRectF& rect, const AppIconData& icon, const QColor& color)
{
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    // A painter without a device counts as ratio 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The painter's scale, whatever its rotation (a turned painter has m11 of 0 or below).
    const QTransform& t = painter.transform();
    // The length of the transformed x unit vector. A quarter turn at scale 2 has m11 = 0 and m12 =
    // 2, which gives 2, where m11 alone would give 0. The lower bound keeps the ratio above zero
    // when the transform collapses the x axis.
    const qreal scale = std::max<qreal>(std::hypot(t.m11(), t.m12()), 1e-3);
    // Side 20 at device ratio 2 and scale 1.5 asks for ratio 3, so 60 pixels. Each new scale is a
    // cache entry of its own, so an animated zoom adds many.
    const QPixmap pm = pixmap(icon, side, color, dpr * scale);
    if (pm.isNull())
        return;
    // A rect of 40 × 20 at the origin gives side 20 and a target starting at (10, 0).
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle is in the pixmap's own pixels and the target in painter units, so the
    // pixmap's ratio does not alter the drawn size.
    painter.drawPixmap(target, pm, QRectF(0, 0, pm.width(), pm.height()));
    painter.restore();
}

// Rebuilds a key from each table row, in table order. Icons under "nav/" are not listed, as they
// have no row.
QList<AppIconData> all()
{
    QList<AppIconData> out;
    for (const auto& e : app_icons_detail::kEntries)
        out.append(e.set == IconSet::material ? material(QLatin1String(e.name)) : AppIconData{e.set, e.codePoint, {}});
    return out;
}

// The code points and names from here on must match a table row exactly, in the same set; one
// without a row yields an icon that paints nothing.
AppIconData copied() { return bold(0xE9E9); }
AppIconData profile() { return bold(0xEC5A); }
AppIconData heart() { return bold(0xEC0F); }
AppIconData danger() { return bold(0xEA36); }
AppIconData document() { return bold(0xEA29); }
AppIconData sparkle() { return bold(0xE9CB); }
AppIconData openArrow() { return bold(0xEB10); }
AppIconData userSquare() { return bold(0xEB7B); }
AppIconData search() { return outline(0xEBCA); }
AppIconData book() { return outline(0xEA43); }
AppIconData signOut() { return solid(0xF08B); }
AppIconData angleDown() { return solid(0xF107); }
AppIconData close() { return material(QStringLiteral("close")); }
AppIconData closeRounded() { return material(QStringLiteral("close-rounded")); }
AppIconData verifiedRounded() { return material(QStringLiteral("verified-rounded")); }
AppIconData refreshRounded() { return material(QStringLiteral("refresh-rounded")); }
AppIconData computer() { return material(QStringLiteral("computer")); }
AppIconData wifiOff() { return material(QStringLiteral("wifi-off")); }
AppIconData personAdd() { return material(QStringLiteral("person-add")); }
AppIconData folder() { return material(QStringLiteral("folder")); }
AppIconData playRounded() { return material(QStringLiteral("play-rounded")); }
AppIconData tvOutlined() { return material(QStringLiteral("tv-outlined")); }
AppIconData eye() { return material(QStringLiteral("visibility")); }
AppIconData checkCircleOutline() { return material(QStringLiteral("check-circle-outline")); }
AppIconData buildCircleOutline() { return material(QStringLiteral("build-circle-outline")); }
AppIconData plus() { return material(QStringLiteral("add")); }
AppIconData minus() { return material(QStringLiteral("remove")); }
AppIconData star() { return material(QStringLiteral("star")); }
AppIconData chevronRight() { return material(QStringLiteral("chevron-right")); }
AppIconData expandMore() { return material(QStringLiteral("expand-more")); }
AppIconData settingsRounded() { return material(QStringLiteral("settings-rounded")); }
// This name ends in "-logo", so keepsColors() holds and the colour passed to paint() has no
// effect.
AppIconData mangaLogo() { return material(QStringLiteral("quillory-logo")); }
AppIconData mail() { return material(QStringLiteral("mail")); }
AppIconData lock() { return material(QStringLiteral("lock")); }
AppIconData person() { return material(QStringLiteral("person")); }
AppIconData alternateEmail() { return material(QStringLiteral("alternate-email")); }
// Names ending in "-mark" are not exempt from tinting, so these three take the caller's colour.
AppIconData vkMark() { return material(QStringLiteral("vk-mark")); }
AppIconData googleMark() { return material(QStringLiteral("google-mark")); }
AppIconData appleMark() { return material(QStringLiteral("apple-mark")); }

AppIconData calendar() { return material(QStringLiteral("calendar")); }
AppIconData imageOutline() { return material(QStringLiteral("image-outline")); }
AppIconData episodes() { return material(QStringLiteral("episodes")); }
AppIconData filter() { return material(QStringLiteral("filter")); }
AppIconData friendStar() { return material(QStringLiteral("friend-star")); }
AppIconData skipNext() { return material(QStringLiteral("skip-next")); }

// Maps a state to one of the icons defined in this namespace, so a change to, say, time() also
// changes the icon for planToWatch.
AppIconData userAnimeState(UserAnimeState state)
{
    switch (state) {
    case UserAnimeState::completed:
        return checkCircleOutline();
    case UserAnimeState::planToWatch:
        return time();
    case UserAnimeState::banned:
        return noEntry();
    case UserAnimeState::suggested:
        return sparkle();
    case UserAnimeState::skip:
        return skipNext();
    }
    // Reached only by a value outside the cases above. The switch has no default, which lets
    // compilers warn when a new state is left out.
    return {};
}
AppIconData noEntry() { return material(QStringLiteral("no-entry")); }
AppIconData time() { return material(QStringLiteral("time")); }
AppIconData bellOff() { return material(QStringLiteral("bell-off")); }
AppIconData undo() { return material(QStringLiteral("undo")); }

} // namespace AppIcons
