#pragma once
// The wide list card of a title: the poster on the left (108 × 138), the name, score, optional
// season line, friend line and a bottom row of kind box, episode counter and suggester name on the
// right, inside a 2-pixel frame that starts in the list-status colour when the title is in a list.
// 142 high in all (a 170 row with the list's insets of 14). Everything shown is read from the title
// holder; the card repaints when the holder notifies.
//
// Tap: on small windows the whole card opens the title (also when disabled); on wider windows a
// disabled card does not react.
#include <optional>

#include "anime_description_page/widgets/title_card.h"

// Options of the card, set by the list that shows it.
struct AnimeListCardOptions {
    std::optional<int> index;
    bool showEpisodes = false;
    bool showSuggester = false;
    bool showSeason = false;
    bool isDisabled = false;
};

class AnimeListCard : public TitleCard {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 142;
    static constexpr qreal kFrame = 2;
    static constexpr qreal kPosterWidth = 108;
    static constexpr qreal kPosterHeight = 138;
    static constexpr qreal kStatusGradientEnd = 0.27;
    static constexpr int kNameMaxLines = 3;
    static constexpr qreal kNameMinSize = 12;
    static constexpr qreal kNameLineHeight = 1.05;

    using Options = AnimeListCardOptions;

    explicit AnimeListCard(AnimeProviderPtr holder, Options options = {}, QWidget* parent = nullptr);

    void setOptions(Options options);
    const Options& options() const { return options_; }

    // The name's largest size by its length in UTF-16 units: up to 24 → 20, 25..30 → 18, else 16.
    static qreal nameStartSize(int length);
    // "Зима", "Весна", "Лето", "Осень" by release month.
    static QString seasonName(int month);
    // The season line ("Осень 2023"), empty without a release date.
    static QString seasonLine(const Anime& anime);

    // What the card shows now (for tests): name lines, and whether each optional part is there.
    QStringList nameLines() const;
    bool showsEpisodeCounter() const;
    bool showsFriendLine() const;
    bool showsMark() const;

    QSize sizeHint() const override { return {400, int(kHeight)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void layoutParts() override;
    void paintOverlay(QPainter& p) override;
    bool tappable() const override;

private:
    QRectF textColumn() const;
    Options options_;
};
