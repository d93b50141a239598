/*
 * Draws the suggester screen: a stack of title cards whose front one can be dragged, with an undo
 * button and a mark gauge. The page owns the stack animation and the card holder; a change of
 * either runs rebuild(), which compares the queue with the existing widgets, replaces what differs
 * and lets placeCards() set geometry and stacking order. The front card feeds pointer moves to its
 * drag model, flies off or back on its own frame timer and sends the status; the holder's answer
 * later removes it or has it built anew.
 */
#include "suggester/screens/suggester_page.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtMath>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

#include "anime_description_page/widgets/anime_poster.h"
#include "anime_description_page/widgets/kind_badge.h"
#include "components/animation/kit_animation.h"
#include "components/buttons/kit_icon_button.h"
#include "components/filter/filter_switch_row.h"
#include "components/fitted_text.h"
#include "components/icons/app_icons.h"
#include "components/pager/page_controller.h"
#include "components/widget_render.h"
#include "navigation/global_navigator.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"
#include "suggester/providers/stack_animation.h"
#include "suggester/providers/suggester_provider.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace suggester_page_detail {

constexpr double kWideFactor = 1.56;
constexpr double kTallFactor = 0.9;
constexpr double kWidthDivisor = 1.2;
constexpr double kHeightFactor = 0.8;
constexpr double kOverlayOpacity = 0.72;
constexpr int kUndoMargin = 12;
constexpr int kUndoSide = 15;
constexpr int kGaugeLeft = 16;
constexpr int kGaugeTop = 60;
constexpr int kPanelPadding = 14;

double interval(double t, double begin, double end)
{
    if (end <= begin)
        return t >= end ? 1.0 : 0.0;
    return std::clamp((t - begin) / (end - begin), 0.0, 1.0);
}

double easeIn(double t)
{
    return PageController::easeIn().valueForProgress(t);
}

ThemeTextStyle faceStyle(double size, int weight, const QString& family)
{
    ThemeTextStyle style = MyTheme::current().bodyTextStyle.withSize(size).withWeight(weight);
    style.family = family;
    style.color = Qt::white;
    return style;
}

// What the face draws over its poster: the bottom panel with the texts, and the banner.
class FaceOverlay : public QWidget {
public:
    explicit FaceOverlay(AnimeSuggesterCard* face) : QWidget(face), face_(face)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const PredictedAnimeProviderPtr card = face_->card();
        if (!card || !card->anime)
            return;
        const Anime& a = *card->anime;
        const MyTheme& theme = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(rect(), AnimeSuggesterCard::kRadius, AnimeSuggesterCard::kRadius);
        p.setClipPath(clip);
        const QWidget* win = window();
        const bool small = SizeExtensions::isSm(win ? win->width() : width());
        const double x = small ? 20 : 24;
        const double panelHeight = std::max<double>(AnimeSuggesterCard::kPanelMinHeight, height() * 0.32);
        const QRectF panel(0, height() - panelHeight, width(), panelHeight);
        QLinearGradient gradient(panel.topLeft(), panel.bottomLeft());
        QColor c = theme.cardColor;
        c.setAlphaF(0.001);
        gradient.setColorAt(0, c);
        c.setAlphaF(0.7);
        gradient.setColorAt(0.5, c);
        c.setAlphaF(0.99);
        gradient.setColorAt(1, c);
        p.fillRect(panel, gradient);

        const QRectF column = panel.adjusted(kPanelPadding, kPanelPadding, -kPanelPadding, -kPanelPadding);
        const double lineX = x - 2;
        // In a wide window x is 24, so the text size is 22, a row is 33 px high and the episode
        // row starts 37 px above the score row.
        const double rowHeight = lineX * 1.5;
        // Bottom up: score and members, episodes and year, then the name above them.
        const QRectF scoreRow(column.left(), column.bottom() - rowHeight, column.width(), rowHeight);
        const QRectF episodeRow = scoreRow.translated(0, -rowHeight - 4);
        const QString name = a.getName();
        const ThemeTextStyle nameStyle = faceStyle(AnimeSuggesterCard::nameSize(name, small), 600, QStringLiteral("Nunito"));
        const FittedTextLayout fitted = FittedText::fit(name, nameStyle, column.width(), 2);
        const double nameLine = fitted.fontSize * 1.25;
        // Counted up from the episode row, so a second name line pushes the block higher instead
        // of into the rows below.
        double y = episodeRow.top() - 6 - nameLine * fitted.lines.size();
        p.setFont(nameStyle.withSize(fitted.fontSize).font());
        for (const QString& line : fitted.lines) {
            const QRectF box(column.left(), y, column.width(), nameLine);
            p.setPen(QColor(0, 0, 0, 160));
            p.drawText(box.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, line);
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line);
            y += nameLine;
        }
        const auto iconText = [&](const QRectF& row, bool right, const AppIconData& icon, const QString& text,
                                  const QColor& color) {
            const ThemeTextStyle style = faceStyle(lineX, 500, QStringLiteral("Rubik"));
            p.setFont(style.font());
            const double textWidth = QFontMetricsF(p.font()).horizontalAdvance(text);
            const double left = right ? row.right() - textWidth - x - 4 : row.left();
            AppIcons::paint(p, QRectF(left, row.center().y() - x / 2, x, x), icon, color);
            p.setPen(color);
            p.drawText(QRectF(left + x + 4, row.top(), textWidth + 2, row.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        };
        iconText(episodeRow, false, AppIcons::episodes(), a.episodesString(), Qt::white);
        iconText(episodeRow, true, AppIcons::calendar(), AnimeSuggesterCard::yearText(a), Qt::white);
        iconText(scoreRow, false, AppIcons::star(), QString::number(a.rating, 'f', 2), theme.starColor);
        iconText(scoreRow, true, AppIcons::person(), QString::number(a.memberCount), theme.mutedTextColor);

        const QString banner = AnimeSuggesterCard::bannerText(a);
        if (!banner.isEmpty()) {
            const QRectF box(12, 12, width() - 24, 30);
            p.setPen(Qt::NoPen);
            p.setBrush(stateColor(UserAnimeState::suggested));
            p.drawRoundedRect(box, 6, 6);
            ThemeTextStyle style = faceStyle(16, 500, QStringLiteral("Rubik"));
            // Measured at size 16 and shrunk in proportion when too wide: with 260 px of room a
            // text of 400 px is drawn at 10.4. At 8 it shrinks no further and may be wider than
            // the box.
            const double fits = QFontMetricsF(style.font()).horizontalAdvance(banner);
            if (fits > box.width() - 16)
                style = style.withSize(std::max(8.0, 16 * (box.width() - 16) / fits));
            p.setFont(style.font());
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, banner);
        }
    }

private:
    AnimeSuggesterCard* face_;
};

// The front card's top layer: it paints what lies over the face.
class CardLayer : public QWidget {
public:
    // The callback paints with its owner's state, so the layer must not outlive that owner; the
    // front card passes itself as the parent.
    CardLayer(std::function<void(QPainter&)> paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paint_(p);
    }

private:
    std::function<void(QPainter&)> paint_;
};

// The app bar's menu button: three vertical dots.
class MenuDotsButton : public QAbstractButton {
public:
    MenuDotsButton()
    {
        setFixedSize(48, 48);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("suggesterMenuButton"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MyTheme::current().foregroundColor);
        for (int i = -1; i <= 1; ++i)
            p.drawEllipse(QPointF(width() / 2.0, height() / 2.0 + i * 6.5), 2.2, 2.2);
    }
};

// A placeholder card: the 25 : 39 card with the bottom panel's bars.
class PlaceholderCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& theme = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.cardColor);
        p.drawRoundedRect(rect(), AnimeSuggesterCard::kRadius, AnimeSuggesterCard::kRadius);
        p.setBrush(theme.shimmerBaseColor);
        const double left = kPanelPadding;
        const double bottom = height() - kPanelPadding;
        const double bars[][2] = {{0.45, 18}, {0.3, 18}, {0.35, 20}, {0.75, 24}};
        double y = bottom;
        // Listed from the bottom up as width share and height. Each bar moves y up by 1.4 times
        // its height, the extra 0.4 being the gap below it: the first, 18 px high, starts 25.2 px
        // above the bottom padding.
        for (const auto& bar : bars) {
            y -= bar[1] * 1.4;
            p.drawRoundedRect(QRectF(left, y, (width() - 2 * left) * bar[0], bar[1]), 8, 8);
        }
    }
};

// Brings a rated card's status request to the holder; kept as a plain function so the task holds
// its own reference to the card.
QCoro::Task<void> sendStatus(PredictedAnimeProviderPtr card, UserAnimeState state, std::optional<qint64> rating)
{
    co_await card->setStatusWith(state, true, rating);
}

} // namespace suggester_page_detail

using namespace suggester_page_detail;

// ---- geometry ----------------------------------------------------------------------------------

QSizeF suggesterCardBox(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    // The scarcer side sets the card, and the other follows from the aspect ratio. At 400 x 800,
    // 624 is at most 720, so the width rules and the card is 333 px wide; at 1280 x 720, 1997
    // exceeds 648, so the height rules and the card is 576 px high.
    if (kWideFactor * w <= kTallFactor * h)
        return {w / kWidthDivisor, w / kWidthDivisor / AnimeSuggesterCard::kAspectRatio};
    return {kHeightFactor * h * AnimeSuggesterCard::kAspectRatio, kHeightFactor * h};
}

// Gives the side inset of the card at a stack index, which placeCards() also uses as its upward
// shift. After a rating the cards advance one place, from index to index - 1 steps, the nearest
// first: index 1 moves while t is 0 to 0.4, index 2 from 0.2 to 0.6. Undo has already put the
// returning card in front, so the cards behind start one place nearer and move back, the farther
// ones first: index 2 within 0.2 to 0.8, index 1 within 0.4 to 1.
double stackCardInset(int index, double t, bool animating, bool undoing)
{
    const double step = SuggesterPage::kStackInset;
    if (!animating)
        return index * step;
    if (undoing) {
        const double k = easeIn(interval(t, 0.4 - (index - 1) * 0.2, 1.0 - (index - 1) * 0.2));
        return (index - 1) * step + k * step;
    }
    const double k = easeIn(interval(t, (index - 1) * 0.2, 0.4 + (index - 1) * 0.2));
    return index * step - k * step;
}

QPointF backCardInsetAndRise(int index, double t, bool undoing)
{
    const double step = SuggesterPage::kStackInset;
    if (undoing) {
        const double k = easeIn(interval(t, 0.0, 0.6));
        return {(index - 1) * step + k * step, (index - 1) * step * (1 - k)};
    }
    const double side = easeIn(interval(t, 0.6, 1.0));
    const double rise = easeIn(interval(t, 0.2, 1.0));
    return {index * step - side * step, rise * (index - 1) * step};
}

// ---- AnimeSuggesterCard ------------------------------------------------------------------------

AnimeSuggesterCard::AnimeSuggesterCard(PredictedAnimeProviderPtr card, QWidget* parent)
    : QWidget(parent)
    , card_(std::move(card))
{
    setObjectName(QStringLiteral("AnimeSuggesterCard"));
    poster_ = new AnimePoster(card_ ? card_->anime : nullptr, QString(), 0, this);
    auto* overlay = new FaceOverlay(this);
    overlay->setObjectName(QStringLiteral("faceOverlay"));
    badge_ = new KindBadge(card_ && card_->anime ? card_->anime->kind.kindId : std::nullopt, kBadgeSize, false, this);
    if (card_)
        connect(card_.get(), &ChangeNotifier::changed, overlay, qOverload<>(&QWidget::update));
}

double AnimeSuggesterCard::nameSize(const QString& name, bool smallWindow)
{
    const double x = smallWindow ? 20 : 24;
    return name.size() < kLongNameLength ? x + 4 : x;
}

QString AnimeSuggesterCard::yearText(const Anime& anime)
{
    return anime.date ? QString::number(anime.date->date().year()) : QStringLiteral("--");
}

QString AnimeSuggesterCard::bannerText(const Anime& anime)
{
    if (!anime.suggestorName || anime.suggestorName->isEmpty())
        return {};
    return QStringLiteral("Совет от ") + *anime.suggestorName;
}

void AnimeSuggesterCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    poster_->setGeometry(rect());
    // The overlay is not kept in a member, so it is found by the object name set in the
    // constructor; renaming one without the other leaves it at its old size.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->objectName() == QLatin1String("faceOverlay"))
            child->setGeometry(rect());
    const QSize badge = badge_->sizeHint();
    badge_->setGeometry(width() - badge.width(), 0, badge.width(), badge.height());
    badge_->raise();
}

void AnimeSuggesterCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor shadow = MyTheme::current().shadowColor;
    shadow.setAlphaF(0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(MyTheme::current().cardColor);
    p.drawRoundedRect(rect(), kRadius, kRadius);
}

// ---- SuggesterFirstCard ------------------------------------------------------------------------

SuggesterFirstCard::SuggesterFirstCard(PredictedAnimeProviderPtr card, SuggesterProvider* holder,
                                       std::optional<UserAnimeState> returning, QWidget* parent)
    : QWidget(parent)
    , card_(std::move(card))
    , holder_(holder)
{
    setObjectName(QStringLiteral("SuggesterFirstCard"));
    face_ = new AnimeSuggesterCard(card_, this);
    layer_ = new CardLayer([this](QPainter& p) { paintMoving(p); }, this);
    // One controller for each direction, at the index that order() gives it; followOverlayScales()
    // and overlayScale() rely on that.
    for (KitAnimationController*& scale : overlayScales_) {
        scale = new KitAnimationController(kOverlayScaleMs, this, 1.0);
        connect(scale, &KitAnimationController::valueChanged, layer_, qOverload<>(&QWidget::update));
    }
    drag_.setWindow(windowSize());
    // A card that comes back by undo flies in from the side it left.
    if (returning) {
        if (const std::optional<QPointF> from = drag_.returnPoint(*returning)) {
            QPointer<SuggesterFirstCard> self(this);
            // Waits for the event loop, because the page sets the rest box only after this
            // constructor returns, and the picture for the flight is taken at that size.
            QTimer::singleShot(0, this, [self, from] {
                if (!self)
                    return;
                self->animateTo(QPointF(0, 0), *from, true, true);
            });
        }
    }
}

SuggesterFirstCard::~SuggesterFirstCard()
{
    if (frame_)
        frame_->cancel();
}

QSizeF SuggesterFirstCard::windowSize() const
{
    const QWidget* win = window();
    return win ? QSizeF(win->size()) : QSizeF(1280, 720);
}

void SuggesterFirstCard::setRestBox(const QRect& box)
{
    restBox_ = box;
    // The page calls this at every layout, also in mid-flight, so the motion state is worked out
    // again; a card thrown off and waiting for its answer has a nonzero offset and stays in motion
    // mode.
    placeForMotion(dragging_ || isAnimating() || drag_.position() != QPointF());
}

void SuggesterFirstCard::placeForMotion(bool moving)
{
    QWidget* page = parentWidget();
    if (moving && page) {
        // The card is drawn from a picture of its face, shifted and rotated, over the whole page.
        if (face_->isVisible() || snapshot_.isNull()) {
            // Taken once as a motion begins, while the face can still be seen; later frames find
            // it hidden and reuse the picture. The face gets its rest size first, since the
            // picture is drawn unscaled.
            face_->setGeometry(0, 0, restBox_.width(), restBox_.height());
            snapshot_ = WidgetRender::grab(face_);
        }
        // The widget grows to the whole page because a child cannot paint outside its own
        // rectangle, and the card is shifted and turned far beyond its rest box.
        setGeometry(page->rect());
        face_->hide();
    } else {
        setGeometry(restBox_);
        face_->setGeometry(0, 0, restBox_.width(), restBox_.height());
        face_->show();
        // Dropped at rest, so that the next motion takes a fresh picture of a title that may have
        // changed.
        snapshot_ = QPixmap();
    }
    layer_->setGeometry(rect());
    layer_->raise();
    raise();
    layer_->update();
    followOverlayScales();
}

void SuggesterFirstCard::followOverlayScales()
{
    const auto& order = SuggesterCardDrag::order();
    for (size_t i = 0; i < order.size(); ++i) {
        const double target = drag_.actionCompleted(order[i]) ? kCompletedOverlayScale : 1.0;
        // Runs on every placement, so a new animation starts only when the target flips; otherwise
        // each frame would restart it.
        if (target == overlayScaleTargets_[i])
            continue;
        overlayScaleTargets_[i] = target;
        KitMotion::animateWhileVisible(overlayScales_[i], this, target, kOverlayScaleMs, KitCurves::easeOutBack);
    }
}

double SuggesterFirstCard::overlayScale(SuggesterDirection direction) const
{
    const auto& order = SuggesterCardDrag::order();
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == direction)
            return overlayScales_[i]->value();
    return 1.0;
}

void SuggesterFirstCard::dragStart()
{
    // A card in flight cannot be caught. dragging_ then stays false, which makes dragUpdate() and
    // dragEnd() ignore the rest of this gesture.
    if (isAnimating())
        return;
    dragging_ = true;
    drag_.setWindow(windowSize());
    placeForMotion(true);
}

void SuggesterFirstCard::dragUpdate(QPointF delta)
{
    if (isAnimating() || !dragging_)
        return;
    const double gauge = drag_.update(delta);
    if (holder_ && holder_->markGauge() != gauge)
        holder_->setMarkGauge(gauge);
    placeForMotion(true);
}

void SuggesterFirstCard::dragEnd()
{
    if (!dragging_)
        return;
    dragging_ = false;
    const SuggesterCardDrag::Release release = drag_.release();
    // The flight does not wait for the answer: the card leaves while the request runs. On success
    // the holder takes it out of the queue; on failure it renews the card key, and the page builds
    // this card again at rest. The task gets its own reference to the card, as this widget can be
    // deleted meanwhile.
    if (release.state) {
        animateTo(drag_.position(), release.target, true, false);
        spawn(sendStatus(card_, *release.state, release.rating));
    } else {
        animateTo(drag_.position(), QPointF(0, 0), false, false);
    }
    // After a spring-back the gauge goes to 0 here; after a fired action the holder sets it when
    // the answer arrives, to -1 for success or 0 for failure.
    if (holder_ && holder_->markGauge() > 0 && !release.state)
        holder_->setMarkGauge(0.0);
}

void SuggesterFirstCard::tap()
{
    if (!card_ || !card_->anime)
        return;
    const QString route = QStringLiteral("/anime/") + QString::number(card_->anime->animeId);
    // QVariant stores the exact static type, so the card is converted to the base pointer that a
    // reader of an AnimeProviderPtr asks for; the object stays the same, and status changes from
    // the opened page still reach its overrides.
    const QVariant argument = QVariant::fromValue(AnimeProviderPtr(card_));
    spawn(GlobalNavigator::instance().pushNamed(route, argument));
}

void SuggesterFirstCard::animateTo(QPointF from, QPointF to, bool easeIn, bool reverse)
{
    // A new flight replaces the old one, whose next frame would otherwise go on moving the offset.
    if (frame_)
        frame_->cancel();
    from_ = from;
    to_ = to;
    easeIn_ = easeIn;
    reverse_ = reverse;
    startMs_ = Clock::instance().monotonicMs();
    // A reversed flight begins at `to` and ends at `from`: an undone plan in a 1280 px window is
    // given (0, 0) and (1536, 0) and comes in from 1536. The offset is set now because the first
    // frame comes later and the card would otherwise show at the old place until then.
    drag_.setPosition(reverse ? to : from);
    QPointer<SuggesterFirstCard> self(this);
    frame_ = Clock::instance().schedule(PageController::kFrameMs, this, [self] {
        if (self)
            self->frame();
    });
    placeForMotion(true);
}

void SuggesterFirstCard::frame()
{
    const double t = std::min(1.0, double(Clock::instance().monotonicMs() - startMs_) / kAnimationMs);
    // Forward runs 0 → 1; an undo's fly-in runs the same motion backwards.
    const double progress = reverse_ ? 1.0 - t : t;
    const QEasingCurve curve = easeIn_ ? PageController::easeIn() : PageController::ease();
    drag_.setPosition(from_ + (to_ - from_) * curve.valueForProgress(progress));
    if (t >= 1.0) {
        frame_.reset();
        // A spring-back or a fly-in ends at (0, 0) and shows the live face again; a thrown card
        // ends outside the window and stays in motion mode until the holder's answer.
        placeForMotion(drag_.position() != QPointF());
        return;
    }
    placeForMotion(true);
    QPointer<SuggesterFirstCard> self(this);
    frame_ = Clock::instance().schedule(PageController::kFrameMs, this, [self] {
        if (self)
            self->frame();
    });
}

void SuggesterFirstCard::paintMoving(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The card's box here: its place in the page (or this widget at rest), shifted by the offset.
    const bool moving = !face_->isVisible();
    // In motion the widget covers the page, so the rest box is in its own coordinates; at rest the
    // widget is the box itself.
    const QRectF place = moving ? QRectF(restBox_) : QRectF(rect());
    const QRectF face = moving ? place.translated(drag_.position()) : place;
    if (moving) {
        // Rotated about the card's centre, clockwise for a move to the right.
        p.translate(face.center());
        p.rotate(qRadiansToDegrees(drag_.rotation()));
        p.translate(-face.center());
        p.drawPixmap(face.topLeft(), snapshot_);
    }
    // The action overlays over the face, each at its strength.
    for (SuggesterDirection d : SuggesterCardDrag::order()) {
        // Before a lock several directions can show at once, such as up and right on a diagonal
        // drag; a lock leaves one.
        const double s = drag_.overlayStrength(d);
        if (s <= 0)
            continue;
        const UserAnimeState state = SuggesterCardDrag::stateOf(d);
        const QList<QColor> colors = stateGradients(state);
        QLinearGradient gradient(face.topLeft(), face.bottomRight());
        gradient.setColorAt(0, colors.value(0));
        gradient.setColorAt(1, colors.value(1));
        // The tint stays partly clear at full strength, 0.72, so the poster shows through, while
        // the icon and label below reach full opacity.
        p.setOpacity(kOverlayOpacity * s);
        QPainterPath shape;
        shape.addRoundedRect(face, AnimeSuggesterCard::kRadius, AnimeSuggesterCard::kRadius);
        p.fillPath(shape, gradient);
        p.setOpacity(s);
        const double scale = overlayScale(d);
        const double icon = 90 * scale;
        const double top = face.top() + face.height() * 2.0 / 8.0 - icon / 2;
        AppIcons::paint(p, QRectF(face.center().x() - icon / 2, top, icon, icon), AppIcons::userAnimeState(state), Qt::white);
        ThemeTextStyle label = faceStyle(30 * scale, 700, QStringLiteral("Nunito"));
        p.setFont(label.font());
        p.setPen(Qt::white);
        p.drawText(QRectF(face.left(), top + icon + 12, face.width(), 30 * scale * 1.4), Qt::AlignHCenter | Qt::AlignTop,
                   stateString(state));
    }
    p.setOpacity(1);
}

void SuggesterFirstCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    moved_ = false;
    // Global positions are used since dragging changes this widget's geometry from the card's box
    // to the whole page, which would make local ones jump.
    lastPointer_ = event->globalPosition();
}

void SuggesterFirstCard::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    const QPointF delta = event->globalPosition() - lastPointer_;
    // lastPointer_ is left alone below the threshold, so slow moves add up: 2 px and then 3 px
    // count as 5 and start the drag with nothing lost.
    if (!moved_ && delta.manhattanLength() < 4)
        return;
    if (!moved_) {
        moved_ = true;
        dragStart();
    }
    lastPointer_ = event->globalPosition();
    dragUpdate(delta);
}

void SuggesterFirstCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    // moved_ is set even when dragStart() refused a card in flight, so such a gesture does not
    // open the title page.
    if (moved_)
        dragEnd();
    else
        tap();
}

// ---- MarkGauge ---------------------------------------------------------------------------------

MarkGauge::MarkGauge(SuggesterProvider* holder, QWidget* parent)
    : QWidget(parent)
    , holder_(holder)
{
    setObjectName(QStringLiteral("markGauge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kSize + 2 * kPulseMargin, kSize + 2 * kPulseMargin);
    fade_ = new KitAnimationController(kFadeMs, this, isShowingMark() ? 1.0 : 0.0);
    pulse_ = new KitAnimationController(kPulseMs, this, 1.0);
    connect(fade_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(pulse_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // Up, then back down.
    connect(pulse_, &KitAnimationController::completed, this, [this] {
        // The same signal ends both halves; the way down ends at 1, so the check stops the pulse
        // from repeating.
        if (pulse_->value() > 1.0)
            KitMotion::animateWhileVisible(pulse_, this, 1.0, kPulseMs, KitCurves::ease);
    });
    connect(holder, &SuggesterProvider::markGaugeChanged, this, &MarkGauge::onMark);
}

void MarkGauge::onMark(double g)
{
    // A negative value means that a card was rated: the last mark stays on the disc while it
    // fades.
    if (g >= 0)
        value_ = g;
    // Back at 0 the next drag may pulse again; while the mark moves between 1 and 10 it pulses
    // once.
    if (g == 0)
        pulsed_ = false;
    const double opacity = g >= 1 ? 1.0 : 0.0;
    // Compared with where a running fade is heading, not with its present value, so repeated marks
    // in one drag do not restart it.
    if (opacity != (fade_->isAnimating() ? (fade_->isForward() ? 1.0 : 0.0) : fade_->value()))
        KitMotion::animateWhileVisible(fade_, this, opacity, kFadeMs);
    // A hidden gauge does not pulse (nothing would bring the disc back down).
    if (g >= 1 && !pulsed_ && !pulse_->isAnimating() && isVisible()) {
        pulsed_ = true;
        pulse_->animateTo(kPulseScale, kPulseMs, KitCurves::ease);
    }
    update();
}

bool MarkGauge::isShowingMark() const
{
    return holder_ && holder_->markGauge() >= 1;
}

double MarkGauge::opacity() const
{
    return fade_->value();
}

double MarkGauge::pulseScale() const
{
    return pulse_->value();
}

void MarkGauge::paintEvent(QPaintEvent*)
{
    if (opacity() <= 0)
        return;
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    const QRectF box(kPulseMargin, kPulseMargin, kSize, kSize);
    const QPointF centre = box.center();
    // Moved to the centre and back so that the pulse scales and the tilt turns the disc, with
    // everything drawn after it, about its own middle.
    p.translate(centre);
    p.scale(pulseScale(), pulseScale());
    p.rotate(-15);
    p.translate(-centre);
    QPainterPath disc;
    disc.addEllipse(box);
    p.setClipPath(disc);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    QColor a = theme.cardColor;
    a.setAlphaF(0.93);
    QColor b = theme.cardColor;
    b.setAlphaF(0.88);
    fill.setColorAt(0, a);
    fill.setColorAt(1, b);
    p.fillPath(disc, fill);
    // The stroke is 15 wide and lies half outside its path, so 7.5 on top of the 10 px margin
    // keeps it clear of that margin.
    const QRectF arc = box.adjusted(10 + 7.5, 10 + 7.5, -10 - 7.5, -10 - 7.5);
    p.setPen(QPen(QColor(0, 0, 0, 31), 15, Qt::SolidLine, Qt::RoundCap));
    // Qt angles run counter-clockwise from 3 o'clock; 135° clockwise is −135°.
    p.drawArc(arc, -135 * 16, -270 * 16);
    QLinearGradient value(arc.left(), 0, arc.right(), 0);
    value.setColorAt(0, QColor::fromRgba(0xFFFDA308));
    value.setColorAt(1, QColor::fromRgba(0xFFFFEB3B));
    p.setPen(QPen(QBrush(value), 15, Qt::SolidLine, Qt::RoundCap));
    // Marks 1 to 10 spread over 270 degrees, 30 for each step: a mark of 4.5 fills 105 degrees. Qt
    // takes sixteenths of a degree.
    const double span = std::clamp(value_ - 1, 0.0, 9.0) * 30;
    p.drawArc(arc, -135 * 16, -int(span * 16));
    p.setPen(theme.titleTextStyle.color);
    p.setFont(theme.titleTextStyle.withSize(30).font());
    p.drawText(QRectF(box.left(), centre.y() - 45, kSize, 40), Qt::AlignCenter, QString::number(int(std::floor(value_))));
    AppIcons::paint(p, QRectF(centre.x() - 27.5, centre.y(), 55, 55), AppIcons::star(), QColor::fromRgba(0xFFFFB508));
}

// ---- SuggesterPage -----------------------------------------------------------------------------

SuggesterPage::SuggesterPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SuggesterPage"));
    animation_ = new StackAnimation(kStackDurationMs, this);
    holder_ = new SuggesterProvider(animation_, this);

    auto* menuButton = new MenuDotsButton;
    QPointer<SuggesterProvider> guarded = holder_;
    connect(menuButton, &QAbstractButton::clicked, this, [this, menuButton, guarded] {
        if (!guarded)
            return;
        QMenu menu(this);
        auto* row = new SwitchRow(guarded->showFriendSuggestions, QStringLiteral("Предложения друзей"), [guarded](bool) {
            if (guarded)
                guarded->toggleShowFriendSuggestions();
        });
        row->setMinimumHeight(48);
        auto* action = new QWidgetAction(&menu);
        action->setDefaultWidget(row);
        menu.addAction(action);
        menu.exec(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    });
    auto* bar = AppAppBar::withTitle(QStringLiteral("Подбор"), {menuButton});
    appBar_ = bar;
    auto* body = new QWidget;
    auto* scaffold = new ResponsiveScaffold(appBar_, body, nullptr, nullptr, this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold);

    placeholder_ = new QWidget(this);
    placeholder_->setObjectName(QStringLiteral("suggesterPlaceholder"));
    // Parented without a member: placeCards() finds them as direct children, in the order they
    // were made, which puts the last one on top.
    for (int i = 0; i < 3; ++i)
        new PlaceholderCard(placeholder_);
    undo_ = new KitIconButton(AppIcons::undo(), 24, 48, {}, this);
    undo_->setObjectName(QStringLiteral("undoButton"));
    undoEffect_ = new QGraphicsOpacityEffect(undo_);
    undoEffect_->setOpacity(0.0);
    undo_->setGraphicsEffect(undoEffect_);
    undo_->hide();
    undoFade_ = new KitAnimationController(kUndoFadeMs, this, 0.0);
    connect(undoFade_, &KitAnimationController::valueChanged, this, [this](double v) {
        // Fully shown: painted directly; fully gone: hidden, so it takes no pointer either.
        undoEffect_->setOpacity(v);
        undoEffect_->setEnabled(v < 1.0);
        undo_->setVisible(v > 0.0);
    });
    // Connected before the gauge's own handler, so the gauge is already shown when it takes a mark.
    connect(holder_, &SuggesterProvider::markGaugeChanged, this, [this] {
        gauge_->setVisible(front_ && front_->isDragging());
        gauge_->raise();
    });
    gauge_ = new MarkGauge(holder_, this);
    gauge_->move(kGaugeLeft - MarkGauge::kPulseMargin, kGaugeTop - MarkGauge::kPulseMargin);
    gauge_->hide();

    connect(holder_, &ChangeNotifier::changed, this, &SuggesterPage::rebuild);
    connect(animation_, &StackAnimation::changed, this, &SuggesterPage::rebuild);
    rebuild();
    // Put off until the event loop runs, so the constructor finishes before the load changes the
    // holder and calls back into the page.
    QTimer::singleShot(0, this, [guarded] {
        if (guarded)
            spawn(guarded->loadPredictions());
    });
}

SuggesterPage::~SuggesterPage() = default;

double SuggesterPage::undoOpacity() const
{
    return undoFade_->value();
}

QRect SuggesterPage::cardBox() const
{
    const QRectF area(0, kTopSpace, width(), std::max(0, height() - kTopSpace - kBottomSpace));
    const QSizeF box = suggesterCardBox(size());
    // scaled() would also enlarge, so boundedTo() keeps the card at its wanted size when there is
    // room. Too little room shrinks it in proportion: a 369 x 576 box in 500 px of height becomes
    // about 320 x 500.
    const QSizeF fitted = box.scaled(area.size(), Qt::KeepAspectRatio).boundedTo(box);
    return QRectF(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2, fitted.width(),
                  fitted.height())
        .toRect();
}

void SuggesterPage::rebuild()
{
    const bool animating = animation_->isAnimating();
    // At rest up to three cards are shown; an animation needs a fourth, the one that comes out at
    // the back after a rating or goes into hiding on undo.
    const int take = std::min<int>(int(holder_->queue.size()), animating ? 4 : 3);
    // The front card is made anew only when the holder names a new one.
    const PredictedAnimeProviderPtr frontCard = take > 0 ? holder_->queue.first() : nullptr;
    // rebuild() runs on every animation frame, so an unchanged card has to keep its widget, or its
    // flight and its drag would be cut off. The key is checked besides the pointer because a
    // failed request keeps the same card but asks for a new widget.
    if (!frontCard || frontKey_ != holder_->cardKey || !front_ || front_->card() != frontCard) {
            delete front_.data();
            front_ = nullptr;
        if (frontCard) {
            // Set only during an undo, when the title's state tells which side the card left by;
            // other new front cards appear at rest.
            const std::optional<UserAnimeState> returning =
                holder_->isUndoing && frontCard->anime ? frontCard->anime->userState : std::nullopt;
            front_ = new SuggesterFirstCard(frontCard, holder_, returning, this);
            front_->show();
        }
        frontKey_ = holder_->cardKey;
    }
    // The cards behind, rebuilt only when the taken cards change.
    QList<PredictedAnimeProviderPtr> wanted;
    for (int i = 1; i < take; ++i)
        wanted.append(holder_->queue.at(i));
    QList<PredictedAnimeProviderPtr> have;
    for (AnimeSuggesterCard* card : back_)
        have.append(card->card());
    // Compared by card pointer and order. Frames of a running animation change neither, so they
    // only move the widgets.
    if (have != wanted) {
        qDeleteAll(back_);
        back_.clear();
        for (const PredictedAnimeProviderPtr& card : wanted) {
            auto* face = new AnimeSuggesterCard(card, this);
            face->show();
            back_.append(face);
        }
    }
    placeholder_->setVisible(holder_->isLoading);
    const bool canUndo = bool(holder_->lastRated);
    QPointer<SuggesterProvider> guarded = holder_;
    undo_->setOnPressed(canUndo ? std::function<void()>([guarded] {
        if (guarded)
            guarded->undo();
    })
                                : std::function<void()>());
    const double undoTarget = canUndo ? 1.0 : 0.0;
    if (undoTarget != (undoFade_->isAnimating() ? (undoFade_->isForward() ? 1.0 : 0.0) : undoFade_->value())) {
        if (canUndo)
            undo_->show(); // seen while it fades in
        KitMotion::animateWhileVisible(undoFade_, this, undoTarget, kUndoFadeMs, KitCurves::easeIn);
    }
    placeCards();
}

void SuggesterPage::placeCards()
{
    const QRect box = cardBox();
    const double t = animation_->value();
    const bool animating = animation_->isAnimating();
    const bool undoing = holder_->isUndoing;
    // Drawn in reverse order: the last behind, the front card on top.
    for (int i = int(back_.size()); i >= 1; --i) {
        AnimeSuggesterCard* card = back_[i - 1];
        const bool isBack = animating && i == int(back_.size()) && i == 3;
        QRectF r(box);
        if (isBack) {
            const QPointF insetRise = backCardInsetAndRise(i, t, undoing);
            r.adjust(insetRise.x(), -insetRise.y(), -insetRise.x(), -insetRise.y());
        } else {
            const double inset = stackCardInset(i, t, animating, undoing);
            // The top and bottom move up by the inset and the sides move in by it, so the height
            // stays and a strip of the card shows above the one in front.
            r.adjust(inset, -inset, -inset, -inset);
        }
        card->setGeometry(r.toRect());
        card->raise();
    }
    if (front_) {
        front_->setRestBox(box);
        front_->raise();
    }
    // The placeholder stack: two cards peeking out above a full one.
    placeholder_->setGeometry(rect());
    const QList<QWidget*> placeholders = placeholder_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < placeholders.size(); ++i) {
        // With three cards the insets are 2, 1 and 0 steps, so the last made is the full one in
        // front.
        const double inset = (placeholders.size() - 1 - i) * kStackInset;
        placeholders[i]->setGeometry(QRectF(box).adjusted(inset, -inset, -inset, -inset).toRect());
    }
    // The order of the raises is the final stacking: placeholders over the cards, then the undo
    // button, then the gauge.
    placeholder_->raise();
    undo_->move(width() - kUndoSide - undo_->width(), height() - kUndoMargin - undo_->height());
    undo_->raise();
    gauge_->raise();
}

void SuggesterPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCards();
}

void registerSuggesterScreens()
{
    // The builder makes the page without a parent, so whoever calls it takes over the ownership.
    ScreenRegistry::setBuilder(RouteScreen::SuggesterPage,
                               [](const ScreenSpec&, QWidget*) -> QWidget* { return new SuggesterPage; });
}
