/*
 * Presets KitButton's padding, corner radius, elevation and text style; child, callback and parent
 * pass straight through.
 */
#include "components/buttons/soft_button.h"

SoftButton::SoftButton(QWidget* child, std::function<void()> onPressed, QWidget* parent)
    : KitButton(child, std::move(onPressed), parent)
{
    setPadding(QMargins(6, 5, 6, 5));
    setRadius(12.0);
    setElevation(3, 6);
    setTextStyle(18, 400);
}
