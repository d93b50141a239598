#pragma once
// Translucent blurred surfaces of the shells' bars: what lies beneath a bar is drawn blurred behind
// it, then tinted with the theme's background at the surface's opacity.
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace NavBackdrop {

// Paints, in `target`'s coordinates, the part of `source` (and its children) that lies under
// `target`, blurred with a radius of about `blur` logical pixels. Does nothing without a source
// or when the source does not overlap.
void paintBlurred(QPainter& painter, const QWidget* target, QWidget* source, qreal blur);

// The bars' surface over all of `target`: `source` blurred (7) beneath, the theme's background at
// 0.75 over it, then a fade of that background from full at `solidEdge` (top or bottom) to 1 % at
// the opposite edge.
void paintBarSurface(QPainter& painter, const QWidget* target, QWidget* source, Qt::Edge solidEdge);

} // namespace NavBackdrop
