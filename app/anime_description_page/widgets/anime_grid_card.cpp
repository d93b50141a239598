/*
 * Places the poster and an overlay on a title's grid card and paints everything around and above
 * them. Options and provider arrive through the setters; layoutParts() then derives both
 * geometries from posterArea(). Painting has two layers: paintEvent() draws the background, status
 * frame and glow beneath the poster, while paintOverlay() draws chips, number, badge and name
 * above it. Both read anime() afresh and must cope with null. nameLines() and paintOverlay() wrap
 * the name with the same style, width and line limit, so these must change together.
 */
#include "anime_description_page/widgets/anime_grid_card.h"

#include <algorithm>
#include <cmath>
#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <utility>

#include "anime_description_page/widgets/anime_poster.h"
#include "anime_description_page/widgets/kind_badge.h"
#include "anime_description_page/widgets/score_card.h"
#include "components/card_parts.h"
#include "components/fitted_text.h"
#include "friends/widgets/suggester_name.h"
#include "navigation/navigation.h"
#include "utils/my_theme.h"
#include "utils/user_anime_state.h"

namespace anime_grid_card_detail {

constexpr qint64 kMovieKindId = 2;

// The size depends on the name's length and the window: a 27-unit name gets 18, or 14 in a small
// window.
ThemeTextStyle nameStyle(const QString& name, bool small)
{
    ThemeTextStyle style = MyTheme::current().titleTextStyle;
    style.family = QStringLiteral("Nunito");
    style.weight = 600;
    style.size = AnimeGridCard::nameSize(AnimeGridCard::isLongName(name), small);
    return style;
}

} // namespace anime_grid_card_detail


AnimeGridCard* AnimeGridCard::numbered(AnimeProviderPtr holder, int index)
{
    Options options;
    options.index = index;
    options.showNumber = true;
    return new AnimeGridCard(std::move(holder), options);
}

// Copying the card's current options keeps everything but the index, so a reused card looks as
// before. A null widget fails the cast as well, and the caller then has to build a new card.
AnimeGridCard* AnimeGridCard::renumber(QWidget* widget, AnimeProviderPtr holder, int index)
{
    auto* card = qobject_cast<AnimeGridCard*>(widget);
    if (!card)
        return nullptr;
    Options options = card->options();
    options.index = index;
    card->setOptions(options);
    card->setProvider(std::move(holder));
    return card;
}

AnimeGridCard::AnimeGridCard(AnimeProviderPtr holder, Options options, QWidget* parent)
    : TitleCard(parent)
    , options_(options)
{
    // Runs here because a virtual layoutParts() call from the TitleCard constructor could not
    // reach this class's override.
    setOptions(options);
    setProvider(std::move(holder));
}

void AnimeGridCard::setOptions(Options options)
{
    options_ = options;
    setFocusPolicy(options_.isDisabled ? Qt::NoFocus : Qt::StrongFocus);
    setFocusIndex(options_.index);
    layoutParts();
    update();
    refreshOverlay();
}

// The poster sits inside an equal margin on all four sides, above the name box. A large 200 x 372
// card has 300 pixels above the box, so the area runs from 3 to 197 across and 3 to 297 down. The
// clamps keep a card that is still tiny from giving a negative size.
QRectF AnimeGridCard::posterArea() const
{
    const bool small = smallWindow();
    const qreal inset = small ? 2.5 : 3;
    const qreal bottom = height() - nameBoxHeight(small);
    return QRectF(inset, inset, std::max<qreal>(0, width() - 2 * inset), std::max<qreal>(0, bottom - 2 * inset));
}

void AnimeGridCard::layoutParts()
{
    poster_->setGeometry(posterArea().toAlignedRect());
    poster_->setElevation(options_.isDisabled ? 0 : 4);
    // The overlay covers the whole card, not just the poster, so paintOverlay() can use card
    // coordinates and reach the name. It is raised last to stay above the poster.
    overlay_->setGeometry(rect());
    overlay_->raise();
}

// Decides which chips appear, and paintOverlay() relies on it: it dereferences suggestorName and
// date without testing them again. A new chip needs a branch in both places.
QStringList AnimeGridCard::chips() const
{
    QStringList out;
    const Anime* a = anime();
    if (!a)
        return out;
    if (options_.showScore)
        out << QStringLiteral("score");
    // A missing kind falls back to 10, which only has to differ from kMovieKindId, so such a title
    // still counts episodes.
    if (options_.showEpisodes && a->status != QStringLiteral("anons") && a->kind.kindId.value_or(10) != anime_grid_card_detail::kMovieKindId)
        out << QStringLiteral("episodes");
    if (options_.showSuggester && a->suggestorName && !a->suggestorName->isEmpty())
        out << QStringLiteral("suggester");
    if (options_.showYear && a->date && a->date->isValid())
        out << QStringLiteral("year");
    return out;
}

// A large window with a short name gives lines of 22 * 1.2 = 26.4, and 72 / 26.4 rounds down to 2,
// below the maximum of 4. A long name gives 21.6 and 3 lines. At least one line is kept.
int AnimeGridCard::nameLineLimit(bool longName, bool smallWindow)
{
    const qreal line = nameLineHeight(nameSize(longName, smallWindow), smallWindow);
    const int fit = std::max(1, int(std::floor(nameBoxHeight(smallWindow) / line)));
    return std::min(nameMaxLines(longName), fit);
}

QStringList AnimeGridCard::nameLines() const
{
    if (!anime())
        return {};
    const QString name = anime()->getName();
    const bool small = smallWindow();
    const ThemeTextStyle style = anime_grid_card_detail::nameStyle(name, small);
    return FittedText::fit(name, style, width() - 4, nameLineLimit(isLongName(name), small), style.size).lines;
}

void AnimeGridCard::showEvent(QShowEvent* event)
{
    TitleCard::showEvent(event);
    if (options_.autofocus && !autofocusDone_) {
        // Set before the focus test, so a card that finds focus taken at its first show does not
        // try again when it is shown later.
        autofocusDone_ = true;
        if (!QApplication::focusWidget())
            setFocus(Qt::OtherFocusReason);
    }
}

void AnimeGridCard::focusInEvent(QFocusEvent* event)
{
    TitleCard::focusInEvent(event);
    // The glow in paintEvent() depends on hasFocus(), so gaining or losing focus needs a repaint.
    update();
}

void AnimeGridCard::focusOutEvent(QFocusEvent* event)
{
    TitleCard::focusOutEvent(event);
    update();
}

void AnimeGridCard::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), theme.borderRadius, theme.borderRadius);
    if (options_.filled)
        p.fillPath(shape, theme.backgroundColor);
    const Anime* a = anime();
    if (a && a->userState) {
        const QRectF area = posterArea();
        const qreal inset = area.left();
        // Undoes the inset of posterArea(), giving the full width from the card's top down to the
        // name box. The poster paints above it, which leaves the margin as the coloured rim.
        const QRectF frame = area.adjusted(-inset, -inset, inset, inset);
        // Runs upwards, so stop 0 is the bottom edge: on a 300-pixel frame the colour has faded
        // out at y = 150. An unfilled card fades to transparent so that its surroundings show
        // through.
        QLinearGradient gradient(0, frame.bottom(), 0, frame.top());
        gradient.setColorAt(0, stateColor(*a->userState));
        QColor clear = theme.backgroundColor;
        if (!options_.filled)
            clear.setAlpha(0);
        gradient.setColorAt(0.5, clear);
        gradient.setColorAt(1, clear);
        QPainterPath framePath;
        framePath.addRoundedRect(frame, theme.borderRadius, theme.borderRadius);
        p.fillPath(framePath, gradient);
    }
    // Focus wins over hover in both colour and strength, and a disabled card ignores hover.
    if ((hovered_ && tappable()) || hasFocus()) {
        QColor glow = hasFocus() ? theme.accentColor : theme.contrastColor;
        glow.setAlpha(hasFocus() ? 60 : 14);
        p.fillPath(shape, glow);
    }
}

void AnimeGridCard::paintOverlay(QPainter& p)
{
    const Anime* a = anime();
    if (!a)
        return;
    const MyTheme& theme = MyTheme::current();
    const bool small = smallWindow();
    const QRectF area = posterArea();
    if (options_.isDisabled)
        DisabledPosterEffect::paintInnerShadow(p, area, theme.borderRadius, theme.isLight);

    // Chips, left to right along the poster's bottom.
    qreal x = area.left() + kChipMargin;
    const qreal chipHeight = small ? ScoreCard::kSmallHeight : ScoreCard::kHeight;
    const qreal y = area.bottom() - kChipMargin - chipHeight;
    const qreal right = area.right() - kChipMargin;
    for (const QString& chip : chips()) {
        if (chip == QStringLiteral("score")) {
            const ScoreCardLook look = ScoreCard::resolve(ScoreCard::rating(a->rating, false), small);
            ScoreCard::paint(p, QPointF(x, y), look, small);
            x += ScoreCard::sizeFor(look, small).width() + kChipGap;
        } else if (chip == QStringLiteral("episodes")) {
            const QString text = a->episodesString();
            EpisodeCounterCard::paint(p, QPointF(x, y), text, small);
            x += EpisodeCounterCard::size(text, small).width() + kChipGap;
        } else if (chip == QStringLiteral("suggester")) {
            const QSizeF natural = SuggesterNameCard::sizeFor(*a->suggestorName, small);
            // The suggester is cut to the space left in the row; at 30 pixels or less, or when
            // nothing is left, it is not drawn.
            const qreal w = std::min(natural.width(), right - x);
            if (w > 30)
                SuggesterNameCard::paint(p, QRectF(x, y, w, natural.height()), *a->suggestorName, small);
            x += w + kChipGap;
        } else if (chip == QStringLiteral("year")) {
            const ScoreCardLook look = ScoreCard::resolve(ScoreCard::year(a->date->date().year()), small);
            ScoreCard::paint(p, QPointF(x, y), look, small);
            x += ScoreCard::sizeFor(look, small).width() + kChipGap;
        }
    }
    if (options_.showNumber)
        CornerNumber::paint(p, area.topLeft(), options_.index, small);
    const qreal badge = badgeSize(small);
    // The badge overhangs the poster area by one pixel at the top and right: with a right edge of
    // 197 and a badge of 56 it spans 142 to 198.
    BadgePainter::paint(p, QPointF(area.right() + 1 - badge, area.top() - 1), badge, a->kind.kindId, options_.isDisabled);

    // The name below the poster.
    const QString name = a->getName();
    const bool longName = isLongName(name);
    const ThemeTextStyle style = anime_grid_card_detail::nameStyle(name, small);
    const FittedTextLayout layout = FittedText::fit(name, style, width() - 4, nameLineLimit(longName, small), style.size);
    const QFont font = style.withSize(layout.fontSize).font();
    const QFontMetricsF fm(font);
    const qreal lineHeight = nameLineHeight(layout.fontSize, small);
    p.save();
    p.setOpacity(options_.isDisabled ? 0.5 : 1.0);
    p.setFont(font);
    // area.top() equals the inset, so adding it to the area's bottom gives the top of the name
    // box; the text starts 6 pixels below.
    qreal ty = area.bottom() + area.top() + 6;
    for (const QString& line : layout.lines) {
        // drawText() takes the baseline, so the font's height is centred in the line and its
        // ascent added.
        const QPointF at(2, ty + (lineHeight - fm.height()) / 2 + fm.ascent());
        // On dark themes a translucent black copy goes down first, 0.8 pixels lower, as a shadow
        // under the line.
        if (!theme.isLight) {
            p.setPen(QColor(0, 0, 0, 120));
            p.drawText(at + QPointF(0, 0.8), line);
        }
        p.setPen(theme.titleTextStyle.color);
        p.drawText(at, line);
        ty += lineHeight;
    }
    p.restore();
}
