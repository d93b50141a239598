/*
 * Draws an overlay that is either a lone settings icon or a header with a panel below it holding
 * the source dropdown. Clicks on its two buttons call the ui holder and change nothing here
 * directly. The constructor connects the change signal of the player, dubs and ui holders to
 * refresh(), which reads the open state, rebuilds the dropdown if needed, chooses the fade target,
 * sets the size and ends in reposition(). That order matters, because the size depends on the
 * rebuilt rows and the position depends on the size.
 */
#include "anime_description_page/widgets/components/web_player/web_player_settings_button.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/player/player_settings_panel.h"
#include "components/animation/kit_animation.h"
#include "components/app_dropdown.h"
#include "components/icons/app_icons.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace web_player_settings_button_detail {

// The icon is rasterised once, for the parent's pixel ratio at this moment, so parent must not be
// null.
QToolButton* iconButton(const AppIconData& icon, int iconSize, int side, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(QIcon(AppIcons::pixmap(icon, iconSize, Qt::white, parent->devicePixelRatioF())));
    b->setIconSize(QSize(iconSize, iconSize));
    b->setFixedSize(side, side);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return b;
}

} // namespace web_player_settings_button_detail

namespace wpsb_d = web_player_settings_button_detail;

WebPlayerSettingsButton::Metrics WebPlayerSettingsButton::metricsFor(double windowWidth)
{
    // The values follow the field order of Metrics: a small window gets a 32 pixel button with an
    // 18 pixel icon, a 16 pixel title, and a panel 144 wide and at most 164 high.
    if (SizeExtensions::isSm(windowWidth))
        return {32, 18, 16, 144, 164};
    return {48, 24, 18, 180, 420};
}

int WebPlayerSettingsButton::fittedPanelHeight(const Metrics& m, double windowHeight, bool wideFullscreen,
                                               double bottomInset)
{
    // In a window 720 high outside full screen, room is 720 - 16 - 0 - 16 = 688, so the large
    // limit of 420 wins. At a height of 140 the room is 108, and the floor of 120 wins even though
    // it exceeds the room.
    const double room = windowHeight - (wideFullscreen ? 96 : 16) - bottomInset - 16;
    return int(std::max(120.0, std::min(double(m.panelHeightLimit), room)));
}

// The point is a pair, not a position: x() holds the distance from the top and y() the distance
// from the right, and reposition() reads them that way round.
QPoint WebPlayerSettingsButton::offsetFor(bool wideFullscreen)
{
    return wideFullscreen ? QPoint(16, 96) : QPoint(8, 16);
}

WebPlayerSettingsButton::WebPlayerSettingsButton(PlayerPageHolders holders, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders))
{
    setObjectName(QStringLiteral("webPlayerSettingsButton"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const Metrics m = metricsFor(window() ? window()->width() : 1280);
    button_ = wpsb_d::iconButton(AppIcons::settingsRounded(), m.iconSize, m.buttonHeight, this);
    button_->setObjectName(QStringLiteral("webPlayerSettingsOpen"));
    connect(button_, &QToolButton::clicked, this, [this] {
        if (!holders_.ui)
            return;
        holders_.ui->togglePlayerSettings();
        holders_.ui->toggleEpisodesSelector();
    });
    column->addWidget(button_, 0, Qt::AlignRight);

    header_ = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(12, 0, 0, 0);
    headerRow->setSpacing(0);
    title_ = new QLabel(QStringLiteral("Настройки"), header_);
    title_->setTextFormat(Qt::PlainText);
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    title_->setPalette(pal);
    headerRow->addWidget(title_, 1);
    close_ = wpsb_d::iconButton(AppIcons::close(), m.iconSize, m.buttonHeight, header_);
    close_->setObjectName(QStringLiteral("webPlayerSettingsClose"));
    connect(close_, &QToolButton::clicked, this, [this] {
        if (holders_.ui)
            holders_.ui->togglePlayerSettings(false);
    });
    headerRow->addWidget(close_);
    column->addWidget(header_);

    panel_ = new QWidget(this);
    panelRows_ = new QVBoxLayout(panel_);
    panelRows_->setContentsMargins(8, 4, 8, 8);
    panelRows_->setSpacing(6);
    column->addWidget(panel_);

    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1.0);
    setGraphicsEffect(effect);
    // Both controllers must exist before the refresh() at the end of the constructor, which reads
    // fade_ and, through reposition(), uses move_.
    fade_ = new KitAnimationController(kFadeMs, this, 1.0);
    connect(fade_, &KitAnimationController::valueChanged, this, [effect](double v) { effect->setOpacity(v); });
    move_ = new KitAnimationController(kMoveMs, this, 1.0);
    // Linear interpolation along the path: from (900, 8) to (800, 16), t = 0.5 gives (850, 12).
    connect(move_, &KitAnimationController::valueChanged, this, [this](double t) {
        move(moveFrom_ + (moveTo_ - moveFrom_) * t);
    });

    // The casts give the three holders one common type to loop over; a null holder is skipped and
    // its part of the state counts as absent.
    for (ChangeNotifier* holder : {static_cast<ChangeNotifier*>(holders_.player.data()),
                                   static_cast<ChangeNotifier*>(holders_.dubs.data()),
                                   static_cast<ChangeNotifier*>(holders_.ui.data())})
        if (holder)
            connect(holder, &ChangeNotifier::changed, this, &WebPlayerSettingsButton::refresh);
    refresh();
}

// Nothing is cached here: the ui holder owns the open state, and without that holder the widget
// stays closed.
bool WebPlayerSettingsButton::isOpen() const
{
    return holders_.ui && holders_.ui->showPlayerSettings;
}

double WebPlayerSettingsButton::opacity() const
{
    return fade_->value();
}

// Full screen on a small window does not count, so it keeps the ordinary offsets.
bool WebPlayerSettingsButton::wideFullscreen() const
{
    const QWidget* w = window();
    return holders_.player && holders_.player->isFullscreen() && w && !SizeExtensions::isSm(w->width());
}

void WebPlayerSettingsButton::refresh()
{
    const bool open = isOpen();
    const Metrics m = metricsFor(window() ? window()->width() : 1280);
    button_->setVisible(!open);
    header_->setVisible(open);
    panel_->setVisible(open);
    header_->setFixedSize(m.panelWidth, m.buttonHeight);
    QFont f = MyTheme::current().bodyTextStyle.font();
    f.setPixelSize(m.titleSize);
    title_->setFont(f);
    title_->setMaximumWidth(m.panelWidth - m.buttonHeight);
    if (open)
        rebuildPanel();
    const bool playing = holders_.player && holders_.player->isPlaying;
    const double target = playing && !open ? 0.0 : 1.0;
    // Notifications can arrive in the middle of a fade. One already heading for the same target is
    // left running, since restarting it each time would stretch it out; if the panel opens during
    // a fade-out, the direction differs and the fade turns back towards 1.
    if (fade_->value() != target && (!fade_->isAnimating() || fade_->isForward() != (target > 0.5)))
        fade_->animateTo(target);
    // The size is set here, from the open or closed form: the panel's rows were just rebuilt.
    if (open) {
        // Forces the pending layout pass, so that sizeHint() below already reflects the rows just
        // rebuilt.
        panel_->layout()->activate();
        const int limit = fittedPanelHeight(m, window() ? window()->height() : 720, wideFullscreen());
        // The panel takes its natural height up to the limit: with a 48 pixel header and a hint of
        // 300, the whole widget becomes 348 high.
        const int panelHeight = std::min(panel_->sizeHint().height(), limit);
        panel_->setFixedHeight(panelHeight);
        setFixedSize(m.panelWidth, m.buttonHeight + panelHeight);
    } else {
        setFixedSize(m.buttonHeight, m.buttonHeight);
    }
    reposition();
    update();
}

void WebPlayerSettingsButton::rebuildPanel()
{
    DubsProvider* dubs = holders_.dubs;
    if (!dubs)
        return;
    const Metrics m = metricsFor(window() ? window()->width() : 1280);
    const QList<PlayerSourceOption> options = PlayerSectionSettings::sourceOptions(*dubs);
    // The key is the chosen type, or -1 for none, followed by the labels, as in "1|A;B;". The
    // dropdown is replaced when this text changes, so the frequent player notifications do not
    // destroy it while the user has it in hand.
    QString signature = QString::number(dubs->playerType ? int(*dubs->playerType) : -1) + QLatin1Char('|');
    for (const PlayerSourceOption& o : options)
        signature += o.label + QLatin1Char(';');
    // Set before the early return, so that a change of window size class reaches the panel even
    // when the sources are the same.
    panel_->setFixedWidth(m.panelWidth);
    if (signature == signature_)
        return;
    signature_ = signature;
    // Deletion is deferred because the dropdown's own choice callback may lead back here through a
    // holder's change signal, while the dropdown is still executing.
    if (source_)
        source_->deleteLater();
    source_ = nullptr;
    QVariant value;
    const QList<CustomDropdown::Item> items = PlayerSectionSettings::sourceItems(*dubs, &value);
    if (items.isEmpty())
        return;
    // The callback lives as long as the dropdown, which may be longer than the providers; these
    // pointers turn null instead of dangling.
    QPointer<DubsProvider> guardDubs = dubs;
    QPointer<VideoPlayerProvider> player = holders_.player;
    source_ = new CustomDropdown(
        items, value,
        [guardDubs, player](const QVariant& v) { PlayerSectionSettings::chooseSource(guardDubs, player, v); },
        40, m.panelWidth - 16, panel_);
    source_->setTheme(&defaultThemeExtension()); // the panel is dark in every theme
    panelRows_->addWidget(source_);
    source_->show(); // now, so that the panel's size counts it
}

void WebPlayerSettingsButton::reposition()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    const bool wideFullscreen = this->wideFullscreen();
    const QPoint offset = offsetFor(wideFullscreen);
    // Anchored by the right edge: in a host 1000 wide, the closed 48 pixel form sits at x = 1000 -
    // 48 - 16 = 936 and the open 180 pixel form at 804, both ending at 984.
    const QPoint target(host->width() - width() - offset.y(), offset.x());
    // Only a change of form (wide full screen in or out) animates; a resize of the player follows at once.
    const bool formChanged = placed_ && wideFullscreen != placedWideFullscreen_;
    placed_ = true;
    placedWideFullscreen_ = wideFullscreen;
    if (!formChanged) {
        // Without the stop, a move still running would pull the widget back onto its old path at
        // the next tick.
        move_->stop();
        move(target);
        moveTo_ = target;
        return;
    }
    if (target == moveTo_)
        return;
    // Starts from where the widget stands now, which after an interrupted move need not be the
    // previous target.
    moveFrom_ = pos();
    moveTo_ = target;
    move_->setValue(0);
    move_->animateTo(1.0, kMoveMs, KitCurves::easeInOut);
}

void WebPlayerSettingsButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, QColor(20, 20, 20, 150));
}
