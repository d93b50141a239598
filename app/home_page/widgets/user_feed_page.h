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
// - GuestFeed: "Новости", the sign-in banner "Новости доступны после регистрации" and "Войти".
// Server texts are shown as plain text only.
#include <QPointer>
#include <QWidget>

#include "home_page/models/user_feed.h"

class FeedProvider;
class QStackedWidget;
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

class EmptyFeedBanner : public QWidget {
    Q_OBJECT
public:
    explicit EmptyFeedBanner(QWidget* parent = nullptr);
};

class UserFeedPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPlaceholderCards = 16;
    explicit UserFeedPage(FeedProvider* feed = nullptr, QWidget* parent = nullptr);
    QList<FeedCard*> cards() const;
    QWidget* emptyBanner() const { return empty_; }
    QWidget* placeholder() const { return placeholder_; }
    QWidget* currentBody() const;

private:
    void refresh();
    QPointer<FeedProvider> feed_;
    QStackedWidget* body_ = nullptr;
    QWidget* placeholder_ = nullptr;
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
