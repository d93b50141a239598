/*
 * Turns key events into player actions in two steps: actionFor decides from the event and the
 * current provider state without changing anything, and handleKey carries the decision out. One
 * key press can pass through both: event() asks actionFor when Qt offers the key as a
 * ShortcutOverride, and keyPressEvent later calls handleKey, which decides afresh. Esc and F are
 * settled before the playback checks, so they do not depend on an initialised or unlocked player.
 * The remaining handlers keep the keyboard focus on this widget, without which its keyPressEvent
 * would not be reached.
 */
#include "anime_description_page/widgets/player/desktop_player_keyboard_listener.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "utils/async.h"

namespace desktop_player_keyboard_listener_detail {

// The first matching class decides, so a read-only field counts as not editable and lets the
// player keys work while it has the focus.
bool isEditableText(const QWidget* w)
{
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(w))
        return !text->isReadOnly();
    // QPlainTextEdit does not derive from QTextEdit, so the cast above misses it and it needs its
    // own test.
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return !spin->isReadOnly();
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable();
    return false;
}

} // namespace desktop_player_keyboard_listener_detail

DesktopPlayerKeyboardListener::DesktopPlayerKeyboardListener(PlayerPageHolders holders, QWidget* child,
                                                             bool isFullscreenLayout, Action onEscape,
                                                             Action onToggleFullscreen, QWidget* parent)
    : QWidget(parent),
      holders_(std::move(holders)),
      child_(child),
      isFullscreenLayout_(isFullscreenLayout),
      onEscape_(std::move(onEscape)),
      onToggleFullscreen_(std::move(onToggleFullscreen))
{
    setObjectName(QStringLiteral("DesktopPlayerKeyboardListener"));
    // ClickFocus accepts focus by mouse but keeps the listener out of the Tab order; the setFocus
    // calls below work regardless of the policy.
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A null child is allowed and leaves the layout empty.
    if (child)
        layout->addWidget(child);
}

bool DesktopPlayerKeyboardListener::isEditableTextFocused()
{
    // The focus may sit on a part inside a field, such as a child of a spin box, so the parents
    // are tested too. The walk ends after the window itself, so a field that owns a separate
    // dialog does not count.
    for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (desktop_player_keyboard_listener_detail::isEditableText(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

bool DesktopPlayerKeyboardListener::acceptsPlaybackKeys() const
{
    const auto* player = holders_.player.data();
    const auto* ui = holders_.ui.data();
    const auto* dubs = holders_.dubs.data();
    // Any missing holder or a disposed player refuses the key. handleKey relies on this when it
    // uses the player pointer without a check for playback, seek and volume.
    if (!player || !ui || !dubs || player->isDisposed)
        return false;
    return isInAppPlayerType(dubs->playerType) && player->isInitialized()
        && !ui->isLocked && !ui->hasAnyOverlay();
}

DesktopPlayerKeyboardListener::KeyAction DesktopPlayerKeyboardListener::actionFor(const QKeyEvent& event) const
{
    // ShortcutOverride must give the same answer as KeyPress, since event() uses it to claim the
    // key in advance.
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride)
        return KeyAction::none;
    if (event.isAutoRepeat() || isEditableTextFocused())
        return KeyAction::none;
    switch (event.key()) {
    case Qt::Key_Escape: {
        const auto* ui = holders_.ui.data();
        // An open overlay claims Esc even outside full screen and without an onEscape_ callback.
        if (ui && ui->hasAnyOverlay())
            return KeyAction::escape;
        const auto* player = holders_.player.data();
        const bool fullscreen = isFullscreenLayout_ || (player && player->isFullscreen());
        return fullscreen && onEscape_ ? KeyAction::escape : KeyAction::none;
    }
    case Qt::Key_F:
        return onToggleFullscreen_ ? KeyAction::toggleFullscreen : KeyAction::none;
    default:
        break;
    }
    // From here on the keys need a ready, unlocked in-app player with no overlay; otherwise they
    // pass on.
    if (!acceptsPlaybackKeys())
        return KeyAction::none;
    switch (event.key()) {
    case Qt::Key_Space:
        return KeyAction::playPause;
    case Qt::Key_Left:
        return KeyAction::seekBack;
    case Qt::Key_Right:
        return KeyAction::seekAhead;
    case Qt::Key_Up:
        return KeyAction::volumeUp;
    case Qt::Key_Down:
        return KeyAction::volumeDown;
    default:
        return KeyAction::none;
    }
}

bool DesktopPlayerKeyboardListener::handleKey(const QKeyEvent& event)
{
    const KeyAction action = actionFor(event);
    VideoPlayerProvider* player = holders_.player.data();
    PlayerInterfaceProvider* ui = holders_.ui.data();
    switch (action) {
    case KeyAction::none:
        return false;
    case KeyAction::escape:
        // The overlay comes first, so one Esc closes it and full screen stays until the next. If
        // nothing was closed, the full-screen condition is tested again, because actionFor may
        // have answered escape for the overlay alone.
        if (ui && ui->closeActiveOverlay(true))
            return true;
        if (!(isFullscreenLayout_ || (player && player->isFullscreen())) || !onEscape_)
            return false;
        spawn(onEscape_());
        return true;
    case KeyAction::toggleFullscreen:
        spawn(onToggleFullscreen_());
        return true;
    case KeyAction::playPause:
        spawn(player->togglePlayPause());
        // The toggle may have finished at once and closed this page's player: look again.
        if (PlayerInterfaceProvider* still = holders_.ui.data()) {
            still->togglePlayerInterface(true);
            still->resetHideTimer();
        }
        return true;
    case KeyAction::seekBack:
        player->seekForward(-kSeekSeconds);
        return true;
    case KeyAction::seekAhead:
        player->seekForward(kSeekSeconds);
        return true;
    case KeyAction::volumeUp:
        player->adjustVolumeStep(1);
        return true;
    case KeyAction::volumeDown:
        player->adjustVolumeStep(-1);
        return true;
    }
    return false;
}

bool DesktopPlayerKeyboardListener::event(QEvent* event)
{
    // A key this listener takes wins over window shortcuts bound to the same key.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of
        // firing the shortcut. Nothing is run here, otherwise the action would happen twice.
        if (actionFor(*key) != KeyAction::none) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void DesktopPlayerKeyboardListener::keyPressEvent(QKeyEvent* event)
{
    if (handleKey(*event))
        event->accept();
    else
        event->ignore();
}

void DesktopPlayerKeyboardListener::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is taken on the first show only, so hiding and showing the player again does not pull
    // it away from another widget.
    if (!focusedOnce_) {
        focusedOnce_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void DesktopPlayerKeyboardListener::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setFocus(Qt::MouseFocusReason);
}

void DesktopPlayerKeyboardListener::mousePressEvent(QMouseEvent* event)
{
    // Reached only by presses no inner control took.
    setFocus(Qt::MouseFocusReason);
    // The base handler leaves the press unaccepted, so it still travels on to the parent after the
    // focus has moved here.
    QWidget::mousePressEvent(event);
}
