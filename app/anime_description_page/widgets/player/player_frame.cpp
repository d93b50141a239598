/*
 * Stacks the engine's video surface, a picture-in-picture box and an episode preview inside one
 * black widget. The engine watch hands over an engine and a context object, and rebuildSurface()
 * then makes a surface tied to that context. Changes in the player, the dubs state or the engine's
 * notifiers, and resizes, end in relayout(), which reads the state afresh and sets geometry,
 * visibility and stacking. The preview and the box must exist before the watch is created, since
 * relayout() uses them without a null check.
 */
#include "anime_description_page/widgets/player/player_frame.h"

#include <QPainter>
#include <QSizePolicy>
#include <cmath>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/player_episode_preview.h"
#include "anime_description_page/widgets/player/player_glyphs.h"
#include "utils/change_notifier.h"

namespace player_frame_detail {

// The black box with the centred picture-in-picture icon shown while the native window plays.
class NativePipBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor icon(Qt::white);
        icon.setAlphaF(PlayerFrame::kPipIconOpacity);
        const double s = PlayerFrame::kPipIcon;
        PlayerGlyphs::paintPictureInPicture(p, QRectF(width() / 2.0 - s / 2, height() / 2.0 - s / 2, s, s), icon);
    }
};

} // namespace player_frame_detail

PlayerFrame::PlayerFrame(PlayerHolders holders, bool expand, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders))
{
    setObjectName(QStringLiteral("playerFrame"));
    if (expand)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    preview_ = new PlayerEpisodePreview(holders_, this);
    pipBox_ = new player_frame_detail::NativePipBox(this);
    // Clicks pass through the box and its child preview to whatever lies beneath.
    pipBox_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pipPreview_ = new PlayerEpisodePreview(holders_, pipBox_);
    pipPreview_->lower();
    if (holders_.player) {
        watch_ = new PlayerEngineWatch(holders_.player, this, [this](PlayerEngine& engine, QObject* context) {
            // With the context as receiver, both connections end when it is destroyed, so they
            // last no longer than this engine's binding.
            connect(&engine.aspectRatio, &ValueNotifierBase::changed, context, [this] { relayout(); });
            connect(&engine.nativePipActive, &ValueNotifierBase::changed, context, [this] { relayout(); });
            rebuildSurface(context);
        });
        connect(holders_.player, &ChangeNotifier::changed, this, [this] { relayout(); });
    }
    if (holders_.dubs)
        connect(holders_.dubs, &ChangeNotifier::changed, this, [this] { relayout(); });
    // A relayout made while the watch is still being constructed would find watch_ null and leave
    // the surface unplaced; this call runs with watch_ set, and also places the boxes when there
    // is no player.
    relayout();
}

void PlayerFrame::rebuildSurface(QObject* context)
{
    // The surface belongs to the engine bound now: it goes with that binding.
    QWidget* surface = holders_.player ? holders_.player->buildPlayerView(this) : nullptr;
    surface_ = surface;
    if (surface) {
        connect(context, &QObject::destroyed, surface, &QObject::deleteLater);
        surface->lower();
        // A child added to a parent that is already visible stays hidden until it is shown.
        surface->show();
    }
    relayout();
}

QRectF PlayerFrame::surfaceRect(const QSizeF& box, double aspectRatio, bool fullscreen, bool nativeFullscreenLayout,
                                int stretchMode)
{
    const double ratio = std::isfinite(aspectRatio) && aspectRatio > 0 ? aspectRatio : kDefaultAspect;
    const double w = box.width();
    const double h = box.height();
    const auto centred = [&] {
        // A 1000x500 box at ratio 2.5 gives min(1000, 1250) = 1000 by 400, placed 50 down; at
        // ratio 1.5 it gives 750 by 500, placed 125 in.
        const double sw = std::min(w, h * ratio);
        const double sh = sw / ratio;
        return QRectF((w - sw) / 2, (h - sh) / 2, sw, sh);
    };
    if (!fullscreen)
        return centred();
    if (nativeFullscreenLayout || stretchMode == 2)
        return {0, 0, w, h};
    if (stretchMode == 3) {
        const double boxH = w / ratio;
        // At ratio 2, a 1000x800 box has boxH 500 and scale 1.6, giving 1600x800 at x -300. A
        // 1000x400 box keeps scale 1, giving 1000x500 at y -50. A zero width skips the division.
        const double scale = boxH > 0 ? std::max(1.0, h / boxH) : 1.0;
        const double sw = w * scale;
        const double sh = boxH * scale;
        return {(w - sw) / 2, (h - sh) / 2, sw, sh};
    }
    return centred();
}

bool PlayerFrame::showsPreview() const
{
    // isHidden() reports the frame's own choice even while a parent is not shown, which
    // isVisible() would not.
    return !preview_->isHidden();
}

bool PlayerFrame::showsNativePipBox() const
{
    return !pipBox_->isHidden();
}

void PlayerFrame::relayout()
{
    VideoPlayerProvider* player = holders_.player;
    PlayerEngine* engine = watch_ ? watch_->engine() : nullptr;
    if (surface_ && player && engine) {
        const QRectF r = surfaceRect(QSizeF(size()), engine->aspectRatio.value(), player->isFullscreen(),
                                     player->usesNativeFullscreenLayout(), player->stretchMode);
        // Rounds outwards to whole pixels, so no fractional edge of the picture is left uncovered.
        surface_->setGeometry(r.toAlignedRect());
    }
    const bool nativePip = engine && engine->nativePipActive.value();
    pipBox_->setGeometry(rect());
    pipPreview_->setGeometry(pipBox_->rect());
    pipPreview_->setVisible(PlayerEpisodePreview::previewSource(holders_).has_value());
    pipBox_->setVisible(nativePip);
    const auto episode = holders_.dubs ? holders_.dubs->currentEpisode : nullptr;
    const bool hasPreview = episode && episode->preview && !episode->preview->isEmpty();
    preview_->setGeometry(rect());
    preview_->setVisible(player && !player->hasStarted() && hasPreview);
    // The order matters: the box rises above the surface, then the preview above the box.
    pipBox_->raise();
    preview_->raise();
}

void PlayerFrame::resizeEvent(QResizeEvent*)
{
    relayout();
}

void PlayerFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}
