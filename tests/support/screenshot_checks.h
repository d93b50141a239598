#pragma once
// Shared by the screenshot tests: the theme × window-size rows, saving a shot when
// VELMORA_SCREENSHOT_DIR is set, and the placement checks (inside the window, no overlaps, no
// one-line label cut short), the readability checks (text colour against the pixels behind it,
// WCAG contrast) and the elision check (a fitted or plain label text cut with an ellipsis).
#include <QDir>
#include <QHash>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <utility>

#include "components/fitted_text.h"
#include "components/kit_text.h"
#include "utils/app_theme.h"

namespace screenshots {

// Columns "themeId" (0 dark, 1 light) and "size"; rows "dark 1280x720", "dark 400x800", "light …".
inline void addThemeAndSizeRows()
{
    QTest::addColumn<int>("themeId");
    QTest::addColumn<QSize>("size");
    for (const auto& [id, name] : {std::pair{0, "dark"}, std::pair{1, "light"}})
        for (const QSize size : {QSize(1280, 720), QSize(400, 800)})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(QLatin1String(name)).arg(size.width()).arg(size.height())))
                << id << size;
}

// Applies the row's theme; gives the file-name suffix of its shots, e.g. "dark_1280x720".
inline QString applyRowTheme(int themeId, QSize size)
{
    (themeId == 1 ? AppTheme::lightTheme() : AppTheme::defaultTheme()).apply();
    return QStringLiteral("%1_%2x%3")
        .arg(themeId == 1 ? QStringLiteral("light") : QStringLiteral("dark"))
        .arg(size.width())
        .arg(size.height());
}

// Switches the running app to theme `themeId` (0 dark, 1 light) after its widgets were built, as
// the user's theme setting does, and lets them take it; answers the shot suffix's theme name. A
// readability check after it catches texts that kept the colour of the theme they were built in.
inline QString switchBuiltTheme(int themeId)
{
    (themeId == 1 ? AppTheme::lightTheme() : AppTheme::defaultTheme()).apply();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return themeId == 1 ? QStringLiteral("light") : QStringLiteral("dark");
}

// Writes `image` as <fileName>.png into VELMORA_SCREENSHOT_DIR when that is set.
inline void save(const QImage& image, const QString& fileName)
{
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(fileName + QStringLiteral(".png")));
}

// The widget's rectangle in window coordinates.
inline QRect inWindow(const QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

inline QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Every widget is shown inside the window and none overlaps another.
inline bool laidOut(const QWidget* window, const QList<const QWidget*>& widgets, QString* why)
{
    for (int i = 0; i < widgets.size(); ++i) {
        if (!widgets[i] || !widgets[i]->isVisible()) {
            *why = QStringLiteral("widget %1 is not shown").arg(i);
            return false;
        }
        const QRect r = inWindow(widgets[i]);
        if (!window->rect().contains(r)) {
            *why = QStringLiteral("%1 (widget %2) at %3,%4 %5x%6 leaves the window")
                       .arg(nameOf(widgets[i]))
                       .arg(i)
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height());
            return false;
        }
        for (int j = 0; j < i; ++j)
            if (inWindow(widgets[j]).intersects(r)) {
                *why = QStringLiteral("%1 (widget %2) overlaps %3 (widget %4)").arg(nameOf(widgets[i])).arg(i).arg(nameOf(widgets[j])).arg(j);
                return false;
            }
    }
    return true;
}

// No visible one-line label under `root` is wider than its room.
inline bool noClippedLabels(const QWidget* root, QString* why)
{
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root->window()) || label->wordWrap() || label->text().isEmpty())
            continue;
        const int need = label->fontMetrics().horizontalAdvance(label->text());
        if (need > label->contentsRect().width()) {
            *why = QStringLiteral("\"%1\" needs %2 but has %3").arg(label->text()).arg(need).arg(label->contentsRect().width());
            return false;
        }
    }
    return true;
}

// ---- readability -----------------------------------------------------------------------------

// WCAG 2 relative luminance of an opaque colour.
inline double relativeLuminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// WCAG 2 contrast ratio of two opaque colours (1 … 21).
inline double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` (with its alpha) over the opaque `below`.
inline QColor composite(const QColor& top, const QColor& below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

// The colour most pixels of `area` have in `shot`: the background behind a text (text strokes
// cover the smaller part of their box). Pixels are grouped in coarse buckets and the bucket's
// mean is given.
// Colours counted in buckets of 16 levels a channel; the fullest bucket's mean is the dominant colour.
struct ColourBuckets {
    struct Sum {
        qint64 r = 0, g = 0, b = 0, n = 0;
    };
    QHash<int, Sum> buckets;

    void add(QRgb px)
    {
        Sum& s = buckets[(qRed(px) >> 4) << 8 | (qGreen(px) >> 4) << 4 | (qBlue(px) >> 4)];
        s.r += qRed(px);
        s.g += qGreen(px);
        s.b += qBlue(px);
        ++s.n;
    }
    QColor dominant() const
    {
        Sum best;
        for (const Sum& s : std::as_const(buckets))
            if (s.n > best.n)
                best = s;
        if (best.n == 0)
            return QColor(Qt::black);
        return QColor(int(best.r / best.n), int(best.g / best.n), int(best.b / best.n));
    }
};

inline QColor dominantColour(const QImage& shot, const QRect& area)
{
    ColourBuckets colours;
    const QRect box = area.intersected(shot.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            colours.add(shot.pixel(x, y));
    return colours.dominant();
}

// The strongest contrast any pixel of `shot` has with its dominant colour: for painted text, the
// text's core against its background.
inline double strongestContrast(const QImage& shot)
{
    const QColor behind = dominantColour(shot, shot.rect());
    double best = 1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            best = std::max(best, contrastRatio(QColor(shot.pixel(x, y)), behind));
    return best;
}

// Width of the ring around a text's box whose pixels give the colour behind it.
inline constexpr int kRingWidth = 3;

// The most common colour of the opaque pixels of `image` (cleared pixels do not count).
inline QColor dominantOpaqueColour(const QImage& image)
{
    ColourBuckets colours;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (const QRgb px = argb.pixel(x, y); qAlpha(px) != 0)
                colours.add(px);
    return colours.dominant();
}

// One text a user reads: where it is, its colour and size.
struct ShownText {
    const QWidget* widget = nullptr;
    QString text;
    QColor colour;
    double pixelSize = 14;
    bool bold = false;
};

// The visible, enabled texts under `root`: plain labels, kit texts and fitted texts.
inline QList<ShownText> shownTexts(const QWidget* root)
{
    QList<ShownText> out;
    // A text its ancestors clip away entirely (a list row scrolled out of its viewport) is not shown.
    const auto shown = [root](const QWidget* w) {
        return w->isVisibleTo(root->window()) && w->isEnabled() && w->width() > 0 && w->height() > 0
               && !w->visibleRegion().isEmpty();
    };
    const auto sizeOf = [](const QFont& f) { return f.pixelSize() > 0 ? double(f.pixelSize()) : f.pointSizeF() * 96.0 / 72.0; };
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!shown(label) || label->text().trimmed().isEmpty() || label->textFormat() == Qt::RichText || !label->pixmap().isNull())
            continue;
        out.append({label, label->text(), label->palette().color(label->foregroundRole()), sizeOf(label->font()),
                    label->font().weight() >= QFont::DemiBold});
    }
    for (const KitText* text : root->findChildren<KitText*>()) {
        if (!shown(text) || text->text().trimmed().isEmpty())
            continue;
        out.append({text, text->text(), text->style().color, text->style().size, text->style().weight >= 600});
    }
    for (const FittedText* text : root->findChildren<FittedText*>()) {
        if (!shown(text) || text->text().trimmed().isEmpty())
            continue;
        out.append({text, text->text(), text->style().color, text->currentLayout().fontSize, text->style().weight >= 600});
    }
    return out;
}

// Every shown text stands out from the pixels behind it in `shot` (a grab of root's window):
// a WCAG contrast of at least 4.5, or 3 for large text (24 px, or 18.66 px bold).
inline bool readableTexts(const QWidget* root, const QImage& shot, QString* why)
{
    const QWidget* window = root->window();
    for (const ShownText& t : shownTexts(root)) {
        const QRect box = inWindow(t.widget);
        if (!box.intersects(shot.rect()))
            continue;
        // A text under something else (a dialog's barrier, a drawer) is not meant to be read.
        const QWidget* top = window->childAt(box.center());
        if (top && top != t.widget && !t.widget->isAncestorOf(top))
            continue;
        // The background: the most common colour of a thin ring around the text's box (inside a
        // tight box the strokes of a large bold text may outnumber it).
        const QRect ring = box.adjusted(-kRingWidth, -kRingWidth, kRingWidth, kRingWidth).intersected(shot.rect());
        QImage around = shot.copy(ring).convertToFormat(QImage::Format_ARGB32);
        {
            QPainter clear(&around);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            clear.fillRect(box.translated(-ring.topLeft()), Qt::transparent);
        }
        QColor behind = dominantOpaqueColour(around);
        // A text with a halo (a drop shadow around its letters, not offset) is read against it.
        if (const auto* halo = qobject_cast<const QGraphicsDropShadowEffect*>(t.widget->graphicsEffect());
            halo && halo->isEnabled() && halo->offset().isNull())
            behind = composite(halo->color(), behind);
        const QColor fg = composite(t.colour, behind);
        const bool large = t.pixelSize >= 24 || (t.bold && t.pixelSize >= 18.66);
        const double need = large ? 3.0 : 4.5;
        const double ratio = contrastRatio(fg, behind);
        if (ratio < need) {
            *why = QStringLiteral("\"%1\" (%2): contrast %3 of %4 on %5, needs %6")
                       .arg(t.text.left(40), nameOf(t.widget))
                       .arg(ratio, 0, 'f', 2)
                       .arg(fg.name(), behind.name())
                       .arg(need);
            return false;
        }
    }
    return true;
}

// No fitted text under `root` had to cut its text, and no plain label shows an ellipsis: texts the
// screens give whole are shown whole (shrunk or wrapped, not cut).
inline bool noElidedTexts(const QWidget* root, QString* why)
{
    for (const FittedText* text : root->findChildren<FittedText*>())
        if (text->isVisibleTo(root->window()) && text->currentLayout().elided) {
            *why = QStringLiteral("fitted text \"%1\" is cut").arg(text->text());
            return false;
        }
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root->window()) && label->text().contains(QChar(0x2026))) {
            *why = QStringLiteral("label \"%1\" (%2) is cut").arg(label->text(), nameOf(label));
            return false;
        }
    return true;
}

// Both readability checks over the window's current picture.
inline bool textsReadable(const QWidget* root, const QImage& shot, QString* why)
{
    return readableTexts(root, shot, why) && noElidedTexts(root, why);
}

// Saves the shot of `root`'s window (when VELMORA_SCREENSHOT_DIR is set) and runs the readability
// checks over it; a failure fails the running test (the shot is saved first, to look at).
inline void saveAndCheck(const QWidget* root, const QImage& shot, const QString& fileName)
{
    save(shot, fileName);
    QString why;
    if (!textsReadable(root, shot, &why))
        QTest::qFail(qPrintable(fileName + QStringLiteral(": ") + why), __FILE__, __LINE__);
}

} // namespace screenshots
