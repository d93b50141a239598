#pragma once
// The score chips of the title page and the title cards: a small raised chip with an icon and a
// short text on a diagonal gradient.
//   RatingScoreCard      star, the rating with two decimals ("8.50"), amber, compact on request
//   PopularityScoreCard  person, the member count, grey to blue-grey, never compact
//   AnimeYearCard        calendar, the release year, white on the dark chip colour
//   RatingScoreCardPlaceholder  the skeleton of the compact rating chip
// A chip is compact (text 16, tighter insets) on small windows (below 768) or when asked; it is 24
// high on small windows and 28 otherwise. Chips hold no state and take no input.
#include <QColor>
#include <QList>
#include <QWidget>

#include "components/icons/app_icons.h"

class QPainter;

struct ScoreCardLook {
    AppIconData icon;
    QString text;
    QColor contentColor;
    QList<QColor> colors; // gradient, top-left to bottom-right
    bool compact = false;
    int textWeight = 700;
    qreal textSize = 0; // 0: by compactness (16 or 20)
    qreal iconSize = 0; // 0: text size + 1
    qreal leftInset = 0;
    qreal rightInset = 0;
    qreal gap = 0;
};

class ScoreCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kSmallHeight = 24;
    static constexpr qreal kHeight = 28;
    static constexpr qreal kCompactTextSize = 16;
    static constexpr qreal kTextSize = 20;

    // `smallWindow`: the window is narrower than 768.
    static ScoreCardLook resolve(ScoreCardLook look, bool smallWindow);
    static QSizeF sizeFor(const ScoreCardLook& resolved, bool smallWindow);
    // Paints the resolved chip with its top-left corner at `origin`.
    static void paint(QPainter& p, QPointF origin, const ScoreCardLook& resolved, bool smallWindow);

    static ScoreCardLook rating(double rating, bool compact);
    static ScoreCardLook popularity(qint64 memberCount);
    static ScoreCardLook year(int year);
    static ScoreCardLook ratingPlaceholder();
    // "8.50" for 8.5.
    static QString ratingText(double rating);

    explicit ScoreCard(ScoreCardLook look, QWidget* parent = nullptr);
    void setLook(ScoreCardLook look);
    const ScoreCardLook& look() const { return look_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool smallWindow() const;
    ScoreCardLook look_;
};

class RatingScoreCard : public ScoreCard {
    Q_OBJECT
public:
    explicit RatingScoreCard(double rating, bool compact = false, QWidget* parent = nullptr)
        : ScoreCard(rating_(rating, compact), parent)
    {
    }

private:
    static ScoreCardLook rating_(double r, bool c) { return ScoreCard::rating(r, c); }
};

class PopularityScoreCard : public ScoreCard {
    Q_OBJECT
public:
    explicit PopularityScoreCard(qint64 memberCount, QWidget* parent = nullptr)
        : ScoreCard(ScoreCard::popularity(memberCount), parent)
    {
    }
};

class AnimeYearCard : public ScoreCard {
    Q_OBJECT
public:
    explicit AnimeYearCard(int year, QWidget* parent = nullptr)
        : ScoreCard(ScoreCard::year(year), parent)
    {
    }
};

class RatingScoreCardPlaceholder : public ScoreCard {
    Q_OBJECT
public:
    explicit RatingScoreCardPlaceholder(QWidget* parent = nullptr)
        : ScoreCard(ScoreCard::ratingPlaceholder(), parent)
    {
    }
};
