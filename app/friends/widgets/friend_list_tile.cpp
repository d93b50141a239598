/*
 * Draws the rows of a list of people: avatar, name and time since last online on a card, with a
 * pin for a best friend. FriendTileContent paints the inside and lets the mouse through.
 * FriendListTile puts it in an ItemListCard and adds a menu button and a crown, while
 * OtherFriendTile paints its own card and has neither. Records enter through setFriend, which
 * hands them to the content with the window's size class. That class depends on the window, so
 * both tiles check it again on resize. A tap opens the profile; menu entries come from the
 * caller's builder at each press.
 */
#include "friends/widgets/friend_list_tile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QWidgetAction>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidgetAction>
#include <cmath>

#include "components/authorized.h"
#include "components/fitted_text.h"
#include "components/gradients/card_top_gradient.h"
#include "components/item_list_card.h"
#include "components/snack_bars.h"
#include "navigation/global_navigator.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/account/session_state.h"
#include "utils/async.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace friend_list_tile_detail {

// Margins between a tile's edge and its card. Both tile classes and the crown layer use the same
// values, which keeps card, content and crown lined up: in a tile 400 wide the card runs from x =
// 10 to x = 390.
constexpr int kCardSide = 10;
constexpr int kCardTop = 12; // room for the crown over the card's edge
constexpr int kCardBottom = 6;
constexpr int kAvatarLeft = 18;
constexpr int kTextGap = 16;
// The busy bar fits inside kTextGap: 4 of gap and 4 of bar take 8 of the 16 pixels between avatar
// and text, so the text does not move when the bar appears.
constexpr int kBusyGap = 4;
constexpr int kBusyWidth = 4;
constexpr int kMenuButton = 40;
constexpr int kBusyMs = 1200;

// Judges by the width of the whole window, not of the row. A tile without a parent is its own
// window, so the answer can change once it is placed; the resize handlers check for that.
bool smallWindowOf(const QWidget* w)
{
    const QWidget* win = w->window();
    return SizeExtensions::isSm(win ? win->width() : w->width());
}

bool signedIn()
{
    return Authorized::session().signedIn();
}

void openProfile(const FriendPtr& f)
{
    if (f)
        spawn(GlobalNavigator::instance().pushNamed(FriendTiles::profileRoute(f->userId)));
}

// The pin marker: an upright bar at the card's left edge.
void paintPin(QPainter& p, const QRectF& card)
{
    const MyTheme& t = MyTheme::current();
    const QRectF bar(card.left(), card.center().y() - FriendTiles::kPinHeight / 2, FriendTiles::kPinWidth,
                     FriendTiles::kPinHeight);
    // The shape starts half a pin width left of the card and the clip cuts that part off, so only
    // the right-hand corners look rounded and the left side stays flush with the card's edge.
    QPainterPath path;
    path.addRoundedRect(bar.adjusted(-FriendTiles::kPinWidth / 2, 0, 0, 0), FriendTiles::kPinWidth / 2,
                        FriendTiles::kPinWidth / 2);
    p.save();
    p.setClipRect(QRectF(card.left(), card.top(), card.width(), card.height()));
    p.fillPath(path, t.accentColor);
    p.restore();
}

// The crown over the card's upper edge, leaning by −20° about its bottom centre.
void paintCrownAt(QPainter& p, const QRectF& card, const QList<double>& crown)
{
    // The size check must come first: the code below reads crown[0] to crown[4] without further
    // tests.
    if (!FriendTiles::isDrawableCrown(crown))
        return;
    const qreal box = FriendTiles::kCrownBox;
    const QPointF bottomCentre(card.left() + FriendTiles::kCrownLeft + box / 2,
                               card.top() - FriendTiles::kCrownAbove + box);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the bottom centre before the turn, and the crown is then shifted by half
    // its width and its full height. In this order it leans about its foot; shifting first would
    // swing it around another point.
    p.translate(bottomCentre);
    p.rotate(FriendTiles::kCrownTurnDegrees);
    // Element 1 is the width and element 0 the height, both as fractions of the box and clamped to
    // 0..1. A width of 0.5 gives half the box, and 1.7 is drawn as the full box.
    const qreal w = std::clamp(crown[1], 0.0, 1.0) * box, h = std::clamp(crown[0], 0.0, 1.0) * box;
    p.translate(-w / 2, -h);
    paintCrown(p, w, h, crown[2], crown[3], crown[4]);
    p.restore();
}

QColor hoverColor(const MyTheme& t)
{
    QColor c = t.foregroundColor;
    c.setAlphaF(0.08);
    return c;
}

// Draws the crown of the tile's user over the card's upper edge (a child above the card, which
// would otherwise cover it).
class CrownLayer : public QWidget {
public:
    explicit CrownLayer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QList<double> crown;
    QRectF card;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintCrownAt(p, card, crown);
    }
};

// One factory shared by all tiles, kept in a function-local static so it exists from the first
// call on. It stays empty until setMenuRowFactory is called, and an empty factory means plain menu
// actions.
FriendListTile::MenuRowFactory& menuRowFactory()
{
    static FriendListTile::MenuRowFactory factory;
    return factory;
}

} // namespace friend_list_tile_detail

namespace ftd = friend_list_tile_detail;

// ---- FriendTiles ---------------------------------------------------------------------------------

int FriendTiles::rowHeight(bool smallWindow)
{
    return smallWindow ? kSmallRowHeight : kRowHeight;
}

int FriendTiles::avatarSize(bool smallWindow)
{
    return smallWindow ? kSmallAvatar : kAvatar;
}

// Accepts exactly five finite numbers. An empty list means no crown, and a NaN or infinity is
// refused here because clamping would not turn a NaN into a usable size.
bool FriendTiles::isDrawableCrown(const QList<double>& crown)
{
    if (crown.size() != 5)
        return false;
    return std::all_of(crown.begin(), crown.end(), [](double v) { return std::isfinite(v); });
}

QString FriendTiles::profileRoute(qint64 userId)
{
    return QStringLiteral("/profile/") + QString::number(userId);
}

// ---- FriendTileContent ---------------------------------------------------------------------------

FriendTileContent::FriendTileContent(bool showBusy, QWidget* parent) : QWidget(parent), showBusy_(showBusy)
{
    // Mouse events pass through to whatever lies beneath, so the tile or its card handles the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Can be called again with the same record to pick up changed fields; the avatar, its position and
// the busy animation are all brought in line. A null record removes the avatar and leaves the
// content blank.
void FriendTileContent::setFriend(const FriendPtr& record, bool smallWindow)
{
    friend_ = record;
    small_ = smallWindow;
    const int size = FriendTiles::avatarSize(small_);
    // The avatar is made again only when what it shows changes.
    const QString key = friend_ ? QStringLiteral("%1|%2|%3|%4")
                                      .arg(friend_->imageUrl)
                                      .arg(size)
                                      .arg(friend_->rank.firstColor ? friend_->rank.firstColor->name(QColor::HexArgb) : QString())
                                      .arg(friend_->rank.secondColor ? friend_->rank.secondColor->name(QColor::HexArgb) : QString())
                                : QString();
    if (key != avatarKey_ || !avatar_) {
        delete avatar_;
        avatar_ = nullptr;
        if (friend_) {
            avatar_ = new ProfileImage(friend_->imageUrl, size, FriendTiles::kRingWidth, friend_->rank, {}, this);
            avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
            avatar_->show();
        }
        avatarKey_ = key;
    }
    placeAvatar();
    syncBusy();
    update();
}

// The animation exists only while the record is loading, so an idle row causes no repaints. A
// second call while busy keeps the running animation, and the bar does not jump back to its start.
void FriendTileContent::syncBusy()
{
    const bool busy = showBusy_ && friend_ && friend_->isLoading;
    if (busy && !busy_) {
        busy_ = new QVariantAnimation(this);
        busy_->setStartValue(0.0);
        busy_->setEndValue(1.0);
        busy_->setDuration(ftd::kBusyMs);
        busy_->setLoopCount(-1);
        connect(busy_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        busy_->start();
    } else if (!busy && busy_) {
        delete busy_;
        busy_ = nullptr;
    }
    update();
}

void FriendTileContent::placeAvatar()
{
    if (!avatar_)
        return;
    const int size = FriendTiles::avatarSize(small_);
    avatar_->move(ftd::kAvatarLeft, (height() - size) / 2);
}

void FriendTileContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAvatar();
}

void FriendTileContent::paintEvent(QPaintEvent*)
{
    if (!friend_)
        return;
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int a = FriendTiles::avatarSize(small_);
    const QRectF box(rect());
    if (friend_->isBestFriend)
        ftd::paintPin(p, box);
    const qreal avatarTop = (height() - a) / 2.0;
    if (busy_) {
        // An upright bar just right of the avatar, as long as the avatar, with a moving segment.
        const QRectF track(ftd::kAvatarLeft + a + ftd::kBusyGap, avatarTop, ftd::kBusyWidth, a);
        QColor back = t.accentColor;
        back.setAlphaF(0.25);
        p.fillRect(track, back);
        const qreal v = busy_->currentValue().toDouble();
        const qreal len = a * 0.4;
        // The segment travels its own length more than the track, entering from below and leaving
        // at the top, so the restart of the loop is not seen. With an avatar of 50 it is 20 long
        // and travels 70: at v = 0 it lies wholly below the track, at 0.5 it covers 15 to 35 from
        // the top, at 1 it has just left.
        const qreal y = track.bottom() - (a + len) * v;
        // Both ends are cut to the track, and the height is kept from going negative.
        p.fillRect(QRectF(track.left(), std::max(track.top(), y), track.width(),
                          std::max(0.0, std::min(track.bottom(), y + len) - std::max(track.top(), y))),
                   t.accentColor);
    }
    const qreal textLeft = ftd::kAvatarLeft + a + ftd::kTextGap;
    // Leaves 4 pixels free at the right. The floor of zero matters while the row is still narrower
    // than the avatar and its gaps.
    const qreal textWidth = std::max(0.0, width() - textLeft - 4);
    ThemeTextStyle nameStyle = t.bodyTextStyle.withSize(small_ ? FriendTiles::kSmallNameSize : FriendTiles::kNameSize)
                                   .withWeight(500);
    // The fitting measures the name at several sizes: it is kept until name, width or style change.
    const QString fitKey = QStringLiteral("%1|%2|%3|%4").arg(friend_->name).arg(textWidth).arg(nameStyle.size).arg(nameStyle.color.rgba());
    if (fitKey != fitKey_) {
        fit_ = FittedText::fit(friend_->name, nameStyle, textWidth, 1);
        fitKey_ = fitKey;
    }
    const FittedTextLayout& fit = fit_;
    QFont nameFont = nameStyle.withSize(fit.fontSize).font();
    const QFontMetricsF nm(nameFont);
    ThemeTextStyle timeStyle = t.bodyTextStyle.withSize(small_ ? 14 : 16);
    QColor timeColor = timeStyle.color;
    timeColor.setAlphaF(timeColor.alphaF() * 0.7);
    const QFont timeFont = timeStyle.font();
    const QFontMetricsF tm(timeFont);
    // Measured with the fitted name font, so the two lines stay centred as a pair even when a long
    // name was shrunk. With heights 24 and 18 the block is 46, and in a content 80 high it starts
    // at 17 with the time at 45.
    const qreal blockHeight = nm.height() + 4 + tm.height();
    const qreal top = (height() - blockHeight) / 2;
    p.setFont(nameFont);
    p.setPen(nameStyle.color);
    p.drawText(QRectF(textLeft, top, textWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fit.lines.isEmpty() ? QString() : fit.lines.first());
    p.setFont(timeFont);
    p.setPen(timeColor);
    // The time is not fitted like the name but cut with an ellipsis. Its text is made anew on each
    // paint, so it moves on only when the row is repainted.
    p.drawText(QRectF(textLeft, top + nm.height() + 4, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(PassedTimeToString::passedTimeToStringRu(friend_->lastOnline), Qt::ElideRight, textWidth));
}

// ---- FriendListTile ------------------------------------------------------------------------------

FriendListTile::FriendListTile(FriendPtr record, FriendMenuBuilder menuBuilder, QWidget* parent)
    : QWidget(parent), friend_(std::move(record)), menuBuilder_(std::move(menuBuilder))
{
    setObjectName(QStringLiteral("FriendListTile"));
    content_ = new FriendTileContent(true);
    menuButton_ = new QToolButton;
    menuButton_->setObjectName(QStringLiteral("friendMenuButton"));
    menuButton_->setAutoRaise(true);
    menuButton_->setToolTip(QString());
    menuButton_->setFixedSize(ftd::kMenuButton, ftd::kMenuButton);
    menuButton_->setIconSize(QSize(24, 24));
    menuButton_->setCursor(Qt::PointingHandCursor);
    connect(menuButton_, &QToolButton::clicked, this, &FriendListTile::onMenuPressed);
    auto* trailing = new QWidget;
    auto* tl = new QHBoxLayout(trailing);
    tl->setContentsMargins(0, 0, 8, 0);
    tl->addWidget(menuButton_);
    // The tap handler reads friend_ when it runs, not when it is made, so after setFriend the card
    // opens the new record's profile.
    card_ = new ItemListCard(content_, [this] { ftd::openProfile(friend_); }, {}, trailing,
                             QMargins(ftd::kCardSide, ftd::kCardTop, ftd::kCardSide, ftd::kCardBottom), false, this);
    // Signing in or out changes how the menu button looks without a new record arriving.
    connect(&SessionState::instance(), &ChangeNotifier::changed, this, &FriendListTile::updateMenuButton);
    refresh();
}

bool FriendListTile::smallWindow() const
{
    return ftd::smallWindowOf(this);
}

// The open menu is checked before friend_ is replaced, since the test needs the old record to
// compare with. Passing the record already shown leaves the menu open and just refreshes the row.
void FriendListTile::setFriend(FriendPtr record)
{
    // A menu stays open while its row shows the same user.
    if (menu_ && record != friend_)
        menu_->close();
    friend_ = std::move(record);
    refresh();
}

QSize FriendListTile::sizeHint() const
{
    return {400, FriendTiles::rowHeight(smallWindow())};
}

// The size class is stored first because the content is laid out from it, and resizeEvent later
// compares against this stored value to see whether a refresh is due.
void FriendListTile::refresh()
{
    small_ = smallWindow();
    content_->setFriend(friend_, small_);
    updateMenuButton();
    placeCrown();
    update();
}

// When signed out the icon is only faded to 40% and the button stays enabled, so a press still
// reaches onMenuPressed and shows the sign-in notice. Only a running request disables it.
void FriendListTile::updateMenuButton()
{
    const MyTheme& t = MyTheme::current();
    const bool in = ftd::signedIn();
    QColor c = t.foregroundColor;
    if (!in)
        c.setAlphaF(0.4);
    // The icon is a pixmap rendered in one colour, so it is made again only when that colour
    // changes or no icon is set yet.
    if (c.rgba() != menuIconColor_ || menuButton_->icon().isNull()) {
        menuIconColor_ = c.rgba();
        menuButton_->setIcon(QIcon(AppIcons::pixmap(AppIcons::material(QStringLiteral("more-vert")), 24, c, devicePixelRatioF())));
    }
    // While a request about the user runs the menu does not open.
    menuButton_->setEnabled(!(friend_ && friend_->isLoading));
}

// Applies to menus opened afterwards in every FriendListTile; an open menu keeps its rows. Passing
// an empty factory brings back the plain actions.
void FriendListTile::setMenuRowFactory(MenuRowFactory factory)
{
    ftd::menuRowFactory() = std::move(factory);
}

void FriendListTile::onMenuPressed()
{
    if (!friend_ || friend_->isLoading)
        return;
    if (!ftd::signedIn()) {
        GlobalNavigator::instance().showSnackBar(SnackBars::onlyForAuthorized());
        return;
    }
    if (menu_)
        menu_->close();
    // The builder is asked at each press, so the entries fit the record as it is now. No builder
    // or an empty list means no menu opens.
    const QList<FriendMenuItem> items = menuBuilder_ ? menuBuilder_(friend_) : QList<FriendMenuItem>();
    if (items.isEmpty())
        return;
    const MyTheme& t = MyTheme::current();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("friendMenu"));
    // The menu deletes itself once closed, so menu_ must read as null from then on for the tests
    // of it here and in setFriend to hold.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Colours are written with their alpha; without it the 8% hover tint would become a solid
    // fill. The one value for %3 fills both the minimum and the maximum height, which fixes the
    // row height.
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border-radius: 8px; padding: 4px 0; }"
                                       "QMenu::item { min-height: %3px; max-height: %3px; padding: 0 24px 0 12px; }"
                                       "QMenu::item:selected { background: %4; }")
                            .arg(t.panelColor.name(QColor::HexArgb), t.bodyTextStyle.color.name(QColor::HexArgb))
                            .arg(FriendTiles::kMenuItemHeight)
                            .arg(ftd::hoverColor(t).name(QColor::HexArgb)));
    menu->setFont(t.bodyTextStyle.withSize(16).font());
    const MenuRowFactory& makeRow = ftd::menuRowFactory();
    for (const FriendMenuItem& item : items) {
        QAction* action = nullptr;
        if (makeRow) {
            auto* entry = new QWidgetAction(menu);
            QWidget* row = makeRow(item.icon, item.label);
            row->setMinimumHeight(FriendTiles::kMenuItemHeight);
            // The action takes ownership of the row widget and belongs to the menu itself, so both
            // go when the menu is deleted.
            entry->setDefaultWidget(row);
            entry->setText(item.label);
            menu->addAction(entry);
            action = entry;
        } else {
            action = menu->addAction(QIcon(AppIcons::pixmap(item.icon, 22, t.foregroundColor, devicePixelRatioF())), item.label);
        }
        // Copied into the handler because popup() returns at once: by the time an entry is chosen,
        // the local item list is gone. With the tile as context, nothing runs after the tile is
        // destroyed.
        const auto run = item.action;
        connect(action, &QAction::triggered, this, [run] {
            if (run)
                run();
        });
    }
    menu_ = menu;
    menu->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
}

// Creates the crown layer at first need and then reuses it, hiding it for records without a
// drawable crown. It runs on refresh and on resize, since both the crown and the card's width can
// change.
void FriendListTile::placeCrown()
{
    const bool show = friend_ && FriendTiles::isDrawableCrown(friend_->crown);
    if (!show) {
        if (crown_)
            crown_->hide();
        return;
    }
    if (!crown_)
        crown_ = new ftd::CrownLayer(this);
    auto* layer = static_cast<ftd::CrownLayer*>(crown_);
    layer->crown = friend_->crown;
    // The layer starts at the tile's own origin, so the card rectangle below, given in tile
    // coordinates, is valid in the layer too. It covers only the top strip the crown needs.
    layer->setGeometry(0, 0, width(), ftd::kCardTop + int(FriendTiles::kCrownBox));
    layer->card = QRectF(rect()).marginsRemoved(QMarginsF(ftd::kCardSide, ftd::kCardTop, ftd::kCardSide, ftd::kCardBottom));
    // The card is a sibling widget and would hide the crown if it were above it.
    layer->raise();
    layer->show();
    layer->update();
}

void FriendListTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    card_->setGeometry(rect());
    // Built before it had a window: the size class is known once it is placed.
    if (small_ != smallWindow())
        refresh();
    // Needed even when the size class stays the same, because the layer has to follow the new
    // width.
    placeCrown();
}

void FriendListTile::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The menu icon's colour is baked into its pixmap and does not follow a palette or style
    // change by itself.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateMenuButton();
}

// ---- OtherFriendTile -----------------------------------------------------------------------------

OtherFriendTile::OtherFriendTile(FriendPtr record, QWidget* parent) : QWidget(parent), friend_(std::move(record))
{
    setObjectName(QStringLiteral("OtherFriendTile"));
    content_ = new FriendTileContent(false, this);
    setFriend(friend_);
}

bool OtherFriendTile::smallWindow() const
{
    return ftd::smallWindowOf(this);
}

// The signed-in user's own row does not respond to taps. With nobody signed in, any row with a
// record does.
bool OtherFriendTile::isTappable() const
{
    if (!friend_)
        return false;
    const auto user = Authorized::session().user;
    return !(user && user->userId == friend_->userId);
}

void OtherFriendTile::setFriend(FriendPtr record)
{
    friend_ = std::move(record);
    small_ = smallWindow();
    content_->setFriend(friend_, small_);
    setCursor(isTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void OtherFriendTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Uses the same margins as the card in paintEvent; if they differed, the content would sit off
    // the painted card.
    content_->setGeometry(rect().marginsRemoved(QMargins(ftd::kCardSide, ftd::kCardTop, ftd::kCardSide, ftd::kCardBottom)));
    // Setting the current record again applies the new size class. The parameter is a copy, so
    // moving it back into friend_ is harmless.
    if (small_ != smallWindow())
        setFriend(friend_);
}

QSize OtherFriendTile::sizeHint() const
{
    return {400, FriendTiles::rowHeight(smallWindow())};
}

void OtherFriendTile::paintEvent(QPaintEvent*)
{
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(ftd::kCardSide, ftd::kCardTop, ftd::kCardSide, ftd::kCardBottom));
    // A soft shadow from four faint layers, largest first. The outermost reaches 1 pixel to each
    // side and 2 below, the innermost 0.25 and 0.5, so they overlap most, and look darkest, next
    // to the card. The card is painted last, over them.
    for (int i = 4; i >= 1; --i) {
        QPainterPath sp;
        sp.addRoundedRect(card.adjusted(-i * 0.25, 0, i * 0.25, i * 0.5), t.borderRadius, t.borderRadius);
        p.fillPath(sp, QColor(0, 0, 0, 14));
    }
    QPainterPath path;
    path.addRoundedRect(card, t.borderRadius, t.borderRadius);
    p.fillPath(path, CardTopGradient::gradient(card));
}

void OtherFriendTile::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must still be inside the tile, so dragging off cancels the tap. The whole tile
    // counts, including the margins around the card, and isTappable is asked again at this moment.
    if (event->button() == Qt::LeftButton && isTappable() && rect().contains(event->position().toPoint()))
        ftd::openProfile(friend_);
}
