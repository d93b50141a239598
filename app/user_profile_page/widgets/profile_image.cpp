/*
 * Paints round and square avatars, the tilted crown above an avatar, and the icon tiles of the
 * profile with their loading skeletons. An avatar reference is first sorted into built-in, network
 * or neither: built-in pictures are ready within the constructor, while network ones arrive later
 * through a loader callback that stores the image and asks for a repaint. The crown is a sibling
 * of its avatar, so the avatar has to move, show, hide and delete it by hand. Rings, tile frames,
 * icons and labels come from shared helpers, which keeps the real widgets and their skeletons
 * alike. Decoded built-in pictures and finished round avatars are cached, because lists create and
 * repaint them often.
 */
#include "user_profile_page/widgets/profile_image.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QUrl>
#include <QtMath>
#include <cmath>

#include "components/animation/kit_animation.h"
#include "components/custom_app_focus.h"
#include "components/icons/app_icons.h"
#include "user_profile_page/widgets/profile_title_widgets.h"
#include "utils/build_settings.h"
#include "utils/formatting.h"
#include "utils/image_loader.h"
#include "utils/my_client.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace profile_image_detail {

// The hue of our own drawing of built-in avatar `n`.
QColor avatarColor(int n)
{
    // Ids 0 to 10 give hues 0, 33, 66 and so on up to 330, so the eleven avatars differ; the
    // modulo starts to matter at 11, where 363 becomes 3.
    return QColor::fromHsv((n * 33) % 360, 150, 200);
}

QImage drawnAvatar(int n, int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, avatarColor(n).lighter(120));
    g.setColorAt(1, avatarColor(n).darker(160));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 215));
    p.drawEllipse(QPointF(size / 2.0, size * 0.39), size * 0.19, size * 0.19);
    // The shoulders' ellipse is centred at 0.98 of the height, so its lower half falls outside the
    // image. Its top stands at 0.98 − 0.28 = 0.70, which leaves a gap below the head, whose lowest
    // point is 0.39 + 0.19 = 0.58.
    p.drawEllipse(QPointF(size / 2.0, size * 0.98), size * 0.33, size * 0.28);
    return img;
}

// The built-in pictures decoded so far; owned by the application, so it goes with it.
class BuiltInAvatarCache : public QObject {
public:
    using QObject::QObject;
    QHash<QString, QImage> images;
};

// Creates the cache on first use as a child of the application. The QPointer turns null when the
// application deletes it, so no dangling pointer remains. Without an application the result is
// null, and callers must then work uncached.
BuiltInAvatarCache* builtInAvatarCache()
{
    static QPointer<BuiltInAvatarCache> cache;
    if (!cache && QCoreApplication::instance())
        cache = new BuiltInAvatarCache(QCoreApplication::instance());
    return cache;
}

// A tap: the left button let go over `area` (a release dragged off the tile, or of another
// button, does nothing).
bool isLeftClickIn(const QMouseEvent* event, const QRect& area)
{
    return event->button() == Qt::LeftButton && area.contains(event->position().toPoint());
}

} // namespace profile_image_detail

using namespace profile_image_detail;

namespace BuiltInPictures {

// True for an absent reference and for "0" to "10" written in plain form. Such a string is later
// put into an asset path as it stands, so its exact spelling matters.
bool isDefaultAvatar(const std::optional<QString>& reference)
{
    if (!reference)
        return true;
    bool ok = false;
    const int n = reference->toInt(&ok);
    // Converting the number back to text rejects spellings that toInt accepts but no asset is
    // named after: "07" parses as 7, yet "7" differs from "07".
    return ok && n >= 0 && n <= 10 && QString::number(n) == *reference;
}

// Returns built-in picture `id` scaled for a `size` square, from the cache where possible. An id
// that isn't a built-in one yields picture "0" rather than a null image.
QImage avatar(const QString& id, int size)
{
    const QString key = isDefaultAvatar(id) ? id : QStringLiteral("0");
    // Lists make avatars afresh as rows are reused: the decoded, scaled picture is kept (one per id
    // and size, a few in all) instead of decoding the asset each time.
    profile_image_detail::BuiltInAvatarCache* cache = profile_image_detail::builtInAvatarCache();
    const QString cacheKey = key + QLatin1Char('|') + QString::number(size);
    if (cache)
        if (const auto found = cache->images.constFind(cacheKey); found != cache->images.cend())
            return *found;
    QImage asset(QStringLiteral(":/images/") + key + QStringLiteral(".jpg"));
    const QImage picture = !asset.isNull() ? asset.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                           : drawnAvatar(key.toInt(), size);
    if (cache)
        cache->images.insert(cacheKey, picture);
    return picture;
}

// Returns the logo fitted inside a `size` square. An asset that isn't square comes back shorter on
// one side, since here the picture is shrunk to fit instead of cropped. Nothing is cached, so
// repeated callers should keep the result.
QImage quilloryLogo(int size)
{
    QImage asset(QStringLiteral(":/images/quillory_logo.png"));
    if (!asset.isNull())
        return asset.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0x70, 0x43));
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    // A white ribbon: the bottom corners reach down to 0.78 of the height and the middle is
    // notched up to 0.64.
    QPainterPath book;
    book.moveTo(size * 0.28, size * 0.24);
    book.lineTo(size * 0.72, size * 0.24);
    book.lineTo(size * 0.72, size * 0.78);
    book.lineTo(size * 0.5, size * 0.64);
    book.lineTo(size * 0.28, size * 0.78);
    book.closeSubpath();
    p.fillPath(book, Qt::white);
    return img;
}

} // namespace BuiltInPictures

// ---- avatar reference --------------------------------------------------------------------------

AvatarReference AvatarReference::of(const std::optional<QString>& reference)
{
    AvatarReference r;
    // This test has to come first. It also takes the absent reference, which is what makes
    // dereferencing `reference` below valid.
    if (BuiltInPictures::isDefaultAvatar(reference)) {
        r.source = Source::BuiltIn;
        r.builtInId = reference.value_or(QStringLiteral("0"));
        return r;
    }
    const QUrl url(*reference, QUrl::StrictMode);
    // A string that is neither a built-in id nor a valid network address leaves `r` with its
    // default source and no address; the widgets decide what to show for it.
    if (url.isValid() && AppHttpOverrides::isNetworkUrl(url)) {
        r.source = Source::Network;
        r.url = url;
    }
    return r;
}

// Path of the picture that BuiltInPictures::avatar() loads for the same id, or an empty string
// when the reference isn't a built-in one.
QString AvatarReference::assetPath() const
{
    if (source != Source::BuiltIn)
        return {};
    return QStringLiteral(":/images/") + builtInId + QStringLiteral(".jpg");
}

// ---- crown --------------------------------------------------------------------------------------

bool CrownPainter::isDrawable(const QList<double>& shape)
{
    // The length is checked before anything else because Crown reads the shape by index: 0 is the
    // height and 1 the width, both as fractions of the box, then 2 base width, 3 depth and 4
    // roundness.
    if (shape.size() != kShapeLength)
        return false;
    for (double v : shape)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Builds the three-pointed outline, symmetrical about x = W / 2, with `b` the base width, `d` the
// depth of the valleys and `r` the roundness. With W = 100, H = 80, b = 1, d = 0.5 and r = 0, the
// side tips stand at y = T = 16, the valleys at x = S = 25 and 75 with y = D = 40, and the middle
// tip at (50, 0).
QPainterPath CrownPainter::path(qreal W, qreal H, qreal b, qreal d, qreal r)
{
    const qreal c = W / 2, e = (W - b * W) / 2, D = d * H, T = D / 2.5, S = W / (2 * b + 2), k = 0.25 * r + 0.25;
    // Control points for the curves. At r = 0 they lie on the straight lines between tips and
    // valleys, so the points have straight sides: in the example above, (87.5, 28) is halfway from
    // (100, 16) to (75, 40). A larger r pulls them off those lines and bends the sides.
    const qreal M = T + (D - T) * 0.25, Q = D - (D - T) / 2 + ((D - T) / 2) * 1.25 * r;
    const qreal V = (c - S) / 2, P = D / 2 + 1.25 * r * (D / 2), X = (W - c - S) * k;
    QPainterPath path;
    path.moveTo(e, H);
    // The base bulges downwards. Its control point is H / 8 below the base, so the curve itself
    // reaches H / 16 below it: at H = 80 the lowest point is 85, outside the nominal height.
    path.quadTo(c, H + H / 8, W - e, H);
    path.lineTo(W, T);
    path.lineTo(W - S * k, M);
    path.quadTo(W - S / 2 + (S / 2) * r, Q, W - S, D);
    path.quadTo(c + V - V * r, P, c + X, D / 4);
    // From the middle tip on, the left half repeats the right one mirrored and in reverse order; a
    // change to one half needs the same change in the other.
    path.lineTo(c, 0);
    path.lineTo(c - X, D / 4);
    path.quadTo(V + V * r + S, P, S, D);
    path.quadTo(S / 2 - (S / 2) * r, Q, S * k, M);
    path.lineTo(0, T);
    path.closeSubpath();
    return path;
}

// Paints the crown from the painter's origin in three layers: a shadow one unit lower, a gradient
// that grows denser from base to tips, and a thin outline on top. The painter's state is saved and
// restored, so callers keep their pen and brush.
void CrownPainter::paint(QPainter& p, qreal W, qreal H) const
{
    const QPainterPath outline = path(W, H, baseWidth, depth, roundness);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(outline.translated(0, 1), QColor(0, 0, 0, 0x5A));
    QLinearGradient g(W / 2, H, W / 2, 0);
    QColor low = QColor::fromRgba(kBaseColor), high = QColor::fromRgba(kBaseColor);
    low.setAlphaF(0.2);
    high.setAlphaF(0.5);
    g.setColorAt(0, low);
    g.setColorAt(1, high);
    p.fillPath(outline, g);
    QColor stroke(0xFF, 0xE6, 0x00);
    stroke.setAlphaF(0.75);
    p.setPen(QPen(stroke, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.restore();
}

void paintCrown(QPainter& p, qreal w, qreal h, qreal baseWidth, qreal depth, qreal roundness)
{
    // The order differs on purpose here: this function takes base width before depth, the
    // constructor depth before base width. Swapping the two would compile without complaint, as
    // both are plain numbers.
    CrownPainter(depth, baseWidth, roundness).paint(p, w, h);
}

Crown::Crown(QList<double> shape, std::optional<qreal> rotation, Qt::Alignment alignment, qreal boxHeight,
             qreal boxWidth, QWidget* parent)
    : QWidget(parent), shape_(std::move(shape)), rotation_(rotation), alignment_(alignment), box_(boxWidth, boxHeight)
{
    // The crown lies over other widgets, so clicks have to pass through it to whatever is below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // A turned box needs room for its corners: the widget is the box's diagonal square.
    const qreal side = rotation_ ? std::ceil(std::hypot(box_.width(), box_.height())) : 0;
    // For a 32 × 32 box the diagonal is 45.25, so a turned crown gets a 46 × 46 widget. Without a
    // rotation the widget is just the box.
    setFixedSize(rotation_ ? QSize(int(side), int(side)) : box_.toSize());
}

// How far the box's top-left corner lies inside the widget before turning: (46 − 32) / 2 = 7 on
// both axes for a turned 32 × 32 box, and 0 without rotation when the box has whole-number sides.
// Whoever positions the widget by its box must subtract this.
QPointF Crown::boxOffset() const
{
    return {(width() - box_.width()) / 2, (height() - box_.height()) / 2};
}

// The crown's place inside the unturned box, centred on an axis unless the alignment names an
// edge. In a 32 × 32 box, a height of 0.5 and a width of 0.75 give a 24 × 16 crown; aligned to the
// bottom centre it starts at (4, 16).
QRectF Crown::crownRect() const
{
    if (!drawsCrown())
        return {};
    const QSizeF crown(shape_[1] * box_.width(), shape_[0] * box_.height());
    qreal x = (box_.width() - crown.width()) / 2, y = (box_.height() - crown.height()) / 2;
    if (alignment_ & Qt::AlignLeft)
        x = 0;
    else if (alignment_ & Qt::AlignRight)
        x = box_.width() - crown.width();
    if (alignment_ & Qt::AlignTop)
        y = 0;
    else if (alignment_ & Qt::AlignBottom)
        y = box_.height() - crown.height();
    return {QPointF(x, y), crown};
}

void Crown::paintEvent(QPaintEvent*)
{
    if (!drawsCrown())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Turns about the widget's centre, then moves the origin to the box's top-left corner, so
    // crownRect() can be used unchanged. An unturned widget is the box itself and needs no shift.
    // The angle is kept in radians, while QPainter wants degrees.
    if (rotation_) {
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(qRadiansToDegrees(*rotation_));
        p.translate(-box_.width() / 2, -box_.height() / 2);
    }
    const QRectF r = crownRect();
    p.translate(r.topLeft());
    CrownPainter(shape_[3], shape_[2], shape_[4]).paint(p, r.width(), r.height());
}

// ---- round avatar -------------------------------------------------------------------------------

ProfileImage::ProfileImage(std::optional<QString> imageUrl, qreal size, std::optional<qreal> ringWidth,
                           std::optional<UserRank> rank, QList<double> crown, QWidget* parent)
    : QWidget(parent), imageUrl_(std::move(imageUrl)), size_(size), ring_(ringWidth.value_or(kDefaultRingWidth)),
      rank_(std::move(rank)), crown_(std::move(crown))
{
    // The size is fixed before the crown is placed and the picture chosen. A built-in picture is
    // complete when the constructor returns; otherwise the state may still be Loading.
    setFixedSize(int(size_), int(size_));
    placeCrown();
    const AvatarReference ref = AvatarReference::of(imageUrl_);
    switch (ref.source) {
    case AvatarReference::Source::BuiltIn:
        picture_ = BuiltInPictures::avatar(ref.builtInId, int(size_));
        state_ = PictureState::Loaded;
        break;
    case AvatarReference::Source::Network:
        loadNetwork(ref.url, false);
        break;
    case AvatarReference::Source::None:
        // With no usable reference the fallback picture is requested at once, flagged as such so
        // that its failure doesn't start another attempt.
        loadNetwork(QUrl(BuildSettings::instance().fallbackAvatarUrl), true);
        break;
    }
}

// The crown belongs to the avatar's parent, so Qt wouldn't remove it together with the avatar. If
// the parent has already deleted it, the QPointer is null and the delete does nothing.
ProfileImage::~ProfileImage()
{
    delete crownWidget_.data();
}

// Requests a picture and, if that fails, the fallback once. `fallback` tells which of the two this
// call is and thereby ends the chain: own picture, then fallback, then Failed.
void ProfileImage::loadNetwork(const QUrl& url, bool fallback)
{
    if (!AppHttpOverrides::isNetworkUrl(url)) {
        // Failed is set before the fallback is tried, and stays if the fallback's address isn't a
        // network one either. Otherwise the nested call replaces it with Loading.
        state_ = PictureState::Failed;
        if (!fallback)
            loadNetwork(QUrl(BuildSettings::instance().fallbackAvatarUrl), true);
        return;
    }
    state_ = PictureState::Loading;
    QPointer<ProfileImage> self = this;
    // The answer may come after the avatar is gone, so the callback goes through the guarded
    // `self` and not through `this`. A null image means that the load failed.
    ImageLoader::instance().load(url, ImageExtension::cacheSize(size_, this), this, [self, url, fallback](const QImage& image) {
        if (!self)
            return;
        if (!image.isNull()) {
            self->picture_ = image;
            self->shownUrl_ = url;
            self->state_ = PictureState::Loaded;
            self->update();
        } else if (!fallback) {
            self->loadNetwork(QUrl(BuildSettings::instance().fallbackAvatarUrl), true);
        } else {
            self->state_ = PictureState::Failed;
            self->update();
        }
    });
}

// Both colours are required, the same condition as in paintRing(); with one missing the ring is
// painted grey. Keep the two tests alike.
bool ProfileImage::hasTwoColourRing() const
{
    return rank_ && rank_->firstColor && rank_->secondColor;
}

// Creates, moves, shows or removes the crown to match the avatar's present state. It can be called
// at any time and repeatedly, and is run after each change of parent, position, size or
// visibility. The crown is a child of the avatar's parent because it rises above the avatar and
// would be cut off as the avatar's own child.
void ProfileImage::placeCrown()
{
    QWidget* holder = parentWidget();
    if (!CrownPainter::isDrawable(crown_) || !holder) {
        delete crownWidget_.data();
        return;
    }
    // After a change of parent the old crown sits in the wrong widget. Deleting it clears the
    // QPointer, so the next test builds a new one in the new parent.
    if (crownWidget_ && crownWidget_->parentWidget() != holder)
        delete crownWidget_.data();
    if (!crownWidget_) {
        const qreal box = size_ / 3;
        crownWidget_ = new Crown(crown_, Crown::kAvatarTilt, Qt::AlignBottom | Qt::AlignHCenter, box, box, holder);
    }
    // For an avatar of 96 the box is 32 wide and starts 10 to the right of and 34 above the
    // avatar's corner. The turned crown widget has a margin of 7 around its box, so it is moved to
    // (3, −41) relative to the avatar.
    const QPointF boxAt = QPointF(pos()) + QPointF(size_ / 8 - 2, -size_ / 3 - 2);
    crownWidget_->move((boxAt - crownWidget_->boxOffset()).toPoint());
    // Hiding or showing a widget doesn't affect its siblings, so the avatar's own hidden state has
    // to be carried over to the crown explicitly.
    crownWidget_->setVisible(isVisibleTo(holder) || (!holder->isVisible() && !isHidden()));
    crownWidget_->raise();
}

bool ProfileImage::event(QEvent* e)
{
    // The base class handles the event first, so that placeCrown() works with the state the event
    // leaves behind.
    const bool handled = QWidget::event(e);
    switch (e->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
        placeCrown();
        break;
    default:
        break;
    }
    return handled;
}

void ProfileImage::moveEvent(QMoveEvent*)
{
    // The crown's position is given in the parent's coordinates, so it doesn't follow the avatar
    // by itself.
    placeCrown();
}

namespace profile_image_detail {

// The ring of an avatar: the rank's two colours as a diagonal gradient with their shadow pair, or
// grey with a black shadow.
void paintRing(QPainter& p, const QPainterPath& shape, const QRectF& box, const std::optional<UserRank>& rank)
{
    // The whole shape is filled, not merely a rim. It looks like a ring once the caller paints a
    // smaller shape over the middle.
    const bool twoColours = rank && rank->firstColor && rank->secondColor;
    p.setPen(Qt::NoPen);
    if (twoColours) {
        // The shadows are crossed against the gradient: the second colour peeks out at the top
        // left, where the gradient starts with the first, and the first at the bottom right, where
        // it ends with the second.
        QColor a = *rank->secondColor, b = *rank->firstColor;
        a.setAlphaF(0.7);
        b.setAlphaF(0.7);
        p.fillPath(shape.translated(-1, -1), a);
        p.fillPath(shape.translated(1, 1), b);
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, *rank->firstColor);
        g.setColorAt(1, *rank->secondColor);
        p.fillPath(shape, g);
    } else {
        p.fillPath(shape.translated(0, 0.5), QColor(0, 0, 0, 90));
        p.fillPath(shape, QColor(0xBD, 0xBD, 0xBD));
    }
}

} // namespace profile_image_detail

void ProfileImage::paintEvent(QPaintEvent*)
{
    // Lists repaint their avatars on every scroll frame: the ring and the scaled, clipped picture are
    // drawn once into a picture of the avatar's size and only copied after, until something shown
    // changes (size, picture, state, rank colours, theme).
    const qreal dpr = devicePixelRatioF();
    const MyTheme& theme = MyTheme::current();
    // The key must hold everything paintAvatar() depends on; a new input left out of it would keep
    // showing the old drawing. The image's cacheKey() is the same for copies that share their
    // data, so avatars using the same cached built-in picture get equal keys.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(size_)
                            .arg(ring_)
                            .arg(dpr)
                            .arg(int(state_))
                            .arg(picture_.cacheKey())
                            .arg(rank_ && rank_->firstColor ? rank_->firstColor->rgba() : 0u)
                            .arg(rank_ && rank_->secondColor ? rank_->secondColor->rgba() : 0u)
                            .arg(theme.cardColor.rgba());
    // Avatars alike (a list's built-in pictures) share one drawing through the global picture cache.
    const QString sharedKey = QStringLiteral("ProfileImage|") + key;
    // The global cache is asked when the avatar's own drawing is absent or out of date. A hit also
    // updates `paintedKey_`, which makes the next test skip the drawing.
    if ((key != paintedKey_ || painted_.isNull()) && QPixmapCache::find(sharedKey, &painted_))
        paintedKey_ = key;
    if (key != paintedKey_ || painted_.isNull()) {
        // The drawing is made in device pixels, rounded up so that no edge is lost: a size of 33
        // at a ratio of 1.25 is 41.25 and gives 42. Setting the ratio on the image lets
        // paintAvatar() keep using logical units.
        const int side = int(std::ceil(size_ * dpr));
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintAvatar(p);
        // The painter has to be finished before the image is moved away, since it must not be
        // active on an image that is given up.
        p.end();
        painted_ = QPixmap::fromImage(std::move(image));
        paintedKey_ = key;
        QPixmapCache::insert(sharedKey, painted_);
        // Counts actual drawings; repaints served from either cache leave it unchanged.
        ++renders_;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, painted_);
}

// Draws the complete avatar in logical units, from the outside in: ring, dark edge, card-coloured
// disc, then the clipped picture. While a picture is loading the card disc is what shows.
void ProfileImage::paintAvatar(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF outer = QRectF(0, 0, size_, size_).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath ring;
    ring.addEllipse(outer);
    paintRing(p, ring, outer, rank_);
    const QRectF inner = QRectF(0, 0, size_, size_).adjusted(ring_, ring_, -ring_, -ring_);
    if (state_ == PictureState::Failed)
        return; // nothing inside the ring, no error picture
    p.setPen(Qt::NoPen);
    // This dark disc is half a unit larger than the card disc painted over it, which leaves a thin
    // dark line between ring and picture.
    p.setBrush(QColor(0, 0, 0, 0xDD));
    p.drawEllipse(inner.adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(MyTheme::current().cardColor);
    p.drawEllipse(inner);
    if (!picture_.isNull()) {
        QPainterPath clip;
        clip.addEllipse(inner);
        p.save();
        p.setClipPath(clip);
        // The picture is scaled to device pixels and then marked with the ratio: an inner circle
        // of 40 at ratio 2 takes 80 pixels and still measures 40 when drawn. Scaling to 40 pixels
        // would look blurred there.
        const qreal dpr = p.device()->devicePixelRatioF();
        QImage scaled = picture_.scaled((inner.size() * dpr).toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        const QSizeF shown = scaled.deviceIndependentSize();
        // Centring uses the logical size, so whatever a picture that isn't square has beyond the
        // circle is cut off equally on both sides by the clip.
        p.drawImage(inner.center() - QPointF(shown.width() / 2.0, shown.height() / 2.0), scaled);
        p.restore();
    }
}

// ---- placeholder --------------------------------------------------------------------------------

ProfileImagePlaceholder::ProfileImagePlaceholder(qreal size, qreal ringWidth, QWidget* parent)
    : QWidget(parent), size_(size), ring_(ringWidth)
{
    setFixedSize(int(size_), int(size_));
}

void ProfileImagePlaceholder::showEvent(QShowEvent*)
{
    // The spinner's timer runs while the widget is shown. The id doubles as a flag: 0 means that
    // no timer is running, so a repeated show event doesn't start a second one.
    if (!timer_)
        timer_ = startTimer(16);
}

void ProfileImagePlaceholder::hideEvent(QHideEvent*)
{
    if (timer_)
        killTimer(timer_);
    timer_ = 0;
}

void ProfileImagePlaceholder::timerEvent(QTimerEvent*)
{
    // Six degrees every 16 ms make a full turn in 60 ticks, a little under a second.
    angle_ = (angle_ + 6) % 360;
    update();
}

void ProfileImagePlaceholder::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(0, 0, size_, size_).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath ring;
    ring.addEllipse(outer);
    paintRing(p, ring, outer, std::nullopt);
    const MyTheme& t = MyTheme::current();
    const QRectF inner = QRectF(0, 0, size_, size_).adjusted(ring_, ring_, -ring_, -ring_);
    p.setPen(Qt::NoPen);
    p.setBrush(t.cardColor);
    p.drawEllipse(inner);
    const qreal pad = size_ / 8, stroke = size_ / 12;
    QColor spin = t.foregroundColor;
    spin.setAlphaF(0.15);
    p.setPen(QPen(spin, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The arc is inset by padding plus a full stroke: at size 48 that is 6 + 4 = 10, leaving a
    // circle 28 across.
    const QRectF arc = QRectF(0, 0, size_, size_).adjusted(pad + stroke, pad + stroke, -pad - stroke, -pad - stroke);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise, so negating the growing angle
    // makes the three-quarter arc turn clockwise.
    p.drawArc(arc, -angle_ * 16, 270 * 16);
}

// ---- square avatar ------------------------------------------------------------------------------

RectangularProfileImage::RectangularProfileImage(std::optional<QString> imageUrl, qreal width, qreal height,
                                                 qreal ringWidth, std::optional<UserRank> rank,
                                                 std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), w_(width), h_(height), ring_(ringWidth), rank_(std::move(rank)), onTap_(std::move(onTap))
{
    setFixedSize(int(w_), int(h_));
    // Without a callback the avatar lets mouse events through, so a tap reaches the widget behind
    // it, for example a tappable row.
    if (onTap_)
        setCursor(Qt::PointingHandCursor);
    else
        setAttribute(Qt::WA_TransparentForMouseEvents);
    const AvatarReference ref = AvatarReference::of(imageUrl);
    // A reference that is neither built-in nor a network address gets no picture here and, unlike
    // in ProfileImage, no fallback; the ring and the card-coloured inside remain.
    if (ref.source == AvatarReference::Source::BuiltIn) {
        // Built-in pictures are requested as squares, so the longer side is used to have enough
        // pixels for both directions.
        picture_ = BuiltInPictures::avatar(ref.builtInId, int(std::max(w_, h_)));
    } else if (ref.source == AvatarReference::Source::Network) {
        // The picture fades in from transparent once it has arrived.
        fade_ = new KitAnimationController(kFadeInMs, this);
        connect(fade_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        QPointer<RectangularProfileImage> self = this;
        ImageLoader::instance().load(ref.url, ImageExtension::cacheSize(std::max(w_, h_), this), this,
                                     [self](const QImage& image) {
                                         // The fade starts when the picture has arrived, not when
                                         // it is requested, so loading time doesn't use it up.
                                         // After a failed load nothing changes and the card colour
                                         // stays.
                                         if (self && !image.isNull()) {
                                             self->picture_ = image;
                                             KitMotion::animateWhileVisible(self->fade_, self, 1.0, kFadeInMs, KitCurves::easeIn);
                                             self->update();
                                         }
                                     });
    }
}

// Built-in pictures have no fade controller and are opaque from the first paint.
qreal RectangularProfileImage::pictureOpacity() const
{
    return fade_ ? fade_->value() : 1.0;
}

void RectangularProfileImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF outer = QRectF(0, 0, w_, h_).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath ring;
    ring.addRoundedRect(outer, kRadius, kRadius);
    paintRing(p, ring, outer, rank_);
    const QRectF inner = QRectF(0, 0, w_, h_).adjusted(ring_, ring_, -ring_, -ring_);
    QPainterPath clip;
    clip.addRoundedRect(inner, kRadius, kRadius);
    p.fillPath(clip, MyTheme::current().cardColor);
    if (picture_.isNull())
        return;
    // Clip and opacity apply to the picture alone. It is scaled to cover the inner rectangle,
    // centred, and cut at the rounded corners.
    p.save();
    p.setClipPath(clip);
    p.setOpacity(pictureOpacity());
    const QImage scaled = picture_.scaled(inner.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawImage(inner.center() - QPointF(scaled.width() / 2.0, scaled.height() / 2.0), scaled);
    p.restore();
}

void RectangularProfileImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (onTap_ && profile_image_detail::isLeftClickIn(event, rect())) {
        // The callback is copied before the call because it may destroy this widget, and with it
        // the stored function, while it is still running. For the same reason no member is touched
        // afterwards.
        const auto tap = onTap_;
        tap();
    }
}

// ---- tiles --------------------------------------------------------------------------------------

namespace profile_image_detail {

// The neutral border and divider colour, and the lit one.
QColor tileBorder(qreal lit)
{
    // `lit` runs from 0, the text colour at 20 %, to 1, the accent colour at 50 %; values between
    // them blend the two while a selection is animated.
    const MyTheme& t = MyTheme::current();
    return KitColors::lerp(KitColors::withOpacity(t.bodyTextStyle.color, 0.2), KitColors::withOpacity(t.accentColor, 0.5), lit);
}

// Paints a tile's frame and, if `dividerX` is given, the line before its value, with the x in the
// same coordinates as `r`. Small windows get the border without a fill. Pen, brush and
// antialiasing stay changed afterwards, so callers set what they need next.
void paintTile(QPainter& p, const QRectF& r, qreal lit, bool small, std::optional<qreal> dividerX)
{
    const MyTheme& t = MyTheme::current();
    const QColor border = tileBorder(lit);
    QColor fill = t.backgroundColor;
    fill.setAlphaF(0.6);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1.5));
    p.setBrush(small ? QBrush(Qt::NoBrush) : QBrush(fill));
    // The inset is half of the 1.5 wide pen, which keeps the stroke's outer edge inside `r`.
    p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), t.borderRadius, t.borderRadius);
    if (dividerX) {
        p.setPen(QPen(border, 1.5));
        p.drawLine(QPointF(*dividerX, r.top()), QPointF(*dividerX, r.bottom()));
    }
}

// The value compartment's width for `value` (at least 56, 12 of padding on each side).
qreal valueWidthFor(const QFont& base, const QString& value)
{
    // Measured at 17 pixels, the size at which the values are drawn; the two have to change
    // together. A text 20 wide would need 44 and gets the minimum of 56, one 40 wide gets 64.
    QFont f = base;
    f.setPixelSize(17);
    return qMax<qreal>(56, QFontMetricsF(f).horizontalAdvance(value) + 24);
}

// The tile's icon (an icon registry name, else a glyph drawn as text) and label (one line,
// shrinking down to 12 to fit its room, only then cut).
void paintIconAndLabel(QPainter& p, const QRectF& tile, const QFont& base, const QString& icon, const QColor& iconColour,
                       const QString& label, qreal valueW)
{
    const MyTheme& t = MyTheme::current();
    QFont f = base;
    static const QRegularExpression kIconName(QStringLiteral("^[a-z][a-z0-9/-]*$"));
    // Lower-case names with digits, hyphens or slashes are taken as registry icons; anything else,
    // such as a symbol character, is drawn as text. Both are centred in the same 58 × 58 area,
    // since 17 + 24 + 17 = 58.
    if (kIconName.match(icon).hasMatch()) {
        AppIcons::paint(p, QRectF(tile.left() + 17, tile.top() + 17, 24, 24), AppIcons::material(icon), iconColour);
    } else {
        p.setPen(iconColour);
        f.setPixelSize(22);
        p.setFont(f);
        p.drawText(QRectF(tile.left(), tile.top(), 58, 58), Qt::AlignCenter, icon);
    }
    // The label starts at 78 and stops 8 before the value compartment: a tile 300 wide with a
    // value 56 wide leaves 158. The lower bound of 0 guards against negative widths in very narrow
    // tiles.
    const QRectF labelRoom(tile.left() + 78, tile.top(), std::max<qreal>(0, tile.width() - 78 - valueW - 8), tile.height());
    int labelPx = 17;
    f.setPixelSize(labelPx);
    // Shrinks one pixel at a time until the label fits or 12 is reached; after that the elision
    // below shortens the text.
    while (labelPx > 12 && QFontMetricsF(f).horizontalAdvance(label) > labelRoom.width())
        f.setPixelSize(--labelPx);
    p.setFont(f);
    p.setPen(t.bodyTextStyle.color);
    p.drawText(labelRoom, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(f).elidedText(label, Qt::ElideRight, labelRoom.width()));
}

} // namespace profile_image_detail

ProfileIconButton::ProfileIconButton(QString icon, std::function<void()> onTap, QString label,
                                     std::optional<QString> value, bool selected, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), label_(std::move(label)), value_(std::move(value)),
      onTap_(std::move(onTap)), selected_(selected), selection_(new KitAnimationController(kSelectMs, this, selected ? 1.0 : 0.0))
{
    setMinimumHeight(kTileHeight + kBottomMargin);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label_);
    // Tiles without an action stay out of the keyboard's tab order. The selection controller
    // already starts at its end value, so a tile created as selected appears lit without
    // animating.
    if (onTap_)
        setFocusPolicy(Qt::StrongFocus);
    connect(selection_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

QRectF ProfileIconButton::tileRect() const
{
    // The band for the badge at the top and right is kept even when there is no badge, so one set
    // later doesn't shift or resize the tile.
    return {0, qreal(kBadgeOverhang), std::max<qreal>(0, width() - kBadgeOverhang), qreal(kTileHeight)};
}

void ProfileIconButton::setSelected(bool selected)
{
    // Setting the same state again must not restart the animation.
    if (selected == selected_)
        return;
    selected_ = selected;
    KitMotion::animateWhileVisible(selection_, this, selected ? 1.0 : 0.0, kSelectMs, KitCurves::easeIn);
}

qreal ProfileIconButton::selection() const
{
    return selection_->value();
}

// Ties the tile to an outside focus node and makes it focusable even if it has no action. A null
// node is ignored and leaves any earlier one in place.
void ProfileIconButton::setFocusNode(CustomAppFocusNode* node)
{
    if (!node)
        return;
    node->attach(this);
    setFocusPolicy(Qt::StrongFocus);
}

// Enter on either key block and Space act like a tap. Other keys, and these too when there is no
// action, go to the base class so that a parent can handle them.
void ProfileIconButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (onTap_ && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        const auto tap = onTap_;
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A repaint is enough after a change: the compartment's width, the divider and the label's room
// are worked out anew from the value on each paint.
void ProfileIconButton::setValue(std::optional<QString> value)
{
    if (value == value_)
        return;
    value_ = std::move(value);
    update();
}

void ProfileIconButton::setBadge(std::optional<QString> badge)
{
    if (badge == badge_)
        return;
    badge_ = std::move(badge);
    update();
}

// The badge grows to the left from the widget's right edge: with the tile ending at 296, an
// overhang of 4 and a text 12 wide, it is 20 wide and spans 280 to 300. The font chosen here must
// match the one in paintEvent(), or the text won't fit its box.
QRectF ProfileIconButton::badgeRect() const
{
    if (!badge_)
        return {};
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(SizeExtensions::isSm(qreal(window()->width())) ? 12 : 14);
    const qreal w = QFontMetricsF(f).horizontalAdvance(*badge_) + 8;
    const qreal h = QFontMetricsF(f).height() + 2;
    // 4 beyond the tile's top and right edges, in the band the widget keeps for it.
    const QRectF tile = tileRect();
    return {tile.right() + kBadgeOverhang - w, tile.top() - kBadgeOverhang, w, h};
}

void ProfileIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF tile = tileRect();
    const bool small = SizeExtensions::isSm(qreal(window()->width()));
    const qreal valueW = value_ ? valueWidthFor(font(), *value_) : 0;
    std::optional<qreal> divider;
    if (value_)
        divider = tile.right() - valueW;
    // A focused tile shows the lit border too.
    const qreal lit = hasFocus() ? 1.0 : selection();
    paintTile(p, tile, lit, small, divider);
    const MyTheme& t = MyTheme::current();
    // The icon's colour follows the selection and not the keyboard focus, so a focused but
    // unselected tile lights its border while the icon stays neutral.
    paintIconAndLabel(p, tile, font(), icon_, KitColors::lerp(t.foregroundColor, t.accentColor, selection()), label_, valueW);
    if (value_) {
        QFont valueFont = font();
        valueFont.setPixelSize(17);
        p.setFont(valueFont);
        p.setPen(t.secondaryTextStyle.color);
        // The divider is set whenever there is a value, so dereferencing it here is valid.
        p.drawText(QRectF(*divider, tile.top(), valueW, tile.height()), Qt::AlignCenter, *value_);
    }
    if (badge_) {
        QFont b = font();
        b.setBold(true);
        b.setPixelSize(small ? 12 : 14);
        const QRectF r = badgeRect();
        // A small card of elevation 2: a soft shadow under it.
        p.setPen(Qt::NoPen);
        // Two translucent layers, the larger first. Where they overlap the shadow is darker, so it
        // fades outwards; it also reaches further down than up.
        for (int i = 2; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 30));
            p.drawRoundedRect(r.adjusted(-0.5 * i, 0.5 * i, 0.5 * i, i), 5 + i, 5 + i);
        }
        p.setBrush(t.accentColor);
        p.drawRoundedRect(r, 5, 5);
        p.setFont(b);
        p.setPen(t.backgroundColor);
        p.drawText(r, Qt::AlignCenter, *badge_);
    }
}

void ProfileIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The tile itself is the tap area; the badge's band and the margin below belong to the widget
    // but don't react.
    if (onTap_ && profile_image_detail::isLeftClickIn(event, tileRect().toRect())) {
        const auto tap = onTap_;
        tap();
    }
}

// ---- tile skeleton ------------------------------------------------------------------------------

ProfileIconButtonPlaceholder::ProfileIconButtonPlaceholder(QString icon, QString label, std::optional<QString> value,
                                                           QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), label_(std::move(label)), value_(std::move(value))
{
    setObjectName(QStringLiteral("ProfileIconButtonPlaceholder"));
    setMinimumHeight(ProfileIconButton::kTileHeight + ProfileIconButton::kBottomMargin);
    setAccessibleName(label_);
    if (value_) {
        // One line at the value's size, 1.2 lines high, shimmering.
        valueBlock_ = ProfileTitleWidgets::get().textPlaceholder(*value_, 17, this);
        valueBlock_->setObjectName(QStringLiteral("ProfileIconButtonPlaceholderValue"));
    }
}

// The skeleton has no badge and keeps no band for one: its tile starts at the top and takes the
// full width.
QRectF ProfileIconButtonPlaceholder::tileRect() const
{
    return {0, 0, qreal(width()), qreal(ProfileIconButton::kTileHeight)};
}

qreal ProfileIconButtonPlaceholder::valueWidth() const
{
    // Uses the same measure as the real tile, so the compartment is as wide as it will be for that
    // text.
    return value_ ? valueWidthFor(font(), *value_) : 0;
}

void ProfileIconButtonPlaceholder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!valueBlock_)
        return;
    // The block isn't in a layout, so it has to be centred in the value compartment by hand on
    // every resize. With the tile ending at 300, a compartment of 56 and a block 30 wide, its left
    // edge is 244 + 13 = 257.
    const QRectF tile = tileRect();
    const QSize block = valueBlock_->sizeHint();
    const qreal boxLeft = tile.right() - valueWidth();
    valueBlock_->setGeometry(int(boxLeft + (valueWidth() - block.width()) / 2), int(tile.center().y() - block.height() / 2.0),
                             block.width(), block.height());
}

void ProfileIconButtonPlaceholder::paintEvent(QPaintEvent*)
{
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = tileRect();
    const qreal valueW = valueWidth();
    // Always the wide windows' frame: the background at 60 %, the neutral border.
    const QColor border = KitColors::withOpacity(t.bodyTextStyle.color, 0.2);
    p.setPen(QPen(border, 1.5));
    p.setBrush(KitColors::withOpacity(t.backgroundColor, 0.6));
    p.drawRoundedRect(tile.adjusted(0.75, 0.75, -0.75, -0.75), t.borderRadius, t.borderRadius);
    if (value_)
        p.drawLine(QPointF(tile.right() - valueW, tile.top()), QPointF(tile.right() - valueW, tile.bottom()));
    paintIconAndLabel(p, tile, font(), icon_, t.foregroundColor, label_, valueW);
}

ProfileIconWidgetButton::ProfileIconWidgetButton(QWidget* icon, std::function<void()> onTap, QWidget* label,
                                                 QWidget* value, std::optional<QString> badge, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), badge_(std::move(badge)), value_(value)
{
    // A badge stands beyond the tile's top-right corner: the widget keeps a band for it there.
    const int band = badge_ ? ProfileIconButton::kBadgeOverhang : 0;
    setFixedHeight(ProfileIconButton::kTileHeight + band);
    auto* row = new QHBoxLayout(this);
    // The band is repeated as the layout's top and right margins, which keeps the child widgets
    // inside the tile. It must equal the one used in tileRect().
    row->setContentsMargins(12, band, band, 0);
    if (icon)
        row->addWidget(icon);
    row->addSpacing(16);
    // The label takes the spare width through its stretch factor and so pushes the value to the
    // right edge. The minimum of 56 for the value matches the narrowest compartment of the painted
    // tiles.
    if (label)
        row->addWidget(label, 1);
    if (value) {
        value->setMinimumWidth(56);
        row->addWidget(value);
    }
    if (onTap_)
        setCursor(Qt::PointingHandCursor);
}

QRectF ProfileIconWidgetButton::tileRect() const
{
    const qreal band = badge_ ? ProfileIconButton::kBadgeOverhang : 0;
    return {0, band, std::max<qreal>(0, width() - band), qreal(ProfileIconButton::kTileHeight)};
}

QFont ProfileIconWidgetButton::badgeFont() const
{
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(SizeExtensions::isSm(qreal(window()->width())) ? 12 : 14);
    return f;
}

// The badge's top-right corner coincides with the widget's, because the tile gives up exactly the
// overhang on those two sides. Without a badge the result is an empty rectangle.
QRectF ProfileIconWidgetButton::badgeRect() const
{
    if (!badge_)
        return {};
    const QFontMetricsF metrics(badgeFont());
    const qreal w = metrics.horizontalAdvance(*badge_) + 8;
    const qreal h = metrics.height() + 2;
    const QRectF tile = tileRect();
    return {tile.right() + ProfileIconButton::kBadgeOverhang - w, tile.top() - ProfileIconButton::kBadgeOverhang, w, h};
}

void ProfileIconWidgetButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The divider is taken from the value widget's current geometry, one unit to its left, so it
    // follows whatever width the layout gives the value.
    std::optional<qreal> divider;
    if (value_)
        divider = value_->geometry().left() - 1;
    // A fixed 0 for the lighting: this tile has no selected state, and its border stays neutral.
    paintTile(p, tileRect(), 0.0, SizeExtensions::isSm(qreal(window()->width())), divider);
    if (badge_) {
        const MyTheme& t = MyTheme::current();
        const QRectF r = badgeRect();
        p.setRenderHint(QPainter::Antialiasing);
        // A small card of elevation 2: a soft shadow under it.
        p.setPen(Qt::NoPen);
        for (int i = 2; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 30));
            p.drawRoundedRect(r.adjusted(-0.5 * i, 0.5 * i, 0.5 * i, i), 5 + i, 5 + i);
        }
        p.setBrush(t.accentColor);
        p.drawRoundedRect(r, 5, 5);
        p.setFont(badgeFont());
        p.setPen(t.backgroundColor);
        p.drawText(r, Qt::AlignCenter, *badge_);
    }
}

void ProfileIconWidgetButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (onTap_ && profile_image_detail::isLeftClickIn(event, tileRect().toRect())) {
        // As in the other widgets, a copy keeps the callback alive should it delete this tile.
        const auto tap = onTap_;
        tap();
    }
}
