#pragma once
// Gestures on a scrolling list as a person makes them: mouse-wheel turns until a condition holds,
// and a finger drawn down from near the list's top (a pull to refresh).
#include <QApplication>
#include <QPointF>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <functional>
#include <memory>

#include "support/test_env.h"

namespace testsupport {

// Turns the mouse wheel over `list` (`notch` is the angle delta: negative scrolls down) until
// `done` holds; true when it did within 400 turns.
inline bool wheelUntil(QWidget* list, const std::function<bool()>& done, int notch)
{
    for (int turn = 0; turn < 400; ++turn) {
        if (done())
            return true;
        const QPointF at = list->rect().center();
        QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &wheel);
        waitUntil(done, 30);
    }
    return done();
}

inline bool wheelDownUntil(QWidget* list, const std::function<bool()>& done)
{
    return wheelUntil(list, done, -1200);
}

// A finger on the touch screen put on `list` `fromTop` below its top (below whatever bar lies over
// the list's top) and drawn `dy` down in small steps.
inline void touchPull(QWidget* list, int dy, int fromTop = 20)
{
    QWidget* window = list->window();
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    const QPoint start = list->mapTo(window, QPoint(list->width() / 2, fromTop));
    QTest::touchEvent(window, device.get()).press(0, start, window);
    for (int step = 1; step <= 20; ++step) {
        QTest::qWait(8);
        QTest::touchEvent(window, device.get()).move(0, start + QPoint(0, dy * step / 20), window);
    }
    QTest::touchEvent(window, device.get()).release(0, start + QPoint(0, dy), window);
}

} // namespace testsupport
