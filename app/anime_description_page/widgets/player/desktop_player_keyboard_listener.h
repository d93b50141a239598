#pragma once
// Wraps the player area on the desktop (the player section inline and full-window, the full-screen
// page) and turns key presses into player actions: Esc closes the open overlay or leaves full
// screen, F toggles full screen, Space plays or pauses, the arrows seek by 10 s and step the volume.
//
// It takes the keyboard focus when first shown, when the pointer enters it and on a press that no
// inner control takes. Only key-down events count: repeats of a held key and releases are passed
// on, as is every key while the focus is in an editable text field. Keys are matched by their
// logical key (what the layout produces). A key it does not handle goes on to the window.
//
// The holders are read at the moment a key arrives; a missing holder makes the key pass on.
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "anime_description_page/widgets/player/player_page_holders.h"

class QKeyEvent;

class DesktopPlayerKeyboardListener : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSeekSeconds = 10;

    // Started without being awaited.
    using Action = std::function<QCoro::Task<void>()>;

    // What a key-down does.
    enum class KeyAction { none, escape, toggleFullscreen, playPause, seekBack, seekAhead, volumeUp, volumeDown };

    // `child` (the player area) is taken over and fills the listener. `isFullscreenLayout`: Esc
    // may run `onEscape` even while the player state is not full screen.
    DesktopPlayerKeyboardListener(PlayerPageHolders holders, QWidget* child, bool isFullscreenLayout,
                                  Action onEscape, Action onToggleFullscreen, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }

    // What `event` would do now (none: it passes on).
    KeyAction actionFor(const QKeyEvent& event) const;
    // Runs the key; false when it passes on.
    bool handleKey(const QKeyEvent& event);

    // The application's focus is in, or inside, a text field the user can type into.
    static bool isEditableTextFocused();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool acceptsPlaybackKeys() const;

    PlayerPageHolders holders_;
    QPointer<QWidget> child_;
    bool isFullscreenLayout_;
    Action onEscape_;
    Action onToggleFullscreen_;
    bool focusedOnce_ = false;
};
