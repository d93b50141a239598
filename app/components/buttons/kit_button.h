#pragma once
// The raised button every filled button of the kit is made of: a rounded (or round) fill with an
// elevation shadow, a content widget with padding, an outer margin, a 200 ms press highlight, and
// a tap target of at least 48 × 48 (the button itself is drawn centred in it).
//
// The button holds no data of its own: the caller passes the press callback and rebuilds the
// button (calls the setters) on change. It is disabled exactly when the callback is absent; a
// disabled button draws its fill at 40 % and its text at 60 % opacity (unless told to keep its
// look) and does not react.
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "utils/my_theme.h"

class KitAnimationController;

class KitButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinInteractive = 48;

    explicit KitButton(QWidget* child = nullptr, std::function<void()> onPressed = {}, QWidget* parent = nullptr);

    // ---- what the caller passes ----
    void setOnPressed(std::function<void()> onPressed);
    bool hasOnPressed() const { return bool(onPressed_); }
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    // Fill; the theme's button colour when none.
    void setColor(std::optional<QColor> color);
    // Corner radius; the theme's corner radius when none. A negative radius draws a circle.
    void setRadius(std::optional<double> radius);
    void setPadding(const QMargins& padding);
    void setMargin(const QMargins& margin);
    void setElevation(double elevation, double focusElevation);
    // Size and weight of the button's text (colour: the theme's title colour).
    void setTextStyle(double size, int weight);
    // Keeps the full fill and text when the callback is absent (a selected toggle).
    void setKeepLookWhenInert(bool keep);
    // Fixed size of the content box (padding excluded); none sizes it to the content.
    void setContentSize(std::optional<QSize> size);

    QColor effectiveColor() const;
    double effectiveRadius() const;
    QMargins padding() const { return padding_; }
    QMargins margin() const { return margin_; }
    double elevation() const { return elevation_; }
    // The drawn button inside the tap target and margin.
    QRectF buttonRect() const;
    // Fill and text colours as drawn now.
    QColor drawnFillColor() const;
    QColor drawnTextColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The content box (inside padding) for a button of `outer` size.
    virtual QSize contentSizeHint() const;
    // Sets the button's font and text colours (children inherit them).
    virtual void applyTextStyle();

private:
    void trigger();
    QSize buttonSizeHint() const;

    QPointer<QWidget> child_;
    std::function<void()> onPressed_;
    std::optional<QColor> color_;
    std::optional<double> radius_;
    QMargins padding_{6, 5, 6, 5};
    QMargins margin_;
    double elevation_ = 3;
    double focusElevation_ = 6;
    double textSize_ = 18;
    int textWeight_ = 600;
    bool keepLook_ = false;
    std::optional<QSize> contentSize_;
    bool pressedInside_ = false;
    bool hovered_ = false;
    KitAnimationController* press_ = nullptr;
};
