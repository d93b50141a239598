/*
 * Lays out a row of player controls over a rounded translucent background and fades the whole row
 * with the player interface. The constructor picks the items from the placeholder and
 * broken-episode flags, and two slots at the ends can be filled later through setters. An event
 * filter on the focusable items turns Up and Down into focus moves along the list that traversal()
 * builds afresh for each such key press. Changes of the ui holder lead to refresh(), which starts
 * a fade when the wanted visibility differs from the last one.
 */
#include "anime_description_page/widgets/player/player_bottom_bar.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "anime_description_page/widgets/player/progress_bar.h"

PlayerBottomBar::PlayerBottomBar(PlayerHolders holders, bool isPlaceholder, bool isBrokenEpisode, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), isPlaceholder_(isPlaceholder), isBrokenEpisode_(isBrokenEpisode)
{
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(10, 0, 10, 0);
    row_->setSpacing(10);
    // Over a broken episode playPause_ and first_ stay null until setReloadButton() fills the
    // first slot.
    if (!isBrokenEpisode_) {
        playPause_ = new PlayPauseButton(holders_, isPlaceholder_, this);
        first_ = playPause_;
        row_->addWidget(playPause_);
    }
    // A broken episode without dubs, or whose dubs can't change the player type, still gets the
    // readouts and the progress bar. The accessors of the branch not taken return null.
    const bool changeSource = isBrokenEpisode_ && holders_.dubs && holders_.dubs->canChangePlayerType();
    if (changeSource) {
        changeSource_ = new ChangeSourceButton(holders_, this);
        row_->addWidget(changeSource_, 1, Qt::AlignCenter);
    } else {
        position_ = new PositionWidget(holders_, isPlaceholder_, this);
        progress_ = new ProgressBar(holders_, isPlaceholder_, this);
        duration_ = new DurationWidget(holders_, this);
        row_->addWidget(position_);
        row_->addWidget(progress_, 1);
        row_->addWidget(duration_);
    }
    // The filter sees arrow keys before the items do. last_ is still null here, so
    // setFullscreenButton() installs the filter on its own button.
    for (QWidget* w : traversal())
        w->installEventFilter(this);

    fade_ = new QGraphicsOpacityEffect(this);
    fade_->setOpacity(1.0);
    setGraphicsEffect(fade_);
    fadeAnimation_ = new QVariantAnimation(this);
    fadeAnimation_->setDuration(kFadeMs);
    connect(fadeAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { fade_->setOpacity(v.toDouble()); });
    if (holders_.ui)
        connect(holders_.ui, &ChangeNotifier::changed, this, [this] { refresh(); });
    // Opacity 1 matches the initial shownLast_, so a bar built while the interface is hidden fades
    // out from fully visible.
    refresh();
}

void PlayerBottomBar::setFullscreenButton(QWidget* button)
{
    // Deletion is deferred, so the old button may still be finishing an event of its own. Passing
    // null just empties the slot.
    if (last_)
        last_->deleteLater();
    last_ = button;
    if (!button)
        return;
    button->setParent(this);
    row_->addWidget(button);
    button->installEventFilter(this);
    // setParent() hides a widget, so it has to be shown again explicitly.
    button->show();
}

void PlayerBottomBar::setReloadButton(QWidget* button)
{
    // On a working episode the call is ignored and play/pause keeps the first slot; ownership of
    // the button is then not taken.
    if (!isBrokenEpisode_ || !button)
        return;
    if (first_)
        first_->deleteLater();
    first_ = button;
    button->setParent(this);
    row_->insertWidget(0, button);
    button->show();
}

QList<QWidget*> PlayerBottomBar::traversal() const
{
    // Left-to-right order of the focus stops, leaving out those that don't exist. The time
    // readouts are not among them.
    QList<QWidget*> out;
    if (playPause_)
        out << playPause_;
    if (progress_ && progress_->thumb())
        out << progress_->thumb();
    if (last_)
        out << last_.data();
    return out;
}

bool PlayerBottomBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            const QList<QWidget*> order = traversal();
            const int at = order.indexOf(static_cast<QWidget*>(watched));
            const int next = at + (key->key() == Qt::Key_Up ? -1 : 1);
            // The test on at matters because indexOf() gives -1 for an unlisted widget, and Down
            // would then compute 0 and wrongly pick the first item. At either end, or when the
            // neighbour takes no focus, the key goes on to the item itself.
            if (at >= 0 && next >= 0 && next < order.size() && order[next]->focusPolicy() != Qt::NoFocus) {
                order[next]->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool PlayerBottomBar::isFadedOut() const
{
    // Reports the target state: true as soon as a fade-out begins, not when it ends.
    return !shownLast_;
}

void PlayerBottomBar::refresh()
{
    // Without a ui holder the bar is hidden unless it is a placeholder.
    const bool shown = isPlaceholder_ || (holders_.ui && holders_.ui->showPlayerInterface);
    if (shown == shownLast_)
        return;
    shownLast_ = shown;
    fadeAnimation_->stop();
    // Continuing from the current opacity keeps a reversal in mid-fade smooth.
    fadeAnimation_->setStartValue(fade_->opacity());
    fadeAnimation_->setEndValue(shown ? 1.0 : 0.0);
    fadeAnimation_->start();
}

QSize PlayerBottomBar::sizeHint() const
{
    return {400, PlayerControlSizes::isWide(this) ? kHeightWide : kHeightSmall};
}

void PlayerBottomBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 16, 20, 150));
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}
