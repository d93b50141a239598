#pragma once
// The main drawer of the phone shell's home tab (small windows): the header with the signed-in
// user (the avatar with its rank ring, and the name) or the logo and "Гость", the section rows, and at
// the bottom "Смена темы", "Настройки" and "Выйти" (signed in) or "Вход" (guest). "Подбор" and
// "Отслеживаю" are dimmed and do nothing for a guest. A section row closes the drawer and opens
// its route above the shell; "Вход" takes the home tab's place inside the shell. The drawer
// follows the sign-in state and the theme in place.
#include <QWidget>
#include <functional>

#include "components/icons/app_icons.h"

class QLabel;
class QVBoxLayout;

class DrawerRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDisabledOpacity = 0.45;
    DrawerRow(const AppIconData& icon, const QString& label, std::function<void()> onTap, bool disabled = false,
              double iconSize = 24, QWidget* parent = nullptr);
    QString label() const { return label_; }
    bool isDisabled() const { return disabled_; }
    void tap();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AppIconData icon_;
    QString label_;
    std::function<void()> onTap_;
    bool disabled_;
    double iconSize_;
    bool hovered_ = false;
};

class MainDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr qreal kAvatarSize = 60;
    explicit MainDrawer(QWidget* parent = nullptr);
    QList<DrawerRow*> rows() const;
    DrawerRow* row(const QString& label) const;
    QString headerName() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QVBoxLayout* layout_ = nullptr;
    QLabel* name_ = nullptr;
    bool signedInShown_ = false;
    int themeShown_ = -1;
    QString userShown_; // the header's user: name and picture, edited in the settings

};

// Sets the builders of the home tab's drawers (main and feed).
void registerHomeDrawers();
