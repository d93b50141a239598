#pragma once
// Status swipe actions of title cards: a signed-in user drags a card sideways to set the title's
// mark, ban or plan it, or unfollow it, without opening the title page.
//
// AnimeStatusSlidable wraps a list card: dragged right it shows the mark panel (0.6 of the width);
// dragged left: the caller's extra action, "SKIP" (when asked), "BAN"/"UNBAN", "PLAN"/"UNPLAN" and
// the unfollow button (when asked, or while an unfollow runs or can be undone), on 0.5 of the
// width when any of the optional ones is there, else 0.4. Its built-in buttons close the item after
// a tap, the unfollow button does not.
// AnimeCardSlidable wraps a grid card: the vertical mark panel on the right drag; on the left one
// column of stacked buttons ("PLAN"/"UNDO", "BAN"/"UNDO", unfollow when the title is followed or an
// unfollow runs or can be undone) that stay open and flip to "UNDO" after a successful change.
//
// Both act on the title holder of the card they wrap (its AnimeProviderScope) and rebuild when it
// notifies; nothing changes on screen before the backend answers (the holder's rule). Guests (and
// a sign-out in progress) get the card alone, with no swipe. A card rebound to another title closes
// the item at once.
//
// Mark panels: dragging the slider shows the whole mark; on release a mark different from the
// title's current one is sent (0 removes the list status, 1…10 sets completed with that mark) and
// the item closes; the same mark sends nothing and the item stays open.
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "anime_description_page/providers/anime_provider.h"
#include "components/custom_slidable.h"
#include "components/icons/app_icons.h"

class QLabel;
class QVariantAnimation;
class MarkSlider;
class MarkSliderVertical;
class CustomSlidable;

// What the skip button needs from a title holder (the friend-suggestion holder implements it).
class SkippableAnimeProvider {
public:
    virtual ~SkippableAnimeProvider() = default;
    virtual QCoro::Task<void> skip() = 0;
};

struct SlidableColors {
    static constexpr QRgb kGrey = 0xFF757575;
    static constexpr QRgb kLightRed = 0xFFE57373;
    static constexpr QRgb kLightBlue = 0xFF64B5F6;
    static constexpr QRgb kDeepPurple = 0xFF5E35B1;
};

// A white progress ring drawn by the busy buttons; spins while shown.
class SlidableBusyRing {
public:
    static void paint(QPainter& p, const QRectF& box, qreal stroke, qreal phase);
};

// A coloured tile with a white icon over a white caption (elevation 2, the card radius, inset 6
// left and 2 elsewhere); busy: a ring instead of the icon and no tap.
class SlidableActionButton : public ClosableSlideAction {
    Q_OBJECT
public:
    SlidableActionButton(std::function<void()> onTap, bool closeOnTap, AppIconData icon, QString caption, QColor color,
                         bool busy = false, QWidget* parent = nullptr);
    void setLook(AppIconData icon, QString caption, QColor color, bool busy);
    QString caption() const { return caption_; }
    QColor color() const { return color_; }
    bool isBusy() const { return busy_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateSpinner();
    AppIconData icon_;
    QString caption_;
    QColor color_;
    bool busy_ = false;
    qreal phase_ = 0;
    QPointer<QVariantAnimation> spinner_;
};

// A coloured block of the grid panel: a white 24 icon over the label (white, 14, weight 700,
// scaled down to fit); busy: a ring instead of the icon and no tap. It does not close the item.
class GridSlidableButton : public QWidget {
    Q_OBJECT
public:
    GridSlidableButton(std::function<void()> onTap, QString label, AppIconData icon, QColor color, bool busy = false,
                       QWidget* parent = nullptr);
    void setLook(std::function<void()> onTap, QString label, AppIconData icon, QColor color, bool busy);
    QString label() const { return label_; }
    QColor color() const { return color_; }
    bool isBusy() const { return busy_; }
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
    QString label_;
    AppIconData icon_;
    QColor color_;
    bool busy_ = false;
    bool pressed_ = false;
};

// The unfollow button's look, chosen from the holder's state.
struct UnfollowLook {
    enum class Action { none, unfollow, cancel };
    QString caption;
    AppIconData icon;
    QColor color;
    bool busy = false;
    Action action = Action::none;

    static UnfollowLook of(const AnimeProvider& holder);
    // Runs the look's action on `holder`.
    static void run(Action action, const AnimeProviderPtr& holder);
};

// The mark panel state both forms share: the mark shown, the mark the title has.
class MarkPanel : public QWidget {
    Q_OBJECT
public:
    using MarkAction = std::function<void(int mark)>;
    static constexpr int kValueBoxWidth = 32;

    // The slider moved: the shown mark follows (truncated).
    void sliderDragging(double value);
    // The slider was let go: a mark different from the title's runs the action and closes the item.
    void sliderReleased(double value);
    // The title's mark changed (the holder notified): shown again unless a drag is running.
    void setMark(int mark);
    int shownMark() const { return shown_; }
    int mark() const { return mark_; }
    QLabel* valueLabel() const { return value_; }

protected:
    MarkPanel(int mark, MarkAction action, QWidget* parent);
    virtual void showSliderValue(int mark) = 0;
    QLabel* caption_ = nullptr;
    QLabel* value_ = nullptr;

private:
    int mark_;
    int shown_;
    bool dragging_ = false;
    MarkAction action_;
};

// The list form: "Оценка:", the mark, and the horizontal slider below, on a gradient card.
class CopmpleteActionButton : public MarkPanel {
    Q_OBJECT
public:
    CopmpleteActionButton(int mark, MarkAction action, QWidget* parent = nullptr);
    MarkSlider* slider() const { return slider_; }

protected:
    void showSliderValue(int mark) override;

private:
    MarkSlider* slider_ = nullptr;
};

// The grid form: "Оценка:", the mark, and the vertical slider filling the rest.
class SlidableSetMarkButtonVertical : public MarkPanel {
    Q_OBJECT
public:
    SlidableSetMarkButtonVertical(int mark, MarkAction action, QWidget* parent = nullptr);
    MarkSliderVertical* slider() const { return slider_; }

protected:
    void showSliderValue(int mark) override;

private:
    MarkSliderVertical* slider_ = nullptr;
};

// Runs a mark on a holder: 0 removes the list status, 1…10 sets completed with that mark.
void runMarkAction(const AnimeProviderPtr& holder, int mark);

// What both status items share: the wrapped card, its holder and the gate.
class StatusSlidableBase : public QWidget {
    Q_OBJECT
public:
    CustomSlidable* slidable() const { return slidable_; }
    AnimeProviderPtr holder() const { return holder_; }
    // The swipe is offered (a user is signed in and the card shows a title).
    bool isActive() const { return active_; }

protected:
    StatusSlidableBase(QWidget* child, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;
    // Rebuilds the actions from the holder (called on every change).
    virtual void refreshActions() = 0;
    virtual void dropActions() = 0;
    void refresh();
    void bindHolder();

    CustomSlidable* slidable_ = nullptr;
    QWidget* child_ = nullptr;
    AnimeProviderPtr holder_;
    QMetaObject::Connection holderConnection_;
    bool active_ = false;
};

struct AnimeStatusSlidableOptions {
    std::optional<bool> showUnfollow;
    bool showSkip = false;
    // Put first on the right side; owned by the item.
    SlidableActionButton* extraAction = nullptr;
};

class AnimeStatusSlidable : public StatusSlidableBase {
    Q_OBJECT
public:
    static constexpr double kMarkExtent = 0.6;
    static constexpr double kNarrowExtent = 0.4;
    static constexpr double kWideExtent = 0.5;

    using Options = AnimeStatusSlidableOptions;

    explicit AnimeStatusSlidable(QWidget* child, Options options = {}, QWidget* parent = nullptr);

    CopmpleteActionButton* markPanel() const { return mark_; }
    // The right side's buttons as shown now, in order.
    QList<SlidableActionButton*> secondaryButtons() const;
    double secondaryExtent() const;

protected:
    void refreshActions() override;
    void dropActions() override;

private:
    Options options_;
    CopmpleteActionButton* mark_ = nullptr;
    SlidableActionButton* skip_ = nullptr;
    SlidableActionButton* ban_ = nullptr;
    SlidableActionButton* plan_ = nullptr;
    SlidableActionButton* unfollow_ = nullptr;
};

class AnimeCardSlidable : public StatusSlidableBase {
    Q_OBJECT
public:
    static constexpr double kMarkExtent = 0.6;
    static constexpr double kNarrowExtent = 0.4;
    static constexpr double kWideExtent = 0.5;
    static constexpr int kColumnInset = 4;

    explicit AnimeCardSlidable(QWidget* child, QWidget* parent = nullptr);

    SlidableSetMarkButtonVertical* markPanel() const { return mark_; }
    GridSlidableButton* planButton() const { return plan_; }
    GridSlidableButton* banButton() const { return ban_; }
    GridSlidableButton* unfollowButton() const { return unfollow_; }
    double secondaryExtent() const;

protected:
    void refreshActions() override;
    void dropActions() override;

private:
    SlidableSetMarkButtonVertical* mark_ = nullptr;
    QWidget* column_ = nullptr;
    GridSlidableButton* plan_ = nullptr;
    GridSlidableButton* ban_ = nullptr;
    GridSlidableButton* unfollow_ = nullptr;
};
