/*
 * Shows a header that opens and closes a column of content with an animated height. A single
 * progress value, `t_`, runs from 0 (closed) to 1 (open), and its eased form sets the height and
 * the header colours. Opening builds the content before the animation starts, and closing drops it
 * only after the animation has finished. While it runs, each step passes through setValue(), which
 * asks the surrounding layout for a new height and places the child widgets again. The scroll area
 * lies at the bottom, the header floats above it and the border is on top.
 */
#include "anime_description_page/widgets/app_expansion_tile.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "components/smooth_scroll/smooth_scroll_area.h"
#include "navigation/nav_backdrop.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace app_expansion_tile_detail {

// Interpolates each channel, alpha included: `t` 0 gives `a`, 1 gives `b`, and 0.25 moves a
// quarter of the way. `t` is not clamped, so callers keep it within 0 to 1.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Small windows keep square header corners; wider ones round all four while closed and at rest,
// only the top two otherwise.
QPainterPath headerShape(const QRectF& r, bool small, bool closedAtRest, double radius)
{
    QPainterPath path;
    if (small) {
        path.addRect(r);
        return path;
    }
    if (closedAtRest) {
        path.addRoundedRect(r, radius, radius);
        return path;
    }
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + radius);
    // Angles run counter-clockwise from three o'clock, so starting at 180 with a sweep of -90 goes
    // clockwise from the left edge to the top. The second arc continues from 90 down to the right
    // edge.
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    return path;
}

} // namespace app_expansion_tile_detail

// The floating header: background, leading icon, title and chevron; a tap toggles the tile.
class AppExpansionTileHeader : public QWidget {
public:
    explicit AppExpansionTileHeader(AppExpansionTile* tile) : QWidget(tile), tile_(tile)
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("appExpansionTileHeader"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        pressed_ = event->button() == Qt::LeftButton;
        // Accepting the press keeps it from going on to the parent, and the matching release comes
        // back here.
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The flag is cleared on any release, even one outside the header, so an abandoned press
        // cannot turn a later release into a tap. A toggle needs a left press and a left release
        // inside the header.
        const bool was = pressed_;
        pressed_ = false;
        event->accept();
        if (was && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            tile_->toggle();
    }
    void paintEvent(QPaintEvent*) override
    {
        using namespace app_expansion_tile_detail;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const MyTheme& theme = MyTheme::current();
        const bool small = tile_->smallWindow();
        const QRectF r = rect();
        // Open or moving, the header has content below it and keeps square bottom corners; just a
        // closed tile at rest gets all four rounded.
        const QPainterPath shape = headerShape(r, small, !tile_->isExpanded() && !tile_->isAnimating(), AppExpansionTile::kRadius);
        if (small) {
            QLinearGradient fade(r.topLeft(), r.bottomLeft());
            QColor solid = theme.backgroundColor;
            QColor faint = solid;
            faint.setAlphaF(0.05f);
            fade.setColorAt(0, solid);
            // Solid over the top 30 %, then fading to 5 % at the bottom edge, so content scrolled
            // under the header shows through its lower part. In a header 60 high the fade begins
            // at 18.
            fade.setColorAt(0.3, solid);
            fade.setColorAt(1, faint);
            p.fillPath(shape, fade);
        } else {
            p.save();
            // The clip keeps the backdrop inside the rounded corners, and the restore below lifts
            // it before the icon and text are drawn.
            p.setClipPath(shape);
            NavBackdrop::paintBlurred(p, this, tile_->column_, 7);
            QColor tint = theme.backgroundColor;
            // Without the translucent option the tint is fully opaque and covers the backdrop just
            // painted.
            tint.setAlphaF(tile_->options_.translucentHeader ? 0.4f : 1.0f);
            p.fillPath(shape, tint);
            p.restore();
        }
        const double side = tile_->options_.headerPadding.value_or(AppExpansionTile::kDefaultHeaderPadding);
        constexpr double kIcon = 24;
        // Left edge of the next item: it starts at the padding and moves past the leading icon
        // when there is one.
        double x = side;
        const double cy = r.center().y();
        if (tile_->options_.leading.isValid()) {
            AppIcons::paint(p, QRectF(x, cy - kIcon / 2, kIcon, kIcon), tile_->options_.leading, tile_->iconColor());
            x += kIcon + AppExpansionTile::kLeadingGap;
        }
        const double chevron = AppExpansionTile::kChevronSize;
        const QRectF chevronBox(r.right() - side - chevron, cy - chevron / 2, chevron, chevron);
        const QFont font = theme.bodyTextStyle.font();
        const QFontMetricsF fm(font);
        p.setFont(font);
        p.setPen(tile_->headerColor());
        // The title ends 8 before the chevron, and the width is held at 0 when the header is too
        // narrow. titleLines() repeats this arithmetic, so a change here has to be made there too.
        const double titleWidth = std::max(0.0, chevronBox.left() - 8 - x);
        const QStringList lines = AppExpansionTile::wrapTitle(tile_->options_.title, font, titleWidth, r.height());
        if (lines.size() <= 1) {
            const QString title = fm.elidedText(tile_->options_.title, Qt::ElideRight, titleWidth);
            p.drawText(QRectF(x, 0, titleWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        } else {
            // A title too long for one line wraps, the block centred in the header.
            const double lineHeight = fm.lineSpacing();
            // Two lines of 20 in a header 60 high start at (60 - 40) / 2 = 10.
            double y = (r.height() - lineHeight * lines.size()) / 2;
            for (const QString& line : lines) {
                p.drawText(QRectF(x, y, titleWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += lineHeight;
            }
        }
        p.save();
        // The origin moves to the chevron's centre before the rotation, so the icon spins in place
        // instead of swinging around the header's corner. A value of 0.5 from iconTurns() is half
        // a turn.
        p.translate(chevronBox.center());
        p.rotate(360.0 * tile_->iconTurns());
        AppIcons::paint(p, QRectF(-chevron / 2, -chevron / 2, chevron, chevron), AppIcons::expandMore(), tile_->iconColor());
        p.restore();
    }

private:
    AppExpansionTile* tile_;
    bool pressed_ = false;
};

// The border, drawn over everything and ignoring taps.
class AppExpansionTileBorder : public QWidget {
public:
    explicit AppExpansionTileBorder(AppExpansionTile* tile) : QWidget(tile), tile_(tile)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const MyTheme& theme = MyTheme::current();
        if (!tile_->smallWindow() && !tile_->options_.decoration) {
            QColor c = theme.bodyTextStyle.color;
            c.setAlphaF(0.2f);
            p.setPen(QPen(c, AppExpansionTile::kOutlineWidth));
            p.setBrush(Qt::NoBrush);
            // A stroke is centred on its path, so half its width would be cut off at the widget's
            // edge without this inset.
            const double half = AppExpansionTile::kOutlineWidth / 2;
            p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), AppExpansionTile::kRadius,
                              AppExpansionTile::kRadius);
            return;
        }
        QColor c = theme.accentColor;
        // The line appears early in the movement: a controllerValue() of 0.5 already gives an
        // alpha of 0.875.
        c.setAlphaF(float(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(tile_->controllerValue())));
        p.fillRect(QRectF(0, 0, width(), 1), c);
    }

private:
    AppExpansionTile* tile_;
};

// A tile that starts expanded begins at progress 1 with its content built, without an animation or
// a call to `onExpansionChanged`. The three child widgets must exist before buildContent() and
// relayout() use them.
AppExpansionTile::AppExpansionTile(Options options, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
    , expanded_(options_.initiallyExpanded)
    , t_(options_.initiallyExpanded ? 1.0 : 0.0)
{
    setObjectName(QStringLiteral("AppExpansionTile"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the parent layout that the height depends on the width, so that it asks
    // heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    scroll_ = new SmoothScrollArea(nullptr, Qt::Vertical, this);
    header_ = new AppExpansionTileHeader(this);
    border_ = new AppExpansionTileBorder(this);
    if (expanded_)
        buildContent();
    relayout();
}

AppExpansionTile::~AppExpansionTile()
{
    // Animation steps call back into the tile, so they are ended while it is still whole.
    if (animation_)
        animation_->stop();
}

// Cubic ease-in: progress 0.5 gives 0.125, so opening starts slowly and speeds up. `t_` itself
// advances linearly, which lets a reversed run continue from the same point.
double AppExpansionTile::easedValue() const
{
    return QEasingCurve(QEasingCurve::InCubic).valueForProgress(t_);
}

bool AppExpansionTile::isAnimating() const
{
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

// Judged by the width of the whole window, not of the tile, so a narrow tile in a wide window
// still gets the wide look.
bool AppExpansionTile::smallWindow() const
{
    const QWidget* w = window();
    return SizeExtensions::isSm(w ? w->width() : width());
}

QColor AppExpansionTile::headerColor() const
{
    const MyTheme& theme = MyTheme::current();
    // The contrast colour stands in when the theme's body text style carries no valid colour.
    const QColor base = theme.bodyTextStyle.color.isValid() ? theme.bodyTextStyle.color : theme.contrastColor;
    return app_expansion_tile_detail::mix(base, theme.accentColor, easedValue());
}

QColor AppExpansionTile::iconColor() const
{
    const MyTheme& theme = MyTheme::current();
    return app_expansion_tile_detail::mix(theme.mutedIconColor, theme.accentColor, easedValue());
}

void AppExpansionTile::toggle()
{
    setExpanded(!expanded_);
}

// Setting the current state again does nothing. A change halfway through an animation reverses
// from the present position instead of jumping to an end.
void AppExpansionTile::setExpanded(bool expanded)
{
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    if (expanded_)
        buildContent();
    // An animation stopped midway does not emit finished, so reopening a closing tile keeps its
    // content instead of dropping it.
    if (animation_)
        animation_->stop();
    auto* a = new QVariantAnimation(this);
    // Only the remaining distance is timed, which keeps the speed constant: reopening at `t_` 0.25
    // takes 75 % of the full duration.
    a->setDuration(int(std::round(kAnimationMs * (expanded_ ? 1.0 - t_ : t_))));
    a->setStartValue(t_);
    a->setEndValue(expanded_ ? 1.0 : 0.0);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setValue(v.toDouble()); });
    connect(a, &QVariantAnimation::finished, this, [this] {
        // `expanded_` still matches this run, because a change of it would have stopped the
        // animation first.
        setValue(expanded_ ? 1.0 : 0.0);
        // The reverse has ended: a closed tile holds no content.
        if (!expanded_)
            dropContent();
        // The header's shape depends on isAnimating(), which is false from here on, so it is
        // redrawn with its resting corners.
        header_->update();
    });
    animation_ = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
    update();
    header_->update();
    // A copy: the callback may rebuild the tile's owner.
    if (auto changed = options_.onExpansionChanged)
        changed(expanded_);
}

// Returns early when the column is still there, as when a closing tile is reopened, or when no
// `children` callback is set; the tile then stays at header height. The callback runs again on the
// next opening after a full close.
void AppExpansionTile::buildContent()
{
    if (column_ || !options_.children)
        return;
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("appExpansionTileContent"));
    auto* layout = new QVBoxLayout(column);
    // The top margin leaves room for the floating header, so the column's own height already
    // includes the header's. heightForWidth() relies on this when it compares the two.
    layout->setContentsMargins(0, int(std::round(options_.headerHeight)), 0, 0);
    layout->setSpacing(0);
    for (QWidget* child : options_.children())
        layout->addWidget(child);
    scroll_->setContent(column);
    column_ = column;
    // Content whose size changes later (a list that arrives, text laid out at its width) makes
    // its own layout request: the tile's height follows it, so nothing below it is overlapped.
    column->installEventFilter(this);
    updateGeometry();
}

bool AppExpansionTile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == column_ && event->type() == QEvent::LayoutRequest) {
        // The event is passed on with the base class's answer, so the column still handles its own
        // layout request.
        const bool handled = QWidget::eventFilter(watched, event);
        updateGeometry();
        relayout();
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

void AppExpansionTile::dropContent()
{
    scroll_->setContent(nullptr);
    // Cleared together with the scroll area's content, since heightForWidth() and relayout() take
    // a set `column_` as content they can measure.
    column_ = nullptr;
    updateGeometry();
}

// One step of the animation: the parent layout is asked for the new height, while relayout() fits
// the children to the height the tile has now.
void AppExpansionTile::setValue(double t)
{
    t_ = t;
    updateGeometry();
    relayout();
    update();
    header_->update();
}

int AppExpansionTile::heightForWidth(int width) const
{
    const double header = options_.headerHeight;
    if (!column_)
        return int(std::ceil(header));
    const double full = column_->hasHeightForWidth() ? column_->heightForWidth(width) : column_->sizeHint().height();
    // The header is the lower limit. With a header of 60 and content of 400, progress 0.5 gives
    // 400 × 0.125 = 50, so the tile stays 60 high; at 0.8 it is 204.8, rounded up to 205.
    return int(std::ceil(std::max(header, full * easedValue())));
}

QSize AppExpansionTile::sizeHint() const
{
    const int w = column_ ? column_->sizeHint().width() : 200;
    // Before the tile has a width, the height is worked out for the hinted width instead.
    return {w, heightForWidth(width() > 0 ? width() : w)};
}

QSize AppExpansionTile::minimumSizeHint() const
{
    // A layout may squeeze the tile down to its header; relayout() then limits the scroll area to
    // the height left.
    return {0, int(std::ceil(options_.headerHeight))};
}

void AppExpansionTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AppExpansionTile::relayout()
{
    header_->setGeometry(0, 0, width(), int(std::round(options_.headerHeight)));
    // The content is revealed from the top: its visible part grows with the animation.
    const int full = column_ ? heightForWidth(width()) : 0;
    // The granted height can lag behind the wanted one: if the animation asks for 205 and the
    // parent has given 150, the content gets 150.
    const int visible = std::min(height(), std::max(int(std::round(options_.headerHeight)), full));
    scroll_->setGeometry(0, 0, width(), std::max(0, column_ ? std::min(height(), visible) : 0));
    scroll_->setVisible(column_ != nullptr);
    // Raising the header and then the border keeps the stacking order, with the content sliding
    // under the header and the border above both.
    header_->raise();
    border_->setGeometry(rect());
    border_->raise();
    border_->update();
}

void AppExpansionTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    const bool small = smallWindow();
    const QRectF r = rect();
    // A decoration replaces the background at either window size. Without one, small windows get
    // an opaque fill and wide ones a rounded fill at 60 %.
    if (options_.decoration) {
        p.fillRect(r, *options_.decoration);
    } else if (small) {
        p.fillRect(r, theme.backgroundColor);
    } else {
        QColor bg = theme.backgroundColor;
        bg.setAlphaF(0.6f);
        QPainterPath path;
        path.addRoundedRect(r, kRadius, kRadius);
        p.fillPath(path, bg);
    }
}

// Returns the title as one line, elided if necessary, when it fits or when there is no width;
// otherwise breaks it into as many lines as the height allows.
QStringList AppExpansionTile::wrapTitle(const QString& title, const QFont& font, double width, double height)
{
    const QFontMetricsF fm(font);
    if (width <= 0 || fm.horizontalAdvance(title) <= width)
        return {fm.elidedText(title, Qt::ElideRight, std::max(0.0, width))};
    // One line fewer than would fit, but at least one: a height of 60 with a line spacing of 20
    // gives 3 - 1 = 2 lines.
    const int maxLines = std::max(1, int(std::floor(height / fm.lineSpacing())) - 1);
    QStringList lines;
    QTextLayout layout(title, font);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where the line breaks, so it must be set before textLength() is read
        // below.
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last line the header holds takes the rest of the title, cut if need be.
            lines << fm.elidedText(title.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        // Trimming removes the space left at the break, which would otherwise count as part of the
        // line.
        lines << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Measures with the header's present width, so the result follows the last relayout(). The steps
// match those of the header's paintEvent(), which makes the returned lines the ones drawn there.
QStringList AppExpansionTile::titleLines() const
{
    const double side = options_.headerPadding.value_or(kDefaultHeaderPadding);
    constexpr double kIcon = 24;
    double x = side;
    if (options_.leading.isValid())
        x += kIcon + kLeadingGap;
    const double chevronLeft = header_->width() - side - kChevronSize;
    return wrapTitle(options_.title, MyTheme::current().bodyTextStyle.font(), std::max(0.0, chevronLeft - 8 - x),
                     header_->height());
}
