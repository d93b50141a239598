#pragma once
// The player block of the title page on windows that are not small: a header with the current dub
// (or trailer) and an episode switcher, and below it the 16:9 player area with the dub and trailer
// lists sliding in over it. In its full-window form it fills the whole page while the web player is
// in its full-window mode.
//
// The first frame of a section picks the dub (the preferred one) or, for a title without studios,
// the first trailer, and starts it. The header's name and chevron open the dub or trailer list; the
// episode switcher (previous, dropdown, next) shows while the dub has episodes. The player area is
// wrapped in the desktop keyboard listener (F: full screen; in the full-window form Esc too).
//
// Also here, shared with the full-page player body: the episode dropdown of the header (the current
// episode's row, opening a menu of every episode's row) and the dub, trailer and placeholder glyphs.
#include <QAbstractButton>
#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/widgets/player/player_page_holders.h"

class EpisodeListView;
class QPainter;

// Glyphs of the player's header that the icon registry does not hold, in one colour.
namespace PlayerHeaderGlyphs {
// A microphone: the dub.
void paintDub(QPainter& p, const QRectF& box, const QColor& color);
// A film frame with a play triangle: a trailer.
void paintTrailer(QPainter& p, const QRectF& box, const QColor& color);
// An arrow pointing left (`forward` false) or right.
void paintArrow(QPainter& p, const QRectF& box, const QColor& color, bool forward);
} // namespace PlayerHeaderGlyphs

// The episode dropdown: an outlined box showing the current episode's row in its selected form
// (nothing without a current episode); a click opens a menu with one row per episode of the dub, in
// list order, shifted 16 to the left, at most 500 high, opened at the current episode. Choosing a
// row closes the menu and calls `onSelected` with its index in the list and the episode.
class PlayerEpisodeDropdown : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr int kMenuMaxHeight = 500;
    static constexpr int kRowShift = -16;
    static constexpr double kBorderWidth = 1.5;
    static constexpr int kArrowSize = 18;
    static constexpr int kArrowRoom = 36;

    PlayerEpisodeDropdown(PlayerPageHolders holders, QWidget* parent = nullptr);
    ~PlayerEpisodeDropdown() override;

    std::function<void(qsizetype index, AnimeEpisodePtr episode)> onSelected;

    // The header's episode changes. A choice: remember the current episode, `setEpisode` with the
    // chosen episode's position in the list (-1 when it is not in it), `newEpisodeNotifier` with
    // the remembered one, close the dub list and unlock. A move by one: remember, move, and
    // `newEpisodeNotifier` unless the dubs state refused the move (its 250 ms limit).
    static void chooseEpisode(const PlayerPageHolders& holders, const AnimeEpisodePtr& episode);
    static void moveEpisode(const PlayerPageHolders& holders, bool forward);

    void openMenu();
    void closeMenu();
    // The open menu's list (null while closed).
    EpisodeListView* menuList() const;
    bool isMenuOpen() const;

    static constexpr int kSizeHintWidth = 210;
    QSize sizeHint() const override { return {kSizeHintWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    PlayerPageHolders holders_;
    QPointer<QFrame> menu_;
    EpisodeListView* list_ = nullptr;
};

class DesktopPlayerKeyboardListener;
class EpisodePreviewImage;
class PlayerArrowButton;
class PlayerDubsList;
class PlayerSectionTrailersList;
class QHBoxLayout;
class QStackedLayout;
class KitAnimationController;
class QVariantAnimation;
class VideoPlayerWidget;

// The header's name button: one line, sized between 12 and 22 to fit, cut with an ellipsis when
// even 12 does not fit; 48 high with rounded corners and 8 of space on each side.
class PlayerNameButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr int kPadding = 8;
    static constexpr double kMaxPx = 22;
    static constexpr double kMinPx = 12;

    explicit PlayerNameButton(QWidget* parent = nullptr);

    // The size and (possibly cut) text for `text` in `width` pixels of text room.
    struct Fit {
        double pixelSize = kMaxPx;
        QString shown;
    };
    static Fit fit(const QString& text, double width);
    Fit currentFit() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The chevron beside the name: turns by half a turn while its list is open.
class PlayerChevronButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 48;
    static constexpr int kIconSize = 24;
    static constexpr int kTurnMs = 200;
    static constexpr double kHalfTurn = 180.0;

    explicit PlayerChevronButton(QWidget* parent = nullptr);
    void setTurned(bool turned);
    bool isTurned() const { return turned_; }
    // The caret's turn now, in degrees (0 pointing down, 180 pointing up).
    double angle() const;
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool turned_ = false;
    // Turns over kTurnMs on the frame clock; at once while the button cannot be seen.
    KitAnimationController* turn_;
};

// The layer over the player content while the dub list or the trailer list is open: it takes
// every pointer event (also away from an embedded web view beneath it) and a tap closes the active
// overlay, the dub list included, or else the trailer list.
class PlayerRegionOverlayDismissLayer : public QWidget {
    Q_OBJECT
public:
    PlayerRegionOverlayDismissLayer(QPointer<PlayerInterfaceProvider> ui, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<PlayerInterfaceProvider> ui_;
    bool pressed_ = false;
};

class PlayerSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 64;
    static constexpr int kIconSpace = 12;
    static constexpr int kTrailerIconAfter = 2;
    static constexpr int kHeaderIcon = 24;
    static constexpr int kGroupSpace = 8; // 7.5 rounded to whole pixels
    static constexpr int kDropdownWidth = 210;
    static constexpr int kPlaceholderIcon = 100;
    static constexpr const char* kUnnamedTrailer = "Трейлер";
    static constexpr const char* kProductName = "Velmora";

    enum class Form { empty, dub, trailer, fullWindow };
    enum class Content { placeholder, video, preview };

    PlayerSection(PlayerPageHolders holders, bool fullWindow, QWidget* parent = nullptr);
    ~PlayerSection() override;

    // The product's site name (a build setting: the web host; the product's name when unset).
    static QString siteName();
    static Form formFor(const Anime* anime, bool fullWindow);
    // What the player area shows in the dub or trailer form.
    static Content contentFor(Form form, const DubsProvider& dubs, const VideoPlayerProvider* player, bool floating);
    // The full-screen action: the full-screen page for the in-app types, the web player's
    // full-window mode otherwise.
    static QCoro::Task<void> toggleDesktopFullscreen(PlayerPageHolders holders);
    // After the first frame: the preferred dub (and start), or the first trailer (and start), or
    // nothing when a dub is chosen.
    static QCoro::Task<void> firstFrame(PlayerPageHolders holders);

    bool isFullWindow() const { return fullWindow_; }
    Form form() const { return form_; }
    Content content() const { return content_; }
    QString nameText() const;
    std::optional<QString> previewSource() const;
    QWidget* header() const { return header_; }
    const PlayerPageHolders& holders() const { return holders_; }
    PlayerNameButton* nameButton() const { return name_; }
    PlayerChevronButton* chevron() const { return chevron_; }
    PlayerArrowButton* previousButton() const { return previous_; }
    PlayerArrowButton* nextButton() const { return next_; }
    PlayerEpisodeDropdown* dropdown() const { return dropdown_; }
    QWidget* episodeSwitcher() const { return rightGroup_; }
    QWidget* playerArea() const { return area_; }
    QWidget* placeholderView() const { return placeholder_; }
    VideoPlayerWidget* videoView() const { return video_; }
    PlayerRegionOverlayDismissLayer* dismissLayer() const { return dismiss_; }
    DesktopPlayerKeyboardListener* keyboardListener() const { return listener_; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader();
    void buildArea();
    void refresh();
    void placeArea();
    void ensureVideo(QWidget* parent);

    PlayerPageHolders holders_;
    bool fullWindow_;
    Form form_ = Form::empty;
    Content content_ = Content::placeholder;
    bool firstFrameDone_ = false;

    QWidget* header_ = nullptr;
    QHBoxLayout* headerLayout_ = nullptr;
    QWidget* headerIcon_ = nullptr;
    QWidget* iconGap_ = nullptr;
    PlayerNameButton* name_ = nullptr;
    PlayerChevronButton* chevron_ = nullptr;
    QWidget* rightGroup_ = nullptr;
    PlayerArrowButton* previous_ = nullptr;
    PlayerArrowButton* next_ = nullptr;
    PlayerEpisodeDropdown* dropdown_ = nullptr;

    DesktopPlayerKeyboardListener* listener_ = nullptr;
    QWidget* area_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QWidget* placeholder_ = nullptr;
    EpisodePreviewImage* preview_ = nullptr;
    VideoPlayerWidget* video_ = nullptr;
    PlayerRegionOverlayDismissLayer* dismiss_ = nullptr;
    PlayerDubsList* dubsList_ = nullptr;
    PlayerSectionTrailersList* trailersList_ = nullptr;
};
