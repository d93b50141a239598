#pragma once
// The title page's widgets the profile shows (its stat boxes, collapsible tiles, posters, the
// picture behind the page with its sliding mask, the full-screen picture viewer and the text
// skeleton). The title page already reaches the profile's avatar, so the profile cannot include it
// back: the profile's registration installs these makers once at start, and the sections call them
// through here. Before that (a section built alone) each maker gives a plain stand-in, so nothing
// crashes; the app and the profile's tests always install the real ones.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "components/icons/app_icons.h"

class ScrollController;

struct ProfileTileSpec {
    AppIconData icon;
    QString title;
    // The new flag at every toggle.
    std::function<void(bool expanded)> onExpansionChanged;
    // Builds the content each time the tile opens (a closed tile holds none).
    std::function<QWidget*()> content;
    double headerHeight = 70;
    bool translucent = true;
};

struct ProfileTitleWidgets {
    // A stat box `height` high: icon (in `iconColor`, the foreground colour when none), label and value.
    std::function<QWidget*(const AppIconData& icon, const QString& label, const QString& value,
                           std::optional<QColor> iconColor, int height, QWidget* parent)>
        infoBox;
    // A collapsible tile; its header takes the taps.
    std::function<QWidget*(const ProfileTileSpec& spec, QWidget* parent)> expansionTile;
    // A title poster from one picture link.
    std::function<QWidget*(const QString& link, QWidget* parent)> poster;
    // The blurred picture behind a page.
    std::function<QWidget*(const QString& link, QWidget* parent)> background;
    // The page-coloured mask sliding up over the picture as `scroll` moves.
    std::function<QWidget*(ScrollController* scroll, QWidget* parent)> slidingBackground;
    // Opens the zoomable picture full screen over the current page (built-in avatar ids too).
    std::function<void(const QString& imageUrl, const QString& heroTag)> openFullScreen;
    // The shimmering skeleton of one line of `text` at `fontSize`.
    std::function<QWidget*(const QString& text, qreal fontSize, QWidget* parent)> textPlaceholder;

    static void install(ProfileTitleWidgets widgets);
    static const ProfileTitleWidgets& get();
    // Whether the real makers are installed (tests).
    static bool installed();
};
