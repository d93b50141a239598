/*
 * Draws the receiver's position as a bar with a thumb and turns a left-button drag into one seek.
 * A press sets dragFraction_, moves update it, and the release takes it, clears it and seeks.
 * While it holds a value it wins over the cast status, so bar, thumb and bubble follow the
 * pointer. A status change only asks for a repaint, because painting works the fraction out anew.
 */
#include "anime_description_page/widgets/cast/cast_progress_indicator.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "utils/async.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"

CastProgressIndicator::CastProgressIndicator(CastProvider* cast, QWidget* parent) : QWidget(parent), cast_(cast)
{
    setFixedHeight(kHeight);
    setMinimumWidth(int(kThumbDiameter * 2));
    setCursor(Qt::PointingHandCursor);
    if (cast_)
        connect(cast_, &ChangeNotifier::changed, this, qOverload<>(&QWidget::update));
}

double CastProgressIndicator::fraction() const
{
    if (dragFraction_)
        return *dragFraction_;
    if (!cast_)
        return 0;
    const auto status = cast_->status();
    // The count() check also keeps the division below away from zero.
    if (!status || !status->duration || status->duration->count() < 1)
        return 0;
    // A position of 30000 in a duration of 120000 gives 0.25; a position past the end gives 1.
    return std::min(1.0, double(status->position.count()) / double(status->duration->count()));
}

QRectF CastProgressIndicator::barRect() const
{
    // Half a thumb (6.5) is left free at both ends, so the thumb is not cut at 0 or 1. The bar's
    // width stays at least 1 because setDragFromX() divides by it.
    const qreal inset = kThumbDiameter / 2;
    return QRectF(inset, height() - 12 - kBarHeight / 2, std::max<qreal>(1, width() - 2 * inset), kBarHeight);
}

QString CastProgressIndicator::tooltipText() const
{
    std::chrono::milliseconds duration{0};
    if (cast_ && cast_->status() && cast_->status()->duration)
        duration = *cast_->status()->duration;
    return DurationExtension::formatDuration(std::chrono::milliseconds(std::llround(double(duration.count()) * fraction())));
}

void CastProgressIndicator::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    QColor track = theme.foregroundColor;
    track.setAlphaF(0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(bar, kBarHeight / 2, kBarHeight / 2);
    const double f = fraction();
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * f, bar.height()), kBarHeight / 2, kBarHeight / 2);
    const QPointF thumb(bar.left() + bar.width() * f, bar.center().y());
    p.drawEllipse(thumb, kThumbDiameter / 2, kThumbDiameter / 2);
    if (dragFraction_) {
        const QString text = tooltipText();
        const QFont font = theme.bodyTextStyle.withSize(11).font();
        p.setFont(font);
        const QFontMetricsF fm(font);
        const qreal w = fm.horizontalAdvance(text) + 12;
        const qreal h = fm.height() + 4;
        // The bubble is centred on the thumb but kept inside the widget. The inner max keeps the
        // upper bound from dropping below 0 when the text is wider than the widget, which
        // std::clamp does not allow.
        const qreal left = std::clamp(thumb.x() - w / 2, 0.0, std::max(0.0, width() - w));
        const QRectF bubble(left, 0, w, h);
        p.setBrush(theme.panelColor);
        p.drawRoundedRect(bubble, 6, 6);
        p.setPen(theme.foregroundColor);
        p.drawText(bubble, Qt::AlignCenter, text);
    }
}

void CastProgressIndicator::setDragFromX(qreal x)
{
    const QRectF bar = barRect();
    // In a widget 200 wide the bar starts at 6.5 and is 187 long, so x = 100 gives 0.5; a pointer
    // beyond either end gives 0 or 1.
    dragFraction_ = std::clamp((x - bar.left()) / bar.width(), 0.0, 1.0);
    update();
}

void CastProgressIndicator::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setDragFromX(event->position().x());
}

void CastProgressIndicator::mouseMoveEvent(QMouseEvent* event)
{
    // A move counts only when a press here has started a drag.
    if (dragFraction_ && (event->buttons() & Qt::LeftButton))
        setDragFromX(event->position().x());
}

void CastProgressIndicator::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragFraction_)
        return;
    // The release point is taken too, since it may differ from the last move.
    setDragFromX(event->position().x());
    seek();
}

void CastProgressIndicator::seek()
{
    if (!dragFraction_)
        return;
    // The value is copied before the reset empties it. From then on fraction() reads the cast
    // status again, even if no seek follows.
    const double f = *dragFraction_;
    dragFraction_.reset();
    update();
    if (!cast_ || !cast_->status() || !cast_->status()->duration)
        return;
    const auto target = std::chrono::milliseconds(std::llround(double(cast_->status()->duration->count()) * f));
    spawn(cast_->seekTo(target));
}
