/*
 * Lists the users for moderation as cards that the lazy list builds and rebinds by index from the
 * holder's users. Each change of the holder reaches refresh(), which hands the loading flag and
 * the user count to the list body. In the other direction, a tap on a card opens the profile, and
 * its slide action asks the holder to toggle the ban. Both a new and a rebound card take their
 * look from applyUser(). The cards and the list work on the screen's holder, so they have to be
 * destroyed before it.
 */
#include "admin_page/screens/admin_users_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "admin_page/providers/admin_users_provider.h"
#include "admin_page/widgets/admin_avatar.h"
#include "admin_page/widgets/admin_list_body.h"
#include "admin_page/widgets/admin_texts.h"
#include "components/custom_slidable.h"
#include "components/default_reload_indicator.h"
#include "components/fitted_text.h"
#include "components/kit_linear_progress.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"

namespace admin_users_screen_detail {

const QColor kBanRed(0xD3, 0x2F, 0x2F);
// Banned users' texts: a red that stays readable on the theme's cards.
const QColor kBannedOnDark(0xFF, 0x8A, 0x80);
const QColor kBannedOnLight(0xB7, 0x1C, 0x1C);
const QColor kUnbanBlue(0x19, 0x76, 0xD2);
// Half of it is the margin above each card and half the margin below, and the list's item extent
// includes the whole; these uses have to agree.
constexpr int kCardGap = 10;

} // namespace admin_users_screen_detail

// ---- AdminUserCard --------------------------------------------------------------------------------

AdminUserCard::AdminUserCard(AdminUsersProvider* holder, const AdminUser& user, QWidget* parent)
    : QWidget(parent), holder_(holder), user_(user)
{
    setObjectName(QStringLiteral("AdminUserCard"));
    tile_ = new QWidget;
    tile_->setCursor(Qt::PointingHandCursor);
    // The tile is a plain QWidget without a click signal, so its mouse releases are picked up in
    // eventFilter().
    tile_->installEventFilter(this);
    auto* row = new QHBoxLayout(tile_);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    ThemeTextStyle style = MyTheme::current().bodyTextStyle;
    style.size = kFontSize;
    style.weight = 600;
    name_ = new FittedText(QString(), style);
    subtitle_ = AdminTexts::label(QString(), kFontSize);
    texts->addStretch(1);
    texts->addWidget(name_);
    texts->addWidget(subtitle_);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // The avatar goes first; applyUser places it.
    QPointer<AdminUserCard> self(this);
    // The id is read when the action fires, not captured here, so a card rebound to another user
    // acts on the one it shows now. The guard covers an action that fires after the card is gone.
    auto toggle = [self] {
        if (self && self->holder_)
            spawn(self->holder_->toggleBan(self->user_.userId));
    };
    // Both actions are made once and share the handler, since toggleBan() takes just the id;
    // applyUser() chooses which of them is offered.
    ban_ = new IconSlideAction(AppIcons::noEntry(), QStringLiteral("BAN syka!"), admin_users_screen_detail::kBanRed, toggle);
    unban_ = new IconSlideAction(AppIcons::checkCircleOutline(), QStringLiteral("unBAN"), admin_users_screen_detail::kUnbanBlue, toggle);
    // The first list is empty, so nothing opens on the primary side. Both actions go in here, and
    // applyUser() then narrows the secondary side to one.
    slidable_ = new CustomSlidable({}, tile_, {ban_, unban_}, SlidableExtents{std::nullopt, 0.25, kActionExtent});
    // The slide item takes no size from its content: the tile's height is fixed.
    slidable_->setFixedHeight(kTileHeight);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, admin_users_screen_detail::kCardGap / 2, 0, admin_users_screen_detail::kCardGap / 2);
    root->addWidget(slidable_);
    // Comes last because it fills the labels, inserts the avatar into the tile's row and sets the
    // slide item's actions, all of which must exist by now.
    applyUser();
}

// Rebinds the card to another user or to newer data of the same one. The avatar is rebuilt only
// when the picture or the user differs, so a changed ban or name leaves the picture in place.
void AdminUserCard::setUser(const AdminUser& user)
{
    // Compared before user_ is overwritten; afterwards the two would be equal and the old avatar
    // would stay.
    const bool newPicture = user.imageUrl != user_.imageUrl || user.userId != user_.userId;
    user_ = user;
    if (newPicture) {
        // Deleting the widget also takes it out of the tile's layout; the null pointer then tells
        // applyUser() to make a new one.
        delete avatar_;
        avatar_ = nullptr;
    }
    applyUser();
}

void AdminUserCard::applyUser()
{
    if (!avatar_) {
        avatar_ = new AdminAvatar(user_.imageUrl);
        // Index 0 puts the avatar left of the texts, also when it is replaced later. The cast
        // holds because the constructor gave the tile a QHBoxLayout.
        static_cast<QHBoxLayout*>(tile_->layout())->insertWidget(0, avatar_);
    }
    name_->setText(user_.name + QStringLiteral(" [") + QString::number(user_.userId) + QLatin1Char(']'));
    subtitle_->setText(PassedTimeToString::toNormDate(user_.lastOnline));
    const MyTheme& theme = MyTheme::current();
    const QColor ink = user_.banned ? bannedColor() : theme.bodyTextStyle.color;
    // The style is copied and only its colour changed, so the size and weight set in the
    // constructor survive every rebind.
    ThemeTextStyle style = name_->style();
    style.color = ink;
    name_->setStyle(style);
    QPalette pal = subtitle_->palette();
    pal.setColor(QPalette::WindowText, ink);
    subtitle_->setPalette(pal);
    // Has to follow user_.banned in the same way as banAction(), which reports the action on
    // offer.
    slidable_->setSecondaryActions({user_.banned ? static_cast<QWidget*>(unban_) : static_cast<QWidget*>(ban_)}, kActionExtent);
    tile_->setEnabled(true);
    update();
}

QColor AdminUserCard::bannedColor()
{
    // Reads the theme at each call and keeps nothing; a card takes up another theme's colour when
    // applyUser() next runs.
    return MyTheme::current().isLight ? admin_users_screen_detail::kBannedOnLight : admin_users_screen_detail::kBannedOnDark;
}

QWidget* AdminUserCard::banAction() const
{
    return user_.banned ? static_cast<QWidget*>(unban_) : static_cast<QWidget*>(ban_);
}

QString AdminUserCard::nameText() const
{
    return name_->text();
}

QColor AdminUserCard::nameColor() const
{
    return name_->style().color;
}

QString AdminUserCard::subtitleText() const
{
    return subtitle_->text();
}

bool AdminUserCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tile_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The event is addressed to the tile, so the position is in the tile's coordinates; a
        // release outside it does not open the profile.
        if (mouse->button() == Qt::LeftButton && tile_->rect().contains(mouse->position().toPoint()))
            spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/profile/") + QString::number(user_.userId)));
    }
    // The click is not consumed: the base filter's result is returned, so the tile still gets the
    // event.
    return QWidget::eventFilter(watched, event);
}

void AdminUserCard::paintEvent(QPaintEvent*)
{
    // A tinted panel with a soft shadow behind the tile.
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(slidable_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor shadow = theme.shadowColor;
    // Three rounded layers, the widest and faintest first: i = 3, 2, 1 give alpha 0.06, 0.12,
    // 0.18, and their overlap darkens towards the panel. The + 2 shifts them down, so the widest
    // reaches 1 pixel above the panel and 5 below, which just fits the 5 pixel margin under the
    // card.
    for (int i = 3; i >= 1; --i) {
        shadow.setAlphaF(0.06 * (4 - i));
        QPainterPath s;
        s.addRoundedRect(panel.adjusted(-i, -i + 2, i, i + 2), 14 + i, 14 + i);
        p.fillPath(s, shadow);
    }
    QPainterPath path;
    path.addRoundedRect(panel, 14, 14);
    p.fillPath(path, KitColors::over(theme.accentColor, 0.06, theme.cardColor));
}

// ---- AdminUsersScreen -----------------------------------------------------------------------------

AdminUsersScreen::AdminUsersScreen(std::unique_ptr<AdminUsersProvider> holder, QWidget* parent)
    : QWidget(parent), holder_(holder ? std::move(holder) : std::make_unique<AdminUsersProvider>())
{
    setObjectName(QStringLiteral("AdminUsersScreen"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setMaximumWidth(AdminTexts::kColumnMaxWidth);
    outer->addWidget(column);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(8, 0, 8, 0);
    v->setSpacing(0);
    v->addWidget(AdminTexts::pageTitle(QStringLiteral("Users")));
    list_ = new LazyListView(holder_->scrollController());
    // Must equal the height a card really takes: the fixed tile plus 5 above and 5 below.
    list_->setItemExtent(AdminUserCard::kTileHeight + admin_users_screen_detail::kCardGap);
    // The 80 at the bottom lets the last card scroll clear of the console's up and down buttons,
    // which reach 38 + 16 = 54 above the edge.
    list_->setPadding(QMarginsF(4, 4, 4, 80));
    AdminUsersProvider* h = holder_.get();
    // The first function makes a card for an index, the second rebinds an existing one. Both look
    // the user up at the moment of the call, so the index must lie within the holder's current
    // list.
    AdminListBody::setCards<AdminUserCard>(
        list_, [h](int index) { return new AdminUserCard(h, h->users().at(index)); },
        [h](AdminUserCard* card, int index) { card->setUser(h->users().at(index)); });
    parts_ = AdminListBody::addBody(v, list_, h, &AdminUsersProvider::loadUsers);
    connect(h, &ChangeNotifier::changed, this, &AdminUsersScreen::refresh);
    refresh();
}

// holder_ is a member and would be destroyed before QWidget deletes the children, so the body is
// deleted by hand while the holder still exists.
AdminUsersScreen::~AdminUsersScreen()
{
    // The list and its cards go before the holder they watch.
    delete parts_.body;
    parts_.body = nullptr;
}

bool AdminUsersScreen::showsFirstLoad() const
{
    return parts_.showsFirstLoad();
}

bool AdminUsersScreen::showsPageLoad() const
{
    return parts_.showsPageLoad();
}

AdminUserCard* AdminUsersScreen::cardFor(qint64 userId) const
{
    // Searches just the items the list has built now, so a user whose card is not built gives null
    // even when the holder has that user.
    for (int index : list_->builtIndexes())
        if (auto* card = qobject_cast<AdminUserCard*>(list_->builtItem(index)); card && card->user().userId == userId)
            return card;
    return nullptr;
}

void AdminUsersScreen::refresh()
{
    // Passes the whole state each time instead of a difference, so it can run after any change,
    // and the constructor uses it for the first display too.
    AdminListBody::showState(parts_.body, parts_.pageLoad, list_, holder_->isLoading(), int(holder_->users().size()));
}
