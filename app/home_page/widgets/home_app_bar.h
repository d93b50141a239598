#pragma once
// The home screen's bars and the news feed's icon.
//
// - HomePageAppBar: nothing on small windows; on medium and large windows the standard blurred bar
//   with the back control, "VELMORA" (22, letter spacing 10) centred and the feed button.
// - SmallHomePageAppBar: only on small windows, the first item of the list: a menu button that
//   opens the phone shell's drawer (when there is one), "VELMORA" in white on a black badge, and
//   the feed button.
// - UserFeedIcon: the feed icon with the unread badge (a red 16 × 16 circle, "99" above 99).
// - HomePageUserFeedIcon: pressing it marks the feed as seen, then opens or closes the feed
//   drawer (the docked panel on large windows).
#include <QFont>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppAppBar;
class FeedProvider;

class UserFeedIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 24;
    static constexpr int kBadgeSize = 16;
    explicit UserFeedIcon(FeedProvider* feed = nullptr, QWidget* parent = nullptr);
    QString badgeText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<FeedProvider> feed_;
};

class HomePageUserFeedIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxWidth = 56;
    explicit HomePageUserFeedIcon(QWidget* parent = nullptr);
    void press();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class HomePageAppBar : public QWidget {
    Q_OBJECT
public:
    explicit HomePageAppBar(QWidget* parent = nullptr);
    AppAppBar* bar() const { return bar_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applySizeClass();
    AppAppBar* bar_ = nullptr;
};

class SmallHomePageAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    explicit SmallHomePageAppBar(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applySizeClass();
};

// "VELMORA" as the home bars show it: 22 pixels, 10 pixels after every letter, in the theme's title
// colour, or white on a black badge with the theme's corner radius. Painted by the widget itself,
// so bars that restyle their title labels leave its spacing alone; colours are read at paint time.
class VelmoraWordmark : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kSize = 22;
    static constexpr qreal kLetterSpacing = 10;
    static inline const QString kText = QStringLiteral("VELMORA");

    explicit VelmoraWordmark(bool badge, QWidget* parent = nullptr);
    bool isBadge() const { return badge_; }
    QFont wordmarkFont() const;
    // Where the letters go inside the widget.
    QRect textRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMargins padding() const;
    bool badge_;
};

QWidget* makeVelmoraTitle(bool badge);
