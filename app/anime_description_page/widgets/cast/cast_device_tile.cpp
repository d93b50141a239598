/*
 * Paints one cast device as a framed row and reports a tap on it. Painting reads the device
 * directly: its protocol picks the icon, its availability the icon's colour, and the name is
 * shrunk to the width before being elided. Cursor and accessible name are set once at
 * construction, so a device whose name or availability changes needs a new tile, which
 * CastDevicesList creates.
 */
#include "anime_description_page/widgets/cast/cast_device_tile.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "components/icons/app_icons.h"
#include "utils/my_theme.h"

CastDeviceTile::CastDeviceTile(CastDevicePtr device, std::function<void(CastDevicePtr)> onTap, QWidget* parent)
    : QWidget(parent), device_(std::move(device)), onTap_(std::move(onTap))
{
    setFixedHeight(kHeight);
    setCursor(device_->isAvailable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(device_->name());
}

QRectF CastDeviceTile::textRect() const
{
    // The text starts at 12 + 26 + 12 = 50. A row 240 wide leaves 240 - 50 - 12 = 178 for it, and
    // a very narrow row gives 0, not a negative width.
    const qreal left = 12 + kIconSize + 12;
    return QRectF(left, 8, std::max<qreal>(0, width() - left - 12), height() - 16);
}

qreal CastDeviceTile::nameSizeFor(int width) const
{
    // Must equal the width of textRect, or the chosen size would not fit the space that is
    // painted.
    const qreal available = std::max<qreal>(0, width - (12 + kIconSize + 12) - 12);
    ThemeTextStyle style = MyTheme::current().bodyTextStyle.withSize(kNameSize).withWeight(600);
    // Tries 15, 14.5 and so on down to 12.5 and takes the first size that fits. The minimum of 12
    // is returned unmeasured, so the name can still be too wide there and paintEvent elides it.
    for (qreal size = kNameSize; size > kMinNameSize; size -= 0.5) {
        style = style.withSize(size);
        if (QFontMetricsF(style.font()).horizontalAdvance(device_->name()) <= available)
            return size;
    }
    return kMinNameSize;
}

void CastDeviceTile::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so insetting by half its width (0.75) keeps the whole 1.5
    // stroke inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(kFrameWidth / 2, kFrameWidth / 2, -kFrameWidth / 2, -kFrameWidth / 2);
    p.setPen(QPen(theme.outlineColor, kFrameWidth));
    p.setBrush(theme.cardColor);
    p.drawRoundedRect(frame, 12, 12);

    const AppIconData icon = device_->protocol() == CastProtocol::airPlay ? AppIcons::material(QStringLiteral("airplay"))
                                                                          : AppIcons::material(QStringLiteral("cast"));
    QColor iconColor = device_->isAvailable() ? theme.foregroundColor : theme.mutedIconColor;
    if (!device_->isAvailable())
        iconColor.setAlphaF(0.38);
    AppIcons::paint(p, QRectF(12, (height() - kIconSize) / 2, kIconSize, kIconSize), icon, iconColor);

    const QRectF text = textRect();
    ThemeTextStyle nameStyle = theme.bodyTextStyle.withSize(nameSizeFor(width())).withWeight(600);
    const QFont nameFont = nameStyle.font();
    const QFontMetricsF nm(nameFont);
    ThemeTextStyle descStyle = theme.bodyTextStyle.withSize(kDescriptionSize);
    const QFont descFont = descStyle.font();
    const QFontMetricsF dm(descFont);
    // Name, a gap of 2 and description are centred as one block, so a smaller name font moves both
    // lines.
    const qreal block = nm.height() + 2 + dm.height();
    const qreal top = text.top() + (text.height() - block) / 2;
    p.setFont(nameFont);
    p.setPen(theme.foregroundColor);
    p.drawText(QRectF(text.left(), top, text.width(), nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(device_->name(), Qt::ElideRight, text.width()));
    QColor faded = theme.foregroundColor;
    faded.setAlphaF(kDescriptionOpacity);
    p.setFont(descFont);
    p.setPen(faded);
    p.drawText(QRectF(text.left(), top + nm.height() + 2, text.width(), dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               dm.elidedText(device_->description(), Qt::ElideRight, text.width()));
}

void CastDeviceTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it;
    // dragging off the row cancels the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (!device_->isAvailable() || !onTap_)
        return;
    auto tap = onTap_; // the row may go away with the sheet
    tap(device_);
}
