/*
 * Turns the strip's scroll position into a selection and keeps the continue card, the hide card
 * and the painted outline in step with it. Scrolling reaches followStrip(), which starts the page
 * flip and the tab fade and then stores the new position in the holder, the one place where the
 * selection lives. refresh() reads the holder back into the cards and must find the flip already
 * under way, or it would jump the pages. The tab stays at the old card through previous_ until the
 * fade-out completes. The tiles and pages above the row class only paint and forward presses; the
 * entries they show are shared with the holder.
 */
#include "last_watch/widgets/last_watched_small_row.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_list_page/widgets/content_row.h"
#include "components/animation/kit_animation.h"
#include "components/animation/shown_watcher.h"
#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icons.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "last_watch/last_watched_provider.h"
#include "last_watch/widgets/latest_watch_painter.h"
#include "navigation/global_navigator.h"
#include "navigation/main_screen.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace last_watched_small_row_detail {
constexpr double kFadeX1 = 0.645; // ease-in-out-cubic
constexpr double kFadeY1 = 0.045;
constexpr double kFadeX2 = 0.355;
constexpr double kFadeY2 = 1.0;
constexpr double kRestoreX1 = 0.215; // ease-out-cubic
constexpr double kRestoreY1 = 0.61;
constexpr double kRestoreX2 = 0.355;
constexpr double kRestoreY2 = 1.0;
constexpr int kBlackThemeId = 2;
constexpr double kOutlineTitleOpacity = 0.1;
constexpr double kLoadingOpacity = 0.6;
constexpr double kTextSize = 18;
constexpr double kStudioTextSize = 12;

// Binds the control points, because animateTo() is given a plain one-argument curve function.
double easeOutCubic(double t)
{
    return KitCurves::cubic(kRestoreX1, kRestoreY1, kRestoreX2, kRestoreY2, t);
}

// Works on a copy of the theme's body style, so the theme itself keeps its size and weight.
QFont font(double size, int weight)
{
    ThemeTextStyle s = MyTheme::current().bodyTextStyle;
    s.size = size;
    s.weight = weight;
    return s.font();
}

// The route argument shares ownership of the entry, so whether nextEpisode was cleared before this
// call is visible to the page that opens.
void openEntry(const std::shared_ptr<LastWatchedAnime>& entry)
{
    const QString route = QStringLiteral("/anime/") + QString::number(entry->animeId);
    spawn(GlobalNavigator::instance().pushNamed(route, QVariant::fromValue(entry)));
}

// Supplies a finished task to callers that are not coroutines themselves.
QCoro::Task<void> done()
{
    co_return;
}

// The holder's onRestored while a small row lives; recognised on the row's destruction.
struct RestoredHook {
    // Weak, because the holder stores this hook and may outlive the row.
    QPointer<LastWatchedSmallRow> row;
    // A plain function rather than a coroutine: it touches the hook only before returning, so the
    // holder may drop or replace the hook while the returned task is still around.
    QCoro::Task<void> operator()(int index, std::shared_ptr<LastWatchedAnime>) const
    {
        if (row)
            row->ensureIndexVisible(index);
        return done();
    }
};

// "<number> Серия" drawn from `x` (right-aligned at `x` when `alignRight`); returns its width.
double paintEpisode(QPainter& p, qint64 number, const QRectF& box, bool alignRight, const QColor& color)
{
    const QFont bold = font(kTextSize, 700);
    const QFont plain = font(kTextSize, 400);
    const QString n = QString::number(number);
    const QString word = QStringLiteral(" Серия");
    const double wn = QFontMetricsF(bold).horizontalAdvance(n);
    const double ww = QFontMetricsF(plain).horizontalAdvance(word);
    // The two parts differ in weight and are measured apart. Right-aligned in a box ending at 300,
    // with a number 20 wide and a word 50 wide, the text starts at 230.
    double x = alignRight ? box.right() - wn - ww : box.left();
    p.setPen(color);
    p.setFont(bold);
    // One extra unit of width gives fractional advances some slack, so the last glyph is not cut
    // off.
    p.drawText(QRectF(x, box.top(), wn + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, n);
    x += wn;
    p.setFont(plain);
    p.drawText(QRectF(x, box.top(), ww + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, word);
    return wn + ww;
}
} // namespace last_watched_small_row_detail

namespace lwsr_d = last_watched_small_row_detail;

// ---- ContinueTile ------------------------------------------------------------------------------

ContinueTile::ContinueTile(const QString& iconName, std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), iconName_(iconName)
{
    setFixedSize(kSize, kSize);
    // Goes through the setter so that flag, action, focus policy and cursor agree from the start.
    setEnabledAction(true, std::move(onPressed));
}

// The state is kept apart from QWidget's own enabled flag: a disabled tile still receives mouse
// events, and press() is what refuses them. Disabling also drops the stored action and with it
// anything it captured, such as an entry.
void ContinueTile::setEnabledAction(bool enabled, std::function<void()> onPressed)
{
    enabled_ = enabled;
    onPressed_ = enabled ? std::move(onPressed) : std::function<void()>();
    setFocusPolicy(enabled_ ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::update();
}

void ContinueTile::press()
{
    if (!enabled_)
        return;
    // Runs a copy, since the action can lead to setEnabledAction() replacing onPressed_, or to the
    // tile's destruction, while it is still executing.
    if (auto run = onPressed_)
        run();
}

void ContinueTile::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // An enabled tile is 47 high, leaving the lowest 3 units for the shadow drawn at the same size
    // 3 lower. A disabled tile has no shadow and fills all 50.
    const QRectF tile(0, 0, kSize, kSize - (enabled_ ? kElevation : 0));
    if (enabled_) {
        p.setBrush(KitColors::withOpacity(theme.shadowColor, 0.35));
        p.drawRoundedRect(tile.translated(0, kElevation), theme.borderRadius, theme.borderRadius);
    }
    p.setBrush(theme.buttonColor);
    p.drawRoundedRect(tile, theme.borderRadius, theme.borderRadius);
    const QColor icon = enabled_ ? theme.foregroundColor : KitColors::withOpacity(theme.foregroundColor, 0.5);
    // The horizontal inset is (50 - 35) / 2 = 7.5. Vertically it is 6 when enabled and 7.5 when
    // disabled, so the icon stays centred on the visible tile face.
    const double inset = (tile.width() - kIconSize) / 2;
    const QRectF iconBox(inset, (tile.height() - kIconSize) / 2, kIconSize, kIconSize);
    AppIcons::paint(p, iconBox, AppIcons::material(iconName_), icon);
    if (hasFocus()) {
        // The pen is 2 wide and straddles its path, so the ring is pulled in by 1 to stay inside
        // the tile.
        p.setPen(QPen(theme.accentColor, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(1, 1, -1, -1), theme.borderRadius, theme.borderRadius);
    }
}

void ContinueTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release within the bounds, so dragging off the tile before letting go cancels the
    // click. A disabled tile still consumes the event, although press() does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        press();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ContinueTile::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- LastWatchedContinuePages ------------------------------------------------------------------

LastWatchedContinuePages::LastWatchedContinuePages(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LastWatchedContinuePages"));
    setFixedHeight(kHeight);
    // The pages only paint, so mouse events pass through them to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LastWatchedContinuePages::setEntries(QList<std::shared_ptr<LastWatchedAnime>> entries)
{
    entries_ = std::move(entries);
    // Repaints even for an equal list, because the entries are shared and their contents can
    // change in place.
    update();
}

void LastWatchedContinuePages::setPage(double page)
{
    // Both the flip animation and refresh() report the page, so an unchanged value is dropped here
    // without a repaint.
    if (page == page_)
        return;
    page_ = page;
    update();
}

void LastWatchedContinuePages::paintEvent(QPaintEvent*)
{
    if (entries_.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    // At most two pages overlap the widget. Page 1.25 paints page 1 at -12.5 and page 2 at 37.5; a
    // whole page 2 puts page 3 at 50, just outside, and the check below skips it. Indices beyond
    // either end are skipped as well.
    const int first = int(std::floor(page_));
    for (int i = first; i <= first + 1; ++i) {
        if (i < 0 || i >= entries_.size())
            continue;
        const double top = (i - page_) * kHeight;
        if (top >= kHeight || top <= -kHeight)
            continue;
        paintPage(p, *entries_[i], QRectF(0, top, width(), kHeight));
    }
}

void LastWatchedContinuePages::paintPage(QPainter& p, const LastWatchedAnime& entry, const QRectF& box) const
{
    const MyTheme& theme = MyTheme::current();
    const QColor text = theme.bodyTextStyle.color;
    // Left: the last watched episode over its watched fraction.
    const qint64 last = entry.lastWatchedEpisode ? entry.lastWatchedEpisode->number : 0;
    const QRectF line(box.left(), box.top() + 6, box.width() / 2, 26);
    const double textWidth = lwsr_d::paintEpisode(p, last, line, false, text);
    // The bar is as wide as the text but at least 100, so a short episode number still gets a
    // readable bar. At 100 wide, a fraction of 0.4 fills 40.
    const QRectF track(box.left(), line.bottom() + 4, std::max(textWidth, 100.0), 6);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.subtleColor);
    p.drawRoundedRect(track, 3, 3);
    p.setBrush(KitColors::withOpacity(theme.accentColor, 0.85));
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * LastWatchedProvider::watchedFraction(entry), track.height())), 3, 3);

    // Right: the next episode.
    const QRectF right(box.left() + box.width() / 2, box.top(), box.width() / 2, box.height());
    // Both conditions are needed: a pending lookup hides a next episode that is already set, and a
    // missing one also falls through to the blocks below.
    if (!entry.nextEpisodePending && entry.nextEpisode) {
        const NextEpisode& next = *entry.nextEpisode;
        // A numbered episode wins over a date. With neither, the right half stays empty.
        if (next.episode) {
            lwsr_d::paintEpisode(p, next.episode->number, right, true, text);
        } else if (next.nextEpisodeAt) {
            const QString days =
                LastWatchedProvider::daysUntilNewEpisode(LastWatchedProvider::nextEpisodeDate(next), Clock::instance().now());
            const QFont f = lwsr_d::font(lwsr_d::kTextSize, 400);
            const double w = QFontMetricsF(f).horizontalAdvance(days);
            const double iconSize = 18;
            // The text ends at the right edge and the icon sits 6 to its left. With an edge at 300
            // and text 60 wide, the text starts at 240 and the icon covers 216 to 234.
            const double x = right.right() - w;
            p.setFont(f);
            p.setPen(text);
            p.drawText(QRectF(x, right.top(), w + 1, right.height()), Qt::AlignLeft | Qt::AlignVCenter, days);
            AppIcons::paint(p, QRectF(x - 6 - iconSize, right.center().y() - iconSize / 2, iconSize, iconSize),
                            AppIcons::calendar(), text);
        }
        return;
    }
    // Still looked up: two blocks the size of "16 Серия" and "AnimeVost".
    const QSizeF upper = QFontMetricsF(lwsr_d::font(lwsr_d::kTextSize, 700)).size(0, QStringLiteral("16 Серия"));
    const QSizeF lower = QFontMetricsF(lwsr_d::font(lwsr_d::kStudioTextSize, 400)).size(0, QStringLiteral("AnimeVost"));
    // Centres the two blocks and their gap of 2 as one group. Heights of 24 and 16 make 42, so in
    // a page centred at 25 the upper block starts at 4.
    const double top = right.center().y() - (upper.height() + 2 + lower.height()) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(KitColors::withOpacity(text, lwsr_d::kLoadingOpacity));
    p.drawRoundedRect(QRectF(QPointF(right.right() - upper.width(), top), upper), 4, 4);
    p.drawRoundedRect(QRectF(QPointF(right.right() - lower.width(), top + upper.height() + 2), lower), 4, 4);
}

// ---- LastWatchedContinueCard -------------------------------------------------------------------

LastWatchedContinueCard::LastWatchedContinueCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LastWatchedContinueCard"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSide, kTop, kSide, kBottom);
    row->setSpacing(12);
    QPointer<LastWatchedContinueCard> self(this);
    play_ = new ContinueTile(QStringLiteral("play-rounded"), [self] {
        if (!self)
            return;
        // The entry is looked up at press time, so this one action serves whatever is selected
        // then.
        if (const auto entry = self->selectedEntry()) {
            // The title page continues the last watched episode.
            entry->nextEpisode.reset();
            lwsr_d::openEntry(entry);
        }
    });
    play_->setObjectName(QStringLiteral("ContinuePlayTile"));
    row->addWidget(play_);
    pages_ = new LastWatchedContinuePages;
    row->addWidget(pages_, 1);
    // This fixed box keeps its place in the layout when the tile inside is hidden, so the pages do
    // not change width between entries.
    nextBox_ = new QWidget;
    nextBox_->setFixedSize(ContinueTile::kSize, ContinueTile::kSize);
    next_ = new ContinueTile(QStringLiteral("fast-forward"), {}, nextBox_);
    next_->setObjectName(QStringLiteral("ContinueNextTile"));
    row->addWidget(nextBox_);
}

std::shared_ptr<LastWatchedAnime> LastWatchedContinueCard::selectedEntry() const
{
    // Must come before the clamp, whose upper bound would be -1 for an empty list. With 3 entries,
    // a selection of 5 gives index 2.
    if (entries_.isEmpty())
        return nullptr;
    return entries_[std::clamp(selected_, 0, int(entries_.size()) - 1)];
}

void LastWatchedContinueCard::setEntries(const QList<std::shared_ptr<LastWatchedAnime>>& entries, int selected)
{
    entries_ = entries;
    selected_ = selected;
    pages_->setEntries(entries);
    // Unlike the play tile, the next tile's action captures the entry chosen here, so this method
    // has to run again whenever the selection or an entry's next episode changes.
    const auto entry = selectedEntry();
    const bool hasEpisode = entry && entry->nextEpisode && entry->nextEpisode->episode;
    const bool hasDate = entry && entry->nextEpisode && entry->nextEpisode->nextEpisodeAt;
    // With only a date the tile is shown but disabled; with neither number nor date it is hidden.
    next_->setVisible(hasEpisode || hasDate);
    std::function<void()> onNext;
    if (hasEpisode) {
        // The title page starts the next episode: it is left in place.
        onNext = [entry] { lwsr_d::openEntry(entry); };
    }
    next_->setEnabledAction(hasEpisode, std::move(onNext));
}

// ---- LastWatchedSmallRow -----------------------------------------------------------------------

LastWatchedSmallRow::LastWatchedSmallRow(LastWatchedProvider* holder, QWidget* parent)
    : QWidget(parent), holder_(holder), controller_(std::make_unique<SmoothScrollController>())
{
    setObjectName(QStringLiteral("LastWatchedSmallRow"));
    setFixedHeight(kHeight);
    // The see-all button goes through the bottom bar's navigation, not through the global
    // navigator that opens titles.
    heading_ = new ContentRowHeading(QStringLiteral("Смотрю"), [] {
        BottomBarNavigationProvider::instance().pushReplace(QStringLiteral("/lastWatch"));
    }, nullptr, this);
    heading_->setContentsMargins(LastWatchedStrip::kLeading, 0, LastWatchedStrip::kLeading, 0);

    // Qt stacks later siblings above earlier ones, so both cards must be created before the strip
    // that has to lie on top of them.
    continueCard_ = new LastWatchedContinueCard(this);

    // The hide card of the remove mode, placed like the continue card.
    hideCard_ = new QWidget(this);
    hideCard_->setObjectName(QStringLiteral("LastWatchedHideCard"));
    hideCard_->setFixedHeight(LastWatchedContinueCard::kHeight);
    auto* hide = new QHBoxLayout(hideCard_);
    hide->setContentsMargins(LastWatchedContinueCard::kSide, LastWatchedContinueCard::kTop, LastWatchedContinueCard::kSide,
                             LastWatchedContinueCard::kBottom);
    hide->setSpacing(12);
    // The button actions hold the holder weakly and test it on each press, since it is not owned
    // by this row.
    QPointer<LastWatchedProvider> guarded = holder_;
    auto* hideTile = new ContinueTile(QStringLiteral("visibility-off"), [guarded] {
        if (guarded)
            spawn(guarded->removeFromHistory());
    });
    hideTile->setObjectName(QStringLiteral("HideTile"));
    hide->addWidget(hideTile);
    auto* text = new QLabel(QStringLiteral("Убрать из списка просмотренных"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(lwsr_d::font(lwsr_d::kTextSize, 400));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, MyTheme::current().bodyTextStyle.color);
    text->setPalette(pal);
    hide->addWidget(text, 1);
    undoButton_ = new KitIconButton(AppIcons::undo(), 24, 40, [guarded] {
        if (guarded)
            spawn(guarded->undoLastRemove());
    });
    hide->addWidget(undoButton_);
    hide->addWidget(new KitIconButton(AppIcons::close(), 24, 40, [guarded] {
        if (guarded)
            guarded->toggleRemoveMode();
    }));

    // The strip lies over both: its cards take the clicks.
    strip_ = new LazyListView(controller_.get(), Qt::Horizontal, this);
    strip_->setObjectName(QStringLiteral("LastWatchedSmallStrip"));
    strip_->setItemExtent(LastWatchedStrip::kCardWidth);
    strip_->setSpacing(LastWatchedStrip::kGap);
    strip_->setPadding(QMarginsF(LastWatchedStrip::kLeading, 0, LastWatchedStrip::kLeading, 0));
    // New cards come from the first callback; the second re-targets an existing card and returns
    // false when it cannot.
    strip_->setItemBuilder([this](int i) { return buildCard(i); }, [this](QWidget* w, int i) { return rebindCard(w, i); });

    // The animated value is the page number itself, so moving from 1 to 2 passes through the
    // fractional pages that the widget paints.
    pages_ = new KitAnimationController(kFlipMs, this);
    connect(pages_, &KitAnimationController::valueChanged, this, [this](double v) { continueCard_->pages()->setPage(v); });
    // Starts at 1, so the tab is fully visible before any selection change.
    fade_ = new KitAnimationController(kFadeMs, this, 1.0);
    connect(fade_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(fade_, &KitAnimationController::completed, this, [this] {
        // Faded out at the old card: the tab moves to the selection and fades in there.
        if (fade_->isForward())
            return;
        // Cleared before the fade-in starts, so that tabIndex() already returns the new selection
        // when the tab reappears.
        previous_.reset();
        fade_->forward();
    });
    connect(controller_.get(), &ScrollController::changed, this, &LastWatchedSmallRow::followStrip);
    watcher_ = new ShownWatcher(this, [this](bool shown) { onShown(shown); });

    if (holder_) {
        // The holder has a single onRestored slot, so the row built last receives the restores.
        // Storing a named type instead of a lambda lets the destructor find out whose hook is in
        // place.
        lwsr_d::RestoredHook hook{this};
        holder_->onRestored = hook;
    }
    // Comes last because it uses the strip, both cards, the undo button and the page animation
    // created above.
    refresh();
}

LastWatchedSmallRow::~LastWatchedSmallRow()
{
    if (holder_) {
        // target() gives null for an empty slot or another callable type. Comparing the row as
        // well leaves alone a hook that a newer row has installed.
        const auto* hook = holder_->onRestored.target<lwsr_d::RestoredHook>();
        if (hook && hook->row == this)
            holder_->onRestored = nullptr;
    }
    // The strip goes before its controller.
    delete strip_;
    // Members are destroyed before QWidget deletes its children, so a strip left to its parent
    // would outlive controller_.
    strip_ = nullptr;
}

void LastWatchedSmallRow::refresh()
{
    if (!holder_)
        return;
    const auto& items = holder_->items;
    QList<AnimeProviderPtr> holders;
    holders.reserve(items.size());
    for (const auto& entry : items)
        holders.append(entry->anime());
    // Compared in order, so a reordered list also counts as changed and gets its cards rebound.
    const bool same = holders == holders_;
    // Stored before the strip is touched, because buildCard() and rebindCard() read holders_ when
    // the strip asks for cards.
    holders_ = holders;
    if (strip_->itemCount() != holders_.size())
        strip_->setItemCount(int(holders_.size()));
    if (!same)
        strip_->refreshItems();
    const int n = int(items.size());
    // Runs even when the titles are the same, since a next episode or watched fraction can change
    // inside an entry.
    continueCard_->setEntries(items, holder_->position);
    // The pages follow a selection made elsewhere (removal, restore, leaving the remove mode)
    // without flipping; in the remove mode they stay.
    const int target = n > 0 ? std::clamp(holder_->position, 0, n - 1) : 0;
    // Jumps only if no flip is running and the target really differs. If the pages stand at 3 and
    // a removal leaves the position at 2, they are set to 2 at once.
    if (!holder_->removeMode() && !pages_->isAnimating() && target != pageTarget_) {
        pageTarget_ = target;
        pages_->setValue(target);
    }
    continueCard_->pages()->setPage(pages_->value());
    // With no entries left, the hide card stays away even if the mode is still on.
    const bool removeMode = holder_->removeMode() && n > 0;
    hideCard_->setVisible(removeMode);
    continueCard_->setVisible(!removeMode);
    undoButton_->setVisible(holder_->canUndoRemove());
    update();
}

// An index past the known titles gets a card without one instead of reading outside the list.
QWidget* LastWatchedSmallRow::buildCard(int index)
{
    auto* card = AnimeGridCard::numbered(index < holders_.size() ? holders_[index] : nullptr, index);
    hookCard(card, index);
    return card;
}

bool LastWatchedSmallRow::rebindCard(QWidget* widget, int index)
{
    AnimeGridCard* card = index < holders_.size() ? AnimeGridCard::renumber(widget, holders_[index], index) : nullptr;
    if (!card)
        return false;
    // The actions capture the index, so a reused card has to be hooked again or it would act on
    // its former position.
    hookCard(card, index);
    return true;
}

void LastWatchedSmallRow::hookCard(AnimeGridCard* card, int index)
{
    QPointer<LastWatchedSmallRow> self(this);
    card->setOnTap([self, index] {
        // The index was fixed when the card was bound, and the list may have shrunk since, so it
        // is checked at the time of the tap.
        if (!self || !self->holder_ || index >= self->holder_->items.size())
            return;
        const auto entry = self->holder_->items[index];
        const QString route = QStringLiteral("/anime/") + QString::number(entry->animeId);
        // Passes the title and not the history entry, which sets a plain opening apart from the
        // continue tiles.
        spawn(GlobalNavigator::instance().pushNamed(route, QVariant::fromValue(entry->anime())));
    });
    // The mode belongs to the whole row: the pressed card's index is not used, and hiding later
    // works on the selection.
    card->setOnLongPress([self] {
        if (self && self->holder_)
            self->holder_->toggleRemoveMode();
    });
}

void LastWatchedSmallRow::followStrip()
{
    update(); // the outline follows the strip
    // In a wide window this row is hidden, so its scroll offset must not alter the shared
    // position.
    if (!holder_ || !SizeExtensions::isSm(window()->width()))
        return;
    const int p = holder_->position;
    const int n = int(holder_->items.size());
    // An empty result means the selection stays as it is, and nothing below needs to run.
    const std::optional<int> next = LastWatchedStrip::selectionFor(controller_->offset(), p, n);
    if (!next)
        return;
    // The flip starts before the holder notifies, so the refresh it causes does not jump the pages.
    if (!holder_->removeMode()) {
        pageTarget_ = *next;
        pages_->animateTo(*next, kFlipMs, &KitCurves::easeIn);
    }
    // Taken from the position before setPosition() changes it. If the selection moves from 1 to 2
    // and on to 3 during one fade, the fading tab is then the one at 2.
    previous_ = p;
    fade_->reverse();
    holder_->setPosition(*next);
    // A selection made while the row is unseen finishes its motion at once.
    if (!watcher_->isShown())
        onShown(false);
}

void LastWatchedSmallRow::onShown(bool shown)
{
    if (shown)
        return;
    // Nothing ticks while the row cannot be seen: running motion jumps to its end.
    if (pages_->isAnimating())
        pages_->setValue(pageTarget_);
    // Also taken when previous_ alone is left over, because the tab would otherwise remain at the
    // old card.
    if (fade_->isAnimating() || previous_) {
        previous_.reset();
        fade_->setValue(1.0);
    }
}

double LastWatchedSmallRow::page() const
{
    return pages_->value();
}

double LastWatchedSmallRow::fade() const
{
    // The curve is applied on reading only; the controller keeps the raw progress, which the
    // completion handler and reversal depend on.
    return KitCurves::cubic(lwsr_d::kFadeX1, lwsr_d::kFadeY1, lwsr_d::kFadeX2, lwsr_d::kFadeY2, fade_->value());
}

bool LastWatchedSmallRow::isAnimating() const
{
    return pages_->isAnimating() || fade_->isAnimating();
}

int LastWatchedSmallRow::tabIndex() const
{
    if (previous_)
        return *previous_;
    return holder_ ? holder_->position : 0;
}

double LastWatchedSmallRow::outlineOffset() const
{
    // Until the strip is attached to the controller there is no scroll position to read.
    // Afterwards, scrolled to 250 with an extent of 120, tab 2 would give 10.
    if (!controller_->hasClients())
        return 0;
    return controller_->offset() - LastWatchedStrip::kItemExtent * tabIndex();
}

void LastWatchedSmallRow::ensureIndexVisible(int index)
{
    if (!SizeExtensions::isSm(window()->width()))
        return;
    ScrollPosition* position = controller_->position();
    // Before the first layout the extents are unknown and no target could be computed.
    if (!position || !position->hasContentDimensions() || !position->hasViewportDimension())
        return;
    // Scrolls the least distance that shows the card. Taking an extent of 120, a leading of 16 and
    // a viewport of 360, card 3 spans 376 to 496: offset 0 moves to 136, offset 400 moves back to
    // 376, and offset 200 stays.
    const double s = index * LastWatchedStrip::kItemExtent + LastWatchedStrip::kLeading;
    const double t = s + LastWatchedStrip::kItemExtent;
    const double offset = position->pixels();
    std::optional<double> target;
    if (offset > s)
        target = s;
    else if (t > offset + position->viewportDimension())
        target = t - position->viewportDimension();
    if (!target)
        return;
    // std::clamp needs its bounds in order, so the upper one is raised to at least the lower.
    const double clamped = std::clamp(*target, position->minScrollExtent(), std::max(position->minScrollExtent(), position->maxScrollExtent()));
    controller_->animateTo(clamped, kRestoreMs, &lwsr_d::easeOutCubic);
}

void LastWatchedSmallRow::layoutParts()
{
    // The strip and the cards overlap, so they are placed by hand and not by a layout. A card is
    // 24 + 50 + 5 = 79 high, which puts its top 219 below the heading; both cards share that place
    // because just one is visible.
    const int stackTop = ContentRowHeading::kHeight;
    heading_->setGeometry(0, 0, width(), ContentRowHeading::kHeight);
    strip_->setGeometry(0, stackTop + kStripTop, width(), int(LastWatchedStrip::kCardHeight));
    const int cardTop = stackTop + kStackHeight - LastWatchedContinueCard::kHeight;
    continueCard_->setGeometry(0, cardTop, width(), LastWatchedContinueCard::kHeight);
    hideCard_->setGeometry(0, cardTop, width(), LastWatchedContinueCard::kHeight);
}

void LastWatchedSmallRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void LastWatchedSmallRow::paintEvent(QPaintEvent*)
{
    // Without entries there is no card for the tab to surround, so no outline is drawn.
    if (!holder_ || holder_->items.isEmpty())
        return;
    const MyTheme& theme = MyTheme::current();
    LatestWatchPainter painter;
    painter.background = theme.backgroundColor;
    painter.outline = KitColors::over(theme.titleTextStyle.color, lwsr_d::kOutlineTitleOpacity, theme.outlineColor);
    painter.offset = outlineOffset();
    painter.thick = theme.themeID == lwsr_d::kBlackThemeId;
    painter.fade = fade();
    QPainter p(this);
    // Moves the origin below the heading, matching stackTop in layoutParts(); the two must change
    // together or the outline drifts from the cards. A parent paints before its children, so the
    // outline lies behind them.
    p.translate(0, ContentRowHeading::kHeight);
    painter.paint(p, QSizeF(width(), kStackHeight));
}
