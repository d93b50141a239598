#pragma once
// The floating button that offers to jump over an opening, an ending or another marked stretch of
// the current episode while the position is inside it. Marks come from the episode's Kodik skip
// segments, or, when the episode has none, from the title's opening skips. A tap seeks to the end
// of the stretch and plays; a swipe from its start edge towards its end edge dismisses the offer.
// Each offer is made once per episode and dub while the button stays in place (a recreated button
// starts with empty memory).
//
// The offer is decided by a 250 ms poll on the Clock that reads the holders without subscribing;
// the button repaints only when the shown flag, the label or the active segment changes. Nothing is
// drawn while the duration is unknown.
#include <QSet>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/models/kodik_video_link.h"
#include "anime_description_page/widgets/player/player_engine_watch.h"
#include "utils/clock.h"

class SkipOpeningButton : public QWidget {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;

    static constexpr qint64 kPollMs = 250;
    static constexpr const char* kFragmentLabel = "Пропустить фрагмент";
    static constexpr const char* kOpeningLabel = "Пропустить опенинг";
    static constexpr const char* kEndingLabel = "Пропустить эндинг";
    static constexpr int kSwipeDismissPx = 60;

    // What one poll sees.
    struct Inputs {
        AnimeEpisodePtr episode;
        QString studioName; // empty: no studio
        bool hasStudio = false;
        bool hasStarted = false;
        Ms position{0};
        Ms duration{0};
        QList<OpeningSkip> titleSkips;
    };
    // The per-episode memory and the current offer.
    struct State {
        QString episodeKey;
        bool titleOpeningSkipped = false;
        QSet<QString> skipped;
        bool shown = false;
        QString label = QString::fromUtf8(kFragmentLabel);
        std::optional<SegmentRange> segment;
    };

    static QString episodeKey(const AnimeEpisode* episode, const QString* studioName);
    static QString segmentKey(const QString& episodeKey, const SegmentRange& segment);
    // One poll: updates `state` from `in`; true when the shown flag, label or segment changed.
    static bool recompute(State& state, const Inputs& in);

    // `titleSkips` gives the title's opening skips (none when empty).
    SkipOpeningButton(PlayerHolders holders, std::function<QList<OpeningSkip>()> titleSkips, QWidget* parent = nullptr);
    ~SkipOpeningButton() override;

    const State& state() const { return state_; }
    // Shown and the duration known.
    bool isOffering() const;
    // The tap and the swipe, as the pointer drives them.
    void skip();
    void dismiss();
    // Runs one poll now.
    void poll();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Inputs currentInputs() const;
    void schedulePoll();
    void applyVisibility();

    PlayerHolders holders_;
    std::function<QList<OpeningSkip>()> titleSkips_;
    State state_;
    ClockTimerHandle pollTimer_;
    std::optional<double> pressX_;
    bool swiped_ = false;
};
