/*
 * Builds a fixed square box with a centred icon and hands it to KitButton as its content.
 */
#include "components/buttons/circle_icon_button.h"

#include <QHBoxLayout>

#include "components/icons/app_icon.h"

CircleIconButton::CircleIconButton(const AppIconData& icon, double iconSize, double diameter,
                                   std::function<void()> onPressed, QWidget* parent)
    : KitButton(nullptr, std::move(onPressed), parent)
{
    auto* box = new QWidget;
    // Rounds up, so a diameter of 30.5 gives a box of 31.
    const int d = int(std::ceil(diameter));
    box->setFixedSize(d, d);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    icon_ = new AppIcon(icon, iconSize, QColor(Qt::white), {}, box);
    layout->addWidget(icon_, 0, Qt::AlignCenter);
    setChild(box);
    setPadding(QMargins(6, 5, 6, 5));
    setMargin(QMargins(2, 0, 2, 0));
    // A negative radius makes KitButton draw an ellipse in a square as wide as the longer side.
    setRadius(-1.0);
    setElevation(2, 5);
}
