#pragma once
// The player's own episode switcher for full screen, where the page's dub and episode controls are
// out of sight: a translucent bar near the top edge with the previous and next buttons and the
// current episode's name in the middle, which opens a scrollable list of the dub's episodes.
//
// Also here: the episode row every episode menu of the player shows (`EpisodeDropdownItem`: the
// progress cell with the reset flow on a long press, the name, the filler tag), the list view that
// paints those rows (only the visible ones), and the transparent layer that closes the full-screen
// episode list on any tap outside it.
//
// Nothing here keeps episode state: the selector flag belongs to the player interface state, the
// episodes to the dubs state. Every widget reads its holders again on each of their notifications.
//
// The private classes of the design keep their names without the leading underscore (reserved in
// C++): FullscreenEpisodesDropdown, FullscreenEpisodeDismissLayer.
#include <QAbstractScrollArea>
#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QFont>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/models/episode_quality.h"
#include "anime_description_page/widgets/player/player_page_holders.h"

class CombinedTapAndLongPressGestureRecognizer;
class QPainter;
class KitAnimationController;
class QVariantAnimation;

// ---- the episode row -----------------------------------------------------------------------------

// One episode as a row: the progress cell (32 × 48), the name, the filler tag and, in compact rows
// (the selected value of a menu), an empty spacer. The row shows the dubs state's own copy of the
// episode (same id) when the list holds one, so its watch status is current.
class EpisodeDropdownItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr int kProgressCellWidth = 32;
    static constexpr int kProgressBarLength = 24;
    static constexpr int kProgressBarThickness = 6;
    static constexpr int kMinStoppedSeconds = 1;
    static constexpr int kFillerTextPx = 12;
    static constexpr double kFillerBorder = 1.4;
    static constexpr int kFillerRadius = 6;
    static constexpr int kCompactSpacer = 8;
    static constexpr int kCompactInkRadius = 10;
    static constexpr const char* kFillerLong = "ФИЛЛЕР";
    static constexpr const char* kFillerShort = "Ф";

    // What a row shows: the episode and how it is drawn.
    struct Look {
        AnimeEpisodePtr episode;
        bool compact = false;
        bool darkBackground = false;
        bool isCurrent = false; // the dubs state's current episode
        bool isFiller = false;
    };

    EpisodeDropdownItem(PlayerPageHolders holders, AnimeEpisodePtr episode, bool compact, bool darkBackground,
                        QWidget* parent = nullptr);
    ~EpisodeDropdownItem() override;

    // The filled share of the progress bar (0..1), or none when the row shows no bar: no watch
    // status or a stopped position under 1 s. Finished counts as 1; otherwise whole stopped
    // seconds over whole length seconds (0 when the length is 0).
    static std::optional<double> progressFraction(const AnimeEpisode& episode);
    // Whether a long press on the progress cell may reset the episode's status.
    static bool canReset(const AnimeEpisode& episode, std::optional<PlayerType> playerType, bool connected,
                         bool serverReachable);
    // The look of `episode` over the page's holders (the dubs state's copy, current flag, filler).
    static Look lookFor(const PlayerPageHolders& holders, const AnimeEpisodePtr& episode, bool compact,
                        bool darkBackground);
    // Paints a row into `rect`.
    static void paintRow(QPainter& p, const QRectF& rect, const Look& look);
    // The name as a row in `rect` draws it: where, in which font (the body size, smaller down to
    // 12 when the name needs it) and the text (cut only when 12 is still too wide).
    struct NameFit {
        QRectF rect;
        QFont font;
        QString text;
    };
    static constexpr double kMinNamePx = 12;
    static NameFit fitName(const QRectF& rect, const Look& look);
    static QRectF fillerTagRect(const QRectF& rect, const Look& look);
    // The progress cell of a row at `rect`.
    static QRectF progressCell(const QRectF& rect) { return QRectF(rect.left(), rect.top(), kProgressCellWidth, rect.height()); }

    // The reset flow of a long press on the progress cell: the reset dialog through the video
    // player state, then `applyResetAnswer` with its map. Does nothing when the reset is not allowed.
    static QCoro::Task<void> resetFlow(PlayerPageHolders holders, AnimeEpisodePtr episode);
    // After the reset dialog: "season" true resets every status of the current dub, otherwise
    // "reset" true resets this episode's status (absent or non-boolean values count as false); in
    // every case the watch history reloads once.
    static QCoro::Task<void> applyResetAnswer(PlayerPageHolders holders, AnimeEpisodePtr episode, QVariantMap answer);
    // Whether the reset of `episode` is allowed now (the connectivity state for local files).
    static bool resetAllowedNow(const PlayerPageHolders& holders, const AnimeEpisode& episode);
    // The watch history's reload (the application's history holder by default; tests replace it).
    static std::function<void()>& reloadHistory();

    AnimeEpisodePtr episode() const { return episode_; }
    Look look() const { return lookFor(holders_, episode_, compact_, dark_); }
    QSize sizeHint() const override;

    // A tap on the row outside a reset gesture (the menus choose the episode with it).
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PlayerPageHolders holders_;
    AnimeEpisodePtr episode_;
    bool compact_;
    bool dark_;
    bool pressed_ = false;
    bool inCell_ = false;
    std::unique_ptr<CombinedTapAndLongPressGestureRecognizer> gesture_;
};

// ---- the list of episode rows ---------------------------------------------------------------------

// A scrollable list of episode rows of 48 pixels over the dubs state's episode list, painted row by
// row (only the visible ones), with padding above the first row and below the last and a 10-pixel
// scroll bar (radius 5) that can be dragged. A tap on a row calls `onChoose` with its index; a long
// press on a row's progress cell starts the reset flow.
class EpisodeListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kScrollBarThickness = 10;

    EpisodeListView(PlayerPageHolders holders, bool darkBackground, int topPadding, int bottomPadding,
                    QWidget* parent = nullptr);
    ~EpisodeListView() override;

    // Index in the dubs state's list and whether it is the current episode.
    std::function<void(qsizetype index, bool isCurrent)> onChoose;
    // Rows are drawn shifted by this many pixels (negative: to the left), as wide as the list.
    void setRowShift(int shift);

    int contentHeight() const;
    qsizetype rowCount() const;
    int scrollOffset() const;
    void setScrollOffset(int offset);
    // The row rectangle of `index` in viewport coordinates.
    QRect rowRect(qsizetype index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateRange();
    qsizetype rowAt(const QPoint& pos) const;

    PlayerPageHolders holders_;
    bool dark_;
    int top_;
    int bottom_;
    int shift_ = 0;
    qsizetype pressedRow_ = -1;
    bool pressedInCell_ = false;
    std::unique_ptr<CombinedTapAndLongPressGestureRecognizer> gesture_;
};

// ---- the full-screen list ----------------------------------------------------------------------

// The episode list under the full-screen bar: shrink-wrapped to its rows up to 220 pixels, 4 of
// padding above the first row and 8 below the last, opening at the current episode.
class FullscreenEpisodesDropdown : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 220;
    static constexpr int kRowHeight = EpisodeDropdownItem::kHeight;
    static constexpr int kTopPadding = 4;
    static constexpr int kBottomPadding = 8;
    static constexpr int kCentreLift = 86; // lifts the current row to the middle of the list
    static constexpr int kRowWidth = 160;

    // The scroll offset the list opens at: with `currentIndex` i and `count` n, 0 when i < 1, else
    // i × 48 − 86 + 4 clamped to [0, max(0, n × 48 + 4 + 8 − 220)].
    static int initialOffset(qsizetype currentIndex, qsizetype count);

    FullscreenEpisodesDropdown(PlayerPageHolders holders, QWidget* parent = nullptr);

    // Height of the list's content up to the maximum.
    int preferredHeight() const;
    // Scrolls to the offset the list opens at (the list opens anew each time).
    void resetToCurrent();
    EpisodeListView* list() const { return list_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onDubsChanged();
    void choose(qsizetype index, bool isCurrent);

    PlayerPageHolders holders_;
    EpisodeListView* list_;
    qint64 currentId_ = -1;
};

// ---- the bar ------------------------------------------------------------------------------------

// The bar: shown only in full screen on windows wider than 500 pixels. It places itself inside its
// parent (the player's overlay stack) at the documented distances from the edges and grows
// downwards while its list is open. The live form fades with the controls (250 ms); the placeholder
// form (over the broken-episode view, the preloader and the loader) stays visible.
class FullScreenEpisodeSwitcher : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWindowWidth = 500; // shown only on wider windows
    static constexpr int kLeftWide = 296;
    static constexpr int kRightWide = 244;
    static constexpr int kTopWide = 16;
    static constexpr int kLeftSmall = 200;
    static constexpr int kRightSmall = 148;
    static constexpr int kTopSmall = 8;
    static constexpr int kBarHeightWide = 48;
    static constexpr int kBarHeightSmall = 32;
    static constexpr int kRadius = 10;
    static constexpr int kTintAlpha = 77; // near-black at 30 %
    static constexpr int kFadeMs = 250;
    static constexpr int kListAnimationMs = 220;
    static constexpr int kFullLabelMinWidth = 190;
    static constexpr int kSpacerWidth = 10;
    static constexpr int kIconSize = 20;
    static constexpr const char* kFilm = "Фильм";
    static constexpr const char* kMovieKind = "movie";

    // What the centre label shows.
    struct CentreLabel {
        enum class Kind { spacer, trailer, film, name, number
};
        Kind kind = Kind::spacer;
        QString text;
        bool operator==(const CentreLabel&) const = default;
    };
    // The centre label over `width` pixels for the dubs state's current episode or trailer.
    static CentreLabel centreLabel(const AnimeEpisodePtr& current, const std::optional<AnimeTrailer>& trailer,
                                   const QList<AnimeEpisodePtr>& episodes, const Anime* anime, double width);
    // Whether the bar is shown for a player in full screen or not, in a window `windowWidth` wide.
    static bool isShown(bool isFullscreen, int windowWidth) { return isFullscreen && windowWidth > kMinWindowWidth; }

    FullScreenEpisodeSwitcher(PlayerPageHolders holders, bool isPlaceholder = false, QWidget* parent = nullptr);

    bool isPlaceholder() const { return isPlaceholder_; }
    // The bar's current opacity (0..1; it fades towards the target).
    double barOpacity() const;
    bool listMayOpen() const;
    // Geometry of the parts, in this widget's coordinates.
    QRect previousRect() const;
    QRect nextRect() const;
    QRect labelRect() const;
    CentreLabel currentLabel() const;
    FullscreenEpisodesDropdown* dropdown() const { return dropdown_; }

    // The actions (each runs only while the controls are shown; otherwise the controls appear).
    void tapPrevious();
    void tapNext();
    void tapLabel();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void place();
    bool isWide() const;
    int barHeight() const;
    bool controlsShown() const;
    void move(bool forward);

    PlayerPageHolders holders_;
    bool isPlaceholder_;
    FullscreenEpisodesDropdown* dropdown_;
    QVariantAnimation* fade_;
    // The list's height now; it grows and shrinks on the frame clock.
    KitAnimationController* grow_;
    double fadeTarget_ = -1;
    std::optional<bool> appliedShown_;
    int listTarget_ = 0;
    bool pressed_ = false;
    QPointer<QWidget> watchedWindow_;
};

// ---- the dismiss layer --------------------------------------------------------------------------

// A transparent layer over the whole player (it fills its parent) that takes every tap, also over
// embedded web content, and closes the full-screen episode selector. The player view adds it while
// the selector is open.
class FullscreenEpisodeDismissLayer : public QWidget {
    Q_OBJECT
public:
    FullscreenEpisodeDismissLayer(QPointer<PlayerInterfaceProvider> ui, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<PlayerInterfaceProvider> ui_;
    bool pressed_ = false;
};
