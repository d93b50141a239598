#pragma once
// Mostly transparent pictures kept as the row bands that hold something: a card's overlay (chips
// along the poster's bottom, a corner badge, the name below) or a backdrop layer with empty rows
// above its shape. Drawn at their rows, the bands give the same pixels as the whole picture.
#include <QImage>
#include <QList>
#include <QPointF>

class QPainter;

struct PaintedBand {
    int top = 0; // first row, in device pixels
    QImage image;
};

// The runs of rows of a 32-bit premultiplied `picture` with something in them, copied out with
// their first row; runs closer than a few empty rows share one band. Nothing for an empty picture.
QList<PaintedBand> paintedBands(const QImage& picture);
// Draws `bands` as their whole picture would be drawn at `at` (logical pixels; `dpr` is the
// picture's device pixel ratio).
void drawPaintedBands(QPainter& painter, const QPointF& at, const QList<PaintedBand>& bands, qreal dpr);
qsizetype paintedBandsBytes(const QList<PaintedBand>& bands);
