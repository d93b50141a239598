#pragma once
// CircleIconButton: a round button in the button colour holding a white icon in a
// `diameter` × `diameter` box (padding 6 × 5, margin 2 left and right).
#include "components/buttons/kit_button.h"
#include "components/icons/app_icons.h"

class AppIcon;

class CircleIconButton : public KitButton {
    Q_OBJECT
public:
    CircleIconButton(const AppIconData& icon, double iconSize, double diameter, std::function<void()> onPressed = {},
                     QWidget* parent = nullptr);
    AppIcon* iconWidget() const { return icon_; }

private:
    AppIcon* icon_;
};
