#pragma once
// The body of a page that shows one list of titles (a season, a user-list tab, a calendar day): the
// sliding skeleton while the list loads, "Ничего не найдено" when it holds no titles, otherwise the
// grid or list of title cards, each in a scope with its title's holder.
//
// The owner calls refresh() when its holder notifies; the body reads the titles and the loading flag
// through the accessors it was given. Grid cells are grid cards with score, number and fill; rows
// are list cards with episodes. With swipe actions on, cells sit in the grid swipe item and rows in
// the status swipe item (with the given options); built cards are re-pointed as the list scrolls.
#include <QList>
#include <QWidget>
#include <functional>

#include "anime_description_page/models/anime.h"
#include "anime_list_page/widgets/anime_status_slidable.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "components/default_reload_indicator.h"

class QStackedWidget;
class ScrollController;

class TitleListBody : public QWidget {
    Q_OBJECT
public:
    struct Source {
        // The titles shown now (null: none).
        std::function<const QList<AnimeProviderPtr>*()> titles;
        std::function<bool()> isLoading;
        ScrollController* scroll = nullptr;
        DefaultReloadIndicator::RefreshOperation refresh;
    };
    struct Cards {
        bool swipe = true;
        AnimeStatusSlidable::Options rowSwipe;
        // What covers the top of the list (the app bar the body extends behind).
        double safeTop = 0;
        // Skeleton cards shown while the list loads.
        int placeholderItems = ResponsiveAnimeListPlaceHolder::kItems;
    };

    TitleListBody(Source source, Cards cards, QWidget* parent = nullptr);

    // Shows the part that fits the holder's state now.
    void refresh();
    void setSafeTop(double safeTop);

    QWidget* currentBody() const;
    ResponsiveAnimeListPlaceHolder* placeholder() const { return placeholder_; }
    QWidget* nothingFound() const { return nothingFound_; }
    ResponsiveAnimeListLayout* listLayout() const { return layout_; }

private:
    int count() const;
    AnimeProviderPtr holderAt(int index) const;
    void applyOptions();
    QWidget* gridCard(int index);
    QWidget* listCard(int index);
    bool rebind(QWidget* card, int index);

    Source source_;
    Cards cards_;
    QStackedWidget* body_ = nullptr;
    ResponsiveAnimeListPlaceHolder* placeholder_ = nullptr;
    QWidget* nothingFound_ = nullptr;
    ResponsiveAnimeListLayout* layout_ = nullptr;
    int shownCount_ = -1;
};
