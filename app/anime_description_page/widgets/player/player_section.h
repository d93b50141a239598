#pragma once
// The player block of the title page on windows that are not small: a header with the current dub
// (or trailer) and an episode switcher, and below it the 16:9 player area with the dub and trailer
// lists sliding in over it. In its full-window form it fills the whole page while the web player is
// in its full-window mode.
//
// Also here, shared with the full-page player body: the episode dropdown of the header (the current
// episode's row, opening a menu of every episode's row) and the dub, trailer and placeholder glyphs.
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>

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

    QSize sizeHint() const override { return {210, kHeight}; }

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
