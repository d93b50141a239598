/*
 * Draws and drives the episode picker laid over the player: a bar with two carets and a centre
 * label, and an episode list that grows out of it. The switcher holds the dropdown, which holds
 * the list view; the list has no child widget per row but paints through the static functions that
 * the single episode item uses too. What is shown comes from the providers in the holders: a tap
 * calls a provider, and its change signal leads back to a repaint or a refresh. When the episode
 * changes, the old one is read first and the player is told last. A long press on a row's progress
 * cell runs the reset flow instead of choosing the row.
 */
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/offline_progress_store.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "components/animation/kit_animation.h"
#include "components/icons/app_icons.h"
#include "provider_container.h"
#include "utils/async.h"
#include "utils/combined_tap_and_long_press_gesture_recognizer.h"
#include "utils/connectivity_provider.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace full_screen_episode_switcher_detail {

// Fades the names of the episodes that are not current on a dark background; the current one stays
// plain white.
constexpr double kDarkOtherAlpha = 0.7;
constexpr double kBarFillAlpha = 0.8;
constexpr double kBarTrackAlpha = 0.4;
constexpr int kNameGap = 4;
constexpr int kFillerPadding = 6;
constexpr int kFillerHeight = 22;
constexpr int kCaretSize = 14;
constexpr int kLabelGap = 8;

// Scales the alpha the colour already has rather than replacing it, so a theme colour that is
// partly transparent stays so: 0.5 scaled by 0.4 gives 0.2.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// Used both to measure the filler tag and to draw it. A font changed in one place only would leave
// the text off the width of its frame.
QFont fillerFont()
{
    ThemeTextStyle s = MyTheme::current().bodyTextStyle.withSize(EpisodeDropdownItem::kFillerTextPx).withWeight(600);
    return s.font();
}

// A caret pointing left or right, drawn as two strokes.
void paintCaret(QPainter& p, const QRectF& box, const QColor& color, bool right)
{
    const QPointF c = box.center();
    // With a caret size of 14, h is 7 and w is 3.5, so the caret is 14 high and 7 wide around the
    // centre of its box, whatever the size of that box.
    const double h = kCaretSize / 2.0;
    const double w = h / 2.0;
    QPainterPath path;
    if (right) {
        path.moveTo(c.x() - w, c.y() - h);
        path.lineTo(c.x() + w, c.y());
        path.lineTo(c.x() - w, c.y() + h);
    } else {
        path.moveTo(c.x() + w, c.y() - h);
        path.lineTo(c.x() - w, c.y());
        path.lineTo(c.x() + w, c.y() + h);
    }
    p.save();
    QPen pen(color, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

// Counts only a real bool that is true. A missing key gives an invalid variant and so false, and a
// text or a number is not converted, so an incomplete answer never starts a reset.
bool flag(const QVariantMap& answer, const QString& key)
{
    const QVariant v = answer.value(key);
    return v.typeId() == QMetaType::Bool && v.toBool();
}

} // namespace full_screen_episode_switcher_detail

using namespace full_screen_episode_switcher_detail;

// ---- EpisodeDropdownItem -------------------------------------------------------------------------

EpisodeDropdownItem::EpisodeDropdownItem(PlayerPageHolders holders, AnimeEpisodePtr episode, bool compact,
                                         bool darkBackground, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), episode_(std::move(episode)), compact_(compact), dark_(darkBackground),
      gesture_(std::make_unique<CombinedTapAndLongPressGestureRecognizer>())
{
    setObjectName(QStringLiteral("episodeDropdownItem"));
    setMinimumHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // A repaint is enough here: paintEvent builds the look afresh from the providers, so the item
    // keeps no copy that could go stale.
    if (holders_.dubs)
        connect(holders_.dubs, &ChangeNotifier::changed, this, qOverload<>(&QWidget::update));
    if (holders_.anime)
        connect(holders_.anime, &ChangeNotifier::changed, this, qOverload<>(&QWidget::update));
}

// Defined here, where the recognizer's header is included, because the unique_ptr needs the
// complete type to delete it.
EpisodeDropdownItem::~EpisodeDropdownItem() = default;

// Tells "no bar" from "empty bar": nullopt makes paintRow leave the cell blank, while 0.0 draws
// the track without a fill. The minimum is tested before the finished mark, so a finished episode
// with a stop position below it gets no bar either. Past the minimum, 300 s of 1200 s gives 0.25.
std::optional<double> EpisodeDropdownItem::progressFraction(const AnimeEpisode& episode)
{
    if (!episode.status)
        return std::nullopt;
    const auto& s = *episode.status;
    const qint64 stopped = std::chrono::duration_cast<std::chrono::seconds>(s.stopped).count();
    if (stopped < kMinStoppedSeconds)
        return std::nullopt;
    if (s.hasFinished)
        return 1.0;
    const qint64 length = std::chrono::duration_cast<std::chrono::seconds>(s.length).count();
    // A length of zero, or one under a second that is cut to zero, must not reach the division
    // below.
    if (length <= 0)
        return 0.0;
    // The stop position can exceed the stored length: 1230 s of 1200 s is held at 1.0, so the fill
    // stays inside the track.
    return std::clamp(double(stopped) / double(length), 0.0, 1.0);
}

// Without a status there is nothing to reset. The network matters only for a local file, which
// needs both the connection and the server; the other player types, and an unset one, ignore the
// last two arguments.
bool EpisodeDropdownItem::canReset(const AnimeEpisode& episode, std::optional<PlayerType> playerType, bool connected,
                                   bool serverReachable)
{
    if (!episode.status)
        return false;
    if (playerType != PlayerType::localFile)
        return true;
    return connected && serverReachable;
}

// Asks the connectivity provider only for a local file. For the rest, the two true values merely
// fill arguments that canReset does not read.
bool EpisodeDropdownItem::resetAllowedNow(const PlayerPageHolders& holders, const AnimeEpisode& episode)
{
    const std::optional<PlayerType> type = holders.dubs ? holders.dubs->playerType : std::nullopt;
    if (type != PlayerType::localFile)
        return canReset(episode, type, true, true);
    ConnectivityProvider* net = providers().connectivityRiverpod();
    return canReset(episode, type, net->isConnected(), net->isServerReachable());
}

// Gathers all that paintRow needs, so that the painting itself touches no provider. A null episode
// is handed on in the look, and paintRow then draws nothing.
EpisodeDropdownItem::Look EpisodeDropdownItem::lookFor(const PlayerPageHolders& holders, const AnimeEpisodePtr& episode,
                                                       bool compact, bool darkBackground)
{
    Look look;
    look.episode = episode;
    look.compact = compact;
    look.darkBackground = darkBackground;
    if (!episode)
        return look;
    // The episode passed in may be an older object than the one in the provider's list. The entry
    // with the same id replaces it, so that the progress bar shows the provider's status; when
    // none matches, the given episode stays.
    if (holders.dubs) {
        for (const auto& e : holders.dubs->episodes) {
            if (e && e->id == episode->id) {
                look.episode = e;
                break;
            }
        }
        // Compared by id, not by pointer, since two objects can stand for the same episode.
        const auto& current = holders.dubs->currentEpisode;
        look.isCurrent = current && current->id == episode->id;
    }
    // Fillers are looked up by episode number, not by id.
    if (holders.anime && holders.anime->anime)
        look.isFiller = holders.anime->anime->fillers.contains(look.episode->number);
    return look;
}

// Paints one row into any painter and rectangle, which lets the single item and the list view
// share it. The painter's state is saved and restored so that nothing set for one row leaks into
// the next.
void EpisodeDropdownItem::paintRow(QPainter& p, const QRectF& rect, const Look& look)
{
    if (!look.episode)
        return;
    const MyTheme& theme = MyTheme::current();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Progress cell: an upright bar filled from the bottom.
    const QRectF cell = progressCell(rect);
    if (const auto fraction = progressFraction(*look.episode)) {
        const QColor base = theme.secondaryTextStyle.color;
        const QRectF track(cell.center().x() - kProgressBarThickness / 2.0, cell.center().y() - kProgressBarLength / 2.0,
                           kProgressBarThickness, kProgressBarLength);
        // Half the thickness as the radius gives the bar fully round ends.
        const double r = kProgressBarThickness / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(base, kBarTrackAlpha));
        p.drawRoundedRect(track, r, r);
        if (*fraction > 0) {
            // The fill is the whole rounded track cut by a rectangle that rises from the bottom:
            // 0.25 keeps the lowest quarter. Drawing a shorter rounded bar instead would change
            // its shape at small fractions, where the height falls below the thickness.
            const double h = track.height() * *fraction;
            QPainterPath clip;
            clip.addRect(QRectF(track.left(), track.bottom() - h, track.width(), h));
            QPainterPath bar;
            bar.addRoundedRect(track, r, r);
            p.setBrush(withAlpha(base, kBarFillAlpha));
            p.drawPath(bar.intersected(clip));
        }
    }

    // Filler tag at the far right.
    const QRectF tag = fillerTagRect(rect, look);
    const QString fillerText = QString::fromUtf8(look.compact ? kFillerShort : kFillerLong);
    const QFont tagFont = fillerFont();
    if (look.isFiller) {
        p.setPen(QPen(theme.mutedTextColor, kFillerBorder));
        p.setBrush(Qt::NoBrush);
        // The pen runs along the middle of the outline, so the frame is moved inwards by half its
        // width; otherwise half of the stroke would lie outside the tag's rectangle.
        p.drawRoundedRect(tag.adjusted(kFillerBorder / 2, kFillerBorder / 2, -kFillerBorder / 2, -kFillerBorder / 2),
                          kFillerRadius, kFillerRadius);
        p.setFont(tagFont);
        p.setPen(theme.secondaryTextStyle.color);
        p.drawText(tag, Qt::AlignCenter, fillerText);
    }

    // Name.
    QColor color = theme.bodyTextStyle.color;
    // The current episode has the strongest colour for its background. On a dark background the
    // others are faded white, and elsewhere they keep the theme's body colour.
    if (look.isCurrent)
        color = look.darkBackground ? QColor(Qt::white) : theme.contrastColor;
    else if (look.darkBackground)
        color = withAlpha(QColor(Qt::white), kDarkOtherAlpha);
    const NameFit fit = fitName(rect, look);
    p.setFont(fit.font);
    p.setPen(color);
    p.drawText(fit.rect, Qt::AlignVCenter | Qt::AlignLeft, fit.text);
    p.restore();
}

// Works out the tag from the right edge of the row, whether or not the episode is a filler,
// because fitName also needs the room it would take. The width is the text plus 6 px on both
// sides; a compact row leaves a further gap at the right.
QRectF EpisodeDropdownItem::fillerTagRect(const QRectF& rect, const Look& look)
{
    const QString fillerText = QString::fromUtf8(look.compact ? kFillerShort : kFillerLong);
    const double tagWidth = QFontMetricsF(fillerFont()).horizontalAdvance(fillerText) + 2 * kFillerPadding;
    const double right = rect.right() - (look.compact ? kCompactSpacer : 0);
    return QRectF(right - tagWidth, rect.center().y() - kFillerHeight / 2.0, tagWidth, kFillerHeight);
}

// Finds the rectangle, font and text of the name together, so that what was measured is what gets
// drawn. A null episode gives an empty fit.
EpisodeDropdownItem::NameFit EpisodeDropdownItem::fitName(const QRectF& rect, const Look& look)
{
    NameFit fit;
    if (!look.episode)
        return fit;
    const QRectF cell = progressCell(rect);
    // The list's rows keep the filler tag's room so that their names line up; the selected value
    // (compact) has no column to keep and uses that room when it shows no tag.
    const double end = (look.isFiller || !look.compact) ? fillerTagRect(rect, look).left() : rect.right();
    // One gap is kept after the progress cell and one before the end. With the cell ending at 30
    // and the end at 200, the name runs from 34 to 196, which is 162 wide. On a very narrow row
    // the width stops at 0 instead of going negative.
    fit.rect = QRectF(cell.right() + kNameGap, rect.top(), std::max(0.0, end - kNameGap - cell.right() - kNameGap), rect.height());
    ThemeTextStyle style = MyTheme::current().bodyTextStyle;
    // The weight is set before measuring, because the heavier text is wider and could overflow a
    // size chosen for the normal weight.
    if (look.isCurrent)
        style = style.withWeight(600);
    // The name shrinks to fit before it is cut.
    for (double px = style.size; px >= kMinNamePx; px -= 1) {
        fit.font = style.withSize(px).font();
        if (QFontMetricsF(fit.font).horizontalAdvance(look.episode->name) <= fit.rect.width()) {
            fit.text = look.episode->name;
            return fit;
        }
    }
    // Reached when the name was too wide at each size tried; the font is still that of the last
    // and smallest one, and the cut is measured with it.
    fit.text = QFontMetricsF(fit.font).elidedText(look.episode->name, Qt::ElideRight, fit.rect.width());
    return fit;
}

// Returns a reference to one shared function, so a caller can replace what happens after a reset.
// An empty function turns the reload off, as applyResetAnswer tests it before the call.
std::function<void()>& EpisodeDropdownItem::reloadHistory()
{
    static std::function<void()> reload = [] { providers().reloadLastWatched(); };
    return reload;
}

// Runs from the long press to the finished reset. The parameters are taken by value because a
// coroutine outlives the call that started it: the row that was pressed may be gone before the
// user has answered. The permission is tested again here, as the connection may have dropped
// during the press.
QCoro::Task<void> EpisodeDropdownItem::resetFlow(PlayerPageHolders holders, AnimeEpisodePtr episode)
{
    if (!episode || !holders.player || !resetAllowedNow(holders, *episode))
        co_return;
    AnimePtr anime = holders.anime ? holders.anime->anime : nullptr;
    QPointer<VideoPlayerProvider> player = holders.player;
    const QVariantMap answer = co_await player->resetEpisodeStatus(anime, episode);
    co_await applyResetAnswer(holders, episode, answer);
}

// Carries out the answer: "season" resets the whole list and wins over "reset", which resets this
// one episode. An answer with neither flag resets nothing and only reaches the history reload at
// the end.
QCoro::Task<void> EpisodeDropdownItem::applyResetAnswer(PlayerPageHolders holders, AnimeEpisodePtr episode,
                                                        QVariantMap answer)
{
    // A local file keeps its progress in the offline library as well: that copy is reset first,
    // so the next sync does not send the old position back.
    QPointer<DubsProvider> dubs = holders.dubs;
    // The player type is read once, before the first wait, so a change of dub during the reset
    // cannot switch the offline part on or off halfway.
    const bool localFile = dubs && dubs->playerType == PlayerType::localFile;
    OfflineProgressStore* offline = localFile ? providers().offlineProgressStore() : nullptr;
    if (flag(answer, QStringLiteral("season"))) {
        if (offline && dubs) {
            // Loops over a copy: the provider may change its own list while a reset is awaited,
            // which would invalidate the iterators.
            const QList<AnimeEpisodePtr> list = dubs->episodes;
            for (const auto& e : list) {
                if (e)
                    co_await offline->resetLocalProgress(e->id);
            }
        }
        // The pointer is tested again after the waits above, during which the provider may have
        // been deleted and the QPointer cleared.
        if (dubs)
            co_await dubs->resetStatusesForCurrentDub();
    } else if (flag(answer, QStringLiteral("reset"))) {
        if (offline && episode)
            co_await offline->resetLocalProgress(episode->id);
        if (dubs && episode)
            co_await dubs->resetStatusForEpisode(episode->id);
    }
    if (const auto& reload = reloadHistory())
        reload();
}

QSize EpisodeDropdownItem::sizeHint() const
{
    return QSize(compact_ ? 180 : 240, kHeight);
}

void EpisodeDropdownItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintRow(p, QRectF(rect()), look());
}

// Accepts the left button only. The gesture is started just when the press lies in the progress
// cell and a reset is allowed; a press elsewhere, or in the cell of an episode that cannot be
// reset, stays a plain tap for the release to handle.
void EpisodeDropdownItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    pressed_ = true;
    inCell_ = false;
    const Look l = look();
    if (l.episode && progressCell(QRectF(rect())).contains(event->position()) && resetAllowedNow(holders_, *l.episode)) {
        inCell_ = true;
        // The callback runs later, so it checks that the item still exists. The episode is looked
        // up at that moment rather than at the press, which gives the flow the provider's present
        // object.
        QPointer<EpisodeDropdownItem> self(this);
        gesture_->onLongPress = [self] {
            if (self)
                spawn(resetFlow(self->holders_, self->look().episode));
        };
        gesture_->pointerDown();
    }
}

// Completes the press. A release outside the item cancels a running gesture and counts as no tap,
// so the user can back out by dragging away.
void EpisodeDropdownItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    event->accept();
    if (!rect().contains(event->position().toPoint())) {
        gesture_->cancel();
        return;
    }
    if (inCell_) {
        // The long press already ran the reset flow: no tap.
        const bool longPress = gesture_->longPressFired();
        gesture_->pointerUp();
        if (longPress)
            return;
    }
    // The callback is copied before the call because it may delete this item, for instance by
    // closing the menu around it, and would otherwise destroy the function while it runs.
    const auto tap = onTap;
    if (tap)
        tap();
}

// ---- EpisodeListView ------------------------------------------------------------------------------

EpisodeListView::EpisodeListView(PlayerPageHolders holders, bool darkBackground, int topPadding, int bottomPadding,
                                 QWidget* parent)
    : QAbstractScrollArea(parent), holders_(std::move(holders)), dark_(darkBackground), top_(topPadding),
      bottom_(bottomPadding), gesture_(std::make_unique<CombinedTapAndLongPressGestureRecognizer>())
{
    setObjectName(QStringLiteral("episodeListView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Neither the viewport nor the frame fills its background, so whatever lies behind the rows
    // shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    // One step of the scroll bar is exactly one row.
    verticalScrollBar()->setSingleStep(EpisodeDropdownItem::kHeight);
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: %1px; background: transparent; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 140); border-radius: %2px;"
                       " min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(kScrollBarThickness)
            .arg(kScrollBarThickness / 2));
    // A change in the dubs may alter the number of rows, so the scroll range is renewed before the
    // repaint. A change of the title below affects only the filler tags and needs the repaint
    // alone.
    if (holders_.dubs) {
        connect(holders_.dubs, &ChangeNotifier::changed, this, [this] {
            updateRange();
            viewport()->update();
        });
    }
    // The rows are drawn on the viewport, so it must get the update; updating the scroll area
    // itself would not repaint them.
    if (holders_.anime)
        connect(holders_.anime, &ChangeNotifier::changed, viewport(), qOverload<>(&QWidget::update));
    updateRange();
}

EpisodeListView::~EpisodeListView() = default;

// Moves the rows sideways without scrolling. rowRect applies the shift for painting and for
// finding the progress cell alike, so the cell that reacts stays the one that is seen.
void EpisodeListView::setRowShift(int shift)
{
    shift_ = shift;
    viewport()->update();
}

qsizetype EpisodeListView::rowCount() const
{
    return holders_.dubs ? holders_.dubs->episodes.size() : 0;
}

// Both paddings count even with no rows. updateRange and the dropdown's preferred height rely on
// this sum, so it must agree with the positions rowRect gives.
int EpisodeListView::contentHeight() const
{
    return top_ + int(rowCount()) * EpisodeDropdownItem::kHeight + bottom_;
}

int EpisodeListView::scrollOffset() const
{
    return verticalScrollBar()->value();
}

void EpisodeListView::setScrollOffset(int offset)
{
    verticalScrollBar()->setValue(offset);
}

// The row in viewport coordinates, with the scroll offset already taken off: a row above the
// visible part has a negative top.
QRect EpisodeListView::rowRect(qsizetype index) const
{
    const int y = top_ + int(index) * EpisodeDropdownItem::kHeight - scrollOffset();
    return QRect(shift_, y, viewport()->width(), EpisodeDropdownItem::kHeight);
}

// Must run after each change of the rows or of the height, since setScrollOffset is limited to the
// range set here. Content of 900 in a viewport of 300 gives 0 to 600; content that fits gives 0 to
// 0.
void EpisodeListView::updateRange()
{
    const int h = viewport()->height();
    verticalScrollBar()->setPageStep(std::max(1, h));
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - h));
    // Decided here, at once: "as needed" would hide the bar only on a later turn of the event loop, so a
    // list sized to fit its rows (the episode menu) would show its first frame with a full-length bar.
    const Qt::ScrollBarPolicy policy = contentHeight() > h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // Setting the policy can resize the viewport and so lead back here through resizeEvent; the
    // comparison ends that at the second pass.
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
}

// The reverse of rowRect for the vertical position; -1 means no row, as over the paddings or below
// the last episode.
qsizetype EpisodeListView::rowAt(const QPoint& pos) const
{
    const int y = pos.y() + scrollOffset() - top_;
    // Tested before the division, which rounds towards zero: a point 5 px above the first row
    // would otherwise count as row 0.
    if (y < 0)
        return -1;
    const qsizetype row = y / EpisodeDropdownItem::kHeight;
    return row < rowCount() ? row : -1;
}

void EpisodeListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

// Starts at the first row that reaches into the viewport and stops at the first one below it, so a
// long list costs no more drawing than a short one. While the top padding is still in view the
// computed start can be negative and is raised to 0.
void EpisodeListView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    if (!holders_.dubs)
        return;
    const auto& list = holders_.dubs->episodes;
    const int first = std::max(0, (scrollOffset() - top_) / EpisodeDropdownItem::kHeight);
    for (qsizetype i = first; i < list.size(); ++i) {
        const QRect r = rowRect(i);
        if (r.top() > viewport()->height())
            break;
        EpisodeDropdownItem::paintRow(p, QRectF(r), EpisodeDropdownItem::lookFor(holders_, list.at(i), false, dark_));
    }
}

void EpisodeListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint pos = event->position().toPoint();
    // Remembers the row for the release. rowAt returns -1 without a dubs provider, so past the
    // check below the provider exists and the index is valid.
    pressedRow_ = rowAt(pos);
    pressedInCell_ = false;
    if (pressedRow_ < 0)
        return;
    const AnimeEpisodePtr episode = holders_.dubs->episodes.at(pressedRow_);
    if (EpisodeDropdownItem::progressCell(QRectF(rowRect(pressedRow_))).contains(event->position())
        && EpisodeDropdownItem::resetAllowedNow(holders_, *episode)) {
        pressedInCell_ = true;
        // The callback captures its own copies of the holders and the episode. The reset therefore
        // concerns the row that was pressed, even if the list changes its episodes before the long
        // press fires.
        const PlayerPageHolders holders = holders_;
        gesture_->onLongPress = [holders, episode] { spawn(EpisodeDropdownItem::resetFlow(holders, episode)); };
        // The tap is reported by mouseReleaseEvent through onChoose, so the recognizer is given
        // none of its own; otherwise a short press could count twice.
        gesture_->onTap = nullptr;
        gesture_->pointerDown();
    }
}

// A tap needs press and release on the same row. rowAt includes the scroll offset, so a list that
// scrolled under a resting pointer gives another row, and the gesture is cancelled.
void EpisodeListView::mouseReleaseEvent(QMouseEvent* event)
{
    const qsizetype row = pressedRow_;
    pressedRow_ = -1;
    event->accept();
    if (row < 0 || row != rowAt(event->position().toPoint())) {
        gesture_->cancel();
        return;
    }
    if (pressedInCell_) {
        const bool longPress = gesture_->longPressFired();
        gesture_->pointerUp();
        if (longPress)
            return;
    }
    if (!holders_.dubs || row >= holders_.dubs->episodes.size())
        return;
    const auto& current = holders_.dubs->currentEpisode;
    const bool isCurrent = current && current->id == holders_.dubs->episodes.at(row)->id;
    // Copied for the same reason as the item's tap: choosing can close the surrounding list and
    // delete this view during the call.
    const auto choose = onChoose;
    if (choose)
        choose(row, isCurrent);
}

// ---- FullscreenEpisodesDropdown -------------------------------------------------------------------

int FullscreenEpisodesDropdown::initialOffset(qsizetype currentIndex, qsizetype count)
{
    // Covers both an unknown current episode (-1) and the first one: the list starts at its top.
    if (currentIndex < 1)
        return 0;
    // Takes the top of the current row and goes back by the lift, so that earlier episodes stay
    // visible above it. For the first few rows this can be negative, which the clamp below turns
    // into 0.
    const qint64 wanted = qint64(currentIndex) * kRowHeight - kCentreLift + kTopPadding;
    // The last offset that still fills the list at its full height. When all rows fit, it is 0 and
    // the list does not scroll. The 64-bit sums keep a long list from overflowing before the
    // clamp.
    const qint64 maxOffset = std::max<qint64>(0, qint64(count) * kRowHeight + kTopPadding + kBottomPadding - kMaxHeight);
    return int(std::clamp<qint64>(wanted, 0, maxOffset));
}

FullscreenEpisodesDropdown::FullscreenEpisodesDropdown(PlayerPageHolders holders, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)),
      list_(new EpisodeListView(holders_, true, kTopPadding, kBottomPadding, this))
{
    setObjectName(QStringLiteral("fullscreenEpisodesDropdown"));
    list_->onChoose = [this](qsizetype index, bool isCurrent) { choose(index, isCurrent); };
    if (holders_.dubs)
        connect(holders_.dubs, &ChangeNotifier::changed, this, [this] { onDubsChanged(); });
    resetToCurrent();
}

// Scrolls to the current episode and records its id, with -1 for none. The scroll bar cuts the
// offset to its present range, so the list must have updated its range beforehand.
void FullscreenEpisodesDropdown::resetToCurrent()
{
    qsizetype index = -1;
    currentId_ = -1;
    if (holders_.dubs && holders_.dubs->currentEpisode) {
        currentId_ = holders_.dubs->currentEpisode->id;
        const auto& list = holders_.dubs->episodes;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i)->id == currentId_) {
                index = i;
                break;
            }
        }
    }
    list_->setScrollOffset(initialOffset(index, list_->rowCount()));
}

// The dubs provider reports many kinds of change; only another current episode moves the list. A
// status update therefore leaves the user's scroll position alone.
void FullscreenEpisodesDropdown::onDubsChanged()
{
    const qint64 id = holders_.dubs && holders_.dubs->currentEpisode ? holders_.dubs->currentEpisode->id : -1;
    if (id == currentId_)
        return;
    // Jump after the list has taken its new rows.
    QPointer<FullscreenEpisodesDropdown> self(this);
    // A hidden list skips the jump, as the switcher calls resetToCurrent itself when it opens the
    // list.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->resetToCurrent();
    });
    // Recorded at once rather than in the delayed call, so that further signals in the same turn
    // find the id known and queue no second jump.
    currentId_ = id;
}

int FullscreenEpisodesDropdown::preferredHeight() const
{
    return std::min(kMaxHeight, list_->contentHeight());
}

// Choosing the episode that is already current only closes the list, so playback is not restarted.
// For another one, the old episode is kept before setEpisode replaces it, because the player's
// notifier takes it. Without an old episode the player is not told.
void FullscreenEpisodesDropdown::choose(qsizetype index, bool isCurrent)
{
    QPointer<PlayerInterfaceProvider> ui = holders_.ui;
    if (isCurrent) {
        if (ui)
            ui->toggleFullscreenEpisodesSelector(false);
        return;
    }
    if (!holders_.dubs)
        return;
    const AnimeEpisodePtr previous = holders_.dubs->currentEpisode;
    holders_.dubs->setEpisode(index);
    if (ui)
        ui->toggleFullscreenEpisodesSelector(false);
    if (previous && holders_.player)
        holders_.player->newEpisodeNotifier(previous);
}

void FullscreenEpisodesDropdown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    list_->setGeometry(rect());
}

// Left empty on purpose: the switcher behind paints one tinted panel under both the bar and the
// list.
void FullscreenEpisodesDropdown::paintEvent(QPaintEvent*) {}

// ---- FullScreenEpisodeSwitcher -------------------------------------------------------------------

FullScreenEpisodeSwitcher::FullScreenEpisodeSwitcher(PlayerPageHolders holders, bool isPlaceholder, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), isPlaceholder_(isPlaceholder),
      dropdown_(new FullscreenEpisodesDropdown(holders_, this)), fade_(new QVariantAnimation(this)),
      grow_(new KitAnimationController(kListAnimationMs, this))
{
    setObjectName(QStringLiteral("fullScreenEpisodeSwitcher"));
    setCursor(Qt::PointingHandCursor);
    dropdown_->hide();
    fade_->setDuration(kFadeMs);
    fade_->setStartValue(1.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(grow_, &KitAnimationController::valueChanged, this, [this] { place(); });
    // The holders may contain null pointers; qobject_cast turns these into null and they are
    // skipped.
    for (QObject* h : {static_cast<QObject*>(holders_.player.data()), static_cast<QObject*>(holders_.ui.data()),
                       static_cast<QObject*>(holders_.dubs.data()), static_cast<QObject*>(holders_.anime.data())}) {
        if (auto* n = qobject_cast<ChangeNotifier*>(h))
            connect(n, &ChangeNotifier::changed, this, [this] { refresh(); });
    }
    if (parent)
        parent->installEventFilter(this);
    // The fade starts at its final value, so a new bar appears in the right state without
    // animating. A placeholder stays opaque whether the controls are shown or not.
    fadeTarget_ = (controlsShown() || isPlaceholder_) ? 1.0 : 0.0;
    fade_->setStartValue(fadeTarget_);
    fade_->setEndValue(fadeTarget_);
    refresh();
}

bool FullScreenEpisodeSwitcher::controlsShown() const
{
    return holders_.ui && holders_.ui->showPlayerInterface;
}

// Goes by the width of the whole window, not of the parent, which is why the window's resizes are
// watched as well.
bool FullScreenEpisodeSwitcher::isWide() const
{
    const QWidget* top = window();
    return top && !SizeExtensions::isSm(qreal(top->width()));
}

int FullScreenEpisodeSwitcher::barHeight() const
{
    return isWide() ? kBarHeightWide : kBarHeightSmall;
}

// Outside a running fade the target is what counts. refresh does not start the animation while the
// bar is hidden, and its current value would then be out of date.
double FullScreenEpisodeSwitcher::barOpacity() const
{
    if (fade_->state() == QAbstractAnimation::Running)
        return fade_->currentValue().toDouble();
    return fadeTarget_;
}

// A list with a single episode offers no choice, so it takes at least two, and a current one.
bool FullScreenEpisodeSwitcher::listMayOpen() const
{
    return holders_.dubs && holders_.dubs->currentEpisode && holders_.dubs->episodes.size() >= 2;
}

QRect FullScreenEpisodeSwitcher::previousRect() const
{
    return QRect(0, 0, barHeight(), barHeight());
}

QRect FullScreenEpisodeSwitcher::nextRect() const
{
    return QRect(width() - barHeight(), 0, barHeight(), barHeight());
}

// What the two square caret areas leave over. A bar 600 wide and 40 high has the carets at 0 to 40
// and 560 to 600, and a label 520 wide between them.
QRect FullScreenEpisodeSwitcher::labelRect() const
{
    return QRect(barHeight(), 0, std::max(0, width() - 2 * barHeight()), barHeight());
}

// Picks the label from what is playing and the room there is. Without an episode it is the
// trailer's name, which may be empty, or the default label. With enough width a film shows the
// film word, followed by the number if there are several parts (the second of three ends in "2"),
// and other titles show the episode's name. A narrow bar shows the number alone.
FullScreenEpisodeSwitcher::CentreLabel FullScreenEpisodeSwitcher::centreLabel(const AnimeEpisodePtr& current,
                                                                          const std::optional<AnimeTrailer>& trailer,
                                                                          const QList<AnimeEpisodePtr>& episodes,
                                                                          const Anime* anime, double width)
{
    CentreLabel label;
    if (!current) {
        if (trailer) {
            label.kind = CentreLabel::Kind::trailer;
            label.text = trailer->name.value_or(QString());
        }
        return label;
    }
    if (width >= kFullLabelMinWidth) {
        if (anime && anime->kind.name == QLatin1String(kMovieKind)) {
            label.kind = CentreLabel::Kind::film;
            label.text = episodes.size() == 1 ? QString::fromUtf8(kFilm)
                                              : QString::fromUtf8(kFilm) + QLatin1Char(' ') + QString::number(current->number);
            return label;
        }
        label.kind = CentreLabel::Kind::name;
        label.text = current->name;
        return label;
    }
    label.kind = CentreLabel::Kind::number;
    label.text = QString::number(current->number);
    return label;
}

FullScreenEpisodeSwitcher::CentreLabel FullScreenEpisodeSwitcher::currentLabel() const
{
    if (!holders_.dubs)
        return {};
    const Anime* anime = holders_.anime ? holders_.anime->anime.get() : nullptr;
    return centreLabel(holders_.dubs->currentEpisode, holders_.dubs->trailer, holders_.dubs->episodes, anime,
                       labelRect().width());
}

// The one place where provider state becomes visible state; signals, resizes and parent changes
// all lead here. It may run any number of times: the fade, the list animation and the visibility
// are touched only when their targets differ from the last ones.
void FullScreenEpisodeSwitcher::refresh()
{
    QWidget* top = window();
    // The top-level window changes when the bar is moved to another parent tree. The filter is
    // taken off the old window first, so that its resizes no longer cause a refresh.
    if (top != this && top != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
    const bool fullscreen = holders_.player && holders_.player->isFullscreen();
    const bool shown = parentWidget() && isShown(fullscreen, top ? top->width() : 0);

    const double target = (controlsShown() || isPlaceholder_) ? 1.0 : 0.0;
    if (target != fadeTarget_) {
        // Read before the target is overwritten and the fade stopped, since barOpacity depends on
        // both. If the controls come back while the bar is at 0.6, the new fade runs from 0.6 to 1
        // without a jump.
        const double from = barOpacity();
        fadeTarget_ = target;
        fade_->stop();
        fade_->setStartValue(from);
        fade_->setEndValue(target);
        if (isVisible())
            fade_->start();
    }

    const bool open = shown && listMayOpen() && holders_.ui && holders_.ui->showFullscreenEpisodesSelector;
    const int listTarget = open ? dropdown_->preferredHeight() : 0;
    if (listTarget != listTarget_) {
        // Jumps to the current episode only when the list opens. A change of height while it is
        // open, say after episodes were added, keeps the scroll position.
        if (listTarget_ == 0 && listTarget > 0)
            dropdown_->resetToCurrent();
        listTarget_ = listTarget;
        KitMotion::animateWhileVisible(grow_, this, listTarget, kListAnimationMs, &KitCurves::easeOutCubic);
    }
    // Applied explicitly even when built hidden, so that whoever places the bar keeps it hidden.
    if (!appliedShown_ || *appliedShown_ != shown) {
        appliedShown_ = shown;
        setVisible(shown);
    }
    place();
    update();
}

// Lays out the bar and the list for the present step of the growth, so it runs for each animation
// value as well as from refresh. The widget is as tall as the bar plus the visible part of the
// list, and thus covers no more of the video than it shows. Raising it keeps it above its
// siblings.
void FullScreenEpisodeSwitcher::place()
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    const bool wide = isWide();
    const int left = wide ? kLeftWide : kLeftSmall;
    const int right = wide ? kRightWide : kRightSmall;
    const int top = wide ? kTopWide : kTopSmall;
    const int list = int(std::lround(grow_->value()));
    const int w = std::max(0, p->width() - left - right);
    setGeometry(left, top, w, barHeight() + list);
    dropdown_->setGeometry(0, barHeight(), w, list);
    dropdown_->setVisible(list > 0);
    raise();
}

// Ends a running growth at its target, so that the list is not found half open when the bar is
// shown again.
void FullScreenEpisodeSwitcher::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (grow_->isAnimating())
        grow_->setValue(listTarget_);
}

void FullScreenEpisodeSwitcher::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The panel stays fully tinted as long as the list is visible, even when the bar's controls
    // have faded. With the bar at 0.3 and the list open, the background is painted at 1.0 and the
    // carets and label at 0.3.
    const double opacity = std::max(barOpacity(), dropdown_->isVisible() ? 1.0 : 0.0);
    if (opacity <= 0)
        return;
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, kTintAlpha));
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.setOpacity(barOpacity());

    const MyTheme& theme = MyTheme::current();
    const QColor disabled = theme.mutedIconColor;
    const bool back = holders_.dubs && holders_.dubs->canMoveBackward();
    const bool forward = holders_.dubs && holders_.dubs->canMoveForward();
    paintCaret(p, QRectF(previousRect()), back ? QColor(Qt::white) : disabled, false);
    paintCaret(p, QRectF(nextRect()), forward ? QColor(Qt::white) : disabled, true);

    const CentreLabel label = currentLabel();
    if (label.kind == CentreLabel::Kind::spacer)
        return;
    QFont font = theme.bodyTextStyle.withWeight(500).font();
    const QFontMetricsF fm(font);
    const QRectF area(labelRect());
    // The icon and the gap are taken off first, so a long name is cut before it can run into the
    // next caret.
    const double maxText = std::max(0.0, area.width() - kIconSize - kLabelGap);
    const QString text = fm.elidedText(label.text, Qt::ElideRight, maxText);
    const double total = kIconSize + kLabelGap + fm.horizontalAdvance(text);
    // Icon, gap and text are centred as one group: 200 px in an area of 300 starts 50 px in. A
    // group wider than the area starts at its left edge.
    const double x = area.left() + std::max(0.0, (area.width() - total) / 2);
    AppIcons::paint(p, QRectF(x, area.center().y() - kIconSize / 2.0, kIconSize, kIconSize), AppIcons::episodes(),
                    QColor(Qt::white));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(x + kIconSize + kLabelGap, area.top(), maxText, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
               text);
}

// Only presses within the bar's height count as taps on it. The event is accepted in any case, so
// that clicks on the panel do not reach the player beneath.
void FullScreenEpisodeSwitcher::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton && event->position().y() < barHeight();
    event->accept();
}

void FullScreenEpisodeSwitcher::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = pressed_;
    pressed_ = false;
    event->accept();
    if (!wasPressed || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (previousRect().contains(pos))
        tapPrevious();
    else if (nextRect().contains(pos))
        tapNext();
    else if (labelRect().contains(pos))
        tapLabel();
}

// While the controls are hidden, the first tap only brings them back; changing the episode takes a
// second one. The old episode is read before the move, for comparison and for the player.
void FullScreenEpisodeSwitcher::move(bool forward)
{
    if (!controlsShown()) {
        if (holders_.ui)
            holders_.ui->togglePlayerInterface();
        return;
    }
    QPointer<DubsProvider> dubs = holders_.dubs;
    if (!dubs || !(forward ? dubs->canMoveForward() : dubs->canMoveBackward()))
        return;
    if (holders_.ui)
        holders_.ui->toggleFullscreenEpisodesSelector(false);
    const AnimeEpisodePtr previous = dubs->currentEpisode;
    const AnimeEpisodePtr now = forward ? dubs->moveEpisodeForward() : dubs->moveEpisodeBackward();
    // A move refused by the dubs state's rate limit leaves the episode as it was: nothing to reload.
    if (holders_.player && now != previous)
        holders_.player->newEpisodeNotifier(previous);
}

void FullScreenEpisodeSwitcher::tapPrevious()
{
    move(false);
}

void FullScreenEpisodeSwitcher::tapNext()
{
    move(true);
}

// Three outcomes: hidden controls are shown, a list that may open is toggled, and with nothing to
// choose from the tap toggles the controls like one on the video.
void FullScreenEpisodeSwitcher::tapLabel()
{
    if (!holders_.ui)
        return;
    if (!controlsShown()) {
        holders_.ui->togglePlayerInterface();
        return;
    }
    if (listMayOpen())
        holders_.ui->toggleFullscreenEpisodesSelector();
    else
        holders_.ui->togglePlayerInterface();
}

bool FullScreenEpisodeSwitcher::eventFilter(QObject* watched, QEvent* event)
{
    // A filter sees the event before the watched widget has handled it, so the refresh waits for
    // the next turn, when that widget has finished its own layout. The timer is bound to this
    // object and does not fire after its deletion.
    if (event->type() == QEvent::Resize && (watched == parentWidget() || watched == watchedWindow_))
        QTimer::singleShot(0, this, [this] { refresh(); });
    return QWidget::eventFilter(watched, event);
}

// Covers a bar that is built without a parent or moved later. The new parent's resizes must be
// watched too, and refresh then finds the new window.
void FullScreenEpisodeSwitcher::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        if (parentWidget())
            parentWidget()->installEventFilter(this);
        refresh();
    }
}

// ---- FullscreenEpisodeDismissLayer ----------------------------------------------------------------

FullscreenEpisodeDismissLayer::FullscreenEpisodeDismissLayer(QPointer<PlayerInterfaceProvider> ui, QWidget* parent)
    : QWidget(parent), ui_(std::move(ui))
{
    setObjectName(QStringLiteral("fullscreenEpisodeDismissLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    // Covers the whole parent from the start; eventFilter keeps it so on later resizes.
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

// Takes presses of any button, and accepting them keeps them from the widgets below. A tap that
// closes the list therefore does nothing else.
void FullscreenEpisodeDismissLayer::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    event->accept();
}

void FullscreenEpisodeDismissLayer::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A release without its own press, such as one begun before the layer appeared, must not close
    // the list.
    if (!pressed_)
        return;
    pressed_ = false;
    if (ui_)
        ui_->toggleFullscreenEpisodesSelector(false);
}

bool FullscreenEpisodeDismissLayer::eventFilter(QObject* watched, QEvent* event)
{
    // The parent already has its new size when its resize event is sent, so the rectangle can be
    // taken at once, without a delay.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
