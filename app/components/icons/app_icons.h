#pragma once
// The icon registry of the application: every icon a screen shows comes from here.
//
// Icons are addressed the way the screens know them: by set and code point for the sets of the
// application's icon fonts (`bold`, `outline`), of the solid and regular symbol sets (`solid`,
// `regular`), or by name for the standard symbols (`material`, e.g. "close", "wifi-off"). Each
// entry resolves to an SVG drawing of our own under app/resources/icons/ (":/icons/kit/…", and the
// shells' drawings under ":/icons/nav/…", reachable as the material names "nav/<name>"), drawn in
// one colour (a few, like logos, keep their own colours). An address without an entry is invalid:
// AppIcon draws nothing for it and takes no space.
//
// To add an icon: put its SVG (24 × 24 view box, drawn in black) into app/resources/icons/kit/ and
// add a line to the table in app_icons.cpp.
#include <QColor>
#include <QPixmap>
#include <QString>

#include "utils/user_anime_state.h"

class QPainter;

enum class IconSet { none, bold, outline, solid, regular, material };

struct AppIconData {
    IconSet set = IconSet::none;
    int codePoint = 0; // for the font sets
    QString name;      // for material symbols

    bool isValid() const;
    // The SVG resource the icon is drawn from ("" when invalid).
    QString resourcePath() const;
    // Drawn in its own colours (not recoloured).
    bool keepsColors() const;
    bool operator==(const AppIconData& other) const = default;
};

namespace AppIcons {

AppIconData bold(int codePoint);
AppIconData outline(int codePoint);
AppIconData solid(int codePoint);
AppIconData regular(int codePoint);
AppIconData material(const QString& name);

// The icon as a square pixmap of `size` logical pixels in `color` (device pixel ratio `dpr`);
// cached. A null pixmap for an invalid icon.
QPixmap pixmap(const AppIconData& icon, qreal size, const QColor& color, qreal dpr = 1.0);
// Paints the icon into `rect` (square, centred) in `color`.
void paint(QPainter& painter, const QRectF& rect, const AppIconData& icon, const QColor& color);
// Every registered icon (the gallery shows them all).
QList<AppIconData> all();

// The kit's own icons, by what they show.
AppIconData copied();          // bold U+E9E9
AppIconData profile();         // bold U+EC5A
AppIconData heart();           // bold U+EC0F
AppIconData danger();          // bold U+EA36
AppIconData document();        // bold U+EA29
AppIconData sparkle();         // bold U+E9CB
AppIconData openArrow();       // bold U+EB10
AppIconData userSquare();      // bold U+EB7B
AppIconData search();          // outline U+EBCA
AppIconData book();            // outline U+EA43
AppIconData signOut();         // solid U+F08B
AppIconData angleDown();       // solid U+F107
AppIconData close();           // ×
AppIconData closeRounded();
AppIconData verifiedRounded();
AppIconData refreshRounded();
AppIconData computer();
AppIconData wifiOff();
AppIconData personAdd();
AppIconData folder();
AppIconData playRounded();
AppIconData tvOutlined();
AppIconData eye();
AppIconData checkCircleOutline();
AppIconData buildCircleOutline();
AppIconData plus();
AppIconData minus();
AppIconData star();
AppIconData chevronRight();
AppIconData expandMore();
AppIconData settingsRounded();
AppIconData mangaLogo();       // the sibling manga product's logo (own colours)
AppIconData mail();
AppIconData lock();
AppIconData person();
AppIconData alternateEmail();  // @
AppIconData vkMark();          // the VK ID mark (glyph U+E800 of the application's icon font)
AppIconData googleMark();
AppIconData appleMark();
AppIconData calendar();        // dates and release years
AppIconData imageOutline();    // a picture that could not be had
AppIconData episodes();        // episode counters
AppIconData filter();          // the filter panel's toggle
AppIconData friendStar();      // a friend's mark
AppIconData skipNext();        // skip a suggestion
// The icon of a list state: completed, planned, banned, suggested, skipped.
AppIconData userAnimeState(UserAnimeState state);
AppIconData noEntry();         // ban a title
AppIconData time();            // plan to watch
AppIconData bellOff();         // unfollow
AppIconData undo();            // take an action back

} // namespace AppIcons
