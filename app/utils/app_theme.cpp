/*
 * Turns the values of a MyTheme into Qt terms and installs them on the running application.
 * palette(), components() and font() compute a fresh value on each call, and apply() hands the
 * palette and font to QApplication. apply() also records the theme id, which current() maps back
 * to one of three lazily built AppTheme objects. That id must be recorded before the style, font
 * and palette are set, because widgets reacting to those changes may already read the current
 * theme.
 */
#include "utils/app_theme.h"

#include <QApplication>
#include <QPointer>

#include "utils/app_fonts.h"
#include "utils/app_style.h"

namespace app_theme_detail {

// Qt owns the style and deletes it when another replaces it. The QPointer then turns null by
// itself, so apply() never compares against a dangling address.
QPointer<QStyle> g_installedStyle;

// Scales the alpha the colour already has instead of replacing it: at 0.38 an opaque colour ends
// at 0.38, a half-transparent one at 0.19.
QColor faded(QColor c, qreal opacity)
{
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

} // namespace app_theme_detail

const AppTheme& AppTheme::defaultTheme()
{
    // AppTheme stores only the address of the extension, so the object passed here must live as
    // long as this static.
    static const AppTheme theme(defaultThemeExtension());
    return theme;
}

const AppTheme& AppTheme::lightTheme()
{
    static const AppTheme theme(lightThemeExtension());
    return theme;
}

const AppTheme& AppTheme::tarnBlackTheme()
{
    static const AppTheme theme(tarnBlackThemeExtension());
    return theme;
}

const AppTheme& AppTheme::current()
{
    // An id other than 1 or 2 gives the default theme, so an unknown value still yields a usable
    // one.
    switch (MyTheme::current().themeID) {
    case 1:
        return lightTheme();
    case 2:
        return tarnBlackTheme();
    default:
        return defaultTheme();
    }
}

ComponentTheme AppTheme::components() const
{
    const MyTheme& t = *extension_;
    const bool light = t.isLight;
    ComponentTheme c;
    // Dark themes leave both optionals empty, so readers must check them before use. Fields not
    // assigned in this method, such as the radii, keep the initialisers of ComponentTheme.
    if (light) {
        c.appBarIconColor = t.foregroundColor;
        c.appBarTitleStyle = t.titleTextStyle;
    }
    c.popupMenuColor = t.panelColor;
    c.snackBarColor = t.panelColor;
    c.iconColor = t.foregroundColor;
    c.cursorColor = t.accentColor;
    c.inputBorderColor = t.inputBorderColor;
    c.inputBorderWidth = light ? 1.6 : 1.0;
    c.inputFocusedBorderColor = t.accentColor;
    c.inputFocusedBorderWidth = light ? 2.0 : 1.5;
    c.headlineSmall = t.dialogTextStyle;
    c.titleLarge = t.titleTextStyle;
    c.bodyLarge = t.bodyTextStyle;
    c.bodyMedium = t.secondaryTextStyle;
    c.checkBoxFill = t.accentColor;
    c.checkBoxTick = t.panelColor;
    c.checkBoxBorderColor = t.inputBorderColor;
    c.selectedControlColor = t.accentColor;
    c.drawerColor = t.backgroundColor;
    // Only the light theme sets its own shadow colour; the dark ones keep black.
    c.shadowColor = light ? t.shadowColor : QColor(Qt::black);
    return c;
}

QPalette AppTheme::palette() const
{
    using app_theme_detail::faded;
    const MyTheme& t = *extension_;
    // Colours the theme does not name come from the baseline schemes: dark surfaces with white
    // text on the accent for the dark themes, light surfaces with white text for the light one.
    const QColor onAccent = isDark() ? QColor(Qt::black) : QColor(Qt::white);
    const QColor text = t.bodyTextStyle.color;

    QPalette p;
    p.setColor(QPalette::Window, t.backgroundColor);
    p.setColor(QPalette::WindowText, t.foregroundColor);
    p.setColor(QPalette::Base, t.backgroundColor);
    p.setColor(QPalette::AlternateBase, t.cardColor);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, t.secondaryTextStyle.color);
    p.setColor(QPalette::Button, t.buttonColor);
    p.setColor(QPalette::ButtonText, t.contrastColor);
    p.setColor(QPalette::BrightText, t.errorColor);
    p.setColor(QPalette::Highlight, t.accentColor);
    p.setColor(QPalette::HighlightedText, onAccent);
    p.setColor(QPalette::Link, t.accentColor);
    p.setColor(QPalette::LinkVisited, t.accentColor);
    p.setColor(QPalette::ToolTipBase, t.panelColor);
    p.setColor(QPalette::ToolTipText, t.foregroundColor);
    p.setColor(QPalette::Light, t.cardGradientEnd);
    p.setColor(QPalette::Midlight, t.cardColor);
    p.setColor(QPalette::Mid, t.outlineColor);
    p.setColor(QPalette::Dark, t.listCardGradientStart);
    p.setColor(QPalette::Shadow, t.shadowColor);

    // setColor() without a group writes the role for every group, so this loop must come after the
    // calls above; a later one for the same role would undo the fading.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::PlaceholderText, QPalette::HighlightedText}) {
        p.setColor(QPalette::Disabled, role, faded(p.color(QPalette::Active, role), 0.38));
    }
    p.setColor(QPalette::Disabled, QPalette::Button, faded(t.buttonColor, 0.5));
    p.setColor(QPalette::Disabled, QPalette::Highlight, faded(t.accentColor, 0.38));
    return p;
}

QFont AppTheme::font() const
{
    // Only the size is set here, so the font is the same for all themes.
    ThemeTextStyle base;
    base.size = 14;
    return base.font();
}

QStyle* AppTheme::createStyle()
{
    return new AppStyle();
}

void AppTheme::apply() const
{
    my_theme_detail::setCurrentThemeId(themeID());
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication only the theme id changes, which is enough for code that just reads
    // theme values.
    if (!app)
        return;
    // The bundled fonts, before the first font is resolved (once per run; absent files fall back
    // to DejaVu Sans).
    AppFonts::load();
    // One style instance is kept across theme changes. A new one is made on the first call, or
    // when other code has replaced the application's style since.
    if (!app_theme_detail::g_installedStyle || QApplication::style() != app_theme_detail::g_installedStyle) {
        QStyle* style = createStyle();
        QApplication::setStyle(style); // the application takes ownership
        app_theme_detail::g_installedStyle = style;
    }
    QApplication::setFont(font());
    QApplication::setPalette(palette());
}
