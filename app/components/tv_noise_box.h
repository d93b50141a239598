#pragma once
// TvNoiseBox: a small television-static picture, 152 × 100: blocky grey noise redrawn ten times a
// second while active (a 19 × 13 texture scaled up without filtering), with scanlines, a vignette,
// a flicker and a frame whose strength follows a random intensity per frame. Inactive, it keeps its
// last frame (black before the first). Timing comes from the process Clock.
//
// The frame is a 1-pixel border around the content (black fill, white border) with a black shadow
// outside the box; border and shadow follow the intensity with a 120 ms ease-in-out change. The
// shadow is drawn by a helper widget stacked just under the box in its parent (a widget cannot
// paint outside itself), kept on the box's geometry and visibility.
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>
#include <QWidget>

#include "utils/clock.h"

class TvNoiseBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 152;
    static constexpr int kHeight = 100;
    static constexpr qint64 kTickMs = 100;

    explicit TvNoiseBox(bool active, QWidget* parent = nullptr);
    ~TvNoiseBox() override;

    void setActive(bool active);
    bool isActive() const { return active_; }
    bool isAnimating() const { return running_; }
    const QImage& image() const { return image_; }
    double intensity() const { return intensity_; }
    int gridWidth() const { return gridW_; }
    int gridHeight() const { return gridH_; }
    int frames() const { return frames_; }

    // The intensity the frame (border and shadow) shows now: it follows intensity() over 120 ms.
    double frameIntensity() const;
    QWidget* shadowWidget() const { return shadow_; }

    // One noise frame: w × h pixels, each an equal grey of 32 … 223 with full alpha.
    static QImage noiseFrame(int w, int h, QRandomGenerator& random);

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void attachShadow();
    void placeShadow();
    void start();
    void stop();
    void tick();
    void scheduleTick();

    bool active_;
    bool running_ = false;
    ClockTimerHandle timer_;
    QRandomGenerator random_;
    QImage image_;
    int gridW_ = 0;
    int gridH_ = 0;
    double intensity_ = 0;
    int frames_ = 0;
    double frameFrom_ = 0;
    double frameTo_ = 0;
    class KitAnimationController* frameAnim_ = nullptr;
    QPointer<QWidget> shadow_;
};
