#pragma once
// The rows of the settings column. SettingsRow: a 48 × 48 leading icon box (rounded and bordered on
// small widths), the title filling the middle and a trailing control. SettingsSwitchRow: a row whose
// trailing control is a switch showing the given value and calling the handler (the caller sets the
// value again after a change). SettingsSectionHeader: a left-aligned title at size 22 with 16
// pixels above and below. Colours are read from the theme when drawn.
#include <QLabel>
#include <QWidget>
#include <functional>

#include "components/icons/app_icons.h"

class AppIcon;
class KitSwitch;

class SettingsRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconBox = 48;
    static constexpr int kIconSize = 24;

    SettingsRow(const AppIconData& icon, const QString& title, QWidget* trailing, QWidget* parent = nullptr);
    QString title() const;
    QWidget* trailing() const { return trailing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    QRect iconBox() const;
    AppIcon* icon_;
    QLabel* title_;
    QWidget* trailing_;
};

class SettingsSwitchRow : public SettingsRow {
    Q_OBJECT
public:
    SettingsSwitchRow(const AppIconData& icon, const QString& title, bool value, std::function<void(bool)> onChanged,
                      QWidget* parent = nullptr);
    KitSwitch* switchWidget() const { return switch_; }
    void setValue(bool value);

private:
    SettingsSwitchRow(const AppIconData& icon, const QString& title, KitSwitch* control, QWidget* parent);
    KitSwitch* switch_;
};

class SettingsSectionHeader : public QLabel {
    Q_OBJECT
public:
    static constexpr int kFontSize = 22;
    static constexpr int kGap = 16;
    explicit SettingsSectionHeader(const QString& title, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
};
