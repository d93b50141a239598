#pragma once
// The settings cluster in the top-right corner of the in-app player. Locked, it is a single lock
// segment (its tap unlocks, except in placeholder mode). Collapsed, it is a row of the settings
// segment (only when there is something to configure) and the lock segment. Open, it is a header
// ("Настройки", or "Улучшение" while the enhancement view shows) with a close segment above the
// panel rows: "Источник", "Качество" and "Улучшение". It fades out with the controls and while the
// cast menu is open, and is always visible in placeholder mode.
//
// The open panel is at most `PlayerSectionSettings::maxPanelHeight` high for the window it lives
// in, and never runs past the bottom of the player; taller rows scroll inside it. Opening, closing and every other change of the cluster's shape
// (the enhancement view, lock, the window crossing the wide size) move the size the cluster asks
// for over kSizeMs on the frame clock (ease-out cubic): the header row's width and the panel's
// size go from where they stand to the new ones; the contents are laid out at their own size and
// revealed by the moving edges, except the open header, which follows its moving width. While the
// cluster cannot be seen the sizes jump to their ends.
#include <QPointer>
#include <QSize>
#include <QWidget>

#include "anime_description_page/widgets/player/player_engine_watch.h"

class CastProvider;
class ConnectivityProvider;
class CustomDropdown;
class KitAnimationController;
class PlayerClusterSegment;
class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;
class SmoothScrollArea;

class PlayerSettingsButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 250;
    static constexpr int kRowGap = 6;
    static constexpr qint64 kSizeMs = 220;

    enum class Mode { locked, collapsed, open };

    PlayerSettingsButton(PlayerHolders holders, bool isPlaceholder, QWidget* parent = nullptr);

    // The page's cast state: with it, phones on Wi-Fi get the cast segment first in the collapsed
    // row (not for local files, in full screen or while a trailer plays). `connectivity` tells Wi-Fi
    // (none given: the application's). Its tap shows hidden controls; otherwise it starts device
    // discovery and opens the cast menu (wide window) or the devices or control sheet (small window,
    // not while the engine's own picture-in-picture runs).
    void setCastProvider(CastProvider* cast, ConnectivityProvider* connectivity = nullptr);
    bool showsCastSegment() const;
    PlayerClusterSegment* castSegment() const { return cast_; }

    Mode mode() const { return mode_; }
    // The collapsed row's segments (null when not shown).
    PlayerClusterSegment* settingsSegment() const { return settings_; }
    PlayerClusterSegment* lockSegment() const { return lock_; }
    PlayerClusterSegment* closeSegment() const { return close_; }
    QString headerTitle() const;
    CustomDropdown* sourceDropdown() const { return source_; }
    CustomDropdown* qualityDropdown() const { return quality_; }
    QWidget* enhancementRow() const { return enhancement_; }
    bool isFadedOut() const { return !shownLast_; }
    // The box of the top row (collapsed row, lock or header) and the box of the panel under it,
    // both at their current, possibly moving, size; the panel's rows scroll in `panelScroll`
    // (null while closed).
    QWidget* headerBox() const { return topBox_; }
    QWidget* panelBox() const { return panelBox_; }
    SmoothScrollArea* panelScroll() const { return scroll_; }
    // The largest panel this window allows now.
    double maxPanelHeight() const;
    // The panel's height limit under a top row `topHeight` high: maxPanelHeight, and never past the
    // bottom of the player it stands in.
    int panelHeightLimit(int topHeight) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the cluster asks for: the top row's size, and the panel's (gap included; empty closed).
    struct Shape {
        QSize top{0, 0};
        QSize panel{0, 0};
        bool operator==(const Shape&) const = default;
    };
    Shape targetShape() const;
    Shape currentShape() const;
    // Moves towards the target shape: over kSizeMs when `animate`, else at once (a run under way
    // keeps going, to the new end).
    void followShape(bool animate);
    void applyShape();
    // Gives the boxes and what they hold their places for the current shape.
    void placeBoxes();
    void refresh();
    void rebuild();
    void clear();
    void handleSettingsTap();
    void handleCastTap();
    void chooseSource(const QVariant& value);
    void toggleEnhancement();
    void chooseQuality(const QVariant& value);
    bool wide() const;

    PlayerHolders holders_;
    bool isPlaceholder_;
    Mode mode_ = Mode::collapsed;
    QString signature_;
    QWidget* topBox_;
    QWidget* panelBox_;
    // The top row's content (child of topBox_) and the panel's rows (in scroll_, child of panelBox_).
    QWidget* topContent_ = nullptr;
    QSize topSize_{0, 0};
    SmoothScrollArea* scroll_ = nullptr;
    QWidget* rows_ = nullptr;
    double panelWidth_ = 0;
    Shape from_;
    Shape to_;
    KitAnimationController* shapeMotion_;
    bool shaped_ = false;
    // Held as QObject so this header needs neither holder's definition.
    QPointer<QObject> castState_;
    QPointer<QObject> connectivity_;
    CastProvider* castState() const;
    PlayerClusterSegment* cast_ = nullptr;
    PlayerClusterSegment* settings_ = nullptr;
    PlayerClusterSegment* lock_ = nullptr;
    PlayerClusterSegment* close_ = nullptr;
    QLabel* title_ = nullptr;
    CustomDropdown* source_ = nullptr;
    CustomDropdown* quality_ = nullptr;
    QWidget* enhancement_ = nullptr;
    QGraphicsOpacityEffect* fade_;
    QVariantAnimation* fadeAnimation_;
    bool shownLast_ = true;
};
