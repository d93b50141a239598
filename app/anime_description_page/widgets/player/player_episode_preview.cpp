/*
 * Shows a still picture in the player, chosen from the trailer or episode data and fitted to the
 * stretch mode. `PlayerEpisodePreview` reacts to holder changes and resizes by passing fit,
 * geometry and source to its `EpisodePreviewImage`. That widget resolves the source, loads it from
 * disk at once or over the network later, and starts the fade when a picture arrives. A generation
 * number ties each network answer to the source that asked for it.
 */
#include "anime_description_page/widgets/player/player_episode_preview.h"

#include <QEasingCurve>
#include <QPainter>
#include <QUrl>
#include <QVariantAnimation>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "utils/change_notifier.h"
#include "utils/image_loader.h"

// ---- EpisodePreviewImage ------------------------------------------------------------------------

EpisodePreviewImage::EpisodePreviewImage(std::optional<QString> source, Fit fit, QWidget* parent,
                                         std::optional<QStringList> allowedRoots)
    : QWidget(parent), fit_(fit), roots_(allowedRoots ? *allowedRoots : BackgroundSource::applicationRoots()),
      fade_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    fade_->setDuration(kFadeMs);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->setEasingCurve(QEasingCurve::InCubic);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toDouble();
        update();
    });
    setSource(std::move(source));
}

// A missing or blank source gives a default result without asking the resolver.
BackgroundSource::Resolved EpisodePreviewImage::resolve(const std::optional<QString>& source,
                                                        const QStringList& allowedRoots)
{
    if (!source || source->trimmed().isEmpty())
        return {};
    return BackgroundSource::resolve(*source, allowedRoots);
}

// The first call goes through even with a null source, because `sourceSet_` is still false. Later
// an equal source returns early, so `refresh` can call this on every notification and resize
// without loading or fading again.
void EpisodePreviewImage::setSource(std::optional<QString> source)
{
    if (sourceSet_ && source == source_)
        return;
    sourceSet_ = true;
    source_ = std::move(source);
    resolved_ = resolve(source_, roots_);
    picture_ = QImage();
    opacity_ = 0.0;
    fade_->stop();
    // Outdates a network load still under way, whose callback compares its captured number with
    // this one. It must come before `load`, which captures the new number.
    ++generation_;
    load();
    update();
}

void EpisodePreviewImage::setFit(Fit fit)
{
    if (fit == fit_)
        return;
    fit_ = fit;
    update();
}

void EpisodePreviewImage::load()
{
    switch (resolved_.kind) {
    case BackgroundSource::Kind::none:
        return;
    case BackgroundSource::Kind::localFile: {
        const QImage image(resolved_.location);
        if (!image.isNull())
            showPicture(image);
        return;
    }
    case BackgroundSource::Kind::network: {
        const int generation = generation_;
        QPointer<EpisodePreviewImage> self(this);
        ImageLoader::instance().load(QUrl(resolved_.location), 0, this, [self, generation](const QImage& image) {
            if (self && self->generation_ == generation && !image.isNull())
                self->showPicture(image);
        });
        return;
    }
    }
}

void EpisodePreviewImage::showPicture(const QImage& image)
{
    picture_ = image;
    // start() does nothing on a running animation, so it is stopped first to make the fade begin
    // at zero.
    fade_->stop();
    fade_->start();
    update();
}

void EpisodePreviewImage::paintEvent(QPaintEvent*)
{
    if (picture_.isNull() || opacity_ <= 0.0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(opacity_);
    const QRectF box(rect());
    if (fit_ == Fit::fill) {
        p.drawImage(box, picture_);
    } else {
        const QSizeF src = picture_.size();
        // The larger ratio makes the picture cover the box, and the surplus is cropped evenly. A
        // 1000x1000 picture in a 1600x900 box: scale 1.6, visible part 1000x562.5, starting at y =
        // 218.75.
        const double scale = std::max(box.width() / src.width(), box.height() / src.height());
        const QSizeF shown(box.width() / scale, box.height() / scale);
        const QRectF from((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2, shown.width(),
                          shown.height());
        p.drawImage(box, picture_, from);
    }
    // The painter's opacity still applies, so the overlay fades in together with the picture.
    QColor overlay(Qt::black);
    overlay.setAlphaF(kOverlayOpacity);
    p.setCompositionMode(QPainter::CompositionMode_Overlay);
    p.fillRect(box, overlay);
}

// ---- PlayerEpisodePreview -----------------------------------------------------------------------

PlayerEpisodePreview::PlayerEpisodePreview(PlayerHolders holders, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)),
      image_(new EpisodePreviewImage(previewSource(holders_), EpisodePreviewImage::Fit::cover, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (ChangeNotifier* holder : {static_cast<ChangeNotifier*>(holders_.player.data()),
                                   static_cast<ChangeNotifier*>(holders_.dubs.data())}) {
        if (holder)
            connect(holder, &ChangeNotifier::changed, this, [this] { refresh(); });
    }
    refresh();
}

std::optional<QString> PlayerEpisodePreview::previewSource(const PlayerHolders& holders)
{
    // A trailer with a null or empty preview falls through to the episode, whose own preview may
    // be null too.
    if (holders.player) {
        const auto trailer = holders.player->currentTrailerOrNull();
        if (trailer && trailer->preview && !trailer->preview->isEmpty())
            return trailer->preview;
    }
    if (holders.dubs && holders.dubs->currentEpisode)
        return holders.dubs->currentEpisode->preview;
    return std::nullopt;
}

QRectF PlayerEpisodePreview::pictureRect(const QSizeF& size, int stretchMode)
{
    const double w = size.width();
    const double h = size.height();
    // An 800x900 player gives boxH = 450 and scale = 2: the picture is 1600x900 at x = -400, and
    // the parent widget clips the overhang.
    if (stretchMode == 3) {
        // A box of the full width and 9/16 of it, scaled up to cover when the player is taller.
        const double boxH = w * 0.5625;
        const double scale = boxH > 0 ? std::max(1.0, h / boxH) : 1.0;
        const QSizeF shown(w * scale, boxH * scale);
        return {(w - shown.width()) / 2, (h - shown.height()) / 2, shown.width(), shown.height()};
    }
    if (stretchMode == 2)
        return {0, 0, w, h};
    // The largest centred 16:9 box that fits: 2000x900 gives 1600x900 at x = 200, 1000x900 gives
    // 1000x562.5 at y = 168.75.
    const double boxW = std::min(w, h * 16.0 / 9.0);
    const double boxH = boxW * 9.0 / 16.0;
    return {(w - boxW) / 2, (h - boxH) / 2, boxW, boxH};
}

void PlayerEpisodePreview::refresh()
{
    const int mode = holders_.player ? holders_.player->stretchMode : 1;
    image_->setFit(mode == 2 ? EpisodePreviewImage::Fit::fill : EpisodePreviewImage::Fit::cover);
    // Fractions grow outwards to whole pixels: 168.75 to 731.25 becomes 168 to 732.
    image_->setGeometry(pictureRect(QSizeF(size()), mode).toAlignedRect());
    image_->setSource(previewSource(holders_));
}

void PlayerEpisodePreview::resizeEvent(QResizeEvent*)
{
    refresh();
}
