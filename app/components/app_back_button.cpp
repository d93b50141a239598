/*
 * Reduces the navigator's state, the window width and the phone shell to one mode, from which the
 * rest follows: updateMode() sets the input state, onClicked() picks the action and paintEvent()
 * the icon. Changes arrive through onlyOnePageChanged, the button's own events and an event filter
 * on its window. watchWindow() runs before updateMode() so that the filter follows the button when
 * it moves to another window.
 */
#include "components/app_back_button.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include "components/icons/nav_icons.h"
#include "components/kit_navigator.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

AppBackButton::AppBackButton(QWidget* parent, std::function<void()> onPressed)
    : QAbstractButton(parent), onPressed_(std::move(onPressed))
{
    setObjectName(QStringLiteral("AppBackButton"));
    setFixedSize(56, 56);
    // Keyboard focus: item 0, the start of its row (the left arrow leaves for the side bar).
    focus_.node(this)->attach(this);
    CustomAppFocus::setFirstInRow(this, true);
    connect(this, &QAbstractButton::clicked, this, &AppBackButton::onClicked);
    connect(&KitNavigator::instance(), &KitNavigator::onlyOnePageChanged, this, [this] { updateMode(); });
    watchWindow();
    updateMode();
}

AppBackButton::~AppBackButton()
{
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
}

void AppBackButton::watchWindow()
{
    QWidget* win = window();
    if (win == watchedWindow_)
        return;
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
    watchedWindow_ = win;
    // A button that is itself the window needs no filter, because event() already handles its own
    // Resize; the pointer is then cleared so the destructor has nothing to remove.
    if (watchedWindow_ && watchedWindow_ != this)
        watchedWindow_->installEventFilter(this);
    else
        watchedWindow_ = nullptr;
}

void AppBackButton::updateMode()
{
    Mode next = Mode::Back;
    if (KitNavigator::instance().onlyOnePage()) {
        const bool small = SizeExtensions::isSm(qreal(window()->width()));
        const bool inPhoneShell = KitNavigator::instance().isInPhoneShell(this);
        // As the only page outside the phone shell, a 600-wide window gives Home and a 1200-wide
        // one gives Hidden; inside the shell both give Hidden.
        next = small && !inPhoneShell ? Mode::Home : Mode::Hidden;
    }
    if (next != mode_) {
        mode_ = next;
        update();
    }
    // Hidden: nothing drawn, no taps, no focus; the slot keeps its size for the app bar.
    const bool active = mode_ != Mode::Hidden;
    // Applied even when the mode did not change: mode_ starts as Hidden, so a first result of
    // Hidden skips the branch above but must still disable the button.
    setEnabled(active);
    setFocusPolicy(active ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_TransparentForMouseEvents, !active);
}

void AppBackButton::onClicked()
{
    switch (mode_) {
    case Mode::Back:
        if (onPressed_) {
            onPressed_();
        } else {
            KitNavigator::instance().popNearest(this);
        }
        break;
    case Mode::Home:
        KitNavigator::instance().pushHome();
        break;
    case Mode::Hidden:
        break;
    }
}

bool AppBackButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Resize:
        watchWindow();
        updateMode();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

bool AppBackButton::eventFilter(QObject* watched, QEvent* event)
{
    // A window resize can cross the small-window limit without resizing this fixed-size button, so
    // its own Resize event would not reveal it.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize)
        updateMode();
    return QAbstractButton::eventFilter(watched, event);
}

void AppBackButton::paintEvent(QPaintEvent*)
{
    if (mode_ == Mode::Hidden)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    if (underMouse() || hasFocus() || isDown()) {
        QColor wash = theme.foregroundColor;
        wash.setAlphaF(isDown() ? 0.16 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        // The inset of 6 on each side leaves a circle 44 across in the 56 square.
        p.drawEllipse(QRectF(rect()).adjusted(6, 6, -6, -6));
    }
    const QString icon = mode_ == Mode::Home ? QStringLiteral("home-small") : QStringLiteral("back");
    const QPixmap pm = NavIcons::pixmap(icon, 24, theme.contrastColor, devicePixelRatioF());
    p.drawPixmap(QPointF((width() - 24) / 2.0, (height() - 24) / 2.0), pm);
}
