#pragma once
// CustomDropdown: the themed dropdown of the player, download and settings screens: an outlined box
// (1.5 pixels in the input border colour, corners `borderRadius`, filled with the foreground colour
// at 10 % while focused) holding the chosen item's text and a downward angle; its menu is in the
// panel colour, at most `menuMaxHeight` high, with an always-visible 10-pixel scroll thumb.
// Choosing an item calls `onChanged` with it and then takes the focus off the dropdown; so does a
// press outside it while it has the focus. The value and items are the caller's.
#include <QVariant>
#include <QWidget>
#include <functional>

class QComboBox;
class AppIcon;

class CustomDropdown : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QVariant value;
        QString label;
    };

    CustomDropdown(QList<Item> items, const QVariant& value, std::function<void(const QVariant&)> onChanged,
                   double height = 48, std::optional<double> width = std::nullopt, QWidget* parent = nullptr);

    // The caller's rebuild.
    void setItems(QList<Item> items, const QVariant& value);
    void setValue(const QVariant& value);
    void setBorderRadius(double radius);
    void setMenuMaxHeight(int height);
    QComboBox* comboBox() const { return combo_; }
    bool isFocused() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();
    QList<Item> items_;
    std::function<void(const QVariant&)> onChanged_;
    QComboBox* combo_;
    double radius_ = 10;
    int menuMaxHeight_ = 500;
    bool applying_ = false;
    bool watchingApp_ = false;
};
