#pragma once
// The icons of the shells (bottom bar, side bar, back control), addressed by name. Each is an SVG
// of app/resources/icons/nav/ drawn in one colour; "logo" keeps its own colours.
//
// Names: home-bold, home-outline, home-small, catalogue, profile-bold, profile-outline,
// history-bold, history-outline, folder-solid, folder-regular, my-list, suggester, seasons,
// calendar, updates, person-search, help, theme, settings, back, logo.
#include <QColor>
#include <QPixmap>
#include <QString>

namespace NavIcons {

// The icon `name` as a square pixmap of `size` logical pixels in `color` (device pixel ratio
// `dpr`); a null pixmap for an unknown name.
QPixmap pixmap(const QString& name, qreal size, const QColor& color, qreal dpr = 1.0);
// The application logo, `size` logical pixels square.
QPixmap logo(qreal size, qreal dpr = 1.0);
bool exists(const QString& name);

} // namespace NavIcons
