#pragma once
// RoundedRectIconButton: a small square icon toggle (corner radius 6, icon 24 in a 33 × 33 box).
// Selected: accent fill, icon in the background colour, elevation 1, and it does not react (its
// callback is dropped). Otherwise: button colour, white icon, elevation 2, `onPressed`.
#include "components/buttons/kit_button.h"
#include "components/icons/app_icons.h"

class AppIcon;

class RoundedRectIconButton : public KitButton {
    Q_OBJECT
public:
    RoundedRectIconButton(const AppIconData& icon, bool selected, std::function<void()> onPressed = {},
                          QWidget* parent = nullptr);

    void setSelected(bool selected, std::function<void()> onPressed);
    // Padding of the icon inside its 33 × 33 box (none by default).
    void setIconPadding(const QMargins& padding);
    bool isSelected() const { return selected_; }
    AppIcon* iconWidget() const { return icon_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void apply();
    AppIcon* icon_;
    QWidget* iconBox_;
    bool selected_;
    std::function<void()> callback_;
};
