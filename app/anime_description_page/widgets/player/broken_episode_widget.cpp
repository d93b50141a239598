/*
 * Fills the player area with a black page that shows a retry icon, a title and the error text,
 * with the player's controls kept around them. A change in the player or the interface provider
 * runs refresh(), which updates the text and what is visible and then calls relayout(); a resize
 * calls relayout() alone. The retry icon and ReloadPlayerButton both end in the player's reload().
 */
#include "anime_description_page/widgets/player/broken_episode_widget.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"
#include "anime_description_page/widgets/player/fullscreen_button.h"
#include "anime_description_page/widgets/player/mute_button.h"
#include "anime_description_page/widgets/player/player_bottom_bar.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "anime_description_page/widgets/player/player_controls_layer.h"
#include "anime_description_page/widgets/player/player_settings_button.h"
#include "anime_description_page/widgets/player/player_side_panels.h"
#include "components/icons/app_icons.h"
#include "utils/async.h"
#include "utils/change_notifier.h"
#include "utils/my_theme.h"

namespace broken_episode_widget_detail {

// The retry icon; a tap reloads the episode.
class RetryIcon : public QWidget {
public:
    explicit RetryIcon(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("brokenEpisodeRetry"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(BrokenEpisodeWidget::kRetryIcon, BrokenEpisodeWidget::kRetryIcon);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor color = MyTheme::current().accentColor;
        color.setAlphaF(BrokenEpisodeWidget::kRetryOpacity);
        AppIcons::paint(p, QRectF(rect()), AppIcons::refreshRounded(), color);
    }
    // Accepting the press keeps it from the parent and makes this icon the receiver of the
    // matching release.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        // The callback is copied first so that it survives if the tap destroys this icon; no
        // member is used after the call. A release outside the icon or with another button does
        // nothing.
        const auto tap = onTap_;
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tap)
            tap();
    }

private:
    std::function<void()> onTap_;
};

} // namespace broken_episode_widget_detail

// ---- ReloadPlayerButton -------------------------------------------------------------------------

ReloadPlayerButton::ReloadPlayerButton(PlayerHolders holders, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders))
{
    setObjectName(QStringLiteral("reloadPlayerButton"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize ReloadPlayerButton::sizeHint() const
{
    // The spaces around the icon belong to the widget, so a tap beside the icon counts as well.
    // Icon size and height both follow the same wide test, which paintEvent() repeats so that the
    // drawing fits this hint.
    const bool wide = PlayerControlSizes::isWide(this);
    const int icon = wide ? kIconWide : kIconSmall;
    return {kSpaceBefore + icon + kSpaceAfter, wide ? PlayerBottomBar::kHeightWide : PlayerBottomBar::kHeightSmall};
}

void ReloadPlayerButton::reload()
{
    if (holders_.player)
        spawn(holders_.player->reload());
}

void ReloadPlayerButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int icon = PlayerControlSizes::isWide(this) ? kIconWide : kIconSmall;
    // Keyboard focus is shown by this colour alone, which is why both focus handlers below ask for
    // a repaint.
    const QColor color = hasFocus() ? MyTheme::current().mutedTextColor : QColor(Qt::white);
    AppIcons::paint(p, QRectF(kSpaceBefore, (height() - icon) / 2.0, icon, icon), AppIcons::refreshRounded(), color);
}

void ReloadPlayerButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Remembers whether the press began here with the left button; the release then counts as a
    // tap only if it also lands inside, so sliding off the button cancels it.
    pressed_ = event->button() == Qt::LeftButton;
}

void ReloadPlayerButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool tap = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (tap)
        reload();
}

void ReloadPlayerButton::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is left out so that holding the key down reloads once, not over and over. Other
    // keys go to the base class, which lets the parent handle them.
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                                   event->key() == Qt::Key_Space)) {
        event->accept();
        reload();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReloadPlayerButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void ReloadPlayerButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

// ---- BrokenEpisodeWidget ------------------------------------------------------------------------

BrokenEpisodeWidget::BrokenEpisodeWidget(PlayerPageHolders holders, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders))
{
    setObjectName(QStringLiteral("brokenEpisodeWidget"));
    // The retry callback holds a guarded pointer that turns null when the player is destroyed, so
    // a later tap does nothing.
    QPointer<VideoPlayerProvider> player = holders_.player;
    retry_ = new broken_episode_widget_detail::RetryIcon(
        [player] {
            if (player)
                spawn(player->reload());
        },
        this);
    title_ = new QLabel(QString::fromUtf8(kErrorTitle), this);
    title_->setObjectName(QStringLiteral("brokenEpisodeTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    title_->setFont(MyTheme::current().bodyTextStyle.font());
    // A read-only line edit, unlike a plain label, lets the user select and copy the message by
    // default. Click focus keeps it out of the Tab order.
    error_ = new QLineEdit(this);
    error_->setObjectName(QStringLiteral("brokenEpisodeError"));
    error_->setReadOnly(true);
    error_->setFrame(false);
    error_->setFocusPolicy(Qt::ClickFocus);
    error_->setFont(MyTheme::current().bodyTextStyle.withSize(kErrorTextSize).font());
    error_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    layer_ = new PlayerControlsLayer(holders_, this);
    const PlayerHolders controls = holders_.controls();
    auto* bar = new PlayerBottomBar(controls, true, true, this);
    bar->setReloadButton(new ReloadPlayerButton(controls));
    bar->setFullscreenButton(new FullscreenButton(holders_));
    bottomBar_ = bar;
    mute_ = new MuteButton(controls, true, true, this);
    auto* settings = new PlayerSettingsButton(controls, true, this);
    if (holders_.cast)
        settings->setCastProvider(holders_.cast);
    settings_ = settings;
    layer_->place(PlayerControlsLayer::Slot::bottomBar, bottomBar_);
    layer_->place(PlayerControlsLayer::Slot::topLeft, mute_);
    layer_->place(PlayerControlsLayer::Slot::topRight, settings_);

    // The casts give both providers one type for the loop, and a missing one is skipped. With this
    // widget as the connection's context, the connections end when it is destroyed.
    for (ChangeNotifier* holder : {static_cast<ChangeNotifier*>(holders_.player.data()),
                                   static_cast<ChangeNotifier*>(holders_.ui.data())}) {
        if (holder)
            connect(holder, &ChangeNotifier::changed, this, [this] { refresh(); });
    }
    // Sets the first state directly, since no change signal may arrive for some time.
    refresh();
}

// Finds the largest centred box of the picture's shape: 16:9, or the window's own ratio in full
// screen, unless the window height is zero. A 1000 x 500 area gives a width of 889 and a height of
// 500 at x = 55; an 800 x 1000 area is limited by its width and gives 800 x 450 at y = 275.
QRect BrokenEpisodeWidget::boxRect(const QSize& size, bool fullscreen, const QSize& window)
{
    const double ratio = fullscreen && window.height() > 0 ? double(window.width()) / window.height() : 16.0 / 9.0;
    const int w = std::min(size.width(), int(std::lround(size.height() * ratio)));
    const int h = std::min(size.height(), int(std::lround(w / ratio)));
    return {(size.width() - w) / 2, (size.height() - h) / 2, w, h};
}

QString BrokenEpisodeWidget::errorText() const
{
    return error_->text();
}

void BrokenEpisodeWidget::refresh()
{
    const QString text = holders_.player ? holders_.player->errorText : QString();
    // The text is set only when it differs, because setText() would drop the user's selection on
    // every unrelated notification. The cursor goes to the start so that a long message shows its
    // beginning.
    if (error_->text() != text) {
        error_->setText(text);
        error_->setCursorPosition(0);
    }
    PlayerInterfaceProvider* ui = holders_.ui;
    const bool controls = ui && ui->canShowPlayerControls();
    bottomBar_->setVisible(controls);
    mute_->setVisible(controls);
    // Settings follow a rule of their own: they stay when the other controls are hidden, or when
    // there is no interface provider, and give way only to the dubs list.
    settings_->setVisible(!ui || !ui->showDubsList);
    const PlayerPageHolders holders = holders_;
    PlayerControlsLayer::keepWhile(switcher_, controls,
                                   [this, holders] { return new FullScreenEpisodeSwitcher(holders, true, this); });
    PlayerControlsLayer::keepWhile(castMenu_, holders_.cast && PlayerControlSizes::isWide(this),
                                   [this, holders] { return new PlayerSectionCastMenu(holders, this); });
    // Must follow the visibility changes above, because the error line's position depends on
    // whether the bottom bar is hidden.
    relayout();
    // The order of the two raises matters: when both exist, the cast menu ends up above the
    // switcher.
    if (switcher_)
        switcher_->raise();
    if (castMenu_)
        castMenu_->raise();
}

void BrokenEpisodeWidget::relayout()
{
    const bool fullscreen = holders_.player && holders_.player->isFullscreen();
    const QRect box = boxRect(size(), fullscreen, window()->size());
    const int titleHeight = title_->sizeHint().height();
    // Icon, gap of 8 and title are centred in the box as one block, not each on its own.
    const int total = kRetryIcon + 8 + titleHeight;
    const int top = box.center().y() - total / 2;
    retry_->move(box.center().x() - kRetryIcon / 2, top);
    title_->setGeometry(box.left(), top + kRetryIcon + 8, box.width(), titleHeight);
    // Must run before the bar's geometry is read below, or the error line would be placed against
    // the bar's old position.
    layer_->relayout();
    // At the bottom left; above the bottom bar while the bar shows, so the two never overlap.
    const int errorHeight = error_->sizeHint().height();
    const int errorBottom = !bottomBar_->isHidden() ? bottomBar_->geometry().top() : box.bottom() + 1;
    // The width is held at zero or more for a box narrower than its two side pads.
    error_->setGeometry(box.left() + kErrorPad, errorBottom - errorHeight, std::max(0, box.width() - 2 * kErrorPad),
                        errorHeight);
}

void BrokenEpisodeWidget::resizeEvent(QResizeEvent*)
{
    relayout();
}

void BrokenEpisodeWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Fills the whole widget, not just the picture box, so the margins around the box are black
    // too.
    p.fillRect(rect(), Qt::black);
}
