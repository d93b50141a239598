/*
 * Builds the title page's player section: a header with the dub or trailer name and an episode
 * switcher above a black area that holds a placeholder, a preview image or the video. The section
 * keeps little state of its own: a change in the player, interface, dubs or anime provider, or in
 * the floating player, calls refresh(), which derives the form and content again and updates the
 * widgets. User actions go to the providers and come back as such changes. The static coroutines
 * take their holders by value and test the guarded pointers again after waiting, so they can
 * outlive the section.
 */
#include "anime_description_page/widgets/components/web_player/web_player_body.h"
#include "anime_description_page/widgets/player/player_section.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/title_page_hosts.h"
#include "anime_description_page/widgets/components/web_player/web_player_body.h"
#include "anime_description_page/widgets/player/desktop_player_keyboard_listener.h"
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"
#include "anime_description_page/widgets/player/fullscreen_button.h"
#include "anime_description_page/widgets/player/mobile_player_body.h"
#include "anime_description_page/widgets/player/player_episode_preview.h"
#include "anime_description_page/widgets/player/player_side_panels.h"
#include "anime_description_page/widgets/player/video_player_widget.h"
#include "components/animation/kit_animation.h"
#include "components/icons/app_icons.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/my_theme.h"

namespace player_section_detail {

// The width is in the painter's own units: the glyphs here multiply by their scale themselves
// instead of scaling the painter.
QPen headerStrokePen(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The fill of a focused, hovered or pressed header button.
QColor pressFill(const MyTheme& theme, bool down)
{
    QColor fill = theme.foregroundColor;
    fill.setAlphaF(down ? 0.16f : 0.08f);
    return fill;
}

// The header's leading icon: the dub glyph, or the trailer glyph in the trailer form.
class HeaderIcon : public QWidget {
public:
    explicit HeaderIcon(QWidget* parent) : QWidget(parent) { setFixedSize(PlayerSection::kHeaderIcon, PlayerSection::kHeaderIcon); }
    void setTrailer(bool trailer)
    {
        // refresh() calls this on each provider change, so an unchanged form must not cost a
        // repaint.
        if (trailer_ == trailer)
            return;
        trailer_ = trailer;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Reading the theme while painting means a theme change needs just a repaint.
        const QColor c = MyTheme::current().foregroundColor;
        if (trailer_)
            PlayerHeaderGlyphs::paintTrailer(p, QRectF(rect()), c);
        else
            PlayerHeaderGlyphs::paintDub(p, QRectF(rect()), c);
    }

private:
    bool trailer_ = false;
};

// The large video placeholder icon, centred.
class PlaceholderIcon : public QWidget {
public:
    explicit PlaceholderIcon(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("playerPlaceholder")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int s = PlayerSection::kPlaceholderIcon;
        QColor c = MyTheme::current().foregroundColor;
        c.setAlphaF(0.5f);
        AppIcons::paint(p, QRectF((width() - s) / 2.0, (height() - s) / 2.0, s, s), AppIcons::tvOutlined(), c);
    }
};

} // namespace player_section_detail

using namespace player_section_detail;

// ---- glyphs ---------------------------------------------------------------------------------------

void PlayerHeaderGlyphs::paintDub(QPainter& p, const QRectF& box, const QColor& color)
{
    // The shorter side sets the scale and the glyph is centred, so it is not distorted: a 48x24
    // box gives u = 1 and starts the grid at x 12.
    const double u = std::min(box.width(), box.height()) / 24.0;
    const QPointF o(box.center().x() - 12 * u, box.center().y() - 12 * u);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(o.x() + 9 * u, o.y() + 2 * u, 6 * u, 12 * u), 3 * u, 3 * u);
    p.setPen(headerStrokePen(color, 1.8 * u));
    p.setBrush(Qt::NoBrush);
    QPainterPath cup;
    cup.moveTo(o.x() + 5.5 * u, o.y() + 10 * u);
    // The curve's lowest point lies at 16.75 units, so the stem that starts at 17 joins its
    // 1.8-unit stroke without a gap.
    cup.cubicTo(o.x() + 5.5 * u, o.y() + 19 * u, o.x() + 18.5 * u, o.y() + 19 * u, o.x() + 18.5 * u, o.y() + 10 * u);
    p.drawPath(cup);
    p.drawLine(QPointF(o.x() + 12 * u, o.y() + 17 * u), QPointF(o.x() + 12 * u, o.y() + 21 * u));
    p.drawLine(QPointF(o.x() + 8.5 * u, o.y() + 21.5 * u), QPointF(o.x() + 15.5 * u, o.y() + 21.5 * u));
    p.restore();
}

void PlayerHeaderGlyphs::paintTrailer(QPainter& p, const QRectF& box, const QColor& color)
{
    const double u = std::min(box.width(), box.height()) / 24.0;
    const QPointF o(box.center().x() - 12 * u, box.center().y() - 12 * u);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(headerStrokePen(color, 1.8 * u));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(o.x() + 2.5 * u, o.y() + 4.5 * u, 19 * u, 15 * u), 2.5 * u, 2.5 * u);
    QPainterPath play;
    play.moveTo(o.x() + 10 * u, o.y() + 8.5 * u);
    play.lineTo(o.x() + 15.5 * u, o.y() + 12 * u);
    play.lineTo(o.x() + 10 * u, o.y() + 15.5 * u);
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(play);
    p.restore();
}

void PlayerHeaderGlyphs::paintArrow(QPainter& p, const QRectF& box, const QColor& color, bool forward)
{
    const double u = std::min(box.width(), box.height()) / 24.0;
    const QPointF c = box.center();
    // Mirrors x around the centre, so one set of coordinates serves both arrows: the tip lies 7
    // units right of the centre for forward and 7 left for back.
    const double dir = forward ? 1 : -1;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(headerStrokePen(color, 2 * u));
    p.drawLine(QPointF(c.x() - 7 * u * dir, c.y()), QPointF(c.x() + 7 * u * dir, c.y()));
    QPainterPath head;
    head.moveTo(c.x() + 1 * u * dir, c.y() - 6 * u);
    head.lineTo(c.x() + 7 * u * dir, c.y());
    head.lineTo(c.x() + 1 * u * dir, c.y() + 6 * u);
    p.drawPath(head);
    p.restore();
}

// ---- PlayerEpisodeDropdown ------------------------------------------------------------------------

PlayerEpisodeDropdown::PlayerEpisodeDropdown(PlayerPageHolders holders, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders))
{
    setObjectName(QStringLiteral("episodeDropdown"));
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The row is painted straight from the holders, so a repaint is all that a change of episode
    // or title needs.
    if (holders_.dubs)
        connect(holders_.dubs, &ChangeNotifier::changed, this, qOverload<>(&QWidget::update));
    if (holders_.anime)
        connect(holders_.anime, &ChangeNotifier::changed, this, qOverload<>(&QWidget::update));
}

PlayerEpisodeDropdown::~PlayerEpisodeDropdown()
{
    // The menu is a top-level window without a parent, so Qt would not delete it together with the
    // dropdown.
    if (menu_)
        delete menu_;
}

// Switches to an episode of the current list and tells the player which one was left. The search
// goes by id, so the given object need not be the very one in the list. Without a match the
// position stays -1 and is passed on as it is.
void PlayerEpisodeDropdown::chooseEpisode(const PlayerPageHolders& holders, const AnimeEpisodePtr& episode)
{
    QPointer<DubsProvider> dubs = holders.dubs;
    if (!dubs || !episode)
        return;
    // Taken before setEpisode(), which may replace currentEpisode; the player is notified with the
    // old value.
    const AnimeEpisodePtr previous = dubs->currentEpisode;
    qsizetype position = -1;
    for (qsizetype i = 0; i < dubs->episodes.size() && position < 0; ++i)
        if (dubs->episodes.at(i)->id == episode->id)
            position = i;
    dubs->setEpisode(position);
    if (holders.player)
        holders.player->newEpisodeNotifier(previous);
    if (holders.ui) {
        holders.ui->toggleDubsList(false);
        holders.ui->toggleLock(false);
    }
}

void PlayerEpisodeDropdown::moveEpisode(const PlayerPageHolders& holders, bool forward)
{
    QPointer<DubsProvider> dubs = holders.dubs;
    if (!dubs)
        return;
    const AnimeEpisodePtr previous = dubs->currentEpisode;
    // The comparison is between shared pointers, so a move counts only if the dubs state now
    // returns a different episode object.
    const AnimeEpisodePtr now = forward ? dubs->moveEpisodeForward() : dubs->moveEpisodeBackward();
    // A move refused by the dubs state's rate limit leaves the episode as it was: nothing to reload.
    if (holders.player && now != previous)
        holders.player->newEpisodeNotifier(previous);
}

bool PlayerEpisodeDropdown::isMenuOpen() const
{
    // Delete-on-close works through deferred deletion, so a closed menu can exist a little longer;
    // visibility has to be tested as well.
    return menu_ && menu_->isVisible();
}

EpisodeListView* PlayerEpisodeDropdown::menuList() const
{
    // A popup closed by a click outside does not pass through closeMenu(), so list_ is handed out
    // only while the menu is open.
    return isMenuOpen() ? list_ : nullptr;
}

// Builds a new popup for each opening, sized to the dropdown's width and aligned with its lower
// left corner. It does nothing without episodes or while the menu is already open.
void PlayerEpisodeDropdown::openMenu()
{
    if (!holders_.dubs || holders_.dubs->episodes.isEmpty() || isMenuOpen())
        return;
    // Removes a menu that is closed but still waiting for its deferred deletion, before the
    // pointer is overwritten.
    if (menu_)
        delete menu_;
    menu_ = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    menu_->setObjectName(QStringLiteral("episodeDropdownMenu"));
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    QPalette pal = menu_->palette();
    pal.setColor(QPalette::Window, MyTheme::current().panelColor);
    menu_->setPalette(pal);
    menu_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(menu_);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new EpisodeListView(holders_, false, 0, 0, menu_);
    list_->setRowShift(kRowShift);
    layout->addWidget(list_);
    // The callback is stored in a list whose window is not the dropdown's child, so it checks that
    // the dropdown still exists.
    QPointer<PlayerEpisodeDropdown> self(this);
    list_->onChoose = [self](qsizetype index, bool) {
        if (!self)
            return;
        // The episodes may have changed while the menu was open, so the index is checked against
        // the present size; past the end, the menu closes and nothing is selected.
        const AnimeEpisodePtr episode =
            self->holders_.dubs && index < self->holders_.dubs->episodes.size() ? self->holders_.dubs->episodes.at(index) : nullptr;
        self->closeMenu();
        // The local copy keeps the handler alive even if the call replaces or clears onSelected.
        const auto selected = self->onSelected;
        if (selected && episode)
            selected(index, episode);
    };
    // A short list gets a menu of its own height, a long one stops at the maximum and scrolls.
    const int menuHeight = std::min(kMenuMaxHeight, list_->contentHeight());
    menu_->resize(width(), menuHeight);
    // Open at the current episode, as close to the middle as the list allows.
    qsizetype current = -1;
    if (const auto& e = holders_.dubs->currentEpisode) {
        const auto& eps = holders_.dubs->episodes;
        for (qsizetype i = 0; i < eps.size(); ++i)
            if (eps.at(i)->id == e->id)
                current = i;
    }
    QPoint at = mapToGlobal(QPoint(0, height()));
    menu_->move(at);
    menu_->show();
    // Puts the row's middle at the menu's middle. With 40-pixel rows and a 200-pixel menu, row 10
    // gives 400 - 80 = 320, leaving 80 pixels above and below it. Row 1 gives -40, so the limits
    // are left to setScrollOffset(). It runs after show(), once the layout has given the list its
    // size.
    if (current >= 0)
        list_->setScrollOffset(int(current) * EpisodeDropdownItem::kHeight - (menuHeight - EpisodeDropdownItem::kHeight) / 2);
    update();
}

void PlayerEpisodeDropdown::closeMenu()
{
    if (menu_)
        menu_->close();
    // The list is a child of the menu and goes away with it.
    list_ = nullptr;
    update();
}

void PlayerEpisodeDropdown::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke straddles its path, so the box is pulled in from the widget's edge, which would
    // otherwise clip the outer half.
    const QRectF box = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
    if (hasFocus() || isMenuOpen()) {
        QColor fill = theme.foregroundColor;
        fill.setAlphaF(0.1f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, theme.borderRadius, theme.borderRadius);
    }
    p.setPen(QPen(theme.inputBorderColor, kBorderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, theme.borderRadius, theme.borderRadius);
    // The arrow is centred in a strip of kArrowRoom at the right; the episode row below gets the
    // remaining width, so the two do not overlap.
    const QRectF arrow(width() - kArrowRoom + (kArrowRoom - kArrowSize) / 2.0, (height() - kArrowSize) / 2.0, kArrowSize,
                       kArrowSize);
    AppIcons::paint(p, arrow, AppIcons::angleDown(), theme.foregroundColor);
    // Without a current episode the frame and the arrow are still drawn, just no row.
    if (!holders_.dubs || !holders_.dubs->currentEpisode)
        return;
    const auto look = EpisodeDropdownItem::lookFor(holders_, holders_.dubs->currentEpisode, true, false);
    EpisodeDropdownItem::paintRow(p, QRectF(0, 0, width() - kArrowRoom, height()), look);
}

void PlayerEpisodeDropdown::mousePressEvent(QMouseEvent* event)
{
    // An accepted press makes this widget receive the matching release and keeps the press from
    // reaching the parent.
    event->accept();
}

void PlayerEpisodeDropdown::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Opening on release lets the user cancel by dragging off the dropdown first.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openMenu();
}

void PlayerEpisodeDropdown::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is ignored so that a held key opens the menu once; such repeats and other keys
    // go to the base class.
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                                   || event->key() == Qt::Key_Space)) {
        openMenu();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlayerEpisodeDropdown::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

// ---- PlayerNameButton -----------------------------------------------------------------------------

PlayerNameButton::PlayerNameButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("playerNameButton"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Finds the largest size at which the text fits, going down from kMaxPx in steps of one pixel.
// With a width of 115, text 120 wide at 16 pixels and 113 wide at 15 is shown at 15. If even
// kMinPx is too wide, the text is cut with an ellipsis at that size.
PlayerNameButton::Fit PlayerNameButton::fit(const QString& text, double width)
{
    const ThemeTextStyle base = MyTheme::current().bodyTextStyle.withWeight(500);
    for (double px = kMaxPx; px >= kMinPx; px -= 1) {
        const QFontMetricsF fm(base.withSize(px).font());
        if (fm.horizontalAdvance(text) <= width)
            return {px, text};
    }
    const QFontMetricsF fm(base.withSize(kMinPx).font());
    return {kMinPx, fm.elidedText(text, Qt::ElideRight, width)};
}

PlayerNameButton::Fit PlayerNameButton::currentFit() const
{
    // Below twice the padding the available width counts as 0 rather than negative.
    return fit(text(), std::max(0, width() - 2 * kPadding));
}

QSize PlayerNameButton::sizeHint() const
{
    const QFontMetricsF fm(MyTheme::current().bodyTextStyle.withWeight(500).withSize(kMaxPx).font());
    // Asks for the full text at the largest size. An advance of 100.3 becomes 101 + 2 = 103
    // between the paddings, so at this width fit() does not shrink the text.
    return {int(std::ceil(fm.horizontalAdvance(text()))) + 2 * kPadding + 2, kHeight};
}

QSize PlayerNameButton::minimumSizeHint() const
{
    // Much smaller than the hint, so a narrow header can squeeze the button and fit() then shrinks
    // or cuts the name.
    return {2 * kPadding + 24, kHeight};
}

void PlayerNameButton::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus() || underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(player_section_detail::pressFill(theme, isDown()));
        p.drawRoundedRect(QRectF(rect()), theme.borderRadius, theme.borderRadius);
    }
    const Fit f = currentFit();
    p.setFont(theme.bodyTextStyle.withWeight(500).withSize(f.pixelSize).font());
    p.setPen(theme.bodyTextStyle.color);
    // Draws the fitted text; text() itself keeps the full name, which refresh() compares against.
    p.drawText(QRectF(rect()).adjusted(kPadding, 0, -kPadding, 0), Qt::AlignVCenter | Qt::AlignLeft, f.shown);
}

// ---- PlayerChevronButton --------------------------------------------------------------------------

PlayerChevronButton::PlayerChevronButton(QWidget* parent)
    : QAbstractButton(parent), turn_(new KitAnimationController(kTurnMs, this))
{
    setObjectName(QStringLiteral("playerChevron"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
    connect(turn_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

double PlayerChevronButton::angle() const
{
    // The animation's value is the angle itself, in degrees.
    return turn_->value();
}

void PlayerChevronButton::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    // A turn cut off by hiding jumps to its end, so the caret stands in its final position when
    // shown again.
    if (turn_->isAnimating())
        turn_->setValue(turned_ ? kHalfTurn : 0.0);
}

void PlayerChevronButton::setTurned(bool turned)
{
    // refresh() repeats the current state often; without this test each call would start the
    // animation anew.
    if (turned == turned_)
        return;
    turned_ = turned;
    KitMotion::animateWhileVisible(turn_, this, turned ? kHalfTurn : 0.0, kTurnMs);
}

void PlayerChevronButton::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus() || underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(player_section_detail::pressFill(theme, isDown()));
        p.drawEllipse(QRectF(rect()));
    }
    const double angle = this->angle();
    // A downward caret, turned by `angle` around the button's centre.
    const double u = kIconSize / 24.0;
    QPainterPath caret;
    // The caret is laid out around the origin, which makes the rotation turn it about its own
    // centre.
    caret.moveTo(-6 * u, -3 * u);
    caret.lineTo(0, 3 * u);
    caret.lineTo(6 * u, -3 * u);
    QTransform turn;
    // QTransform applies the later call first: points are rotated around the origin, then moved to
    // the button's centre. Swapping the two calls would swing the caret around the widget's
    // corner.
    turn.translate(width() / 2.0, height() / 2.0);
    turn.rotate(angle);
    p.setPen(headerStrokePen(theme.foregroundColor, 2.2 * u));
    p.setBrush(Qt::NoBrush);
    p.drawPath(turn.map(caret));
}

// ---- PlayerRegionOverlayDismissLayer -------------------------------------------------------------

PlayerRegionOverlayDismissLayer::PlayerRegionOverlayDismissLayer(QPointer<PlayerInterfaceProvider> ui, QWidget* parent)
    : QWidget(parent), ui_(std::move(ui))
{
    setObjectName(QStringLiteral("playerRegionOverlayDismissLayer"));
    // The layer paints nothing, so the video stays visible while the layer takes the clicks.
    setAttribute(Qt::WA_NoSystemBackground);
}

void PlayerRegionOverlayDismissLayer::mousePressEvent(QMouseEvent* event)
{
    // Remembers that the press began here, so a release without its own press closes nothing.
    pressed_ = true;
    event->accept();
}

void PlayerRegionOverlayDismissLayer::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!pressed_)
        return;
    pressed_ = false;
    QPointer<PlayerInterfaceProvider> ui = ui_;
    if (!ui)
        return;
    // The trailers list is closed here only when closeActiveOverlay() reports false. The pointer
    // is tested again after that call, since what the call sets off could destroy the provider.
    if (!ui->closeActiveOverlay(true) && ui && ui->showTrailersList)
        ui->toggleTrailersList(false);
}

// ---- PlayerSection --------------------------------------------------------------------------------

QString PlayerSection::siteName()
{
    // Stands in for the name in the header while no studio or trailer is chosen.
    const QString host = BuildSettings::instance().webHost;
    return host.isEmpty() ? QString::fromLatin1(kProductName) : host;
}

// The order of the tests sets the priority: full window wins even without an anime, and studios
// win over trailers, so a title that has both gets the dub form.
PlayerSection::Form PlayerSection::formFor(const Anime* anime, bool fullWindow)
{
    if (fullWindow)
        return Form::fullWindow;
    if (!anime)
        return Form::empty;
    if (!anime->kodikStudios.isEmpty())
        return Form::dub;
    if (anime->hasTrailers())
        return Form::trailer;
    return Form::empty;
}

// Chooses what fills the area. A trailer gives way to its preview while the player is in full
// screen or floating. A dub ignores both of these: in-app types keep the video, and a web type
// gives way only while its own full screen is active or returning.
PlayerSection::Content PlayerSection::contentFor(Form form, const DubsProvider& dubs, const VideoPlayerProvider* player,
                                                 bool floating)
{
    if (form == Form::fullWindow)
        return Content::video;
    if (form == Form::trailer) {
        if (!dubs.trailer)
            return Content::placeholder;
        if ((player && player->isFullscreen()) || floating)
            return Content::preview;
        return Content::video;
    }
    if (!dubs.currentEpisode || !dubs.currentStudio)
        return Content::placeholder;
    // A missing player counts as not away, so the video is shown.
    const bool webAway = player && (player->isWebFullscreenActive() || player->isWebFullscreenReturning());
    if (VideoPlayerWidget::isInAppType(dubs.playerType) || !webAway)
        return Content::video;
    return Content::preview;
}

QCoro::Task<void> PlayerSection::toggleDesktopFullscreen(PlayerPageHolders holders)
{
    QPointer<VideoPlayerProvider> player = holders.player;
    QPointer<DubsProvider> dubs = holders.dubs;
    if (!player || !dubs)
        co_return;
    if (VideoPlayerWidget::isInAppType(dubs->playerType)) {
        // The loaded anime's id is preferred; the dubs state's own id serves while no anime is
        // loaded.
        const qint64 titleId = holders.anime && holders.anime->anime ? holders.anime->anime->animeId : dubs->animeId;
        co_await FullscreenButton::toggleFullscreen(titleId, holders);
        co_return;
    }
    // The web player: its full-window mode, which the title page shows with the full-window section.
    co_await WebPlayerBody::toggleDesktopFullscreen(player);
}

// Picks something to play when the section first appears: the preferred dub if studios exist and
// none is chosen, otherwise the first trailer if there is one and neither a studio, a trailer nor
// a local file is in use.
QCoro::Task<void> PlayerSection::firstFrame(PlayerPageHolders holders)
{
    QPointer<DubsProvider> dubs = holders.dubs;
    QPointer<VideoPlayerProvider> player = holders.player;
    if (!dubs)
        co_return;
    if (!dubs->currentStudio && !dubs->studios().isEmpty()) {
        co_await dubs->setPreferredDub();
        // The providers may be destroyed during the wait, so both pointers are tested again, and
        // the controller starts only if an episode was really set.
        if (dubs && dubs->currentEpisode && player)
            co_await player->initializeController();
        // Ends here even if no episode was set, so a title with studios does not fall back to a
        // trailer.
        co_return;
    }
    const AnimePtr anime = holders.anime ? holders.anime->anime : nullptr;
    if (!dubs->currentStudio && dubs->playerType != PlayerType::localFile && anime && anime->hasTrailers() && !dubs->trailer) {
        // A copy, because the anime's trailer list may change while setTrailer() is awaited.
        const AnimeTrailer first = anime->trailers.first();
        co_await dubs->setTrailer(first);
        if (dubs && dubs->trailer && player)
            co_await player->initializeController();
    }
}

PlayerSection::PlayerSection(PlayerPageHolders holders, bool fullWindow, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), fullWindow_(fullWindow)
{
    setObjectName(fullWindow_ ? QStringLiteral("fullWindowPlayerSection") : QStringLiteral("playerSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The full-window form has no header, so header_ and the widgets in it are not created;
    // refresh() and nameText() test for that.
    if (!fullWindow_) {
        buildHeader();
        column->addWidget(header_);
    }
    buildArea();
    // In full window the area takes the whole height. Inline its height is set by placeArea(), and
    // the stretch below it takes up the spare room.
    column->addWidget(listener_, fullWindow_ ? 1 : 0);
    if (!fullWindow_)
        column->addStretch(1);

    // Absent holders are skipped, because qobject_cast returns null for a null pointer.
    for (QObject* h : {static_cast<QObject*>(holders_.player.data()), static_cast<QObject*>(holders_.ui.data()),
                       static_cast<QObject*>(holders_.dubs.data()), static_cast<QObject*>(holders_.anime.data())}) {
        if (auto* n = qobject_cast<ChangeNotifier*>(h))
            connect(n, &ChangeNotifier::changed, this, [this] { refresh(); });
    }
    // The floating player's state is an input of contentFor() but is not held by a provider, so it
    // needs its own connection.
    if (TitleDesktopHooks* desktop = TitlePageHosts::instance().desktop)
        connect(desktop, &TitleDesktopHooks::pipChanged, this, [this] { refresh(); });
    // Must come last, as it uses the listener and the stack that buildArea() creates.
    refresh();
}

PlayerSection::~PlayerSection() = default;

void PlayerSection::buildHeader()
{
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("playerSectionHeader"));
    header_->setFixedHeight(kHeaderHeight);
    headerLayout_ = new QHBoxLayout(header_);
    headerLayout_->setContentsMargins(kIconSpace, 0, 0, 0);
    headerLayout_->setSpacing(0);

    auto* icon = new player_section_detail::HeaderIcon(header_);
    headerIcon_ = icon;
    headerLayout_->addWidget(icon);
    iconGap_ = new QWidget(header_);
    iconGap_->setFixedWidth(kIconSpace);
    headerLayout_->addWidget(iconGap_);
    name_ = new PlayerNameButton(header_); // as wide as its text, shrinking when room is short
    headerLayout_->addWidget(name_);
    chevron_ = new PlayerChevronButton(header_);
    headerLayout_->addWidget(chevron_);
    headerLayout_->addSpacing(kIconSpace);
    // Pushes the episode switcher to the right edge.
    headerLayout_->addStretch(1);

    rightGroup_ = new QWidget(header_);
    rightGroup_->setObjectName(QStringLiteral("playerEpisodeSwitcher"));
    auto* right = new QHBoxLayout(rightGroup_);
    right->setContentsMargins(kGroupSpace, 0, kGroupSpace, 0);
    right->setSpacing(0);
    previous_ = new PlayerArrowButton(false, rightGroup_);
    dropdown_ = new PlayerEpisodeDropdown(holders_, rightGroup_);
    dropdown_->setFixedWidth(kDropdownWidth);
    next_ = new PlayerArrowButton(true, rightGroup_);
    right->addWidget(previous_);
    right->addWidget(dropdown_);
    right->addWidget(next_);
    headerLayout_->addWidget(rightGroup_);

    // Reads form_ at the time of the click, so the same two buttons serve the dubs list or the
    // trailers list as the title changes.
    const auto toggleList = [this] {
        if (!holders_.ui)
            return;
        if (form_ == Form::trailer)
            holders_.ui->toggleTrailersList();
        else
            holders_.ui->toggleDubsList();
    };
    connect(name_, &QAbstractButton::clicked, this, toggleList);
    connect(chevron_, &QAbstractButton::clicked, this, toggleList);
    const auto move = [this](bool forward) {
        if (holders_.ui)
            holders_.ui->toggleEpisodesSelector();
        PlayerEpisodeDropdown::moveEpisode(holders_, forward);
    };
    connect(previous_, &QAbstractButton::clicked, this, [move] { move(false); });
    connect(next_, &QAbstractButton::clicked, this, [move] { move(true); });
    QPointer<PlayerSection> self(this);
    dropdown_->onSelected = [self](qsizetype, AnimeEpisodePtr episode) {
        if (self)
            PlayerEpisodeDropdown::chooseEpisode(self->holders_, episode);
    };
}

// Creates the content stack, the overlays above it and the keyboard listener that receives the
// area. The content host is in no layout, so that overlays can lie over it; placeArea() has to
// size it by hand.
void PlayerSection::buildArea()
{
    area_ = new QWidget;
    area_->setObjectName(QStringLiteral("playerArea"));
    area_->setAutoFillBackground(true);
    QPalette pal = area_->palette();
    pal.setColor(QPalette::Window, Qt::black);
    area_->setPalette(pal);
    auto* host = new QWidget(area_); // the content stack under the layers
    stack_ = new QStackedLayout(host);
    placeholder_ = new player_section_detail::PlaceholderIcon(host);
    stack_->addWidget(placeholder_);
    preview_ = new EpisodePreviewImage(std::nullopt, EpisodePreviewImage::Fit::cover, host);
    stack_->addWidget(preview_);
    host->setObjectName(QStringLiteral("playerContent"));
    // The full-window form has no overlays, which is why later code tests dismiss_ and the lists
    // before using them.
    if (!fullWindow_) {
        dismiss_ = new PlayerRegionOverlayDismissLayer(holders_.ui, area_);
        dismiss_->hide();
        dubsList_ = new PlayerDubsList(holders_, area_);
        trailersList_ = new PlayerSectionTrailersList(holders_, area_);
    }
    // The action captures a copy of the holders rather than this section, so it does not depend on
    // the section's lifetime.
    const PlayerPageHolders holders = holders_;
    const DesktopPlayerKeyboardListener::Action toggle = [holders]() { return toggleDesktopFullscreen(holders); };
    // Only the full-window form fills the first action; inline it stays empty, while the second
    // action is the same in both.
    listener_ = new DesktopPlayerKeyboardListener(holders_, area_, fullWindow_,
                                                  fullWindow_ ? toggle : DesktopPlayerKeyboardListener::Action{}, toggle, this);
    listener_->setObjectName(QStringLiteral("playerKeyboardListener"));
}

void PlayerSection::ensureVideo(QWidget* parent)
{
    // The video widget is built at the first need and kept, so going to the preview and back does
    // not create a second one.
    if (video_)
        return;
    video_ = new VideoPlayerWidget(holders_, false, parent);
    stack_->addWidget(video_);
}

QString PlayerSection::nameText() const
{
    return name_ ? name_->text() : QString();
}

std::optional<QString> PlayerSection::previewSource() const
{
    const DubsProvider* dubs = holders_.dubs;
    if (!dubs)
        return std::nullopt;
    // A chosen trailer comes first, but one without a preview falls through to the current
    // episode's.
    if (dubs->trailer && dubs->trailer->preview)
        return dubs->trailer->preview;
    if (dubs->currentEpisode && dubs->currentEpisode->preview)
        return dubs->currentEpisode->preview;
    return std::nullopt;
}

// Derives the whole view from the providers and stores just form_ and content_. It can run at any
// time after construction and as often as needed, since it starts from the present state and not
// from what changed.
void PlayerSection::refresh()
{
    const Anime* anime = holders_.anime ? holders_.anime->anime.get() : nullptr;
    form_ = formFor(anime, fullWindow_);
    DubsProvider* dubs = holders_.dubs;
    PlayerInterfaceProvider* ui = holders_.ui;

    if (header_) {
        header_->setVisible(form_ == Form::dub || form_ == Form::trailer);
        const bool trailerForm = form_ == Form::trailer;
        // The cast holds because buildHeader() stores nothing but a HeaderIcon in headerIcon_.
        static_cast<player_section_detail::HeaderIcon*>(headerIcon_)->setTrailer(trailerForm);
        iconGap_->setFixedWidth(trailerForm ? kTrailerIconAfter : kIconSpace);
        QString text;
        if (trailerForm)
            text = dubs && dubs->trailer ? dubs->trailer->name.value_or(QString::fromUtf8(kUnnamedTrailer)) : siteName();
        else
            text = dubs && dubs->currentStudio ? dubs->currentStudio->studioName : siteName();
        // Providers notify often, so the layout is disturbed only when the text really differs;
        // updateGeometry() then makes it ask for the new size hint.
        if (name_->text() != text) {
            name_->setText(text);
            name_->updateGeometry();
            name_->update();
        }
        chevron_->setTurned(ui && (trailerForm ? ui->showTrailersList : ui->showDubsList));
        // The switcher belongs to dubs with episodes; trailers have nothing to step through.
        rightGroup_->setVisible(form_ == Form::dub && dubs && !dubs->episodes.isEmpty());
        previous_->setEnabled(dubs && dubs->canMoveBackward());
        next_->setEnabled(dubs && dubs->canMoveForward());
    }

    // An empty form hides the area altogether. This cannot happen in full window, where formFor()
    // does not return empty.
    listener_->setVisible(form_ != Form::empty);
    const bool floating = TitlePageHosts::instance().desktop && TitlePageHosts::instance().desktop->isPipShown();
    // Without a dubs state there is nothing to decide on, so the placeholder is shown.
    content_ = dubs ? contentFor(form_, *dubs, holders_.player, floating) : Content::placeholder;
    switch (content_) {
    case Content::placeholder:
        stack_->setCurrentWidget(placeholder_);
        break;
    case Content::preview:
        // Set again on each refresh, since the trailer or episode may have changed while the
        // preview stayed on screen.
        preview_->setSource(previewSource());
        stack_->setCurrentWidget(preview_);
        break;
    case Content::video:
        // Must come before the switch, as the video widget may not exist yet.
        ensureVideo(stack_->parentWidget());
        stack_->setCurrentWidget(video_);
        break;
    }
    if (dismiss_) {
        const bool open = ui && (ui->showDubsList || ui->showTrailersList);
        dismiss_->setVisible(open);
        if (open) {
            // The layer goes up first and the lists after it. In the reverse order the layer would
            // cover the lists and take their clicks.
            dismiss_->raise();
            if (dubsList_)
                dubsList_->raise();
            if (trailersList_)
                trailersList_->raise();
        }
    }
    placeArea();
}

QSize PlayerSection::sizeHint() const
{
    // 450 is the 16:9 height for a width of 800.
    return {800, (fullWindow_ ? 0 : kHeaderHeight) + 450};
}

void PlayerSection::placeArea()
{
    // Keeps the inline area at 16:9 using whole numbers: a width of 800 gives 450, and 805 gives
    // 7245 / 16 = 452, rounded down. In full window the layout sets the height.
    if (!fullWindow_)
        listener_->setFixedHeight(width() * 9 / 16);
    // Starts at (0, 0) because the host and the layer are placed in the area's coordinates, not
    // the section's.
    const QRect r(QPoint(0, 0), listener_->size());
    if (QWidget* host = stack_->parentWidget())
        host->setGeometry(r);
    if (dismiss_)
        dismiss_->setGeometry(r);
}

void PlayerSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeArea();
    // The listener's own resize follows the layout pass; place the layers again after it.
    QPointer<PlayerSection> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->placeArea();
    });
}

void PlayerSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The automatic choice runs once per inline section; the full-window form leaves the selection
    // as it is.
    if (firstFrameDone_ || fullWindow_)
        return;
    // Set before the timer fires, so hiding and showing again in the meantime does not queue the
    // work twice.
    firstFrameDone_ = true;
    QPointer<PlayerSection> self(this);
    // The zero timer lets the current event finish before providers start to change. A section
    // hidden by then starts nothing.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            spawn(firstFrame(self->holders_));
    });
}
