/*
 * Walks through a title's candidate links until one gives a picture, and paints the state it has
 * reached. Binding a title resets that state and raises a generation counter; loading begins once
 * the widget is visible and has a width, whether binding, showing or resizing completes the
 * condition. Loader callbacks and queued retries compare the counter they captured with the
 * current one, so work for an earlier title ends without effect. Painting goes straight to the
 * widget while the skeleton fades out, and otherwise through a pixmap that is redrawn when its key
 * changes.
 */
#include "anime_description_page/widgets/anime_poster.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>

#include "anime_description_page/widgets/title_theme_roles.h"
#include "components/icons/app_icons.h"
#include "utils/formatting.h"
#include "utils/image_loader.h"
#include "utils/my_theme.h"

namespace anime_poster_detail {

constexpr qreal kErrorIconSize = 150;
constexpr qreal kErrorAreaWidth = 190;
constexpr qreal kErrorAreaHeight = 170;
constexpr qreal kErrorInset = 12;
constexpr qreal kErrorIconOpacity = 0.22;
constexpr qreal kBlackBorderWidth = 1.4;

// Returns an opaque colour: `top` at `opacity` over `bottom`, ignoring the alpha of both. A
// channel of 1.0 over 0.5 at 0.22 gives 0.22 + 0.39 = 0.61.
QColor blend(const QColor& top, qreal opacity, const QColor& bottom)
{
    return QColor::fromRgbF(top.redF() * opacity + bottom.redF() * (1 - opacity),
                            top.greenF() * opacity + bottom.greenF() * (1 - opacity),
                            top.blueF() * opacity + bottom.blueF() * (1 - opacity));
}

} // namespace anime_poster_detail

AnimePoster::AnimePoster(AnimePtr anime, QString imageUrl, qreal elevation, QWidget* parent)
    : QWidget(parent)
    , elevation_(elevation)
{
    // Taps pass through to the widget underneath, so a card that holds a poster receives them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The widget is not visible yet, so this only sets up links and state; showEvent starts the
    // load.
    setAnime(std::move(anime), std::move(imageUrl));
}

AnimePoster::~AnimePoster() = default;

// Accepts a null title, leaving just `imageUrl`. The order is the order of attempts, and a
// repeated link is skipped so that a failed one is not requested twice: "a", "b", "a" gives "a",
// "b".
QStringList AnimePoster::candidateLinks(const Anime* anime, const QString& imageUrl)
{
    QStringList links;
    auto add = [&links](const std::optional<QString>& link) {
        if (link && !link->isEmpty() && !links.contains(*link))
            links.append(*link);
    };
    add(imageUrl);
    if (anime) {
        add(anime->fullImageLink);
        add(anime->malImage);
        add(anime->imageWorldArt);
    }
    return links;
}

void AnimePoster::setAnime(AnimePtr anime, QString imageUrl)
{
    anime_ = std::move(anime);
    imageUrl_ = std::move(imageUrl);
    links_ = candidateLinks(anime_.get(), imageUrl_);
    current_ = 0;
    // Invalidates loads and retries still under way for the previous title; without it a late
    // picture would replace the new one.
    ++generation_;
    started_ = false;
    image_ = QImage();
    fade_ = 1;
    // A running fade would go on writing `fade_` for the new title. Stopping it early does not
    // emit finished, so prepare() is not called from here.
    if (fadeAnimation_)
        fadeAnimation_->stop();
    // With no links the poster fails at once, and startIfReady() then returns without a request.
    setState(links_.isEmpty() ? State::failed : State::loading);
    startIfReady();
    update();
}

void AnimePoster::setElevation(qreal elevation)
{
    elevation_ = elevation;
    update();
}

bool AnimePoster::isFadingIn() const
{
    return fadeAnimation_ && fadeAnimation_->state() == QAbstractAnimation::Running;
}

QString AnimePoster::currentLink() const
{
    return current_ < links_.size() ? links_[current_] : QString();
}

// Emits only on a real change, and after the state is stored, so listeners read the new value.
void AnimePoster::setState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged();
}

void AnimePoster::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startIfReady();
}

// Frees just the drawn pixmap. The decoded picture stays, so the next paint rebuilds without
// loading.
void AnimePoster::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    painted_ = QPixmap();
}

void AnimePoster::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    startIfReady();
}

// Starts the first load once per binding. A width is needed because it sets the decode size;
// `started_` keeps later shows and resizes from requesting again, so growing the poster does not
// decode the picture anew.
void AnimePoster::startIfReady()
{
    if (started_ || state_ != State::loading || width() <= 0 || !isVisible())
        return;
    started_ = true;
    loadCurrent();
}

void AnimePoster::loadCurrent()
{
    const QUrl url(currentLink());
    const quint64 generation = generation_;
    const int decodeWidth = ImageExtension::cacheSize(width(), this);
    QPointer<AnimePoster> self(this);
    ImageLoader::instance().load(url, decodeWidth, this, [self, generation](const QImage& image) {
        if (!self || self->generation_ != generation)
            return; // rebound to another title meanwhile
        if (image.isNull()) {
            self->loadNext();
            return;
        }
        // The picture is stored before the state changes, so a stateChanged listener already finds
        // it in image().
        self->image_ = image;
        self->setState(State::loaded);
        self->fade_ = 1;
        auto* fade = new QVariantAnimation(self);
        fade->setDuration(kFadeMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        // The skeleton lingers, then clears quickly: halfway through the time the eased progress
        // is 0.125, so `fade_` is still 0.875.
        fade->setEasingCurve(QEasingCurve::InCubic);
        connect(fade, &QVariantAnimation::valueChanged, self, [p = self.data()](const QVariant& v) {
            p->fade_ = v.toDouble();
            p->update();
        });
        // By now the last step has set `fade_` to 0, which makes the poster steady, so prepare()
        // can draw the final look ahead of the next paint.
        connect(fade, &QVariantAnimation::finished, self, [p = self.data()] { p->prepare(); });
        self->fadeAnimation_ = fade;
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        self->update();
    });
}

void AnimePoster::loadNext()
{
    // The next link is tried in a task of its own, after the current one.
    const quint64 generation = generation_;
    QPointer<AnimePoster> self(this);
    // The generation is checked again since a rebind may come before this task runs; advancing
    // then would skip the new title's first link.
    QTimer::singleShot(0, this, [self, generation] {
        if (!self || self->generation_ != generation)
            return;
        ++self->current_;
        if (self->current_ >= self->links_.size()) {
            self->setState(State::failed);
            self->update();
            return;
        }
        self->loadCurrent();
    });
}

void AnimePoster::paintPlaceholder(QPainter& p, const QRectF& rect)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(TitleThemeRoles::skeletonColor(MyTheme::current()));
    p.drawRoundedRect(rect, kRadius, kRadius);
    p.restore();
}

// Needs an image with a size, because the scale divides by it; loadCurrent() sends null pictures
// to loadNext() instead of the loaded state.
void AnimePoster::paintImage(QPainter& p, const QRectF& rect, const QImage& image)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, kRadius, kRadius);
    p.setClipPath(clip);
    p.fillRect(rect, TitleThemeRoles::skeletonColor(MyTheme::current()));
    // Cover: scale to fill, crop the overflow evenly.
    const QSizeF img = image.size() / image.devicePixelRatio();
    // The larger ratio fills both sides. A 216 × 324 picture in 108 × 138 gets max(0.5, 0.43) =
    // 0.5, is drawn 108 × 162 and loses 12 at the top and at the bottom.
    const qreal scale = std::max(rect.width() / img.width(), rect.height() / img.height());
    const QSizeF drawn = img * scale;
    const QRectF target(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    p.drawImage(target, image);
    // Overlaying black darkens the middle tones and keeps pure white: over an opaque backdrop a
    // channel of 0.5 drops to about 0.43, while 1.0 stays.
    p.setCompositionMode(QPainter::CompositionMode_Overlay);
    p.fillRect(rect, QColor(0, 0, 0, int(255 * kTintOpacity)));
    p.restore();
}

void AnimePoster::paintError(QPainter& p, const QRectF& rect)
{
    using namespace anime_poster_detail;
    const MyTheme& theme = MyTheme::current();
    const QColor skeleton = TitleThemeRoles::skeletonColor(theme);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool black = theme.themeID == TitleThemeRoles::kBlackThemeId;
    p.setPen(black ? QPen(TitleThemeRoles::edgeColor(theme), kBlackBorderWidth) : QPen(Qt::NoPen));
    p.setBrush(skeleton);
    // Pulled in by half the border width so that the stroke stays inside `rect`.
    p.drawRoundedRect(rect.adjusted(kBlackBorderWidth / 2, kBlackBorderWidth / 2, -kBlackBorderWidth / 2, -kBlackBorderWidth / 2),
                      kRadius, kRadius);
    // The icon area (190 × 170) is scaled down to fit inside the inset box, never up.
    const QRectF inner = rect.adjusted(kErrorInset, kErrorInset, -kErrorInset, -kErrorInset);
    // For a 108 × 138 poster the inner box is 84 × 114, so the scale is 84 / 190 = 0.44 and the
    // icon about 66 wide. A side of 24 or less leaves no room, and no icon is drawn.
    const qreal scale = std::min({1.0, inner.width() / kErrorAreaWidth, inner.height() / kErrorAreaHeight});
    if (scale > 0) {
        const qreal icon = kErrorIconSize * scale;
        const QRectF iconRect(inner.center().x() - icon / 2, inner.center().y() - icon / 2, icon, icon);
        AppIcons::paint(p, iconRect, AppIcons::imageOutline(), blend(theme.foregroundColor, kErrorIconOpacity, skeleton));
    }
    p.restore();
}

void AnimePoster::prepare()
{
    if (!isSteady() || width() <= 0 || height() <= 0)
        return;
    const MyTheme& theme = MyTheme::current();
    // Whatever changes the steady look has to be part of this key, or the old pixmap would go on
    // being shown after the change.
    const PaintKey key{size(), devicePixelRatioF(), state_, image_.cacheKey(), elevation_, theme.themeID, theme.isLight};
    if (!painted_.isNull() && key == paintedKey_)
        return;
    paintedKey_ = key;
    // Sized in device pixels, while the ratio set below lets paintAll() keep using logical
    // coordinates: 108 × 138 at a ratio of 1.5 becomes 162 × 207.
    painted_ = QPixmap(size() * key.dpr);
    painted_.setDevicePixelRatio(key.dpr);
    painted_.fill(Qt::transparent);
    QPainter into(&painted_);
    paintAll(into);
}

void AnimePoster::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!isSteady()) {
        paintAll(p);
        return;
    }
    prepare();
    p.drawPixmap(0, 0, painted_);
}

void AnimePoster::paintAll(QPainter& p)
{
    const QRectF r = QRectF(rect());
    if (elevation_ > 0 && state_ != State::failed) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Elevation 3 gives alpha 36 and a top offset of 1. The alpha stops growing at elevation
        // 7.5, the offset at 6.
        p.setBrush(QColor(0, 0, 0, int(std::min<qreal>(90, 12 * elevation_))));
        p.drawRoundedRect(r.adjusted(0, std::min<qreal>(2, elevation_ / 3), 0, 0), kRadius, kRadius);
    }
    switch (state_) {
    case State::failed:
        paintError(p, r);
        break;
    case State::loading:
        paintPlaceholder(p, r);
        break;
    case State::loaded:
        paintImage(p, r, image_);
        if (fade_ > 0) {
            // paintPlaceholder() does not set an opacity itself, so this one applies to the
            // skeleton laid over the picture.
            p.setOpacity(fade_);
            paintPlaceholder(p, r);
        }
        break;
    }
}
