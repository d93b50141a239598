/*
 * Paints a title as a fixed-height row, with the poster on the left and a text column on the
 * right. paintEvent() draws the background, status border, hover and focus; paintOverlay() draws
 * the marks over the poster and all the text. In the column, name, score and season flow down from
 * the top, while the kind row and the friend line are anchored to the bottom. The shows...()
 * methods decide which parts appear and also guard the optional values that paintOverlay()
 * dereferences.
 */
#include "anime_description_page/widgets/anime_list_card.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "anime_description_page/widgets/anime_poster.h"
#include "components/card_parts.h"
#include "components/fitted_text.h"
#include "friends/widgets/suggester_name.h"
#include "utils/my_theme.h"
#include "utils/user_anime_state.h"

namespace anime_list_card_detail {

constexpr qint64 kMovieKindId = 2;
constexpr qreal kTextLeft = 20;
constexpr qreal kTextInset = 8;
constexpr qreal kScoreSize = 16;
constexpr qreal kBottomGap = 12;
// Alpha is the top byte, so the colour must be read with fromRgba(), which keeps it.
constexpr QRgb kScoreColor = 0xFFFF9800;

// Sets only the starting size; fitting may shrink the name down to kNameMinSize.
ThemeTextStyle nameStyle(const Anime& anime)
{
    ThemeTextStyle style = MyTheme::current().titleTextStyle;
    style.family = QStringLiteral("Nunito");
    style.weight = 600;
    style.size = AnimeListCard::nameStartSize(int(anime.getName().size()));
    return style;
}

QFont rubik(qreal size, int weight = 400)
{
    QFont font(QStringLiteral("Rubik"));
    // setPixelSize() takes whole pixels, so fractional sizes are rounded to the nearest one.
    font.setPixelSize(int(std::lround(size)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace anime_list_card_detail


AnimeListCard::AnimeListCard(AnimeProviderPtr holder, Options options, QWidget* parent)
    : TitleCard(parent)
    , options_(options)
{
    setMinimumHeight(int(kHeight));
    setProvider(std::move(holder));
    // options_ is already set by the initializer list, which layoutParts() needs for the poster's
    // elevation.
    layoutParts();
}

void AnimeListCard::setOptions(Options options)
{
    options_ = options;
    setFocusPolicy(Qt::StrongFocus);
    // A card without an index counts as index 0 for focus, yet paintOverlay() draws no number for
    // it.
    setFocusIndex(options_.index.value_or(0));
    layoutParts();
    update();
    refreshOverlay();
}

// Longer names start smaller so that they need less shrinking: 24 units give 20, 25 to 30 give 18,
// and 31 or more give 16.
qreal AnimeListCard::nameStartSize(int length)
{
    if (length <= 24)
        return 20;
    if (length <= 30)
        return 18;
    return 16;
}

// Seasons follow calendar quarters, so December belongs to autumn and January to March are winter.
QString AnimeListCard::seasonName(int month)
{
    if (month <= 3)
        return QStringLiteral("Зима");
    if (month <= 6)
        return QStringLiteral("Весна");
    if (month <= 9)
        return QStringLiteral("Лето");
    return QStringLiteral("Осень");
}

// A date of 7 April 2023 gives "Весна 2023". A missing or invalid date gives an empty string,
// which paintOverlay() takes as no season line.
QString AnimeListCard::seasonLine(const Anime& anime)
{
    if (!anime.date || !anime.date->isValid())
        return QString();
    return seasonName(anime.date->date().month()) + QLatin1Char(' ') + QString::number(anime.date->date().year());
}

// The column starts 20 pixels right of the poster and is inset 8 pixels from the poster's top and
// bottom, so its height does not depend on the widget's. In a very narrow card the width stops at
// 0.
QRectF AnimeListCard::textColumn() const
{
    const qreal left = kFrame + kPosterWidth + anime_list_card_detail::kTextLeft;
    return QRectF(left, kFrame + anime_list_card_detail::kTextInset, std::max<qreal>(0, width() - kFrame - anime_list_card_detail::kTextInset - left),
                  kPosterHeight - 2 * anime_list_card_detail::kTextInset);
}

QStringList AnimeListCard::nameLines() const
{
    if (!anime())
        return {};
    return FittedText::fit(anime()->getName(), anime_list_card_detail::nameStyle(*anime()), textColumn().width(), kNameMaxLines, kNameMinSize).lines;
}

bool AnimeListCard::showsEpisodeCounter() const
{
    // A missing kind is treated as not a movie. Unlike the grid card, this one does not look at
    // the title's status.
    return anime() && options_.showEpisodes && anime()->kind.kindId.value_or(10) != anime_list_card_detail::kMovieKindId;
}

bool AnimeListCard::showsFriendLine() const
{
    // A rating of 0 counts as no rating. A true result also guarantees that friendRating holds a
    // value, which paintOverlay() dereferences.
    return anime() && anime()->friendRating.value_or(0) != 0;
}

bool AnimeListCard::showsMark() const
{
    // An empty userState compares unequal to completed, so a title in no list has no mark.
    return anime() && anime()->userState == UserAnimeState::completed;
}

bool AnimeListCard::tappable() const
{
    // In a small window even a disabled card stays tappable, and so keeps its hover tint.
    return smallWindow() || !options_.isDisabled;
}

void AnimeListCard::layoutParts()
{
    poster_->setGeometry(int(kFrame), int(kFrame), int(kPosterWidth), int(kPosterHeight));
    poster_->setElevation(options_.isDisabled ? 0 : 6);
    overlay_->setGeometry(rect());
    overlay_->raise();
}

void AnimeListCard::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Uses kHeight rather than height(), so a row stretched by its layout keeps the same painted
    // shape.
    const QRectF frame(0, 0, width(), kHeight);
    QPainterPath shape;
    shape.addRoundedRect(frame, theme.borderRadius, theme.borderRadius);
    const Anime* a = anime();
    if (a && a->userState) {
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, stateColor(*a->userState));
        // The status colour is strongest at the left edge and has faded into the background at
        // kStatusGradientEnd.
        gradient.setColorAt(kStatusGradientEnd, theme.backgroundColor);
        gradient.setColorAt(1, theme.backgroundColor);
        p.fillPath(shape, gradient);
    } else {
        p.fillPath(shape, theme.backgroundColor);
    }
    // Covers the middle of the gradient with the plain background, leaving the status colour only
    // as a border kFrame wide. The hover tint must come after this, or it would be hidden here.
    QPainterPath inner;
    inner.addRoundedRect(frame.adjusted(kFrame, kFrame, -kFrame, -kFrame), theme.borderRadius, theme.borderRadius);
    p.fillPath(inner, theme.backgroundColor);
    if (hovered_ && tappable()) {
        p.fillPath(shape, QColor(theme.contrastColor.red(), theme.contrastColor.green(), theme.contrastColor.blue(), 14));
    }
    if (hasFocus()) {
        // The stroke is centred on the outline, so its outer half is clipped where the outline
        // meets the widget's edge.
        p.setPen(QPen(theme.accentColor, 2));
        p.drawPath(shape);
    }
}

void AnimeListCard::paintOverlay(QPainter& p)
{
    const Anime* a = anime();
    if (!a)
        return;
    const MyTheme& theme = MyTheme::current();
    const bool small = smallWindow();
    // Over the poster.
    if (options_.index)
        CornerNumber::paint(p, QPointF(kFrame, kFrame), options_.index, small);
    if (showsMark()) {
        // A completed title the user has not rated still gets the mark, just without a number.
        const QString mark = a->userRating ? QString::number(*a->userRating) : QString();
        CardUserMark::paint(p, QPointF(kFrame, kFrame + kPosterHeight), mark);
    }
    if (options_.isDisabled) {
        const QRectF posterRect(kFrame, kFrame, kPosterWidth, kPosterHeight);
        DisabledPosterEffect::paintInnerShadow(p, posterRect, theme.borderRadius, theme.isLight);
    }

    p.save();
    // Starts after the number, mark and shadow, so a disabled card dims its text column but not
    // what lies over the poster. restore() ends it.
    p.setOpacity(options_.isDisabled ? 0.5 : 1.0);
    const QRectF col = textColumn();
    qreal y = col.top();
    // Name.
    const ThemeTextStyle style = anime_list_card_detail::nameStyle(*a);
    const FittedTextLayout name = FittedText::fit(a->getName(), style, col.width(), kNameMaxLines, kNameMinSize);
    ThemeTextStyle fitted = style.withSize(name.fontSize);
    p.setFont(fitted.font());
    p.setPen(theme.titleTextStyle.color);
    // Uses the fitted size, not the starting one, so the spacing shrinks with the name and the
    // score moves up.
    const qreal lineHeight = name.fontSize * kNameLineHeight;
    const QFontMetricsF nameMetrics(fitted.font());
    for (const QString& line : name.lines) {
        p.drawText(QPointF(col.left(), y + (lineHeight - nameMetrics.height()) / 2 + nameMetrics.ascent()), line);
        y += lineHeight;
    }
    y += 4;
    // Score.
    const QColor orange = QColor::fromRgba(anime_list_card_detail::kScoreColor);
    AppIcons::paint(p, QRectF(col.left(), y, anime_list_card_detail::kScoreSize, anime_list_card_detail::kScoreSize), AppIcons::star(), orange);
    p.setFont(anime_list_card_detail::rubik(anime_list_card_detail::kScoreSize, 500));
    p.setPen(orange);
    // The text box begins 2 pixels above the 16-pixel icon and is 20 high, so both share the
    // centre y + 8. The season and friend lines repeat this.
    p.drawText(QRectF(col.left() + anime_list_card_detail::kScoreSize + 4, y - 2, col.width(), anime_list_card_detail::kScoreSize + 4), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(a->rating, 'f', 2));
    y += anime_list_card_detail::kScoreSize + 6;
    // Season line.
    const QColor secondary = theme.secondaryTextStyle.color;
    // y is not advanced after this line, because everything below is placed from the column's
    // bottom.
    if (options_.showSeason && !seasonLine(*a).isEmpty()) {
        AppIcons::paint(p, QRectF(col.left(), y, anime_list_card_detail::kScoreSize, anime_list_card_detail::kScoreSize), AppIcons::calendar(), secondary);
        p.setFont(anime_list_card_detail::rubik(anime_list_card_detail::kScoreSize, 500));
        p.setPen(secondary);
        p.drawText(QRectF(col.left() + anime_list_card_detail::kScoreSize + 4, y - 2, col.width(), anime_list_card_detail::kScoreSize + 4), Qt::AlignLeft | Qt::AlignVCenter,
                   seasonLine(*a));
    }
    // Bottom row, and the friend line just above it.
    const QSizeF kind = KindBox::size(a->kind.kindId);
    const qreal bottomTop = col.bottom() - kind.height();
    if (showsFriendLine()) {
        const qreal fy = bottomTop - anime_list_card_detail::kScoreSize - 6;
        AppIcons::paint(p, QRectF(col.left(), fy, anime_list_card_detail::kScoreSize, anime_list_card_detail::kScoreSize), AppIcons::friendStar(), secondary);
        p.setFont(anime_list_card_detail::rubik(anime_list_card_detail::kScoreSize, 500));
        p.setPen(secondary);
        p.drawText(QRectF(col.left() + anime_list_card_detail::kScoreSize + 4, fy - 2, col.width(), anime_list_card_detail::kScoreSize + 4), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(*a->friendRating));
    }
    KindBox::paint(p, QPointF(col.left(), bottomTop), a->kind.kindId);
    qreal x = col.left() + kind.width() + anime_list_card_detail::kBottomGap;
    if (showsEpisodeCounter()) {
        const QString episodes = a->episodesString();
        const QSizeF counter = EpisodeCounter::size(episodes);
        // Centres the counter against the kind box: 18 high beside 24, it sits 3 pixels lower.
        EpisodeCounter::paint(p, QPointF(x, bottomTop + (kind.height() - counter.height()) / 2), episodes, secondary);
        x += counter.width() + anime_list_card_detail::kBottomGap;
    }
    // The suggester takes whatever width remains, moving next to the kind box when there is no
    // counter. The test on x avoids an empty or negative rectangle.
    if (options_.showSuggester && a->suggestorName && !a->suggestorName->isEmpty() && x < col.right()) {
        SuggesterName::paint(p, QRectF(x, bottomTop, col.right() - x, kind.height()), *a->suggestorName, secondary, small);
    }
    p.restore();
}
