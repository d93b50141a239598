#pragma once
// The feedback badges shown over the player after a gesture: the box every badge sits on
// (TooltipWidgetWrapper) and the seek badge of a double tap (DoubleTapSeekWidget): a rewind icon
// and the whole seconds for an offset of at most zero ("5s"), the seconds and a fast-forward icon
// for a positive one, the icon under a grey shimmer sweeping in the seek's direction.
#include <QString>
#include <QWidget>

class QVariantAnimation;

// Its content on a black box at 50 % opacity with corners of radius 10, 8 of space left and right
// and 2 above and below. Takes ownership of the content.
class TooltipWidgetWrapper : public QWidget {
public:
    static constexpr double kRadius = 10;
    static constexpr int kPadX = 8;
    static constexpr int kPadY = 2;
    static constexpr double kOpacity = 0.5;

    explicit TooltipWidgetWrapper(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
};

class DoubleTapSeekWidget : public QWidget {
public:
    static constexpr int kIconLarge = 40;
    static constexpr int kIconSmall = 32;
    static constexpr int kTextLarge = 22;
    static constexpr int kTextSmall = 18;
    static constexpr int kGap = 4;
    static constexpr int kShimmerMs = 1200;

    DoubleTapSeekWidget(int offsetSeconds, bool isLarge, QWidget* parent = nullptr);

    // "5s" for −5 and for 5: the absolute whole seconds followed by "s".
    static QString label(int offsetSeconds);
    QString text() const { return label(offset_); }
    // The rewind icon (offset at most zero) or the fast-forward icon.
    bool isRewind() const { return offset_ <= 0; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    int offset_;
    bool isLarge_;
    double shimmer_ = 0.0;
    QVariantAnimation* animation_;
};
