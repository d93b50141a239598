#pragma once
// The home screen ("/home", and "/" through the shells' home tab). Top to bottom: the small-screen
// app bar, one banner slot, the season row, the continue-watching row, the followed titles
// ("Отслеживаю", only while they load or exist), "Обсуждаемые" (no see-all) and "Анонсы", over the
// season backdrop on medium and large windows; pull to refresh reloads everything.
//
// The banner slot shows at most one banner, the first that applies: no network connection, server
// not reachable, a newer desktop version (the update card), then the rating prompt's chosen
// banner. The list is centred and at most 1500 wide, inset by 48 (medium) or 80 (large) at the
// sides and 48 / 64 at the top. Everything follows the holders in place: rows re-point their
// cards, scroll offsets and running animations are kept.
#include <QPointer>
#include <QWidget>

class ContentRow;
class DefaultReloadIndicator;
class LastWatchedRow;
class QVBoxLayout;
class SeasonHomeBackground;
class SeasonsRow;
class SmoothScrollArea;
class SmoothScrollController;

class HomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxListWidth = 1500;
    static constexpr int kMediumInset = 48;
    static constexpr int kLargeInset = 80;
    static constexpr int kMediumTopInset = 48;
    static constexpr int kLargeTopInset = 64;
    static constexpr int kBottomGap = 100;
    static constexpr int kRefreshEdgeOffset = 100;

    enum class Banner { None, NoInternet, ServerNotReachable, Update, AskRating, AskTelegram, RelevantAds };

    explicit HomePage(QWidget* parent = nullptr);
    ~HomePage() override;

    // The banner the slot shows for the holders' present state.
    static Banner chooseBanner();
    static Banner chooseBanner(bool connected, bool serverReachable, bool updateAvailable, bool rating, bool telegram,
                               bool relevantAds);
    Banner shownBanner() const { return shownBanner_; }
    QWidget* bannerWidget() const { return banner_; }

    SeasonsRow* seasonRow() const { return seasonRow_; }
    LastWatchedRow* continueRow() const { return continueRow_; }
    ContentRow* favoritesRow() const { return favoritesRow_; }
    ContentRow* mostCommentedRow() const { return mostCommentedRow_; }
    ContentRow* anonsRow() const { return anonsRow_; }
    SeasonHomeBackground* backdrop() const { return backdrop_; }
    SmoothScrollArea* list() const { return list_; }
    QWidget* smallAppBar() const { return smallAppBar_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshRows();
    void refreshBanner();
    void applySizeClass();

    SmoothScrollController* controller_ = nullptr;
    SmoothScrollArea* list_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    QWidget* bannerSlot_ = nullptr;
    QWidget* banner_ = nullptr;
    Banner shownBanner_ = Banner::None;
    QWidget* smallAppBar_ = nullptr;
    SeasonsRow* seasonRow_ = nullptr;
    LastWatchedRow* continueRow_ = nullptr;
    ContentRow* favoritesRow_ = nullptr;
    ContentRow* mostCommentedRow_ = nullptr;
    ContentRow* anonsRow_ = nullptr;
    SeasonHomeBackground* backdrop_ = nullptr;
    QWidget* body_ = nullptr;
    int sizeClass_ = -1;
};

// Sets the screen builders of the home screen.
void registerHomeScreens();
