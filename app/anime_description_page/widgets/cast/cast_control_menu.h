#pragma once
// The remote control of a running cast, from top to bottom: the device name ("Трансляция" without
// a device); volume down/up (only when the device supports volume, or there is no device), the
// quality menu and the stop button (stops casting and closes the sheet); back 10 s, play/pause
// (pause while the receiver plays) and forward 10 s; the position, the progress bar and the
// duration ("00:00" without one). It finds the page's cast state above itself, shows nothing
// without one, and updates in place when the state notifies.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "anime_description_page/models/episode_quality.h"

class CastProgressIndicator;
class CastProvider;
class KitIconButton;
class KitText;

class CastControlMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kNoDevice = "Трансляция";
    static constexpr int kQualityEntryHeight = 48;
    static constexpr qint64 kSkipMs = 10'000;

    struct QualityEntry {
        QString label;
        EpisodeQuality quality;
        bool current = false;
    };

    explicit CastControlMenu(QWidget* parent = nullptr);

    // The quality menu of the cast state's player type, episode and quality, in table order.
    static QList<QualityEntry> qualityEntries(const CastProvider& cast);

    // Parts a user sees (tests read them).
    QString headerText() const;
    bool showsVolume() const;
    bool showsPauseSymbol() const { return pauseShown_; }
    QString positionText() const;
    QString durationText() const;
    CastProgressIndicator* progress() const { return progress_; }
    KitIconButton* stopButton() const { return stop_; }
    KitIconButton* playPauseButton() const;
    KitIconButton* settingsButton() const { return settings_; }
    KitIconButton* volumeUpButton() const { return volumeUp_; }
    // Opens the quality menu under the settings button; gives it (tests pick an entry).
    QWidget* openQualityMenu();
    // What choosing an entry does: nothing for the current quality, else setQuality.
    void chooseQuality(const QualityEntry& entry);

    // Closes the sheet's route (the stop button's second step). Set by the sheet.
    std::function<void()> closeSheet;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    QPointer<CastProvider> cast_;
    KitText* header_ = nullptr;
    KitIconButton* volumeDown_ = nullptr;
    KitIconButton* volumeUp_ = nullptr;
    KitIconButton* settings_ = nullptr;
    KitIconButton* stop_ = nullptr;
    KitIconButton* back_ = nullptr;
    KitIconButton* play_ = nullptr;
    KitIconButton* pause_ = nullptr;
    KitIconButton* forward_ = nullptr;
    KitText* position_ = nullptr;
    KitText* duration_ = nullptr;
    CastProgressIndicator* progress_ = nullptr;
    QWidget* body_ = nullptr;
    bool pauseShown_ = false;
};
