#pragma once
// SoftIconButton: the dialogs' and banners' action button: a SoftButton (padding 12 × 10, button
// colour, radius 16) holding a row of the icon (size 28; background colour on the light theme,
// foreground colour otherwise), the label centred in the remaining width (body style, size 20,
// weight 500) and a 22-wide gap balancing the icon.
#include "components/buttons/soft_button.h"
#include "components/icons/app_icons.h"

class AppIcon;
class QLabel;

class SoftIconButton : public SoftButton {
    Q_OBJECT
public:
    SoftIconButton(const AppIconData& icon, const QString& label, std::function<void()> onPressed = {},
                   QWidget* parent = nullptr);

    QString label() const;
    void setLabel(const QString& label);
    AppIcon* iconWidget() const { return icon_; }
    QLabel* labelWidget() const { return label_; }

protected:
    void changeEvent(QEvent* event) override;
    void applyTextStyle() override;

private:
    void applyColors();
    AppIcon* icon_ = nullptr;
    QLabel* label_ = nullptr;
};
