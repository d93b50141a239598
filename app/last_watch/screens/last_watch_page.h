#pragma once
// The full watch history ("/lastWatch"): the app bar "Смотрю" over, in this order, the sign-in
// banner "История просмотра доступна после регистрации" for a guest (or while a sign-out runs),
// the list skeleton while the history loads, "Ничего не найдено" for an empty history, otherwise
// every entry: list cards with a play button and progress on small windows (each can be swiped
// aside: "HIDE" removes the entry and reloads), poster cards elsewhere. The list pages through the
// history with the holder's paging and scroll controller; pull to refresh loads it again. Each
// opening of the page starts a full load for a signed-in user.
#include <QPointer>
#include <QWidget>

#include "anime_description_page/models/last_watched_anime.h"
#include "anime_description_page/widgets/title_card.h"

class AppAppBar;
class LastWatchedProvider;
class QStackedWidget;
class ResponsiveAnimeListLayout;
class ResponsiveAnimeListPlaceHolder;

// One entry on small windows: the poster (108 × 138, numbered), the name, and a box with the play
// button (continue the last watched episode) beside "<n> Серия" and the watched fraction.
class LastWatchListCard : public TitleCard {
    Q_OBJECT
public:
    static constexpr int kHeight = 138;
    static constexpr int kPosterWidth = 108;
    LastWatchListCard(int index, std::shared_ptr<LastWatchedAnime> entry, QWidget* parent = nullptr);
    void setEntry(int index, std::shared_ptr<LastWatchedAnime> entry);
    const std::shared_ptr<LastWatchedAnime>& entry() const { return entry_; }
    QWidget* playButton() const { return play_; }
    QSize sizeHint() const override { return {400, kHeight}; }
    // Name size: 20 below 50 characters, 18 below 62, else 16.
    static qreal nameSize(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void layoutParts() override;
    void paintOverlay(QPainter& p) override;

private:
    void rebuildTexts();
    int index_ = 0;
    std::shared_ptr<LastWatchedAnime> entry_;
    QWidget* play_ = nullptr;
    class QLabel* name_ = nullptr;
    class QLabel* episode_ = nullptr;
    class WatchedProgressBar* progress_ = nullptr;
    QWidget* box_ = nullptr;
};

class LastWatchPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListRowHeight = 170;
    static constexpr int kBottomGap = 56;

    explicit LastWatchPage(LastWatchedProvider* holder = nullptr, QWidget* parent = nullptr);
    ~LastWatchPage() override;

    QWidget* currentBody() const;
    QWidget* guestBanner() const { return guest_; }
    QWidget* nothingFound() const { return nothingFound_; }
    ResponsiveAnimeListPlaceHolder* placeholder() const { return placeholder_; }
    ResponsiveAnimeListLayout* listLayout() const { return layout_; }

private:
    void refresh();
    QWidget* gridCard(int index);
    QWidget* listCard(int index);
    bool rebind(QWidget* card, int index);

    QPointer<LastWatchedProvider> holder_;
    AppAppBar* appBar_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* guest_ = nullptr;
    ResponsiveAnimeListPlaceHolder* placeholder_ = nullptr;
    QWidget* nothingFound_ = nullptr;
    ResponsiveAnimeListLayout* layout_ = nullptr;
    int shownCount_ = -1;
};

// Sets the screen builder of "/lastWatch".
void registerLastWatchScreens();
