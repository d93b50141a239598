/*
 * Draws text fields, check boxes, selected radio buttons and popup menus from the theme's
 * component values, and leaves everything else to the base style. The theme is read at each call,
 * so the next paint picks up a changed one. For text fields, sizeFromContents() adds the padding
 * that subElementRect() later takes off at the sides, so the two must use the same margins.
 */
#include "utils/app_style.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "utils/app_theme.h"

namespace app_style_detail {

// QProxyStyle takes ownership of the returned style. Given null, it falls back to the platform's
// default style.
QStyle* baseStyle()
{
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        return fusion;
    return nullptr;
}

bool isEnabled(const QStyleOption* option)
{
    return option->state & QStyle::State_Enabled;
}

} // namespace app_style_detail

AppStyle::AppStyle() : QProxyStyle(app_style_detail::baseStyle())
{
    setObjectName(QStringLiteral("velmora"));
}

// The line edits inside spin boxes and combo boxes are left to the base style, since the outer
// control draws the frame. Only the direct parent is checked; an edit without a parent counts as
// themed.
bool AppStyle::isThemedLineEdit(const QWidget* widget)
{
    if (!qobject_cast<const QLineEdit*>(widget))
        return false;
    const QWidget* parent = widget->parentWidget();
    return !qobject_cast<const QAbstractSpinBox*>(parent) && !qobject_cast<const QComboBox*>(parent);
}

void AppStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // Popup menus draw their own rounded panel; the corners outside it stay transparent.
    if (qobject_cast<QMenu*>(widget))
        widget->setAttribute(Qt::WA_TranslucentBackground, true);
}

void AppStyle::unpolish(QWidget* widget)
{
    // Undoes what polish() set, so a menu handed to another style does not stay translucent.
    if (qobject_cast<QMenu*>(widget))
        widget->setAttribute(Qt::WA_TranslucentBackground, false);
    QProxyStyle::unpolish(widget);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const ComponentTheme c = AppTheme::current().components();
    switch (element) {
    case PE_PanelLineEdit:
        if (isThemedLineEdit(widget)) {
            const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            if (frame && frame->lineWidth <= 0)
                return; // frameless text field: no outline, not filled
            // A disabled field never gets the focus outline, even if the focus flag is set.
            const bool focused = (option->state & State_HasFocus) && app_style_detail::isEnabled(option);
            const qreal width = focused ? c.inputFocusedBorderWidth : c.inputBorderWidth;
            QColor color = focused ? c.inputFocusedBorderColor : c.inputBorderColor;
            if (!app_style_detail::isEnabled(option))
                color.setAlphaF(color.alphaF() * 0.5);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(QPen(color, width));
            painter->setBrush(Qt::NoBrush);
            // The pen is centred on its path, so half its width is taken off each side to keep the
            // stroke inside the rectangle. With a width of 2, a rectangle from 0 to 100 is drawn
            // along 1 to 99 and the stroke covers 0 to 2.
            const qreal inset = width / 2;
            painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset),
                                     c.inputRadius, c.inputRadius);
            painter->restore();
            return;
        }
        break;
    case PE_FrameLineEdit:
        if (isThemedLineEdit(widget))
            return; // drawn with the panel
        break;
    case PE_IndicatorCheckBox: {
        const bool on = option->state & State_On;
        const bool partial = option->state & State_NoChange;
        const bool enabled = app_style_detail::isEnabled(option);
        // This break must come before painter->save(), because the base style then draws the box
        // and nothing would restore the painter.
        if ((on || partial) && !enabled)
            break; // baseline colours for a disabled, selected box
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        // An 18 by 18 indicator leaves a 16 by 16 box, with one pixel free on each side for
        // antialiased edges.
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        if (on || partial) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(c.checkBoxFill);
            painter->drawRoundedRect(box, c.checkBoxRadius, c.checkBoxRadius);
            // The stroke scales with the box but stays at least 1.5 wide: a width of 16 gives
            // about 2.3, and the minimum applies below 10.5.
            QPen tick(c.checkBoxTick, qMax<qreal>(1.5, box.width() / 7));
            tick.setCapStyle(Qt::RoundCap);
            tick.setJoinStyle(Qt::RoundJoin);
            painter->setPen(tick);
            if (on) {
                // The points are fractions of the box, so the tick scales with it. For a 16 by 16
                // box at (1, 1) they are about (4.5, 9.3), (7.7, 12.5) and (13.5, 5.8).
                QPainterPath path;
                path.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
                path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
                path.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
                painter->drawPath(path);
            } else {
                // The partial state is a centred dash over the middle half of the box, from x = 5
                // to 13 in the same example.
                const qreal y = box.center().y();
                painter->drawLine(QPointF(box.left() + box.width() * 0.25, y),
                                  QPointF(box.right() - box.width() * 0.25, y));
            }
        } else {
            QColor border = c.checkBoxBorderColor;
            if (!enabled)
                border.setAlphaF(border.alphaF() * 0.5);
            painter->setPen(QPen(border, c.checkBoxBorderWidth));
            painter->setBrush(Qt::NoBrush);
            const qreal inset = c.checkBoxBorderWidth / 2;
            painter->drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), c.checkBoxRadius,
                                     c.checkBoxRadius);
        }
        painter->restore();
        return;
    }
    case PE_IndicatorRadioButton:
        // Unselected and disabled radio buttons are drawn by the base style.
        if ((option->state & State_On) && app_style_detail::isEnabled(option)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            const QRectF r = QRectF(option->rect).adjusted(1, 1, -1, -1);
            painter->setPen(QPen(c.selectedControlColor, 2));
            painter->setBrush(Qt::NoBrush);
            // The extra pixel of inset is half the pen width of 2, so the ring's outer edge meets
            // r.
            painter->drawEllipse(r.adjusted(1, 1, -1, -1));
            painter->setPen(Qt::NoPen);
            painter->setBrush(c.selectedControlColor);
            // A quarter off each side leaves a dot half as wide as r: 8 for a width of 16.
            const qreal d = r.width() * 0.25;
            painter->drawEllipse(r.adjusted(d, d, -d, -d));
            painter->restore();
            return;
        }
        break;
    case PE_PanelMenu:
        // Only the rounded shape is filled. The corners show what lies behind the menu because
        // polish() made the widget translucent.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.popupMenuColor);
        painter->drawRoundedRect(QRectF(option->rect), c.popupMenuRadius, c.popupMenuRadius);
        painter->restore();
        return;
    case PE_FrameMenu:
        return; // the panel has no separate frame
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QRect AppStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    if (element == SE_LineEditContents && isThemedLineEdit(widget)) {
        const QMargins pad = AppTheme::current().components().inputContentPadding;
        // Only the side padding is taken off. The text keeps the full height, so a field laid out
        // lower than its size hint does not lose text height to padding.
        return option->rect.adjusted(pad.left(), 0, -pad.right(), 0);
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const
{
    if (type == CT_LineEdit && isThemedLineEdit(widget)) {
        const QMargins pad = AppTheme::current().components().inputContentPadding;
        // Both directions are padded here, so the size hint leaves room above and below the text
        // as well as beside it.
        return QSize(size.width() + pad.left() + pad.right(), size.height() + pad.top() + pad.bottom());
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        // Check boxes and radio buttons share one square size, which the drawing code receives as
        // option->rect when the control lays out its indicator from these metrics.
        return 18;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}
