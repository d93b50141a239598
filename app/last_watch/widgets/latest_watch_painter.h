#pragma once
// The small-window continue row's geometry and outline.
//
// LastWatchedStrip: the poster strip's measures (cards 232 tall at 0.6875, 16 pixels after each)
// and the selection that follows its scrolling: the card nearest the strip's start, with the last
// two cards reachable although the strip cannot scroll them to its start.
//
// LatestWatchPainter: the outline that joins the selected poster (a tab rising from the panel) and
// the continue card's panel below it. The tab's sides and top fade with `fade`; the panel's
// outline stays. The path is stroked, then filled with the background, which covers the stroke's
// inner half and the seams where tab and panel meet.
#include <QColor>
#include <QPainterPath>
#include <QSizeF>
#include <optional>

class QPainter;

struct LastWatchedStrip {
    static constexpr double kCardHeight = 232;
    static constexpr double kCardAspect = 0.6875;
    static constexpr double kGap = 16;
    static constexpr double kCardWidth = kCardHeight * 2.75 / 4;
    // One card plus the gap after it.
    static constexpr double kItemExtent = kCardWidth + kGap;
    static constexpr double kLeading = 16;
    // Offsets added near the end: the second-to-last card (two entries / more), the last card.
    static constexpr double kPenultimateShiftPair = 0.15;
    static constexpr double kPenultimateShift = 0.3;
    static constexpr double kLastShift = 0.85;

    // The index to select for scroll offset `offset` while `position` of `count` is selected; none
    // when the selection stays.
    static std::optional<int> selectionFor(double offset, int position, int count);
};

class LatestWatchPainter {
public:
    static constexpr double kInset = 12;
    static constexpr double kPanelTop = 60; // the panel starts this far above the bottom
    static constexpr double kFootLevel = 50;
    static constexpr double kRadius = 10;
    static constexpr double kThinStroke = 2.5;
    static constexpr double kThickStroke = 4;
    static constexpr double kFadeStart = 65; // the stroke's gradient runs between 65 and 64 above the bottom

    QColor background;
    QColor outline;
    // The strip's scroll offset minus the item extent times the index of the card carrying the tab.
    double offset = 0;
    double cardHeight = LastWatchedStrip::kCardHeight;
    bool thick = false;
    double fade = 1;

    // The outline for a painter of `size`.
    QPainterPath path(QSizeF size) const;
    void paint(QPainter& p, QSizeF size) const;
};
