#pragma once
// AppButton: the standard filled button (theme corner radius, button colour, text size 18 weight
// 600 in the title colour). Disabled exactly when `onPressed` is absent.
#include "components/buttons/kit_button.h"

class AppButton : public KitButton {
    Q_OBJECT
public:
    explicit AppButton(QWidget* child = nullptr, std::function<void()> onPressed = {}, QWidget* parent = nullptr);
};
