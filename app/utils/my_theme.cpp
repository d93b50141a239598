/*
 * Builds three colour and text-style themes and keeps track of which one is in force. Each theme
 * is filled in once, on first request, by its make function and then lives in a function-local
 * static that the accessors hand out by const reference. forThemeId maps a number to one of these
 * objects, setCurrentThemeId stores the address of the result, and current reads it back, falling
 * back to the default theme while nothing has been set. The ThemeTextStyle methods derive changed
 * copies and turn a style into a QFont.
 */
#include "utils/my_theme.h"

#include <QStringList>

namespace my_theme_detail {

// Borrowed, never owned: it points at one of the static themes below, so it must not be deleted.
// Null means that no theme has been chosen yet.
const MyTheme* g_current = nullptr;

// Takes 0xAARRGGBB and keeps the alpha byte, which QColor's plain QRgb constructor would drop:
// 0x33C9CACC must stay at alpha 0x33 (51 of 255).
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

ThemeTextStyle style(QRgb color, qreal size, int weight = 400,
                     const QString& family = QStringLiteral("Rubik"))
{
    ThemeTextStyle s;
    s.color = argb(color);
    s.size = size;
    s.weight = weight;
    s.family = family;
    return s;
}

// Opacity as a colour's alpha, rounded as the design tools do (20 % of 255 is 51).
QColor withOpacity(QRgb color, double opacity)
{
    QColor c = argb(color);
    c.setAlpha(qRound(opacity * 255));
    return c;
}

MyTheme makeDefault()
{
    MyTheme t;
    t.headlineTextStyle = style(0xFFC9CACC, 24, 800);
    t.outlineColor = argb(0xFF464E64);
    t.backgroundColor = argb(0xFF181C24);
    t.cardColor = argb(0xFF2C313B);
    t.accentColor = argb(0xFFF0AA40);
    t.buttonColor = argb(0xFF505D68);
    t.foregroundColor = argb(0xFFC9CACC);
    t.contrastColor = argb(0xFFFFFFFF);
    t.tagColor = argb(0xFF2A3950);
    t.bodyTextStyle = style(0xFFC9CACC, 20);
    t.secondaryTextStyle = style(0xFF888E92, 20);
    t.titleTextStyle = style(0xFFFFFFFF, 24, 600, QStringLiteral("Nunito"));
    t.errorColor = argb(0xFFFF1744);
    t.panelColor = argb(0xFF111519);
    t.subtleColor = argb(0x33C9CACC);
    t.dialogTextStyle = style(0xFFABACAE, 18, 400);
    // Alpha 0xB3 is 179 of 255, about 70 % opacity.
    t.inputBorderColor = argb(0xB3888E92);
    t.listCardGradientEnd = argb(0xFF242A33);
    t.cardGradientEnd = argb(0xFF3C454C);
    t.listCardGradientStart = argb(0xFF1E232D);
    t.shadowColor = argb(0xFF000000);
    t.starColor = argb(0xFFFF8F00);
    t.mutedIconColor = argb(0xFFBDBDBD);
    t.positiveColor = argb(0xFFB9F6CA);
    t.negativeColor = argb(0xFFFF8A80);
    t.mutedTextColor = argb(0xFF626567);
    t.shimmerHighlightColor = argb(0xFF181C24);
    t.shimmerBaseColor = argb(0xFF1E232D);
    t.borderRadius = 10;
    t.smallBorderRadius = 8;
    // Must agree with the switch in forThemeId, where 0 is served by the default branch.
    t.themeID = 0;
    t.isLight = false;
    return t;
}

MyTheme makeLight()
{
    MyTheme t;
    t.headlineTextStyle = style(0xFF363638, 24, 800);
    t.outlineColor = argb(0xFF3B3B3B);
    t.backgroundColor = argb(0xFFE4E6EF);
    t.cardColor = argb(0xFFEEEFF9);
    t.accentColor = argb(0xFF253771);
    t.buttonColor = argb(0xFF5F94D4);
    t.foregroundColor = argb(0xFF3B3B3B);
    t.contrastColor = argb(0xFF000000);
    t.tagColor = argb(0xFFA7B8FA);
    t.bodyTextStyle = style(0xFF393945, 20);
    t.secondaryTextStyle = style(0xFF5D5D69, 20);
    t.titleTextStyle = style(0xFF131322, 24, 600, QStringLiteral("Nunito"));
    t.errorColor = argb(0xFF760A1F);
    t.panelColor = argb(0xFFFFFFFF);
    // 0.2 gives alpha 51 (0x33), the same as the literal 0x33 prefix in the two dark themes.
    t.subtleColor = withOpacity(0xFF393945, 0.2);
    t.dialogTextStyle = style(0xFF484848, 18, 400);
    t.inputBorderColor = argb(0xB138393A);
    t.listCardGradientEnd = argb(0xFFE8EBF9);
    t.cardGradientEnd = argb(0xFFFAFAFA);
    t.listCardGradientStart = argb(0xFFC0C0C0);
    // Translucent here (0x96 is 150 of 255, about 59 %), while the dark themes use opaque black.
    t.shadowColor = argb(0x963E74A0);
    t.starColor = argb(0xFFE65100);
    t.mutedIconColor = argb(0xFF616161);
    t.positiveColor = argb(0xFF00923D);
    t.negativeColor = argb(0xFFB20000);
    t.mutedTextColor = argb(0xFF8B8B9C);
    t.shimmerHighlightColor = argb(0xFAFFFAFA);
    t.shimmerBaseColor = argb(0xFFC0C0C0);
    t.borderRadius = 10;
    t.smallBorderRadius = 8;
    t.themeID = 1;
    t.isLight = true;
    return t;
}

MyTheme makeBlack()
{
    MyTheme t;
    t.headlineTextStyle = style(0xFFC9CACC, 24, 800);
    t.outlineColor = argb(0xFF494949);
    t.backgroundColor = argb(0xFF000000);
    t.cardColor = argb(0xFF000000);
    t.accentColor = argb(0xFFFFBF1E);
    t.buttonColor = argb(0xFF494949);
    t.foregroundColor = argb(0xFFC9CACC);
    t.contrastColor = argb(0xFFFFFFFF);
    t.tagColor = argb(0xFF2F3756);
    t.bodyTextStyle = style(0xFFC9CACC, 20);
    t.secondaryTextStyle = style(0xFF888E92, 20);
    t.titleTextStyle = style(0xFFFFFFFF, 24, 600, QStringLiteral("Nunito"));
    t.errorColor = argb(0xFFFF1744);
    t.panelColor = argb(0xFF161A1E);
    t.subtleColor = argb(0x33C9CACC);
    t.dialogTextStyle = style(0xFFABACAE, 18, 400);
    t.inputBorderColor = argb(0xB3888E92);
    // Both list-card gradient stops are the same black, so the gradient comes out as a flat fill.
    t.listCardGradientEnd = argb(0xFF000000);
    t.cardGradientEnd = argb(0xFF000000);
    t.listCardGradientStart = argb(0xFF000000);
    t.shadowColor = argb(0xFF000000);
    t.starColor = argb(0xFFFF8F00);
    t.mutedIconColor = argb(0xFFBDBDBD);
    t.positiveColor = argb(0xFFB9F6CA);
    t.negativeColor = argb(0xFFFF8A80);
    t.mutedTextColor = argb(0xFF64686B);
    t.shimmerHighlightColor = argb(0xFF121212);
    t.shimmerBaseColor = argb(0xFF151515);
    t.borderRadius = 10;
    t.smallBorderRadius = 8;
    t.themeID = 2;
    t.isLight = false;
    return t;
}

} // namespace my_theme_detail

// The colour is not part of a QFont, so whoever draws the text has to apply it separately.
QFont ThemeTextStyle::font() const
{
    QFont f;
    // Families are tried in order, so DejaVu Sans steps in when the first is not available.
    f.setFamilies({family, QStringLiteral("DejaVu Sans")});
    // Pixels, not points, so the size does not vary with screen DPI. QFont rejects a pixel size of
    // zero or less, hence the floor: a size of 0.4 rounds to 0 and becomes 1.
    f.setPixelSize(qMax(1, qRound(size)));
    // A weight outside 100 to 900 is clamped, so 950 becomes 900.
    f.setWeight(QFont::Weight(qBound(100, weight, 900)));
    return f;
}

ThemeTextStyle ThemeTextStyle::withColor(const QColor& c) const
{
    ThemeTextStyle s = *this;
    s.color = c;
    return s;
}

// Works on a copy, which matters because the shared themes are const; the size is stored as given
// and only rounded and floored in font().
ThemeTextStyle ThemeTextStyle::withSize(qreal sz) const
{
    ThemeTextStyle s = *this;
    s.size = sz;
    return s;
}

ThemeTextStyle ThemeTextStyle::withWeight(int w) const
{
    ThemeTextStyle s = *this;
    s.weight = w;
    return s;
}

QString MyTheme::toString() const
{
    return QStringLiteral("ThemeID: %1").arg(themeID);
}

// The static is built on the first call and keeps its address until the process exits, which is
// what lets g_current hold a plain pointer to it.
const MyTheme& defaultThemeExtension()
{
    static const MyTheme theme = my_theme_detail::makeDefault();
    return theme;
}

const MyTheme& lightThemeExtension()
{
    static const MyTheme theme = my_theme_detail::makeLight();
    return theme;
}

const MyTheme& tarnBlackThemeExtension()
{
    static const MyTheme theme = my_theme_detail::makeBlack();
    return theme;
}

const MyTheme& MyTheme::forThemeId(int id)
{
    switch (id) {
    case 1:
        return lightThemeExtension();
    case 2:
        return tarnBlackThemeExtension();
    // Takes 0 as well as every unknown id, so a bad value still yields a usable theme.
    default:
        return defaultThemeExtension();
    }
}

const MyTheme& MyTheme::current()
{
    return my_theme_detail::g_current ? *my_theme_detail::g_current : defaultThemeExtension();
}

// Only swaps the pointer and notifies nobody: a reference obtained earlier from current() still
// shows the previous theme, so callers have to ask again after a change.
void my_theme_detail::setCurrentThemeId(int themeID)
{
    g_current = &MyTheme::forThemeId(themeID);
}
