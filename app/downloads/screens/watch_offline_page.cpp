/*
 * Shows the library's title folders as a scrolling list, merged with the folders the download
 * queue reports. A change in either holder leads to rebuild, which reads both again, picks the
 * skeleton, the list or the banner, and refills shown_. The list then gets its rows through
 * buildItem and rebindItem, which turn a folder into the inputs a tile draws itself from. The same
 * rebuild decides whether the issues dialog opens by itself, using a flag that outlives a single
 * page when the page sits in the tab. Rebuild touches nearly all child widgets, so they must exist
 * before its first call.
 */
#include "downloads/screens/watch_offline_page.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLinearGradient>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "components/animation/kit_animation.h"
#include "components/animation/shown_watcher.h"
#include "components/banners/banners.h"
#include "components/fitted_text.h"
#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icons.h"
#include "components/item_list_card.h"
#include "components/kit_circular_progress.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "downloads/components/downloads_issues_dialog.h"
#include "downloads/components/offline_tile_card.h"
#include "downloads/models/offline_library_values.h"
#include "downloads/providers/download_provider.h"
#include "downloads/providers/watch_offline_provider.h"
#include "downloads/screens/offline_library_parts.h"
#include "downloads/widgets/download_bars.h"
#include "navigation/global_navigator.h"
#include "navigation/main_screen.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/routes.h"
#include "provider_container.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace watch_offline_page_detail {

constexpr int kIconBox = 40;
constexpr int kTileGap = 8;
constexpr int kSideSmall = 12;
constexpr int kSideWide = 48;
constexpr int kContinueGap = 16;
constexpr const char* kTabRoute = "/downloads";

// Whether this visit of the library tab has had its automatic issues prompt. The phone shell
// builds the tab's page anew when the window's layout changes (even under a page on top), so the
// tab, not one page, carries it.
bool& tabIssuesPrompted()
{
    // Lives as long as the process and is handed out by reference, so a page built later sees what
    // an earlier one set.
    static bool prompted = false;
    return prompted;
}

// The tile's leading square: a folder, or while the folder downloads a green download arrow with a
// light band sweeping across it (the shimmer), which runs only while the icon can be seen.
class LeadingIcon : public QWidget {
public:
    static constexpr double kShimmerBand = 0.35; // the band's width, a share of the icon's
    static constexpr double kShimmerAlpha = 0.75;

    explicit LeadingIcon(QWidget* parent) : QWidget(parent), shimmer_(new KitAnimationController(WatchOfflineFolderTile::kShimmerMs, this))
    {
        setFixedSize(kIconBox, kIconBox);
        // Each animation step repaints the icon, and the paint code reads the phase straight from
        // the controller.
        connect(shimmer_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        // The watcher's callback restarts or stops the shimmer when visibility changes, so a row
        // out of sight costs no repaints.
        shown_ = new ShownWatcher(this, [this](bool) { runShimmer(); });
    }
    void setDownloading(bool d)
    {
        // Tiles are refreshed on every page rebuild, mostly with the same state; returning here
        // avoids a needless repaint.
        if (downloading_ == d)
            return;
        downloading_ = d;
        runShimmer();
        update();
    }
    bool downloading() const { return downloading_; }
    bool shimmerRunning() const { return shimmer_->isAnimating(); }
    double shimmerPhase() const { return shimmer_->value(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // An inset of 8 on each side of the 40 square leaves a 24 square for the glyph, from 8 to
        // 32.
        const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
        if (!downloading_) {
            AppIcons::paint(p, box, AppIcons::folder(), MyTheme::current().foregroundColor);
            return;
        }
        // The arrow drawn alone, then the band laid only over its own pixels.
        const qreal dpr = devicePixelRatioF();
        // The image is sized in device pixels, for example 60 by 60 at a ratio of 1.5. Setting the
        // ratio on it lets the painting below keep using the widget's logical coordinates.
        QImage icon(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        icon.setDevicePixelRatio(dpr);
        icon.fill(Qt::transparent);
        {
            QPainter ip(&icon);
            ip.setRenderHint(QPainter::Antialiasing);
            AppIcons::paint(ip, box, AppIcons::material(QStringLiteral("download")), QColor(0x4c, 0xaf, 0x50));
            // SourceAtop keeps the destination's alpha, so the light shows only where the arrow
            // has pixels. This needs the separate transparent image: painted directly on the
            // widget, the band would also tint the background behind the arrow.
            ip.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            const double band = box.width() * kShimmerBand;
            // The band enters on the left and leaves on the right over one period.
            const double centre = box.left() - band + (box.width() + 2 * band) * shimmer_->value();
            // With the box from 8 to 32 the band is 8.4 wide. At phase 0 its centre is -0.4, so it
            // ends at 3.8, left of the box; at phase 1 the centre is 40.4 and it starts at 36.2,
            // right of it. The jump back to phase 0 is therefore invisible.
            QLinearGradient g(centre - band / 2, 0, centre + band / 2, 0);
            QColor light(Qt::white);
            light.setAlphaF(0);
            g.setColorAt(0, light);
            light.setAlphaF(kShimmerAlpha);
            g.setColorAt(0.5, light);
            light.setAlphaF(0);
            g.setColorAt(1, light);
            ip.fillRect(box, g);
        }
        p.drawImage(QPointF(0, 0), icon);
    }

private:
    // Brings the animation in line with two conditions, downloading and shown. It can be called at
    // any time: a shimmer already running keeps its phase, and one that starts begins at 0. The
    // null check covers a call made before shown_ is assigned.
    void runShimmer()
    {
        const bool run = downloading_ && shown_ && shown_->isShown();
        if (run && !shimmer_->isAnimating()) {
            shimmer_->setValue(0);
            shimmer_->repeat(false);
        } else if (!run && shimmer_->isAnimating()) {
            shimmer_->stop();
        }
    }

    bool downloading_ = false;
    KitAnimationController* shimmer_;
    ShownWatcher* shown_ = nullptr;
};

// One list item: the optional "Продолжить" header and the folder's tile.
class FolderItem : public QWidget {
public:
    // Builds the header into every item, because the list reuses items for other rows and any of
    // them may become the first. Qt layouts skip hidden widgets, so a hidden header leaves neither
    // its height nor the spacing of 6.
    explicit FolderItem(QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, kTileGap);
        column->setSpacing(6);
        header_ = new QWidget(this);
        auto* row = new QHBoxLayout(header_);
        row->setContentsMargins(4, 0, 0, 0);
        auto* icon = new KitIconButton(AppIcons::material(QStringLiteral("play-rounded")), 20, 24, {}, header_);
        row->addWidget(icon);
        auto* text = offlineTextLabel(header_, MyTheme::current().bodyTextStyle.withWeight(600));
        text->setObjectName(QStringLiteral("continueHeader"));
        text->setText(QStringLiteral("Продолжить"));
        row->addWidget(text);
        row->addStretch(1);
        column->addWidget(header_);
        tile_ = new WatchOfflineFolderTile({}, this);
        column->addWidget(tile_);
    }
    // Sets everything that depends on the row, so an item reused from the continue row loses its
    // header and its wider gap: 16 below that row, 8 below the others.
    void bind(bool continueHeader, WatchOfflineFolderTile::Inputs inputs)
    {
        header_->setVisible(continueHeader);
        layout()->setContentsMargins(0, 0, 0, continueHeader ? kContinueGap : kTileGap);
        tile_->setInputs(std::move(inputs));
    }
    WatchOfflineFolderTile* tile() const { return tile_; }

private:
    QWidget* header_;
    WatchOfflineFolderTile* tile_;
};

} // namespace watch_offline_page_detail

// ---- WatchOfflineFolderTile ---------------------------------------------------------------------

WatchOfflineFolderTile::WatchOfflineFolderTile(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs))
{
    setObjectName(QStringLiteral("watchOfflineFolderTile"));
    const MyTheme& theme = MyTheme::current();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(8);
    icon_ = new watch_offline_page_detail::LeadingIcon(content);
    row->addWidget(icon_);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    title_ = new FittedText(QString(), theme.bodyTextStyle.withWeight(600), content);
    title_->setObjectName(QStringLiteral("folderTitle"));
    // The Ignored policy drops the text's own width from the layout, so a long name takes the
    // space that is left instead of widening the tile. The subtitle does the same.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle_ = offlineTextLabel(content, theme.secondaryTextStyle.withSize(12));
    subtitle_->setObjectName(QStringLiteral("folderSubtitle"));
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    row->addLayout(column, 1);

    auto* trailing = new QWidget;
    // The fixed width keeps the title column from shifting when the count gives way to the spinner
    // or gains a digit.
    trailing->setFixedWidth(watch_offline_page_detail::kIconBox);
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    count_ = offlineTextLabel(trailing, theme.bodyTextStyle.withWeight(600));
    count_->setObjectName(QStringLiteral("folderCount"));
    count_->setAlignment(Qt::AlignCenter);
    spinner_ = new KitCircularProgress(20, trailing);
    trailingRow->addWidget(count_);
    trailingRow->addWidget(spinner_, 0, Qt::AlignCenter);

    card_ = fillWithTileCard(this, &WatchOfflineFolderTile::tap, &WatchOfflineFolderTile::longPress, content, trailing);
    // Must stay last, since refresh writes to the icon, both labels, the count and the spinner.
    refresh();
}

void WatchOfflineFolderTile::setInputs(Inputs inputs)
{
    inputs_ = std::move(inputs);
    refresh();
}

QString WatchOfflineFolderTile::titleText() const
{
    return title_->text();
}

QString WatchOfflineFolderTile::subtitleText() const
{
    return subtitle_->text();
}

QString WatchOfflineFolderTile::countText() const
{
    // Uses isHidden rather than isVisible: it reports only an explicit hide, so the answer is also
    // right while the tile's window is not on screen yet.
    return count_->isHidden() ? QString() : count_->text();
}

bool WatchOfflineFolderTile::showsSpinner() const
{
    return !spinner_->isHidden();
}

bool WatchOfflineFolderTile::showsDownloadIcon() const
{
    // The cast relies on icon_ being created as a LeadingIcon in the constructor and never being
    // replaced by another kind of widget.
    return static_cast<watch_offline_page_detail::LeadingIcon*>(icon_)->downloading();
}

bool WatchOfflineFolderTile::shimmerRunning() const
{
    return static_cast<watch_offline_page_detail::LeadingIcon*>(icon_)->shimmerRunning();
}

double WatchOfflineFolderTile::shimmerPhase() const
{
    return static_cast<watch_offline_page_detail::LeadingIcon*>(icon_)->shimmerPhase();
}

// Redraws the tile entirely from inputs_, so nothing is left over from the folder it showed
// before. A null folder is drawn as an empty one, with no name and a blank count unless downloads
// are counted.
void WatchOfflineFolderTile::refresh()
{
    const AnimeFolder empty;
    const AnimeFolder& f = inputs_.folder ? *inputs_.folder : empty;
    static_cast<watch_offline_page_detail::LeadingIcon*>(icon_)->setDownloading(inputs_.hasActiveDownloads);
    title_->setText(f.animeName);
    title_->setToolTip(f.animeName);
    QString sub;
    if (inputs_.isDeleting) {
        sub = QStringLiteral("Удаляется");
    } else {
        const QString quality = OfflineLibrary::qualityLabel(f);
        // A dub "Dub" with the quality label "720p" gives "Dub • 720p"; without a label the dub
        // stands alone, with no trailing dot.
        sub = quality.isEmpty() ? f.dubName : f.dubName + QStringLiteral(" • ") + quality;
    }
    subtitle_->setText(sub);
    // activeDownloadCount holds only queued episodes the folder does not have yet, so the sum
    // counts no episode twice. A total of 0 shows as blank, not as "0".
    const int total = OfflineLibrary::episodeCount(f) + inputs_.activeDownloadCount;
    count_->setText(total > 0 ? QString::number(total) : QString());
    // Count and spinner share the trailing slot, and exactly one of them is switched on at a time.
    count_->setVisible(!inputs_.isDeleting);
    spinner_->setVisible(inputs_.isDeleting);
}

void WatchOfflineFolderTile::tap()
{
    // A folder being deleted cannot be opened, and a tile without a folder has no names to build
    // the route from.
    if (inputs_.isDeleting || !inputs_.folder)
        return;
    spawn(GlobalNavigator::instance().pushNamed(
        Screens::watchOfflineFolderRoute(inputs_.folder->animeName, inputs_.folder->dubName)));
}

void WatchOfflineFolderTile::longPress()
{
    if (inputs_.isDeleting || !inputs_.onDelete)
        return;
    // Runs a copy: deleting can make the library notify, which rebinds this tile and replaces
    // inputs_. Without the copy the callback could be destroyed while it is still running.
    const auto run = inputs_.onDelete;
    run();
}

// ---- WatchOfflinePage ---------------------------------------------------------------------------

WatchOfflinePage::WatchOfflinePage(QString title, WatchOfflineProvider* library, DownloadProvider* downloads,
                                   QWidget* parent)
    : QWidget(parent), title_(std::move(title)), library_(library ? library : providers().watchOfflineRiverpod()),
      downloads_(downloads ? downloads : providers().downloadRiverpod())
{
    setObjectName(QStringLiteral("watchOfflinePage"));
    // Read at construction, because it tells a page rebuilt inside the already selected tab from
    // one made for a new visit. issuesPromptFlag uses it later, when the current tab would no
    // longer tell the two apart.
    continuesTabVisit_ = BottomBarNavigationProvider::instance().currentTab() == QLatin1String(watch_offline_page_detail::kTabRoute);
    scroll_ = new SmoothAutoScrollController({}, this);
    QPointer<WatchOfflinePage> self = this;
    issuesButton_ = new KitIconButton(AppIcons::material(QStringLiteral("error-outline")), 24, 40, [self] {
        if (self)
            self->openIssuesDialog();
    });
    issuesButton_->setObjectName(QStringLiteral("issuesButton"));
    issuesButton_->setToolTip(QString::fromUtf8(kIssuesTooltip));
    auto* appBar = AppAppBar::withTitle(title_, {issuesButton_});

    skeleton_ = new DownloadPagePlaceholder(kSkeletonTiles);
    list_ = new LazyListView(scroll_);
    list_->setObjectName(QStringLiteral("offlineFolderList"));
    // The first callback creates an item, the second refills an existing one for another index.
    // Both read shown_, so it has to be current before the list asks for rows.
    list_->setItemBuilder([this](int index) { return buildItem(index); },
                          [this](QWidget* item, int index) { return rebindItem(item, index); });
    const OfflinePageBody body = installOfflinePageBody(this, appBar, skeleton_, list_);
    stack_ = body.stack;
    banner_ = body.banner;
    overlay_ = body.overlay;

    if (library_)
        connect(library_, &ChangeNotifier::changed, this, &WatchOfflinePage::rebuild);
    if (downloads_)
        connect(downloads_, &ChangeNotifier::changed, this, &WatchOfflinePage::rebuild);
    // Gives the page a valid view at once from whatever the library already holds, before the load
    // queued below has begun.
    rebuild();

    // The first load runs as a task of its own, after the first frame's work.
    QTimer::singleShot(0, this, [self] {
        if (self && self->library_)
            spawn(self->library_->loadDownloads());
    });
}

WatchOfflinePage::~WatchOfflinePage() = default;

// The side margin depends on the page's width, so a resize goes through the full rebuild to apply
// it.
void WatchOfflinePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

// Rebuilds again on showing because by now the page normally has its parent, which
// issuesPromptFlag needs before it can decide anything.
void WatchOfflinePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    rebuild();
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    // An embedded page has a different top-level window, and that is the one whose title the user
    // sees.
    if (QWidget* w = window(); w && w != this)
        w->setWindowTitle(QString::fromUtf8(kWindowTitle));
}

// Names must match exactly, while ids count only when both sides have one. Anime id 5 against a
// missing id is the same folder if the names agree; 5 against 7 is not.
bool WatchOfflinePage::sameFolder(const AnimeFolder& a, const AnimeFolder& b)
{
    if (a.animeName != b.animeName || a.dubName != b.dubName)
        return false;
    const bool idOk = !a.animeId || !b.animeId || *a.animeId == *b.animeId;
    const bool studioOk = !a.studioId || !b.studioId || *a.studioId == *b.studioId;
    return idOk && studioOk;
}

// Appends the queue's folders that the list lacks, then sorts by latest use and, on a tie, by
// latest download. A match keeps the library's object, which carries the episodes on disk. The
// search covers folders appended earlier in the loop, so two matching queue folders give one row.
QList<AnimeFolderPtr> WatchOfflinePage::foldersWithActiveDownloads(const QList<AnimeFolderPtr>& folders,
                                                                    const QList<AnimeFolderPtr>& active)
{
    QList<AnimeFolderPtr> out = folders;
    for (const auto& a : active) {
        if (!a)
            continue;
        const bool known = std::any_of(out.cbegin(), out.cend(), [&](const AnimeFolderPtr& f) { return sameFolder(*f, *a); });
        if (!known)
            out.append(a);
    }
    std::stable_sort(out.begin(), out.end(), [](const AnimeFolderPtr& a, const AnimeFolderPtr& b) {
        if (a->lastUsageDate != b->lastUsageDate)
            return a->lastUsageDate > b->lastUsageDate;
        return a->lastDownloadDate > b->lastDownloadDate;
    });
    return out;
}

// Picks the folder watched last among those with something left to watch. Folders never watched
// are skipped, and so are those whose episodes are all finished. With A watched on Monday and B on
// Tuesday but finished, A is chosen. On equal dates the earlier one in the list stays.
AnimeFolderPtr WatchOfflinePage::continueFolder(const QList<AnimeFolderPtr>& folders)
{
    AnimeFolderPtr candidate;
    QDateTime candidateDate;
    for (const auto& f : folders) {
        const std::optional<QDateTime> date = OfflineLibrary::lastWatchedDate(*f);
        if (!date)
            continue;
        const bool left = std::any_of(f->episodes.cbegin(), f->episodes.cend(), [](const DownloadedEpisodePtr& e) {
            // An episode without metadata counts as unwatched, so it keeps its folder eligible.
            return !e->metadata || !e->metadata->localHasFinished;
        });
        if (!left)
            continue;
        if (!candidate || *date > candidateDate) {
            candidate = f;
            candidateDate = *date;
        }
    }
    return candidate;
}

// Paused items count as in progress too. Items in any other state do not, though rebuild still
// treats a queue holding them as busy.
bool WatchOfflinePage::hasDownloadsInProgress() const
{
    if (!downloads_)
        return false;
    const auto items = downloads_->activeDownloads();
    return std::any_of(items.cbegin(), items.cend(), [](const EpisodeDownloadPtr& d) {
        return d && (d->status == DownloadTaskStatus::enqueued || d->status == DownloadTaskStatus::running
                     || d->status == DownloadTaskStatus::paused);
    });
}

bool WatchOfflinePage::showsScanBar() const
{
    return overlay_->bar()->isActive();
}

void WatchOfflinePage::openIssuesDialog()
{
    ++issuesDialogOpens_;
    auto* dialog = new DownloadsIssuesDialog(library_, downloads_);
    // The dialog is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, while captures would vanish with this temporary lambda as soon as the
    // coroutine suspends.
    spawn([](QWidget* dialog) -> QCoro::Task<void> { co_await GlobalNavigator::instance().openDialog(dialog); }(dialog));
}

// Returns the flag that records the automatic prompt: the tab's shared one inside the tab, the
// page's own elsewhere. It returns null while the page has no parent, since its place is not known
// yet. The answer is cached in inTab_, so the reset for a new visit happens at most once per page.
bool* WatchOfflinePage::issuesPromptFlag()
{
    if (!inTab_) {
        if (!parentWidget())
            return nullptr;
        inTab_ = BottomBarNavigationRiverpod::maybeOf(this) != nullptr;
        // A tab selected anew starts a new visit of the library.
        if (*inTab_ && !continuesTabVisit_)
            watch_offline_page_detail::tabIssuesPrompted() = false;
    }
    return *inTab_ ? &watch_offline_page_detail::tabIssuesPrompted() : &issuesDialogOpened_;
}

// Called on every rebuild. While a scan, a repair or a download blocks the prompt the flag stays
// unset, so a later rebuild can still open the dialog.
void WatchOfflinePage::maybeAutoOpenIssuesDialog()
{
    bool* const opened = issuesPromptFlag();
    if (!opened || *opened || !library_ || !library_->hasIssues() || library_->isFixingIssues()
        || library_->isScanning() || hasDownloadsInProgress())
        return;
    *opened = true;
    // The flag is already set here, so rebuilds that run before the timer fires queue no second
    // dialog. The timer also keeps the dialog from opening in the middle of a rebuild, which may
    // itself run inside the constructor.
    QPointer<WatchOfflinePage> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->openIssuesDialog();
    });
}

WatchOfflineFolderTile::Inputs WatchOfflinePage::tileInputs(const AnimeFolderPtr& folder) const
{
    WatchOfflineFolderTile::Inputs in;
    in.folder = folder;
    const QList<EpisodeDownloadPtr> downloads =
        downloads_ ? downloads_->downloadsForFolder(*folder) : QList<EpisodeDownloadPtr>();
    // A queued episode counts as already present if either its id or its number matches, which
    // also covers library episodes without metadata.
    QSet<qint64> ids, numbers;
    for (const auto& e : folder->episodes) {
        if (e->metadata)
            ids.insert(e->metadata->episodeId);
        if (e->number)
            numbers.insert(*e->number);
    }
    // A set of ids, so several jobs for one episode count once. With episodes 1 and 2 in the
    // folder and 2, 3 and 3 again in the queue, only 3 is added and the count is 1.
    QSet<qint64> counted;
    for (const auto& d : downloads) {
        if (!d || ids.contains(d->metadata.episodeId) || numbers.contains(d->metadata.episodeNumber))
            continue;
        counted.insert(d->metadata.episodeId);
    }
    in.activeDownloadCount = int(counted.size());
    // Looks at all the folder's jobs, including those left out of the count above. Downloading an
    // episode again therefore turns on the arrow without raising the number.
    in.hasActiveDownloads = std::any_of(downloads.cbegin(), downloads.cend(), [](const EpisodeDownloadPtr& d) {
        return d && (d->status == DownloadTaskStatus::running || d->status == DownloadTaskStatus::enqueued
                     || d->status == DownloadTaskStatus::paused);
    });
    in.isDeleting = library_ && library_->isDeletingFolder(*folder);
    // Queue items alone are enough to allow deletion. Without episodes or jobs onDelete stays
    // empty, and a long press does nothing.
    const bool canDelete = OfflineLibrary::episodeCount(*folder) >= 1 || !downloads.isEmpty();
    if (canDelete) {
        // The tile may keep this callback after the library is gone, so it holds a guarded pointer
        // and checks it when run.
        QPointer<WatchOfflineProvider> library = library_;
        in.onDelete = [library, folder] {
            if (library)
                library->deleteFolder(folder);
        };
    }
    return in;
}

QWidget* WatchOfflinePage::buildItem(int index)
{
    auto* item = new watch_offline_page_detail::FolderItem;
    rebindItem(item, index);
    return item;
}

bool WatchOfflinePage::rebindItem(QWidget* item, int index)
{
    auto* folderItem = dynamic_cast<watch_offline_page_detail::FolderItem*>(item);
    if (!folderItem)
        return false;
    // Works because rebuild puts the continue folder at index 0 of shown_.
    const bool isContinue = continue_ && index == 0;
    // QList::value gives a null pointer for an index out of range, so a stale index ends in false
    // instead of a crash.
    const AnimeFolderPtr folder = shown_.value(index);
    if (!folder)
        return false;
    folderItem->bind(isContinue, tileInputs(folder));
    return true;
}

// Recomputes the whole page from both holders and is the only place that changes view_, shown_ and
// continue_. Calling it repeatedly is fine; without a library it leaves the page as it was.
void WatchOfflinePage::rebuild()
{
    if (!library_)
        return;
    const int width = this->width();
    const int side = SizeExtensions::isSm(qreal(width)) ? watch_offline_page_detail::kSideSmall : watch_offline_page_detail::kSideWide;
    const int top = AppAppBar::kHeight + 8;
    maybeAutoOpenIssuesDialog();
    issuesButton_->setVisible(library_->hasIssues() && !library_->isFixingIssues() && !hasDownloadsInProgress());

    const QList<EpisodeDownloadPtr> active = downloads_ ? downloads_->activeDownloads() : QList<EpisodeDownloadPtr>();
    const bool queueBusy = !active.isEmpty();
    // While the queue holds anything, scan progress is replaced by idle, so the scan bar stays
    // away.
    const DownloadScanProgress progress = queueBusy ? DownloadScanProgress::idle() : library_->scanProgress();
    const QList<AnimeFolderPtr>& folders = library_->folders();
    const QList<AnimeFolderPtr> activeFolders = downloads_ ? downloads_->activeFolders() : QList<AnimeFolderPtr>();

    View next;
    // A repair hides even a filled list. Loading shows the skeleton only when there is nothing
    // else to show: with no folders but one queued episode, the checks move on and that episode's
    // folder can appear in the list.
    if (library_->isFixingIssues() || (library_->isLoading() && folders.isEmpty() && !queueBusy)) {
        next = View::skeleton;
        // During a repair of, say, 7 folders the skeleton has 7 tiles, matching the list it stands
        // in for.
        skeletonCount_ = folders.isEmpty() ? kSkeletonTiles : int(folders.size());
    } else if (!folders.isEmpty() || !activeFolders.isEmpty()) {
        next = View::list;
    } else if (!library_->isScanning() || queueBusy) {
        // Nothing to list: the banner waits until no scan runs, since a scan may still find
        // folders. A busy queue shows it at once.
        next = View::banner;
    } else {
        next = View::skeleton;
        skeletonCount_ = kSkeletonTiles;
    }
    view_ = next;
    // Cleared for every view, so the skeleton and the banner leave no rows from an earlier list
    // behind.
    shown_.clear();
    continue_.reset();
    if (next == View::list) {
        QList<AnimeFolderPtr> list = foldersWithActiveDownloads(folders, activeFolders);
        continue_ = continueFolder(list);
        // Moves the folder to the front rather than copying it there, so it appears in one row
        // only.
        if (continue_)
            list.removeOne(continue_);
        shown_ = list;
        if (continue_)
            shown_.prepend(continue_);
        list_->setPadding(QMarginsF(side, top, side, 16));
        // shown_ has to be complete by now, as the list may ask for rows from here on. The refresh
        // is needed as well, because the folders can change while their number stays the same.
        list_->setItemCount(int(shown_.size()));
        list_->refreshItems();
        stack_->setCurrentWidget(list_);
    } else if (next == View::skeleton) {
        skeleton_->setCount(skeletonCount_);
        skeleton_->setInsets(QMargins(side, top, side, 0));
        stack_->setCurrentWidget(skeleton_);
    } else {
        stack_->setCurrentWidget(banner_);
    }
    overlay_->setProgress(next != View::banner && progress.isActive, progress.value());
}
