#pragma once
// The season backdrop of the home screen on medium and large windows: a season-coloured glow and
// ribbon that rise at a third of the scrolling speed (stopping once the page has scrolled by the
// band height B) and bob on a 16 s pulse, a fade into the page background with side shading, and a
// band of drifting season icons along the top. It ignores the pointer.
//
// Cheap when idle: nothing ticks while it is hidden, off the current page or the window is
// minimised; the blurred ribbon, the glow and the fade are drawn once per (size, colours), only as
// far as each shows, and only translated afterwards. The first set is drawn off the UI thread
// after the first frame (which shows the page background); a hidden backdrop keeps none, and the
// next set is started as soon as it shows again (its first frame waits for it).
#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <utility>

#include "components/painted_bands.h"

class ParticleBackground;
class ScrollController;

class SeasonHomeBackgroundPainter {
public:
    static constexpr qint64 kPulseMs = 16000;

    // The pictures of one (size, colours), in device pixels, each drawn only as far as it shows:
    // the glow to its ellipse's bounds, the ribbon to the rows it shows, the shading to the first
    // row below its fade (that row is repeated to the bottom).
    struct Key {
        QSize size;
        qreal dpr = 0;
        QColor background;
        QColor season;
        QColor deep;
        bool operator==(const Key&) const = default;
    };
    struct Layers {
        Key key;
        QImage glow;  // the tilted glow, at its place for parallax 0 and bob 0
        QList<PaintedBand> ribbon; // the blurred ribbon's rows, at their place for parallax 0
        QImage shading; // the fade and the side shading (they stay in place)
        int deviceHeight = 0;
        bool isNull() const { return key.dpr == 0; }
        qsizetype bytes() const { return glow.sizeInBytes() + paintedBandsBytes(ribbon) + shading.sizeInBytes(); }
    };

    // Band height: 0.78 H clamped to [560, 860].
    static double bandHeight(double height);
    // Parallax: -0.34 × the offset clamped to [0, B].
    static double parallax(double scrollOffset, double band);
    // Bob of the glow at pulse value v: -18 + 36 × ease-in-out(2 |v - 0.5|).
    static double bob(double pulse);
    // x × 255 rounded, halves upwards.
    static int alphaOf(double opacity);
    // Draws the layers for `size` (any thread: plain images only).
    static Layers build(const Key& key);

    void setColors(const QColor& background, const QColor& season, const QColor& deep);
    // The layers wanted for this size with the current colours.
    Key keyFor(const QSize& size, qreal dpr) const { return {size, dpr, background_, season_, deep_}; }
    // The cached layers are ready for this size (painting then only translates them).
    bool isReadyFor(const QSize& size, qreal dpr) const { return !layers_.isNull() && layers_.key == keyFor(size, dpr); }
    // Takes layers built elsewhere.
    void setLayers(Layers layers) { layers_ = std::move(layers); }
    void drop() { layers_ = Layers(); }
    // Bytes the kept layers hold.
    qsizetype layerBytes() const { return layers_.bytes(); }
    // Paints the backdrop; draws the layers first when they are not ready for this size.
    void paint(QPainter& p, const QSize& size, double scrollOffset, double pulse);

private:
    QColor background_;
    QColor season_;
    QColor deep_;
    Layers layers_;
};

class SeasonHomeBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr double kParticleBandFactor = 0.72;
    static constexpr int kParticleBandMin = 520;
    static constexpr int kParticleBandMax = 760;
    static constexpr int kMaxParticles = 8;
    static constexpr double kSpawnRate = 0.22;

    explicit SeasonHomeBackground(ScrollController* pageScroll, QWidget* parent = nullptr);
    ~SeasonHomeBackground() override;

    static int particleBandHeight(double windowHeight);
    ParticleBackground* particles() const { return particles_; }
    bool isTicking() const { return tickerId_ != 0; }
    const SeasonHomeBackgroundPainter& painter() const { return painter_; }
    void setWind(double wind);
    void burst();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTicking();
    // Starts drawing the layers for the current size off the UI thread (once per size and colours).
    void startBuild();
    // Takes the drawn layers when they are still wanted (for this size, colours and while shown).
    void takeBuilt(bool repaint);
    QPointer<ScrollController> scroll_;
    ParticleBackground* particles_ = nullptr;
    SeasonHomeBackgroundPainter painter_;
    double pulse_ = 0;
    int paintedBob_ = 0;
    // Until the first layers are in, frames show the page background instead of waiting for them.
    bool firstLayersShown_ = false;
    QFutureWatcher<SeasonHomeBackgroundPainter::Layers> build_;
    SeasonHomeBackgroundPainter::Key buildKey_; // what build_ draws
    bool building_ = false;
    qint64 lastTickMs_ = -1;
    int tickerId_ = 0;
    QPointer<QWidget> watchedWindow_;
};
