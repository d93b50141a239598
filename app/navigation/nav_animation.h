#pragma once
// The value animations of the shells (indicator slide, selection marker, logo size).
#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>
#include <functional>

namespace NavAnimation {

// Animates from `from` to `to` over `ms` with `curve`, calling `apply` with each value; the
// animation is owned by `owner`, kept in `slot` and deleted when it stops. Any animation still in
// `slot` is stopped first.
void run(QObject* owner, QPointer<QVariantAnimation>& slot, qreal from, qreal to, int ms, QEasingCurve curve,
         std::function<void(qreal)> apply);

} // namespace NavAnimation
