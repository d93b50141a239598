#pragma once
// The favourites screen ("/favorites"): the titles the signed-in user follows, from the app-wide
// favourites holder. Every opening loads the list (the cached titles first, then the first page).
//
// What the user sees: the app bar with the back control and "Отслеживаю"; below it the skeleton
// while a load runs with an empty list, "Ничего не найдено" when nothing is followed (or nobody is
// signed in), otherwise the grid or list of title cards in their swipe items; list rows offer the
// unfollow action while the title is followed. Pull to refresh loads the list again.
#include <QPointer>
#include <QWidget>

class FavoritesProvider;
class QStackedWidget;
class ResponsiveAnimeListLayout;
class ResponsiveAnimeListPlaceHolder;
class AppAppBar;

class FavoriteListPage : public QWidget {
    Q_OBJECT
public:
    explicit FavoriteListPage(FavoritesProvider* holder = nullptr, QWidget* parent = nullptr);
    ~FavoriteListPage() override;

    FavoritesProvider* holder() const;
    QWidget* currentBody() const;
    ResponsiveAnimeListPlaceHolder* placeholder() const { return placeholder_; }
    QWidget* nothingFound() const { return nothingFound_; }
    ResponsiveAnimeListLayout* listLayout() const { return layout_; }
    AppAppBar* appBar() const { return appBar_; }

private:
    void refresh();
    QWidget* gridCard(int index);
    QWidget* listCard(int index);
    bool rebind(QWidget* card, int index);

    QPointer<FavoritesProvider> holder_;
    AppAppBar* appBar_ = nullptr;
    QStackedWidget* body_ = nullptr;
    ResponsiveAnimeListPlaceHolder* placeholder_ = nullptr;
    QWidget* nothingFound_ = nullptr;
    ResponsiveAnimeListLayout* layout_ = nullptr;
    int shownCount_ = -1;
};

// Sets the screen builder of "/favorites".
void registerFavoriteScreens();
