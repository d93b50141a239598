#pragma once
// AppLongButton: an AppButton whose content box is as wide as the window but at most 768, and 40
// high; corner radius always the theme's.
#include "components/buttons/kit_button.h"

class AppLongButton : public KitButton {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 768;
    static constexpr int kHeight = 40;

    explicit AppLongButton(QWidget* child = nullptr, std::function<void()> onPressed = {}, QWidget* parent = nullptr);
    // Width of the content box for a window `windowWidth` wide.
    static int contentWidth(int windowWidth) { return std::min(windowWidth, kMaxWidth); }

protected:
    QSize contentSizeHint() const override;
};
