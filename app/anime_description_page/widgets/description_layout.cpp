/*
 * Builds the description page over a picture, choosing one of three frames by window width. The
 * geometry functions size the picture for both the drawing and the masks, which keeps them
 * aligned. AnimeBackground resolves a link, loads the picture and paints it at a fixed place; the
 * mask widgets paint the page colour over it with soft edges.
 * ResponsiveDescriptionLayout::rebuild() puts the long-lived parts into a fresh frame whenever the
 * size class changes, so the parts must be taken out before the old frame is deleted. One scroll
 * controller drives both the scroll view and the sliding mask.
 */
#include "anime_description_page/widgets/description_layout.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "anime_description_page/widgets/status_controls.h"
#include "anime_description_page/widgets/title_tabs.h"
#include "components/pager/pager_view.h"
#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/smooth_scroll.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "components/blur/kit_blur.h"
#include "utils/image_loader.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace DescriptionLayoutGeometry {

Kind kindFor(qreal w)
{
    return SizeExtensions::isSm(w) ? Kind::small : SizeExtensions::isMd(w) ? Kind::medium : Kind::large;
}

// Small windows fall under the 1700 limit too, which in practice leaves their picture as wide as
// the window.
qreal maxContentWidth(Kind kind)
{
    return kind == Kind::medium ? 1000 : 1700;
}

qreal pictureWidth(qreal w)
{
    return qMin(w, maxContentWidth(kindFor(w)));
}

// A small window 400 wide gives 400 * 9 / 12 + 6 = 306. A large one 1920 wide is first capped to
// 1700, which gives 956.25.
qreal pictureHeight(qreal w)
{
    const qreal pw = pictureWidth(w);
    return kindFor(w) == Kind::small ? pw * 9 / 12 + 6 : pw * 9 / 16;
}

// The mask moves at half the scroll speed, and an empty result means "leave the offset as it is".
// With a picture 306 high, a scroll of 200 gives -100; a scroll of 700 gives nothing, because 350
// is already past the picture. Scrolling beyond the top returns the offset to 0 once.
std::optional<qreal> slideOffset(qreal scrollOffset, qreal pictureHeight, qreal current)
{
    if (scrollOffset < 0)
        return current == 0 ? std::nullopt : std::optional<qreal>(0);
    if (pictureHeight < scrollOffset / 2)
        return std::nullopt;
    return -scrollOffset / 2;
}

} // namespace DescriptionLayoutGeometry

namespace BackgroundSource {

namespace background_source_detail {
// A local static is constructed on first use, so the setter works whatever the order in which
// other statics are initialised.
std::function<QStringList()>& downloadRoots()
{
    static std::function<QStringList()> roots;
    return roots;
}
} // namespace background_source_detail

// AnimeBackground reads the roots in its constructor, so a function set later affects the
// backgrounds created after that.
void setDownloadRootsFunction(std::function<QStringList()> roots)
{
    background_source_detail::downloadRoots() = std::move(roots);
}

QStringList applicationRoots()
{
    QStringList roots;
    for (auto loc : {QStandardPaths::AppDataLocation, QStandardPaths::CacheLocation})
        roots << QStandardPaths::writableLocation(loc);
    // An empty std::function must not be called, as it would throw; without one, the list holds
    // just the two standard locations.
    if (const auto& downloadRoots = background_source_detail::downloadRoots())
        roots << downloadRoots();
    return roots;
}

// Web links are passed on as they are, while a local path must exist and lie below one of the
// roots. Each refusal returns the default Resolved, and load() then shows no picture.
Resolved resolve(const QString& link, const QStringList& allowedRoots)
{
    Resolved out;
    if (link.isEmpty())
        return out;
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        out.kind = Kind::network;
        out.location = link;
        return out;
    }
    // QUrl parses "C:/a.png" as having the one-letter scheme "c", hence the test on the scheme's
    // length and the colon below.
    QString path;
    if (scheme == QLatin1String("file"))
        path = url.toLocalFile();
    else if (scheme.isEmpty() || (scheme.size() == 1 && link.size() > 2 && link.at(1) == QLatin1Char(':')))
        path = link; // a plain path (or a drive-letter path)
    else
        return out; // another scheme: nothing is read
    const QString canonical = QFileInfo(path).canonicalFilePath(); // resolves "..", symbolic links
    // canonicalFilePath() is empty for a file that does not exist.
    if (canonical.isEmpty())
        return out;
    for (const QString& root : allowedRoots) {
        const QString canonRoot = QFileInfo(root).canonicalFilePath();
        if (canonRoot.isEmpty())
            continue;
        // Both sides are canonical, so ".." or a symbolic link cannot make an outside path look
        // like an inside one. The added slash makes the match end at a folder name: the root
        // "/data/app" accepts "/data/app/a.png" but not "/data/app-old/a.png".
        if (canonical.startsWith(canonRoot + QLatin1Char('/'))) {
            out.kind = Kind::localFile;
            out.location = canonical;
            return out;
        }
    }
    return out;
}

} // namespace BackgroundSource

// ---- AnimeBackground ----------------------------------------------------------------------------

AnimeBackground::AnimeBackground(QString link, QWidget* parent)
    : QWidget(parent), source_(BackgroundSource::resolve(link, BackgroundSource::applicationRoots()))
{
    setObjectName(QStringLiteral("animeBackground"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    load();
}

// A local picture is read at once, a network one arrives later through the callback. Until then,
// or if loading fails, picture_ stays null and nothing is drawn.
void AnimeBackground::load()
{
    using BackgroundSource::Kind;
    if (source_.kind == Kind::localFile) {
        picture_.load(source_.location);
        return;
    }
    if (source_.kind != Kind::network)
        return;
    // The frame holding this widget may be deleted by a rebuild before the image arrives, so the
    // callback checks a guarded pointer.
    QPointer<AnimeBackground> self = this;
    ImageLoader::instance().load(QUrl(source_.location), 1700, this, [self](const QImage& image) {
        if (!self || image.isNull())
            return;
        self->picture_ = image;
        // The box has not changed, so render() would take its result as current; an invalid size
        // matches no box and forces a new pass.
        self->renderedFor_ = QSize();
        self->update();
    });
}

void AnimeBackground::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

// Prepares the picture lazily from paintEvent() and keeps the result until the box changes, so
// ordinary repaints skip the scaling and the blur. The box follows the window's width, not this
// widget's.
void AnimeBackground::render()
{
    const qreal w = window()->width();
    const QSize box(int(DescriptionLayoutGeometry::pictureWidth(w)), int(DescriptionLayoutGeometry::pictureHeight(w)));
    if (renderedFor_ == box || picture_.isNull() || box.isEmpty())
        return;
    renderedFor_ = box;
    // The picture is scaled to cover the box and then cropped around its centre. For a box of 1000
    // x 562, a 1000 x 1500 picture keeps its size and loses (1500 - 562) / 2 = 469 rows at the
    // top.
    QImage scaled = picture_.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    scaled = scaled.copy((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2, box.width(),
                         box.height());
    // The blur comes after the crop, so it works on the visible pixels alone; small windows show
    // the picture sharp.
    if (DescriptionLayoutGeometry::kindFor(w) != DescriptionLayoutGeometry::Kind::small)
        scaled = KitBlur::gaussian(scaled, kBlurSigma);
    QPainter p(&scaled);
    // SourceAtop keeps the picture's own alpha, so its transparent parts are not filled by the
    // tint.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    QColor tint = MyTheme::current().backgroundColor;
    tint.setAlphaF(kTintAlpha);
    p.fillRect(scaled.rect(), tint);
    // The painter has to let go of the image before it is converted.
    p.end();
    rendered_ = QPixmap::fromImage(scaled);
}

void AnimeBackground::paintEvent(QPaintEvent*)
{
    render();
    if (rendered_.isNull())
        return;
    QPainter p(this);
    const int x = (width() - rendered_.width()) / 2;
    p.drawPixmap(QPoint(x, 0), rendered_);
}

// ---- SlidingBackground --------------------------------------------------------------------------

SlidingBackground::SlidingBackground(ScrollController* scroll, QWidget* parent) : QWidget(parent), scroll_(scroll)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (scroll)
        connect(scroll, &ScrollController::changed, this, &SlidingBackground::onScroll);
}

// Repaints when the offset really changes, which spares the work once the picture has been
// scrolled past.
void SlidingBackground::onScroll()
{
    ScrollPosition* position = scroll_ ? scroll_->position() : nullptr;
    if (!position)
        return;
    const auto next = DescriptionLayoutGeometry::slideOffset(
        position->pixels(), DescriptionLayoutGeometry::pictureHeight(window()->width()), offset_);
    if (next && *next != offset_) {
        offset_ = *next;
        update();
    }
}

// Returns an image of the picture's size that holds the page colour where the picture must be
// hidden and is transparent where it shows through.
QImage SlidingBackground::mask(QSize picture, bool small, const QColor& page)
{
    QImage image(picture, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    if (picture.isEmpty())
        return image;
    QPainter p(&image);
    const qreal w = picture.width();
    const qreal h = picture.height();
    const auto pageAt = [&page](qreal alpha) {
        QColor c = page;
        c.setAlphaF(alpha);
        return c;
    };
    if (small) {
        // Two gradients on the bottom edge, a quarter and a half of the picture tall, each from
        // nearly clear through 70 % at its middle to the page colour.
        for (const qreal part : {0.25, 0.5}) {
            // For a height of 306 the bands start at 229.5 and 153, so the bottom quarter is
            // covered by both gradients and fades faster.
            const QRectF band(0, h - h * part, w, h * part);
            QLinearGradient g(band.topLeft(), band.bottomLeft());
            g.setColorAt(0, pageAt(0.01));
            g.setColorAt(0.5, pageAt(0.7));
            g.setColorAt(1, pageAt(1));
            p.fillRect(band, g);
        }
        return image;
    }
    // A 16:9 frame with 3 pixels left and right and 6 below.
    const QRectF frame(3, 0, qMax<qreal>(0, w - 6), qMax<qreal>(0, h - 6));
    // Maps coordinates relative to the frame, where (0, 0) is its centre and -1 and 1 are its
    // edges; larger values lie outside. In a 1000 x 562 picture the frame is 994 x 556, and (0.02,
    // -1.1) lands at about (510, -28), just above the top edge.
    const auto at = [&frame](qreal ax, qreal ay) {
        return QPointF(frame.center().x() + ax * frame.width() / 2, frame.center().y() + ay * frame.height() / 2);
    };
    const qreal side = qMin(frame.width(), frame.height());
    {
        // The page colour with an oval opening at the top centre.
        QImage cover(picture, QImage::Format_ARGB32_Premultiplied);
        cover.fill(Qt::transparent);
        QPainter c(&cover);
        c.fillRect(frame, page);
        QRadialGradient opening(at(0.02, -1.1), side, at(0.2, -1.4), 0.27 * side);
        // The hue never reaches the screen: DestinationOut uses the alpha of the source alone. The
        // opaque stop clears the cover completely, the faint one removes a fifth of it, and the
        // transparent one leaves it whole.
        const QColor purple(0x80, 0x00, 0x80);
        QColor faint = purple;
        faint.setAlphaF(0.2);
        opening.setColorAt(0, purple);
        opening.setColorAt(0.5, faint);
        opening.setColorAt(1, Qt::transparent);
        c.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        c.fillRect(frame, opening);
        c.end();
        p.drawImage(0, 0, cover);
    }
    // Both side edges faded into the page colour.
    QLinearGradient edges(frame.topLeft(), frame.topRight());
    // The right fade is wider than the left: in a frame 994 wide the colour is nearly gone after
    // about 99 pixels from the left and starts to return about 149 pixels before the right edge.
    edges.setColorAt(0, pageAt(1));
    edges.setColorAt(0.1, pageAt(0.001));
    edges.setColorAt(0.85, pageAt(0.001));
    edges.setColorAt(1, pageAt(1));
    p.fillRect(frame, edges);
    // The 3 pixels beside the frame and the 6 below it belong to the page.
    p.fillRect(QRectF(0, 0, frame.left(), h), page);
    // QRectF::right() is exactly left plus width, unlike QRect::right(), so this strip meets the
    // frame without a gap.
    p.fillRect(QRectF(frame.right(), 0, w - frame.right(), h), page);
    p.fillRect(QRectF(0, frame.bottom(), w, h - frame.bottom()), page);
    return image;
}

void SlidingBackground::paintEvent(QPaintEvent*)
{
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    const qreal ww = window()->width();
    const bool small = DescriptionLayoutGeometry::kindFor(ww) == DescriptionLayoutGeometry::Kind::small;
    const QSize picture(int(DescriptionLayoutGeometry::pictureWidth(ww)),
                        int(qMin<qreal>(DescriptionLayoutGeometry::pictureHeight(ww), window()->height())));
    // The offset is zero or negative, so this is the height in which the picture still shows. With
    // a picture 306 high and an offset of -100 it is 206, and the mask is drawn from y = 206 - 306
    // = -100. The picture itself stays still while the page colour rises over it.
    const int area = qMax(0, int(picture.height() + offset_));
    // A widget 1920 wide with a picture 1700 wide gives 110, and equal strips on both sides. It
    // can be negative in a narrower widget, which is why the strips below are clamped at 0.
    const int left = (width() - picture.width()) / 2;
    if (area > 0) {
        // Painting follows each scroll step, so the gradients are computed again only when the
        // size, the form or the page colour differs.
        if (maskSize_ != picture || maskSmall_ != small || maskColour_ != t.backgroundColor) {
            mask_ = mask(picture, small, t.backgroundColor);
            maskSize_ = picture;
            maskSmall_ = small;
            maskColour_ = t.backgroundColor;
        }
        // The mask is anchored to the bottom of the picture area, which shrinks as the page scrolls.
        p.save();
        p.setClipRect(QRect(0, 0, width(), area));
        p.drawImage(QPoint(left, area - picture.height()), mask_);
        p.restore();
        // Beside a picture narrower than the window stands the page colour.
        p.fillRect(QRect(0, 0, qMax(0, left), area), t.backgroundColor);
        p.fillRect(QRect(left + picture.width(), 0, qMax(0, width() - left - picture.width()), area), t.backgroundColor);
    }
    // The page colour below, one pixel higher so that no seam shows.
    const int below = qMax(0, area - 1);
    p.fillRect(QRect(0, below, width(), height() - below), t.backgroundColor);
}

// ---- StaticBackgroundOverlay --------------------------------------------------------------------

StaticBackgroundOverlay::StaticBackgroundOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("staticBackgroundOverlay"));
    // The overlay is decoration, so mouse events go on to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QImage StaticBackgroundOverlay::mask(QSize picture, bool small, const QColor& page)
{
    // Larger windows share the oval opening and side fades of the sliding mask; the small form
    // alone has gradients of its own.
    if (!small)
        return SlidingBackground::mask(picture, false, page);
    QImage image(picture, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (picture.isEmpty())
        return image;
    QPainter p(&image);
    const qreal w = picture.width();
    const qreal h = picture.height();
    // Three gradients on the bottom edge, a quarter, a third and half of the picture tall, each
    // from nearly clear through 70 % at its middle to the page colour.
    for (const qreal part : {0.25, 1.0 / 3.0, 0.5}) {
        // At a height of 306 the bands are 76.5, 102 and 153 tall, and the bottom quarter lies
        // under all three.
        const QRectF band(0, h - h * part, w, h * part);
        QLinearGradient g(band.topLeft(), band.bottomLeft());
        QColor c = page;
        c.setAlphaF(0.01);
        g.setColorAt(0, c);
        c.setAlphaF(0.7);
        g.setColorAt(0.5, c);
        g.setColorAt(1, page);
        p.fillRect(band, g);
    }
    return image;
}

void StaticBackgroundOverlay::paintEvent(QPaintEvent*)
{
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    const qreal ww = window()->width();
    const bool small = DescriptionLayoutGeometry::kindFor(ww) == DescriptionLayoutGeometry::Kind::small;
    const QSize picture(int(DescriptionLayoutGeometry::pictureWidth(ww)), int(DescriptionLayoutGeometry::pictureHeight(ww)));
    // The mask is kept between paints, with the same three values as its key as in
    // SlidingBackground. There is no scroll offset here, so the full picture height is always
    // used.
    if (maskSize_ != picture || maskSmall_ != small || maskColour_ != t.backgroundColor) {
        mask_ = mask(picture, small, t.backgroundColor);
        maskSize_ = picture;
        maskSmall_ = small;
        maskColour_ = t.backgroundColor;
    }
    const int left = (width() - picture.width()) / 2;
    p.drawImage(QPoint(left, 0), mask_);
    p.fillRect(QRect(0, 0, qMax(0, left), picture.height()), t.backgroundColor);
    p.fillRect(QRect(left + picture.width(), 0, qMax(0, width() - left - picture.width()), picture.height()),
               t.backgroundColor);
    // The page colour below, one pixel higher so that no seam shows.
    const int below = qMax(0, picture.height() - 1);
    p.fillRect(QRect(0, below, width(), height() - below), t.backgroundColor);
}

// ---- ResponsiveDescriptionLayout ----------------------------------------------------------------

ResponsiveDescriptionLayout::ResponsiveDescriptionLayout(DescriptionLayoutParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts))
{
    // The loading page has no page controller: it scrolls on a smooth controller of its own.
    if (!parts_.scrollController)
        parts_.scrollController = new SmoothScrollController(0.0, this);
    setObjectName(QStringLiteral("responsiveDescriptionLayout"));
    // The parts belong to this widget from the start, because rebuild() moves them between frames
    // and expects to get them back.
    for (QWidget* s : parts_.sections)
        s->setParent(this);
    if (parts_.commentsTab)
        parts_.commentsTab->setParent(this);
    if (parts_.playerTab)
        parts_.playerTab->setParent(this);
    rebuild();
    if (parts_.floatingButton) {
        // The dial places itself at the bottom-right corner whenever this frame is resized.
        parts_.floatingButton->setParent(this);
        installEventFilter(parts_.floatingButton);
        if (auto* dial = qobject_cast<AnimeStatusSpeedDial*>(parts_.floatingButton))
            dial->updateVisibility();
    }
}

void ResponsiveDescriptionLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Within one size class the layouts adapt by themselves. A new frame is needed when the class
    // changes, and the window's width decides that, not this widget's.
    if (DescriptionLayoutGeometry::kindFor(window()->width()) != kind_ || !built_)
        rebuild();
    // A rebuild creates its holder as the newest child, which stacks above older siblings; without
    // this the button would end up covered.
    if (parts_.floatingButton)
        parts_.floatingButton->raise();
}

// Builds the frame for the current size class. The order is fixed: rescue the parts, delete the
// old holder and layout, build the scroll column, then place it alone, in the tab pager or in a
// centred band.
void ResponsiveDescriptionLayout::rebuild()
{
    using DescriptionLayoutGeometry::Kind;
    const qreal w = window() ? window()->width() : width();
    kind_ = DescriptionLayoutGeometry::kindFor(w);
    built_ = true;
    // Take the parts back before the old frame goes.
    QList<QWidget*> keep = parts_.sections;
    keep << parts_.commentsTab << parts_.playerTab;
    // Deleting the holder deletes its children, so a part left inside would be lost. The tabs may
    // be null, hence the check.
    for (QWidget* s : keep)
        if (s) {
            s->hide();
            s->setParent(this);
        }
    delete holder_;
    // A widget accepts one layout at a time, so the old one has to go before the new one is
    // created on it.
    delete layout();
    // These three pointed into the deleted holder; side_ and tabView_ stay null in the forms that
    // do not create them.
    scroll_ = nullptr;
    side_ = nullptr;
    tabView_ = nullptr;

    holder_ = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(holder_);
    // A new background is created with each frame, so the link is resolved and loaded again.
    auto* background = new AnimeBackground(parts_.backgroundLink, holder_);

    // The page's one scroll view, on the page's scroll controller (wheel smoothing, bouncing ends);
    // a new frame's view takes over the controller when the size class changes.
    scroll_ = new SmoothScrollArea(parts_.scrollController, Qt::Vertical);
    scroll_->setObjectName(QStringLiteral("descriptionScroll"));
    scroll_->setPhysics(SmoothScroll::physics());
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("descriptionColumn"));
    auto* col = new QVBoxLayout(column);
    const int inL = kind_ == Kind::small ? 0 : kind_ == Kind::medium ? 20 : 40;
    const int inR = kind_ == Kind::small ? 0 : kind_ == Kind::medium ? 20 : 80;
    col->setContentsMargins(inL, 0, inR, 0);
    col->setSpacing(0);
    QList<QWidget*> sideSections;
    QWidget* comments = nullptr;
    for (QWidget* s : parts_.sections) {
        // Set aside here and added after the loop, so the comments end the column wherever they
        // stand in the list.
        if (s->property(kCommentsListProperty).toBool()) {
            comments = s;
            continue;
        }
        // Only the large form has a side column; in the others these sections stay in the main
        // one, in list order.
        if (kind_ == Kind::large && s->property(kSideSectionProperty).toBool()) {
            sideSections << s;
            continue;
        }
        col->addWidget(s);
        // The parts were hidden explicitly above, and Qt does not show such a widget again along
        // with its parent.
        s->show();
    }
    if (comments) {
        col->addWidget(comments);
        comments->show();
    }
    // Takes up the spare height, so that a short page keeps its sections at the top.
    col->addStretch(1);
    scroll_->setContent(column);
    // With scroll_ as the context, the connection ends with the old view; otherwise every rebuild
    // would add another scrolled() per change.
    connect(parts_.scrollController, &ScrollController::changed, scroll_, [this] { emit scrolled(); });

    // The mask stands behind the description page on small windows and behind the whole centred
    // content (both columns) otherwise.
    auto* stackHost = new QWidget;
    auto* sliding = new SlidingBackground(parts_.scrollController);
    auto* stackLayout = new QGridLayout(stackHost);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->addWidget(scroll_, 0, 0);
    if (kind_ == Kind::small) {
        stackLayout->addWidget(sliding, 0, 0);
        // Both widgets share one grid cell, so the stacking order decides that the mask lies under
        // the scrolling content.
        sliding->lower();
    }

    auto* frame = new QGridLayout(holder_);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(background, 0, 0);
    // The placeholder page has no tabs, so the description column fills the frame directly.
    if (kind_ == Kind::small && parts_.placeholder) {
        frame->addWidget(stackHost, 0, 0);
    } else if (kind_ == Kind::small) {
        // The three tabs as horizontal pages on the tab controller's pages; each page is one of the
        // parts (or the description column) and stays built off screen, since its state lives in it.
        QWidget* playerPage = parts_.playerTab ? parts_.playerTab : new QWidget;
        QWidget* commentsPage = parts_.commentsTab ? parts_.commentsTab : new QWidget;
        // The list order is the page index: player 0, description 1, comments 2. The pager's
        // builder keeps this list, and a page deleted in the meantime reads as null.
        const QList<QPointer<QWidget>> pages{playerPage, stackHost, commentsPage};
        for (QWidget* page : pages)
            PagerView::setKeepAlive(page, true);
        PageController* controller = parts_.tabs ? parts_.tabs->pageController() : nullptr;
        tabView_ = new PagerView(controller, TitleTabs::kCount, [pages](int page) -> QWidget* {
            return page >= 0 && page < pages.size() ? pages[page].data() : nullptr;
        });
        tabView_->setObjectName(QStringLiteral("descriptionTabs"));
        // A page the pager has not built yet (a tab never visited) is its child already, so it goes
        // with the pager instead of being left without a parent; setParent keeps it hidden until
        // the pager shows it.
        for (QWidget* page : pages)
            if (page && page->parentWidget() != tabView_)
                page->setParent(tabView_);
        frame->addWidget(tabView_, 0, 0);
    } else {
        auto* centred = new QWidget;
        auto* centredStack = new QGridLayout(centred);
        centredStack->setContentsMargins(0, 0, 0, 0);
        auto* content = new QWidget;
        centredStack->addWidget(sliding, 0, 0);
        centredStack->addWidget(content, 0, 0);
        sliding->lower();
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(stackHost, 1);
        if (kind_ == Kind::large) {
            side_ = new QWidget;
            side_->setObjectName(QStringLiteral("sideColumn"));
            side_->setMaximumWidth(460);
            auto* sideCol = new QVBoxLayout(side_);
            sideCol->setContentsMargins(10, 18, 0, 20);
            sideCol->setSpacing(30);
            for (int i = 0; i < sideSections.size(); ++i) {
                // The last section takes the remaining height, while the ones above it keep their
                // own.
                sideCol->addWidget(sideSections[i], i == sideSections.size() - 1 ? 1 : 0);
                sideSections[i]->show();
            }
            if (sideSections.isEmpty())
                sideCol->addStretch(1);
            // Both columns have equal stretch, but the side one stops at 460 and the rest goes to
            // the main column: a row 1700 wide leaves 1700 - 40 - 460 = 1200.
            row->addWidget(side_, 1);
            row->addSpacing(40);
        }
        // The same limit as in pictureWidth(), so the content and its mask line up with the
        // picture behind them.
        centred->setMaximumWidth(int(DescriptionLayoutGeometry::maxContentWidth(kind_)));
        // Centred, as wide as the window up to the maximum content width.
        auto* band = new QWidget;
        auto* bandRow = new QHBoxLayout(band);
        bandRow->setContentsMargins(0, 0, 0, 0);
        bandRow->setSpacing(0);
        bandRow->addStretch(1);
        // The huge factor gives the content practically all the width until it meets its maximum;
        // the surplus is then split evenly. At 1920 with a maximum of 1700 that is 110 on each
        // side, the same x at which AnimeBackground draws its picture.
        bandRow->addWidget(centred, 100000);
        bandRow->addStretch(1);
        frame->addWidget(band, 0, 0);
        // The tab pages have no place in the wider forms, so they wait as hidden children of this
        // widget, with their state kept for the next small frame.
        if (parts_.playerTab)
            parts_.playerTab->hide();
        if (parts_.commentsTab)
            parts_.commentsTab->hide();
    }
    // The picture shares its grid cell with the content and must lie at the bottom of the stack.
    background->lower();
    // A child created under a parent that is already visible stays hidden until it is shown, which
    // is the case after a resize.
    holder_->show();
}
