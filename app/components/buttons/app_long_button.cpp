/*
 * Sizes a button's content from the window's width and asks for a new layout through a resize
 * watcher.
 */
#include "components/buttons/app_long_button.h"

#include "components/window_resize_watcher.h"

AppLongButton::AppLongButton(QWidget* child, std::function<void()> onPressed, QWidget* parent)
    : KitButton(child, std::move(onPressed), parent)
{
    setPadding(QMargins(6, 5, 6, 5));
    setElevation(3, 6);
    setTextStyle(18, 600);
    // Its width follows the window's, not the parent's.
    new WindowResizeWatcher(this, [this] { updateGeometry(); });
}

QSize AppLongButton::contentSizeHint() const
{
    // A button without a parent is its own window; kMaxWidth is used then, so its size hint does
    // not depend on its own width.
    const QWidget* w = window();
    const int windowWidth = w && w != this ? w->width() : kMaxWidth;
    return QSize(contentWidth(windowWidth), kHeight);
}
