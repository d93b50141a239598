#include "anime_list_page/widgets/card_placeholders.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_description_page/widgets/anime_list_card.h"
#include "anime_description_page/widgets/kind_badge.h"
#include "anime_description_page/widgets/score_card.h"
#include "anime_description_page/widgets/title_theme_roles.h"
#include "components/animated_gradient_container.h"
#include "components/card_parts.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace card_placeholders_detail {

constexpr qint64 kSkeletonKindId = 1;
constexpr qint64 kSkeletonBadgeKindId = 228;
// Measured and painted as the same text in the list skeleton, so the counter's computed size
// matches what is drawn.
const QString kSkeletonEpisodes = QStringLiteral("12");

// The small layout depends on the width of the top-level window, not of the card. A widget without
// a parent is its own window, so until it is placed the answer follows its own width.
bool smallWindowOf(const QWidget* w)
{
    const QWidget* win = w->window();
    return SizeExtensions::isSm(win ? win->width() : w->width());
}

} // namespace card_placeholders_detail


AnimeListCardPlaceholder::AnimeListCardPlaceholder(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    bar_ = new AnimatedGradientContainer(MyTheme::current(), 20, std::nullopt, this);
}

void AnimeListCardPlaceholder::setSlide(double offset)
{
    // qFuzzyCompare is relative and breaks down near zero, which is the resting offset. Adding 1
    // to both sides moves them away from it: 0 against 1e-13 then counts as equal and no repaint
    // is scheduled.
    if (qFuzzyCompare(slide_ + 1, offset + 1))
        return;
    slide_ = offset;
    // The handler ignores its event, so null is fine here. It moves the child bar at once, while
    // update() only schedules the painted part.
    resizeEvent(nullptr);
    update();
}

void AnimeListCardPlaceholder::resizeEvent(QResizeEvent*)
{
    const qreal left = AnimeListCard::kFrame + AnimeListCard::kPosterWidth + 20;
    const int shift = int(slide_ * width());
    // On a card too narrow for the poster and margins the remaining width is negative, so it is
    // held at 0.
    bar_->setGeometry(int(left) + shift, 10, std::max(0, int(width() - left - 10)), 20);
}

void AnimeListCardPlaceholder::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so all shapes share the shift. On a 400 wide card at offset 0.5 they
    // start at x 200, and the part beyond the right edge is clipped.
    p.translate(slide_ * width(), 0);
    const QRectF frame(0, 0, width(), AnimeListCard::kHeight);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, QColor(0, 0, 0, 30));
    // Past this stop the gradient keeps its last colour, so the rest of the card is plain
    // background.
    gradient.setColorAt(AnimeListCard::kStatusGradientEnd, theme.backgroundColor);
    QPainterPath shape;
    shape.addRoundedRect(frame, theme.borderRadius, theme.borderRadius);
    p.fillPath(shape, gradient);
    const QRectF poster(AnimeListCard::kFrame, AnimeListCard::kFrame, AnimeListCard::kPosterWidth, AnimeListCard::kPosterHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(TitleThemeRoles::skeletonColor(theme));
    p.drawRoundedRect(poster, theme.borderRadius, theme.borderRadius);
    const bool small = card_placeholders_detail::smallWindowOf(this);
    CornerNumber::paint(p, poster.topLeft(), std::nullopt, small);
    const qreal left = poster.right() + 20;
    AppIcons::paint(p, QRectF(left, 40, 16, 16), AppIcons::star(), theme.accentColor);
    QColor box = TitleThemeRoles::skeletonColor(theme);
    box.setAlphaF(0.3);
    p.setBrush(box);
    p.drawRoundedRect(QRectF(left + 20, 40, 32, 16), 4, 4);
    const bool black = theme.themeID == TitleThemeRoles::kBlackThemeId;
    const QSizeF kind = KindBox::size(card_placeholders_detail::kSkeletonKindId);
    // The bottom line is measured upwards from the poster's lower edge, leaving 8 pixels under the
    // kind box.
    const qreal bottom = poster.bottom() - 8 - kind.height();
    // Only the black theme passes a colour of its own; otherwise the choice is left to KindBox.
    KindBox::paint(p, QPointF(left, bottom), card_placeholders_detail::kSkeletonKindId,
                   black ? std::optional<QColor>(TitleThemeRoles::skeletonColor(theme)) : std::nullopt);
    const QSizeF counter = EpisodeCounter::size(card_placeholders_detail::kSkeletonEpisodes);
    // Half the height difference centres the counter on the kind box: heights of 24 and 16 put it
    // 4 pixels lower.
    EpisodeCounter::paint(p, QPointF(left + kind.width() + 12, bottom + (kind.height() - counter.height()) / 2),
                          card_placeholders_detail::kSkeletonEpisodes, TitleThemeRoles::skeletonColor(theme));
}

AnimeGridCardPlaceholder::AnimeGridCardPlaceholder(bool showScore, bool showEpisodes, QWidget* parent)
    : QWidget(parent)
    , showScore_(showScore)
    , showEpisodes_(showEpisodes)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    bar_ = new AnimatedGradientContainer(MyTheme::current(), kBarHeight, kBarWidth, this);
}

void AnimeGridCardPlaceholder::setSlide(double offset)
{
    if (qFuzzyCompare(slide_ + 1, offset + 1))
        return;
    slide_ = offset;
    resizeEvent(nullptr);
    update();
}

void AnimeGridCardPlaceholder::resizeEvent(QResizeEvent*)
{
    const bool small = card_placeholders_detail::smallWindowOf(this);
    const qreal nameTop = height() - AnimeGridCard::nameBoxHeight(small) + 10;
    // The bar keeps 3 pixels free on both sides of a narrow card: at a width of 150 it is 144 wide
    // instead of 170.
    bar_->setGeometry(3 + int(slide_ * width()), int(nameTop), int(std::min<qreal>(kBarWidth, width() - 6)), int(kBarHeight));
}

void AnimeGridCardPlaceholder::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    const bool small = card_placeholders_detail::smallWindowOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(slide_ * width(), 0);
    const qreal inset = small ? 2.5 : 3;
    // The poster takes what is left above the name box, inset on all four sides. A 200 wide card
    // gives it 194, or 195 on a small window.
    const QRectF poster(inset, inset, width() - 2 * inset, height() - AnimeGridCard::nameBoxHeight(small) - 2 * inset);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    // The shadow is the same shape 1.5 pixels lower. It must be drawn first so that the poster
    // covers all but its lower rim.
    p.drawRoundedRect(poster.translated(0, 1.5), theme.borderRadius, theme.borderRadius);
    p.setBrush(TitleThemeRoles::skeletonColor(theme));
    p.drawRoundedRect(poster, theme.borderRadius, theme.borderRadius);
    const qreal chipHeight = small ? ScoreCard::kSmallHeight : ScoreCard::kHeight;
    // A running position: the score chip moves it on by its own width and a gap, and without a
    // score the episode chip takes the first place.
    qreal x = poster.left() + AnimeGridCard::kChipMargin;
    const qreal y = poster.bottom() - AnimeGridCard::kChipMargin - chipHeight;
    if (showScore_) {
        const ScoreCardLook look = ScoreCard::resolve(ScoreCard::ratingPlaceholder(), small);
        ScoreCard::paint(p, QPointF(x, y), look, small);
        x += ScoreCard::sizeFor(look, small).width() + AnimeGridCard::kChipGap;
    }
    if (showEpisodes_)
        EpisodeCounterCard::paint(p, QPointF(x, y), card_placeholders_detail::kSkeletonEpisodes, small, TitleThemeRoles::skeletonColor2(theme),
                                  TitleThemeRoles::skeletonColor(theme));
    CornerNumber::paint(p, poster.topLeft(), std::nullopt, small);
    const qreal badge = AnimeGridCard::badgeSize(small);
    BadgePainter::paint(p, QPointF(poster.right() + 1 - badge, poster.top() - 1), badge, card_placeholders_detail::kSkeletonBadgeKindId, true);
}
