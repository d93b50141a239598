#pragma once
// ItemListCard: the list card (elevation 4, the theme's corner radius): a box as wide as its place,
// 60 high when `fixedHeight` (its content's height otherwise), outlined 1.5 pixels in the body
// text colour at 20 % and filled with the bottom card gradient; a tappable area (tap and long
// press) holding `content`, then `trailing` when given.
//
// Lists repaint their cards on every scroll frame: the layers of the card's look, which do not
// change between frames (four shadow layers, the gradient, the outline), are each kept as a
// picture keyed by size, margins, theme colours and corner radius (shared by all cards alike, in
// the global picture cache) and copied in painting order: the inside as one block, the rim in four
// bands. Each picture holds its layer's colour times its coverage, so the copies give the same
// pixels as painting the shapes. Other pixel ratios and a translucent gradient are painted.
#include <QMargins>
#include <QPixmap>
#include <QWidget>
#include <functional>

#include "utils/clock.h"

class ItemListCard : public QWidget {
    Q_OBJECT
public:
    ItemListCard(QWidget* content, std::function<void()> onTap, std::function<void()> onLongPress = {},
                 QWidget* trailing = nullptr, const QMargins& margin = QMargins(), bool fixedHeight = true,
                 QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    bool fixedHeight() const { return fixed_; }
    static constexpr int kHeight = 60;
    static constexpr qint64 kLongPressMs = 500;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool inTapArea(const QPointF& at) const;
    // One layer of the card's look (shadows, gradient, outline), painted once per key (see above).
    QPixmap cachedLayer(int layer) const;
    QWidget* content_;
    QWidget* trailing_;
    std::function<void()> onTap_;
    std::function<void()> onLongPress_;
    QMargins margin_;
    bool fixed_;
    bool hovered_ = false;
    bool pressed_ = false;
    bool longPressed_ = false;
    ClockTimerHandle longPressTimer_;
};
