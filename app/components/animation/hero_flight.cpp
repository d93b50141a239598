/*
 * Moves a grabbed picture of a widget across its window while the widget itself is hidden. Tags
 * are stored as a dynamic property, by which find() picks the element; fly() then creates an
 * overlay that a controller moves from one rectangle to the other. Landing schedules the overlay's
 * deletion, and its destructor shows the element again.
 */
#include "components/animation/hero_flight.h"

#include <QPainter>
#include <QSizePolicy>

#include "components/animation/kit_animation.h"

namespace hero_flight_detail {

static constexpr char kTagProperty[] = "heroTag";

QRectF lerp(const QRectF& a, const QRectF& b, double t)
{
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
                  a.height() + (b.height() - a.height()) * t);
}

} // namespace hero_flight_detail

using namespace hero_flight_detail;

void HeroFlight::setTag(QWidget* widget, const QString& tag)
{
    // An invalid QVariant removes the dynamic property; tag() then returns an empty string, which
    // find() refuses to search for.
    widget->setProperty(kTagProperty, tag.isEmpty() ? QVariant() : QVariant(tag));
}

QString HeroFlight::tag(const QWidget* widget)
{
    return widget->property(kTagProperty).toString();
}

QWidget* HeroFlight::find(QWidget* window, const QString& tag, const QWidget* exclude)
{
    if (!window || tag.isEmpty())
        return nullptr;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (HeroFlight::tag(w) != tag || !w->isVisible())
            continue;
        // Skips the excluded widget and everything inside it, so a second holder of the same tag
        // there is not taken.
        if (exclude && (w == exclude || exclude->isAncestorOf(w)))
            continue;
        return w;
    }
    return nullptr;
}

HeroFlight* HeroFlight::fly(QWidget* element, const QRectF& from, const QRectF& to, qint64 durationMs)
{
    if (!element || !element->window() || durationMs <= 0)
        return nullptr;
    return new HeroFlight(element, from, to, durationMs);
}

// The picture is grabbed in the initialiser list, while the element is still shown. The window is
// the parent, so the geometry is in its coordinates.
HeroFlight::HeroFlight(QWidget* element, const QRectF& from, const QRectF& to, qint64 durationMs)
    : QWidget(element->window()), element_(element), picture_(element->grab()), from_(from), to_(to)
{
    setObjectName(QStringLiteral("heroFlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The page keeps the element's room while the picture is away.
    QSizePolicy policy = element->sizePolicy();
    // Kept for the destructor, which puts the element's own setting back. The new policy must be
    // in place before hide(), or the layout would close the gap.
    retained_ = policy.retainSizeWhenHidden();
    policy.setRetainSizeWhenHidden(true);
    element->setSizePolicy(policy);
    element->hide();
    progress_ = new KitAnimationController(durationMs, this);
    connect(progress_, &KitAnimationController::valueChanged, this, &HeroFlight::place);
    // Deleted later, not at once: the controller is a child of this widget and is still emitting.
    connect(progress_, &KitAnimationController::completed, this, &QObject::deleteLater);
    place(0.0);
    show();
    raise();
    progress_->animateTo(1.0, durationMs, &KitCurves::fastOutSlowIn);
}

// Also covers a flight deleted before it lands; an element destroyed meanwhile leaves nothing to
// restore.
HeroFlight::~HeroFlight()
{
    if (!element_)
        return;
    QSizePolicy policy = element_->sizePolicy();
    policy.setRetainSizeWhenHidden(retained_);
    element_->setSizePolicy(policy);
    element_->show();
}

QRectF HeroFlight::currentRect() const
{
    return current_;
}

void HeroFlight::place(double t)
{
    current_ = hero_flight_detail::lerp(from_, to_, t);
    // Widgets sit on whole pixels, so the geometry is rounded outwards: x 10.4 with width 20
    // becomes 10 to 31. paintEvent() draws at the remaining 0.4, which keeps the motion smooth.
    setGeometry(current_.toAlignedRect());
    update();
}

void HeroFlight::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture keeps its proportions, centred in the rectangle it flies through.
    const QRectF area = current_.translated(-QPointF(pos()));
    // A 100 × 150 picture in a 200 × 200 area is drawn about 133 × 200. The logical size is used
    // for the proportions, while the source rectangle below is in the pixmap's own pixels.
    QSizeF shown = QSizeF(picture_.deviceIndependentSize()).scaled(area.size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRectF(area.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), picture_,
                 QRectF(picture_.rect()));
}
