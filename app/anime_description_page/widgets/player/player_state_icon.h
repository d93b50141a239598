#pragma once
// An icon of a player control that changes with a state (the mute cluster's volume, the full-screen
// button's expand and compress). When the state key changes the new icon comes in over 220 ms: it
// fades in while it slides from 0.15 of its width on the right to its place and turns from 0.06
// turns to rest (ease-out cubic); the old one leaves the same way backwards (ease-in cubic). The
// same key again changes nothing. The switch runs on the frame clock; an icon that cannot be seen
// switches at once.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QPainter;
class KitAnimationController;

class PlayerStateIcon : public QWidget {
public:
    static constexpr int kSwitchMs = 220;
    static constexpr double kSlideShare = 0.15;
    static constexpr double kTurns = 0.06;

    // Paints the icon in `color` into the square `box`.
    using Glyph = std::function<void(QPainter& painter, const QRectF& box, const QColor& color)>;

    PlayerStateIcon(Glyph glyph, QString stateKey, double size, QColor color, QWidget* parent = nullptr);

    // Shows `glyph` for `stateKey`; animates only when the key differs from the current one.
    void setIcon(Glyph glyph, QString stateKey);
    void setIconSize(double size);
    void setColor(QColor color);
    QString stateKey() const { return key_; }
    // 1 when the last switch has ended (or none happened).
    double switchProgress() const;
    // How far right of its place the incoming icon is drawn now, in pixels.
    double slideOffset() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paintGlyph(QPainter& p, const Glyph& glyph, double t) const;

    Glyph glyph_;
    Glyph previous_;
    QString key_;
    double size_;
    QColor color_;
    KitAnimationController* progress_;
};
