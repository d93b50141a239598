#pragma once
// The update log ("/updates"): the newest changes to titles as the backend words them, each with the
// title's poster, its kind and how long ago the change happened.
//
// What the user sees: the app bar "Обновления"; the skeleton while the first page loads, "Ничего не
// найдено" when the log is empty, otherwise rows (small windows) or wide tiles of log cards, each in
// the status swipe item so a signed-in user can mark, ban or plan the title. Scrolling near the end
// loads the next page; pull to refresh and every opening reload from the first page. A tap opens
// the title with the entry's own title holder.
#include <QPointer>
#include <QWidget>

#include "anime_description_page/models/anime_log.h"
#include "anime_description_page/widgets/title_card.h"

class AnimeLogsProvider;
class QStackedWidget;
class ResponsiveAnimeListLayout;
class ResponsiveAnimeListPlaceHolder;
class AppAppBar;

// A log entry's card: rows (LogCard) or grid tiles (LogGridCard).
class LogCard : public TitleCard {
    Q_OBJECT
public:
    static constexpr qreal kFrame = 2;
    static constexpr qreal kRowHeight = 142;
    static constexpr qreal kPosterWidth = 108;
    static constexpr qreal kPosterHeight = 138;
    static constexpr qreal kGridPosterAspect = 23.0 / 30.0;
    static constexpr qreal kStatusGradientEnd = 0.27;
    static constexpr double kTextSize = 18;
    static constexpr int kTextLines = 4;

    LogCard(const AnimeLog& entry, int index, bool grid = false, QWidget* parent = nullptr);
    // Shows another entry (a recycled card).
    void setEntry(const AnimeLog& entry, int index);
    const AnimeLog& entry() const { return entry_; }
    bool isGrid() const { return grid_; }
    // The one picture link of an entry: "fullImageLink", else "malImage", else none.
    static QString posterLink(const AnimeLog& entry);
    // The age line: the backend's date as whole days ago.
    QString ageText() const;

protected:
    void layoutParts() override;
    void paintOverlay(QPainter& p) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF textColumn() const;
    AnimeLog entry_;
    int index_ = 0;
    bool grid_ = false;
};

class LogGridCard : public LogCard {
    Q_OBJECT
public:
    LogGridCard(const AnimeLog& entry, int index, QWidget* parent = nullptr) : LogCard(entry, index, true, parent) {}
};

class AnimeLogsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kGridAspectRatio = 2.5;
    static constexpr double kGridItemWidth = 460;
    static constexpr double kSkeletonAspectRatio = 5.0 / 3.0;

    // `holder` none: the app-wide update log.
    explicit AnimeLogsPage(AnimeLogsProvider* holder = nullptr, QWidget* parent = nullptr);
    ~AnimeLogsPage() override;

    AnimeLogsProvider* holder() const;
    QWidget* currentBody() const;
    ResponsiveAnimeListPlaceHolder* placeholder() const { return placeholder_; }
    QWidget* nothingFound() const { return nothingFound_; }
    ResponsiveAnimeListLayout* listLayout() const { return layout_; }

private:
    void refresh();
    QWidget* buildCard(int index, bool grid);
    bool rebind(QWidget* card, int index);

    QPointer<AnimeLogsProvider> holder_;
    AppAppBar* appBar_ = nullptr;
    QStackedWidget* body_ = nullptr;
    ResponsiveAnimeListPlaceHolder* placeholder_ = nullptr;
    QWidget* nothingFound_ = nullptr;
    ResponsiveAnimeListLayout* layout_ = nullptr;
    int shownCount_ = -1;
};

// Sets the screen builder of "/updates".
void registerAnimeLogsScreens();
