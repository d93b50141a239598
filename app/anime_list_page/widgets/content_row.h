#pragma once
// The home screen's title rows: a heading line with a see-all button above a horizontal strip of
// poster cards, and a sliding placeholder while the row loads.
//
// - SeeAllIcon: a 22-pixel double-chevron button running its action.
// - ContentRowHeading: 60 high; the title at the left (Rubik 600, 22 on small windows else 24,
//   letter spacing 1.3) and at the right the trailing control when one is given, else a see-all
//   button when an action is given, else nothing.
// - HomePageContentRowPlaceHolder: the heading with the title only above nine card placeholders;
//   one 1200 ms animation slides placeholder i in from one card width to the right during
//   [0.1 i, 0.1 i + 0.2] of it, with the ease curve.
// - ContentRow: the placeholder while loading, else the heading above the strip (256 / 308 / 342
//   high on small / medium / large windows, cards 0.625 as wide as high, numbered from 1). Cards
//   are built only for the visible part of the strip; setHolders updates the row in place (cards
//   are re-pointed, the scroll offset stays).
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

#include "anime_description_page/models/anime.h"
#include "components/buttons/kit_icon_button.h"

class AnimeGridCard;
class KitAnimationController;
class LazyListView;
class QLabel;
class QStackedLayout;
class SmoothScrollController;

class SeeAllIcon : public KitIconButton {
    Q_OBJECT
public:
    static constexpr double kIconSize = 22;
    static constexpr double kBoxSize = 40;
    explicit SeeAllIcon(std::function<void()> onPressed, QWidget* parent = nullptr);
};

class ContentRowHeading : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    static constexpr double kLetterSpacing = 1.3;

    // `trailing` (owned) replaces the see-all button; an empty QWidget hides it.
    ContentRowHeading(const QString& title, std::function<void()> onSeeAll = {}, QWidget* trailing = nullptr,
                      QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    QLabel* titleLabel() const { return title_; }
    SeeAllIcon* seeAll() const { return seeAll_; }
    QWidget* leadingSlot() const { return leading_; }
    // A control before the title (the season row's icon); owned.
    void setLeading(QWidget* leading);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFont();
    QLabel* title_ = nullptr;
    SeeAllIcon* seeAll_ = nullptr;
    QWidget* leading_ = nullptr;
    class QHBoxLayout* layout_ = nullptr;
};

// Row geometry shared by the home rows.
namespace HomeRowMetrics {
inline constexpr int kSmallStripHeight = 256;
inline constexpr int kMediumStripHeight = 308;
inline constexpr int kLargeStripHeight = 342;
inline constexpr double kCardAspect = 0.625;
inline constexpr int kSmallTopGap = 16;
inline constexpr int kTopGap = 40;
inline constexpr int kSmallCardGap = 16;
inline constexpr int kCardGap = 32;
inline constexpr int kSmallEdge = 16;
inline constexpr int kEdge = 24;
int stripHeight(double windowWidth);
int topGap(double windowWidth);
} // namespace HomeRowMetrics

class HomePageContentRowPlaceHolder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCards = 9;
    static constexpr qint64 kDurationMs = 1200;
    static constexpr double kStagger = 0.1;
    static constexpr double kSpan = 0.2;

    explicit HomePageContentRowPlaceHolder(const QString& title, QWidget* parent = nullptr);
    // The offset of placeholder i (in card widths, 1 → 0) at animation value t.
    static double slideAt(int index, double t);
    KitAnimationController* animation() const { return animation_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCards();
    ContentRowHeading* heading_ = nullptr;
    QList<QWidget*> cards_;
    KitAnimationController* animation_ = nullptr;
};

class ContentRow : public QWidget {
    Q_OBJECT
public:
    using CardHook = std::function<void(AnimeGridCard* card, int index)>;

    ContentRow(const QString& title, std::function<void()> onSeeAll = {}, QWidget* trailing = nullptr,
               QWidget* parent = nullptr);
    ~ContentRow() override;

    // Replaces the row's titles and loading flag; cards are re-pointed in place.
    void setHolders(const QList<AnimeProviderPtr>& holders, bool loading);
    // Runs for every card made or re-pointed (continue rows set their own taps here).
    void setCardHook(CardHook hook) { hook_ = std::move(hook); }
    void setTitle(const QString& title);

    const QList<AnimeProviderPtr>& holders() const { return holders_; }
    bool isLoading() const { return loading_; }
    ContentRowHeading* heading() const { return heading_; }
    LazyListView* strip() const { return strip_; }
    HomePageContentRowPlaceHolder* placeholder() const { return placeholder_; }
    SmoothScrollController* scrollController() const { return controller_.get(); }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildCard(int index);
    bool rebindCard(QWidget* card, int index);
    void applyGeometry();
    double windowWidth() const;

    QString title_;
    QList<AnimeProviderPtr> holders_;
    bool loading_ = false;
    CardHook hook_;
    std::unique_ptr<SmoothScrollController> controller_;
    QStackedLayout* stack_ = nullptr;
    QWidget* content_ = nullptr;
    ContentRowHeading* heading_ = nullptr;
    LazyListView* strip_ = nullptr;
    HomePageContentRowPlaceHolder* placeholder_ = nullptr;
    int stripHeight_ = 0;
};
