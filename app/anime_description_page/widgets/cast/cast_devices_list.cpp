/*
 * Shows cast devices as tappable rows, or a spinner or banner in their place, and starts a cast
 * from the chosen row. bind attaches the list to the cast and player states above it, both at
 * construction and whenever it is shown, and each change signal from the cast state leads to
 * refresh. refresh picks one page of the stack and rebuilds the rows only when the devices differ.
 * A tap closes the sheet first and then works from saved weak pointers, since the list may be gone
 * by then.
 */
#include "anime_description_page/widgets/cast/cast_devices_list.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/cast/cast_device_tile.h"
#include "anime_description_page/widgets/cast/cast_sheets.h"
#include "anime_description_page/widgets/cast/no_castable_devices_banner.h"
#include "components/default_reload_indicator.h"
#include "components/kit_circular_progress.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "components/kit_text.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"
#include "utils/my_theme.h"

namespace cast_devices_list_detail {

// The page is made without a parent; the stack takes ownership when it is added. An empty text
// leaves out the label and its gap.
QWidget* spinnerPage(const QString& text)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* spinner = new KitCircularProgress(36, page);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    if (!text.isEmpty()) {
        layout->addSpacing(12);
        layout->addWidget(new KitText(text, MyTheme::current().bodyTextStyle, Qt::AlignHCenter), 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return page;
}

// The weak pointer is taken by value, so the coroutine keeps its own copy and does not rely on the
// list that started it.
QCoro::Task<void> searchAgain(QPointer<CastProvider> cast)
{
    if (cast)
        co_await cast->refreshDevices();
}

} // namespace cast_devices_list_detail

CastDevicesList::CastDevicesList(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    title_ = new KitText(QString::fromUtf8(kTitle), MyTheme::current().titleTextStyle, Qt::AlignHCenter, 1, this);
    layout->addWidget(title_);
    stack_ = new QStackedWidget(this);
    // The order in which pages are added must follow the Page enum, because refresh and page()
    // convert between enum value and stack index: 0 discovering, 1 connecting, 2 devices, 3 empty.
    stack_->addWidget(cast_devices_list_detail::spinnerPage(QString()));
    stack_->addWidget(cast_devices_list_detail::spinnerPage(QString::fromUtf8(kConnecting)));
    // The rows scroll; pulling them down past the top searches again.
    scroll_ = new SmoothScrollArea;
    listPage_ = new QWidget;
    listPage_->setAutoFillBackground(false);
    rows_ = new QVBoxLayout(listPage_);
    rows_->setContentsMargins(0, 8, 0, 8);
    rows_->setSpacing(kRowSpacing);
    // The closing stretch keeps the rows at the top and must stay the last item; refresh inserts
    // rows just before it.
    rows_->addStretch(1);
    scroll_->setContent(listPage_);
    stack_->addWidget(new DefaultReloadIndicator(scroll_, [this] { return cast_devices_list_detail::searchAgain(cast_); }, 0));
    banner_ = new NoCastableDevicesBanner([this] {
        if (cast_)
            spawn(cast_->refreshDevices());
    });
    stack_->addWidget(banner_);
    layout->addWidget(stack_, 1);
    bind();
}

CastDevicesList::~CastDevicesList()
{
    // The weak pointer is null if the cast state was destroyed first, and then there is nobody to
    // tell.
    if (cast_)
        cast_->setDevicesListVisible(false);
}

void CastDevicesList::bind()
{
    CastProvider* cast = CastProviderScope::maybeOf(this);
    // Only a change of cast state does any work here, so repeated shows neither connect twice nor
    // report visibility again. The old state is released before the new one is taken.
    if (cast != cast_) {
        if (cast_) {
            disconnect(changed_);
            cast_->setDevicesListVisible(false);
        }
        cast_ = cast;
        if (cast_) {
            cast_->setDevicesListVisible(true);
            changed_ = connect(cast_, &ChangeNotifier::changed, this, &CastDevicesList::refresh);
        }
    }
    player_ = VideoPlayerProviderScope::maybeOf(this);
    refresh();
}

void CastDevicesList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    bind();
}

CastDevicesList::Page CastDevicesList::page() const
{
    return Page(stack_->currentIndex());
}

void CastDevicesList::refresh()
{
    const bool present = cast_ != nullptr;
    title_->setVisible(present);
    stack_->setVisible(present);
    if (!present)
        return;
    const QList<CastDevicePtr> devices = cast_->devices();
    // Order decides: during a search the spinner covers devices already known, and the banner
    // appears only when nothing is running and the list is empty. The rows below are brought up to
    // date whichever page is showing.
    Page page = Page::empty;
    if (cast_->isDiscovering())
        page = Page::discovering;
    else if (cast_->isConnecting())
        page = Page::connecting;
    else if (!devices.isEmpty())
        page = Page::devices;
    stack_->setCurrentIndex(int(page));

    // Rows are rebuilt only when the list itself changed (same devices, same texts: kept).
    bool same = devices.size() == tiles_.size();
    // Compares position by position, so a mere change of order also counts as different. Unequal
    // sizes make the flag false beforehand, which keeps the index within both lists.
    for (qsizetype i = 0; same && i < devices.size(); ++i) {
        const CastDevicePtr& old = tiles_[i]->device();
        same = old->equals(*devices[i]) && old->name() == devices[i]->name()
            && old->description() == devices[i]->description() && old->isAvailable() == devices[i]->isAvailable();
    }
    if (same)
        return;
    // Old rows leave the layout at once; they are deleted later (a row's own tap may be running).
    for (auto* tile : tiles_) {
        rows_->removeWidget(tile);
        tile->hide();
        tile->deleteLater();
    }
    tiles_.clear();
    for (const CastDevicePtr& device : devices) {
        auto* tile = new CastDeviceTile(device, [this](const CastDevicePtr& d) { onTileTapped(d); }, listPage_);
        // count() - 1 is the stretch's index. With the old rows removed only the stretch is left,
        // so the first row goes in at 0, the next at 1, and the order of the devices is kept.
        rows_->insertWidget(rows_->count() - 1, tile);
        tile->show(); // now, not one event later, so the rows view follows in one pass
        tiles_.append(tile);
    }
}

void CastDevicesList::onTileTapped(const CastDevicePtr& device)
{
    // Both pointers are copied to locals because the pop may destroy this list; nothing after it
    // may touch a member.
    const QPointer<CastProvider> cast = cast_;
    const QPointer<VideoPlayerProvider> player = player_;
    // Popping comes before the control sheet is opened, as a later pop would take away that new
    // sheet instead of this one.
    GlobalNavigator::instance().pop();
    // If either state or the dubs are missing, the tap does no more than close the sheet.
    if (!cast || !player || !player->dubs())
        return;
    DubsProvider* dubs = player->dubs();
    // Rows are reached only from the player of an episode; without one there is nothing to cast.
    if (!dubs->currentEpisode || !dubs->playerType)
        return;
    // The cast is started but not awaited, so the control sheet opens without waiting for the
    // connection to finish.
    spawn(cast->castCurrentPlayback(device, dubs->currentEpisode, *dubs->playerType));
    CastSheets::openControlMenu(player, cast);
}

CastProvider* CastDevicesList::castState() const
{
    return cast_;
}
