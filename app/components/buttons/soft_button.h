#pragma once
// SoftButton: a filled button with text size 18 at the default weight and corner radius 12 (or the
// given one). Disabled exactly when `onPressed` is absent.
#include "components/buttons/kit_button.h"

class SoftButton : public KitButton {
    Q_OBJECT
public:
    explicit SoftButton(QWidget* child = nullptr, std::function<void()> onPressed = {}, QWidget* parent = nullptr);
};
