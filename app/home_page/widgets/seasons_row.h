#pragma once
// The home screen's row of the current season: the heading (the season's icon, its name and the
// year, a calendar button and a see-all button) above the strip of the season's titles. Scrolling
// the strip blows a wind: the scroll delta over the window width, times 6, clamped to [-1, 1],
// reported on every change and set back to 0 when the scroll ends. The first forward move of a
// scroll throws a burst on about half of the scrolls (a fresh draw of 0 or 1). On small windows a
// curved season glow and the row's own particle field (16 icons, 0.5 per second) lie behind it.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "anime_description_page/models/anime.h"

class ContentRow;
class ParticleBackground;
class SeasonRowBackground;

class SeasonsRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxParticles = 16;
    static constexpr double kSpawnRate = 0.5;
    static constexpr double kWindFactor = 6;
    static constexpr int kScrollEndMs = 150;

    SeasonsRow(std::function<void(double)> onWind, std::function<void()> onBurst, QWidget* parent = nullptr);

    void setHolders(const QList<AnimeProviderPtr>& holders, bool loading);
    ContentRow* row() const { return row_; }
    ParticleBackground* particles() const { return particles_; }
    // "Зима 2026".
    static QString headingText(const QString& seasonName, int year);
    // The wind of one scroll step.
    static double windFor(double delta, double screenWidth);
    // Draws 0 or 1 for the burst (tests replace it).
    void setBurstDraw(std::function<int()> draw) { draw_ = std::move(draw); }

    // A change of the strip's offset (what its scroll controller reports).
    void onScrollOffset(double offset);
    // The scroll ended (no change for a moment).
    void onScrollEnd();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applySizeClass();
    std::function<void(double)> onWind_;
    std::function<void()> onBurst_;
    std::function<int()> draw_;
    ContentRow* row_ = nullptr;
    SeasonRowBackground* glow_ = nullptr;
    ParticleBackground* particles_ = nullptr;
    std::optional<double> lastOffset_;
    bool scrolling_ = false;
    bool burstDone_ = false;
    QTimer endTimer_;
};

// The curved season glow behind the season row on small windows.
class SeasonRowBackground : public QWidget {
    Q_OBJECT
public:
    explicit SeasonRowBackground(QWidget* parent = nullptr);
    // The radial glow's brush for a w × h canvas: its stop at 2.0 (outside what a gradient keeps)
    // is remapped by doubling the radius; the squash is a transform on the brush.
    static QBrush glowBrush(double w, double h, const QColor& background, const QColor& season);

protected:
    void paintEvent(QPaintEvent* event) override;
};
