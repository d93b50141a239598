#pragma once
// Strokes the pieces of the franchise graph's route lines onto a frame. The picture is the one a
// single QPainter::drawPath of all the pieces gives; only the cost differs: a wide antialiased
// stroke costs Qt's rasteriser more than linearly in the width its outline spans (a trunk across
// a 1280-pixel view takes milliseconds), so a long one is stroked strip by strip into a picture
// one strip wide, and each strip is laid onto the frame. A strip gets every piece whose pen can
// reach it (so a join that touches the strip comes with both its pieces, and the pixels of the
// strip are those of the whole stroke), and it keeps only its own pixels. Thin pens (Qt's line
// stroker), short lines and painters that scale stroke the pieces whole.
//
// The stroker keeps its buffers from one stroke to the next: a frame allocates nothing once warm.
#include <QImage>
#include <QLineF>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QSize>
#include <vector>

class QPainter;

// Pieces of one line style as runs of joined points (logical pixels of the view).
struct FranchiseStrokeRuns {
    std::vector<QPointF> points;
    std::vector<bool> joined; // whether a point continues the run of the point before it
    double left = 0, right = 0, top = 0, bottom = 0;

    void clear();
    // A piece; `continues` joins it to the run ending at `from` (the last point added).
    void add(QPointF from, QPointF to, bool continues);
    // Whether every run is a single piece (a link's dashes).
    bool piecesOnly() const;
};

class FranchiseRouteStroker {
public:
    static constexpr int kStripWidth = 32;    // logical pixels
    static constexpr int kMinStripped = 48;  // lines narrower than this are stroked whole

    // Strokes `runs` with `pen` onto `p`, whose view is `view` logical pixels (nothing outside it
    // shows). Returns how many strips were laid.
    int stroke(QPainter& p, const FranchiseStrokeRuns& runs, const QPen& pen, QSize view);

private:
    std::vector<std::vector<int>> stripPieces_; // the pieces meeting each strip
    QImage strip_;
    QPainterPath path_;
    std::vector<QLineF> lines_;
};
