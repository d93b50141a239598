#pragma once
// One of the three application themes as Qt sees it: the theme's MyTheme values plus the widget
// palette, font and style derived from them. apply() makes it the theme of the running
// application: MyTheme::current() gives its values from then on, and every widget receives a
// palette-change event.
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPalette>
#include <QString>
#include <optional>

#include "utils/my_theme.h"

class QStyle;

// How the shared components look under a theme, beyond MyTheme's colours. Components read these
// values instead of repeating them.
struct ComponentTheme {
    // App bars: transparent, flat, centred titles; the light theme also sets their icon colour and
    // title style.
    bool appBarTransparent = true;
    qreal appBarElevation = 0;
    bool appBarCenterTitle = true;
    std::optional<QColor> appBarIconColor;
    std::optional<ThemeTextStyle> appBarTitleStyle;
    // Popup menus.
    QColor popupMenuColor;
    qreal popupMenuRadius = 4;
    qreal popupMenuElevation = 8;
    // Snack bars: floating.
    QColor snackBarColor;
    qreal snackBarElevation = 7;
    qreal snackBarRadius = 12;
    bool snackBarFloating = true;
    // Icons and the text cursor.
    QColor iconColor;
    QColor cursorColor;
    // Text fields: dense, not filled, label floating at the start.
    QMargins inputContentPadding{6, 9, 0, 9};
    qreal inputRadius = 8;
    QColor inputBorderColor;
    qreal inputBorderWidth = 1;
    QColor inputFocusedBorderColor;
    qreal inputFocusedBorderWidth = 1.5;
    // Text roles.
    ThemeTextStyle headlineSmall; // dialog texts
    ThemeTextStyle titleLarge;    // page titles
    ThemeTextStyle bodyLarge;     // body text
    ThemeTextStyle bodyMedium;    // dimmer body text
    // Check boxes (accent fill with a tick in the panel colour when selected and enabled), radio
    // buttons and switches (accent when selected and enabled).
    QColor checkBoxFill;
    QColor checkBoxTick;
    qreal checkBoxRadius = 4.5;
    QColor checkBoxBorderColor;
    qreal checkBoxBorderWidth = 2;
    QColor selectedControlColor;
    // Drawers: page background, square corners.
    QColor drawerColor;
    qreal drawerRadius = 0;
    // Shadows.
    QColor shadowColor;
};

class AppTheme {
public:
    explicit AppTheme(const MyTheme& extension) : extension_(&extension) {}

    // The themes in the order default (0), light (1), black (2).
    static const AppTheme& defaultTheme();
    static const AppTheme& lightTheme();
    static const AppTheme& tarnBlackTheme();

    const MyTheme& extension() const { return *extension_; }
    int themeID() const { return extension_->themeID; }
    // Dark for the default and black themes, light for the light theme.
    bool isDark() const { return !extension_->isLight; }

    // The component values of this theme.
    ComponentTheme components() const;
    // The theme applied last (the default theme before any).
    static const AppTheme& current();

    // The widget palette: page background, cards, accent as highlight, text colours, panels.
    QPalette palette() const;
    // The base font: "Rubik" (DejaVu Sans when absent), 14 pixels.
    QFont font() const;
    // Creates the application style (Fusion with the theme's text fields, check boxes, radio
    // buttons and popup menus). It reads MyTheme::current() when it draws, so one instance serves
    // every theme.
    static QStyle* createStyle();

    // Makes this the application's theme: MyTheme::current(), and, when a QApplication runs, the
    // bundled fonts (loaded on first use), its style (installed once), palette and font.
    void apply() const;

private:
    const MyTheme* extension_;
};
