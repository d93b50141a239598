#pragma once
// The picture of a banner: icons (and a few shapes) stacked in order, later over earlier, in tints
// of the theme's foreground colour (foreground at p % over the background: an opaque colour).
// An icon without a position sits centred in the box; positions are distances from the box's edges.
#include <QWidget>
#include <optional>

#include "components/icons/app_icons.h"

struct IllustrationLayer {
    AppIconData icon;             // invalid for a shape or a text
    double size = 24;
    double tint = 0.22;           // share of the foreground colour
    std::optional<double> left, top, right, bottom;
    double rotation = 0;          // radians
    QSizeF roundedRect;           // a rounded rectangle of this size instead of an icon
    double cornerRadius = 0;
    QString text;                 // a text instead of an icon
    int weight = 700;
};

class BannerIllustration : public QWidget {
    Q_OBJECT
public:
    BannerIllustration(const QSizeF& box, QList<IllustrationLayer> layers, QWidget* parent = nullptr);

    // The opaque tint: the foreground colour at `share` over the background colour.
    static QColor tint(double share);
    const QList<IllustrationLayer>& layers() const { return layers_; }
    // Where a layer of that size goes in the box.
    QRectF layerRect(const IllustrationLayer& layer, const QSizeF& layerSize) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF box_;
    QList<IllustrationLayer> layers_;
};
