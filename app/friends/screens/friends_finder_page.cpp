/*
 * Shows the user search as a stack of four bodies under an app bar, one visible at a time. The
 * holder keeps the search state: menu actions change it, its changed signal runs refresh, and
 * refresh picks the body from isLoading and friends. The results list uses the holder's scroll
 * controller, so the list must be destroyed before the holder.
 */
#include "friends/screens/friends_finder_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "components/banners/banners.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "friends/providers/friends_provider.h"
#include "friends/widgets/friend_list.h"
#include "friends/widgets/friends_list_placeholder.h"
#include "friends/widgets/user_search_field.h"
#include "navigation/responsive_scaffold.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace friends_finder_page_detail {
const QString kWindowTitle = QStringLiteral("V E L M O R A - Поиск друзей");
constexpr double kBannerHeightShare = 0.8;
} // namespace friends_finder_page_detail

namespace ffpd = friends_finder_page_detail;

// Picks the menu from the status the record has at the moment of the call, so after a change the
// menu has to be asked for again. Each action keeps the record by its own pointer and the holder
// by a QPointer, so choosing an entry after the holder is gone does nothing.
QList<FriendMenuItem> FriendsFinderPage::menuFor(FriendsProvider* holder, const FriendPtr& f)
{
    QPointer<FriendsProvider> h = holder;
    // Binds a holder method to this record: act(&FriendsProvider::pin) gives a callback that runs
    // pin(f) and hands the task to spawn, since a plain callback can't await it.
    auto act = [h, f](QCoro::Task<void> (FriendsProvider::*op)(FriendPtr)) {
        return [h, f, op] {
            if (h)
                spawn((h.data()->*op)(f));
        };
    };
    switch (f->friendStatus) {
    case FriendStatus::none:
        return {{AppIcons::personAdd(), QStringLiteral("Добавить"), act(&FriendsProvider::sendFriendRequest)}};
    case FriendStatus::friend_:
        return {f->isBestFriend ? FriendMenuItem{AppIcons::material(QStringLiteral("push-pin-outlined")), QStringLiteral("Открепить"),
                                                 act(&FriendsProvider::unpin)}
                                : FriendMenuItem{AppIcons::material(QStringLiteral("push-pin")), QStringLiteral("Закрепить"),
                                                 act(&FriendsProvider::pin)},
                {AppIcons::material(QStringLiteral("delete")), QStringLiteral("Удалить"), act(&FriendsProvider::removeFriend)}};
    case FriendStatus::invite:
        return {{AppIcons::material(QStringLiteral("check")), QStringLiteral("Принять"), act(&FriendsProvider::acceptFriendship)},
                {AppIcons::close(), QStringLiteral("Отклонить"), act(&FriendsProvider::rejectFriendRequest)}};
    case FriendStatus::request:
        // A request the user sent is cancelled through the same call that declines a received one.
        return {{AppIcons::close(), QStringLiteral("Отменить"), act(&FriendsProvider::rejectFriendRequest)}};
    }
    return {};
}

FriendsFinderPage::FriendsFinderPage(QWidget* parent) : QWidget(parent), holder_(new FriendsProvider(this))
{
    setObjectName(QStringLiteral("FriendsFinderPage"));
    setWindowTitle(ffpd::kWindowTitle);
    auto* titleRow = new QWidget;
    auto* row = new QHBoxLayout(titleRow);
    row->setContentsMargins(0, 0, 16, 0);
    row->setSpacing(16);
    title_ = new QLabel(QStringLiteral("Поиск друзей"));
    title_->setObjectName(QStringLiteral("friendsFinderTitle"));
    title_->setTextFormat(Qt::PlainText);
    const ThemeTextStyle style = MyTheme::current().titleTextStyle.withSize(22);
    title_->setFont(style.font());
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, style.color);
    title_->setPalette(pal);
    field_ = new UserSearchField(holder_);
    field_->setMaximumWidth(UserSearchField::kMaxWidth);
    field_->setFixedHeight(UserSearchField::kHeight);
    row->addWidget(title_);
    row->addStretch(1);
    row->addWidget(field_, 1);
    appBar_ = new AppAppBar(nullptr, titleRow, {}, Qt::Alignment(), nullptr, this);

    body_ = new QStackedWidget(this);
    placeholder_ = new FriendsListPlaceholder;
    bannerArea_ = new QWidget;
    auto* bannerColumn = new QVBoxLayout(bannerArea_);
    banner_ = new UserSearchBanner;
    bannerColumn->addStretch(1);
    bannerColumn->addWidget(banner_, 0, Qt::AlignCenter);
    bannerColumn->addStretch(1);
    nothing_ = new NothingFoundBanner;
    QPointer<FriendsProvider> h = holder_;
    results_ = new FriendList({}, [h](const FriendPtr& f) { return h ? menuFor(h, f) : QList<FriendMenuItem>(); },
                              holder_->scrollController());
    body_->addWidget(placeholder_);
    body_->addWidget(bannerArea_);
    body_->addWidget(nothing_);
    body_->addWidget(results_);
    appBar_->setBackdropSource(body_);
    connect(holder_, &ChangeNotifier::changed, this, &FriendsFinderPage::refresh);
    refresh();
}

// Qt deletes children in the order they were added, and the holder was added first, so without the
// explicit delete it would go before the body.
FriendsFinderPage::~FriendsFinderPage()
{
    // The list detaches from the holder's scroll controller before the holder goes.
    delete body_;
    body_ = nullptr;
}

QWidget* FriendsFinderPage::currentBody() const
{
    return body_->currentWidget();
}

// The order of the tests matters: findFriends leaves the previous friends value in place while it
// waits, so isLoading has to be asked before it.
void FriendsFinderPage::refresh()
{
    if (holder_->isLoading) {
        body_->setCurrentWidget(placeholder_);
        shownSearch_ = false;
        return;
    }
    if (!holder_->friends) {
        body_->setCurrentWidget(bannerArea_);
        shownSearch_ = false;
        return;
    }
    if (holder_->friends->isEmpty()) {
        body_->setCurrentWidget(nothing_);
        shownSearch_ = false;
        return;
    }
    // A new search starts at the top of its results.
    if (!shownSearch_)
        holder_->scrollController()->jumpTo(0);
    // Stays set while results are on show, so a page appended by loadMore keeps the scroll
    // position; any other body resets it, and the next results start at the top.
    shownSearch_ = true;
    results_->setFriends(*holder_->friends);
    body_->setCurrentWidget(results_);
}

void FriendsFinderPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const bool small = SizeExtensions::isSm(double(window() ? window()->width() : w));
    title_->setVisible(!small);
    const int barH = appBar_->preferredHeight();
    appBar_->setGeometry(0, 0, w, barH);
    const int content = std::min(w, kMaxWidth);
    // With w = 1600 the content is 1300 wide and starts at x = 150. The body starts at y = 0 and
    // runs behind the app bar, so skeleton and results get the bar's height as a top inset.
    body_->setGeometry((w - content) / 2, 0, content, height());
    placeholder_->setTopInset(barH);
    results_->setTopInset(barH);
    // The banner stands centred in the upper 80 % of the window.
    const int spare = height() - int(height() * ffpd::kBannerHeightShare);
    // At a height of 1000, spare is 1000 - 800 = 200, and that bottom margin centres the banner in
    // the top 800.
    bannerArea_->layout()->setContentsMargins(0, 0, 0, std::max(0, spare));
    appBar_->raise();
}

void FriendsFinderPage::mousePressEvent(QMouseEvent* event)
{
    // A tap outside the field takes the keyboard focus from it.
    field_->edit()->clearFocus();
    QWidget::mousePressEvent(event);
}
