/*
 * Turns mouse, key and hover events into the two virtual calls tap() and longPress(). A left press
 * starts a single-shot timer; the timeout or the release, whichever comes first, decides the
 * outcome, and longPressed_ carries that decision to the release handler.
 */
#include "navigation/nav_entry_widget.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

NavEntryWidget::NavEntryWidget(QWidget* parent) : QWidget(parent)
{
    longPressTimer_.setSingleShot(true);
    longPressTimer_.setInterval(kLongPressMs);
    connect(&longPressTimer_, &QTimer::timeout, this, [this] {
        // With holdTurnsIntoLongPress() false the flag stays unset, so a press held for two
        // seconds still taps on release.
        if (pressed_ && holdTurnsIntoLongPress()) {
            longPressed_ = true;
            longPress();
        }
    });
}

void NavEntryWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !acceptsPress())
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    longPressed_ = false;
    longPressTimer_.start();
    event->accept();
}

void NavEntryWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    longPressTimer_.stop();
    // Sliding off the entry before letting go cancels the tap.
    if (!longPressed_ && rect().contains(event->position().toPoint()))
        tap();
    longPressed_ = false;
}

void NavEntryWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NavEntryWidget::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void NavEntryWidget::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}
