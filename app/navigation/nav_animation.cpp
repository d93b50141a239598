/*
 * Drives one value animation per slot: stopping the previous one first keeps two from feeding
 * competing values to the same target, and the QPointer slot becomes null by itself once the
 * animation is deleted.
 */
#include "navigation/nav_animation.h"

namespace NavAnimation {

void run(QObject* owner, QPointer<QVariantAnimation>& slot, qreal from, qreal to, int ms, QEasingCurve curve,
         std::function<void(qreal)> apply)
{
    if (slot)
        slot->stop();
    auto* anim = new QVariantAnimation(owner);
    anim->setDuration(ms);
    anim->setEasingCurve(curve);
    anim->setStartValue(from);
    anim->setEndValue(to);
    QObject::connect(anim, &QVariantAnimation::valueChanged, owner,
                     [apply = std::move(apply)](const QVariant& v) { apply(v.toReal()); });
    slot = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace NavAnimation
