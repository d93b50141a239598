#pragma once
// The settings button over the web player, at the player's top right. Closed, a rounded
// translucent button with the settings icon (a tap opens the settings panel and closes the other
// overlays); open, a header ("Настройки" and a close button) over the panel, which offers the
// video sources only. It fades out while the page plays with the panel closed.
#include <QPointer>
#include <QWidget>

#include "anime_description_page/widgets/player/player_page_holders.h"

class CustomDropdown;
class KitAnimationController;
class QLabel;
class QToolButton;
class QVBoxLayout;

class WebPlayerSettingsButton : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMoveMs = 300;
    static constexpr qint64 kFadeMs = 250;
    static constexpr qint64 kOpenMs = 220;

    struct Metrics {
        int buttonHeight;
        int iconSize;
        int titleSize;
        int panelWidth;
        int panelHeightLimit;
    };
    // The sizes for a window of this width (the small class below 768).
    static Metrics metricsFor(double windowWidth);
    // The panel's height limit fitted to the window.
    static int fittedPanelHeight(const Metrics& m, double windowHeight, bool wideFullscreen, double bottomInset = 0);
    // Top-right offsets from the player's corner: (top, right).
    static QPoint offsetFor(bool wideFullscreen);

    explicit WebPlayerSettingsButton(PlayerPageHolders holders, QWidget* parent = nullptr);

    bool isOpen() const;
    double opacity() const;
    QToolButton* settingsButton() const { return button_; }
    QToolButton* closeButton() const { return close_; }
    CustomDropdown* sourceDropdown() const { return source_; }
    // Moves to the top right of the parent (animated when it moves).
    void reposition();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildPanel();
    bool wideFullscreen() const;

    PlayerPageHolders holders_;
    QToolButton* button_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* close_ = nullptr;
    QWidget* panel_ = nullptr;
    QVBoxLayout* panelRows_ = nullptr;
    CustomDropdown* source_ = nullptr;
    KitAnimationController* fade_ = nullptr;
    KitAnimationController* move_ = nullptr;
    QPoint moveFrom_;
    QPoint moveTo_;
    bool placed_ = false;
    bool placedWideFullscreen_ = false;
    QString signature_;
};
