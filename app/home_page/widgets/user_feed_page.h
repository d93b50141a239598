#pragma once
// The news feed in the feed drawer.
//
// - UserFeedPage: "Новости" above the feed; the skeleton while it loads; EmptyFeedBanner when the
//   feed is absent or empty; otherwise one FeedCard per item, newest first. Pull to refresh loads
//   the feed again. It follows the feed holder in place.
// - FeedCard: a notice (NoticeFeedCard) or a card 125 high with the poster, the headline (the reply
//   caption and the user's comment for a comment item, the log line for a title item, shrinking
//   from 18 to 12 over at most 4 lines) and a chip with the item's relative day. A tap opens the
//   title, or the comment for a comment item; a notice opens nothing.
// - UserFeedPagePlaceHolder: the loading skeleton, 16 FeedCardPlaceHolder cards that slide in from
//   the right one after another (card i during [0.05 i, 0.05 i + 0.2] of 1200 ms, ease curve);
//   its frame callback and the cards' shimmer run only while the skeleton can be seen.
// - GuestFeed: "Новости", the sign-in banner "Новости доступны после регистрации" and "Войти".
// Server texts are shown as plain text only.
#include <QPointer>
#include <QWidget>

#include "home_page/models/user_feed.h"

class AnimatedGradientContainer;
class FeedProvider;
class QStackedWidget;
class ShownWatcher;
class QVBoxLayout;
class SmoothScrollArea;

class FeedCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 125;
    static constexpr int kGap = 24;
    static constexpr int kPosterWidth = 85;
    static constexpr int kPosterHeight = 124;
    explicit FeedCard(const UserFeed& item, QWidget* parent = nullptr);
    const UserFeed& item() const { return item_; }
    // Pushes the item's route (nothing for a notice).
    void openDescription();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    UserFeed item_;
};

// One skeleton card: the FeedCard frame with a raised placeholder box for the poster, a shimmering
// bar for the headline and the footer chip of the present moment at half opacity.
class FeedCardPlaceHolder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarWidth = 170;
    static constexpr int kBarHeight = 15;
    static constexpr int kPosterHeight = 125;
    static constexpr double kElevation = 4;
    static constexpr double kFooterOpacity = 0.5;
    explicit FeedCardPlaceHolder(QWidget* parent = nullptr);
    AnimatedGradientContainer* bar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AnimatedGradientContainer* bar_ = nullptr;
};

class UserFeedPagePlaceHolder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCards = 16;
    static constexpr qint64 kDurationMs = 1200;
    static constexpr double kStagger = 0.05;
    static constexpr double kSpan = 0.2;
    static constexpr int kTop = 16;
    static constexpr int kSide = 16;

    explicit UserFeedPagePlaceHolder(QWidget* parent = nullptr);
    ~UserFeedPagePlaceHolder() override;

    // The offset of card i, in card widths (1 → 0), at animation value t.
    static double slideAt(int index, double t);
    // Animation value: the time the skeleton was seen, over 1200 ms (1 once it is over).
    double progress() const { return progress_; }
    bool isTicking() const { return tickerId_ != 0; }
    const QList<FeedCardPlaceHolder*>& cards() const { return cards_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onShown(bool shown);
    void tick(qint64 nowMs);
    void placeCards();

    QWidget* column_ = nullptr;
    QList<FeedCardPlaceHolder*> cards_;
    ShownWatcher* watcher_ = nullptr;
    double progress_ = 0;
    qint64 lastTickMs_ = -1;
    int tickerId_ = 0;
};

class EmptyFeedBanner : public QWidget {
    Q_OBJECT
public:
    explicit EmptyFeedBanner(QWidget* parent = nullptr);
};

class UserFeedPage : public QWidget {
    Q_OBJECT
public:
    explicit UserFeedPage(FeedProvider* feed = nullptr, QWidget* parent = nullptr);
    QList<FeedCard*> cards() const;
    QWidget* emptyBanner() const { return empty_; }
    UserFeedPagePlaceHolder* placeholder() const { return placeholder_; }
    QWidget* currentBody() const;

private:
    void refresh();
    QPointer<FeedProvider> feed_;
    QStackedWidget* body_ = nullptr;
    UserFeedPagePlaceHolder* placeholder_ = nullptr;
    QWidget* empty_ = nullptr;
    SmoothScrollArea* list_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
};

class GuestFeed : public QWidget {
    Q_OBJECT
public:
    explicit GuestFeed(QWidget* parent = nullptr);
};

// The feed drawer: the feed for a signed-in user, GuestFeed otherwise; marks the feed as seen once
// after it is first shown.
class HomePageEndDrawer : public QWidget {
    Q_OBJECT
public:
    explicit HomePageEndDrawer(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool resetDone_ = false;
};
