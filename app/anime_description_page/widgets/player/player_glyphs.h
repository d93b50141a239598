#pragma once
// Glyphs of the player's controls that the icon registry does not hold, painted as vector shapes
// in one colour into a square.
#include <QColor>
#include <QRectF>

class QPainter;

namespace PlayerGlyphs {

// The play triangle morphing into the two pause bars: `progress` 0 is play, 1 is pause.
void paintPlayPause(QPainter& p, const QRectF& box, const QColor& color, double progress);
// A speedometer dial with its needle.
void paintSpeed(QPainter& p, const QRectF& box, const QColor& color);
// A loudspeaker; `waves` 0 draws a cross (muted), 1 one wave (quiet), 2 two waves (loud).
void paintVolume(QPainter& p, const QRectF& box, const QColor& color, int waves);
// Four corner brackets pointing inwards (`inwards`, compress) or outwards (expand).
void paintCorners(QPainter& p, const QRectF& box, const QColor& color, bool inwards);
// A crop frame.
void paintCrop(QPainter& p, const QRectF& box, const QColor& color);
// A screen with a small filled window in its lower right corner.
void paintPictureInPicture(QPainter& p, const QRectF& box, const QColor& color);
// An open padlock.
void paintLockOpen(QPainter& p, const QRectF& box, const QColor& color);

} // namespace PlayerGlyphs
