#pragma once
// The continue menu of a continue-watching card: a frameless child of the top-level window over a
// dim barrier (black at 55 %), anchored at the card and fully usable from the keyboard. Items:
// continue (always), next episode (when offered), "Убрать из списка просмотренных", and
// "Вернуть удалённое" (when a removal can be undone). The continue item takes the focus at once;
// arrows move between items (up on the first and down on the last close the menu); Enter, Select
// and Space activate; Escape, Backspace, Back, a click outside and focus leaving the menu close it
// without an action. An item closes the menu before its action runs.
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

#include "anime_description_page/models/last_watched_anime.h"

class ContinueMenuRow;

class ContinueOverlayMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShiftX = -110;
    static constexpr int kShiftY = -50;
    static constexpr int kMargin = 12;
    static constexpr double kMinCardWidth = 260;
    static constexpr double kMaxCardWidth = 270;
    static constexpr double kCardWidthFactor = 0.72;
    static constexpr double kBarrierOpacity = 0.55;

    struct Actions {
        std::function<void()> onContinue;
        std::function<void()> onNext;
        std::function<void()> onRemove;
        std::function<void()> onUndo;
    };

    // Opens the menu over `window` for `entry`, anchored at `anchor` (window coordinates).
    static ContinueOverlayMenu* show(QWidget* window, const QRect& anchor, std::shared_ptr<LastWatchedAnime> entry,
                                     bool showNext, bool hasNext, bool canUndo, Actions actions);

    // The card's top-left corner for an anchor, a window size and a card size. When the window is
    // smaller than the card and its margins, the card is pinned to the 12-pixel margin.
    static QPoint placement(const QRect& anchor, const QSize& screen, const QSize& card);
    // Card width for a window width: 0.72 of it, clamped to [260, 270].
    static int cardWidth(int windowWidth);

    QList<ContinueMenuRow*> rows() const { return rows_; }
    QWidget* card() const { return card_; }
    void close();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ContinueOverlayMenu(QWidget* window, const QRect& anchor);
    void addRow(ContinueMenuRow* row);
    void place();
    QRect anchor_;
    QWidget* card_ = nullptr;
    QList<ContinueMenuRow*> rows_;
    bool closing_ = false;
};

// One item of the continue menu: a 56 × 56 tile with the icon (a white frame while focused), then
// the title above the optional subtitle.
class ContinueMenuRow : public QWidget {
    Q_OBJECT
public:
    ContinueMenuRow(const QString& iconName, QWidget* title, QWidget* subtitle, bool enabled,
                    std::function<void()> action, QWidget* parent = nullptr);
    bool isItemEnabled() const { return enabled_; }
    void activate();
    std::function<void()> onArrowUp;
    std::function<void()> onArrowDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString iconName_;
    bool enabled_;
    std::function<void()> action_;
};

// The watched-fraction bar of the history views: 6 high, corner radius 8, track in the theme's
// subtle colour, bar in the accent colour at 85 %.
class WatchedProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 6;
    explicit WatchedProgressBar(double fraction, QWidget* parent = nullptr);
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
};
