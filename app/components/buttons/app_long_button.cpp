#include "components/buttons/app_long_button.h"

#include <QEvent>

AppLongButton::AppLongButton(QWidget* child, std::function<void()> onPressed, QWidget* parent)
    : KitButton(child, std::move(onPressed), parent)
{
    setPadding(QMargins(6, 5, 6, 5));
    setElevation(3, 6);
    setTextStyle(18, 600);
}

QSize AppLongButton::contentSizeHint() const
{
    const QWidget* w = window();
    const int windowWidth = w && w != this ? w->width() : kMaxWidth;
    return QSize(contentWidth(windowWidth), kHeight);
}

bool AppLongButton::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        QWidget* w = window();
        if (w != watchedWindow_ && w != this) {
            if (watchedWindow_)
                watchedWindow_->removeEventFilter(this);
            watchedWindow_ = w;
            w->installEventFilter(this);
        }
        updateGeometry();
    }
    return KitButton::event(event);
}

bool AppLongButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Resize)
        updateGeometry();
    return KitButton::eventFilter(watched, event);
}
