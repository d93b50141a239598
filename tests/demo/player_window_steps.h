#pragma once
// Steps the real-window player tests take as a user would.
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include "components/smooth_scroll/scroll_view_base.h"
#include "support/test_env.h"

namespace demo_test {

// `area`'s rectangle in its window's coordinates.
inline QRect rectInWindow(const QWidget* area)
{
    return QRect(area->mapTo(area->window(), QPoint(0, 0)), area->size());
}

// A left click at `at` in `w`, delivered where a user's click lands: to the innermost widget under
// the point (the application passes it up to the first one that takes it).
inline void clickAt(QWidget* w, QPoint at)
{
    QWidget* target = w->childAt(at);
    if (!target)
        target = w;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(w, at));
}

// Wheel turns over the page that holds `area` until all of it is inside the window, as a user
// scrolls to the player below the title's header. True when it is inside.
inline bool scrollIntoWindow(QWidget* area)
{
    ScrollViewBase* view = nullptr;
    for (QWidget* w = area->parentWidget(); w && !view; w = w->parentWidget())
        view = qobject_cast<ScrollViewBase*>(w);
    QWidget* window = area->window();
    auto inside = [&] { return window->rect().contains(rectInWindow(area)); };
    for (int turn = 0; view && turn < 40 && !inside(); ++turn) {
        const QPoint at = view->rect().center();
        const QPoint delta(0, rectInWindow(area).top() > 0 ? -120 : 120);
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(view, &wheel);
        const QRect before = rectInWindow(area);
        testsupport::waitUntil([&] { return rectInWindow(area) != before; }, 500);
        // The scroll is animated: wait until it settles.
        testsupport::waitUntil([&] {
            const QRect now = rectInWindow(area);
            QTest::qWait(20);
            return rectInWindow(area) == now;
        }, 1000);
    }
    return inside();
}

} // namespace demo_test
