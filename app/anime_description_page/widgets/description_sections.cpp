/*
 * Draws and wires the sections of a title page: top bar, header with poster and facts, genres,
 * description, manga, screenshots and buttons. Some sections remember the size class of their
 * window and rebuild their children when a resize changes it; others read it once when they are
 * constructed. Changing state such as loading, favourite or opened text lives in the AnimeProvider
 * looked up from the widget itself, so the widgets that need it connect on their first show that
 * finds one and redraw on its changed() signal. Taps that open another list first pause the player
 * through pauseTitlePlayer() and then push a route.
 */
#include "anime_description_page/widgets/description_sections.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include "admin_page/providers/app_on_review_status_provider.h"
#include "anime_description_page/models/anime_list_filter.h"
#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/screens/title_page_scope.h"
#include "anime_description_page/services/title_page_services.h"
#include "anime_description_page/widgets/anime_list_card.h"
#include "anime_description_page/widgets/anime_poster.h"
#include "anime_description_page/widgets/image_viewers.h"
#include "anime_description_page/widgets/kind_badge.h"
#include "anime_description_page/widgets/score_card.h"
#include "anime_description_page/widgets/status_controls.h"
#include "anime_description_page/widgets/title_tabs.h"
#include "components/pager/tab_controller.h"
#include "components/animation/kit_animation.h"
#include "components/app_back_button.h"
#include "components/authorized.h"
#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icon.h"
#include "components/kit_circular_progress.h"
#include "components/default_scroll_configuration.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/scroll_position.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "navigation/global_navigator.h"
#include "provider_container.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/size_extensions.h"
#include "utils/user_anime_state.h"

namespace description_sections_detail {

// Returns 0 for small, 1 for medium and 2 for large, measured on the top-level window and not on
// the section. A widget without a parent is its own window, so a section built before it is placed
// measures itself; the resizeEvent() overrides below compare the class again later.
int sizeClassOf(const QWidget* w)
{
    const QWidget* top = w->window();
    const int width = top ? top->width() : w->width();
    return SizeExtensions::isSm(qreal(width)) ? 0 : SizeExtensions::isMd(qreal(width)) ? 1 : 2;
}

// The title's name stands over the picture: a soft shadow around its letters keeps it readable.
void addNameShadow(QLabel* name, qreal blur, const QColor& colour)
{
    // setGraphicsEffect() takes ownership of the effect and deletes an earlier one. The zero
    // offset spreads the blur evenly to all sides of the letters.
    auto* shadow = new QGraphicsDropShadowEffect(name);
    shadow->setBlurRadius(blur);
    shadow->setOffset(0, 0);
    shadow->setColor(colour);
    name->setGraphicsEffect(shadow);
}

// Plain text format keeps QLabel from reading a name that contains markup characters as rich text.
// A fractional `size` is cut to whole pixels, and an empty `family` keeps the label's default
// font.
QLabel* plainLabel(const QString& text, qreal size, int weight, QWidget* parent, const QString& family = {})
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    if (!family.isEmpty())
        f.setFamily(family);
    f.setPixelSize(int(size));
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    return l;
}

// Lowers the label's font size (down to `minSize`) until its text fits `maxLines` lines of `width`.
void fitLines(QLabel* label, qreal maxSize, qreal minSize, int maxLines, int width)
{
    QFont f = label->font();
    // Tries whole-pixel steps from the top and measures the wrapped text in a box far taller than
    // needed, so the height is not cut. With 24 down to 12 at most thirteen sizes are tried. If
    // even the smallest is too tall, the label keeps the smallest and takes more lines.
    for (qreal size = maxSize; size >= minSize; size -= 1) {
        f.setPixelSize(int(size));
        const QFontMetrics fm(f);
        const QRect need = fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, label->text());
        if (need.height() <= fm.lineSpacing() * maxLines || size - 1 < minSize)
            break;
    }
    label->setFont(f);
}

// Must run before a rebuild creates its new children, because the final sweep removes every direct
// child it finds. The old layout is deleted at once, since a widget accepts a new layout only when
// it has none. The child widgets go through deleteLater() and are hidden first, so they do not
// show over the new ones until the event loop removes them. Without a layout, as on the first
// build, nothing happens.
void clearLayout(QWidget* w)
{
    if (QLayout* old = w->layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            if (QWidget* child = item->widget()) {
                child->hide();
                child->deleteLater();
            } else if (QLayout* inner = item->layout()) {
                // Nested rows: their widgets are children of `w` too.
                while (QLayoutItem* sub = inner->takeAt(0)) {
                    if (sub->widget()) {
                        sub->widget()->hide();
                        sub->widget()->deleteLater();
                    }
                    delete sub;
                }
            }
            // Deleting a widget's item leaves the widget alone, while for a nested row the item is
            // the inner layout itself, which goes here.
            delete item;
        }
        delete old;
        // Whatever else was built for the old size goes too.
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Widgets scheduled above turn up here again because they are still children; a second
            // deleteLater() has no further effect. The sweep also catches what was never put in
            // the layout, and rows nested deeper than one level.
            child->hide();
            child->deleteLater();
        }
    }
}

// Hands the box back so that it can be built, given its icon and added to a layout in one
// expression.
InfoBox* withIcon(InfoBox* box, const AppIconData& icon)
{
    box->setIcon(icon);
    return box;
}

// A wrapping run of equal-height chips, `gap` apart both ways; as tall as its lines need.
class WrapRun : public QWidget {
public:
    WrapRun(int gap, QWidget* parent) : QWidget(parent), gap_(gap) {}
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // Before the first resize there may be no width yet; 300 is then assumed, so that the height
    // is worked out from a plausible line length.
    QSize sizeHint() const override { return {width() > 0 ? width() : 300, heightForWidth(width() > 0 ? width() : 300)}; }
    // A minimum width of 0 lets the parent narrow the run freely, while the minimum height follows
    // the lines needed at the current width.
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(1, width()))}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place(width(), true);
    }
    // A chip that comes or goes can change the number of lines, so the parent layout is told to
    // ask for the height again.
    void childEvent(QChildEvent* event) override
    {
        QWidget::childEvent(event);
        if (event->added() || event->removed())
            updateGeometry();
    }

private:
    // One pass serves both measuring and placing, so the height promised to the layout matches the
    // lines really laid out. For width 100, gap 10 and chips 40, 40 and 30 wide and 20 high: the
    // second starts at 50 and ends at 90, the third would start at 100 and wraps to y = 30, and
    // the result is 50.
    int place(int width, bool apply) const
    {
        int x = 0, y = 0, lineH = 0;
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow())
                continue;
            const QSize hint = w->sizeHint();
            const int wch = std::min(hint.width(), std::max(1, width));
            // A chip wider than the run was cut to its width above. The test for x > 0 keeps such
            // a chip on the line it starts, so no empty line is left before it.
            if (x > 0 && x + wch > width) {
                x = 0;
                y += lineH + gap_;
                lineH = 0;
            }
            if (apply)
                w->setGeometry(x, y, wch, hint.height());
            x += wch + gap_;
            lineH = std::max(lineH, hint.height());
        }
        return y + lineH;
    }
    int gap_;
};

// The "Подробнее" row under a collapsed description: a drop-down arrow, the caption, another arrow.
class MoreRow : public QPushButton {
public:
    static constexpr qreal kArrowSize = 24;
    static constexpr qreal kGap = 10;
    explicit MoreRow(QWidget* parent) : QPushButton(QStringLiteral("Подробнее"), parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
    }
    // The width has to cover what paintEvent() draws: a caption 90 wide needs 90 + 2 * (24 + 10) =
    // 158, plus 8 to spare. A change to the arrows or gaps there must be made here too.
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(captionFont());
        return {int(std::ceil(fm.horizontalAdvance(text()) + 2 * (kArrowSize + kGap))) + 8,
                int(std::max(kArrowSize, fm.height())) + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& t = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont f = captionFont();
        const qreal textW = QFontMetricsF(f).horizontalAdvance(text());
        const qreal total = textW + 2 * (kArrowSize + kGap);
        // The group of arrow, caption and arrow is centred as a whole, and `x` then moves along it
        // from left to right.
        qreal x = (width() - total) / 2;
        const qreal y = (height() - kArrowSize) / 2;
        const QColor c = t.bodyTextStyle.color;
        AppIcons::paint(p, QRectF(x, y, kArrowSize, kArrowSize), AppIcons::expandMore(), c);
        x += kArrowSize + kGap;
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRectF(x, 0, textW + 1, height()), Qt::AlignCenter, text());
        x += textW + kGap;
        AppIcons::paint(p, QRectF(x, y, kArrowSize, kArrowSize), AppIcons::expandMore(), c);
    }

private:
    // Read from the current theme at each call, so measuring and painting use the same font even
    // after a theme change.
    QFont captionFont() const { return MyTheme::current().bodyTextStyle.withSize(18).withWeight(500).font(); }
};

// The source manga's card: its poster and, beside it, the name, the status box and the chapter
// count; the whole card takes the tap.
class MangaCard : public QPushButton {
public:
    static constexpr int kHeight = 138;
    static constexpr qreal kPosterAspect = 1.27;
    static constexpr qreal kPosterElevation = 6;

    // The card keeps its own copy of the manga, so paintEvent() does not depend on the caller's
    // object. Hover tracking makes Qt repaint when the pointer enters or leaves, which the tint in
    // paintEvent() relies on.
    MangaCard(const SourceManga& manga, QWidget* parent) : QPushButton(parent), manga_(manga)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kHeight);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(manga_.russianName);
        poster_ = new AnimePoster(nullptr, manga_.malImage, kPosterElevation, this);
        poster_->setObjectName(QStringLiteral("mangaPoster"));
        poster_->setGeometry(0, 0, posterWidth(), kHeight);
        // The poster is a child widget lying over the button; letting mouse events through keeps
        // its area part of the clickable card.
        poster_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {posterWidth() + 300, kHeight}; }
    QSize minimumSizeHint() const override { return {posterWidth() + 120, kHeight}; }

    // The name's starting size: 20 up to 24 characters, 18 up to 30, else 16 (shrinking to 12).
    static qreal nameSize(const QString& name) { return name.size() <= 24 ? 20 : name.size() <= 30 ? 18 : 16; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& t = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), t.borderRadius, t.borderRadius);
        p.fillPath(card, t.backgroundColor);
        if (underMouse() || isDown())
            p.fillPath(card, KitColors::withOpacity(t.foregroundColor, isDown() ? 0.1 : 0.04));
        // The text column starts 20 to the right of the poster and keeps 8 free at the other
        // edges. The name, the status box and the chapter row are placed downwards from its top,
        // each from the bottom of the one before.
        const QRectF col = QRectF(rect()).adjusted(posterWidth() + 20, 8, -8, -8);
        // Name: up to three lines, shrinking to fit.
        QFont name = t.titleTextStyle.withWeight(600).font();
        name.setFamily(QStringLiteral("Nunito"));
        const QString text = manga_.russianName;
        qreal size = nameSize(text);
        QRect need;
        // The loop has no limit in its header, but it ends at size 12 at the latest. A name of 28
        // characters starts at 18 and goes down one pixel at a time until it fits three lines.
        for (;; size -= 1) {
            name.setPixelSize(int(size));
            const QFontMetrics fm(name);
            need = fm.boundingRect(col.toRect(), Qt::TextWordWrap, text);
            if (need.height() <= fm.lineSpacing() * 3 || size <= 12)
                break;
        }
        p.setFont(name);
        p.setPen(t.titleTextStyle.color);
        // Capped at three lines, so a name still too long at the smallest size cannot push the
        // status box and the chapter row further down.
        const qreal nameH = std::min<qreal>(need.height(), QFontMetricsF(name).lineSpacing() * 3);
        p.drawText(QRectF(col.left(), col.top(), col.width(), nameH), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        // Status box.
        QFont status(QStringLiteral("Rubik"));
        status.setPixelSize(16);
        status.setWeight(QFont::Medium);
        const QString statusText = manga_.status.toUpper();
        const QFontMetricsF sfm(status);
        // The box is measured from its text: 16 extra in width for 8 on either side, and 3.5 in
        // height for the 2 above and 1.5 below that are taken off again when the text is drawn.
        const QRectF box(col.left(), col.top() + nameH + 8, sfm.horizontalAdvance(statusText) + 16, sfm.height() + 3.5);
        QPainterPath boxPath;
        boxPath.addRoundedRect(box, 6, 6);
        p.fillPath(boxPath, t.backgroundColor);
        p.setPen(QPen(t.outlineColor, 1.2));
        p.drawPath(boxPath);
        p.setFont(status);
        p.setPen(t.secondaryTextStyle.color);
        p.drawText(box.adjusted(8, 2, -8, -1.5), Qt::AlignCenter, statusText);
        // Chapters: a book icon, the count and, for a manga that goes on after the anime, where.
        const qreal rowY = box.bottom() + 8;
        QFont counter = t.bodyTextStyle.withSize(16).withWeight(500).font();
        const QFontMetricsF cfm(counter);
        // The row is at least as tall as the 17 pixel icon; icon and count are both centred in it,
        // so they stay level when the font is taller.
        const qreal rowH = std::max<qreal>(17, cfm.height());
        AppIcons::paint(p, QRectF(col.left(), rowY + (rowH - 17) / 2, 17, 17), AppIcons::book(), t.secondaryTextStyle.color);
        qreal x = col.left() + 17 + 4;
        const QString chapters = QString::number(manga_.chapters);
        p.setFont(counter);
        p.setPen(t.secondaryTextStyle.color);
        p.drawText(QRectF(x, rowY, cfm.horizontalAdvance(chapters) + 1, rowH), Qt::AlignVCenter | Qt::AlignLeft, chapters);
        x += cfm.horizontalAdvance(chapters) + 4;
        if (manga_.chapterEnd != 0) {
            p.setPen(KitColors::over(t.secondaryTextStyle.color, 0.45, t.backgroundColor));
            p.drawText(QRectF(x, rowY, col.right() - x, rowH), Qt::AlignVCenter | Qt::AlignLeft,
                       QStringLiteral("(") + QString::number(manga_.chapterEnd) + QStringLiteral(" после аниме)"));
        }
    }

private:
    // Follows from the fixed card height: 138 / 1.27 is 108.7, rounded to 109. The constructor,
    // the size hints and the text column use this one value.
    static int posterWidth() { return int(std::lround(kHeight / kPosterAspect)); }
    SourceManga manga_;
    AnimePoster* poster_ = nullptr;
};

// The result can be empty, and callers treat that as no record being available, so they look again
// later instead of keeping the failure.
std::shared_ptr<AnimeProvider> holderOf(const QObject* w)
{
    return AnimeProviderScope::maybeOf(w);
}

// Packs the three values under the keys the list route is given. The filter travels as a shared
// pointer inside the QVariant, so it outlives the click handler that made it. The navigation is
// started without waiting for its result.
void pushTeleported(const QString& title, ListFilterPtr filter, bool useFilter)
{
    QVariantMap args;
    args.insert(QStringLiteral("title"), title);
    args.insert(QStringLiteral("filter"), QVariant::fromValue(filter));
    args.insert(QStringLiteral("useFilter"), useFilter);
    QString route = QStringLiteral("/teleportedList");
    QVariant arguments = args;
    spawn(GlobalNavigator::instance().pushNamed(route, arguments));
}

} // namespace description_sections_detail

using namespace description_sections_detail;

// ---- texts ---------------------------------------------------------------------------------------

namespace DescriptionTexts {

// Exactly midnight of 1 January 1999 in local time counts as an unknown date. A missing date gives
// false, which is why the year functions test for it separately.
bool isPlaceholderDate(const std::optional<QDateTime>& date)
{
    if (!date)
        return false;
    const QDateTime local = date->toLocalTime();
    return local.date() == QDate(1999, 1, 1) && local.time() == QTime(0, 0);
}

// The month is first held within 1 to 12. August gives (8 - 1) / 3 + 1 = 3 in whole numbers; 0
// counts as January and 13 as December.
int quarterOf(int month)
{
    return (qBound(1, month, 12) - 1) / 3 + 1;
}

QString smallYearLabel(const Anime& anime)
{
    if (!anime.date)
        return QStringLiteral("Год");
    return AnimeListCard::seasonName(anime.date->toLocalTime().date().month());
}

// The year is taken in local time, so a date close to New Year belongs to the viewer's year: 31
// December 22:00 UTC is already the next year three hours further east.
QString smallYearValue(const Anime& anime)
{
    if (!anime.date || isPlaceholderDate(anime.date))
        return QStringLiteral("--");
    return QString::number(anime.date->toLocalTime().date().year());
}

QString largeYearValue(const Anime& anime)
{
    if (!anime.date || isPlaceholderDate(anime.date))
        return QStringLiteral("??");
    return QString::number(anime.date->toLocalTime().date().year());
}

// A missing status and an empty one both show as two dashes, so the box does not stay blank.
QString statusValue(const Anime& anime)
{
    return anime.status && !anime.status->isEmpty() ? anime.status->toUpper() : QStringLiteral("--");
}

// While the record loads, its status is not consulted and the caption is the watch text. After
// that an announced title shows its release text, or the word for "soon" when it has none. An
// absent status compares unequal to the literal and so falls through to the watch text.
QString playCaption(const Anime& anime, bool loading)
{
    if (!loading && anime.status == QStringLiteral("anons"))
        return anime.releaseDateText().value_or(QStringLiteral("СКОРО"));
    return QStringLiteral("СМОТРЕТЬ");
}

// The text folds when all three conditions hold. Four lines stay open and five are folded, which
// agrees with the four-line height that DescriptionText::refresh() sets.
bool collapsesDescription(int lineCount, bool textShown, bool smallWindow)
{
    return lineCount > 4 && !textShown && smallWindow;
}

} // namespace DescriptionTexts

// Does nothing when `element` is not under a title page or the page has no player, so click
// handlers can call it without asking first. `closePip` is passed on to the player unchanged.
void pauseTitlePlayer(const QObject* element, bool closePip)
{
    if (auto* scope = TitlePageScope::maybeOf(element))
        if (scope->context().player)
            scope->context().player->pause(closePip);
}

// ---- InfoBox ------------------------------------------------------------------------------------

InfoBox::InfoBox(QString label, QString value, std::optional<qreal> valueFontSize, int height, std::optional<int> width,
                 QWidget* parent)
    : QWidget(parent), label_(std::move(label)), value_(std::move(value)), valueFontSize_(valueFontSize),
      height_(height), width_(width)
{
    setFixedHeight(height_);
    // Without a width the box stays free to stretch with its column, as on small windows; with one
    // it becomes a fixed tile.
    if (width_)
        setFixedWidth(*width_);
    setAccessibleName(label_ + QLatin1Char(' ') + value_);
}

// Leaving out `color` clears an earlier one, and the icon is then drawn in the theme's foreground
// colour as it is at paint time.
void InfoBox::setIcon(const AppIconData& icon, std::optional<QColor> color)
{
    icon_ = icon;
    iconColor_ = color;
    update();
}

QSize InfoBox::sizeHint() const
{
    return {width_.value_or(100), height_};
}

void InfoBox::paintEvent(QPaintEvent*)
{
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 1.5 wide pen, which keeps the whole border line inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(t.outlineColor, 1.5));
    p.drawRoundedRect(r, 10, 10);
    const QRectF inner = r.adjusted(4, 4, -4, -4);
    QFont valueFont = t.bodyTextStyle.font();
    valueFont.setPixelSize(int(valueFontSize_.value_or(t.bodyTextStyle.size)));
    QFont labelFont = t.secondaryTextStyle.font();
    labelFont.setPixelSize(14);
    const qreal valueH = QFontMetricsF(valueFont).height();
    const qreal labelH = QFontMetricsF(labelFont).height();
    // What the texts leave over goes to the icon. In a box 110 high the inner height is 110 - 1.5
    // - 8 = 100.5; with a value line of 22 and a label line of 17, 100.5 - 39 - 8 = 53.5 remains.
    // When nothing remains the icon is skipped.
    const qreal iconH = inner.height() - valueH - labelH - 8;
    // The icon takes the free height above the texts.
    const qreal iconSide = std::min<qreal>(kIconSize, iconH);
    if (iconSide > 0)
        AppIcons::paint(p, QRectF(inner.center().x() - iconSide / 2, inner.top() + (iconH - iconSide) / 2, iconSide, iconSide),
                        icon_, iconColor_.value_or(t.foregroundColor));
    // The label in the secondary text colour as it is: dimmed further it was lost on the header.
    const QColor muted = t.secondaryTextStyle.color;
    // Shrinks a text pixel by pixel until it fits the inner width, stopping at 6. The line heights
    // were taken from the unshrunk fonts, so label and value keep their vertical places whatever
    // size comes out.
    auto fitted = [&](QFont f, const QString& text) {
        while (f.pixelSize() > 6 && QFontMetricsF(f).horizontalAdvance(text) > inner.width())
            f.setPixelSize(f.pixelSize() - 1);
        return f;
    };
    p.setPen(muted);
    p.setFont(fitted(labelFont, label_));
    p.drawText(QRectF(inner.left(), inner.top() + iconH, inner.width(), labelH), Qt::AlignCenter, label_);
    p.setPen(t.bodyTextStyle.color);
    p.setFont(fitted(valueFont, value_));
    p.drawText(QRectF(inner.left(), inner.top() + iconH + labelH + 4, inner.width(), valueH), Qt::AlignCenter, value_);
}

void InfoBox::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position is tested: sliding off the box cancels the tap. Boxes without a handler ignore
    // it.
    if (onTap_ && rect().contains(event->position().toPoint()))
        onTap_();
}

// ---- app bar ------------------------------------------------------------------------------------

DescriptionAppBar::DescriptionAppBar(QWidget* parent) : QWidget(parent)
{
    rebuild();
}

void DescriptionAppBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Widgets are rebuilt only when the window crosses into another size class, not on each step
    // of a resize.
    if (sizeClassOf(this) != sizeClass_)
        rebuild();
}

void DescriptionAppBar::rebuild()
{
    // Stored before anything is built: setFixedHeight() below can cause another resizeEvent(),
    // which must find the new class here and not start a second rebuild.
    sizeClass_ = sizeClassOf(this);
    clearLayout(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sizeClass_ == 0 ? 0 : 5, 0, sizeClass_ == 0 ? 10 : 5, 0);
    auto* back = new AppBackButton(this);
    back->setObjectName(QStringLiteral("descriptionBack"));
    row->addWidget(back, 0, Qt::AlignBottom);
    row->addStretch(1);
    // Large windows get no share or favourite button in this bar, only the back button.
    if (sizeClass_ != 2) {
        row->addWidget(new DescriptionShareButton(this), 0, Qt::AlignBottom);
        row->addWidget(new DescriptionFavoriteButton(this), 0, Qt::AlignBottom);
    }
    setFixedHeight(sizeClass_ == 0 ? 56 : 115);
}

// ---- info ---------------------------------------------------------------------------------------

DescriptionAnimeInfo::DescriptionAnimeInfo(AnimePtr anime, StatusDialFlag* dial, QWidget* parent)
    : QWidget(parent), anime_(std::move(anime)), dial_(dial)
{
    rebuild();
}

QList<InfoBox*> DescriptionAnimeInfo::infoBoxes() const
{
    return findChildren<InfoBox*>();
}

void DescriptionAnimeInfo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (sizeClassOf(this) != sizeClass_)
        rebuild();
}

// Builds the whole header again for the current size class, so nothing set on the old children
// survives. Small windows stack the name and scores above a row of poster and facts; wider ones
// put everything in a column to the right of the poster. `anime_` is read without a test, so it
// must not be null.
void DescriptionAnimeInfo::rebuild()
{
    sizeClass_ = sizeClassOf(this);
    clearLayout(this);
    const Anime& a = *anime_;
    const MyTheme& t = MyTheme::current();
    const bool small = sizeClass_ == 0;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(small ? 15 : 20, 20, small ? 15 : 20, 0);
    if (small) {
        auto* name = plainLabel(a.getName(), 24, 700, this, QStringLiteral("Nunito"));
        name->setObjectName(QStringLiteral("titleName"));
        name->setWordWrap(true);
        name->setAlignment(Qt::AlignRight);
        name->setCursor(Qt::PointingHandCursor);
        // Measured against the window less the two side margins of 15, because the header's own
        // width may not be settled while it is being built. The floor of 100 keeps the measuring
        // box usable in a very narrow window.
        fitLines(name, 24, 12, 3, qMax(100, window()->width() - 30));
        description_sections_detail::addNameShadow(name, 3, t.shadowColor);
        // An invisible button inside the label takes the clicks. It is made far larger than the
        // label, and since a child is cut to its parent's area it covers exactly the name without
        // having to follow its size.
        auto* copy = new QPushButton(name);
        copy->setFlat(true);
        copy->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        // The handler captures its own copy of the name, so it does not need the record when the
        // click comes.
        QString text = a.getName();
        connect(copy, &QPushButton::clicked, copy, [text] {
            TitlePageServices::instance().copyToClipboard(text);
            TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::copiedToClipboard);
        });
        copy->setObjectName(QStringLiteral("copyName"));
        copy->resize(2000, 200);
        outer->addWidget(name);
        outer->addSpacing(20);
        auto* scores = new QHBoxLayout;
        scores->addStretch(1);
        scores->addWidget(new RatingScoreCard(a.rating, false, this));
        scores->addSpacing(10);
        scores->addWidget(new PopularityScoreCard(a.memberCount, this));
        outer->addLayout(scores);
        outer->addSpacing(30);
        auto* row = new QHBoxLayout;
        row->addWidget(new DescriptionAnimePoster(anime_, dial_, false, this), 0, Qt::AlignTop);
        auto* col = new QVBoxLayout;
        col->setContentsMargins(20, 0, 0, 0);
        col->addWidget(withIcon(new InfoBox(QStringLiteral("Статус"), DescriptionTexts::statusValue(a), 17, 100),
                                InfoBox::statusIcon()));
        col->addStretch(1);
        col->addWidget(withIcon(new InfoBox(QStringLiteral("Эпизоды"), a.episodesString(), std::nullopt, 100),
                                InfoBox::episodesIcon()));
        col->addStretch(1);
        auto* year = withIcon(new InfoBox(DescriptionTexts::smallYearLabel(a), DescriptionTexts::smallYearValue(a),
                                          std::nullopt, 100),
                              InfoBox::yearIcon());
        year->setObjectName(QStringLiteral("yearBox"));
        // Only a dated title opens the seasons list. A date in August 2021 leads to
        // /seasons?year=2021&quarter=3, counted in local time like the year shown in the box.
        if (a.date) {
            const QDate d = a.date->toLocalTime().date();
            QPointer<InfoBox> self = year;
            year->setOnTap([self, d] {
                if (!self)
                    return;
                pauseTitlePlayer(self, false);
                QString route = QStringLiteral("/seasons?year=%1&quarter=%2")
                                    .arg(d.year())
                                    .arg(DescriptionTexts::quarterOf(d.month()));
                spawn(GlobalNavigator::instance().pushNamed(route));
            });
        }
        col->addWidget(year);
        auto* colHost = new QWidget(this);
        // The boxes were created without a parent; setLayout() makes them children of this host.
        colHost->setLayout(col);
        // As tall as the poster picture: three boxes of 100 leave 40, which the two stretches
        // share as gaps of 20.
        colHost->setFixedHeight(340);
        row->addWidget(colHost, 1);
        outer->addLayout(row);
        Q_UNUSED(t);
        return;
    }
    auto* row = new QHBoxLayout;
    // The dial is handed over only on small windows, so here a tap on the status card opens
    // nothing. On large windows the poster leaves the status card out altogether.
    row->addWidget(new DescriptionAnimePoster(anime_, nullptr, sizeClass_ == 2, this), 0, Qt::AlignTop);
    row->addSpacing(40);
    auto* col = new QVBoxLayout;
    col->addStretch(1);
    auto* name = plainLabel(a.getName(), 40, 700, this, QStringLiteral("Nunito"));
    name->setObjectName(QStringLiteral("titleName"));
    name->setWordWrap(true);
    name->setMaximumWidth(550);
    // The measuring width has to equal the label's maximum width set just above, or the line count
    // would be judged for another wrapping.
    fitLines(name, 40, 12, 2, 550);
    QColor nameShadow = t.shadowColor;
    // The larger name gets a weaker shadow: 40 percent of the theme colour's own alpha, so a
    // colour that is already translucent stays in proportion.
    nameShadow.setAlphaF(nameShadow.alphaF() * 0.4);
    description_sections_detail::addNameShadow(name, 2, nameShadow);
    col->addWidget(name);
    col->addSpacing(20);
    auto* scores = new QHBoxLayout;
    scores->addWidget(new RatingScoreCard(a.rating, false, this));
    scores->addSpacing(20);
    scores->addWidget(new PopularityScoreCard(a.memberCount, this));
    scores->addStretch(1);
    col->addLayout(scores);
    col->addSpacing(40);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(20);
    boxes->addWidget(withIcon(new InfoBox(QStringLiteral("Статус"), DescriptionTexts::statusValue(a), 17, 110, 110),
                              InfoBox::statusIcon()));
    boxes->addWidget(withIcon(new InfoBox(QStringLiteral("Эпизоды"), a.episodesString(), std::nullopt, 110, 110),
                              InfoBox::episodesIcon()));
    auto* year = withIcon(new InfoBox(QStringLiteral("Год"), DescriptionTexts::largeYearValue(a), std::nullopt, 110, 110),
                          InfoBox::yearIcon());
    year->setObjectName(QStringLiteral("yearBox"));
    boxes->addWidget(year);
    boxes->addStretch(1);
    col->addLayout(boxes);
    auto* colHost = new QWidget(this);
    colHost->setLayout(col);
    // The column is as tall as the poster picture and opens with a stretch, so the fact boxes end
    // at the poster's lower edge and free room gathers above the name.
    colHost->setFixedHeight(340);
    row->addWidget(colHost, 1);
    outer->addLayout(row);
}

// ---- poster -------------------------------------------------------------------------------------

namespace description_sections_detail {

class StatusPosterCard : public QWidget {
public:
    StatusPosterCard(AnimePtr anime, QPointer<StatusDialFlag> dial, QWidget* parent)
        : QWidget(parent), anime_(std::move(anime)), dial_(std::move(dial))
    {
        setObjectName(QStringLiteral("statusPosterCard"));
        setFixedHeight(34);
    }
    // Gives the state in capitals and, for a completed title, a star with the user's rating, for
    // instance "★ 8". A missing rating counts as 0, and without a state the text is empty.
    QString text() const
    {
        if (!anime_->userState)
            return {};
        QString s = stateString(*anime_->userState).toUpper();
        if (*anime_->userState == UserAnimeState::completed)
            s += QStringLiteral(" ★ ") + QString::number(anime_->userRating.value_or(0));
        return s;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The record is shared and read at each paint, so a changed state shows on the next
        // repaint. Without a state nothing is drawn.
        if (!anime_->userState)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(stateColor(*anime_->userState));
        p.drawRoundedRect(rect(), 6, 6);
        AnimeStateLabel::paintContent(&p, QRectF(rect()), *anime_->userState, anime_->userRating, 16);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // The flag belongs to someone else and may be null or already gone, hence the guarded
        // pointer. The release is handled here and does not travel on to the poster, so tapping
        // the card does not open the picture viewer too.
        if (dial_)
            dial_->setValue(true);
    }

private:
    AnimePtr anime_;
    QPointer<StatusDialFlag> dial_;
};

} // namespace description_sections_detail

// Takes the first link that is present and not empty, in the order of the list. When none is, the
// result is empty text.
QString DescriptionAnimePoster::viewerLink(const Anime& a)
{
    for (const std::optional<QString>& link : {a.imageWorldArt, a.malImage, a.fullImageLink})
        if (link && !link->isEmpty())
            return *link;
    return {};
}

void DescriptionAnimePoster::openViewer()
{
    openFullScreenViewer(new ImageFullScreen(viewerLink(*anime_), QString::number(anime_->animeId)));
}

void DescriptionAnimePoster::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the picture's own rectangle counts as a hit. The widget is one pixel wider and taller
    // than the picture, and that strip belongs to the badge.
    if (event->button() == Qt::LeftButton && QRect(0, 1, 250, 340).contains(event->position().toPoint()))
        openViewer();
}

DescriptionAnimePoster::DescriptionAnimePoster(AnimePtr anime, StatusDialFlag* dial, bool largeWindow, QWidget* parent)
    : QWidget(parent), anime_(anime)
{
    setCursor(Qt::PointingHandCursor);
    // One pixel more than the picture in both directions, so the badge can overhang the corner: it
    // starts at 250 - 55 + 1 = 196, ends at 251, and sits one pixel above the picture.
    setFixedSize(251, 341);
    auto* poster = new AnimePoster(anime, QString(), 3, this);
    poster->setGeometry(0, 1, 250, 340);
    auto* badge = new KindBadge(anime->kind.kindId, 55, false, this);
    badge->setGeometry(250 - 55 + 1, 0, 55, 55);
    // Whether there is a card is decided once, at construction. Its top is 341 - 8 - 34 = 299,
    // which leaves 8 free below it and 8 at either side of the picture.
    if (anime->userState && !largeWindow) {
        statusCard_ = new StatusPosterCard(anime, dial, this);
        statusCard_->setGeometry(8, 341 - 8 - 34, 250 - 16, 34);
    }
}

// ---- genres -------------------------------------------------------------------------------------

GenresRow::GenresRow(QList<Genre> genres, QWidget* parent) : QWidget(parent)
{
    // Without genres the heading is dropped too, and just the 45 of bottom margin remains as a gap
    // before the next section.
    if (genres.isEmpty()) {
        setFixedHeight(45);
        return;
    }
    // Read once: this section has no rebuild of its own, so margins and tag sizes keep the class
    // they were created with.
    const bool small = sizeClassOf(parent ? parent : this) == 0;
    const int x = small ? 15 : 20;
    auto* col = new QVBoxLayout(this);
    // `x` is used for the side margins, the tag gaps and the space under the heading, and doubled
    // for the top margin: 30 on small windows, 40 on others.
    col->setContentsMargins(x, 2 * x, x, 45);
    col->addWidget(plainLabel(QStringLiteral("Жанры:"), small ? 20 : 22, 600, this));
    col->addSpacing(x);
    auto* flowHost = new WrapRun(x, this);
    for (const Genre& g : genres) {
        auto* tag = new GenreTag(g.russName, small, flowHost);
        tag->setObjectName(QStringLiteral("genreTag"));
        // A copy for the handler, which runs long after the loop's reference has ended.
        Genre genre = g;
        QPointer<QPushButton> self = tag;
        // Each click makes a new filter that holds just this genre, so the list page can change it
        // without touching another tag's filter.
        connect(tag, &QPushButton::clicked, tag, [self, genre] {
            pauseTitlePlayer(self, true);
            auto filter = std::make_shared<AnimeListFilter>();
            filter->genres = {genre};
            pushTeleported(QStringLiteral("По жанру"), filter, true);
        });
    }
    col->addWidget(flowHost);
}

GenreTag::GenreTag(const QString& label, bool smallWindow, QWidget* parent) : QPushButton(label, parent), small_(smallWindow)
{
    setCursor(Qt::PointingHandCursor);
    // Hover tracking brings the repaints that the tint needs, and Tab focus makes the tag
    // reachable by keyboard; paintEvent() tints a focused tag like a hovered one.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFont(labelFont());
}

QFont GenreTag::labelFont() const
{
    return MyTheme::current().bodyTextStyle.withSize(small_ ? 16 : 18).withWeight(500).font();
}

// Used for both the size hint and the text rectangle in paintEvent(); the two must agree or the
// label would no longer fit its card.
QMargins GenreTag::insets() const
{
    return small_ ? QMargins(10, 6, 10, 6) : QMargins(14, 8, 14, 8);
}

QSize GenreTag::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    const QMargins m = insets();
    // Room for the card's shadow below.
    return {int(std::ceil(fm.horizontalAdvance(text()))) + m.left() + m.right(),
            int(std::ceil(fm.height())) + m.top() + m.bottom() + kElevation};
}

void GenreTag::paintEvent(QPaintEvent*)
{
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // sizeHint() added kElevation to the height; taking it off again leaves a strip under the card
    // for the shadow, which is the same shape moved down by 1.5.
    const QRectF card = QRectF(rect()).adjusted(0, 0, 0, -kElevation);
    // Never more than half the card's height, so a low tag ends in half circles.
    const qreal radius = std::min(kRadius, card.height() / 2);
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, 1.5), radius, radius);
    p.fillPath(shadow, QColor(0, 0, 0, 50));
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    p.fillPath(path, t.tagColor);
    if (isDown() || underMouse() || hasFocus())
        p.fillPath(path, KitColors::withOpacity(t.foregroundColor, isDown() ? 0.14 : 0.06));
    p.setFont(labelFont());
    p.setPen(t.bodyTextStyle.color);
    p.drawText(card.marginsRemoved(QMarginsF(insets())), Qt::AlignCenter, text());
}

QList<QPushButton*> GenresRow::tags() const
{
    // Found by object name, and the search goes through all levels, because the tags are children
    // of the wrapping run and not of this widget.
    return findChildren<QPushButton*>(QStringLiteral("genreTag"));
}

// ---- text ---------------------------------------------------------------------------------------

DescriptionText::DescriptionText(QWidget* parent) : QWidget(parent)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("descriptionText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setOpenExternalLinks(false);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont f = text_->font();
    f.setPixelSize(18);
    text_->setFont(f);
    col->addWidget(text_);
    more_ = new MoreRow(this);
    more_->setObjectName(QStringLiteral("moreButton"));
    // The label is not touched here. It opens in refresh(), once the provider reports the text as
    // shown.
    connect(more_, &QPushButton::clicked, this, [this] {
        if (auto h = holder())
            h->showDescriptionText();
    });
    col->addWidget(more_);
}

std::shared_ptr<AnimeProvider> DescriptionText::holder() const
{
    return holderOf(this);
}

void DescriptionText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The provider is looked up on showing because the constructor may run before the widget has
    // its place in the page. The flag is set only when one was found, so a failed lookup is tried
    // again at the next show and a successful one is not connected twice.
    if (!connected_) {
        if (auto h = holder()) {
            connected_ = true;
            connect(h.get(), &ChangeNotifier::changed, this, &DescriptionText::refresh);
        }
    }
    refresh();
}

void DescriptionText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Another width wraps the text differently, so whether it needs folding has to be decided
    // again.
    refresh();
}

// Lays the text out separately from the label, so the count covers the full text even while the
// label is cut to four lines. Each createLine() takes as much as fits the width until the text is
// used up.
int DescriptionText::lineCount(int width) const
{
    QString text = text_->text();
    // QTextLayout breaks lines at the line separator and not at a newline character; without the
    // exchange the paragraphs would run together and too few lines be counted.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, text_->font());
    layout.beginLayout();
    int lines = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax(1, width));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// The single place that brings label, fold and button in line with the provider; it runs on show,
// on resize and on each change, and gives the same result when nothing has changed.
void DescriptionText::refresh()
{
    auto h = holder();
    QString text;
    // Starting from true means that without a provider the text counts as open and no button
    // appears.
    bool shown = true;
    if (h) {
        const Anime& a = *h->anime;
        // An empty description is treated like a missing one, and the English text takes its
        // place.
        text = a.description && !a.description->isEmpty() ? *a.description : a.engDescription.value_or(QString());
        shown = h->isDescriptionTextShown;
    }
    // Setting the same text again would drop a selection the user has made, so it is done only on
    // a real change.
    if (text_->text() != text)
        text_->setText(text);
    const int lines = lineCount(width());
    const bool collapse = DescriptionTexts::collapsesDescription(lines, shown, sizeClassOf(this) == 0);
    const QFontMetrics fm(text_->font());
    // Folding is just a height limit of four lines plus 2 pixels; the label keeps the full text.
    // The limit must be lifted again when the text opens or the window grows.
    if (collapse)
        text_->setMaximumHeight(fm.lineSpacing() * 4 + 2);
    else
        text_->setMaximumHeight(QWIDGETSIZE_MAX);
    more_->setVisible(collapse);
    // The parent layout is asked for new geometry only when the fold flips. As this also runs from
    // resizeEvent(), asking each time would cause needless layout passes.
    if (collapse != collapsed_) {
        collapsed_ = collapse;
        updateGeometry();
    }
}

QSize DescriptionText::sizeHint() const
{
    return QWidget::sizeHint();
}

DescriptionTextSection::DescriptionTextSection(AnimePtr anime, QWidget* parent) : QWidget(parent), anime_(std::move(anime))
{
    rebuild();
}

void DescriptionTextSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (sizeClassOf(this) != sizeClass_)
        rebuild();
}

void DescriptionTextSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Built before it was placed under the page: the page's parts are reachable now.
    if (waitsForPage_)
        rebuild();
}

void DescriptionTextSection::rebuild()
{
    sizeClass_ = sizeClassOf(this);
    clearLayout(this);
    const bool small = sizeClass_ == 0;
    const Anime& a = *anime_;
    auto* col = new QVBoxLayout(this);
    if (small)
        col->setContentsMargins(15, 30, 15, 40);
    else
        col->setContentsMargins(20, 40, 20, 40);
    // Administrators get the franchise graph button.
    const Authorized::Session session = Authorized::session();
    // Cleared before the lookup, so a rebuild that finds the page, or a session without
    // administrator rights, ends the waiting.
    waitsForPage_ = false;
    if (session.signedIn() && session.user->isAdmin) {
        auto* scope = TitlePageScope::maybeOf(parentWidget() ? parentWidget() : this);
        waitsForPage_ = scope == nullptr;
        if (scope) {
            if (QWidget* b = TitlePageHosts::instance().franchiseGraphButton(scope->context())) {
                b->setObjectName(QStringLiteral("franchiseGraphButton"));
                col->addWidget(b);
            }
        }
    }
    const QString studioName = a.studio && a.studio->name ? *a.studio->name : QString();
    // Builds a caption with its value below and returns both the host, for placing, and the value
    // label, for later use. The underline marks a value that reacts to a tap; the tap itself is
    // added by the caller.
    auto infoColumn = [&](const QString& label, const QString& value, bool tappable) {
        auto* host = new QWidget(this);
        auto* c = new QVBoxLayout(host);
        c->setContentsMargins(0, 0, 0, 20);
        auto* l = plainLabel(label, small ? 16 : 18, 400, host);
        l->setWordWrap(true);
        c->addWidget(l);
        c->addSpacing(small ? 6 : 12);
        auto* v = plainLabel(value, 18, 400, host);
        v->setWordWrap(true);
        if (tappable) {
            QFont f = v->font();
            f.setUnderline(true);
            v->setFont(f);
        }
        c->addWidget(v);
        return std::pair<QWidget*, QLabel*>(host, v);
    };
    auto studio = infoColumn(QStringLiteral("Студия: "), studioName.isEmpty() ? QStringLiteral("--") : studioName,
                             !studioName.isEmpty());
    studio_ = studio.second;
    studio_->setObjectName(QStringLiteral("studioValue"));
    if (!studioName.isEmpty()) {
        // Created after the two labels and therefore lying above them; the oversized area is cut
        // to the host, so caption and value both react.
        auto* tap = new QPushButton(studio.first);
        tap->setObjectName(QStringLiteral("studioTap"));
        tap->setFlat(true);
        tap->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        tap->resize(2000, 200);
        QPointer<QPushButton> self = tap;
        // The studio is passed as a search text with `useFilter` false, unlike the genre tags,
        // which pass true. The name is copied into the handler.
        connect(tap, &QPushButton::clicked, tap, [self, studioName] {
            pauseTitlePlayer(self, true);
            auto filter = std::make_shared<AnimeListFilter>();
            filter->search = studioName;
            pushTeleported(studioName, filter, false);
        });
    }
    auto alt = infoColumn(QStringLiteral("Альтернативное название:"), a.name, false);
    if (small) {
        col->addWidget(studio.first);
        col->addWidget(alt.first);
    } else {
        auto* row = new QHBoxLayout;
        // With a source manga the row is split in equal halves, and the stretch pushes the names
        // down to the manga card's level. On small windows the manga is not placed by this
        // section.
        if (a.sourceManga) {
            auto* left = new QVBoxLayout;
            left->addStretch(1);
            left->addWidget(studio.first);
            left->addWidget(alt.first);
            row->addLayout(left, 1);
            row->addWidget(new DescriptionMangaSection(anime_, this), 1);
        } else {
            // An unknown studio gets no half of its own here, and the alternative name takes the
            // full row. The unused host stays a hidden child outside the layout until
            // clearLayout() sweeps it up at the next rebuild.
            if (!studioName.isEmpty())
                row->addWidget(studio.first, 1);
            else
                studio.first->hide();
            row->addWidget(alt.first, 1);
        }
        col->addLayout(row);
    }
    col->addSpacing(20);
    col->addWidget(new DescriptionText(this));
}

// ---- manga --------------------------------------------------------------------------------------

DescriptionMangaSection::DescriptionMangaSection(AnimePtr anime, QWidget* parent) : QWidget(parent), anime_(std::move(anime))
{
    // Without a source manga the section takes no height, so it can be put in a list of sections
    // without a test beforehand.
    if (!anime_->sourceManga) {
        setFixedHeight(0);
        return;
    }
    const SourceManga& m = *anime_->sourceManga;
    auto* col = new QVBoxLayout(this);
    const int sc = sizeClassOf(parent ? parent : this);
    // Large windows get the narrowest sides (8) and no top margin; small ones 15 and medium ones
    // 20 at the sides, both with 45 above.
    col->setContentsMargins(sc == 2 ? 8 : sc == 0 ? 15 : 20, sc == 2 ? 0 : 45, sc == 2 ? 8 : sc == 0 ? 15 : 20, 0);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new AppIcon(AppIcons::mangaLogo(), sc == 0 ? 26 : 28, std::nullopt, {}, this));
    header->addWidget(plainLabel(QStringLiteral("Манга:"), 20, 600, this), 1);
    col->addLayout(header);
    col->addSpacing(sc == 0 ? 15 : 20);
    auto* card = new MangaCard(m, this);
    card->setObjectName(QStringLiteral("mangaCard"));
    connect(card, &QPushButton::clicked, this, &DescriptionMangaSection::tapCard);
    // This policy is what makes Qt emit customContextMenuRequested, which stands for the long
    // press here and copies instead of opening.
    card->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(card, &QWidget::customContextMenuRequested, this, &DescriptionMangaSection::longPressCard);
    col->addWidget(card);
}

// A missing provider counts as enabled. While the application is on review a tap does nothing, but
// copying through longPressCard() does not ask and still works.
bool DescriptionMangaSection::cardEnabled() const
{
    AppOnReviewStatusProvider* review = providers().appOnReviewStatusRiverpod();
    return !(review && review->isOnReview());
}

void DescriptionMangaSection::tapCard()
{
    if (anime_->sourceManga && cardEnabled())
        anime_->sourceManga->openManga();
}

void DescriptionMangaSection::longPressCard()
{
    if (anime_->sourceManga)
        anime_->sourceManga->copyToClipboard();
}

// ---- screenshots --------------------------------------------------------------------------------

Screenshots::Screenshots(QList<Screenshot> screenshots, QWidget* parent)
    : QWidget(parent), screenshots_(screenshots)
{
    setObjectName(QStringLiteral("screenshots"));
    // Returns before the controller and the scroll area exist, which is why scrollToCentre() and
    // scrollValue() test them first.
    if (screenshots.isEmpty()) {
        setFixedHeight(0);
        return;
    }
    const bool small = sizeClassOf(parent ? parent : this) == 0;
    auto* outer = new QHBoxLayout(this);
    if (small)
        outer->setContentsMargins(0, 20, 0, 30);
    else
        outer->setContentsMargins(20, 20, 20, 30);
    controller_ = new ScrollController(0.0, this);
    area_ = new SmoothScrollArea(controller_, Qt::Horizontal);
    area_->setObjectName(QStringLiteral("screenshotsRow"));
    const int inset = small ? kSmallInset : 0;
    // The height left between the card margins sets the width at 16 to 9: a card 180 high would be
    // 320 wide. Whole-number division drops any fraction.
    const int cardHeight = kRowHeight - kCardMarginTop - kCardMarginBottom;
    const int cardWidth = cardHeight * 16 / 9;
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(inset, kCardMarginTop, inset, kCardMarginBottom);
    row->setSpacing(kCardMarginRight);
    for (const Screenshot& s : screenshots) {
        auto* poster = new AnimePoster(nullptr, s.fUllPreview.isEmpty() ? s.fullOriginal : s.fUllPreview, 4, strip);
        poster->setObjectName(QStringLiteral("ss-%1").arg(cards_.size()));
        poster->setProperty("heroTag", s.fullOriginal);
        poster->setFixedSize(cardWidth, cardHeight);
        poster->setCursor(Qt::PointingHandCursor);
        // The number of cards so far is this card's index, which eventFilter() reads back. It has
        // to be taken before the card is appended below, or each tap would open the next picture.
        poster->setProperty("ssIndex", int(cards_.size()));
        poster->installEventFilter(this);
        cards_ << poster;
        row->addWidget(poster);
    }
    area_->setContent(strip);
    // Every pointer drags the row; the kit's overlay bar shows where it is.
    outer->addWidget(new DefaultScrollConfiguration(area_, true, this));
    // The row plus the outer layout's margins of 20 above and 30 below; these must change
    // together.
    setFixedHeight(kRowHeight + 20 + 30);
}

// Watches the posters for taps. A press is only noted and passed on, so the row can still begin a
// drag with it, while a card's release is consumed here whether or not it was a tap. The type test
// comes before the cast, which would be wrong for an object that is not a widget.
bool Screenshots::eventFilter(QObject* watched, QEvent* event)
{
    const bool card = watched->isWidgetType() && cards_.contains(static_cast<QWidget*>(watched));
    if (card && event->type() == QEvent::MouseButtonPress)
        pressAt_ = static_cast<QMouseEvent*>(event)->globalPosition();
    if (card && event->type() == QEvent::MouseButtonRelease) {
        // A release that ends a drag of the row is no tap.
        const auto* release = static_cast<QMouseEvent*>(event);
        // Screen positions are compared because the card itself moves while the row is dragged; in
        // its own coordinates the pointer would seem to stand still. Moving 3 across and 4 down
        // counts as 7.
        if (release->button() == Qt::LeftButton && (release->globalPosition() - pressAt_).manhattanLength() <= kTapSlop)
            openGallery(watched->property("ssIndex").toInt());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Passes the full-size links in the order of the cards, so one index means the same picture in
// both. The callback scrolls the row to a picture the viewer names; the guarded pointer covers a
// row that is gone by then.
FullScreenScreenshots* Screenshots::openGallery(int index)
{
    QStringList images;
    for (const Screenshot& s : screenshots_)
        images << s.fullOriginal;
    QPointer<Screenshots> self = this;
    auto* gallery = new FullScreenScreenshots(images, index, [self](int i) {
        if (self)
            self->scrollToCentre(i);
    });
    openFullScreenViewer(gallery);
    return gallery;
}

void Screenshots::scrollToCentre(int index)
{
    if (!area_ || !area_->position() || index < 0 || index >= cards_.size())
        return;
    QWidget* card = cards_[index];
    // Puts the card's middle in the middle of the view. A card at 600 that is 320 wide, in a view
    // of 400, gives 600 + 160 - 200 = 560. The first card would give -40 and is held at 0; the
    // last ones stop at the scroll end.
    const double target = std::clamp(card->x() + card->width() / 2.0 - area_->viewportExtent() / 2, 0.0,
                                      area_->position()->maxScrollExtent());
    controller_->animateTo(target, kSyncMs, &KitCurves::ease);
}

double Screenshots::scrollValue() const
{
    // Before a scroll view is attached the controller has no offset to read, so 0 is returned.
    return controller_ && controller_->hasClients() ? controller_->offset() : 0.0;
}

// ---- buttons ------------------------------------------------------------------------------------

DescriptionPlayButton::DescriptionPlayButton(TabController* tabs, QWidget* parent) : QWidget(parent), tabs_(tabs)
{
    setObjectName(QStringLiteral("descriptionPlayButton"));
    setCursor(Qt::PointingHandCursor);
}

std::shared_ptr<AnimeProvider> DescriptionPlayButton::holder() const
{
    return holderOf(this);
}

void DescriptionPlayButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Connects on the first show that finds a provider, and not again after that. A change only
    // needs a repaint, because caption and colours are read from the provider while painting.
    if (!connected_)
        if (auto h = holder()) {
            connected_ = true;
            connect(h.get(), &ChangeNotifier::changed, this, qOverload<>(&QWidget::update));
        }
}

QString DescriptionPlayButton::caption() const
{
    auto h = holder();
    if (!h)
        return QStringLiteral("СМОТРЕТЬ");
    return DescriptionTexts::playCaption(*h->anime, h->isLoading);
}

// True once the record is loaded and no new load is running. It decides the colours as well as
// whether a tap does something.
bool DescriptionPlayButton::isActive() const
{
    auto h = holder();
    return h && h->isLoaded && !h->isLoading;
}

void DescriptionPlayButton::tap()
{
    // The tap is tested here and not by its caller, so an inactive button can still receive clicks
    // without switching tabs.
    if (isActive() && tabs_)
        tabs_->animateTo(TitleTabs::kPlayerTab);
}

QSize DescriptionPlayButton::sizeHint() const
{
    // 58 for the frame plus 10 above and below, matching the rectangle in paintEvent(). Outside
    // small windows the hint is empty and nothing is painted.
    return sizeClassOf(this) == 0 ? QSize(300, 58 + 20) : QSize(0, 0);
}

void DescriptionPlayButton::paintEvent(QPaintEvent*)
{
    if (sizeClassOf(this) != 0)
        return;
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(15, 10, width() - 30, 58);
    QColor border = isActive() ? t.accentColor : t.buttonColor;
    if (isActive())
        border.setAlphaF(0.5);
    p.setPen(QPen(border, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 10, 10);
    QFont f(QStringLiteral("Rubik"));
    f.setWeight(QFont::ExtraBold);
    f.setPixelSize(18);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(f);
    p.setPen(t.foregroundColor);
    p.drawText(frame, Qt::AlignCenter, caption());
    // The play mark at the left edge.
    const qreal side = kPlayIconSize;
    AppIcons::paint(p, QRectF(frame.left() + 8, frame.center().y() - side / 2, side, side), AppIcons::playRounded(),
                    isActive() ? t.accentColor : KitColors::withOpacity(t.foregroundColor, 0.38));
}

void DescriptionPlayButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

CommentsButton::CommentsButton(AnimePtr anime, TabController* tabs, QWidget* parent) : QWidget(parent)
{
    // The entry takes no room except on small windows. The class is read once, so a later resize
    // does not bring the button back.
    if (sizeClassOf(parent ? parent : this) != 0) {
        setFixedHeight(0);
        return;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 0, 15, 0);
    // The handler may be called after the tab controller is gone, so it holds a guarded pointer.
    QPointer<TabController> t = tabs;
    auto* label = plainLabel(QStringLiteral("Обсуждение"), 17, 500, this);
    // The number is fixed when the button is built; it does not follow later comments.
    auto* value = plainLabel(QString::number(anime->commentsCount), 17, 500, this);
    value->setFixedWidth(80);
    value->setAlignment(Qt::AlignCenter);
    auto* b = new ProfileIconWidgetButton(new AppIcon(AppIcons::material(QStringLiteral("comment")), kIconSize),
                                          [t] {
                                              if (t)
                                                  t->animateTo(TitleTabs::kCommentsTab);
                                          },
                                          label, value, std::nullopt, this);
    b->setObjectName(QStringLiteral("commentsButton"));
    row->addWidget(b);
}

DescriptionFavoriteButton::DescriptionFavoriteButton(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The ring of a running change sits behind the icon.
    auto* host = new QWidget(this);
    host->setFixedSize(int(kBoxSize), int(kBoxSize));
    // The ring and then the button are created in the same host, so the button ends up on top and
    // still gets the clicks.
    progress_ = new KitCircularProgress(kProgressSize, host);
    progress_->move(int((kBoxSize - kProgressSize) / 2), int((kBoxSize - kProgressSize) / 2));
    progress_->hide();
    button_ = new KitIconButton(AppIcons::material(QStringLiteral("favorite-outline")), kIconSize, kBoxSize, {}, host);
    button_->setObjectName(QStringLiteral("favoriteButton"));
    row->addWidget(host);
    refresh();
}

std::shared_ptr<AnimeProvider> DescriptionFavoriteButton::holder() const
{
    return holderOf(this);
}

void DescriptionFavoriteButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // One connection for the widget's lifetime, made as soon as a provider can be found; refresh()
    // then runs on each change and also after each show.
    if (!connected_)
        if (auto h = holder()) {
            connected_ = true;
            connect(h.get(), &ChangeNotifier::changed, this, &DescriptionFavoriteButton::refresh);
        }
    refresh();
}

void DescriptionFavoriteButton::refresh()
{
    auto h = holder();
    const bool signedIn = Authorized::session().signedIn();
    // The heart counts as set only for a signed-in user with a loaded record; during loading it
    // shows the outline.
    const bool favourite = signedIn && h && !h->isLoading && h->anime->isFavorite;
    const MyTheme& t = MyTheme::current();
    button_->setIcon(favourite ? AppIcons::heart() : AppIcons::material(QStringLiteral("favorite-outline")));
    if (!signedIn)
        button_->setColor(KitColors::withOpacity(t.foregroundColor, 0.3));
    else
        button_->setColor(favourite ? std::optional<QColor>(t.accentColor) : std::nullopt);
    button_->setProperty("favorite", favourite);
    // A signed-out user keeps a working button, so that tap() can explain why nothing is saved.
    // For others it has no handler while the record loads or a change is running.
    const bool enabled = !signedIn || (h && !h->isLoading && !h->isFavoriteChanging);
    QPointer<DescriptionFavoriteButton> self = this;
    button_->setOnPressed(enabled ? std::function<void()>([self] {
        if (self)
            self->tap();
    })
                                  : std::function<void()>());
    progress_->setVisible(signedIn && h && h->isFavoriteChanging);
}

void DescriptionFavoriteButton::tap()
{
    if (!Authorized::session().signedIn()) {
        TitlePageServices::instance().showSnackBar(TitlePageServices::SnackBar::onlyForAuthorized);
        return;
    }
    auto h = holder();
    // Tested again at the moment of the tap, because the provider may have begun a load or a
    // change since the last refresh(). This keeps a second toggle from starting while one is
    // running.
    if (!h || h->isLoading || h->isFavoriteChanging)
        return;
    spawn(h->toggleFavorite());
}

DescriptionShareButton::DescriptionShareButton(QWidget* parent) : QWidget(parent)
{
    AppOnReviewStatusProvider* review = providers().appOnReviewStatusRiverpod();
    // While the application is on review the widget shrinks to nothing and no button is created.
    if (review && review->isOnReview()) {
        setFixedSize(0, 0);
        return;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    QPointer<DescriptionShareButton> self = this;
    button_ = new KitIconButton(AppIcons::material(QStringLiteral("share")), kIconSize, kBoxSize, [self] {
        if (!self)
            return;
        // The provider is looked up at the click and not in the constructor, when this widget may
        // not yet stand under the page. The button is passed along with the request.
        if (auto h = holderOf(self))
            h->shareAnime(self->button_);
    }, this);
    button_->setObjectName(QStringLiteral("shareButton"));
    row->addWidget(button_);
    // Needed for the signal connected next; a context menu request on the button then starts the
    // second kind of sharing, shareAnimeHold(), in place of the plain tap's.
    button_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button_, &QWidget::customContextMenuRequested, this, [this] {
        if (auto h = holderOf(this))
            h->shareAnimeHold(button_);
    });
}
