/*
 * Builds the tab that lists a title's dub studios and trailers and swaps that list for the player
 * once a studio or trailer is chosen. The change signals of the page's holders all lead to
 * refresh(), which picks the view, switches the stacked page and then rebuilds the header and
 * body. The list reads its rows from entries_ by position through bindRow(), so applyEntries() has
 * to follow a change in the length or order of entries_. An entry that comes or goes has a motion,
 * whose value passes through onPresence() to the row now showing that entry. Switches between list
 * and player are painted by an overlay from two still pictures, while the real page beneath has
 * already changed.
 */
#include "anime_description_page/widgets/dubs_tab.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "admin_page/providers/app_on_review_status_provider.h"
#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/description_layout.h"
#include "anime_description_page/widgets/title_tabs.h"
#include "components/animation/kit_animation.h"
#include "components/app_back_button.h"
#include "components/banners/banners.h"
#include "components/blur/backdrop_cache.h"
#include "components/blurred_sliver_app_bar.h"
#include "components/icons/app_icon.h"
#include "components/icons/app_icons.h"
#include "components/kit_circular_progress.h"
#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/smooth_scroll.h"
#include "components/widget_render.h"
#include "provider_container.h"
#include "utils/my_theme.h"
#include "user_profile_page/widgets/profile_image.h"

namespace dubs_tab_detail {

// Counts as off while there is no status provider.
bool reviewMode()
{
    AppOnReviewStatusProvider* review = providers().appOnReviewStatusRiverpod();
    return review && review->isOnReview();
}

// The format is fixed to plain text because QLabel otherwise guesses it, and a backend string that
// looks like markup would be rendered as such.
QLabel* plain(const QString& text, QWidget* parent, int size = 17)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(size);
    l->setFont(f);
    return l;
}

// Rises quickly and slows towards the end, so an arriving view settles gently.
double easeOutCubic(double t)
{
    return KitCurves::cubic(0.215, 0.61, 0.355, 1.0, t);
}

double easeInCubic(double t)
{
    return KitCurves::cubic(0.55, 0.055, 0.675, 0.19, t);
}

// At presence 1 the view stands in place at full size and opacity. At presence 0 it is invisible,
// shrunk to kStartScale and shifted by kSlideFraction of the height: downwards when the player
// opens (side 1), upwards when it closes (side -1).
DubsTabSwitch::Frame frameAt(double presence, double height, bool playerOpens)
{
    const double side = playerOpens ? 1.0 : -1.0;
    return {presence, side * DubsTabSwitch::kSlideFraction * height * (1.0 - presence),
            DubsTabSwitch::kStartScale + (1.0 - DubsTabSwitch::kStartScale) * presence};
}

} // namespace dubs_tab_detail

using namespace dubs_tab_detail;

namespace DubsTabSwitch {

// Progress is clamped before easing, so a value outside 0..1 gives the nearest end frame.
Frame incoming(double progress, double height, bool playerOpens)
{
    return frameAt(easeOutCubic(std::clamp(progress, 0.0, 1.0)), height, playerOpens);
}

// Runs presence backwards: progress 0.25 feeds 0.75 into the curve. The ease-in curve is steep
// near 1, so the old view fades quickly at first and is faint by the time the new one dominates.
Frame outgoing(double progress, double height, bool playerOpens)
{
    return frameAt(easeInCubic(1.0 - std::clamp(progress, 0.0, 1.0)), height, playerOpens);
}

} // namespace DubsTabSwitch

namespace dubs_tab_detail {

// Paints both views of a running switch from their pictures, over the tab.
class SwitchOverlay : public QWidget {
public:
    // Mouse events pass through to the page beneath, which stays usable while the pictures move
    // over it.
    explicit SwitchOverlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void start(QPixmap from, QPixmap to, bool playerOpens)
    {
        from_ = std::move(from);
        to_ = std::move(to);
        playerOpens_ = playerOpens;
        progress_ = 0;
        // The overlay is not placed by the tab's layout, so it takes the tab's full area itself
        // and is raised above the stack.
        setGeometry(parentWidget()->rect());
        raise();
        show();
        update();
    }
    void setProgress(double progress)
    {
        progress_ = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The live page under the overlay is already the new one. Without this opaque fill it
        // would show through the two half-transparent pictures.
        p.fillRect(rect(), palette().window());
        // The old view is painted first, so the new one lies over it as it gains opacity.
        paintView(p, from_, DubsTabSwitch::outgoing(progress_, height(), playerOpens_));
        paintView(p, to_, DubsTabSwitch::incoming(progress_, height(), playerOpens_));
    }

private:
    void paintView(QPainter& p, const QPixmap& view, const DubsTabSwitch::Frame& f)
    {
        // Skips a view without a picture and one that has faded out completely.
        if (view.isNull() || f.opacity <= 0)
            return;
        p.save();
        p.setOpacity(f.opacity);
        const QPointF centre = QRectF(rect()).center();
        // The painter applies these steps to a point in reverse: the centre moves to the origin,
        // the picture is scaled there, then it moves back with the slide added. The view therefore
        // shrinks about its middle and not about its top left corner.
        p.translate(centre.x(), centre.y() + f.offset);
        p.scale(f.scale, f.scale);
        p.translate(-centre.x(), -centre.y());
        p.drawPixmap(rect(), view);
        p.restore();
    }
    QPixmap from_, to_;
    bool playerOpens_ = true;
    double progress_ = 0;
};

} // namespace dubs_tab_detail

namespace DubsTabTexts {

// The trailers title is used in review mode, or when trailers are all the title has. With neither
// studios nor trailers it stays the dubs title.
QString title(const Anime& anime, bool review)
{
    if (review || (anime.kodikStudios.isEmpty() && !anime.trailers.isEmpty()))
        return QStringLiteral("Трейлеры");
    return QStringLiteral("Озвучки");
}

// The taller value makes room for a second card with the countdown, the lower one fits the episode
// count alone.
int headerHeight(const Anime& anime)
{
    return anime.showsNextEpisodeCountdown() ? 148 : 70;
}

// "сегодня" and "завтра" name a day and not a span of time, so the label drops its "через" before
// them.
QString nextEpisodeLabel(const QString& countdown)
{
    if (countdown == QStringLiteral("сегодня") || countdown == QStringLiteral("завтра"))
        return QStringLiteral("Новый эпизод");
    return QStringLiteral("Новый эпизод через");
}

} // namespace DubsTabTexts

// ---- DubsTabRow ----------------------------------------------------------------------------------

DubsTabRow::DubsTabRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dubsTabRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Takes the content over: it becomes a child of the row, and the former content is scheduled for
// deletion. The key records which entry the content was built for, and bindRow() compares it to
// decide whether to build again.
void DubsTabRow::setContent(QWidget* content, quint64 key)
{
    if (content_)
        content_->deleteLater();
    content_ = content;
    key_ = key;
    // The old picture shows the former content, so it goes too; place() takes a new one if the row
    // is not whole.
    picture_ = QPixmap();
    if (content_) {
        content_->setParent(this);
        // The live widget is shown only in a whole row. While the row is moving it stays hidden
        // and paintEvent() draws its picture.
        content_->setVisible(presence_ >= 1);
        place();
    }
    updateGeometry();
    update();
}

// The first kSizeFraction of presence opens the height and the remainder fades the content in. A
// leaving row runs the same way backwards: it fades out first and then closes.
double DubsTabRow::sizeFactor(double presence)
{
    return std::clamp(presence / kSizeFraction, 0.0, 1.0);
}

// Stays 0 until the height is fully open at kSizeFraction, then rises evenly to 1.
double DubsTabRow::opacity(double presence)
{
    return std::clamp((presence - kSizeFraction) / (1.0 - kSizeFraction), 0.0, 1.0);
}

void DubsTabRow::setPresence(double presence)
{
    presence = std::clamp(presence, 0.0, 1.0);
    // An unchanged value returns early, which spares a new layout when a row is bound again.
    if (presence == presence_)
        return;
    const bool wasWhole = presence_ >= 1;
    presence_ = presence;
    // Only crossing the border between whole and not whole swaps the live widget and its picture.
    // Dropping the picture here makes place() take a fresh one as the row starts to move.
    if (content_ && wasWhole != (presence_ >= 1)) {
        picture_ = QPixmap();
        content_->setVisible(presence_ >= 1);
    }
    place();
    updateGeometry();
    update();
}

// Content whose height depends on its width, such as wrapped text, is asked for the given width;
// other content reports its preferred height.
int DubsTabRow::contentHeight(int width) const
{
    if (!content_)
        return 0;
    return content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
}

int DubsTabRow::heightForWidth(int width) const
{
    // The gap belongs to the animated block, so a closing row takes its spacing along and its
    // neighbours do not jump at the end. At a factor of 0.5, half of content plus gap is left.
    return int(std::lround((contentHeight(width) + kGap) * sizeFactor(presence_)));
}

QSize DubsTabRow::sizeHint() const
{
    const int w = content_ ? content_->sizeHint().width() : 0;
    // Without a width of its own yet, the row measures itself at the content's preferred width.
    return {w, heightForWidth(width() > 0 ? width() : w)};
}

void DubsTabRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// The content block (the row and its gap) is centred in the row's current height and clipped by
// it. A row that is not whole shows a picture of the content taken at its full size.
void DubsTabRow::place()
{
    if (!content_ || width() <= 0)
        return;
    const int h = contentHeight(width());
    // Negative while the row is lower than the block: a block of 70 in a row of 40 gives -15,
    // which cuts 15 pixels off at the top and at the bottom.
    const int top = (height() - (h + kGap)) / 2;
    content_->setGeometry(0, top, width(), h);
    // The picture is taken again only when there is none or the size has changed. Sizes are
    // compared in device-independent pixels, since on a high-density screen the pixmap itself
    // holds more pixels than the widget's size.
    if (presence_ < 1 && (picture_.isNull() || picture_.deviceIndependentSize().toSize() != QSize(width(), h))) {
        // The content is hidden at this point, so its pending layout is carried out by hand;
        // otherwise the picture could show children at outdated positions.
        if (content_->layout())
            content_->layout()->activate();
        picture_ = WidgetRender::grab(content_);
    }
}

void DubsTabRow::paintEvent(QPaintEvent*)
{
    // A whole row paints nothing itself, because its live content is visible.
    if (presence_ >= 1 || picture_.isNull() || !content_)
        return;
    const double alpha = opacity(presence_);
    if (alpha <= 0)
        return;
    QPainter p(this);
    p.setOpacity(alpha);
    // Drawn where the live widget sits, so nothing shifts when the widget takes over.
    p.drawPixmap(content_->pos(), picture_);
}

// ---- DubsTab ---------------------------------------------------------------------------------------

struct DubsTab::Entry {
    enum class Kind { studio, divider, trailer };
    Kind kind = Kind::studio;
    // Set for studio entries only; a trailer entry holds an index into the title's trailers
    // instead.
    KodikStudioPtr studio;
    int trailer = -1;
    // Names the content of a row. A row already carrying this key keeps its widget when it is
    // bound again.
    quint64 key = 0;
    // The studio row's motion; none while it stands whole and still.
    KitAnimationController* motion = nullptr;
    // The studio is no longer wanted, but the entry stays in entries_ until its motion ends.
    // syncEntries() leaves such entries out of its matching, so a studio that returns meanwhile
    // gets a new entry.
    bool leaving = false;
    double presence() const { return motion ? motion->value() : 1.0; }
};

namespace dubs_tab_detail {

// The header's two cards, one above the other and spaced evenly, in a band of the header's height.
// Pinned below the app bar, the band takes the bar's material as the bar collapses (the rows
// passing beneath are blurred and tinted), so the cards stay readable over them.
class HeaderCards : public QWidget {
public:
    HeaderCards(int height, BlurredSliverAppBar* bar) : bar_(bar)
    {
        setObjectName(QStringLiteral("dubsHeader"));
        setFixedHeight(height);
        backdrop_ = new BackdropCache(this);
        backdrop_->setSigma(0);
        // The bar shows its collapse through its height, so watching its resize events is enough
        // to follow it.
        if (bar)
            bar->installEventFilter(this);
        // A header may be built while the bar is already collapsed, so the blur is set right away
        // and not at the next resize.
        follow();
    }
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), height()}; }
    bool hasHeightForWidth() const override { return false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == bar_ && event->type() == QEvent::Resize)
            follow();
        // The event is only observed; the bar still handles its own resize.
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override
    {
        const double t = fraction();
        // With the bar fully expanded the band is transparent and the page background shows.
        if (t <= 0)
            return;
        QPainter p(this);
        if (!backdrop_->image().isNull())
            p.drawImage(QPointF(0, 0), backdrop_->image());
        // The tint grows with the collapse up to an opacity of 0.75; halfway it is 0.375. It lies
        // over the blurred picture but under the cards, which are child widgets.
        p.fillRect(rect(), KitColors::withOpacity(MyTheme::current().backgroundColor, 0.75 * t));
    }

private:
    double fraction() const { return bar_ ? BlurredSliverAppBar::collapseFraction(bar_->height()) : 0.0; }
    void follow()
    {
        // The blur radius follows the same fraction: half collapsed gives 5.
        backdrop_->setSigma(10.0 * fraction());
        update();
    }
    QPointer<BlurredSliverAppBar> bar_;
    BackdropCache* backdrop_ = nullptr;
};

// The progress indicator, centred in what the view has below the header.
class FillRest : public QWidget {
public:
    explicit FillRest(std::function<int()> height) : height_(std::move(height))
    {
        auto* column = new QVBoxLayout(this);
        auto* spinner = new KitCircularProgress(36, this);
        spinner->setObjectName(QStringLiteral("dubsLoading"));
        column->addWidget(spinner, 0, Qt::AlignCenter);
    }
    // The height is asked for at each call and not stored, so it follows the viewport and the
    // header.
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), height_()}; }
    bool hasHeightForWidth() const override { return false; }

private:
    std::function<int()> height_;
};

// A banner `top` below the header.
QWidget* bannerFooter(QWidget* banner, int top)
{
    // Made without a parent; setBody() hands it to the list as its footer.
    auto* footer = new QWidget;
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, top, 0, 0);
    column->addWidget(banner);
    return footer;
}

// The caption between the studios and the trailers: "ТРЕЙЛЕРЫ" with a line on either side.
QWidget* trailersDivider()
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 16, 4);
    line->setSpacing(12);
    // A plain frame line is drawn in the palette's WindowText colour, so the palette sets its
    // faint tone. Both lines are added with the same stretch and share the width left beside the
    // caption.
    const auto rule = [row] {
        auto* f = new QFrame(row);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Plain);
        QPalette pal = f->palette();
        pal.setColor(QPalette::WindowText, KitColors::withOpacity(MyTheme::current().foregroundColor, 0.25));
        f->setPalette(pal);
        return f;
    };
    line->addWidget(rule(), 1);
    auto* caption = plain(QStringLiteral("ТРЕЙЛЕРЫ"), row, 16);
    caption->setObjectName(QStringLiteral("trailersDivider"));
    line->addWidget(caption);
    line->addWidget(rule(), 1);
    return row;
}

// The longest common subsequence table of two id lists: lcs[i][j] for the tails a[i…], b[j…].
std::vector<std::vector<int>> commonTails(const QList<qint64>& a, const QList<qint64>& b)
{
    // The extra last row and column stay 0 and stand for empty tails, so the step below can read i
    // + 1 and j + 1 without bounds checks.
    std::vector<std::vector<int>> lcs(size_t(a.size()) + 1, std::vector<int>(size_t(b.size()) + 1, 0));
    // Filled from the ends, since a cell needs the cells after it. For {1, 2, 3} and {1, 3, 4} the
    // cell [0][0] becomes 2, for the common part 1, 3.
    for (qsizetype i = a.size() - 1; i >= 0; --i)
        for (qsizetype j = b.size() - 1; j >= 0; --j)
            lcs[size_t(i)][size_t(j)] = a[i] == b[j] ? lcs[size_t(i) + 1][size_t(j) + 1] + 1
                                                     : std::max(lcs[size_t(i) + 1][size_t(j)], lcs[size_t(i)][size_t(j) + 1]);
    return lcs;
}

} // namespace dubs_tab_detail

DubsTab::DubsTab(TitlePageContext page, QWidget* parent) : QWidget(parent), page_(std::move(page))
{
    setObjectName(QStringLiteral("dubsTab"));
    // Shared by the sliding background and the list, so both move by the same offset.
    scroll_ = new SmoothScrollController(0.0, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);

    listPage_ = new QWidget;
    listPage_->setObjectName(QStringLiteral("dubsList"));
    auto* layers = new QGridLayout(listPage_);
    layers->setContentsMargins(0, 0, 0, 0);
    sliding_ = new SlidingBackground(scroll_);
    smooth_ = new SmoothScroll(scroll_, [](QWidget*, ScrollController* controller, ScrollPhysics physics) -> QWidget* {
        auto* view = new LazyListView(controller);
        view->setPhysics(physics);
        return view;
    });
    // The cast relies on the factory above returning a LazyListView; the two have to be changed
    // together.
    list_ = static_cast<LazyListView*>(smooth_->scrollView());
    list_->setObjectName(QStringLiteral("dubsListView"));
    layers->addWidget(sliding_, 0, 0);
    layers->addWidget(smooth_, 0, 0);
    // Both widgets occupy the same grid cell, so the stacking order decides which one is behind.
    sliding_->lower();

    auto* back = new AppBackButton(nullptr, [this] {
        if (page_.tabs)
            page_.tabs->animateTo(TitleTabs::kDescriptionTab);
    });
    appBar_ = new BlurredSliverAppBar(back, QString());
    appBar_->setObjectName(QStringLiteral("dubsTabAppBar"));
    list_->setPinnedHeader(appBar_, BlurredSliverAppBar::kCollapsedHeight, BlurredSliverAppBar::kExpandedHeight);
    list_->setHeaderPinned(true);
    // The last row already has kGap beneath its content, so the padding supplies only the
    // remainder of kListEndSpace.
    list_->setPadding(QMarginsF(0, 0, 0, kListEndSpace - DubsTabRow::kGap));
    list_->setEstimatedItemExtent(60);
    // The first function makes a row for an index. The second binds an existing row to an index
    // and returns false when it cannot.
    list_->setItemBuilder(
        [this](int index) -> QWidget* {
            auto* row = new DubsTabRow;
            bindRow(row, index);
            return row;
        },
        [this](QWidget* w, int index) { return bindRow(w, index); });
    stack_->addWidget(listPage_);

    overlay_ = new SwitchOverlay(this);
    overlay_->hide();
    switch_ = new KitAnimationController(DubsTabSwitch::kDurationMs, this);
    // One controller drives both pictures: its value is the overlay's progress, and its completion
    // hides the overlay to uncover the live page.
    connect(switch_, &KitAnimationController::valueChanged, this, [this](double v) { overlay_->setProgress(v); });
    connect(switch_, &KitAnimationController::completed, overlay_, &QWidget::hide);
    if (page_.anime)
        connect(page_.anime, &ChangeNotifier::changed, this, &DubsTab::refresh);
    if (page_.dubs)
        connect(page_.dubs, &ChangeNotifier::changed, this, &DubsTab::refresh);
    if (page_.player)
        connect(page_.player, &ChangeNotifier::changed, this, &DubsTab::refresh);
    // The review-mode flag is watched: the title follows it while the tab exists.
    if (AppOnReviewStatusProvider* review = providers().appOnReviewStatusRiverpod())
        connect(review, &ChangeNotifier::changed, this, &DubsTab::refresh);
    if (page_.tabs)
        connect(page_.tabs, &TabController::indexChanged, this, [this] {
            // The banner exists only while there is no video, so it is looked up at each tab
            // change and not kept in a pointer.
            if (auto* banner = findChild<NoDubsBanner*>())
                banner->setAnimateNoise(page_.tabs->index() == TitleTabs::kPlayerTab);
        });
    // Comes last because it uses the stack, bar, list, overlay and switch controller made above.
    refresh();
}

DubsTab::~DubsTab()
{
    // The list goes before the controller it is attached to.
    delete smooth_;
    smooth_ = nullptr;
    list_ = nullptr;
}

QString DubsTab::appBarTitle() const
{
    return appBar_->title();
}

int DubsTab::headerHeight() const
{
    return page_.anime ? DubsTabTexts::headerHeight(*page_.anime->anime) : 70;
}

// A flat list of label and value pairs. rebuildHeader() makes one card from each pair and also
// compares the whole list to see whether the header has to change.
QStringList DubsTab::headerTexts() const
{
    QStringList out;
    if (!page_.anime)
        return out;
    const Anime& a = *page_.anime->anime;
    out << QStringLiteral("Серий") << QString::number(a.currentEpisodes);
    if (a.showsNextEpisodeCountdown())
        if (auto t = a.getNextEpisodeTime())
            out << DubsTabTexts::nextEpisodeLabel(*t) << *t;
    return out;
}

// Includes studios that are still animating out, so an id can occur twice while a studio leaves
// one place and enters another.
QList<qint64> DubsTab::listedStudioIds() const
{
    QList<qint64> out;
    for (const EntryPtr& e : entries_)
        if (e->kind == Entry::Kind::studio)
            out << e->studio->id;
    return out;
}

// Works out the view from the holders' present state and not from the signal received, so repeated
// calls are fine. A chosen studio or trailer opens the player, but a licensed title without
// trailers shows its banner first.
void DubsTab::refresh()
{
    if (!page_.anime)
        return;
    const Anime& a = *page_.anime->anime;
    appBar_->setTitle(DubsTabTexts::title(a, reviewMode()));
    View next;
    if (a.isLicensed && a.trailers.isEmpty())
        next = View::licensed;
    else if (page_.dubs && (page_.dubs->currentStudio || page_.dubs->trailer))
        next = View::player;
    else
        next = View::list;
    // Only a change between player and non-player is animated; list and licensed banner share one
    // page.
    const bool switching = (next == View::player) != (view_ == View::player);
    QPixmap before;
    // The old page is pictured before the stack changes, because the player page is removed below.
    // A hidden tab takes no picture and so runs no switch.
    if (switching && isVisible() && stack_->currentWidget())
        before = WidgetRender::grab(stack_->currentWidget());
    if (next == View::player) {
        if (!playerBody_) {
            playerBody_ = TitlePageHosts::instance().mobilePlayerBody(page_);
            playerBody_->setObjectName(QStringLiteral("playerTab"));
            stack_->addWidget(playerBody_);
        }
        stack_->setCurrentWidget(playerBody_);
    } else {
        if (playerBody_) {
            stack_->removeWidget(playerBody_);
            // Taking a page out of the stack does not delete it, so that is done here. The next
            // opening asks the host for a new player body.
            playerBody_->deleteLater();
            playerBody_ = nullptr;
        }
        stack_->setCurrentWidget(listPage_);
    }
    // Stored before the list is rebuilt, since rebuildList() and setBody() read it.
    view_ = next;
    rebuildList();
    // Started after the rebuild, so that the picture of the arriving page has its final content.
    if (switching && !before.isNull())
        startSwitch(next == View::player, before);
}

void DubsTab::startSwitch(bool playerOpens, const QPixmap& before)
{
    QWidget* now = stack_->currentWidget();
    // The arriving page may not have been laid out yet; activating its layout gives the picture
    // the right geometry.
    if (now && now->layout())
        now->layout()->activate();
    overlay_->start(before, now ? WidgetRender::grab(now) : QPixmap(), playerOpens);
    switch_->setValue(0.0);
    // The run is linear because incoming() and outgoing() apply their own curves; easing here as
    // well would bend the motion twice.
    switch_->animateTo(1.0, DubsTabSwitch::kDurationMs, &KitCurves::linear);
}

bool DubsTab::isSwitching() const
{
    return switch_->isAnimating();
}

double DubsTab::switchProgress() const
{
    return switch_->value();
}

// Called only after refresh() has made sure that there is an anime holder.
void DubsTab::rebuildList()
{
    const Anime& a = *page_.anime->anime;
    const bool initialised = page_.dubs && page_.dubs->isInitialized;
    // Loading lasts until the dubs holder is initialised, even if trailers are known already. A
    // licensed title does not wait for it, as its banner needs no dubs.
    const ListState state = !initialised && view_ != View::licensed                  ? ListState::loading
                            : (a.kodikStudios.isEmpty() && a.trailers.isEmpty()) ? ListState::noVideo
                                                                                   : ListState::items;
    rebuildHeader();
    listState_ = state;
    setBody(state);
}

void DubsTab::rebuildHeader()
{
    const QStringList texts = headerTexts();
    // The header's widgets are kept while its texts are the same, although refresh() runs at each
    // holder change.
    if (texts == headerShown_ && list_->header())
        return;
    headerShown_ = texts;
    // EpisodesCountCard and NextEpisodeCard: icon-and-value tiles without a tap action.
    auto* header = new HeaderCards(headerHeight(), appBar_);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(kSideInset, 0, kSideInset, 0);
    column->setSpacing(0);
    column->addStretch(1);
    // Steps through the pairs: four texts give i = 0 for the episode count and i = 2 for the next
    // episode.
    for (int i = 0; i + 1 < texts.size(); i += 2) {
        auto* value = plain(texts[i + 1], header);
        value->setFixedWidth(80);
        value->setAlignment(Qt::AlignCenter);
        auto* icon = new AppIcon(i == 0 ? AppIcons::episodes() : AppIcons::material(QStringLiteral("hourglass")), 26,
                                 std::nullopt, {}, header);
        auto* tile = new ProfileIconWidgetButton(icon, {}, plain(texts[i], header), value, std::nullopt, header);
        tile->setObjectName(i == 0 ? QStringLiteral("episodesCountCard") : QStringLiteral("nextEpisodeCard"));
        column->addWidget(tile);
        // One stretch before the first card and one after each card divide the free height evenly.
        column->addStretch(1);
    }
    list_->setHeader(header);
}

void DubsTab::setBody(ListState state)
{
    const bool licensed = view_ == View::licensed;
    // The same body is kept with its widgets. Only a list of items goes on to compare its rows,
    // and it animates the differences.
    if (body_ == state && licensedBody_ == licensed) {
        if (state == ListState::items && !licensed)
            syncEntries(true);
        return;
    }
    body_ = state;
    licensedBody_ = licensed;
    divider_ = false;
    // Stays null for a list of items, which removes the earlier banner or spinner.
    QWidget* footer = nullptr;
    if (licensed) {
        auto* banner = new AnimeLicensedBanner;
        banner->setObjectName(QStringLiteral("licensedBanner"));
        footer = bannerFooter(banner, kBannerTop);
    } else if (state == ListState::loading) {
        footer = new FillRest([this] {
            const double below = list_->viewportExtent() - BlurredSliverAppBar::kExpandedHeight - headerHeight();
            // What is left under the expanded bar and the header, but at least 60, so the spinner
            // keeps its room in a low window.
            return std::max(60, int(below));
        });
    } else if (state == ListState::noVideo) {
        // The picture's noise runs only while the player tab is the one shown.
        auto* banner = new NoDubsBanner(page_.tabs && page_.tabs->index() == TitleTabs::kPlayerTab);
        banner->setObjectName(QStringLiteral("noDubsBanner"));
        footer = bannerFooter(banner, kBannerTop);
    }
    list_->setFooter(footer);
    if (state == ListState::items && !licensed) {
        // The first filling appears at once; only later changes are animated.
        syncEntries(false);
    } else {
        entries_.clear();
        applyEntries();
    }
}

// Brings the entries in line with the dubs holder's studio order and the title's trailers. Studios
// are matched by id: those kept stay, the others leave (animated) and the new ones come in
// (animated when `animate`), each at its place in the new order.
void DubsTab::syncEntries(bool animate)
{
    const Anime& a = *page_.anime->anime;
    const QList<KodikStudioPtr> studios = page_.dubs ? page_.dubs->sortedStudios() : QList<KodikStudioPtr>{};
    QList<qint64> wanted;
    for (const KodikStudioPtr& s : studios)
        wanted << s->id;

    std::vector<EntryPtr> staying; // the studio entries not already leaving
    for (const EntryPtr& e : entries_)
        if (e->kind == Entry::Kind::studio && !e->leaving)
            staying.push_back(e);
    QList<qint64> present;
    for (const EntryPtr& e : staying)
        present << e->studio->id;

    std::vector<EntryPtr> next;
    // Makes an entry with a key of its own, and with a motion only when its arrival is to be
    // animated.
    const auto newStudio = [&](const KodikStudioPtr& studio) {
        auto e = std::make_shared<Entry>();
        e->studio = studio;
        e->key = nextKey_++;
        if (animate) {
            e->motion = new KitAnimationController(kRowMotionMs, this);
            animateEntry(e, 1.0);
        }
        next.push_back(e);
    };
    // The ids and their order are unchanged, so the studio entries are kept, including those still
    // leaving.
    if (present == wanted) {
        for (const EntryPtr& e : entries_)
            if (e->kind == Entry::Kind::studio)
                next.push_back(e);
        for (qsizetype i = 0; i < studios.size(); ++i)
            if (staying[size_t(i)]->studio != studios[i]) {
                staying[size_t(i)]->studio = studios[i];
                staying[size_t(i)]->key = nextKey_++; // another record of the same studio: a new row
            }
    } else {
        // With present {1, 2, 3} and wanted {1, 3, 4}, studio 1 is kept, 2 leaves because skipping
        // it preserves the longer match, 3 is kept and 4 is new. The result is 1, 2 (leaving), 3,
        // 4.
        const auto lcs = commonTails(present, wanted);
        qsizetype i = 0, j = 0;
        size_t walk = 0; // position in entries_, to carry the leaving ones along in place
        // Keeps walk on the entry that staying[i] refers to. Leaving rows on the way are copied so
        // they finish in place; the divider and trailers are passed over because the tail is added
        // separately.
        const auto carryLeaving = [&] {
            while (walk < entries_.size() && (entries_[walk]->kind != Entry::Kind::studio || entries_[walk]->leaving)) {
                if (entries_[walk]->kind == Entry::Kind::studio)
                    next.push_back(entries_[walk]);
                ++walk;
            }
        };
        carryLeaving();
        while (i < present.size() || j < wanted.size()) {
            if (i < present.size() && j < wanted.size() && present[i] == wanted[j]) {
                const EntryPtr& e = staying[size_t(i)];
                if (e->studio != studios[j]) {
                    e->studio = studios[j];
                    e->key = nextKey_++;
                }
                next.push_back(e);
                ++i, ++j, ++walk;
                carryLeaving();
            } else if (j < wanted.size()
                       && (i == present.size() || lcs[size_t(i)][size_t(j) + 1] >= lcs[size_t(i) + 1][size_t(j)])) {
                // On equal table values the insertion comes first. Turning {1, 2} into {2, 1} thus
                // inserts a new 2, keeps 1 and lets the old 2 leave, so a moved studio shows as
                // one row leaving and another arriving.
                newStudio(studios[j]);
                ++j;
            } else {
                const EntryPtr& e = staying[size_t(i)];
                e->leaving = true;
                // A row still coming in keeps its motion and turns back from where it stands; a
                // row at rest starts from whole.
                if (!e->motion)
                    e->motion = new KitAnimationController(kRowMotionMs, this, 1.0);
                next.push_back(e);
                animateEntry(e, 0.0);
                ++i, ++walk;
                carryLeaving();
            }
        }
    }

    divider_ = !a.kodikStudios.isEmpty() && !a.trailers.isEmpty();
    std::vector<EntryPtr> tail;
    for (const EntryPtr& e : entries_)
        if (e->kind != Entry::Kind::studio)
            tail.push_back(e);
    const qsizetype trailerCount = a.trailers.size();
    // Three trailers with a divider need a tail of four entries, led by the divider. The test for
    // an empty tail comes before front(), which needs an element.
    const bool sameTail = qsizetype(tail.size()) == trailerCount + (divider_ ? 1 : 0)
                          && (tail.empty() || (tail.front()->kind == Entry::Kind::divider) == divider_);
    if (sameTail) {
        // Reused entries keep their keys, so their rows are not built again.
        next.insert(next.end(), tail.begin(), tail.end());
    } else {
        if (divider_) {
            auto e = std::make_shared<Entry>();
            e->kind = Entry::Kind::divider;
            e->key = nextKey_++;
            next.push_back(e);
        }
        for (int t = 0; t < trailerCount; ++t) {
            auto e = std::make_shared<Entry>();
            e->kind = Entry::Kind::trailer;
            e->trailer = t;
            e->key = nextKey_++;
            next.push_back(e);
        }
    }
    // Rows that were dropped for good take their motion with them.
    for (const EntryPtr& e : entries_)
        if (std::find(next.begin(), next.end(), e) == next.end() && e->motion)
            e->motion->deleteLater();
    const auto keys = [](const std::vector<EntryPtr>& list) {
        std::vector<quint64> out;
        for (const EntryPtr& e : list)
            out.push_back(e->key);
        return out;
    };
    const bool same = keys(next) == keys(entries_);
    entries_ = std::move(next);
    if (!same)
        applyEntries();
}

void DubsTab::applyEntries()
{
    list_->setItemCount(int(entries_.size()));
    list_->refreshItems();
}

void DubsTab::animateEntry(const EntryPtr& entry, double target)
{
    KitAnimationController* motion = entry->motion;
    // A motion that turns round still has the connections of its first run; they are removed so
    // that one completion does not settle the entry twice.
    motion->disconnect(this);
    // The handlers use this pointer only to compare identities, so it does no harm if the entry
    // has gone by the time they run.
    const Entry* raw = entry.get();
    connect(motion, &KitAnimationController::valueChanged, this, [this, raw](double v) { onPresence(raw, v); });
    const auto settle = [this, raw] {
        auto it = std::find_if(entries_.begin(), entries_.end(), [raw](const EntryPtr& e) { return e.get() == raw; });
        if (it == entries_.end())
            return;
        // A copy of the shared pointer, because erasing below destroys the list's own and makes
        // the iterator invalid.
        const EntryPtr e = *it;
        // This can run inside the motion's own completed signal, so the motion must outlive the
        // call.
        e->motion->deleteLater();
        e->motion = nullptr;
        if (e->leaving) {
            entries_.erase(it);
            applyEntries();
        } else {
            // Reports full presence, which makes the row show its live content again.
            onPresence(raw, 1.0);
        }
    };
    connect(motion, &KitAnimationController::completed, this, settle);
    KitMotion::animateWhileVisible(motion, this, target, kRowMotionMs, &KitCurves::linear);
    if (!motion->isAnimating()) // a hidden tab takes the end state at once
        QMetaObject::invokeMethod(this, settle, Qt::QueuedConnection);
}

// Reaches only rows that are built at the moment. Others get the present value from bindRow() when
// they are made.
void DubsTab::onPresence(const Entry* entry, double value)
{
    for (int index : list_->builtIndexes()) {
        // The index is checked because entries_ may already be shorter than the set of built rows.
        if (index < int(entries_.size()) && entries_[size_t(index)].get() == entry)
            if (auto* row = qobject_cast<DubsTabRow*>(list_->builtItem(index)))
                row->setPresence(value);
    }
}

QWidget* DubsTab::contentFor(const Entry& entry)
{
    TitlePageHosts& hosts = TitlePageHosts::instance();
    QWidget* content = nullptr;
    switch (entry.kind) {
    case Entry::Kind::studio:
        content = hosts.dubListTile ? hosts.dubListTile(page_, entry.studio) : nullptr;
        break;
    case Entry::Kind::divider:
        content = trailersDivider();
        break;
    case Entry::Kind::trailer: {
        const QList<AnimeTrailer>& trailers = page_.anime->anime->trailers;
        // The index was stored when the entry was made, so it is checked against the present
        // trailers.
        if (entry.trailer >= 0 && entry.trailer < trailers.size() && hosts.trailerListTile)
            content = hosts.trailerListTile(page_, trailers.at(entry.trailer));
        break;
    }
    }
    // An empty widget stands in when a host function is not set or the trailer index does not fit,
    // so callers do not have to deal with null.
    return content ? content : new QWidget;
}

bool DubsTab::bindRow(QWidget* widget, int index)
{
    auto* row = qobject_cast<DubsTabRow*>(widget);
    if (!row || index < 0 || index >= int(entries_.size()))
        return false;
    const Entry& entry = *entries_[size_t(index)];
    // Set before the content, because setContent() uses the presence to decide whether the live
    // widget is visible.
    row->setPresence(entry.presence());
    // Rebinding on a refresh rebuilds the tile only if the row now stands for other content.
    if (row->key() != entry.key)
        row->setContent(contentFor(entry), entry.key);
    return true;
}

// True only on the description tab with nothing playing; without a tab controller it is false.
bool DubsTab::mayClose() const
{
    const bool playing = page_.player && page_.player->isPlaying();
    return page_.tabs && page_.tabs->index() == TitleTabs::kDescriptionTab && !playing;
}

// Takes back one step per call: a playing video is paused, else an open dub or trailer is closed,
// else the description tab is shown.
bool DubsTab::handleBack()
{
    const bool playing = page_.player && page_.player->isPlaying();
    // Read before anything changes, since pausing or moving to another tab would alter the answer.
    // Going back during playback on the description tab thus pauses the video and returns false.
    const bool closes = mayClose();
    if (PlayerInterfaceProvider* ui = page_.playerInterface) {
        // The interface is unlocked and shown in any case, so after going back the controls are
        // within reach.
        if (ui->isLocked)
            ui->toggleLock(false);
        if (!ui->showPlayerInterface)
            ui->togglePlayerInterface();
    }
    if (playing) {
        page_.player->pause();
    } else if (!page_.dubs || (!page_.dubs->currentStudio && !page_.dubs->trailer)) {
        if (page_.tabs)
            page_.tabs->animateTo(TitleTabs::kDescriptionTab);
    } else {
        if (page_.player)
            page_.player->disposePlayers();
        page_.dubs->resetDub();
    }
    return closes;
}
