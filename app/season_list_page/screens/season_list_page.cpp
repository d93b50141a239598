/*
 * Builds the season screen around one filter holder: the app bar's switch, the bottom bar and the
 * drawer's picker read it, change it on a click and repaint when it signals a change. The pager
 * asks buildPage for a page, which takes that quarter's provider from the season list and wires it
 * to a list body. build() makes all of this under content_ and runs again when the catalogue's
 * years change. The pager starts with no pages; a queued step applies the filter first and then
 * sets the page count. The painting helpers at the top are shared by the three switches, so their
 * icons and chevrons match.
 */
#include "season_list_page/screens/season_list_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QtMath>

#include "anime_list_page/providers/genres_provider.h"
#include "anime_list_page/screens/anime_list_page.h"
#include "anime_list_page/widgets/filter_panel.h"
#include "anime_list_page/widgets/list_app_bar_surface.h"
#include "anime_list_page/widgets/search_field.h"
#include "anime_list_page/widgets/title_list_body.h"
#include "components/animation/kit_animation.h"
#include "components/app_back_button.h"
#include "components/app_dropdown.h"
#include "components/icons/app_icons.h"
#include "components/pager/pager_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "navigation/bottom_nav_bar.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "season_list_page/models/season_model.h"
#include "season_list_page/providers/season_filter_provider.h"
#include "season_list_page/providers/season_list_provider.h"
#include "season_list_page/providers/season_provider.h"
#include "season_list_page/providers/years_provider.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace season_list_page_detail {

const QString kWindowTitle = QStringLiteral("V E L M O R A - ANIME SEASONS");
constexpr int kSwitchLeft = 8;
// Opacity of a chevron that can't be used; the click handlers test the same canMove calls, so a
// dimmed chevron doesn't react.
constexpr double kDisabledOpacity = 0.25;

// Pull to refresh of one season page. A plain function, so the task keeps its own copy.
QCoro::Task<void> reloadSeason(std::weak_ptr<SeasonProvider> weak)
{
    // The locked pointer lives in the coroutine until the load ends, so the provider can't vanish
    // halfway. If it is already gone, the task ends without loading.
    if (auto season = weak.lock())
        co_await season->loadAnimeList();
}

QList<CustomDropdown::Item> yearItems(int first, int last)
{
    // Both ends are included: 2020 to 2022 gives three items. A first year after the last gives an
    // empty list.
    QList<CustomDropdown::Item> items;
    for (int year = first; year <= last; ++year)
        items.append({year, QString::number(year)});
    return items;
}

ThemeTextStyle nameStyle(qreal size)
{
    ThemeTextStyle style = MyTheme::current().titleTextStyle.withSize(size).withWeight(500);
    style.family = QStringLiteral("Rubik");
    style.color = MyTheme::current().bodyTextStyle.color;
    return style;
}

// The season's glyph in `rect`: a snowflake, a flower, a sun or a leaf.
void paintSeasonIcon(QPainter& p, const QRectF& rect, int quarter, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect.center();
    // A 24 px square gives r = 12 * 0.85 = 10.2 and a pen 1.7 wide; the lower bound of 1.5 keeps
    // smaller icons from getting hairlines. The shapes below are all measured in r from the
    // centre.
    const qreal r = std::min(rect.width(), rect.height()) / 2 * 0.85;
    QPen pen(color, std::max(1.5, r / 6), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (quarter) {
    case 1:
        // Each line runs through the centre, so three of them at 90, 150 and 210 degrees give the
        // six arms.
        for (int i = 0; i < 3; ++i) {
            const qreal a = qDegreesToRadians(90.0 + 60.0 * i);
            const QPointF d(std::cos(a) * r, std::sin(a) * r);
            p.drawLine(c - d, c + d);
        }
        break;
    case 2:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // A petal is drawn above the centre, from r to 0.3 r away, and turned by 72 degrees per
        // step. The inner save and restore undo the shift and turn, which would otherwise add up
        // from petal to petal.
        for (int i = 0; i < 5; ++i) {
            p.save();
            p.translate(c);
            p.rotate(72.0 * i);
            p.drawEllipse(QRectF(-r * 0.28, -r, r * 0.56, r * 0.7));
            p.restore();
        }
        p.setBrush(color.darker(140));
        p.drawEllipse(c, r * 0.25, r * 0.25);
        break;
    case 3:
        p.setBrush(color);
        p.drawEllipse(c, r * 0.45, r * 0.45);
        // Eight rays, 45 degrees apart, start at 0.7 r, which leaves a gap around the disc of 0.45
        // r.
        for (int i = 0; i < 8; ++i) {
            const qreal a = qDegreesToRadians(45.0 * i);
            const QPointF d(std::cos(a), std::sin(a));
            p.drawLine(c + d * r * 0.7, c + d * r);
        }
        break;
    // Quarter 4 and anything outside 1 … 3 end here. Two curves join the lower left tip to the
    // upper right one, and a short stem runs on from the lower left.
    default: {
        QPainterPath leaf;
        leaf.moveTo(c + QPointF(-r * 0.7, r * 0.7));
        leaf.quadTo(c + QPointF(-r * 0.8, -r * 0.8), c + QPointF(r * 0.8, -r * 0.8));
        leaf.quadTo(c + QPointF(r * 0.8, r * 0.8), c + QPointF(-r * 0.7, r * 0.7));
        p.setBrush(color);
        p.drawPath(leaf);
        p.drawLine(c + QPointF(-r * 0.7, r * 0.7), c + QPointF(-r, r));
        break;
    }
    }
    p.restore();
}

// A beach umbrella: the picker's label icon.
void paintUmbrella(QPainter& p, const QRectF& rect, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect.center();
    const qreal r = rect.width() / 2 * 0.85;
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(color);
    // drawPie counts in sixteenths of a degree from three o'clock, so this is the upper half of
    // the ellipse. Its flat edge lies at 0.2 r below the centre, where the pole begins.
    p.drawPie(QRectF(c.x() - r, c.y() - r * 0.8, 2 * r, 2 * r), 0, 180 * 16);
    p.drawLine(c + QPointF(0, 0.2 * r), c + QPointF(0, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, r));
    p.restore();
}

// A season tile: the icon on the season's dark colour, raised, with the accent border as far as
// `border` (0 … 1) has come in.
void paintSeasonButton(QPainter& p, const QRectF& rect, int quarter, double border)
{
    const MyTheme& theme = MyTheme::current();
    const SeasonModel& season = Seasons::forQuarter(quarter);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor shadow = theme.shadowColor;
    shadow.setAlphaF(0.25);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    // Drawn first and shifted down by 2, so that a strip of it shows below the tile painted over
    // it.
    p.drawRoundedRect(rect.translated(0, 2), theme.borderRadius, theme.borderRadius);
    p.setBrush(season.secondColor);
    // At progress 0 the pen is switched off altogether; otherwise the progress is the border's
    // opacity.
    p.setPen(border > 0 ? QPen(KitColors::withOpacity(theme.accentColor, border), 2) : QPen(Qt::NoPen));
    // The 2 px pen reaches 1 px beyond the path, so the inset of 1 keeps the border inside `rect`.
    p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), theme.borderRadius, theme.borderRadius);
    // A 40 px tile gets a 24 px icon, centred.
    const qreal icon = rect.width() * 0.6;
    paintSeasonIcon(p, QRectF(rect.center().x() - icon / 2, rect.center().y() - icon / 2, icon, icon), quarter,
                    season.color);
    p.restore();
}

// A chevron pointing back (left) or forward, dimmed when disabled.
void paintChevron(QPainter& p, const QRectF& rect, bool forward, bool enabled)
{
    QColor color = MyTheme::current().bodyTextStyle.color;
    if (!enabled)
        color.setAlphaF(kDisabledOpacity);
    if (forward) {
        AppIcons::paint(p, rect, AppIcons::chevronRight(), color);
        return;
    }
    // The back chevron is the forward one mirrored.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The glyph is made for the target's pixel ratio, because it is mirrored as pixels and would
    // blur if scaled up afterwards.
    const QPixmap glyph = AppIcons::pixmap(AppIcons::chevronRight(), rect.width(), color, dpr);
    if (glyph.isNull())
        return;
    QPixmap mirrored = QPixmap::fromImage(glyph.toImage().mirrored(true, false));
    // The ratio decides the drawn size: 64 pixels at a ratio of 2 cover 32 units, at a ratio of 1
    // they would cover 64.
    mirrored.setDevicePixelRatio(dpr);
    p.drawPixmap(rect.topLeft(), mirrored);
}

} // namespace season_list_page_detail

using namespace season_list_page_detail;

// A null filter is replaced by a default one, so build() can count on having a filter to hand to
// the holder.
SeasonListPage::SeasonListPage(QString title, SeasonListFilterPtr initialFilter, QWidget* parent)
    : QWidget(parent)
    , title_(std::move(title))
    , filterValue_(initialFilter ? std::move(initialFilter) : std::make_shared<SeasonListFilter>())
{
    setWindowTitle(kWindowTitle);
    setObjectName(QStringLiteral("SeasonListPage"));
    // The layout has to exist before build(), which adds content_ through layout().
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    build();
    // New catalogue years: a new season list (the container makes it) and a new filter holder.
    connect(providers().yearsProvider(), &ChangeNotifier::changed, this, [this] {
        YearsProvider* years = providers().yearsProvider();
        if (filter_ && filter_->firstYear == years->startYear() && filter_->lastYear == years->endYear())
            return; // the same years: the pages stay
        QPointer<SeasonListPage> self(this);
        // Put off to the next turn of the event loop, so the content isn't deleted while the
        // years' signal is still being delivered. build() reads the years afresh at that point.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->build();
        });
    });
}

SeasonListPage::~SeasonListPage() = default;

SeasonListFilterPtr SeasonListPage::filterFor(const ScreenSpec& spec)
{
    // Starts from the default filter; the route's parameters are read into it when the route asks
    // for that, with the loaded genres passed along.
    auto filter = std::make_shared<SeasonListFilter>();
    if (spec.fillFilter)
        filter->fromUrlParameters(spec.parameters, providers().genresProvider()->genres());
    return filter;
}

void SeasonListPage::build()
{
    if (content_) {
        // The edited filter carries over to the new holder.
        if (filter_)
            filterValue_ = std::static_pointer_cast<SeasonListFilter>(filter_->filter);
        // The holder is a child of content_ and dies with it, which is why its filter is taken out
        // first. The bars and the pager go too, and their pointers are set again below.
        delete content_;
        content_ = nullptr;
    }
    YearsProvider* years = providers().yearsProvider();
    list_ = providers().seasonListProvider();
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    // Owned by content_, so a rebuild replaces the holder together with the widgets that use it.
    // Its first and last year are fixed here, which is why new years need a new holder.
    filter_ = new SeasonFilterProvider(filterValue_, list_, years->startYear(), years->endYear(), content_);

    auto* bar = new ListAppBarSurface([this] { layoutAppBar(); });
    appBar_ = bar;
    appBar_->setObjectName(QStringLiteral("seasonAnimeListAppBar"));
    backButton_ = new AppBackButton(appBar_);
    auto* title = new QLabel(appBar_);
    // Set before the text, so that a title holding markup characters is shown as written instead
    // of being read as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setText(title_);
    title->setFont(MyTheme::current().titleTextStyle.withSize(22).font());
    titleLabel_ = title;
    filterButton_ = new AnimeListFilterIcon(filter_, appBar_);
    search_ = new AnimeListSearchField(filter_, nullptr, appBar_);
    switch_ = new SeasonSwitch(filter_, appBar_);

    // No pages until the first apply: pages made before it would load with the last visit's filter.
    pager_ = new PagerView(filter_->controller, 0, [this](int page) { return buildPage(page); });
    // A season loads when it comes into view, with the filter in force then (genres edited in the
    // panel and not yet applied included); a neighbour made in advance would load with the old one.
    pager_->setBuildsNeighbours(false);
    drawerSwitch_ = new FilterSeasonSwitch(filter_);
    AnimeListEndDrawer::Options drawerOptions;
    // The drawer is the shared filter panel, here without sort buttons and with the season picker
    // on top.
    drawerOptions.sortButtons = false;
    drawerOptions.topSection = drawerSwitch_;
    auto* drawer = new AppEndDrawer(new AnimeListEndDrawer(filter_, drawerOptions));
    auto* shell = new BottomBarShell;
    bottomBar_ = new SeasonListBottomBar(filter_);
    shell->setContent(bottomBar_);
    // The pager serves as the backdrop of both the bottom shell and the app bar.
    shell->setBackdropSource(pager_);
    auto* scaffold = new ResponsiveScaffold(appBar_, pager_, drawer, shell);
    bar->setBackdrop(pager_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scaffold);
    // A new filter drops every page state: the shown pages are made again from the new ones.
    connect(list_, &ChangeNotifier::changed, pager_, &PagerView::rebuildPages);
    // Needs the pager, the bottom bar and the drawer's picker, so it comes after all of them are
    // made.
    layoutAppBar();

    // Guarded pointers to this build's own objects: if another build() replaces them before the
    // timer fires, the queued step does nothing instead of touching deleted ones.
    QPointer<SeasonFilterProvider> holder = filter_;
    QPointer<PagerView> pager = pager_;
    QTimer::singleShot(0, this, [holder, pager] {
        if (!holder || !pager)
            return;
        // The order matters: with the count still at 0 no page exists while the filter is applied.
        // Then the years 2024 to 2026, say, give (2026 - 2024 + 1) * 4 = 12 pages.
        holder->applyFilter();
        pager->setPageCount(pageCount(holder->firstYear, holder->lastYear));
    });
}

TitleListBody* SeasonListPage::seasonPage(int page) const
{
    // Null before the pager exists, for a page that isn't built, and for a page widget of another
    // type.
    return pager_ ? qobject_cast<TitleListBody*>(pager_->pageWidget(page)) : nullptr;
}

QWidget* SeasonListPage::buildPage(int page)
{
    // The list belongs to the container and may be gone before this screen; the guarded pointer is
    // then null and no page is made.
    if (!list_)
        return nullptr;
    const SeasonProviderPtr season = list_->getSeason(page);
    std::weak_ptr<SeasonProvider> weak = season;
    TitleListBody::Source source;
    // The page keeps its holder alive while it is shown (a new filter may drop it from the list).
    source.titles = [season]() -> const QList<AnimeProviderPtr>* { return &season->animes; };
    source.isLoading = [season] { return season->isLoading; };
    // A raw pointer into the provider, valid because the two functions above hold the provider for
    // as long as the source keeps them.
    source.scroll = season->scrollController();
    // Takes the weak pointer, so a refresh by itself doesn't keep a dropped season alive.
    source.refresh = [weak] { return reloadSeason(weak); };
    TitleListBody::Cards cards;
    cards.rowSwipe.showUnfollow = false;
    // The bar's height at this moment; layoutAppBar() passes later changes on to the pages already
    // built.
    cards.safeTop = appBar_->height();
    auto* body = new TitleListBody(std::move(source), std::move(cards));
    // With the body as receiver the connection ends when the page is deleted, even if the provider
    // lives on in the list.
    connect(season.get(), &ChangeNotifier::changed, body, &TitleListBody::refresh);
    return body;
}

void SeasonListPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutAppBar();
}

void SeasonListPage::layoutAppBar()
{
    // Null until build() has made the bar.
    if (!appBar_)
        return;
    const QWidget* win = window();
    // The window's width chooses between the small and the wide layout, while the bar's own width
    // places the items. Before the first layout either may be 0, so the page's width stands in,
    // and at least 1.
    const int windowWidth = win && win->width() > 0 ? win->width() : std::max(1, width());
    const bool small = SizeExtensions::isSm(windowWidth);
    const int barWidth = appBar_->width() > 0 ? appBar_->width() : std::max(1, width());
    const int barHeight = small ? kAppBarHeight : kMediumAppBarHeight;
    // The minimum is compared too: a bar that merely happens to have the right height isn't fixed
    // to it yet. When both match, the pages are left alone, so ordinary resizes stay cheap.
    if (appBar_->height() != barHeight || appBar_->minimumHeight() != barHeight) {
        appBar_->setFixedHeight(barHeight);
        for (int page : pager_->builtPages())
            if (TitleListBody* body = seasonPage(page))
                body->setSafeTop(barHeight);
    }
    // The visibility is set on the widget that contains the bottom bar, not on the bar alone. It
    // and the drawer's picker show in small windows, where the wide season switch isn't used.
    if (bottomBar_->parentWidget())
        bottomBar_->parentWidget()->setVisible(small);
    drawerSwitch_->setVisible(small);
    ListAppBarRows{backButton_, filterButton_, titleLabel_, switch_, search_, kSwitchLeft}.place(barWidth, small);
}

// ---- SeasonSwitch ----------------------------------------------------------------------------------

SeasonButtonBorders::SeasonButtonBorders(QWidget* owner, int quarter)
    : owner_(owner)
    , selected_(quarter)
{
    // Quarter q is kept at index q - 1. The initial quarter starts at 1.0 and the others at 0.0,
    // so the first paint shows the finished border without an animation.
    for (int q = 1; q <= int(borders_.size()); ++q) {
        // A reference to the array's slot, so the assignment below fills the array itself.
        KitAnimationController*& border = borders_[size_t(q - 1)];
        border = new KitAnimationController(kBorderMs, owner, q == quarter ? 1.0 : 0.0);
        QObject::connect(border, &KitAnimationController::valueChanged, owner, qOverload<>(&QWidget::update));
    }
}

void SeasonButtonBorders::select(int quarter)
{
    // The switches call this on every change of the holder, including changes of the year or
    // genres. Returning here leaves a running animation undisturbed.
    if (quarter == selected_)
        return;
    selected_ = quarter;
    // All four get a target, not just the old and the new one. Going from 1 to 2 and quickly on to
    // 3, the borders of both 1 and 2 head for 0.
    for (int q = 1; q <= int(borders_.size()); ++q)
        KitMotion::animateWhileVisible(borders_[size_t(q - 1)], owner_, q == quarter ? 1.0 : 0.0, kBorderMs,
                                       KitCurves::easeIn);
}

double SeasonButtonBorders::progress(int quarter) const
{
    // A quarter outside 1 … 4 gives 0.0; the range is tested before the index is formed, as 0
    // would wrap round to a huge one.
    return quarter >= 1 && quarter <= int(borders_.size()) ? borders_[size_t(quarter - 1)]->value() : 0.0;
}

SeasonSwitch::SeasonSwitch(SeasonFilterProvider* holder, QWidget* parent)
    : QWidget(parent)
    , holder_(holder)
    , borders_(this, holder->seasonFilter().quarter)
{
    setObjectName(QStringLiteral("seasonSwitch"));
    years_ = new CustomDropdown(yearItems(holder->firstYear, holder->lastYear), holder->seasonFilter().year,
                                [this](const QVariant& year) {
                                    // Goes through the holder's setYear, unlike the drawer's
                                    // picker, which writes the year into the filter itself.
                                    if (holder_)
                                        holder_->setYear(year.toInt());
                                },
                                kButton, kYearWidth, this);
    years_->setMenuMaxHeight(400);
    connect(holder, &ChangeNotifier::changed, this, &SeasonSwitch::refresh);
    // Also places the year list. The geometry comes from constants alone, so there is no
    // resizeEvent to repeat this.
    refresh();
}

QRect SeasonSwitch::backRect() const
{
    // Centred in the 40 px row: (40 - 32) / 2 = 4 px from the top.
    return {0, (kButton - kChevron) / 2, kChevron, kChevron};
}

QRect SeasonSwitch::buttonRect(int quarter) const
{
    // The left edges lie at 40, 88, 136 and 184: the chevron and a gap, then steps of 48.
    return {kChevron + kButtonGap + (quarter - 1) * (kButton + kButtonGap), 0, kButton, kButton};
}

QRect SeasonSwitch::boxRect() const
{
    // QRect::right() is the last pixel inside, so 1 is added to get the edge: 223 + 1 + 12 = 236.
    // The box is 12 + 64 + 112 + 4 = 192 wide.
    const int left = buttonRect(4).right() + 1 + kBoxGap;
    return {left, 0, kBoxGap + kNameSlot + kYearWidth + 4, kButton};
}

QRect SeasonSwitch::forwardRect() const
{
    // Follows from the box: 427 + 1 + 8 = 436. A changed width constant moves this chevron and the
    // size hint along.
    return {boxRect().right() + 1 + kButtonGap, (kButton - kChevron) / 2, kChevron, kChevron};
}

QSize SeasonSwitch::sizeHint() const
{
    // With the present constants 467 + 1 = 468 wide.
    return {forwardRect().right() + 1, kButton};
}

void SeasonSwitch::refresh()
{
    if (!holder_)
        return;
    const QRect box = boxRect();
    // The list starts at 236 + 12 + 64 = 312 and ends 4 px before the box's right edge. The 1 px
    // left free above and below keeps it off the painted outline.
    years_->setGeometry(box.left() + kBoxGap + kNameSlot, box.top() + 1, kYearWidth, kButton - 2);
    years_->setValue(holder_->seasonFilter().year);
    // Starts the border animation when the quarter has changed; the update() below covers the
    // name, the chevrons and the rest.
    borders_.select(holder_->seasonFilter().quarter);
    update();
}

void SeasonSwitch::paintEvent(QPaintEvent*)
{
    if (!holder_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    paintChevron(p, backRect(), false, holder_->canMoveBackward());
    for (int q = 1; q <= 4; ++q)
        paintSeasonButton(p, buttonRect(q), q, borders_.progress(q));
    // Half a pixel inwards puts the 1 px pen on the middle of the pixels, so the line is sharp and
    // stays inside the box.
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme.outlineColor, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, theme.borderRadius, theme.borderRadius);
    const ThemeTextStyle style = nameStyle(20);
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(QRectF(box.left() + kBoxGap, box.top(), kNameSlot, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               holder_->currentSeason().name + QLatin1Char(' '));
    paintChevron(p, forwardRect(), true, holder_->canMoveForward());
}

void SeasonSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !holder_)
        return;
    const QPoint at = event->position().toPoint();
    // A chevron acts when the button is released over it and a move that way is possible.
    if (backRect().contains(at) && holder_->canMoveBackward()) {
        holder_->moveSeason(-1);
        return;
    }
    if (forwardRect().contains(at) && holder_->canMoveForward()) {
        holder_->moveSeason(1);
        return;
    }
    // A click on the current quarter does nothing. The tiles don't overlap, so at most one of them
    // matches and the loop needs no early end.
    for (int q = 1; q <= 4; ++q)
        if (buttonRect(q).contains(at) && q != holder_->seasonFilter().quarter)
            holder_->setQuarter(q);
}

// ---- SeasonListBottomBar ---------------------------------------------------------------------------

SeasonListBottomBar::SeasonListBottomBar(SeasonFilterProvider* holder, QWidget* parent)
    : QWidget(parent)
    , holder_(holder)
{
    setObjectName(QStringLiteral("seasonListBottomBar"));
    // There are no child widgets to update here, so a repaint is enough; the paint code reads the
    // holder directly.
    connect(holder, &ChangeNotifier::changed, this, qOverload<>(&QWidget::update));
}

QString SeasonListBottomBar::labelText() const
{
    if (!holder_)
        return {};
    // Before a filter has been applied, or with one of another type, the cast gives null and the
    // edited year is shown. With 2024 applied and 2020 picked in the drawer, the label stays at
    // 2024 until the filter is applied.
    const auto* applied = dynamic_cast<const SeasonListFilter*>(holder_->appliedFilter.get());
    const int year = applied ? applied->year : holder_->seasonFilter().year;
    return holder_->currentSeason().name.toUpper() + QLatin1Char(' ') + QString::number(year);
}

QRect SeasonListBottomBar::backRect() const
{
    return {0, (height() - kArrow) / 2, kArrow, kArrow};
}

QRect SeasonListBottomBar::forwardRect() const
{
    return {width() - kArrow, (height() - kArrow) / 2, kArrow, kArrow};
}

QSize SeasonListBottomBar::sizeHint() const
{
    // 2 * 40 + 30 + 120 = 230 wide; extra width goes between the arrows and the centred middle
    // part.
    return {2 * kArrow + kIconSlot + kLabelWidth, BottomBarShell::kHeight};
}

void SeasonListBottomBar::paintEvent(QPaintEvent*)
{
    if (!holder_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 4 makes the glyph 32 px, as in the app bar, while a click counts on the whole
    // 40 px square.
    paintChevron(p, QRectF(backRect()).adjusted(4, 4, -4, -4), false, holder_->canMoveBackward());
    paintChevron(p, QRectF(forwardRect()).adjusted(4, 4, -4, -4), true, holder_->canMoveForward());
    const int middle = kIconSlot + kLabelWidth;
    // Icon slot and label are centred as one block of 150: in a bar 360 wide it starts at 105.
    const qreal left = (width() - middle) / 2.0;
    const SeasonModel& season = holder_->currentSeason();
    // A 24 px icon with 3 px on either side in its 30 px slot.
    paintSeasonIcon(p, QRectF(left + 3, height() / 2.0 - 12, 24, 24), season.quarter, season.color);
    const ThemeTextStyle style = nameStyle(18);
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(QRectF(left + kIconSlot, 0, kLabelWidth, height()), Qt::AlignCenter, labelText());
}

void SeasonListBottomBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !holder_)
        return;
    const QPoint at = event->position().toPoint();
    // Both arrows use the tests that dim them in paintEvent, so the first and the last season
    // can't be passed.
    if (backRect().contains(at) && holder_->canMoveBackward())
        holder_->moveSeason(-1);
    else if (forwardRect().contains(at) && holder_->canMoveForward())
        holder_->moveSeason(1);
}

// ---- FilterSeasonSwitch ----------------------------------------------------------------------------

FilterSeasonSwitch::FilterSeasonSwitch(SeasonFilterProvider* holder, QWidget* parent)
    : QWidget(parent)
    , holder_(holder)
    , borders_(this, holder->seasonFilter().quarter)
{
    setObjectName(QStringLiteral("filterSeasonSwitch"));
    years_ = new CustomDropdown(yearItems(holder->firstYear, holder->lastYear), holder->seasonFilter().year,
                                [this](const QVariant& year) {
                                    if (!holder_)
                                        return;
                                    // Writes straight into the edited filter. That signals nothing
                                    // by itself, so notify() has to follow for this picker and the
                                    // other listeners to redraw.
                                    holder_->seasonFilter().year = year.toInt();
                                    holder_->notify();
                                },
                                kButton, 120, this);
    years_->setMenuMaxHeight(400);
    // The content is placed at fixed heights, so a layout must not squeeze the widget below its
    // 100 px.
    setMinimumHeight(sizeHint().height());
    connect(holder, &ChangeNotifier::changed, this, &FilterSeasonSwitch::refresh);
    refresh();
}

QSize FilterSeasonSwitch::sizeHint() const
{
    // The year row, the gap, the tiles and 8 px below them, where their shadow falls: 40 + 12 + 40
    // + 8 = 100.
    return {300, kButton + kRowGap + kButton + 8};
}

QRect FilterSeasonSwitch::buttonRect(int quarter) const
{
    // Spread over the width, the first at the left edge and the last at the right.
    const int usable = std::max(4 * kButton, width() - 16);
    // At a width of 300: usable 284, gap (284 - 160) / 3 = 41, so the tiles start at 8, 89, 170
    // and 251. The division rounds down, which leaves the last one 1 px short of the margin. Below
    // a width of 176 the gap is 0 and the tiles touch rather than overlap.
    const int gap = (usable - 4 * kButton) / 3;
    return {8 + (quarter - 1) * (kButton + gap), kButton + kRowGap, kButton, kButton};
}

void FilterSeasonSwitch::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The year list hangs on the right edge, so it has to be placed again for the new width.
    refresh();
}

void FilterSeasonSwitch::refresh()
{
    if (!holder_)
        return;
    // At a width of 300 the list starts at 172 and ends 8 px before the edge.
    years_->setGeometry(width() - 8 - 120, 0, 120, kButton);
    years_->setValue(holder_->seasonFilter().year);
    borders_.select(holder_->seasonFilter().quarter);
    update();
}

void FilterSeasonSwitch::paintEvent(QPaintEvent*)
{
    if (!holder_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    paintUmbrella(p, QRectF(8, 8, 24, 24), theme.foregroundColor);
    QFont label = theme.bodyTextStyle.withSize(18).font();
    p.setFont(label);
    p.setPen(theme.bodyTextStyle.color);
    p.drawText(QRectF(40, 0, 120, kButton), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Сезон"));
    const ThemeTextStyle style = nameStyle(20);
    p.setFont(style.font());
    p.setPen(style.color);
    // Measured from where refresh() put the year list, so the name ends 8 px before it at any
    // width.
    const qreal nameRight = years_->x() - 8;
    p.drawText(QRectF(nameRight - 120, 0, 120, kButton), Qt::AlignRight | Qt::AlignVCenter,
               holder_->currentSeason().name + QLatin1Char(' '));
    for (int q = 1; q <= 4; ++q)
        paintSeasonButton(p, buttonRect(q), q, borders_.progress(q));
}

void FilterSeasonSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !holder_)
        return;
    for (int q = 1; q <= 4; ++q) {
        if (!buttonRect(q).contains(event->position().toPoint()) || q == holder_->seasonFilter().quarter)
            continue;
        // The same direct write as for the year, followed by notify(), which brings refresh() and
        // with it the border animation.
        holder_->seasonFilter().quarter = q;
        holder_->notify();
        return;
    }
}

void registerSeasonScreens()
{
    // The widget handed to the builder is ignored: the page is made without a parent, so the
    // caller has to take it over.
    ScreenRegistry::setBuilder(RouteScreen::SeasonListPage, [](const ScreenSpec& spec, QWidget*) -> QWidget* {
        return new SeasonListPage(spec.title, SeasonListPage::filterFor(spec));
    });
}
