#pragma once
// The settings cluster in the top-right corner of the in-app player. Locked, it is a single lock
// segment (its tap unlocks, except in placeholder mode). Collapsed, it is a row of the settings
// segment (only when there is something to configure) and the lock segment. Open, it is a header
// ("Настройки", or "Улучшение" while the enhancement view shows) with a close segment above the
// panel rows: "Источник", "Качество" and "Улучшение". It fades out with the controls and while the
// cast menu is open, and is always visible in placeholder mode.
#include <QPointer>
#include <QWidget>

#include "anime_description_page/widgets/player/player_engine_watch.h"

class CastProvider;
class ConnectivityProvider;
class CustomDropdown;
class PlayerClusterSegment;
class QGraphicsOpacityEffect;
class QLabel;
class QVBoxLayout;
class QVariantAnimation;

class PlayerSettingsButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 250;
    static constexpr int kRowGap = 6;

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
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
    QVBoxLayout* column_;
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
    QList<QWidget*> built_;
    QGraphicsOpacityEffect* fade_;
    QVariantAnimation* fadeAnimation_;
    bool shownLast_ = true;
};
