#pragma once
// The particle field widget: draws a ParticleField's icons in the season's colour and ticks it on
// the kit's FrameTicker only while it is visible and its window is not minimised (no ticker
// callback otherwise); coming back counts no time. The field repaints only its own rectangle;
// each icon's glyph is drawn once per (icon, whole size, colour) and reused.
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <memory>

#include "home_page/widgets/particle_model.h"

class ParticleBackground : public QWidget {
    Q_OBJECT
public:
    ParticleBackground(int maxParticles, double spawnRate, const QColor& color, const QStringList& icons,
                       QWidget* parent = nullptr);
    ~ParticleBackground() override;

    ParticleField& field() { return *field_; }
    void setWind(double wind) { field_->setTargetWind(wind); }
    void spawn(int count = 1);
    bool isTicking() const { return tickerId_ != 0; }

    // The glyph of a season icon, `size` logical pixels square, in `color`.
    static QPixmap glyph(const QString& icon, int size, const QColor& color, qreal dpr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTicking();
    // The boxes the particles cover now (rotation and size change included).
    QRegion particleRegion() const;
    std::unique_ptr<ParticleField> field_;
    QRegion lastRegion_;
    QColor color_;
    int tickerId_ = 0;
    QPointer<QWidget> watchedWindow_;
};
