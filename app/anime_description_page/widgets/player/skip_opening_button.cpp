/*
 * Compares the playback position with the marked stretches and turns a match into a button that
 * jumps past the stretch. Each poll takes a fresh Inputs snapshot from the holders and gives it to
 * recompute, which works on nothing but its arguments; applyVisibility then shows or hides the
 * widget. skip and dismiss write to the same State, recording the stretch as used before they hide
 * the button, so the next poll does not offer it again. That memory belongs to one episode key and
 * is wiped when the key changes.
 */
#include "anime_description_page/widgets/player/skip_opening_button.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "utils/async.h"

namespace skip_opening_button_detail {

// The result points into `skips`, so the list must stay alive and unchanged while it is used. With
// two entries for one episode the first wins.
const OpeningSkip* titleSkipFor(const QList<OpeningSkip>& skips, qint64 episodeNumber)
{
    for (const OpeningSkip& s : skips)
        if (s.episodeNumber == episodeNumber)
            return &s;
    return nullptr;
}

} // namespace skip_opening_button_detail

using namespace skip_opening_button_detail;

QString SkipOpeningButton::episodeKey(const AnimeEpisode* episode, const QString* studioName)
{
    // Episode 3 without a studio gives "ep:3|dub:-"; a null episode counts as number -1.
    return QStringLiteral("ep:") + QString::number(episode ? episode->number : -1) + QStringLiteral("|dub:")
        + (studioName ? *studioName : QStringLiteral("-"));
}

QString SkipOpeningButton::segmentKey(const QString& episodeKey, const SegmentRange& segment)
{
    // Seventeen significant digits tell any two different doubles apart, so segments share a key
    // only when both ends are equal.
    return episodeKey + u'|' + QString::number(segment.start, 'g', 17) + u'-' + QString::number(segment.end, 'g', 17);
}

bool SkipOpeningButton::recompute(State& state, const Inputs& in)
{
    const QString key = episodeKey(in.episode.get(), in.hasStudio ? &in.studioName : nullptr);
    // Clearing `shown` here means that an offer which ends with the change of episode can look
    // unchanged to the comparison below; poll catches that case by checking the widget's
    // visibility.
    if (key != state.episodeKey) {
        state.episodeKey = key;
        state.skipped.clear();
        state.titleOpeningSkipped = false;
        state.segment.reset();
        state.shown = false;
    }
    bool shown = false;
    // Starting from the old label keeps the text when an offer ends, so the label alone does not
    // count as a change.
    QString label = state.label;
    std::optional<SegmentRange> segment;
    if (in.episode && in.hasStarted) {
        // A filled Kodik list shuts out the title's skips even where the position lies in none of
        // its segments.
        const bool hasKodikList = in.episode->kodikSegments && !in.episode->kodikSegments->skip.isEmpty();
        if (hasKodikList) {
            const double seconds = double(in.position.count()) / 1000.0;
            for (const SegmentRange& s : in.episode->kodikSegments->skip) {
                // Both ends count as inside. A seek to the end therefore still lands in the
                // segment, and only the `skipped` set keeps the offer from coming back.
                if (s.start <= seconds && seconds <= s.end) {
                    if (!state.skipped.contains(segmentKey(key, s))) {
                        segment = s;
                        shown = true;
                        const double d = double(in.duration.count()) / 1000.0;
                        // A segment in the second half is an ending: with 1440 s the border is 720
                        // s, so a start at 85 s is an opening and one at 1320 s an ending. Without
                        // a duration the neutral label is used.
                        if (in.duration.count() <= 0)
                            label = QString::fromUtf8(kFragmentLabel);
                        else
                            label = QString::fromUtf8(s.start >= d / 2 ? kEndingLabel : kOpeningLabel);
                    }
                    // The first segment around the position decides, even if it was already
                    // skipped; a later overlapping one is not tried.
                    break;
                }
            }
        } else if (!state.titleOpeningSkipped) {
            const OpeningSkip* skip = titleSkipFor(in.titleSkips, in.episode->number);
            // Title skips are in seconds and the position in milliseconds. `segment` stays empty
            // for such an offer, which is how skip and dismiss tell the two kinds apart.
            if (skip && skip->begin && skip->end && *skip->begin < *skip->end && *skip->begin * 1000 <= in.position.count()
                && in.position.count() <= *skip->end * 1000) {
                shown = true;
                label = QString::fromUtf8(kOpeningLabel);
            }
        }
    }
    const auto sameSegment = [](const std::optional<SegmentRange>& a, const std::optional<SegmentRange>& b) {
        return a.has_value() == b.has_value() && (!a || (a->start == b->start && a->end == b->end));
    };
    if (shown == state.shown && label == state.label && sameSegment(segment, state.segment))
        return false;
    state.shown = shown;
    state.label = label;
    state.segment = segment;
    return true;
}

SkipOpeningButton::SkipOpeningButton(PlayerHolders holders, std::function<QList<OpeningSkip>()> titleSkips,
                                     QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), titleSkips_(std::move(titleSkips))
{
    setCursor(Qt::PointingHandCursor);
    schedulePoll();
    applyVisibility();
}

SkipOpeningButton::~SkipOpeningButton()
{
    // The pending callback captures `this`, so it is cancelled with the widget.
    if (pollTimer_)
        pollTimer_->cancel();
}

void SkipOpeningButton::schedulePoll()
{
    pollTimer_ = Clock::instance().schedule(kPollMs, this, [this] {
        // Each run arms the next one after its poll, so polls do not overlap.
        poll();
        schedulePoll();
    });
}

SkipOpeningButton::Inputs SkipOpeningButton::currentInputs() const
{
    // A missing holder leaves the defaults, a null episode or `hasStarted` false, and recompute
    // then makes no offer.
    Inputs in;
    if (DubsProvider* dubs = holders_.dubs) {
        in.episode = dubs->currentEpisode;
        if (dubs->currentStudio) {
            in.hasStudio = true;
            in.studioName = dubs->currentStudio->studioName;
        }
    }
    if (VideoPlayerProvider* player = holders_.player) {
        in.hasStarted = player->hasStarted();
        in.position = player->currentPosition();
        in.duration = player->duration();
    }
    if (titleSkips_)
        in.titleSkips = titleSkips_();
    return in;
}

void SkipOpeningButton::poll()
{
    const Inputs in = currentInputs();
    // The second test covers what recompute does not report: the duration becoming known or
    // unknown, and an offer dropped by a new episode key.
    if (recompute(state_, in))
        applyVisibility();
    else if (isVisible() != isOffering())
        applyVisibility();
}

bool SkipOpeningButton::isOffering() const
{
    return state_.shown && holders_.player && holders_.player->duration().count() > 0;
}

void SkipOpeningButton::applyVisibility()
{
    setVisible(isOffering());
    // The size hint follows the label, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void SkipOpeningButton::skip()
{
    VideoPlayerProvider* player = holders_.player;
    if (!player)
        return;
    if (state_.segment) {
        state_.skipped.insert(segmentKey(state_.episodeKey, *state_.segment));
        // Segment ends are fractional seconds: 95.5 becomes 95500 ms.
        spawn(player->seekTo(Ms(std::llround(state_.segment->end * 1000.0))));
        spawn(player->play());
        state_.shown = false;
        applyVisibility();
        return;
    }
    const AnimeEpisodePtr episode = holders_.dubs ? holders_.dubs->currentEpisode : nullptr;
    if (!episode)
        return;
    // State keeps no range for a title skip, so it is looked up again. The list needs a name here
    // because `skip` points into it.
    const QList<OpeningSkip> skips = titleSkips_ ? titleSkips_() : QList<OpeningSkip>();
    const OpeningSkip* skip = titleSkipFor(skips, episode->number);
    if (!skip || !skip->end)
        return;
    spawn(player->seekTo(Ms(*skip->end * 1000)));
    spawn(player->play());
    state_.titleOpeningSkipped = true;
    state_.shown = false;
    applyVisibility();
}

void SkipOpeningButton::dismiss()
{
    if (state_.segment)
        state_.skipped.insert(segmentKey(state_.episodeKey, *state_.segment));
    else
        state_.titleOpeningSkipped = true;
    state_.shown = false;
    applyVisibility();
}

QSize SkipOpeningButton::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(PlayerControlSizes::isWide(this) ? 18 : 16);
    const QFontMetricsF fm(f);
    // The 32 px are 16 on each side of the text, the same margin paintEvent leaves when it elides.
    return {int(std::ceil(fm.horizontalAdvance(state_.label))) + 32, int(std::ceil(fm.height())) + 20};
}

void SkipOpeningButton::paintEvent(QPaintEvent*)
{
    if (!isOffering())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px border inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.setBrush(QColor(16, 16, 20, 150));
    p.drawRoundedRect(box, 12, 12);
    QFont f = font();
    f.setPixelSize(PlayerControlSizes::isWide(this) ? 18 : 16);
    p.setFont(f);
    p.setPen(Qt::white);
    const QString text = QFontMetricsF(f).elidedText(state_.label, Qt::ElideRight, width() - 32);
    p.drawText(rect(), Qt::AlignCenter, text);
}

void SkipOpeningButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton) {
        pressX_ = event->position().x();
        swiped_ = false;
    }
}

void SkipOpeningButton::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // The swipe latches: pressed at 40, dragged to 100 and back to 50, it still dismisses.
    if (pressX_ && event->position().x() - *pressX_ >= kSwipeDismissPx)
        swiped_ = true;
}

void SkipOpeningButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!pressX_ || event->button() != Qt::LeftButton)
        return;
    // The release point is measured too, in case no move event reported the last stretch. A swipe
    // counts even when released outside, while a tap must end inside.
    const bool swiped = swiped_ || event->position().x() - *pressX_ >= kSwipeDismissPx;
    const bool inside = rect().contains(event->position().toPoint());
    pressX_.reset();
    swiped_ = false;
    if (swiped)
        dismiss();
    else if (inside)
        skip();
}
