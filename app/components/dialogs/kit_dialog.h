#pragma once
// The frame every dialog of the kit is shown in. GlobalNavigator::openDialog places it over the
// whole window (above the dimming barrier); the dialog then places its card itself: inside the
// window less `insets`, at most `maxCardWidth` wide (or as wide as allowed), as tall as its content
// within the allowed height, centred (or at the top).
//
// Closing: closeDialog() pops the dialog's route with a result; a press outside the card closes it
// without a result when the route's barrier is dismissible, and so does Escape (handled by the
// barrier). A swipeable dialog (one given a dismiss key, even an empty one) also closes when its card is dragged up or
// down past 40 % of its height, or flung, sliding away over 180 ms.
#include <QMargins>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class KitAnimationController;
class QLabel;
#include "components/buttons/kit_icon_button.h"

// A raised rounded surface (the dialog's card).
class DialogCard : public QWidget {
    Q_OBJECT
public:
    explicit DialogCard(QWidget* parent = nullptr);
    // Fill (the theme's background colour when none), corner radius and elevation.
    void setFill(std::optional<QColor> color);
    void setRadius(double radius);
    void setElevation(double elevation);
    QColor fill() const;
    double radius() const { return radius_; }
    double elevation() const { return elevation_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> fill_;
    double radius_ = 12;
    double elevation_ = 10;
};

class KitDialog : public QWidget {
    Q_OBJECT
public:
    explicit KitDialog(QWidget* parent = nullptr);
    ~KitDialog() override;

    DialogCard* card() const { return card_; }
    // The card's column.
    QVBoxLayout* body() const { return body_; }

    // ---- placement ----
    void setInsets(const QMargins& insets);
    QMargins insets() const { return insets_; }
    void setMaxCardWidth(int width);
    // Makes the card as wide as the insets allow (no maximum).
    void setFillWidth(bool fill);
    void setTopAligned(bool top);
    // Bounds of the card's height for a window of `size` (none: the area's height at most).
    void setHeightBounds(std::function<std::pair<int, int>(const QSize& window)> bounds);
    // Where the card goes in a window (this widget) of `size`.
    QRect cardGeometryFor(const QSize& size) const;

    // ---- closing ----
    // Giving a key (any text, empty included) makes the card swipeable.
    void setDismissKey(const QString& key);
    QString dismissKey() const { return dismissKey_; }
    bool isSwipeable() const { return swipeable_; }
    // Pops the dialog's route with `result` when the dialog is the top route; true when it did.
    bool closeDialog(const QVariant& result = QVariant());
    bool isBarrierDismissible() const;
    // Whether the dialog's route has left the navigator (or never reached one).
    bool isClosed() const;

    QSize sizeHint() const override;

    // ---- shared pieces ----
    // A × button that closes the dialog without a result.
    KitIconButton* makeCloseButton(double iconSize = 24, double boxSize = 40);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void placeCard();

private:
    void finishSwipe(double velocity);

    DialogCard* card_;
    QVBoxLayout* body_;
    QMargins insets_{16, 16, 16, 16};
    int maxCardWidth_ = 460;
    bool fillWidth_ = false;
    bool topAligned_ = false;
    std::function<std::pair<int, int>(const QSize&)> heightBounds_;
    QString dismissKey_;
    bool swipeable_ = false;
    bool pressedOutside_ = false;

    // Swipe.
    bool swipeTracking_ = false;
    bool swiping_ = false;
    double swipeStartY_ = 0;
    double swipeOffset_ = 0;
    qint64 lastMoveMs_ = 0;
    double lastMoveY_ = 0;
    double velocity_ = 0;
    KitAnimationController* slide_ = nullptr;
    double slideFrom_ = 0;
    double slideTo_ = 0;
    bool dismissing_ = false;
};
