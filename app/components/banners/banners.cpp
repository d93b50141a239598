/*
 * Builds the placeholder banners out of a layered illustration, a headline and, for the
 * connectivity cases, controls to retry or to contact the administrators. The helpers in
 * banners_detail make the pictures and texts without a parent; the layouts they are put into give
 * them one, and so an owner. The connectivity banners size themselves from the window and the
 * bottom bar, and are recalculated when either changes. The licensed notice differs: its widgets
 * come from the constructor, but its card, strip and tile background are painted, so the numbers
 * in both places have to agree.
 */
#include "components/banners/banners.h"

#include "components/banners/contact_admin_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "components/animation/kit_animation.h"
#include "components/banners/banner_illustration.h"
#include "components/buttons/soft_button.h"
#include "components/icons/app_icon.h"
#include "components/kit_circular_progress.h"
#include "components/kit_navigator.h"
#include "components/kit_text.h"
#include "components/scale_down_box.h"
#include "components/tv_noise_box.h"
#include "components/window_resize_watcher.h"
#include "utils/async.h"
#include "utils/connectivity_provider.h"

namespace banners_detail {

KitText* headline(const QString& text, int width)
{
    auto* t = new KitText(text, MyTheme::current().headlineTextStyle, Qt::AlignHCenter);
    t->setFixedTextWidth(width);
    return t;
}

// Column centred vertically: picture, 10, text, 40.
void centredColumn(QWidget* owner, QWidget* picture, QWidget* text)
{
    // The equal stretches centre the whole column, including the 40 at its end, so the picture and
    // text together sit 20 pixels above the true middle.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addSpacing(40);
    layout->addStretch(1);
}

// Everything not set here keeps its default: no rotation, and centred on both axes until the
// caller sets an edge distance.
IllustrationLayer icon(const AppIconData& icon, double size, double tint)
{
    IllustrationLayer l;
    l.icon = icon;
    l.size = size;
    l.tint = tint;
    return l;
}

// The computer is centred with 2.5 pixels around it. The two small icons come later in the list
// and so lie over it: wifi at x = 185 - 70 - 50 = 65, y = 185 - 75 - 50 = 60, and danger at x =
// 115, y = 105.
BannerIllustration* connectivityPicture()
{
    IllustrationLayer computer = icon(AppIcons::computer(), 180, 0.22);
    IllustrationLayer wifi = icon(AppIcons::wifiOff(), 50, 0.5);
    wifi.right = 70;
    wifi.bottom = 75;
    IllustrationLayer danger = icon(AppIcons::danger(), 50, 0.5);
    danger.right = 20;
    danger.bottom = 30;
    return new BannerIllustration(QSizeF(185, 185), {computer, wifi, danger});
}

// The cross has to land inside the lens. The lens starts at (48, 86) with its centre at (113,
// 151); the cross starts at (76, 114) with its centre at (111, 149), 2 pixels up and left of it.
// Changing the box keeps them together, as both are measured from the right and bottom edges.
BannerIllustration* nothingFoundPicture()
{
    IllustrationLayer doc = icon(AppIcons::document(), 160, 0.22);
    doc.left = 0;
    doc.top = 38;
    IllustrationLayer lens = icon(AppIcons::search(), 130, 0.65);
    lens.right = 0;
    lens.bottom = 0;
    IllustrationLayer cross = icon(AppIcons::closeRounded(), 70, 0.65);
    cross.right = 32;
    cross.bottom = 32;
    IllustrationLayer sparkle = icon(AppIcons::sparkle(), 60, 0.30);
    sparkle.left = 15;
    sparkle.top = 0;
    return new BannerIllustration(QSizeF(178, 216), {doc, lens, cross, sparkle});
}

QWidget* connectivityContent(const QString& text)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(connectivityPicture(), 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addWidget(headline(text, 200), 0, Qt::AlignHCenter);
    return content;
}

} // namespace banners_detail

// ---- connectivity ----------------------------------------------------------------------------------

ConnectivityBannerLayout::ConnectivityBannerLayout(QWidget* content, QWidget* retry, QWidget* contact, QWidget* parent)
    : QWidget(parent)
{
    // Must exist before the parts are added and before updateHeight, which sets its margins.
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(0);
    // One part of the column: `child` placed by `alignment`, optionally scaled down to fit. The
    // parts take 4 : 3 : 2 of the height whatever their contents want.
    const auto part = [this](QWidget* child, Qt::Alignment alignment, bool scaleDown, int stretch) {
        auto* slot = new QWidget;
        // Ignoring the slot's own vertical size hint leaves the stretch factors alone to divide
        // the height. With the default policy a tall picture would take room from the other parts.
        slot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        auto* slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        slotLayout->addWidget(scaleDown ? new ScaleDownBox(child) : child, 0, alignment);
        layout_->addWidget(slot, stretch);
    };
    part(content, Qt::AlignTop | Qt::AlignHCenter, true, 4);
    part(retry, Qt::AlignCenter, false, 3);
    if (contact)
        part(contact, Qt::AlignBottom | Qt::AlignHCenter, true, 2);
    // The width follows the place the banner is put in, while the height comes only from
    // updateHeight.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height depends on things outside this widget, so its own resize events would not tell
    // when to recalculate: the navigator reports changes of the bottom bar, the watcher those of
    // the window.
    connect(&KitNavigator::instance(), &KitNavigator::changed, this, &ConnectivityBannerLayout::updateHeight);
    new WindowResizeWatcher(this, [this] { updateHeight(); });
    updateHeight();
}

// A window 800 high with a 60 high bar gives 800 - 56 - 60 = 684. A window lower than the
// deductions gives 0, so setFixedHeight never gets a negative value.
double ConnectivityBannerLayout::heightFor(double windowHeight, bool hasBottomBar, double bottomBarHeight)
{
    return std::max(0.0, windowHeight - 56 - (hasBottomBar ? bottomBarHeight : 0.0));
}

double ConnectivityBannerLayout::bottomPaddingFor(bool hasBottomBar, double bottomBarHeight)
{
    return 10 + (hasBottomBar ? bottomBarHeight : 0.0);
}

QSize ConnectivityBannerLayout::sizeHint() const
{
    // Reports the height last set by updateHeight; the 400 is only a preferred width, since the
    // horizontal policy expands.
    return QSize(400, height());
}

void ConnectivityBannerLayout::updateHeight()
{
    const KitNavigator& nav = KitNavigator::instance();
    const bool bar = nav.hasBottomBar();
    const QWidget* w = window();
    // Until the banner is placed in a window, window() returns the banner itself. Its own height
    // must not be used, as the result would then feed on itself, so 0 is taken and the banner
    // stays 0 high until a later update finds a real window.
    const double windowHeight = w && w != this ? w->height() : 0;
    layout_->setContentsMargins(24, 0, 24, int(std::lround(bottomPaddingFor(bar, nav.bottomBarHeight()))));
    setFixedHeight(int(std::lround(heightFor(windowHeight, bar, nav.bottomBarHeight()))));
}

ConnectivityRetryControl::ConnectivityRetryControl(ConnectivityProvider* connectivity, QWidget* parent)
    : QWidget(parent), connectivity_(connectivity)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new AppIcon(AppIcons::refreshRounded(), 44);
    // The provider is tested when the button is pressed, not when it is built: connectivity_ is a
    // QPointer and turns null if the provider is destroyed first, after which a press does
    // nothing.
    auto* button = new SoftButton(icon, [this] {
        if (connectivity_)
            spawn(connectivity_->checkConnection());
    });
    button->setPadding(QMargins(16, 16, 16, 16));
    button->setRadius(16.0);
    button_ = button;
    progress_ = new KitCircularProgress(36);
    // Both widgets share one layout, and a hidden widget takes no room in it, so whichever one
    // rebuild shows gets the centre.
    layout->addWidget(button_, 0, Qt::AlignCenter);
    layout->addWidget(progress_, 0, Qt::AlignCenter);
    if (connectivity_)
        connect(connectivity_, &ChangeNotifier::changed, this, &ConnectivityRetryControl::rebuild);
    // Sets the first state, as a check may already be running when the control is created and no
    // change signal would announce it.
    rebuild();
}

bool ConnectivityRetryControl::showsProgress() const
{
    return connectivity_ && connectivity_->isChecking();
}

// Exactly one of the two is left visible. Without a provider showsProgress is false, so the button
// stays.
void ConnectivityRetryControl::rebuild()
{
    const bool checking = showsProgress();
    progress_->setVisible(checking);
    button_->setVisible(!checking);
}

NoInternetConnectionBanner::NoInternetConnectionBanner(ConnectivityProvider* connectivity, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ConnectivityBannerLayout(
        banners_detail::connectivityContent(QStringLiteral("Отсутствует интернет соединение")),
        new ConnectivityRetryControl(connectivity)));
}

// Unlike the banner for a missing connection, this one passes a contact button, which adds the
// third part and makes the split 4 : 3 : 2 instead of 4 : 3.
ServerNotReachableBanner::ServerNotReachableBanner(ConnectivityProvider* connectivity, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ConnectivityBannerLayout(banners_detail::connectivityContent(QStringLiteral("Сервер недоступен")),
                                                   new ConnectivityRetryControl(connectivity),
                                                   new ContactAdminButton));
}

// ---- empty states ----------------------------------------------------------------------------------

NothingFoundBanner::NothingFoundBanner(QWidget* parent) : QWidget(parent)
{
    banners_detail::centredColumn(this, banners_detail::nothingFoundPicture(),
                                  banners_detail::headline(QStringLiteral("Ничего не найдено"), 200));
}

ResourceNotFoundBanner::ResourceNotFoundBanner(const QString& text, QWidget* parent) : QWidget(parent)
{
    banners_detail::centredColumn(this, banners_detail::nothingFoundPicture(), banners_detail::headline(text, 240));
}

UnauthorizedBanner::UnauthorizedBanner(const QString& text, QWidget* parent) : QWidget(parent)
{
    using namespace banners_detail;
    // Only the bottom is set, so the person stays centred across: x = (210 - 150) / 2 = 30, y =
    // 190 - 150 = 40.
    IllustrationLayer person = icon(AppIcons::profile(), 150, 0.22);
    person.bottom = 0;
    IllustrationLayer add = icon(AppIcons::personAdd(), 96, 0.65);
    add.right = 20;
    // The negative distance pushes the layer 7 pixels past the lower edge: y = 190 + 7 - 96 = 101,
    // ending at 197. The widget cuts off whatever is drawn below 190.
    add.bottom = -7;
    centredColumn(this, new BannerIllustration(QSizeF(210, 190), {person, add}), headline(text, 240));
}

UserSearchBanner::UserSearchBanner(QWidget* parent) : QWidget(parent)
{
    using namespace banners_detail;
    IllustrationLayer lens = icon(AppIcons::search(), 180, 0.65);
    IllustrationLayer person = icon(AppIcons::profile(), 100, 0.30);
    // Gives 37, while exact centring would give 40, so the person sits 3 pixels up and left of the
    // middle. It comes before the lens in the list, so the lens is painted over it.
    person.left = (180 - 6 - 100) / 2.0;
    person.top = (180 - 6 - 100) / 2.0;
    ThemeTextStyle style = MyTheme::current().bodyTextStyle;
    style.size = 22;
    style.weight = 800;
    style.family = QStringLiteral("Nunito");
    auto* text = new KitText(QStringLiteral("Поиск пользователей по имени"), style, Qt::AlignHCenter);
    text->setFixedTextWidth(240);
    centredColumn(this, new BannerIllustration(QSizeF(180, 180), {person, lens}), text);
}

NoDownloadsBanner::NoDownloadsBanner(QWidget* parent) : QWidget(parent)
{
    using namespace banners_detail;
    IllustrationLayer plate;
    // A non-empty roundedRect makes this layer a shape, so its icon and size go unused. It spans x
    // from 200 - 20 - 120 = 60 to 180.
    plate.roundedRect = QSizeF(120, 110);
    plate.cornerRadius = 20;
    plate.tint = 0.34;
    plate.rotation = 0.3;
    plate.top = 0;
    plate.right = 20;
    IllustrationLayer play = icon(AppIcons::playRounded(), 90, 0.65);
    // The same angle as the plate, about 17 degrees, keeps the two looking like one tilted piece.
    // Each turns around its own centre, so changing one angle alone would pull them apart.
    play.rotation = 0.3;
    play.top = 0;
    play.right = 30;
    IllustrationLayer folder = icon(AppIcons::folder(), 200, 0.22);
    // 15 + 200 = 215, so the folder ends exactly at the bottom of the box. Listed after the plate
    // and the play icon, it covers them where it paints, and they seem to stick out of it.
    folder.top = 15;
    IllustrationLayer zero;
    zero.text = QStringLiteral("0");
    zero.size = 50;
    zero.tint = 0.65;
    zero.left = 30;
    zero.bottom = 40;
    // Laid out by hand because the spacing differs from centredColumn: no gap between picture and
    // text, and 20 below instead of 40.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(new BannerIllustration(QSizeF(200, 215), {plate, play, folder, zero}), 0, Qt::AlignHCenter);
    layout->addWidget(headline(QStringLiteral("Нет загрузок"), 220), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addStretch(1);
}

NoDubsBanner::NoDubsBanner(bool animateNoise, QWidget* parent) : QWidget(parent)
{
    using namespace banners_detail;
    auto* picture = new QWidget;
    picture->setFixedSize(200, 200);
    // The noise and the television overlap as children of a plain fixed-size widget with no
    // layout, so both are positioned by hand. The picture owns the noise, and noise_ is only a
    // reference for setAnimateNoise.
    noise_ = new TvNoiseBox(animateNoise, picture);
    // The noise fills the television's screen: 16 pixels of space below it, both centred.
    noise_->move((200 - TvNoiseBox::kWidth) / 2, (200 - 16 - TvNoiseBox::kHeight) / 2);
    auto* tv = new BannerIllustration(QSizeF(200, 200), {icon(AppIcons::tvOutlined(), 200, 0.22)}, picture);
    tv->move(0, 0);
    // The television has to stay above the noise so that its frame covers the noise's edges; the
    // illustration paints no background, so the noise shows through elsewhere.
    tv->raise();
    centredColumn(this, picture, headline(QStringLiteral("Видео-материалы отсутствуют"), 300));
}

void NoDubsBanner::setAnimateNoise(bool animate)
{
    noise_->setActive(animate);
}

// ---- licensed ----------------------------------------------------------------------------------------

QString AnimeLicensedBanner::heading()
{
    return QStringLiteral("Лицензировано в вашем регионе");
}

QString AnimeLicensedBanner::text()
{
    return QStringLiteral("Этот тайтл доступен для просмотра только на официальных источниках в вашем регионе.");
}

AnimeLicensedBanner::AnimeLicensedBanner(QWidget* parent) : QWidget(parent)
{
    const MyTheme& theme = MyTheme::current();
    // Mixed with the same numbers as the red in paintEvent; change both together, or the icon will
    // no longer match the strip.
    const QColor red = KitColors::over(QColor(0xF4, 0x43, 0x36), 0.75, theme.backgroundColor);
    auto* outer = new QVBoxLayout(this);
    // In each sum the first number is the gap around the card, which paintEvent uses to inset it,
    // and the second is the padding inside the card. Changing a gap here means changing it there
    // too.
    outer->setContentsMargins(16 + 14, 14 + 14, 16 + 14, 14 + 14);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* tile = new QWidget;
    tile->setFixedSize(44, 44);
    // paintEvent finds the tile by this name to draw its background and border; under another name
    // only the icon would appear.
    tile->setObjectName(QStringLiteral("licensedIconTile"));
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new AppIcon(AppIcons::verifiedRounded(), 24, red), 0, Qt::AlignCenter);
    row->addWidget(tile);
    ThemeTextStyle headingStyle = theme.titleTextStyle;
    headingStyle.size = 18;
    headingStyle.weight = 800;
    auto* title = new KitText(heading(), headingStyle, Qt::AlignLeft, 2);
    title->setLetterSpacing(0.2);
    row->addWidget(title, 1);
    outer->addLayout(row);
    outer->addSpacing(6);
    ThemeTextStyle body = theme.bodyTextStyle;
    body.size = 15;
    body.color = KitColors::withOpacity(theme.contrastColor, 0.8);
    auto* note = new KitText(text(), body, Qt::AlignLeft);
    note->setLineHeight(1.35);
    outer->addWidget(note);
    outer->addSpacing(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Painted from back to front: card, border, strip, tile. The child widgets are drawn afterwards,
// so the texts and the icon end up on top.
void AnimeLicensedBanner::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(16, 14, -16, -14);
    const double r = theme.borderRadius;
    const QColor red = KitColors::over(QColor(0xF4, 0x43, 0x36), 0.75, theme.backgroundColor);
    QPainterPath path;
    path.addRoundedRect(card, r, r);
    p.fillPath(path, KitColors::over(theme.foregroundColor, 0.06, theme.backgroundColor));
    p.setPen(QPen(KitColors::over(theme.outlineColor, 0.35, theme.backgroundColor), 1.5));
    // A 1.5 wide pen reaches 0.75 to each side of its path, so this inset puts the border's outer
    // side right on the card's edge.
    p.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), r, r);
    // The red strip along the left edge, rounded on its left corners like the card.
    p.save();
    // The clip gives the strip the card's rounded corners. It starts half a pixel outside the
    // card, so 5.5 of its 6 pixels show. The restore that follows is needed to lift the clip
    // before the tile is drawn.
    p.setClipPath(path);
    p.fillRect(QRectF(card.left() - 0.5, card.top(), 6, card.height()), red);
    p.restore();
    // The icon tile.
    if (QWidget* tile = findChild<QWidget*>(QStringLiteral("licensedIconTile"))) {
        // The tile sits in a nested layout, yet its parent is the banner itself, so its geometry
        // is already in the coordinates painted here. The half-pixel inset keeps the 1 pixel pen
        // inside the tile's 44 by 44.
        const QRectF t = QRectF(tile->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(KitColors::withOpacity(red, 0.25), 1));
        p.setBrush(KitColors::over(red, 0.06, theme.backgroundColor));
        p.drawRoundedRect(t, 14, 14);
    }
}
