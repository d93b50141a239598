#pragma once
// The page of one title ("/anime/<id>"). It owns everything that lives as long as one opened
// title: the player-interface, dubs, video player and comments holders (made at start-up in that
// order), the title holder (a card's holder when one was handed over; never disposed here) and the
// cast holder (made at first build). It shows the loading page, the not-found page or the loaded
// page, and ties the page to the desktop: media key, mini player, full screen, presence, the F5
// comments refresh and the in-app picture-in-picture overlay.
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/title_page_hosts.h"

class CastProvider;
class DubsTab;
class LastWatchedAnime;
class NavRoute;
class ResponsiveDescriptionLayout;
class ScrollOffsetHold;
class StatusDialFlag;
class TabController;
class SmoothAutoScrollController;
class QStackedWidget;
struct ScreenSpec;

class AnimeDescriptionPage : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kF5ThrottleMs = 5000;
    static constexpr int kPipMargin = 120;
    static constexpr int kCommentsTabMs = 300;
    // Over-scroll past the end that shows the description text.
    static constexpr double kRevealOverscroll = 100;
    // The part of the viewport's bottom a revealed comment keeps clear of.
    static constexpr double kScrollBottomBoundary = 10;
    static constexpr const char* kNotFoundText = "Аниме не найдено";

    struct Inputs {
        qint64 animeId = 0;
        std::optional<qint64> commentId;
        std::optional<qint64> replyId;
        std::shared_ptr<LastWatchedAnime> lastWatched;
        AnimeProviderPtr holder;
    };
    explicit AnimeDescriptionPage(Inputs inputs, QWidget* parent = nullptr);
    ~AnimeDescriptionPage() override;

    enum class Content { placeholder, notFound, loaded, miniPlayer };
    Content content() const { return content_; }
    QString applicationTitle() const;

    AnimeProviderPtr holder() const { return holder_; }
    DubsProvider* dubs() const { return dubs_; }
    PlayerInterfaceProvider* playerInterface() const { return playerInterface_; }
    TitleVideoPlayer* player() const { return player_; }
    TitleComments* comments() const { return comments_; }
    TabController* tabs() const { return tabs_; }
    SmoothAutoScrollController* scrollController() const { return scroll_; }
    StatusDialFlag* statusDial() const { return dial_; }
    ResponsiveDescriptionLayout* descriptionLayout() const { return layout_; }
    QWidget* currentContent() const { return current_; }
    DubsTab* dubsTab() const { return dubsTab_; }
    QWidget* playerSection() const { return playerSection_; }

    // The media key's play/pause request.
    void handleDesktopPlayPauseRequest();
    // F5: whether the key was handled.
    bool handleCommentsRefreshKey(int key, bool keyDown);
    // The inline picture-in-picture rule (medium and large windows).
    void handleInlinePlayerPip();
    // A back request: runs the player tab's back sequence; true when the page may close. Back
    // requests reach it through the pop scope the page registers on its route (the mouse Back
    // button, an edge swipe, the back controls, Escape all go through the navigator's maybePop).
    bool handleBack();
    // Whether a back request may close the page now (asked before the back sequence runs).
    bool backMayClose() const;
    // Injected monotonic clock for the F5 throttle (tests); milliseconds.
    void setMonotonicClock(std::function<qint64()> now) { now_ = std::move(now); }

signals:
    void contentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void registerPopScope();
    void syncFullWindow();
    void firstFrame();
    void secondFrame();
    void rebuild();
    // The application title on the page and, while the page is shown, on its window (a page shown
    // above it, the profile for one, may have put its own there).
    void applyApplicationTitle();
    QWidget* buildLoaded();
    void onTabChanged();
    void syncDesktopMediaControls();
    void syncDiscordActivity();
    bool isInAppPlayer() const;
    bool isPlayerSectionVisible() const;
    void openPip();
    TitlePageContext context() const;
    QCoro::Task<void> loadDescription();
    int sizeClass() const;

    Inputs inputs_;
    AnimeProviderPtr holder_;
    QPointer<PlayerInterfaceProvider> playerInterface_;
    QPointer<DubsProvider> dubs_;
    QPointer<TitleVideoPlayer> player_;
    QPointer<TitleComments> comments_;
    CastProvider* cast_ = nullptr;
    TabController* tabs_ = nullptr;
    SmoothAutoScrollController* scroll_ = nullptr;
    StatusDialFlag* dial_ = nullptr;
    TitleDesktopHooks* desktop_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* current_ = nullptr;
    ResponsiveDescriptionLayout* layout_ = nullptr;
    DubsTab* dubsTab_ = nullptr;
    QPointer<QWidget> playerSection_;
    QPointer<QWidget> fullWindow_;
    // The description's offset while the full-window player covers it (and the window is full screen).
    ScrollOffsetHold* scrollHold_ = nullptr;
    Content content_ = Content::placeholder;
    int builtSizeClass_ = -1;
    int mediaSession_ = 0;
    bool mediaArmed_ = false;
    std::optional<qint64> lastF5_;
    std::function<qint64()> now_;
    QElapsedTimer monotonic_;
    bool pipOpenedHere_ = false;
    QPointer<NavRoute> popRoute_;
    int popScopeId_ = 0;
    AliveFlag alive_;
};

// Sets the screen builder of the title page and the suggest dialog opener.
void registerTitleScreens();
