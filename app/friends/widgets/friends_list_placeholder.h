#pragma once
// The loading skeleton of the friend lists: 16 list cards (60 × 60 grey circle at 40 % opacity,
// a shimmering bar 150 × 20 in place of the name, "сегодня" below it, dimmed vertical dots). Over
// one run of 1200 ms, card i slides in from one card width to the right during the part of the run
// from 0.05 × i to 0.05 × i + 0.3, along the ease curve.
#include <QList>
#include <QWidget>

class KitAnimationController;

class FriendsListPlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCards = 16;
    static constexpr qint64 kRunMs = 1200;
    static constexpr double kStagger = 0.05;
    static constexpr double kSlide = 0.3;

    explicit FriendsListPlaceholder(QWidget* parent = nullptr);
    // How far card `i` still stands to the right, in card widths (1 → 0), at run fraction `t`.
    static double slideOffset(int i, double t);
    KitAnimationController* controller() const { return controller_; }
    void setTopInset(int inset);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    KitAnimationController* controller_;
    QList<QWidget*> cards_;
    int topInset_ = 0;
};
