#pragma once
// The continue-watching row of small windows: "Смотрю" with a see-all button above a stack of the
// poster strip and, below it, the continue card of the selected entry, joined by a painted outline
// (a tab rising from the card's panel around the selected poster).
//
// - Scrolling the strip selects the card nearest its start (LastWatchedStrip). The continue card's
//   pages flip to the new entry (180 ms, ease-in) unless the remove mode is on, and the tab fades
//   out from the old card and in at the new one (160 ms each way, ease-in-out-cubic).
// - A poster tap opens the title; a long press or right click switches the remove mode, in which
//   the hide card (remove the selected entry, undo, close) takes the continue card's place.
// - Continue card: the play tile clears the selected entry's next episode and opens the title at
//   the last watched episode; the next tile (only when the next episode has a number or a date) is
//   enabled with a number and opens the title with the next episode, and shows disabled with only
//   a date. The page shows the last episode with its watched fraction and, at the right, the next
//   episode, its airing day or the loading blocks while it is looked up.
// - An entry restored by undo is scrolled into view (260 ms, ease-out-cubic).
// Motion runs on the kit's FrameTicker and Clock; while the row cannot be seen (hidden, another
// page, minimised window) running flips and fades jump to their end and nothing ticks.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "anime_description_page/models/last_watched_anime.h"

class AnimeGridCard;
class ContentRowHeading;
class KitAnimationController;
class LastWatchedProvider;
class LazyListView;
class ShownWatcher;
class SmoothScrollController;

// A 50 × 50 tile in the theme's button colour with an icon of 35 (the continue and hide cards'
// buttons). Enabled: elevation 3, full icon colour, the action on a click; disabled: icon at 50 %,
// no elevation, no action.
class ContinueTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 50;
    static constexpr int kIconSize = 35;
    static constexpr double kElevation = 3;
    ContinueTile(const QString& iconName, std::function<void()> onPressed, QWidget* parent = nullptr);
    void setEnabledAction(bool enabled, std::function<void()> onPressed);
    bool isActive() const { return enabled_; }
    void press();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString iconName_;
    bool enabled_ = true;
    std::function<void()> onPressed_;
};

// The continue card's pages: one 50-high page per entry, stacked vertically and shown at `page`
// (a fractional page while flipping). The user cannot scroll them.
class LastWatchedContinuePages : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    explicit LastWatchedContinuePages(QWidget* parent = nullptr);
    void setEntries(QList<std::shared_ptr<LastWatchedAnime>> entries);
    void setPage(double page);
    double page() const { return page_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPage(class QPainter& p, const LastWatchedAnime& entry, const QRectF& box) const;
    QList<std::shared_ptr<LastWatchedAnime>> entries_;
    double page_ = 0;
};

class LastWatchedContinueCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 16;
    static constexpr int kTop = 24;
    static constexpr int kBottom = 5;
    static constexpr int kHeight = kTop + ContinueTile::kSize + kBottom;
    explicit LastWatchedContinueCard(QWidget* parent = nullptr);
    // The entries, the selected index and the page shown.
    void setEntries(const QList<std::shared_ptr<LastWatchedAnime>>& entries, int selected);
    LastWatchedContinuePages* pages() const { return pages_; }
    ContinueTile* playTile() const { return play_; }
    ContinueTile* nextTile() const { return next_; }
    // The entry the buttons act on: the selected one, or the last when the index lies past the end.
    std::shared_ptr<LastWatchedAnime> selectedEntry() const;

private:
    QList<std::shared_ptr<LastWatchedAnime>> entries_;
    int selected_ = 0;
    LastWatchedContinuePages* pages_ = nullptr;
    ContinueTile* play_ = nullptr;
    ContinueTile* next_ = nullptr;
    QWidget* nextBox_ = nullptr;
};

class LastWatchedSmallRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 358;
    static constexpr int kStackHeight = 298;
    static constexpr int kStripTop = 4;
    static constexpr qint64 kFlipMs = 180;
    static constexpr qint64 kFadeMs = 160;
    static constexpr qint64 kRestoreMs = 260;

    explicit LastWatchedSmallRow(LastWatchedProvider* holder, QWidget* parent = nullptr);
    ~LastWatchedSmallRow() override;

    // Follows the holder: entries, selection and remove mode.
    void refresh();

    ContentRowHeading* heading() const { return heading_; }
    LazyListView* strip() const { return strip_; }
    SmoothScrollController* scrollController() const { return controller_.get(); }
    LastWatchedContinueCard* continueCard() const { return continueCard_; }
    QWidget* hideCard() const { return hideCard_; }
    // The continue card's page (fractional while flipping) and the page it flips to.
    double page() const;
    int pageTarget() const { return pageTarget_; }
    // The tab's fade: 1 shown, 0 gone (ease-in-out-cubic of the fade animation).
    double fade() const;
    // The index whose tab is fading out, if any.
    std::optional<int> previousIndex() const { return previous_; }
    // The index of the card that carries the outline's tab now.
    int tabIndex() const;
    // The painter's offset (scroll offset minus the item extent times the tab's index).
    double outlineOffset() const;
    bool isAnimating() const;
    // Brings card `index` into view (what undoing a removal does).
    void ensureIndexVisible(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followStrip();
    void onShown(bool shown);
    void hookCard(AnimeGridCard* card, int index);
    void layoutParts();
    QWidget* buildCard(int index);
    bool rebindCard(QWidget* card, int index);

    QPointer<LastWatchedProvider> holder_;
    std::unique_ptr<SmoothScrollController> controller_;
    ContentRowHeading* heading_ = nullptr;
    LazyListView* strip_ = nullptr;
    LastWatchedContinueCard* continueCard_ = nullptr;
    QWidget* hideCard_ = nullptr;
    QWidget* undoButton_ = nullptr;
    KitAnimationController* pages_ = nullptr;
    KitAnimationController* fade_ = nullptr;
    ShownWatcher* watcher_ = nullptr;
    std::optional<int> previous_;
    int pageTarget_ = 0;
    QList<AnimeProviderPtr> holders_;
};
