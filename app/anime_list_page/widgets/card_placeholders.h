#pragma once
// The skeletons of the title cards, shown while a list loads its first page. Still shapes, except
// the animated bar of the name; each can be drawn shifted to the right by a fraction of its width
// (the list skeleton slides them in).
#include <QWidget>

class AnimatedGradientContainer;

class AnimeListCardPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit AnimeListCardPlaceholder(QWidget* parent = nullptr);
    // 0: in place; 1: one card width to the right.
    void setSlide(double offset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AnimatedGradientContainer* bar_ = nullptr;
    double slide_ = 0;
};

class AnimeGridCardPlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBarWidth = 170;
    static constexpr double kBarHeight = 15;

    AnimeGridCardPlaceholder(bool showScore, bool showEpisodes, QWidget* parent = nullptr);
    void setSlide(double offset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AnimatedGradientContainer* bar_ = nullptr;
    bool showScore_;
    bool showEpisodes_;
    double slide_ = 0;
};
