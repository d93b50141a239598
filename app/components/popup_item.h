#pragma once
// The rows of popup menus (comment menus, the offline library's menus, a dub's menu): `PopupItem`
// is an icon in a fixed-width box followed by the label, `PopupTextItem` the label alone. With a
// colour, icon and label take it; otherwise the icon takes the theme's foreground colour and the
// label the main text style's.
#include <QColor>
#include <QWidget>
#include <optional>

#include "components/icons/app_icons.h"

class QLabel;

class PopupTextItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    explicit PopupTextItem(const QString& label, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
    QString text() const;

protected:
    QLabel* label_;
};

class PopupItem : public PopupTextItem {
    Q_OBJECT
public:
    static constexpr int kIconBox = 40;
    static constexpr int kIconSize = 22;

    PopupItem(const AppIconData& icon, const QString& label, std::optional<QColor> color = std::nullopt,
              QWidget* parent = nullptr);
    const AppIconData& icon() const { return icon_; }

private:
    AppIconData icon_;
};
