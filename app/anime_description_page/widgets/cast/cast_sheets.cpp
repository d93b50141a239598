/*
 * Opens a modal bottom sheet whose content is made later by a builder. The public calls end in
 * open(), which needs both a player and a cast state and otherwise does nothing. The builder
 * attaches both states to a new host widget, so the content finds them above itself, and then adds
 * either the device list or the control menu. The control sheet also watches the cast state and
 * pops itself when casting ends.
 */
#include "anime_description_page/widgets/cast/cast_sheets.h"

#include <QVBoxLayout>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/cast/cast_control_menu.h"
#include "anime_description_page/widgets/cast/cast_devices_list.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_route.h"
#include "utils/async.h"
#include "utils/my_theme.h"

namespace cast_sheets_detail {

// Whether the route on top of the root navigator is the sheet that holds `content`.
bool isCurrentSheet(const QWidget* content)
{
    AppNavigator* nav = GlobalNavigator::instance().navigator();
    auto* sheet = nav ? qobject_cast<BottomSheetRoute*>(nav->topRoute()) : nullptr;
    // Being an ancestor of the content proves that the top sheet is this one and not another
    // bottom sheet opened over it.
    return sheet && sheet->sheet() && sheet->sheet()->isAncestorOf(content);
}

// Closes the control sheet when casting ends (no device and no start running), but only while
// the sheet is the current route: with a dialog on top it stays.
void closeWhenCastEnds(CastControlMenu* menu, CastProvider* cast)
{
    // The last state is shared with the handler and starts from the present one. A sheet opened
    // while nothing is cast is therefore not closed by the first notification: only a step from
    // casting or connecting to idle counts.
    auto idle = std::make_shared<bool>(!cast->device() && !cast->isConnecting());
    QObject::connect(cast, &ChangeNotifier::changed, menu, [menu, cast, idle] {
        const bool now = !cast->device() && !cast->isConnecting();
        const bool ended = now && !*idle;
        *idle = now;
        if (ended && isCurrentSheet(menu))
            GlobalNavigator::instance().pop();
    });
}

} // namespace cast_sheets_detail

void CastSheets::openDevicesList(const QWidget* context)
{
    openDevicesList(VideoPlayerProviderScope::of(context), CastProviderScope::of(context));
}

void CastSheets::openControlMenu(const QWidget* context)
{
    openControlMenu(VideoPlayerProviderScope::of(context), CastProviderScope::of(context));
}

void CastSheets::openDevicesList(VideoPlayerProvider* player, CastProvider* cast)
{
    if (!cast)
        return;
    // Discovery is started before the sheet opens, so the search is already asked for when the
    // list is built.
    cast->startDiscoveryIfNeeded();
    open(player, cast, false);
}

void CastSheets::openControlMenu(VideoPlayerProvider* player, CastProvider* cast)
{
    open(player, cast, true);
}

void CastSheets::open(VideoPlayerProvider* player, CastProvider* cast, bool controlSheet)
{
    if (!player || !cast)
        return;
    // The builder is handed over and may run after this call, so it holds guarded pointers that
    // turn null if a state is destroyed first.
    const QPointer<VideoPlayerProvider> playerRef(player);
    const QPointer<CastProvider> castRef(cast);
    BottomSheetRoute::Builder builder = [playerRef, castRef, controlSheet](QWidget* parent) -> QWidget* {
        auto* host = new QWidget(parent);
        VideoPlayerProviderScope::attach(host, playerRef.data());
        CastProviderScope::attach(host, castRef.data());
        AppNavigator* nav = GlobalNavigator::instance().navigator();
        const int available = nav ? nav->height() : (parent ? parent->height() : 0);
        // A navigator 1000 high gives a host of 350. Without a navigator the parent's height is
        // used, and the result is at least 1.
        host->setFixedHeight(std::max(1, int(available * kHeightShare)));
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
        if (controlSheet) {
            auto* menu = new CastControlMenu(host);
            menu->closeSheet = [] { GlobalNavigator::instance().pop(); };
            if (castRef)
                cast_sheets_detail::closeWhenCastEnds(menu, castRef.data());
            layout->addWidget(menu);
        } else {
            layout->addWidget(new CastDevicesList(host));
        }
        return host;
    };
    // Both ways of dismissing the sheet by hand are on for the device list and off for the control
    // sheet.
    const bool dismissible = !controlSheet;
    spawn(GlobalNavigator::instance().openModalBottomSheet(MyTheme::current().backgroundColor, std::move(builder),
                                                            dismissible, dismissible));
}
