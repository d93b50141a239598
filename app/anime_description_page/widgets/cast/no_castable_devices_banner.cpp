/*
 * Paints the icon, the badge and the text straight into the widget, without child widgets, and
 * runs the tap action when the left button is released.
 */
#include "anime_description_page/widgets/cast/no_castable_devices_banner.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include "components/icons/app_icons.h"
#include "utils/my_theme.h"

NoCastableDevicesBanner::NoCastableDevicesBanner(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromUtf8(kText));
}

void NoCastableDevicesBanner::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTextStyle style = theme.bodyTextStyle;
    const QFont font = style.font();
    const QFontMetricsF fm(font);
    const qreal block = kIconSize + 8 + fm.height();
    // Icon, gap and text are centred as one block: with a text height of 20 the block is 128, so a
    // widget 150 high starts it at 11. In a lower widget it starts at 0 and the bottom is cut, not
    // the icon.
    const qreal top = std::max<qreal>(0, (height() - block) / 2);
    const QRectF icon((width() - kIconSize) / 2, top, kIconSize, kIconSize);
    QColor faded = theme.foregroundColor;
    faded.setAlphaF(kIconOpacity);
    AppIcons::paint(p, icon, AppIcons::material(QStringLiteral("cast")), faded);
    // The badge covers the icon's lower right 28 by 28. Its disc is filled with the background
    // colour after the icon is drawn, which cuts a clear hole for the refresh sign, itself inset
    // by 4 to 20 across.
    const QRectF badge(icon.right() - kBadgeSize, icon.bottom() - kBadgeSize, kBadgeSize, kBadgeSize);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.backgroundColor);
    p.drawEllipse(badge);
    AppIcons::paint(p, badge.adjusted(4, 4, -4, -4), AppIcons::refreshRounded(), theme.foregroundColor);
    p.setFont(font);
    p.setPen(style.color.isValid() ? style.color : theme.foregroundColor);
    p.drawText(QRectF(0, icon.bottom() + 8, width(), fm.height()), Qt::AlignCenter, QString::fromUtf8(kText));
}

void NoCastableDevicesBanner::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onTap_) {
        // A copy is run because the action may replace onTap_ through setOnTap(), which would
        // destroy the function while it is still running.
        auto tap = onTap_;
        tap();
    }
}
