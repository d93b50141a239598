#include "components/icons/nav_icons.h"

#include "components/icons/app_icons.h"

namespace nav_icons_detail {

AppIconData icon(const QString& name)
{
    return AppIcons::material(QStringLiteral("nav/") + name);
}

} // namespace nav_icons_detail

namespace NavIcons {

bool exists(const QString& name)
{
    return nav_icons_detail::icon(name).isValid();
}

QPixmap pixmap(const QString& name, qreal size, const QColor& color, qreal dpr)
{
    // The registry keeps "nav/logo" in its own colours and caches the pixmaps.
    return AppIcons::pixmap(nav_icons_detail::icon(name), size, color, dpr);
}

QPixmap logo(qreal size, qreal dpr)
{
    return pixmap(QStringLiteral("logo"), size, QColor(), dpr);
}

} // namespace NavIcons
