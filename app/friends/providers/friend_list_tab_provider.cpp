/*
 * Mirrors the tab controller as an active tab plus an offset; listeners hear of ticks through
 * offsetChanged and of a new tab through both signals.
 */
#include "friends/providers/friend_list_tab_provider.h"

#include "components/pager/tab_controller.h"

FriendListTabProvider::FriendListTabProvider(TabController* tab, QObject* parent)
    : ChangeNotifier(parent)
    , tab_(tab)
    , activeTab_(tab->index())
    , offset_(tab->animationValue() - tab->index())
{
    connect(tab, &TabController::animationTick, this, [this] {
        const double offset = tab_->animationValue() - tab_->index();
        if (offset == offset_)
            return;
        offset_ = offset;
        emit offsetChanged(offset_);
    });
    connect(tab, &TabController::indexChanged, this, [this] {
        if (tab_->index() == activeTab_)
            return;
        // Both fields change before either signal: at position 1.4, going from tab 1 to 2 turns
        // 0.4 into -0.6, and the sum stays 1.4.
        activeTab_ = tab_->index();
        // The offset is measured from the new index from now on.
        offset_ = tab_->animationValue() - tab_->index();
        emit offsetChanged(offset_);
        notifyListeners();
    });
}
