#pragma once
// The grid card of a title: the poster tile (with the score, episode, suggester and year chips in
// its bottom row, the place number in its top-left corner and the kind ribbon over its top-right
// corner) and the name below it. The card fills the cell its list gives it. A frame in the
// list-status colour rises from the bottom when the title is in a list.
//
// The card takes keyboard focus (not when disabled); index 0 is marked as the first of its row, so
// a left arrow there moves to the side bar. `autofocus` takes focus when the card is first shown,
// only when nothing else has it (a reload does not steal it from the search box).
#include <optional>

#include "anime_description_page/widgets/title_card.h"

// Options of the card, set by the list that shows it.
struct AnimeGridCardOptions {
    int index = 0;
    bool showScore = false;
    bool showEpisodes = false;
    bool showSuggester = false;
    bool isDisabled = false;
    bool autofocus = false;
    bool showYear = false;
    bool showNumber = false;
    bool filled = false;
};

class AnimeGridCard : public TitleCard {
    Q_OBJECT
public:
    static constexpr int kLongNameLength = 26;
    static constexpr qreal kChipGap = 8;
    static constexpr qreal kChipMargin = 8;

    using Options = AnimeGridCardOptions;

    explicit AnimeGridCard(AnimeProviderPtr holder, Options options = {}, QWidget* parent = nullptr);
    // A row's numbered card (number index + 1), and an existing one moved to another index of its
    // row with another holder (null when `widget` is not a card).
    static AnimeGridCard* numbered(AnimeProviderPtr holder, int index);
    static AnimeGridCard* renumber(QWidget* widget, AnimeProviderPtr holder, int index);

    void setOptions(Options options);
    const Options& options() const { return options_; }

    // A name longer than 26 UTF-16 units is long.
    static bool isLongName(const QString& name) { return name.size() > kLongNameLength; }
    // Name size: 22 (18 when long), 4 smaller on small windows.
    static qreal nameSize(bool longName, bool smallWindow) { return (longName ? 18 : 22) - (smallWindow ? 4 : 0); }
    static int nameMaxLines(bool longName) { return longName ? 6 : 4; }
    static qreal nameBoxHeight(bool smallWindow) { return smallWindow ? 56 : 72; }
    static qreal nameLineHeight(qreal fontSize, bool smallWindow) { return fontSize * (smallWindow ? 1.3 : 1.2); }
    // The lines the name may take: 4 (6 when long), but never a line the name box cannot show
    // whole, so the ellipsis ends the last visible line instead of a half-cut one.
    static int nameLineLimit(bool longName, bool smallWindow);
    static qreal badgeSize(bool smallWindow) { return smallWindow ? 48 : 56; }

    // The chips of the bottom row, in order ("score", "episodes", "suggester", "year").
    QStringList chips() const;
    QStringList nameLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void layoutParts() override;
    void paintOverlay(QPainter& p) override;
    bool tappable() const override { return !options_.isDisabled; }
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QRectF posterArea() const;
    Options options_;
    bool autofocusDone_ = false;
};
