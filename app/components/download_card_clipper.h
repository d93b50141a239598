#pragma once
// DownloadCardClipper: the outline of an offline episode tile: rounded left corners and a slanted
// right end, inset by `inset` (1.5 at its one use). The tile clips its progress bar with it.
#include <QPainterPath>
#include <QSizeF>

class DownloadCardClipper {
public:
    explicit DownloadCardClipper(double radius, double inset = 1.5) : radius_(radius), inset_(inset) {}

    // The clip for a child of `size`; empty when the child is 3 pixels or less in either direction.
    QPainterPath getClip(const QSizeF& size) const;
    // Only a new radius asks for a new clip.
    bool shouldReclip(const DownloadCardClipper& old) const { return old.radius_ != radius_; }
    double radius() const { return radius_; }

private:
    double radius_;
    double inset_;
};
