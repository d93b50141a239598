/*
 * Shows a cluster of round-cornered buttons at the player's top right that grows into a settings
 * panel and shrinks back. Provider signals lead to refresh(), which fades the cluster, reduces the
 * state to a mode and a signature string, and calls rebuild() when that string differs. rebuild()
 * discards the old widgets, builds those of the new mode and ends in followShape(), which moves
 * from the shape now on screen to the new one. During the motion sizeHint(), the two clipping
 * boxes and the painted background follow currentShape(). Taps call the providers instead of
 * altering widgets; the cluster follows when a changed signal comes back.
 */
#include "anime_description_page/widgets/player/player_settings_button.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMoveEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/player/anime_enhancement_settings_content.h"
#include "anime_description_page/widgets/player/mute_button.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "anime_description_page/widgets/player/player_glyphs.h"
#include "anime_description_page/widgets/player/player_settings_panel.h"
#include "anime_description_page/widgets/cast/cast_sheets.h"
#include "components/animation/kit_animation.h"
#include "components/app_dropdown.h"
#include "components/bottom_inset_container.h"
#include "components/icons/app_icons.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "components/window_resize_watcher.h"
#include "provider_container.h"
#include "utils/my_theme.h"
#include "utils/async.h"
#include "utils/connectivity_provider.h"
#include "utils/platform_predicates.h"

namespace player_settings_button_detail {

// The side of the square icon segments, also used as the height of the open header, for the wide
// and the small layout.
constexpr int kSegmentWide = 48;
constexpr int kSegmentSmall = 32;
constexpr int kDropdownHeight = 30;

// Wrapping is on, so a long text makes the label taller instead of wider; targetShape() therefore
// has to ask the rows for their height at the panel's width. The open header turns wrapping off
// for its title.
QLabel* whiteLabel(const QString& text, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setWordWrap(true);
    return label;
}

// A segment drawing a text on the left and, when `switchOn` is given, a switch on the right.
PlayerClusterSegment* textSegment(QString text, std::optional<bool> switchOn, int pixelSize, QWidget* parent)
{
    // The text and switch state are captured by value, so a segment keeps drawing what it was
    // built with. A toggled enhancement shows because its flag is part of the signature in
    // refresh(), which leads to new segments.
    auto* seg = new PlayerClusterSegment({}, parent);
    seg->setPaint([seg, text, switchOn, pixelSize](QPainter& p, const QRectF&) {
        QFont f = seg->font();
        f.setPixelSize(pixelSize);
        p.setFont(f);
        p.setPen(Qt::white);
        const QRectF r(8, 0, seg->width() - 16, seg->height());
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
        if (!switchOn)
            return;
        // In a segment 200 wide the content spans 8 to 192, so the track runs from 154 to 192 and
        // the knob sits at 180 when on, at 166 when off. Its radius of 9 in a track 24 high leaves
        // 3 around it.
        const QRectF track(r.right() - 38, r.center().y() - 12, 38, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(*switchOn ? QColor(255, 255, 255, 200) : QColor(255, 255, 255, 60));
        p.drawRoundedRect(track, 12, 12);
        p.setBrush(*switchOn ? QColor(20, 20, 24) : QColor(Qt::white));
        p.drawEllipse(QPointF(*switchOn ? track.right() - 12 : track.left() + 12, track.center().y()), 9, 9);
    });
    return seg;
}

// Rounds to the nearest pixel: from 48 to 96 at 0.3 gives 62.4, so 62. At 1 the result is exactly
// `to`, so a finished motion rests on its target without a rounding error.
int shapeLerp(int from, int to, double t)
{
    return int(std::lround(from + (to - from) * t));
}

QSize shapeLerp(const QSize& from, const QSize& to, double t)
{
    return {shapeLerp(from.width(), to.width(), t), shapeLerp(from.height(), to.height(), t)};
}

// Takes `w` out of its box at once and deletes it later: a rebuild may run inside one of its
// callbacks.
void retire(QWidget* w)
{
    if (!w)
        return;
    w->hide();
    w->deleteLater();
}

} // namespace player_settings_button_detail

using namespace player_settings_button_detail;

// The boxes, the shape motion and the fade must exist before the closing refresh(), which already
// uses them to build and place the first content.
PlayerSettingsButton::PlayerSettingsButton(PlayerHolders holders, bool isPlaceholder, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), isPlaceholder_(isPlaceholder)
{
    // The boxes clip what they hold to their moving sizes.
    topBox_ = new QWidget(this);
    panelBox_ = new QWidget(this);
    panelBox_->hide();
    shapeMotion_ = new KitAnimationController(kSizeMs, this, 1.0);
    connect(shapeMotion_, &KitAnimationController::valueChanged, this, [this] { applyShape(); });
    // The panel's limit follows the window's height.
    new WindowResizeWatcher(this, [this] { followShape(false); });
    // The fade changes opacity and does not hide the widget, so a tap can still land on the
    // cluster at opacity 0. That is why the settings and cast handlers first check whether the
    // interface is showing.
    fade_ = new QGraphicsOpacityEffect(this);
    fade_->setOpacity(1.0);
    setGraphicsEffect(fade_);
    fadeAnimation_ = new QVariantAnimation(this);
    fadeAnimation_->setDuration(kFadeMs);
    connect(fadeAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { fade_->setOpacity(v.toDouble()); });
    // A holder may be null and is then left unconnected; refresh() in that case still handles the
    // fade but builds no content.
    for (QObject* holder : {static_cast<QObject*>(holders_.ui.data()), static_cast<QObject*>(holders_.player.data()),
                            static_cast<QObject*>(holders_.dubs.data())})
        if (holder)
            connect(static_cast<ChangeNotifier*>(holder), &ChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
}

// Passing null for `cast` takes the cast button away at the refresh below. On phones a missing
// connectivity holder is fetched from the provider container; elsewhere it stays null, which
// showsCastSegment() treats as no Wi-Fi.
void PlayerSettingsButton::setCastProvider(CastProvider* cast, ConnectivityProvider* connectivity)
{
    castState_ = cast;
    if (!connectivity && cast && (PlatformPredicates::isAndroidAndNotWeb() || PlatformPredicates::isIOSAndNotWeb()))
        connectivity = providers().connectivityRiverpod();
    connectivity_ = connectivity;
    for (ChangeNotifier* holder : {static_cast<ChangeNotifier*>(cast), static_cast<ChangeNotifier*>(connectivity)}) {
        // A unique connection keeps a second call with the same holders from running refresh()
        // twice per change. Qt can compare member function pointers but not lambdas, hence the
        // different form from the constructor's connections.
        if (holder)
            connect(holder, &ChangeNotifier::changed, this, &PlayerSettingsButton::refresh, Qt::UniqueConnection);
    }
    refresh();
}

CastProvider* PlayerSettingsButton::castState() const
{
    return static_cast<CastProvider*>(castState_.data());
}

// The answer is part of the signature in refresh(), so losing Wi-Fi or entering full screen
// rebuilds the collapsed row once the holder concerned signals its change.
bool PlayerSettingsButton::showsCastSegment() const
{
    // Casting exists only on phones; the platform check comes first so the desktop never asks for
    // the connectivity holder.
    if (!castState() || !(PlatformPredicates::isAndroidAndNotWeb() || PlatformPredicates::isIOSAndNotWeb()))
        return false;
    VideoPlayerProvider* player = holders_.player;
    DubsProvider* dubs = holders_.dubs;
    // An unset player type equals neither of the types tested here and below, so it does not rule
    // casting out.
    if (!player || !dubs || dubs->playerType == PlayerType::localFile || player->isFullscreen())
        return false;
    if (dubs->playerType == PlayerType::internalYoutube)
        return false; // a trailer plays
    const auto* connectivity = static_cast<const ConnectivityProvider*>(connectivity_.data());
    return connectivity && connectivity->isWifi();
}

// With the interface hidden, a tap just brings it back and does nothing else; casting takes a
// second tap.
void PlayerSettingsButton::handleCastTap()
{
    PlayerInterfaceProvider* ui = holders_.ui;
    VideoPlayerProvider* player = holders_.player;
    CastProvider* cast = castState();
    if (!ui || !player || !cast)
        return;
    if (!ui->showPlayerInterface) {
        ui->togglePlayerInterface(true);
        return;
    }
    // Asked for before the layouts part, so the menu of the wide layout and the sheets of the
    // small one both have discovery under way. It also runs when the picture-in-picture check
    // below ends the tap.
    cast->startDiscoveryIfNeeded();
    if (wide()) {
        // When this sets showCastMenu, refresh() fades the cluster out for as long as the menu is
        // open.
        ui->toggleCastMenu();
        ui->toggleEpisodesSelector();
        return;
    }
    if (player->isNativePipActive())
        return;
    ui->togglePlayerInterface(false);
    if (cast->session())
        CastSheets::openControlMenu(player, cast);
    else
        CastSheets::openDevicesList(player, cast);
}

bool PlayerSettingsButton::wide() const
{
    return PlayerControlSizes::isWide(this);
}

// Empty unless the panel is open: clear() drops the label and the open form alone makes a new one.
QString PlayerSettingsButton::headerTitle() const
{
    return title_ ? title_->text() : QString();
}

// Does two separate things: starts the fade when visibility changes, then decides whether the
// widgets must be rebuilt. The fade comes before the null checks, so it works without a player or
// dubs holder. It is cheap enough to run on frequent signals because an unchanged signature ends
// it early.
void PlayerSettingsButton::refresh()
{
    PlayerInterfaceProvider* ui = holders_.ui;
    const bool shown = isPlaceholder_ || (ui && ui->showPlayerInterface && !ui->showCastMenu);
    if (shown != shownLast_) {
        shownLast_ = shown;
        // Starts from the present opacity so that a reversal does not jump: a fade-out caught at
        // 0.4 turns into a fade from 0.4 to 1, over the full duration.
        fadeAnimation_->stop();
        fadeAnimation_->setStartValue(fade_->opacity());
        fadeAnimation_->setEndValue(shown ? 1.0 : 0.0);
        fadeAnimation_->start();
    }
    if (!ui || !holders_.player || !holders_.dubs)
        return;
    const DubsProvider& dubs = *holders_.dubs;
    const VideoPlayerProvider& player = *holders_.player;
    const PlayerSettingsContentState content = PlayerSectionSettings::resolvePlayerSettingsContent(dubs, player);
    // The lock wins over an open panel. A request for the panel with nothing to configure falls
    // back to the collapsed row instead of opening an empty box.
    const Mode mode = ui->isLocked ? Mode::locked : (ui->showPlayerSettings && content.any()) ? Mode::open : Mode::collapsed;
    // A value that rebuild() draws but that is missing here does not cause a rebuild by its own
    // change. Whoever adds a row or a state to the panel has to add it to the signature as well.
    QStringList sig{QString::number(int(mode)), QString::number(int(content.showSourceSelector)),
                    QString::number(int(content.showQualitySelector)),
                    QString::number(int(content.canConfigureAnimeEnhancement)), QString::number(int(wide())),
                    QString::number(int(showsCastSegment()))};
    // The other two modes draw none of these values, so a changing status text or quality does not
    // rebuild them.
    if (mode == Mode::open) {
        for (const PlayerSourceOption& o : PlayerSectionSettings::sourceOptions(dubs))
            sig << o.label + QString::number(int(o.playerType));
        for (EpisodeQuality q : PlayerSectionSettings::qualityOptions(dubs, player))
            sig << QString::number(int(q));
        // -1 marks an unset type or quality, keeping it apart from the enum values, which start at
        // 0 unless told otherwise.
        sig << QString::number(dubs.playerType ? int(*dubs.playerType) : -1)
            << QString::number(player.currentQuality ? int(*player.currentQuality) : -1)
            << QString::number(int(player.animeEnhancementEnabled))
            << QString::number(int(ui->showAnimeEnhancementSettings))
            << AnimeEnhancementSettingsContent::statusText(player.animeEnhancementDebugInfo().value());
    }
    const QString signature = sig.join(u'|');
    // Besides saving work, this keeps the panel's scroll position and its dropdowns alive through
    // unrelated provider signals; a rebuild would replace them.
    if (signature == signature_)
        return;
    // Both are stored before rebuild(), which reads mode_. A nested refresh() with the same state
    // then also stops at the comparison above instead of building twice.
    signature_ = signature;
    mode_ = mode;
    rebuild();
}

// Retires the two root widgets; the remaining pointers refer to widgets inside them, or to the
// root itself as lock_ does in the locked mode, and need just a reset. With rows_ null,
// targetShape() no longer adds a panel. The two boxes stay for the next content.
void PlayerSettingsButton::clear()
{
    retire(topContent_);
    retire(scroll_);
    topContent_ = nullptr;
    scroll_ = nullptr;
    rows_ = nullptr;
    panelWidth_ = 0;
    settings_ = lock_ = close_ = cast_ = nullptr;
    title_ = nullptr;
    source_ = quality_ = nullptr;
    enhancement_ = nullptr;
}

// Measured against the window, not the player; panelHeightLimit() narrows the result further to
// what fits inside the player.
double PlayerSettingsButton::maxPanelHeight() const
{
    const bool isWide = wide();
    const bool fullscreenWide = isWide && holders_.player && holders_.player->isFullscreen();
    return PlayerSectionSettings::maxPanelHeight(window()->height(), isWide, fullscreenWide, bottomInsetCompact());
}

// With the player 400 high, the cluster at y 12 and a header of 48, 400 - 24 - 48 = 328 remains,
// less kRowGap. The smaller of this and the window's limit wins, and a player too low for any
// panel gives 0. As the result depends on y(), moveEvent() has to measure again.
int PlayerSettingsButton::panelHeightLimit(int topHeight) const
{
    int limit = int(std::floor(maxPanelHeight()));
    // Never past the player's bottom, kept as far from it as the cluster is from its top: rows
    // below it could not be scrolled to.
    if (const QWidget* player = parentWidget(); player && !isWindow())
        limit = std::min(limit, std::max(0, player->height() - 2 * y() - topHeight - kRowGap));
    return limit;
}

// The shape in which the present content comes to rest, whatever the motion is showing now. The
// panel's height includes the gap above it, which placeBoxes() and paintEvent() take off again.
PlayerSettingsButton::Shape PlayerSettingsButton::targetShape() const
{
    Shape shape;
    if (topContent_)
        shape.top = topSize_;
    if (rows_) {
        // Cut to whole pixels just as rebuild() cuts the header's width, so header and panel end
        // on the same left edge.
        const int width = int(panelWidth_);
        const int content = rows_->hasHeightForWidth() ? rows_->heightForWidth(width) : rows_->sizeHint().height();
        // Rows needing 500 under a limit of 300 get 300 and scroll; rows needing 200 get 200,
        // without empty space below.
        const int height = std::min(content, panelHeightLimit(shape.top.height()));
        shape.panel = QSize(width, kRowGap + height);
    }
    return shape;
}

PlayerSettingsButton::Shape PlayerSettingsButton::currentShape() const
{
    const double t = shapeMotion_->value(); // already eased
    return {shapeLerp(from_.top, to_.top, t), shapeLerp(from_.panel, to_.panel, t)};
}

// Moves the cluster to the shape its content now asks for. `animate` is true after a rebuild and
// false when the surroundings changed, as with a window resize or a move, where the panel should
// fit at once.
void PlayerSettingsButton::followShape(bool animate)
{
    const Shape target = targetShape();
    if (shaped_ && target == to_)
        return;
    // The first shape is where the cluster starts: nothing has moved yet.
    if (!shaped_ || !animate) {
        // While a motion runs, from_ is kept and just the end is replaced, so the motion carries
        // on towards the new target instead of being cut short.
        if (!shaped_ || !shapeMotion_->isAnimating())
            from_ = target;
        to_ = target;
        shaped_ = true;
        applyShape();
        return;
    }
    // Must come before the next two lines, since currentShape() reads both to_ and the
    // controller's value. A panel closed halfway between 48 and 400 wide thus starts back from
    // 224, without a jump.
    from_ = currentShape();
    to_ = target;
    shapeMotion_->setValue(0.0);
    KitMotion::animateWhileVisible(shapeMotion_, this, 1.0, kSizeMs, &KitCurves::easeOutCubic);
}

// Runs at each step of the motion. placeBoxes() is called here for steps that leave the widget's
// size alone; when the resize below changes the size, resizeEvent() calls it again, because the
// boxes are measured from the right edge.
void PlayerSettingsButton::applyShape()
{
    placeBoxes();
    updateGeometry();
    // Without a layout of the parent's, the cluster sizes itself; the controls layer then places it.
    if (size() != sizeHint())
        resize(sizeHint());
    update();
}

// Moves children and never resizes the cluster itself, so resizeEvent() can call it without
// starting a loop.
void PlayerSettingsButton::placeBoxes()
{
    const Shape now = currentShape();
    // Anchored at the top right, where the controls layer pins the cluster.
    const int w = width();
    // In a cluster 300 wide, a top row of 96 starts at x 204.
    topBox_->setGeometry(w - now.top.width(), 0, now.top.width(), now.top.height());
    if (topContent_) {
        // The open header lays its title and close segment out at its moving width; any other row
        // keeps its own size and is revealed from its right edge.
        const QSize own = to_.top;
        // A row 98 wide starts at x 102 while its box is still 200 wide, and at -50 in a box of
        // 48, where the box clips its left part.
        const int contentWidth = mode_ == Mode::open ? now.top.width() : own.width();
        topContent_->setGeometry(now.top.width() - contentWidth, 0, contentWidth, own.height());
    }
    panelBox_->setGeometry(w - now.panel.width(), now.top.height(), now.panel.width(), now.panel.height());
    panelBox_->setVisible(!now.panel.isEmpty());
    // Null while a closed panel shrinks: clear() has already taken the rows out, and just the
    // background still moves.
    if (scroll_) {
        // The scroll area has its final size from the start, so wrapped labels are not laid out
        // anew at each step; the growing box uncovers it from the right.
        const QSize own(to_.panel.width(), to_.panel.height() - kRowGap);
        scroll_->setGeometry(now.panel.width() - own.width(), kRowGap, own.width(), own.height());
    }
}

// Follows the momentary shape, not the target: the top row and the panel stack, so their heights
// add up and the wider one sets the width. applyShape() resizes to this value.
QSize PlayerSettingsButton::sizeHint() const
{
    const Shape now = currentShape();
    return {std::max(now.top.width(), now.panel.width()), now.top.height() + now.panel.height()};
}

// Equal to the hint, so a layout of the parent's is told not to squeeze the cluster below its
// present shape.
QSize PlayerSettingsButton::minimumSizeHint() const
{
    return sizeHint();
}

void PlayerSettingsButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBoxes();
}

// The room left under the cluster depends on its y position, so a move can change the panel's
// height limit.
void PlayerSettingsButton::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    followShape(false);
}

// Jumps to the end of a running motion, so that the cluster has its final shape when it is shown
// again.
void PlayerSettingsButton::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (shapeMotion_->isAnimating())
        shapeMotion_->setValue(1.0);
}

// Relies on refresh() having checked ui, player and dubs and having set mode_; the three are used
// here without a check. The tap handlers run later, when a holder may be gone, and so look it up
// again themselves.
void PlayerSettingsButton::rebuild()
{
    clear();
    const bool isWide = wide();
    const int h = isWide ? kSegmentWide : kSegmentSmall;
    const int icon = isWide ? MuteButton::kIconWide : MuteButton::kIconSmall;
    const int text = isWide ? 16 : 14;
    PlayerInterfaceProvider* ui = holders_.ui;
    VideoPlayerProvider* player = holders_.player;
    DubsProvider* dubs = holders_.dubs;

    // The size and icon locals are captured by reference, which is fine because this lambda is
    // called inside rebuild() alone. The tap handler outlives the call and captures just `this`.
    const auto lockSegment = [&](bool locked, QWidget* parent) {
        auto* seg = new PlayerClusterSegment(
            [locked](QPainter& p, const QRectF& box) {
                if (locked)
                    AppIcons::paint(p, box, AppIcons::lock(), Qt::white);
                else
                    PlayerGlyphs::paintLockOpen(p, box, Qt::white);
            },
            parent);
        seg->iconSize = icon;
        seg->setFixedSize(h, h);
        // In a placeholder the lock is drawn like any other, but a tap on it has no effect.
        seg->onTap = [this] {
            if (!isPlaceholder_ && holders_.ui)
                holders_.ui->toggleLock();
        };
        return seg;
    };
    // Each mode must set topContent_ and topSize_ before calling this, as targetShape() reads
    // them. The show() is needed because Qt keeps a child added to an already visible parent
    // hidden.
    const auto finish = [this] {
        topContent_->show();
        followShape(true);
    };

    if (mode_ == Mode::locked) {
        lock_ = lockSegment(true, topBox_);
        topContent_ = lock_;
        topSize_ = QSize(h, h);
        finish();
        return;
    }
    // The optional buttons come first, each followed by its divider, and the lock comes last. It
    // therefore stays at the right edge whether or not the others are there.
    if (mode_ == Mode::collapsed) {
        auto* row = new QWidget(topBox_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        const PlayerSettingsContentState content = PlayerSectionSettings::resolvePlayerSettingsContent(*dubs, *player);
        if (showsCastSegment()) {
            cast_ = new PlayerClusterSegment(
                [](QPainter& p, const QRectF& box) { AppIcons::paint(p, box, AppIcons::tvOutlined(), Qt::white); }, row);
            cast_->iconSize = icon;
            cast_->setFixedSize(h, h);
            cast_->onTap = [this] { handleCastTap(); };
            layout->addWidget(cast_);
            layout->addWidget(new PlayerButtonsDivider(h, row));
        }
        if (content.any()) {
            settings_ = new PlayerClusterSegment(
                [](QPainter& p, const QRectF& box) { AppIcons::paint(p, box, AppIcons::settingsRounded(), Qt::white); },
                row);
            settings_->iconSize = icon;
            settings_->setFixedSize(h, h);
            settings_->onTap = [this] { handleSettingsTap(); };
            layout->addWidget(settings_);
            layout->addWidget(new PlayerButtonsDivider(h, row));
        }
        lock_ = lockSegment(false, row);
        layout->addWidget(lock_);
        topContent_ = row;
        topSize_ = row->sizeHint();
        finish();
        return;
    }

    // Open: the header above the panel.
    const bool enhancementView = ui->showAnimeEnhancementSettings && player->canConfigureAnimeEnhancement();
    // The enhancement view is a second page of the same panel with a width of its own. If the
    // player cannot configure the enhancement, the ordinary rows are shown even when the flag for
    // this view is set.
    const double width = PlayerSectionSettings::panelWidthFor(isWide)
        * (enhancementView ? PlayerSectionSettings::kEnhancementWidthFactor : 1.0);
    auto* header = new QWidget(topBox_);
    header->setFixedHeight(h);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 0, 0);
    title_ = whiteLabel(enhancementView ? QStringLiteral("Улучшение") : QStringLiteral("Настройки"), isWide ? 18 : 14,
                        header);
    // The header has a fixed height, so a second line of the title would have no room.
    title_->setWordWrap(false);
    title_->setMinimumWidth(1); // squeezed, not pushing, while the header's width moves
    headerRow->addWidget(title_, 1);
    close_ = new PlayerClusterSegment(
        [](QPainter& p, const QRectF& box) { AppIcons::paint(p, box, AppIcons::close(), Qt::white); }, header);
    close_->iconSize = icon;
    close_->setFixedSize(h, h);
    close_->onTap = [this] {
        if (holders_.ui)
            holders_.ui->togglePlayerSettings(false);
    };
    headerRow->addWidget(close_);
    topContent_ = header;
    topSize_ = QSize(int(width), h);

    scroll_ = new SmoothScrollArea(nullptr, Qt::Vertical, panelBox_);
    // Created without a parent; setContent() hands it to the scroll area once its rows are in
    // place.
    auto* panel = new QWidget;
    rows_ = panel;
    panelWidth_ = width;
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(kRowGap);
    if (enhancementView) {
        const AnimeEnhancementDebugInfo info = player->animeEnhancementDebugInfo().value();
        rows->addWidget(whiteLabel(AnimeEnhancementSettingsContent::statusText(info), text, panel));
        auto* toggle = textSegment(player->animeEnhancementEnabled ? QStringLiteral("Вкл") : QStringLiteral("Выкл"),
                                   player->animeEnhancementEnabled, text, panel);
        toggle->setFixedHeight(32);
        toggle->onTap = [this] { toggleEnhancement(); };
        rows->addWidget(toggle);
        if (info.lastError) {
            auto* error = whiteLabel(QStringLiteral("Ошибка: ") + *info.lastError, isWide ? 13 : 12, panel);
            error->setStyleSheet(QStringLiteral("color: #ff6b6b; background: transparent;"));
            rows->addWidget(error);
        }
        const QList<AnimeEnhancementPreset> presets = player->animeEnhancementPresets();
        // Tiles are compared with the preset resolved against the list, not with info.presetId
        // directly.
        const QString selected = AnimeEnhancementSettingsContent::selectedPreset(info.presetId, presets).id;
        for (const AnimeEnhancementPreset& preset : presets) {
            auto* tile = textSegment((preset.id == selected ? QStringLiteral("● ") : QStringLiteral("○ ")) + preset.label,
                                     std::nullopt, text, panel);
            tile->setFixedHeight(28);
            tile->setToolTip(preset.description);
            // Copied for the handler, because `preset` refers to a list that is gone by the time
            // of a tap.
            const QString id = preset.id;
            tile->onTap = [this, id] {
                if (holders_.player)
                    spawn(holders_.player->setAnimeEnhancementPreset(id));
            };
            rows->addWidget(tile);
        }
    } else {
        const PlayerSettingsContentState content = PlayerSectionSettings::resolvePlayerSettingsContent(*dubs, *player);
        if (content.showSourceSelector) {
            rows->addWidget(whiteLabel(QStringLiteral("Источник"), text, panel));
            QVariant value;
            const QList<CustomDropdown::Item> items = PlayerSectionSettings::sourceItems(*dubs, &value);
            // The dropdown's width is the panel's less the layout's margins of 8 on both sides.
            source_ = new CustomDropdown(items, value, [this](const QVariant& v) { chooseSource(v); }, kDropdownHeight,
                                         width - 16, panel);
            source_->setTheme(&defaultThemeExtension()); // the panel is dark in every theme
            rows->addWidget(source_);
        }
        if (content.showQualitySelector) {
            rows->addWidget(whiteLabel(QStringLiteral("Качество"), text, panel));
            QList<CustomDropdown::Item> items;
            const QList<EpisodeQuality> qualities = PlayerSectionSettings::qualityOptions(*dubs, *player);
            for (EpisodeQuality q : qualities)
                items.append({int(q), PlayerSectionSettings::qualityName(q, dubs->playerType)});
            // Stays invalid when no quality is set or the current one is not among the options, so
            // the dropdown is not given a value that has no item.
            QVariant value;
            if (player->currentQuality && qualities.contains(*player->currentQuality))
                value = int(*player->currentQuality);
            quality_ = new CustomDropdown(items, value, [this](const QVariant& v) { chooseQuality(v); }, kDropdownHeight,
                                          width - 16, panel);
            quality_->setTheme(&defaultThemeExtension());
            rows->addWidget(quality_);
        }
        if (content.canConfigureAnimeEnhancement) {
            rows->addWidget(whiteLabel(QStringLiteral("Улучшение"), text, panel));
            enhancement_ = new QWidget(panel);
            auto* box = new QVBoxLayout(enhancement_);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(0);
            auto* toggle = textSegment(player->animeEnhancementEnabled ? QStringLiteral("Вкл") : QStringLiteral("Выкл"),
                                       player->animeEnhancementEnabled, text, enhancement_);
            toggle->setFixedHeight(32);
            toggle->onTap = [this] { toggleEnhancement(); };
            auto* open = textSegment(QStringLiteral("Настройки"), std::nullopt, text, enhancement_);
            open->setFixedHeight(32);
            open->onTap = [this] { AnimeEnhancementButton::showSettings(holders_.ui); };
            box->addWidget(toggle);
            box->addWidget(open);
            rows->addWidget(enhancement_);
        }
    }
    // The order matters: the rows are complete before they are handed over, and finish() comes
    // last because it measures them to find the panel's height.
    scroll_->setContent(panel);
    scroll_->show();
    finish();
}

// As with the cast button, a tap while the interface is hidden just brings the interface back.
void PlayerSettingsButton::handleSettingsTap()
{
    PlayerInterfaceProvider* ui = holders_.ui;
    if (!ui)
        return;
    if (!ui->showPlayerInterface) {
        ui->togglePlayerInterface(true);
        return;
    }
    if (holders_.player)
        spawn(holders_.player->exitPip());
    ui->togglePlayerSettings();
    ui->toggleEpisodesSelector();
}

// The confirmation is asked for when turning on, not when turning off. Declining leaves the
// provider untouched, so the switch goes on showing the old state.
void PlayerSettingsButton::toggleEnhancement()
{
    VideoPlayerProvider* p = holders_.player;
    if (!p)
        return;
    const bool value = !p->animeEnhancementEnabled;
    if (value && !AnimeEnhancementButton::confirmEnableIfNeeded())
        return;
    spawn(p->setAnimeEnhancementEnabled(value));
}

void PlayerSettingsButton::chooseSource(const QVariant& value)
{
    PlayerSectionSettings::chooseSource(holders_.dubs, holders_.player, value);
}

// `value` carries the enum as the integer that rebuild() put into the dropdown's items. An invalid
// value or the quality already in use is ignored, so picking the current row again does not set it
// anew.
void PlayerSettingsButton::chooseQuality(const QVariant& value)
{
    VideoPlayerProvider* player = holders_.player;
    if (!player || !holders_.dubs || !value.isValid())
        return;
    const auto quality = EpisodeQuality(value.toInt());
    if (player->currentQuality == quality)
        return;
    if (!holders_.dubs->currentEpisode)
        player->setQualityDummy(quality);
    else
        player->setQuality(quality);
}

// Drawn by the cluster itself, beneath its child boxes and from their geometry, so the backgrounds
// grow and shrink together with what they hold.
void PlayerSettingsButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 16, 20, 150));
    if (!topBox_->size().isEmpty())
        p.drawRoundedRect(QRectF(topBox_->geometry()), 10, 10);
    // The panel's background starts under the gap.
    const QRect panel = panelBox_->geometry().adjusted(0, kRowGap, 0, 0);
    // In the first steps of opening, the box may be no taller than the gap; nothing is left to
    // fill then and the background is skipped.
    if (panelBox_->isVisible() && panel.height() > 0 && panel.width() > 0)
        p.drawRoundedRect(QRectF(panel), 10, 10);
}
