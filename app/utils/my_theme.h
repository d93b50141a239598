#pragma once
// The application's own theme values: colours, text styles and corner radii of each of the three
// themes (default dark 0, light 1, black 2). Every widget takes its colours from
// MyTheme::current() (the selected theme's values) and repaints when ThemeProvider::changed
// fires or the widget receives QEvent::PaletteChange (sent to every widget when a theme is
// applied).
#include <QColor>
#include <QFont>
#include <QString>

// A text style: colour, size in logical pixels, weight (100..900, 400 regular) and family. The
// family falls back to DejaVu Sans when the font is not installed.
struct ThemeTextStyle {
    QColor color;
    qreal size = 14;
    int weight = 400;
    QString family = QStringLiteral("Rubik");

    // The QFont of this style (pixel size, weight, family with its fall-backs).
    QFont font() const;
    // The same style in another colour / size / weight.
    ThemeTextStyle withColor(const QColor& c) const;
    ThemeTextStyle withSize(qreal s) const;
    ThemeTextStyle withWeight(int w) const;

    bool operator==(const ThemeTextStyle&) const = default;
};

struct MyTheme {
    ThemeTextStyle headlineTextStyle;  // banner and welcome headlines
    QColor outlineColor;               // borders of outlined boxes, banners, the drawer edge
    QColor backgroundColor;            // page and drawer background; title-bar background
    QColor cardColor;                  // card surfaces
    QColor accentColor;                // cursor, focus, selected controls, highlights
    QColor buttonColor;                // standard button fill
    QColor foregroundColor;            // icons and main foreground; title-bar text
    QColor contrastColor;              // maximum-contrast text and icons
    QColor tagColor;                   // genre tags
    ThemeTextStyle bodyTextStyle;      // body text
    ThemeTextStyle secondaryTextStyle; // dimmer body text
    ThemeTextStyle titleTextStyle;     // page titles
    QColor errorColor;                 // errors
    QColor panelColor;                 // popup menus, snack bars, check-box tick
    QColor subtleColor;                // faint fills and outlines
    ThemeTextStyle dialogTextStyle;    // dialog texts
    QColor inputBorderColor;           // text-field and check-box borders
    QColor listCardGradientEnd;        // end of the bottom card gradient
    QColor cardGradientEnd;            // raised cards, end of the top card gradient
    QColor listCardGradientStart;      // placeholder and menu cards, start of the bottom gradient
    QColor shadowColor;                // shadows
    QColor starColor;                  // score marks, stars, mark sliders
    QColor mutedIconColor;             // secondary icons
    QColor positiveColor;              // likes and other positive counts
    QColor negativeColor;              // dislikes and other negative counts
    QColor mutedTextColor;             // small secondary texts (dates, legend chips)
    QColor shimmerHighlightColor;      // middle colour of the animated placeholder gradient
    QColor shimmerBaseColor;           // placeholder fill, ends of the placeholder gradient
    qreal borderRadius = 10;           // standard corners (circular)
    qreal smallBorderRadius = 8;       // small corners (circular)
    int themeID = 0;                   // theme number
    bool isLight = false;              // light flag; sent to the runner's title bar

    // "ThemeID: " followed by the theme number.
    QString toString() const;

    // The theme values of the theme applied last (the default dark theme before any).
    static const MyTheme& current();
    // The values of theme `themeID` (0, 1 or 2; anything else gives the default theme).
    static const MyTheme& forThemeId(int themeID);

    bool operator==(const MyTheme&) const = default;
};

// The three constant instances.
const MyTheme& defaultThemeExtension();
const MyTheme& lightThemeExtension();
const MyTheme& tarnBlackThemeExtension();

namespace my_theme_detail {
// Makes theme `themeID` the one MyTheme::current() gives (called when a theme is applied).
void setCurrentThemeId(int themeID);
} // namespace my_theme_detail
