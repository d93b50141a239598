/*
 * Lays out the three friend tabs around one FriendsListProvider and keeps them in step with it.
 * The pager asks buildPage for a tab's page; each page is a stack of skeleton and list, and
 * refresh flips the stacks and passes the provider's lists to the pages that exist. Menu actions
 * go to the provider, whose changed signal leads back to refresh. layoutParts places the parts by
 * width, and applyInsets then keeps the lists' content clear of the bars.
 */
#include "friends/screens/friends_list_page.h"

#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>

#include "components/pager/pager_view.h"
#include "components/pager/tab_controller.h"
#include "friends/providers/friend_list_tab_provider.h"
#include "friends/providers/friends_list_provider.h"
#include "friends/widgets/friend_list.h"
#include "friends/widgets/friend_list_bars.h"
#include "friends/widgets/friends_list_placeholder.h"
#include "navigation/bottom_nav_bar.h"
#include "provider_container.h"
#include "utils/async.h"
#include "utils/size_extensions.h"

namespace friends_list_page_detail {

// One callback for the whole run, shared by every page; returning a reference lets the setter
// replace it.
std::function<void()>& pendingAnswered()
{
    static std::function<void()> callback;
    return callback;
}

// Takes its arguments by value, because the coroutine may outlive the menu and the page that
// started it; it needs only the provider.
QCoro::Task<void> answer(QPointer<FriendsListProvider> lists, FriendPtr f, bool accept)
{
    if (!lists)
        co_return;
    const bool ok = accept ? co_await lists->acceptFriendship(f) : co_await lists->rejectFriendship(f);
    if (ok) {
        const auto callback = pendingAnswered();
        if (callback)
            callback();
    }
}

} // namespace friends_list_page_detail

namespace flpage = friends_list_page_detail;

void FriendsListPage::setOnPendingAnswered(std::function<void()> callback)
{
    flpage::pendingAnswered() = std::move(callback);
}

FriendsListPage::FriendsListPage(FriendsListProvider* lists, QWidget* parent)
    : QWidget(parent), lists_(lists ? lists : providers().userFriendsRiverpod())
{
    setObjectName(QStringLiteral("FriendsListPage"));
    tab_ = new TabController(3, 1, this);
    tabs_ = new FriendListTabProvider(tab_, this);
    pager_ = new PagerView(tab_->pageController(), 3, [this](int page) { return buildPage(page); }, this);
    sideBar_ = new FriendListSideBar(lists_, tabs_, tab_, this);
    bottomBar_ = new FriendListBottomBar(lists_, tabs_, tab_, this);
    bottomBar_->setBackdropSource(pager_);
    appBar_ = new FriendListAppbar(lists_, tab_, this);
    appBar_->setBackdropSource(pager_);
    connect(lists_, &ChangeNotifier::changed, this, &FriendsListPage::refresh);
    refresh();
    // Each opening loads (the first of the run with the skeleton, later ones silently).
    QPointer<FriendsListProvider> guarded = lists_;
    // Runs from the event loop, after the constructor has returned. With the page as context the
    // call is dropped if the page is deleted first, and the QPointer covers the provider.
    QTimer::singleShot(0, this, [guarded] {
        if (guarded)
            spawn(guarded->loadList());
    });
}

// tab_ was added as a child before pager_, and Qt deletes children in that order, so the pager has
// to be deleted by hand first.
FriendsListPage::~FriendsListPage()
{
    // The pages go before the tab controller their pager follows.
    delete pager_;
    pager_ = nullptr;
}

// Builds one tab's page: index 0 of the stack is the skeleton, index 1 the list, and refresh
// relies on that order. The new parts are stored in the members first, because refresh and
// applyInsets reach them only through those.
QWidget* FriendsListPage::buildPage(int page)
{
    auto* stack = new QStackedWidget;
    auto* placeholder = new FriendsListPlaceholder;
    stack->addWidget(placeholder);
    QPointer<FriendsListPage> self(this);
    QWidget* list = nullptr;
    switch (page) {
    case 0:
        sent_ = new FriendList({}, [self](const FriendPtr& f) { return self ? self->sentMenu(f) : QList<FriendMenuItem>(); });
        list = sent_;
        break;
    case 1:
        friends_ = new PinnedFriendList({}, [self](const FriendPtr& f) { return self ? self->friendsMenu(f) : QList<FriendMenuItem>(); });
        list = friends_;
        break;
    default:
        received_ = new FriendList({}, [self](const FriendPtr& f) { return self ? self->receivedMenu(f) : QList<FriendMenuItem>(); });
        list = received_;
        break;
    }
    stack->addWidget(list);
    stacks_[page] = stack;
    placeholders_[page] = placeholder;
    // The members keep plain pointers to the page, so it must not be dropped once built.
    PagerView::setKeepAlive(stack, true);
    // A page built after the provider's last signal would stay empty until the next one, so it is
    // filled and inset here.
    refresh();
    applyInsets();
    return stack;
}

QWidget* FriendsListPage::tabBody(int tab) const
{
    return tab >= 0 && tab < 3 ? stacks_[tab] : nullptr;
}

bool FriendsListPage::showsPlaceholder(int tab) const
{
    // False for a tab that is out of range or not built yet.
    return tabBody(tab) && stacks_[tab]->currentWidget() == placeholders_[tab];
}

QList<FriendMenuItem> FriendsListPage::sentMenu(const FriendPtr& f)
{
    QPointer<FriendsListProvider> lists = lists_;
    return {{AppIcons::close(), QStringLiteral("Отменить"), [lists, f] {
                 if (lists)
                     spawn(lists->removeSent(f));
             }}};
}

QList<FriendMenuItem> FriendsListPage::friendsMenu(const FriendPtr& f)
{
    QPointer<FriendsListProvider> lists = lists_;
    QList<FriendMenuItem> items;
    if (f->isBestFriend)
        items.append({AppIcons::material(QStringLiteral("push-pin-outlined")), QStringLiteral("Открепить"), [lists, f] {
                          if (lists)
                              spawn(lists->unpin(f));
                      }});
    else
        items.append({AppIcons::material(QStringLiteral("push-pin")), QStringLiteral("Закрепить"), [lists, f] {
                          if (lists)
                              spawn(lists->pin(f));
                      }});
    items.append({AppIcons::material(QStringLiteral("delete")), QStringLiteral("Удалить"), [lists, f] {
                      if (lists)
                          spawn(lists->removeFriend(f));
                  }});
    return items;
}

QList<FriendMenuItem> FriendsListPage::receivedMenu(const FriendPtr& f)
{
    QPointer<FriendsListProvider> lists = lists_;
    // Both go through answer and not straight to the provider, so that a confirmed change runs the
    // callback.
    return {{AppIcons::material(QStringLiteral("check")), QStringLiteral("Принять"), [lists, f] { spawn(flpage::answer(lists, f, true)); }},
            {AppIcons::close(), QStringLiteral("Отклонить"), [lists, f] { spawn(flpage::answer(lists, f, false)); }}};
}

void FriendsListPage::refresh()
{
    if (!lists_)
        return;
    const bool loading = lists_->isLoading;
    for (int i = 0; i < 3; ++i) {
        if (!stacks_[i])
            continue;
        stacks_[i]->setCurrentIndex(loading ? 0 : 1);
    }
    if (sent_)
        sent_->setFriends(lists_->requests);
    if (friends_)
        friends_->setFriends(lists_->friends);
    if (received_)
        received_->setFriends(lists_->pendings);
}

void FriendsListPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void FriendsListPage::layoutParts()
{
    const int w = width();
    const int h = height();
    const bool narrow = FriendListFrame::isNarrow(window() ? window()->width() : w);
    // Kept for applyInsets, which also runs from buildPage, without a resize.
    narrow_ = narrow;
    const int content = std::min(w, FriendListFrame::kMaxContentWidth);
    const int left = (w - content) / 2;
    const int barH = appBar_->preferredHeight();
    appBar_->setGeometry(0, 0, w, barH);
    int pagesWidth = content;
    if (narrow) {
        sideBar_->hide();
        bottomBar_->show();
        bottomBar_->setGeometry(0, h - BottomBarShell::kHeight, w, BottomBarShell::kHeight);
    } else {
        bottomBar_->hide();
        const int side = SizeExtensions::isLg(double(w)) ? FriendListFrame::kLargeSideBarWidth : FriendListFrame::kSideBarWidth;
        // At w = 1700 with the 400 wide side bar: content is 1500, left is 100, the pages get
        // 1100, and the side bar starts at x = 1200.
        pagesWidth = content - side;
        sideBar_->show();
        sideBar_->setGeometry(left + pagesWidth, FriendListFrame::kSideBarTop, side, std::max(0, h - FriendListFrame::kSideBarTop));
    }
    pager_->setGeometry(left, 0, pagesWidth, h);
    // The pager takes the full height, so the bars must be stacked above it.
    appBar_->raise();
    bottomBar_->raise();
    applyInsets();
}

void FriendsListPage::applyInsets()
{
    // A page built before the constructor has reached the app bar finds no height to take;
    // layoutParts sets its insets later.
    if (!appBar_)
        return;
    const int barH = appBar_->preferredHeight();
    const int bottom = narrow_ ? BottomBarShell::kHeight : 0;
    for (int i = 0; i < 3; ++i) {
        if (placeholders_[i])
            placeholders_[i]->setTopInset(barH);
    }
    if (sent_) {
        sent_->setTopInset(barH);
        sent_->setBottomInset(bottom);
    }
    if (received_) {
        received_->setTopInset(barH);
        received_->setBottomInset(bottom);
    }
    if (friends_) {
        friends_->setTopInset(barH);
        friends_->setBottomInset(bottom);
    }
}
