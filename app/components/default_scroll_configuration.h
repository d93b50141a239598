#pragma once
// How scroll views below a widget behave: which pointers may drag them and whether they show
// scroll bars. Scroll views look the behaviour up on their way to the window: the nearest
// DefaultScrollConfiguration above them wins, otherwise ScrollBehavior's defaults hold (scroll
// bars shown; dragging by touch, stylus and trackpad, but not by the mouse, as on the desktop).
#include <QWidget>

enum class ScrollDragDevice : unsigned {
    touch = 1,
    mouse = 2,
    trackpad = 4,
    stylus = 8,
};

struct ScrollBehavior {
    unsigned dragDevices = unsigned(ScrollDragDevice::touch) | unsigned(ScrollDragDevice::trackpad)
                           | unsigned(ScrollDragDevice::stylus);
    bool scrollbars = true;

    bool allowsDrag(ScrollDragDevice device) const { return (dragDevices & unsigned(device)) != 0; }
    // The behaviour in force at `widget` (its nearest DefaultScrollConfiguration, or the default).
    static ScrollBehavior of(const QWidget* widget);
};

// Lets the scroll views of `child` be dragged with every kind of pointer (touch, mouse, trackpad,
// stylus) and shows or hides their scroll bars.
class DefaultScrollConfiguration : public QWidget {
    Q_OBJECT
public:
    explicit DefaultScrollConfiguration(QWidget* child, bool scrollbars, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    bool scrollbars() const { return scrollbars_; }
    // The behaviour in force above this widget, copied with all four drag devices and the flag.
    ScrollBehavior behavior() const;

private:
    QWidget* child_;
    bool scrollbars_;
};
