/*
 * Paints a big blurred logo partly covered by circles of changing size, with a sharp small logo
 * and a caption above it. Showing the widget spawns startTask, which starts the blob loops in
 * steps. Each loop picks a random target, sleeps and picks again, while drawnBlob works out the
 * current size from the clock. A frame ticker marks the blurred layer dirty at a limited rate, and
 * paintEvent then renders it. Hiding the widget or calling dispose() raises generation_, so
 * coroutines of an earlier showing stop at their next check.
 */
#include "authorization_page/widgets/alive_logo.h"

#include <QEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "components/animation/kit_animation.h"
#include "components/blur/kit_blur.h"
#include "components/kit_text.h"
#include "utils/async.h"
#include "utils/owned_sleep.h"
#include "utils/clock.h"
#include "utils/my_theme.h"

namespace alive_logo_detail {

constexpr int kFieldWidth = 230;
constexpr int kFieldHeight = 272;
constexpr int kLift = 42;
constexpr int kColumnGap = 12;
constexpr qint64 kRenderIntervalMs = 33; // the blurred layer follows the blobs at about 30 fps
constexpr double kFadeBand = 28;         // fade of a logo lower than its square, top and bottom

// One observer is shared by all logos. As a local static it is created on first use.
AliveLogo::LoopObserver& loopObserver()
{
    static AliveLogo::LoopObserver observer;
    return observer;
}

// The logo drawing at `size` logical pixels for `dpr`, rendered once per size.
QImage logoImage(int size, qreal dpr)
{
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1@%2").arg(size).arg(dpr);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const int px = std::max(1, qRound(size * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(AliveLogo::logoResource());
    // If the drawing can't be loaded, the transparent image is cached all the same and loading is
    // not tried again for this key.
    if (renderer.isValid()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, px, px));
    }
    // Set only after painting, because the painter above works in device pixels. Set earlier, it
    // would scale the px-sized rectangle beyond the image.
    image.setDevicePixelRatio(dpr);
    cache.insert(key, image);
    return image;
}

// The default caption: "VELMORA" with 12 px of space above it.
QWidget* defaultCaption()
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 12, 0, 0);
    ThemeTextStyle style;
    style.color = MyTheme::current().contrastColor;
    style.size = 26;
    style.weight = 500;
    auto* text = new KitText(QStringLiteral("VELMORA"), style, Qt::AlignHCenter, 1, box);
    text->setLetterSpacing(10);
    text->setObjectName(QStringLiteral("AliveLogoDefaultCaption"));
    layout->addWidget(text);
    return box;
}

} // namespace alive_logo_detail

AliveLogo::AliveLogo(QWidget* caption, QWidget* parent, std::optional<quint32> seed)
    : QWidget(parent), random_(seed ? *seed : QRandomGenerator::global()->generate())
{
    setObjectName(QStringLiteral("logo"));
    setAttribute(Qt::WA_TranslucentBackground);
    caption_ = caption ? caption : alive_logo_detail::defaultCaption();
    // setParent() hides a widget, so show() has to follow it.
    caption_->setParent(this);
    caption_->show();
    setFixedWidth(kSize);
    setMinimumHeight(leastHeight());
    setMaximumHeight(kSize);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    resize(kSize, kSize);
    // A hidden widget gets its resize event only once it is shown, so the caption is placed
    // directly here.
    placeCaption();
}

int AliveLogo::captionHeight() const
{
    if (!caption_)
        return 0;
    // The width is held between 1 and kSize. A caption without a size hint reports -1, which
    // becomes width 1 here and height 0 below.
    const int w = std::min(kSize, std::max(caption_->sizeHint().width(), 1));
    return std::max(0, caption_->hasHeightForWidth() ? caption_->heightForWidth(w) : caption_->sizeHint().height());
}

int AliveLogo::leastHeight() const
{
    using namespace alive_logo_detail;
    // Capped at kSize so that the minimum height can't exceed the maximum set in the constructor.
    return std::min(kSize, kColumnGap + kSmallLogo + kColumnGap + captionHeight() + kColumnGap);
}

AliveLogo::~AliveLogo()
{
    dispose();
}

// The height alone decides the direction. Above 65 both sides shrink to 20..59, otherwise the
// height becomes 50..134 and the width 50..139. A shrunken blob therefore grows next, while one
// grown to 65 or less grows again. Height is drawn before width, and swapping the two would change
// the sizes a given seed produces.
RandomSize AliveLogo::sizeRandomizer(const RandomSize& current, QRandomGenerator& random)
{
    RandomSize next;
    if (current.height > 65) {
        next.height = 20 + random.bounded(40);
        next.width = 20 + random.bounded(40);
    } else {
        next.height = 50 + random.bounded(85);
        next.width = 50 + random.bounded(90);
    }
    return next;
}

RandomSize AliveLogo::blobTarget(int blob) const
{
    return blobs_.at(size_t(blob)).target;
}

RandomSize AliveLogo::drawnBlob(int blob) const
{
    const Blob& b = blobs_.at(size_t(blob));
    if (!b.started)
        return b.target;
    // Linear and clamped, so a finished move stays on its target. Halfway from 40 to 100 the
    // result is 70.
    const double t = std::clamp(double(Clock::instance().monotonicMs() - b.startMs) / kResizeMs, 0.0, 1.0);
    return RandomSize{b.from.height + (b.target.height - b.from.height) * t,
                      b.from.width + (b.target.width - b.from.width) * t};
}

bool AliveLogo::loopStarted(int blob) const
{
    return blobs_.at(size_t(blob)).started;
}

// Final, unlike hiding: once disposed_ is set, showEvent starts no loops and ensureTicker adds no
// callback. Calling it again does no harm, as stopTicker accepts having no ticker.
void AliveLogo::dispose()
{
    disposed_ = true;
    ++generation_;
    loopsRunning_ = false;
    stopTicker();
}

void AliveLogo::setLoopObserver(LoopObserver observer)
{
    alive_logo_detail::loopObserver() = std::move(observer);
}

bool AliveLogo::running(int generation) const
{
    return !disposed_ && generation == generation_;
}

// Blobs 0 and 2 start at once, 1 and 3 after one second and 4 after two, so they don't all move in
// step. After each sleep `self` is tested before any member is read, because the widget may have
// been destroyed meanwhile.
QCoro::Task<void> AliveLogo::startTask(int generation)
{
    QPointer<AliveLogo> self(this);
    if (!running(generation))
        co_return;
    startLoop(0, generation);
    startLoop(2, generation);
    if (!co_await sleepWhileAlive(1000, this) || !self || !self->running(generation))
        co_return;
    self->startLoop(1, generation);
    self->startLoop(3, generation);
    if (!co_await sleepWhileAlive(1000, this) || !self || !self->running(generation))
        co_return;
    self->startLoop(4, generation);
}

void AliveLogo::startLoop(int blob, int generation)
{
    // Set before the loop is spawned, because animating() counts started blobs only and the ticker
    // stops when it finds none moving.
    blobs_[size_t(blob)].started = true;
    if (const auto& observer = alive_logo_detail::loopObserver())
        observer(this, blob);
    spawn(resizeLoop(blob, generation));
}

QCoro::Task<void> AliveLogo::resizeLoop(int blob, int generation)
{
    QPointer<AliveLogo> self(this);
    // The generation is checked again after each sleep. A loop still asleep across a quick hide
    // and show thus ends on waking instead of driving the blob alongside its new loop.
    while (self && self->running(generation)) {
        qint64 waitMs = 0;
        try {
            self->setBlobTarget(blob, sizeRandomizer(self->blobs_[size_t(blob)].target, self->random_));
            // Gives 1500 to 3999 ms until the next target.
            waitMs = 1500 + self->random_.bounded(2500);
        } catch (const std::exception&) {
            co_return; // an ordinary error ends this blob's loop quietly
        }
        if (!co_await sleepWhileAlive(waitMs, self.data()))
            co_return;
    }
}

void AliveLogo::setBlobTarget(int blob, RandomSize size)
{
    Blob& b = blobs_[size_t(blob)];
    // Must come before target and startMs change, since drawnBlob reads both. A blob caught at 70
    // on its way from 40 to 100 then starts its new move at 70 instead of jumping.
    b.from = drawnBlob(blob);
    b.target = size;
    b.startMs = Clock::instance().monotonicMs();
    dirty_ = true;
    ensureTicker();
    update();
}

bool AliveLogo::animating() const
{
    const qint64 now = Clock::instance().monotonicMs();
    // The limit itself is excluded: after exactly kResizeMs the blob is on its target and counts
    // as resting.
    return std::any_of(blobs_.begin(), blobs_.end(),
                       [now](const Blob& b) { return b.started && now - b.startMs < kResizeMs; });
}

void AliveLogo::ensureTicker()
{
    // A tickerId_ of 0 means no callback is registered, so there is at most one for each logo.
    if (tickerId_ || disposed_)
        return;
    QPointer<AliveLogo> self(this);
    tickerId_ = FrameTicker::instance().add([self](qint64 nowMs) {
        if (self)
            self->onFrame(nowMs);
    });
}

void AliveLogo::stopTicker()
{
    if (tickerId_)
        FrameTicker::instance().remove(tickerId_);
    tickerId_ = 0;
}

void AliveLogo::onFrame(qint64 nowMs)
{
    // With the last render at 1000, a frame at 1032 is skipped and one at 1033 renders.
    // lastRenderMs_ is taken from monotonicMs(), so nowMs must come from the same clock.
    if (lastRenderMs_ < 0 || nowMs - lastRenderMs_ >= alive_logo_detail::kRenderIntervalMs) {
        dirty_ = true;
        update();
    }
    if (!animating()) {
        // One last picture at the final sizes, then rest until a blob moves again.
        dirty_ = true;
        update();
        stopTicker();
    }
}

// Each box is held at an edge of the field, so a growing blob spreads inwards. The final shift
// centres the field in the kSize square.
QRectF AliveLogo::blobRect(int blob, const RandomSize& s) const
{
    using namespace alive_logo_detail;
    const double fx = (kSize - kFieldWidth) / 2.0;
    const double fy = (kSize - kFieldHeight) / 2.0;
    QRectF r;
    switch (blob) {
    case 0: r = QRectF(0, 0, s.width, s.height); break;
    case 1: r = QRectF(kFieldWidth - s.width, 0, s.width, s.height); break;
    // Spans the whole field, so the random width has no effect here. A height of 60 gives a box
    // from y 202 to 262, with its circle centred horizontally.
    case 2: r = QRectF(0, kFieldHeight - 10 - s.height, kFieldWidth, s.height); break;
    case 3: r = QRectF(kFieldWidth - s.width, kFieldHeight - 80 - s.height, s.width, s.height); break;
    default: r = QRectF(0, kFieldHeight - 90 - s.height, s.width, s.height); break;
    }
    return r.translated(fx, fy);
}

void AliveLogo::renderUnderLayer()
{
    using namespace alive_logo_detail;
    const qreal dpr = devicePixelRatioF();
    QImage image(qRound(kSize * dpr), qRound(kSize * dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // Opaque on the page colour: the blurred edges then fade into the page instead of into
    // transparency, which shows as a darker square around the logo.
    image.fill(MyTheme::current().backgroundColor);
    {
        // The inner block ends the painter before the blur reads the image.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Counting kLift into the height moves the big logo up by half of it, 21 px above the
        // centre.
        const double top = (kSize - (kBigLogo + kLift)) / 2.0;
        p.drawImage(QRectF((kSize - kBigLogo) / 2.0, top, kBigLogo, kBigLogo), logoImage(kBigLogo, dpr));
        p.setPen(Qt::NoPen);
        // Painted in the page colour, the circles hide parts of the logo, and the blur softens
        // their edges.
        p.setBrush(MyTheme::current().backgroundColor);
        for (int i = 0; i < kBlobCount; ++i) {
            // A circle in the middle of its box (the stretched blob stays round).
            const QRectF box = blobRect(i, drawnBlob(i));
            const double d = std::max(0.0, std::min(box.width(), box.height()));
            p.drawEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
        }
    }
    // Sigma is scaled to device pixels so that the blur looks equally wide at different pixel
    // ratios.
    underLayer_ = KitBlur::gaussian(image, kBlurSigma * dpr);
    ++blurCount_;
    lastRenderMs_ = Clock::instance().monotonicMs();
    dirty_ = false;
}

void AliveLogo::paintEvent(QPaintEvent*)
{
    using namespace alive_logo_detail;
    // Several dirty marks before a paint cost a single blur. The ratio test renews the layer when
    // the window moves to a screen with another scale.
    if (dirty_ || underLayer_.isNull() || !qFuzzyCompare(underLayer_.devicePixelRatio(), devicePixelRatioF()))
        renderUnderLayer();
    QPainter p(this);
    p.setClipRect(rect());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double squareTop = this->squareTop();
    p.drawImage(QRectF(0, squareTop, kSize, kSize), underLayer_);
    if (squareTop < 0) {
        // Cut off at the top and bottom: fade the blurred layer out into the page there instead of
        // ending it on a hard line.
        const QColor page = MyTheme::current().backgroundColor;
        QColor clear = page;
        clear.setAlpha(0);
        // A quarter of the height at most, so the two bands can't meet: at height 100 each takes
        // 25 instead of 28.
        const double band = std::min(kFadeBand, height() / 4.0);
        QLinearGradient top(0, 0, 0, band);
        top.setColorAt(0, page);
        top.setColorAt(1, clear);
        p.fillRect(QRectF(0, 0, width(), band), top);
        QLinearGradient bottom(0, height() - band, 0, height());
        bottom.setColorAt(0, clear);
        bottom.setColorAt(1, page);
        p.fillRect(QRectF(0, height() - band, width(), band), bottom);
    }
    // This sum and the top below must match placeCaption, or the logo and its caption drift apart.
    // Drawn after the fades, the small logo is not dimmed by them.
    const double columnHeight = kColumnGap + kSmallLogo + kColumnGap + captionHeight();
    const double top = squareTop + (kSize - columnHeight) / 2.0 + kColumnGap;
    p.drawImage(QRectF((kSize - kSmallLogo) / 2.0, top, kSmallLogo, kSmallLogo), logoImage(kSmallLogo, devicePixelRatioF()));
}

void AliveLogo::placeCaption()
{
    using namespace alive_logo_detail;
    if (!caption_)
        return;
    const int w = std::min(kSize, std::max(caption_->sizeHint().width(), 1));
    const int h = captionHeight();
    const double columnHeight = kColumnGap + kSmallLogo + kColumnGap + h;
    const double top = squareTop() + (kSize - columnHeight) / 2.0;
    caption_->setGeometry((kSize - w) / 2, qRound(top + kColumnGap + kSmallLogo + kColumnGap), w, h);
}

void AliveLogo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeCaption();
    // Restoring a minimised window also sends a show event. loopsRunning_ is still set then, which
    // prevents a second set of loops.
    if (disposed_ || loopsRunning_)
        return;
    loopsRunning_ = true;
    spawn(startTask(generation_));
}

void AliveLogo::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return; // a minimised window: the logo is still on its page
    // Sleeping loops are not cancelled, but find another generation when they wake. The next show
    // starts new ones.
    ++generation_;
    loopsRunning_ = false;
    stopTicker();
}

void AliveLogo::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The blobs take the background colour of the theme; the default caption its contrast colour.
        if (auto* text = findChild<KitText*>(QStringLiteral("AliveLogoDefaultCaption")))
            text->setStyle(text->style().withColor(MyTheme::current().contrastColor));
        dirty_ = true;
        update();
    }
    QWidget::changeEvent(event);
}

void AliveLogo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The caption's position depends on squareTop(), so it has to be worked out again for the new
    // size.
    placeCaption();
}
