#pragma once
// The whole page given to the player on small windows (the title page's player tab) and on the
// offline player page: an app bar with the title's name and a back button, the current dub or
// trailer, the 16:9 player and an episode row (previous, episode dropdown, next and an optional
// extra button). With a trailer chosen the episode row gives way to empty space.
//
// The player area shows the video view while the dubs state has a current episode or trailer or is
// loading; a black box while the title has episodes or trailers but none is chosen, or while the
// dubs state is still initialising; and "Эпизоды отсутствуют" with a retry icon once it has been
// initialised and the title really has no episodes. The video view is created once and kept.
//
// Behind everything the title's picture fades into the page colour towards its bottom edge, and
// the page colour fills the rest (StaticBackgroundOverlay).
//
// A tap on the page outside its controls closes the open overlay of the player (the dub list
// included).
#include <QAbstractButton>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>

#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/widgets/player/player_page_holders.h"
#include "components/icons/app_icons.h"

class AppBackButton;
class Anime;
class KitButton;
class PlayerEpisodeDropdown;
class QHBoxLayout;
class QStackedLayout;
class QVariantAnimation;
class VideoPlayerWidget;

// A previous or next button: an arrow in the theme's text colour, at 25 % while disabled.
class PlayerArrowButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 48;
    static constexpr int kIconSize = 24;
    static constexpr double kDisabledAlpha = 0.25;

    PlayerArrowButton(bool forward, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool forward_;
};

// The body's parameters: the title page's player tab passes `isPlayerTab` true, the offline player
// page false with its own back action and an extra button that opens the title's page.
struct MobilePlayerBodyOptions {
    bool isPlayerTab = true;
    std::function<void()> onBack;   // absent: stop the players, clear the dub, unlock
    std::function<void()> onAction; // the extra button of the episode row, shown only when set
    AppIconData actionIcon = AppIcons::openArrow();
    QString actionTooltip;
};

class MobilePlayerBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSourcePadding = 16;
    static constexpr int kDubIconBox = 30;
    static constexpr int kFolderIcon = 32;
    static constexpr int kFolderDubIcon = 16;
    static constexpr int kFolderDubLeft = 8;
    static constexpr int kFolderDubTop = 9;
    static constexpr int kSourceGap = 5;
    static constexpr int kEmptyNameHeight = 18;
    static constexpr int kNameFadeMs = 400;
    static constexpr int kEpisodeRowTop = 24;
    static constexpr int kEpisodeRowSide = 12;
    static constexpr int kNarrowWidth = 390; // below: no left space, no space before the extra button
    static constexpr int kActionGap = 16;
    static constexpr int kActionAfter = 4;
    static constexpr int kActionPadding = 14;
    static constexpr int kTrailerSpace = 76;
    static constexpr int kRetryIcon = 80;
    static constexpr double kRetryAlpha = 0.7;
    static constexpr int kNoEpisodesTextOffset = 70;
    static constexpr int kErrorTextOffset = 100;
    static constexpr int kErrorTextPx = 12;
    static constexpr int kTitleSide = 56;
    static constexpr int kTitleTop = 8;
    static constexpr int kTitleBottom = 6;
    static constexpr double kTitleMinPx = 14;
    static constexpr double kTitleMaxPx = 24;
    static constexpr double kTitleLineHeight = 1.3;
    static constexpr const char* kNoEpisodes = "Эпизоды отсутствуют";
    static constexpr const char* kHeroTag = "video-player-hero";

    using Options = MobilePlayerBodyOptions;

    // Where the player goes on a page: a 16:9 box the page's width with the column centred on the
    // page when that leaves the app bar clear; otherwise the column starts under the app bar and
    // the box is as large as the height left beside the source and episode rows allows.
    struct PlayerBox {
        QSize size;
        bool columnTop = false;
    };
    static PlayerBox playerBoxFor(QSize page, int barHeight, int rowsHeight);

    enum class PlayerContent { video, black, noEpisodes };
    // What the player area shows for the dubs state and the title.
    static PlayerContent playerContentFor(const DubsProvider& dubs, const Anime* anime);

    MobilePlayerBody(PlayerPageHolders holders, MobilePlayerBodyOptions options = {}, QWidget* parent = nullptr);
    ~MobilePlayerBody() override;

    PlayerContent playerContent() const { return content_; }
    // The name of the source row: the dub's studio name, else the trailer's name, else empty.
    QString sourceName() const { return name_; }
    bool showsEpisodeRow() const;
    QWidget* episodeRow() const { return episodeRow_; }
    PlayerArrowButton* previousButton() const { return previous_; }
    PlayerArrowButton* nextButton() const { return next_; }
    PlayerEpisodeDropdown* dropdown() const { return dropdown_; }
    KitButton* actionButton() const { return action_; }
    AppBackButton* backButton() const { return back_; }
    QWidget* playerArea() const { return playerArea_; }
    QWidget* noEpisodesView() const { return noEpisodes_; }
    VideoPlayerWidget* videoView() const { return video_; }
    QString titleText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();
    void relayout();
    void goBack();
    void moveEpisode(bool forward);
    void chooseEpisode(qsizetype index, AnimeEpisodePtr episode);
    void retry();

    PlayerPageHolders holders_;
    Options options_;
    PlayerContent content_ = PlayerContent::black;
    QString name_;
    bool pressed_ = false;

    QWidget* appBar_ = nullptr;
    AppBackButton* back_ = nullptr;
    QWidget* title_ = nullptr;
    QWidget* overlay_ = nullptr;
    QWidget* column_ = nullptr;
    QWidget* sourceRow_ = nullptr;
    QWidget* sourceIcon_ = nullptr;
    QWidget* sourceName_ = nullptr;
    QWidget* playerArea_ = nullptr;
    QStackedLayout* playerStack_ = nullptr;
    QWidget* black_ = nullptr;
    QWidget* noEpisodes_ = nullptr;
    VideoPlayerWidget* video_ = nullptr;
    QWidget* episodeRow_ = nullptr;
    QHBoxLayout* episodeLayout_ = nullptr;
    QWidget* trailerSpace_ = nullptr;
    PlayerArrowButton* previous_ = nullptr;
    PlayerArrowButton* next_ = nullptr;
    PlayerEpisodeDropdown* dropdown_ = nullptr;
    KitButton* action_ = nullptr;
    QWidget* actionGap_ = nullptr;
};
