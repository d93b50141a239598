#pragma once
// The progress bar of the player's bottom bar: played and buffered parts of the episode over a
// track, seeking by tap and horizontal drag with a live preview, and a focusable thumb that seeks
// by ten seconds with the arrow keys.
//
// It follows the engine's `initialized`, `duration`, `position` and `bufferedFraction` notifiers
// itself, so a tick repaints only the bar. While a press or drag is in progress the bar shows the
// preview fraction and publishes the preview position in the player interface state, where the
// position read-out picks it up; every move seeks through the player state's `scrubTo`; the release
// clears the preview and issues no further seek. A press while the controls are hidden only shows
// them. In placeholder mode the bar is a plain line without gestures: moving while Kodik links
// load, empty otherwise.
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <optional>

#include "anime_description_page/widgets/player/player_engine_watch.h"

class KitLinearProgress;

class ProgressBar : public QWidget {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;

    static constexpr int kVerticalPadding = 5;
    static constexpr int kMinHeight = 28;
    static constexpr int kTrackHeight = 4;
    static constexpr double kThumbSize = 13;
    static constexpr double kThumbFocusedSize = 19.5;
    static constexpr int kThumbHitBox = 33;
    static constexpr int kKeySeekSeconds = 10;

    ProgressBar(PlayerHolders holders, bool isPlaceholder, QWidget* parent = nullptr);

    // Played fraction: the preview when set, else position over duration (0 without a duration of
    // at least 1 ms); clamped to 0..1.
    static double playedFraction(Ms position, std::optional<Ms> duration, std::optional<double> preview);
    // Buffered fraction clamped to 0..1; not a number counts as 0.
    static double bufferedFraction(double value);
    // Left edge of the thumb circle for `fraction` on a bar `width` wide: centred on the fraction,
    // kept inside the bar.
    static double thumbLeft(double fraction, double width);
    // Fraction of the bar under pointer x.
    static double fractionAt(double x, double width);
    // The seek target of `fraction`: none without a duration of at least 1 ms.
    static std::optional<Ms> seekTarget(std::optional<Ms> duration, double fraction);
    // The target of a relative seek: never below zero nor, with a known non-zero duration, past it.
    static Ms relativeTarget(Ms position, std::optional<Ms> duration, int seconds);

    std::optional<double> previewFraction() const { return preview_; }
    double played() const;
    double buffered() const;
    bool isInitialized() const;
    QWidget* thumb() const { return thumb_; }
    // The track (the bar less its horizontal padding), in this widget's coordinates.
    QRectF trackRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class ProgressBarThumb;
    void engineChanged();
    void seekToPosition(double x);
    void finishScrub();
    void seekRelative(int seconds);
    void placeThumb();

    PlayerHolders holders_;
    bool isPlaceholder_;
    PlayerEngineWatch* watch_ = nullptr;
    KitLinearProgress* indeterminate_ = nullptr;
    QWidget* thumb_ = nullptr;
    std::optional<double> preview_;
    bool scrubbing_ = false;
};
