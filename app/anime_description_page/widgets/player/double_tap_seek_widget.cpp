/*
 * Paints the badges that answer a gesture over the player: a translucent rounded box around any
 * content, and a seek badge with an arrow icon and a number of seconds. The box derives its size
 * from the content's size hint and places the content itself on resize. The seek badge runs an
 * endless animation whose value is kept in shimmer_; each change asks for a repaint, and
 * paintEvent turns the value into the position of a grey band in the icon's gradient. Both widgets
 * let mouse events through to what lies beneath.
 */
#include "anime_description_page/widgets/player/double_tap_seek_widget.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cstdlib>

#include "utils/my_theme.h"

namespace double_tap_seek_widget_detail {

// Two triangles pointing left (rewind) or right (fast forward), filling `box`.
QPainterPath seekGlyph(const QRectF& box, bool rewind)
{
    // For a 40 by 40 box at the origin, h is 24 and w is 18, so top is 8 and left is 2. The
    // triangles then cover x from 2 to 20 and from 20 to 38, centred in the box.
    QPainterPath path;
    const double h = box.height() * 0.6;
    const double w = box.width() * 0.45;
    const double top = box.center().y() - h / 2;
    const double left = box.center().x() - w;
    for (int i = 0; i < 2; ++i) {
        const double x0 = left + i * w;
        QPolygonF tri;
        if (rewind)
            tri << QPointF(x0 + w, top) << QPointF(x0, top + h / 2) << QPointF(x0 + w, top + h);
        else
            tri << QPointF(x0, top) << QPointF(x0 + w, top + h / 2) << QPointF(x0, top + h);
        path.addPolygon(tri);
        path.closeSubpath();
    }
    return path;
}

} // namespace double_tap_seek_widget_detail

// ---- TooltipWidgetWrapper -----------------------------------------------------------------------

TooltipWidgetWrapper::TooltipWidgetWrapper(QWidget* content, QWidget* parent) : QWidget(parent), content_(content)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (content_)
        content_->setParent(this);
}

QSize TooltipWidgetWrapper::sizeHint() const
{
    const QSize inner = content_ ? content_->sizeHint() : QSize();
    return {inner.width() + 2 * kPadX, inner.height() + 2 * kPadY};
}

void TooltipWidgetWrapper::resizeEvent(QResizeEvent*)
{
    // There is no layout, so the content is placed here with the same padding that sizeHint adds;
    // the two must change together.
    if (content_)
        content_->setGeometry(rect().adjusted(kPadX, kPadY, -kPadX, -kPadY));
}

void TooltipWidgetWrapper::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill(Qt::black);
    fill.setAlphaF(kOpacity);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

// ---- DoubleTapSeekWidget ------------------------------------------------------------------------

DoubleTapSeekWidget::DoubleTapSeekWidget(int offsetSeconds, bool isLarge, QWidget* parent)
    : QWidget(parent), offset_(offsetSeconds), isLarge_(isLarge), animation_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animation_->setDuration(kShimmerMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    // A loop count of -1 repeats until the animation is stopped; as a child of the widget it ends
    // with it.
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shimmer_ = v.toDouble();
        update();
    });
    animation_->start();
}

QString DoubleTapSeekWidget::label(int offsetSeconds)
{
    return QString::number(std::abs(offsetSeconds)) + QLatin1Char('s');
}

QFont DoubleTapSeekWidget::textFont() const
{
    // Both sizeHint and paintEvent measure with this font, which keeps the reserved width in step
    // with the drawn text.
    return MyTheme::current().bodyTextStyle.withSize(isLarge_ ? kTextLarge : kTextSmall).withWeight(400).font();
}

QSize DoubleTapSeekWidget::sizeHint() const
{
    const int icon = isLarge_ ? kIconLarge : kIconSmall;
    const QFontMetrics fm(textFont());
    // The 2 spare pixels match the extra width of textBox in paintEvent.
    return {icon + kGap + fm.horizontalAdvance(text()) + 2, std::max(icon, fm.height())};
}

void DoubleTapSeekWidget::paintEvent(QPaintEvent*)
{
    using namespace double_tap_seek_widget_detail;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int icon = isLarge_ ? kIconLarge : kIconSmall;
    const QFontMetrics fm(textFont());
    const int textWidth = fm.horizontalAdvance(text());
    const bool rewind = isRewind();
    // The icon leads for a rewind and follows the text for a fast forward. With the small icon, a
    // rewind has the icon from 0 to 32 and the text from 36.
    const QRectF iconBox(rewind ? 0 : textWidth + kGap, (height() - icon) / 2.0, icon, icon);
    const QRectF textBox(rewind ? icon + kGap : 0, 0, textWidth + 2, height());

    // The shimmer: a grey band sweeping across the white icon in the seek's direction.
    const double t = rewind ? 1.0 - shimmer_ : shimmer_;
    QLinearGradient sweep(iconBox.left(), 0, iconBox.right(), 0);
    const double band = 0.25;
    // The centre runs from -0.25 to 1.25. At both ends the whole icon is white, so the jump back
    // to the start of the loop does not show; at t = 0.5 the grey sits at 0.5 and fades to white
    // at 0.25 and 0.75.
    const double centre = -band + t * (1.0 + 2 * band);
    sweep.setColorAt(0.0, Qt::white);
    // Stops outside the icon are clamped to its edges. A later stop at the same position replaces
    // the earlier one, so the order of these calls matters.
    sweep.setColorAt(std::clamp(centre - band, 0.0, 1.0), Qt::white);
    sweep.setColorAt(std::clamp(centre, 0.0, 1.0), QColor(150, 150, 150));
    sweep.setColorAt(std::clamp(centre + band, 0.0, 1.0), Qt::white);
    sweep.setColorAt(1.0, Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(sweep);
    p.drawPath(seekGlyph(iconBox, rewind));

    p.setFont(textFont());
    p.setPen(Qt::white);
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text());
}
