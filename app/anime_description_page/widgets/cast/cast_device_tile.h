#pragma once
// One row of the device list: the protocol icon (AirPlay for the first protocol, a cast screen for
// the others), the device name on one line (shrinking down to 12 points before it is cut with an
// ellipsis) and under it the description in small, faded text, inside a thin frame. A device that
// is not available ignores taps and draws its icon in the disabled colour. A tap runs `onTap`.
#include <QWidget>
#include <functional>

#include "anime_description_page/providers/cast/cast_model.h"

class CastDeviceTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    static constexpr qreal kFrameWidth = 1.5;
    static constexpr qreal kNameSize = 15;
    static constexpr qreal kMinNameSize = 12;
    static constexpr qreal kDescriptionSize = 11;
    static constexpr qreal kDescriptionOpacity = 0.45;
    static constexpr qreal kIconSize = 26;

    explicit CastDeviceTile(CastDevicePtr device, std::function<void(CastDevicePtr)> onTap, QWidget* parent = nullptr);

    const CastDevicePtr& device() const { return device_; }
    // The name's point size after shrinking to the row's width.
    qreal nameSizeFor(int width) const;

    QSize sizeHint() const override { return QSize(240, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF textRect() const;

    CastDevicePtr device_;
    std::function<void(CastDevicePtr)> onTap_;
};
