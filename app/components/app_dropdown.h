#pragma once
// CustomDropdown: the themed dropdown of the player, download and settings screens: an outlined box
// (1.5 pixels in the input border colour, corners `borderRadius`, filled with the foreground colour
// at 10 % while focused) holding the chosen item's text and a downward angle; its menu is in the
// panel colour, at most `menuMaxHeight` high, with an always-visible 10-pixel scroll thumb.
// Choosing an item calls `onChanged` with it and then takes the focus off the dropdown; so does a
// press outside it while it has the focus. The value and items are the caller's.
#include <QMargins>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "components/icons/app_icons.h"

class QComboBox;
struct MyTheme;
class AppIcon;

class CustomDropdown : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QVariant value;
        QString label;
        AppIconData leadingIcon = {}; // drawn before the label in the menu and the field when valid
    };

    CustomDropdown(QList<Item> items, const QVariant& value, std::function<void(const QVariant&)> onChanged,
                   double height = 48, std::optional<double> width = std::nullopt, QWidget* parent = nullptr);

    // The caller's rebuild.
    void setItems(QList<Item> items, const QVariant& value);
    void setValue(const QVariant& value);
    // Inner spacing (12 on the left by default) and the trailing icon (the solid down angle, 18).
    void setPadding(const QMargins& padding);
    void setIcon(const AppIconData& icon, double size = 18);
    void setBorderRadius(double radius);
    void setMenuMaxHeight(int height);
    // Draws with `theme` instead of the current one (a dropdown on the player's always dark panels
    // keeps the dark look in the light theme). Not owned; themes live for the process.
    void setTheme(const MyTheme* theme);
    QComboBox* comboBox() const { return combo_; }
    bool isFocused() const;
    // The focus fill's strength now (0 unfocused … 1 focused; it fades over 120 ms).
    double focusFill() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const MyTheme& theme() const;
    void applyStyle();
    void placeContent();
    QList<Item> items_;
    QMargins padding_{12, 0, 0, 0};
    AppIconData icon_ = AppIcons::angleDown();
    double iconSize_ = 18;
    std::function<void(const QVariant&)> onChanged_;
    QComboBox* combo_;
    double radius_ = 10;
    int menuMaxHeight_ = 500;
    bool applying_ = false;
    const MyTheme* theme_ = nullptr;
    bool watchingApp_ = false;
    class KitAnimationController* focusFill_ = nullptr;
};
