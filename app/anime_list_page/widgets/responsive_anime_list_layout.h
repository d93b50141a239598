#pragma once
// The one grid-or-list view of title cards every title list uses, and its sliding skeleton.
//
// Mode: a grid when the grid flag is set or the window is not small (768 and up); rows of 170 only
// on small windows with the flag off. Padding: 16 left/right on small windows, 48 otherwise; bottom
// 64; top 20 in grid mode and 8 in list mode. Grid spacing 16 on small windows, 28 otherwise. The
// view is at most 1500 wide, centred at the top. Columns: exactly
// clamp(floor(min(W, 1500) / item width), 2, 12), W the width given to the list (its own width,
// while the size class follows the window); item width 200 on small windows and 215 otherwise
// unless the caller gives one. Items are built lazily (600 pixels ahead) and recycled; list rows
// are the caller's card inside insets of 10 left/right and 14 above/below.
#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "components/default_reload_indicator.h"

class LazyListView;
class QStackedWidget;
class ScrollController;
class QVariantAnimation;

struct ResponsiveListRules {
    static constexpr double kMaxWidth = 1500;
    static constexpr double kSmallItemWidth = 200;
    static constexpr double kItemWidth = 215;
    static constexpr int kMinColumns = 2;
    static constexpr int kMaxColumns = 12;
    static constexpr double kRowHeight = 170;
    static constexpr double kCacheExtent = 600;
    static constexpr double kDefaultAspectRatio = 0.625;
    static constexpr double kRefreshOffset = 100;

    static bool gridMode(bool gridFlag, bool smallWindow) { return gridFlag || !smallWindow; }
    static int columnCount(double available, bool smallWindow, std::optional<double> itemWidth = std::nullopt);
    static QMarginsF padding(bool smallWindow, bool gridMode, double safeTop = 0);
    static double spacing(bool smallWindow) { return smallWindow ? 16 : 28; }
};

class ResponsiveAnimeListLayout : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(int index)>;
    // Re-points a built card at another index; false: build a new one.
    using Rebinder = std::function<bool(QWidget* card, int index)>;

    struct Options {
        bool gridFlag = false;
        double aspectRatio = ResponsiveListRules::kDefaultAspectRatio;
        std::optional<double> gridItemWidth;
        // What covers the list's top (the app bar the body extends behind), added to the top padding.
        double safeTop = 0;
    };

    ResponsiveAnimeListLayout(ScrollController* controller, DefaultReloadIndicator::RefreshOperation refresh,
                              QWidget* parent = nullptr);

    void setBuilders(Builder gridBuilder, Rebinder gridRebinder, Builder listBuilder, Rebinder listRebinder);
    void setOptions(Options options);
    void setItemCount(int count);
    // Rebinds every built card (the list's titles changed in place).
    void refreshItems();
    // A title page's body: `empty` when there are no titles, else this list with `count` titles
    // (set anew only when the count changed since `shownCount`, which it updates), rebound.
    void showInBody(QStackedWidget* body, QWidget* empty, int count, int& shownCount);

    LazyListView* view() const { return view_; }
    bool isGrid() const { return grid_; }
    int columns() const { return columns_; }
    // The card of `index` when it is built (unwrapped from its row in list mode and from its swipe
    // item).
    QWidget* cardAt(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    bool smallWindow() const;

    LazyListView* view_ = nullptr;
    DefaultReloadIndicator* reload_ = nullptr;
    Builder gridBuilder_, listBuilder_;
    Rebinder gridRebinder_, listRebinder_;
    Options options_;
    bool grid_ = true;
    int columns_ = 0;
    bool modeSet_ = false;
};

// The skeleton of a loading list: card skeletons (30 unless the caller asks for another count) in
// the list's geometry that slide in from the right, card k (mod 10) from 60·k ms after creation for
// 120 ms; the animation runs once.
class ResponsiveAnimeListPlaceHolder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 1200;
    static constexpr int kItems = 30;
    static constexpr int kAnimatedCards = 10;

    explicit ResponsiveAnimeListPlaceHolder(bool gridFlag, double aspectRatio = ResponsiveListRules::kDefaultAspectRatio,
                                            int items = kItems, QWidget* parent = nullptr);
    int itemCount() const { return items_; }
    // How far card `index` still is from its place, in card widths (1 → 0), at animation time t.
    static double slideOffset(int index, double t);
    double progress() const { return t_; }
    // What covers the list's top, added to its top padding.
    void setSafeTop(double safeTop);
    LazyListView* view() const { return view_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    LazyListView* view_ = nullptr;
    bool gridFlag_;
    double aspectRatio_;
    int items_;
    double safeTop_ = 0;
    double t_ = 0;
    QPointer<QVariantAnimation> animation_;
};
