#pragma once
// What the player shows when no quality link of the current episode can be played: a black box (at
// the window's aspect ratio in full screen, else 16:9, centred) with a retry icon whose tap loads the
// episode again, the text "Ошибка вопроизведения" under it (the system's own spelling), and at the
// bottom left the player state's error text in one selectable line that scrolls sideways. Over it
// the placeholder controls: the bottom bar in broken-episode form (its first item is the reload
// button) with the volume cluster (no picture-in-picture), and the settings cluster while the dub
// list is closed.
//
// ReloadPlayerButton: a refresh icon (30 on wide windows, 24 otherwise), white, or the theme's
// secondary colour while it has keyboard focus; as high as the bar, 16 of space before the icon and
// 8 after; a tap or Enter reloads.
#include <QPointer>
#include <QWidget>

#include "anime_description_page/widgets/player/player_page_holders.h"

class QLabel;
class QLineEdit;
class PlayerControlsLayer;

class ReloadPlayerButton : public QWidget {
public:
    static constexpr int kIconWide = 30;
    static constexpr int kIconSmall = 24;
    static constexpr int kSpaceBefore = 16;
    static constexpr int kSpaceAfter = 8;

    ReloadPlayerButton(PlayerHolders holders, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void reload();
    PlayerHolders holders_;
    bool pressed_ = false;
};

class BrokenEpisodeWidget : public QWidget {
public:
    static constexpr const char* kErrorTitle = "Ошибка вопроизведения";
    static constexpr int kRetryIcon = 64;
    static constexpr double kRetryOpacity = 0.7;
    static constexpr int kErrorTextSize = 8;
    static constexpr int kErrorPad = 8;

    BrokenEpisodeWidget(PlayerPageHolders holders, QWidget* parent = nullptr);

    // The box of the broken view inside `size`: the window's aspect ratio in full screen, else 16:9.
    static QRect boxRect(const QSize& size, bool fullscreen, const QSize& window);

    QString errorText() const;
    QWidget* retryButton() const { return retry_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void relayout();

    PlayerPageHolders holders_;
    QWidget* retry_;
    QLabel* title_;
    QLineEdit* error_;
    PlayerControlsLayer* layer_;
    QWidget* bottomBar_ = nullptr;
    QWidget* mute_ = nullptr;
    QWidget* settings_ = nullptr;
    QPointer<QWidget> switcher_;
    QPointer<QWidget> castMenu_;
};
