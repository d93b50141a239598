#pragma once
// The empty state of the device list: a large cast icon (the foreground colour at 22 % over the
// background) with a small refresh badge at its lower right, and under it the centred text
// "Устройства не обнаружены". A tap anywhere on it runs `onTap`.
#include <QWidget>
#include <functional>

class NoCastableDevicesBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kIconSize = 100;
    static constexpr qreal kIconOpacity = 0.22;
    static constexpr qreal kBadgeSize = 28;
    static constexpr const char* kText = "Устройства не обнаружены";

    explicit NoCastableDevicesBanner(std::function<void()> onTap = {}, QWidget* parent = nullptr);
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

    QSize sizeHint() const override { return QSize(240, 150); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
};
