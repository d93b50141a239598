#pragma once
// A flat icon button (the close × of dialogs, small toolbar actions): the icon centred in a square
// tap area with a round hover and press highlight. Disabled exactly when `onPressed` is absent.
// With a long-press action, a left press held for kLongPressMs runs it instead of the tap (its
// release then taps nothing).
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "components/icons/app_icons.h"

class QTimer;

class KitIconButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    KitIconButton(const AppIconData& icon, double iconSize, double boxSize, std::function<void()> onPressed = {},
                  QWidget* parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    void setOnLongPress(std::function<void()> onLongPress);
    void setColor(std::optional<QColor> color);
    void setIcon(const AppIconData& icon);
    const AppIconData& icon() const { return icon_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppIconData icon_;
    double iconSize_;
    double boxSize_;
    std::function<void()> onPressed_;
    std::function<void()> onLongPress_;
    QPointer<QTimer> hold_;
    std::optional<QColor> color_;
    bool hovered_ = false;
    bool pressed_ = false;
};
