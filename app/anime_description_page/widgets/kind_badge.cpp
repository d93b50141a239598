/*
 * Draws a poster's corner ribbon through static functions that need only a painter, so a card can
 * paint a badge without a child widget; KindBadge wraps the same call for use as a widget. paint()
 * builds the outline, strokes it as a shadow, fills it, then writes the name across it. A missing
 * id is replaced by the same constant for the colours and for the name, so the two agree.
 */
#include "anime_description_page/widgets/kind_badge.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "utils/formatting.h"
#include "utils/my_theme.h"

namespace kind_badge_detail {

constexpr qint64 kNoKindId = 10;

// The corner offsets are fixed, so the rounding does not grow with the badge. For a = 55 the top
// edge ends at x = 24.5, the outer slope runs from (28.5, 2) to (53, 26.5), and the inner edge
// returns from (52, 50) to (5, 3). Below a = 6 the first edge would run backwards.
QPainterPath ribbon(double a)
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(a / 2 - 3, 0);
    path.quadTo(a / 2 - 1, 0, a / 2 + 1, 2);
    path.lineTo(a - 2, a / 2 - 1);
    path.quadTo(a, a / 2 + 1, a, a / 2 + 3);
    path.lineTo(a, a);
    path.quadTo(a, a - 2, a - 3, a - 5);
    path.lineTo(5, 3);
    path.quadTo(2, 0, 0, 0);
    path.closeSubpath();
    return path;
}

} // namespace kind_badge_detail

QString BadgePainter::shortName(std::optional<qint64> kindId)
{
    return kindName(int(kindId.value_or(kind_badge_detail::kNoKindId))).value_or(QString());
}

void BadgePainter::paint(QPainter& p, QPointF origin, double a, std::optional<qint64> kindId, bool disabled)
{
    using namespace kind_badge_detail;
    const int id = int(kindId.value_or(kNoKindId));
    const QList<QColor> colors = kindGradient(id).value_or(QList<QColor>{QColor(0x9E9E9E), QColor(0x616161)});
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin);
    const QPainterPath path = ribbon(a);
    // Soft shadow: the outline drawn in translucent black, widened a little.
    p.setPen(QPen(QColor(0, 0, 0, 0x50), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // This point is both the gradient's centre and the text's pivot, and it lies midway across the
    // band: for a = 55 its x - y is 14.3, between 2 on the inner edge and 26.5 on the outer.
    const QPointF centre(0.63 * a, 0.37 * a);
    QRadialGradient gradient(centre, 0.75 * a);
    // Stops are spread evenly, so three colours sit at 0, 0.5 and 1; a single colour takes 0,
    // which avoids dividing by zero.
    for (int i = 0; i < colors.size(); ++i)
        gradient.setColorAt(colors.size() == 1 ? 0 : double(i) / (colors.size() - 1), colors[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawPath(path);
    const QString name = shortName(kindId);
    if (!name.isEmpty()) {
        QFont font(QStringLiteral("Rubik"));
        font.setPixelSize(std::max(1, int(std::lround(fontSize(a)))));
        font.setWeight(QFont::Medium);
        p.setFont(font);
        p.setPen(disabled ? QColor(0x9E9E9E) : QColor(Qt::white));
        // Moving before turning makes the pivot the new origin, so a rectangle centred on zero
        // puts the text in the middle of the band.
        p.translate(centre);
        p.rotate(45);
        const double w = a;
        p.drawText(QRectF(-w / 2, -fontSize(a), w, 2 * fontSize(a)), Qt::AlignCenter, name);
    }
    p.restore();
}

KindBadge::KindBadge(std::optional<qint64> kindId, double size, bool disabled, QWidget* parent)
    : QWidget(parent)
    , kindId_(kindId)
    , size_(size)
    , disabled_(disabled)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void KindBadge::setKind(std::optional<qint64> kindId)
{
    kindId_ = kindId;
    update();
}

QSize KindBadge::sizeHint() const
{
    // Rounded up so that a fractional size is not clipped; painting still uses the exact size_.
    const int s = int(std::ceil(size_));
    return {s, s};
}

void KindBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    BadgePainter::paint(p, QPointF(0, 0), size_, kindId_, disabled_);
}
