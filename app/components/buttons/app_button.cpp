/*
 * Presets padding, elevation and text style on KitButton, which does the rest.
 */
#include "components/buttons/app_button.h"

AppButton::AppButton(QWidget* child, std::function<void()> onPressed, QWidget* parent)
    : KitButton(child, std::move(onPressed), parent)
{
    setPadding(QMargins(6, 5, 6, 5));
    setElevation(3, 6);
    setTextStyle(18, 600);
}
