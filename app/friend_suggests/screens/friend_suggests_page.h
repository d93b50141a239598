#pragma once
// "Советы друзей" ("/friendSuggests"): the titles friends suggested to the signed-in user, as the
// catalogue's grid or list (the app-wide layout choice), each settled straight from its card:
// rating as completed, planning or banning (the swipe actions), or "SKIP" on list rows; a settled
// title leaves the screen. While the list loads (the opening, a pull to refresh) the catalogue's
// loading placeholder shows. Grid cards carry the suggester's name chip and the corner number
// (and the score badge on windows that are not small); list rows the suggester's name. No separate
// empty state. The screen owns its holder: every opening reads the suggestions anew.
#include <QWidget>

class AppAppBar;
class FriendSuggestsProvider;
class QStackedWidget;
class ResponsiveAnimeListLayout;
class ResponsiveAnimeListPlaceHolder;

class FriendSuggestsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListRowHeight = 170;

    explicit FriendSuggestsPage(QWidget* parent = nullptr);
    ~FriendSuggestsPage() override;

    FriendSuggestsProvider* holder() const { return holder_; }
    ResponsiveAnimeListLayout* layout() const { return layout_; }
    bool showsPlaceholder() const;

private:
    void refresh();
    QWidget* gridCard(int index);
    QWidget* listCard(int index);
    FriendSuggestsProvider* holder_;
    AppAppBar* appBar_ = nullptr;
    QStackedWidget* body_ = nullptr;
    ResponsiveAnimeListPlaceHolder* placeholder_ = nullptr;
    ResponsiveAnimeListLayout* layout_ = nullptr;
    int shownCount_ = -1;
    bool wasLoading_ = false;
};
