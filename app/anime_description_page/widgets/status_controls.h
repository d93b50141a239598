#pragma once
// The two controls that put the title on the user's lists: the status card (large windows, side
// column) and the floating status speed dial (small and medium windows, signed-in users only).
// Both act only through the page's title holder and reflect its record and busy flag.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "utils/user_anime_state.h"

#include "anime_description_page/models/anime.h"
#include "utils/clock.h"

class AnimeProvider;
class StatusDialFlag;
class TabController;
class QLabel;
class KitCircularProgress;
class QPushButton;
class MarkSlider;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace StatusControls {
enum class MarkRelease { setCompleted, removeStatus, nothing };
// What releasing the mark slider at `mark` does for a title with the mark `userRating`.
MarkRelease onMarkReleased(int mark, std::optional<qint64> userRating);
// Whether the speed dial shows for a window width and tab index.
bool dialVisible(qreal windowWidth, int tabIndex);
} // namespace StatusControls

// The user's list state as a pill in the state's colour: the upper-cased label in white and, for a
// completed title, a white star (22) and the mark (22, bold).
class AnimeStateLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kStarSize = 22;
    static constexpr qreal kMarkGap = 8;
    explicit AnimeStateLabel(QWidget* parent = nullptr);
    void setState(std::optional<UserAnimeState> state, std::optional<qint64> rating);
    QSize sizeHint() const override;
    // Paints the state centred in `box` (label at `labelSize`, weight 600): the card's pill and
    // the poster's bar share it. Returns the width the content needs.
    static qreal paintContent(QPainter* painter, const QRectF& box, UserAnimeState state, std::optional<qint64> rating,
                              qreal labelSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<UserAnimeState> state_;
    std::optional<qint64> rating_;
};

class AnimeStatusCard : public QWidget {
    Q_OBJECT
public:
    // The mark panel runs back over kPanelMs before the card lays out closed; it fades over kPanelFadeMs.
    static constexpr int kPanelMs = 200;
    static constexpr int kPanelFadeMs = 250;
    static constexpr QRgb kCloseColor = 0xFFFF1744; // the CLOSE column of the open mark panel

    explicit AnimeStatusCard(AnimePtr anime, QWidget* parent = nullptr);

    QString header() const;
    QPushButton* button(int column) const { return buttons_[column]; }
    bool isPanelOpen() const { return panelOpen_; }
    int markValue() const { return value_; }
    void dragMark(int value);
    void releaseMark();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void tapColumn(int column);
    void closePanel();
    void fadePanel(double to);
    std::shared_ptr<AnimeProvider> holder() const;
    AnimePtr anime_;
    QLabel* header_ = nullptr;
    AnimeStateLabel* stateLabel_ = nullptr;
    QWidget* progress_ = nullptr;
    QPushButton* buttons_[4] = {};
    QWidget* panel_ = nullptr;
    MarkSlider* slider_ = nullptr;
    QLabel* valueLabel_ = nullptr;
    bool panelOpen_ = false;
    ClockTimerHandle closeTimer_;
    QGraphicsOpacityEffect* panelOpacity_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    int value_ = 0;
    bool connected_ = false;
};

class SpeedDialMarkSlider : public QWidget {
    Q_OBJECT
public:
    SpeedDialMarkSlider(std::shared_ptr<AnimeProvider> holder, StatusDialFlag* dial, QWidget* parent = nullptr);
    int value() const { return value_; }
    void drag(int value);
    void release();

private:
    std::weak_ptr<AnimeProvider> holder_;
    QPointer<StatusDialFlag> dial_;
    MarkSlider* slider_ = nullptr;
    QLabel* label_ = nullptr;
    int value_ = 0;
};

class AnimeStatusSpeedDial : public QWidget {
    Q_OBJECT
public:
    AnimeStatusSpeedDial(TabController* tabs, StatusDialFlag* dial, QWidget* parent = nullptr);
    bool isShown() const { return shown_; }
    bool isOpen() const;
    // The children's labels ("PLAN"/"UNDO", "BAN"/"UNDO", mark, "СОВЕТОВАТЬ") and taps.
    QPushButton* child(int index) const { return children_[index]; }
    SpeedDialMarkSlider* markSlider() const { return mark_; }
    QPushButton* mainButton() const { return main_; }
    void toggle();
    // Shows or hides the dial for the window size and tab (the frame calls it once it placed the dial).
    void updateVisibility();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    std::shared_ptr<AnimeProvider> holder() const;
    QPointer<TabController> tabs_;
    QPointer<StatusDialFlag> dial_;
    QPushButton* main_ = nullptr;
    KitCircularProgress* busyRing_ = nullptr;
    QWidget* panel_ = nullptr;
    QPushButton* children_[4] = {};
    SpeedDialMarkSlider* mark_ = nullptr;
    bool shown_ = false;
    bool connected_ = false;
};
