#pragma once
// AppIcon: one icon of the registry, `size` logical pixels square, in `color` (the theme's icon
// colour when none is given), with optional soft shadows. An invalid icon draws nothing and takes
// no space (0 × 0).
#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <optional>

#include "components/icons/app_icons.h"

struct IconShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
};

class AppIcon : public QWidget {
    Q_OBJECT
public:
    explicit AppIcon(const AppIconData& icon, double size = 24, std::optional<QColor> color = std::nullopt,
                     QList<IconShadow> shadows = {}, QWidget* parent = nullptr);

    void setIcon(const AppIconData& icon);
    void setIconSize(double size);
    void setColor(std::optional<QColor> color);
    void setShadows(QList<IconShadow> shadows);
    const AppIconData& icon() const { return icon_; }
    double iconSize() const { return size_; }
    QColor effectiveColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateSize();
    AppIconData icon_;
    double size_;
    std::optional<QColor> color_;
    QList<IconShadow> shadows_;
};
