#pragma once
// The suggester ("/suggester"): predicted titles as a stack of cards. The front card follows the
// pointer, locks onto one of four directions (up completes with a mark, right plans, left bans,
// down skips), shows what releasing would do and either flies out while the status is sent or
// springs back; up to two cards peek out behind it and a fourth slides in while the stack moves up.
//
// What the user sees: the app bar "Подбор" with a menu holding "Предложения друзей", the card area
// (the skeleton stack while the first load runs), the mark gauge during an upward drag and the undo
// button, shown while a rated card can come back. A tap on the front card opens the title with the
// card's own holder. A rating that fails keeps the card at the front, in place, with the error
// snack bar. Every visit starts with an empty queue and a full load.
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>

#include "suggester/providers/predicted_anime_provider.h"
#include "suggester/screens/suggester_card_drag.h"
#include "utils/clock.h"

class AnimePoster;
class KindBadge;
class KitAnimationController;
class KitIconButton;
class QGraphicsOpacityEffect;
class StackAnimation;
class SuggesterProvider;

// The card face: the poster filling a 25 : 39 card with the name, episodes, year, score and member
// count over its bottom, the kind badge at the top right and the "Совет от " banner when a friend
// suggested the title.
class AnimeSuggesterCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAspectRatio = 25.0 / 39.0;
    static constexpr qreal kRadius = 15;
    static constexpr int kPanelMinHeight = 170;
    static constexpr int kBadgeSize = 65;
    static constexpr int kLongNameLength = 62;

    explicit AnimeSuggesterCard(PredictedAnimeProviderPtr card, QWidget* parent = nullptr);
    PredictedAnimeProviderPtr card() const { return card_; }
    // The name's starting size: x + 4 below 62 code units, else x (x = 20 on small windows, 24 otherwise).
    static double nameSize(const QString& name, bool smallWindow);
    // The year of the title's date, or "--".
    static QString yearText(const Anime& anime);
    // "Совет от " and the suggester's name, or nothing.
    static QString bannerText(const Anime& anime);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PredictedAnimeProviderPtr card_;
    AnimePoster* poster_ = nullptr;
    KindBadge* badge_ = nullptr;
};

// The card box for a window (less its insets) `size`: W / 1.2 wide when 1.56 W ≤ 0.9 H, else 0.8 H
// high, at 25 : 39.
QSizeF suggesterCardBox(QSizeF size);
// Insets of the cards behind the front one for the stack animation's value `t`.
double stackCardInset(int index, double t, bool animating, bool undoing);
// A back card (the fourth, sliding in): its side inset and its rise.
QPointF backCardInsetAndRise(int index, double t, bool undoing);

// The front card: drags, locks, overlays, the release and the fly-in after an undo.
class SuggesterFirstCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 250;
    // An action's overlay column grows to 1.3 while releasing would fire it, with an overshoot.
    static constexpr double kCompletedOverlayScale = 1.3;
    static constexpr int kOverlayScaleMs = 200;

    SuggesterFirstCard(PredictedAnimeProviderPtr card, SuggesterProvider* holder, std::optional<UserAnimeState> returning,
                       QWidget* parent = nullptr);
    ~SuggesterFirstCard() override;

    PredictedAnimeProviderPtr card() const { return card_; }
    AnimeSuggesterCard* face() const { return face_; }
    const SuggesterCardDrag& drag() const { return drag_; }
    bool isDragging() const { return dragging_; }
    bool isAnimating() const { return bool(frame_); }
    // The card's box in the page when at rest.
    void setRestBox(const QRect& box);
    QRect restBox() const { return restBox_; }

    // The pointer's drag (the mouse handlers call these).
    void dragStart();
    void dragUpdate(QPointF delta);
    void dragEnd();
    void tap();

    // Paints the moving card (rotated) and the action overlays; run by the card's top layer.
    void paintMoving(QPainter& p);
    // The scale of `direction`'s overlay column now (1 … 1.3, beyond while it overshoots).
    double overlayScale(SuggesterDirection direction) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void animateTo(QPointF from, QPointF to, bool easeIn, bool reverse);
    void frame();
    void placeForMotion(bool moving);
    void followOverlayScales();
    QSizeF windowSize() const;

    PredictedAnimeProviderPtr card_;
    QPointer<SuggesterProvider> holder_;
    AnimeSuggesterCard* face_ = nullptr;
    QWidget* layer_ = nullptr;
    // The face as a picture while the card moves (drawn rotated).
    QPixmap snapshot_;
    SuggesterCardDrag drag_;
    QRect restBox_;
    bool dragging_ = false;
    bool pressed_ = false;
    bool moved_ = false;
    QPointF lastPointer_;
    // The running motion.
    QPointF from_, to_;
    bool easeIn_ = false;
    bool reverse_ = false;
    qint64 startMs_ = 0;
    ClockTimerHandle frame_;
    std::array<KitAnimationController*, 4> overlayScales_{};
    std::array<double, 4> overlayScaleTargets_{1.0, 1.0, 1.0, 1.0};
};

// The mark gauge: the last non-negative mark as a gauge disc, shown while the mark is 1 or more
// (faded in and out over 180 ms). Reaching 1 pulses the disc once (to 1.15 and back, 160 ms each
// way, "ease"); the next pulse needs the mark to come back to exactly 0 first. The widget leaves a
// margin around the disc for the pulse.
class MarkGauge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 150;
    static constexpr int kFadeMs = 180;
    static constexpr int kPulseMs = 160;
    static constexpr double kPulseScale = 1.15;
    static constexpr int kPulseMargin = 12; // ≥ kSize × (kPulseScale − 1) / 2
    explicit MarkGauge(SuggesterProvider* holder, QWidget* parent = nullptr);
    double shownValue() const { return value_; }
    bool isShowingMark() const;
    double opacity() const;
    double pulseScale() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onMark(double g);
    QPointer<SuggesterProvider> holder_;
    double value_ = 0;
    bool pulsed_ = false;
    KitAnimationController* fade_ = nullptr;
    KitAnimationController* pulse_ = nullptr;
};

class SuggesterPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStackDurationMs = 300;
    static constexpr int kTopSpace = 56;
    static constexpr int kBottomSpace = 12;
    static constexpr int kStackInset = 13;
    // The undo button fades in while a rated card can come back, and out after.
    static constexpr int kUndoFadeMs = 200;

    explicit SuggesterPage(QWidget* parent = nullptr);
    ~SuggesterPage() override;

    SuggesterProvider* holder() const { return holder_; }
    SuggesterFirstCard* frontCard() const { return front_; }
    QList<AnimeSuggesterCard*> backCards() const { return back_; }
    QWidget* placeholder() const { return placeholder_; }
    KitIconButton* undoButton() const { return undo_; }
    MarkGauge* gauge() const { return gauge_; }
    double undoOpacity() const;
    QRect cardBox() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeCards();

    StackAnimation* animation_ = nullptr;
    SuggesterProvider* holder_ = nullptr;
    QWidget* appBar_ = nullptr;
    QWidget* placeholder_ = nullptr;
    KitIconButton* undo_ = nullptr;
    QGraphicsOpacityEffect* undoEffect_ = nullptr;
    KitAnimationController* undoFade_ = nullptr;
    MarkGauge* gauge_ = nullptr;
    QPointer<SuggesterFirstCard> front_;
    quint64 frontKey_ = 0;
    QList<AnimeSuggesterCard*> back_;
};

// Sets the screen builder of "/suggester".
void registerSuggesterScreens();
