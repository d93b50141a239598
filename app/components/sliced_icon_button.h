#pragma once
// SlicedIconButton: a 58 × 58 icon on a painted plate (70 × 58 with its 12 pixels of right padding)
// with rounded left corners and a slanted right edge. Selected: accent plate, icon in the
// background colour; unselected: button-colour plate, icon in the foreground colour; a change of
// the flag animates over 250 ms (ease-in). Without a tap callback the button is inert.
#include <QPainterPath>
#include <QWidget>
#include <functional>

#include "components/icons/app_icons.h"

class KitAnimationController;

class SlicedIconButton : public QWidget {
    Q_OBJECT
public:
    SlicedIconButton(const AppIconData& icon, bool selected, std::function<void()> onTap = {}, QWidget* parent = nullptr);

    // The caller's rebuild.
    void setSelected(bool selected);
    void setOnTap(std::function<void()> onTap);
    bool isSelected() const { return selected_; }
    QColor plateColor() const;
    QColor iconColor() const;
    KitAnimationController* controller() const { return controller_; }

    // The plate outline for a painting area of `size`.
    static QPainterPath path(const QSizeF& size);

    QSize sizeHint() const override { return QSize(70, 58); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    AppIconData icon_;
    bool selected_;
    std::function<void()> onTap_;
    KitAnimationController* controller_;
    bool pressed_ = false;
};
