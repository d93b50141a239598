/*
 * Implements a title's card: a poster with a cached overlay on top, bound to a provider that can
 * be swapped, so one card can serve many titles. A provider change or a new binding throws the
 * overlay's picture away and queues the card for warm-up, which redraws it on a later turn of the
 * event loop; a paint that comes first draws it itself. Mouse and keyboard input ends in the tap
 * or long-press callback, or in opening the title's page.
 */
#include "anime_description_page/widgets/title_card.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "anime_description_page/widgets/anime_poster.h"
#include "components/painted_bands.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace title_card_detail {

// A transparent child above the poster that lets its card paint there. What the card paints
// changes only with its title, options, size, size class and theme, so it is drawn once into a
// picture and only copied while the list scrolls; the card calls invalidate() when its content
// changes.
class Overlay : public QWidget {
public:
    Overlay(std::function<void(QPainter&)> paint, TitleCard* card)
        : QWidget(card)
        , paint_(std::move(paint))
        , card_(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Needed for content changes, because the key covers only size, pixel ratio, theme and size
    // class. A new title with the same key would otherwise keep the old picture.
    void invalidate()
    {
        bands_.clear();
        cached_ = false;
        update();
    }
    // A picture made for another size or theme does not count, even though it is still held.
    bool isCached() const { return cached_ && key_ == currentKey(); }
    // A hidden card (back in its list's pool) keeps no picture.
    void dropCache()
    {
        bands_.clear();
        cached_ = false;
    }

    // Draws the picture now when it is missing or out of date.
    void ensureCache()
    {
        const Key key = currentKey();
        if (cached_ && key == key_)
            return;
        key_ = key;
        // Sized in device pixels: a 200 x 300 card at ratio 1.5 gets a 300 x 450 image. Setting
        // the ratio afterwards lets paint_ work in the card's logical coordinates.
        QImage whole(size() * key.dpr, QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(key.dpr);
        whole.fill(Qt::transparent);
        {
            // The block ends the painter before the image is read for its bands.
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            paint_(painter);
        }
        bands_ = paintedBands(whole);
        cached_ = true;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        ensureCache();
        QPainter p(this);
        drawPaintedBands(p, QPointF(0, 0), bands_, key_.dpr);
    }

private:
    struct Key {
        QSize size;
        qreal dpr = 0;
        int themeId = -1;
        bool light = false;
        bool small = false;
        bool operator==(const Key&) const = default;
    };
    Key currentKey() const;
    std::function<void(QPainter&)> paint_;
    TitleCard* card_;
    QList<PaintedBand> bands_;
    bool cached_ = false;
    Key key_;
};

Overlay::Key Overlay::currentKey() const
{
    const MyTheme& theme = MyTheme::current();
    return {size(), devicePixelRatioF(), theme.themeID, theme.isLight, card_->smallWindow()};
}

// Cards whose pictures are drawn ahead of their first paint, one card per turn of the event loop:
// a list that binds many cards at once (the home rows while the shell fades in) never holds a frame
// up, and a card painted meanwhile has nothing left to draw. Lives as long as the application.
class WarmUpQueue : public QObject {
public:
    static WarmUpQueue& instance()
    {
        // A QPointer, since the application owns the queue: if the application object is
        // destroyed, the pointer becomes null instead of dangling.
        static QPointer<WarmUpQueue> queue;
        if (!queue)
            queue = new WarmUpQueue(QCoreApplication::instance());
        return *queue;
    }
    void add(TitleCard* card)
    {
        // A card that is bound and resized in the same turn is queued once.
        if (!cards_.contains(card))
            cards_.append(card);
        if (!timer_.isActive())
            timer_.start();
    }

private:
    explicit WarmUpQueue(QObject* parent) : QObject(parent)
    {
        // An interval of 0 fires once per pass of the event loop, after pending events have had
        // their chance.
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, [this] { next(); });
    }
    void next()
    {
        // Cards destroyed while waiting read as null and are skipped without using up the turn;
        // the first live one ends it.
        while (!cards_.isEmpty()) {
            const QPointer<TitleCard> card = cards_.takeFirst();
            if (card) {
                card->warmUp();
                break;
            }
        }
        if (cards_.isEmpty())
            timer_.stop();
    }
    QList<QPointer<TitleCard>> cards_;
    QTimer timer_;
};

} // namespace title_card_detail

TitleCard::TitleCard(QWidget* parent)
    : QWidget(parent)
{
    poster_ = new AnimePoster(nullptr, QString(), 0, this);
    // Created after the poster, so it is stacked above it.
    overlay_ = new title_card_detail::Overlay([this](QPainter& p) { paintOverlay(p); }, this);
    longPress_ = new QTimer(this);
    longPress_->setSingleShot(true);
    longPress_->setInterval(kLongPressMs);
    connect(longPress_, &QTimer::timeout, this, [this] {
        // Set before the callback, so the release that follows does not also count as a tap. The
        // callback is copied first, which lets it replace onLongPress_ while it runs.
        longPressFired_ = true;
        if (auto run = onLongPress_)
            run();
    });
    setCursor(Qt::PointingHandCursor);
}

TitleCard::~TitleCard()
{
    // Cut while the members still exist; Qt's own cleanup comes only in the QObject destructor,
    // when they are gone.
    disconnect(connection_);
}

void TitleCard::setProvider(AnimeProviderPtr holder)
{
    // True only when the very same holder is bound again and has a title. Another holder sets the
    // poster anew, even for an equal animeId.
    const bool sameTitle = holder_ && holder && holder_->anime && holder->anime &&
                           holder_->anime->animeId == holder->anime->animeId && holder_ == holder;
    // The old holder must be cut off before it is replaced, or its changes would go on refreshing
    // a card that shows another title.
    disconnect(connection_);
    holder_ = std::move(holder);
    AnimeProviderScope::attach(this, holder_);
    if (holder_) {
        connection_ = connect(holder_.get(), &ChangeNotifier::changed, this, [this] {
            holderChanged();
            update();
            refreshOverlay();
            emit providerChanged();
        });
    }
    if (!sameTitle)
        poster_->setAnime(holder_ ? holder_->anime : nullptr);
    holderChanged();
    update();
    refreshOverlay();
}

void TitleCard::refreshOverlay()
{
    static_cast<title_card_detail::Overlay*>(overlay_)->invalidate();
    scheduleWarmUp();
}

void TitleCard::scheduleWarmUp()
{
    title_card_detail::WarmUpQueue::instance().add(this);
}

void TitleCard::warmUp()
{
    // A card without a size has nothing to draw, and a hidden one keeps no picture. Either can
    // still draw on its first paint.
    if (width() <= 0 || height() <= 0 || !isVisible())
        return;
    static_cast<title_card_detail::Overlay*>(overlay_)->ensureCache();
    poster_->prepare();
}

bool TitleCard::overlayIsCached() const
{
    return static_cast<title_card_detail::Overlay*>(overlay_)->isCached();
}

bool TitleCard::smallWindow() const
{
    const QWidget* w = window();
    return SizeExtensions::isSm(w ? w->width() : width());
}

void TitleCard::openDescription()
{
    // A set onTap_ replaces the navigation altogether. Otherwise title 42 opens "/anime/42", with
    // the holder passed along as the route's argument.
    if (auto tap = onTap_) {
        tap();
        return;
    }
    if (!holder_ || !holder_->anime)
        return;
    const QString route = QStringLiteral("/anime/") + QString::number(holder_->anime->animeId);
    const QVariant argument = QVariant::fromValue(holder_);
    spawn(GlobalNavigator::instance().pushNamed(route, argument));
}

void TitleCard::setFocusIndex(int index)
{
    if (focus_ && index == focusIndex_)
        return;
    // The old focus is released before emplace() destroys it, and the node is then fetched from
    // the new one.
    if (focus_)
        focus_->release();
    focusIndex_ = index;
    focus_.emplace(index, index == 0);
    focusNode_ = focus_->node(this);
    focusNode_->attach(this);
}

void TitleCard::mousePressEvent(QMouseEvent* event)
{
    // A right click runs the long-press action at once, without the timer. It leaves pressed_
    // alone, so its release is not taken for a tap.
    if (event->button() == Qt::RightButton) {
        if (auto run = onLongPress_)
            run();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    longPressFired_ = false;
    if (onLongPress_)
        longPress_->start();
    event->accept();
}

void TitleCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    longPress_->stop();
    // A tap needs a press that began here, a release inside the card and no long press in between;
    // dragging off the card cancels it.
    if (!longPressFired_ && rect().contains(event->position().toPoint()) && tappable())
        openDescription();
    event->accept();
}

void TitleCard::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && tappable()) {
        openDescription();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TitleCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
    // No invalidate() is needed, because the size is part of the overlay's key; the card is only
    // queued so the new picture is drawn early.
    scheduleWarmUp();
}

void TitleCard::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    static_cast<title_card_detail::Overlay*>(overlay_)->dropCache();
}

void TitleCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    hovered_ = true;
    update();
}

void TitleCard::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hovered_ = false;
    // Disarms a pending long press, so it cannot fire once the pointer has left the card.
    longPress_->stop();
    update();
}
