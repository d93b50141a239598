/*
 * Shows the episodes of one title and dub, merging the library's entries with the items still in
 * the download queue. A change signal from either provider runs rebuild(), which looks the folder
 * up again, computes the rows and picks one of three views: skeleton, list or banner. Tiles are
 * filled from the rows by index, so the rows must be set before the list is refreshed. When a
 * queue item finishes, the page starts a library reload, one at a time. The menu opens the title,
 * continues its download or deletes the folder.
 */
#include "downloads/screens/watch_offline_folder_page.h"

#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <utility>

#include "anime_description_page/services/anime_description_service.h"
#include "components/popup_item.h"
#include "components/banners/banners.h"
#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icons.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/snack_bars.h"
#include "downloads/components/watch_offline_tile.h"
#include "downloads/models/download_stores.h"
#include "downloads/models/offline_library_values.h"
#include "downloads/providers/download_provider.h"
#include "downloads/providers/watch_offline_provider.h"
#include "downloads/screens/offline_library_parts.h"
#include "downloads/screens/offline_queue_access.h"
#include "downloads/screens/watch_offline_page.h"
#include "downloads/widgets/download_bars.h"
#include "navigation/global_navigator.h"
#include "navigation/responsive_scaffold.h"
#include "provider_container.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/crash_reporter.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace watch_offline_folder_page_detail {

constexpr int kRowExtent = 60 + 8;
// Bottom padding of the list while the folder has queue items, in place of 16, so the last row can
// scroll clear of the floating download panel.
constexpr int kBusyBottom = 96;
constexpr int kBarBottomGap = 12;

// Brings text to composed form so that names which look alike compare equal: "й" may arrive as one
// code point or as "и" plus a combining breve, and both come out as the single one.
QString nfc(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

// A queue item as a library entry: its job folder, number, dub, metadata and job.
DownloadedEpisodePtr episodeFromDownload(const EpisodeDownload& d)
{
    auto e = std::make_shared<DownloadedEpisode>();
    e->file = QFileInfo(d.job.folderName);
    // The number doubles as the name, so the row of queued episode 5 is titled "5" and
    // Row::title() does not get as far as the download's own name.
    e->name = QString::number(d.metadata.episodeNumber);
    e->dub = d.metadata.dubName;
    e->number = d.metadata.episodeNumber;
    e->metadata = d.metadata;
    e->job = d.job;
    return e;
}

} // namespace watch_offline_folder_page_detail

// ---- rows ---------------------------------------------------------------------------------------

std::optional<qint64> WatchOfflineFolderPage::Row::episodeId() const
{
    // Metadata on the episode wins. An episode without it has an id only if the row also carries a
    // queue item.
    if (episode && episode->metadata)
        return episode->metadata->episodeId;
    if (download)
        return download->metadata.episodeId;
    return std::nullopt;
}

std::optional<qint64> WatchOfflineFolderPage::Row::number() const
{
    if (episode && episode->number)
        return episode->number;
    if (download)
        return download->metadata.episodeNumber;
    return std::nullopt;
}

QString WatchOfflineFolderPage::Row::title() const
{
    if (episode)
        return episode->name;
    if (download)
        return download->episodeName();
    return {};
}

// Identifies a row by the strongest thing known about it: id, then number, then storage name, then
// title. The prefixes keep the kinds apart: id 5 gives "id-5" and number 5 gives "number-5", so
// the two are not taken for the same episode.
QString WatchOfflineFolderPage::Row::stableKey() const
{
    if (const auto id = episodeId())
        return QStringLiteral("id-") + QString::number(*id);
    if (const auto n = number())
        return QStringLiteral("number-") + QString::number(*n);
    if (episode) {
        const QString storage = OfflineLibrary::storageName(*episode);
        if (!storage.isEmpty())
            return QStringLiteral("storage-") + watch_offline_folder_page_detail::nfc(storage);
    }
    return QStringLiteral("title-") + watch_offline_folder_page_detail::nfc(title());
}

// Sorts by number, puts rows without a number last, and settles equal or absent numbers by title.
// Comparing numbers as numbers puts episode 2 before episode 10, which text order would reverse.
bool WatchOfflineFolderPage::rowBefore(const Row& a, const Row& b)
{
    const auto na = a.number();
    const auto nb = b.number();
    if (na && nb && *na != *nb)
        return *na < *nb;
    if (bool(na) != bool(nb))
        return bool(na);
    return watch_offline_folder_page_detail::nfc(a.title()) < watch_offline_folder_page_detail::nfc(b.title());
}

// Queue items go in first and are all kept, apart from null ones. A library episode is then added
// unless a queue item has the same id, so an episode being downloaded again shows one row, the one
// with the download's state and actions.
QList<WatchOfflineFolderPage::Row> WatchOfflineFolderPage::rowsFor(const AnimeFolder& folder,
                                                                   const QList<EpisodeDownloadPtr>& downloads)
{
    QList<Row> queue;
    QSet<qint64> ids;
    QSet<QString> keys;
    for (const auto& d : downloads) {
        if (!d)
            continue;
        Row r{watch_offline_folder_page_detail::episodeFromDownload(*d), d};
        if (const auto id = r.episodeId())
            ids.insert(*id);
        keys.insert(r.stableKey());
        queue.append(r);
    }
    QList<Row> rows = queue;
    for (const auto& e : folder.episodes) {
        Row r{e, nullptr};
        if ((e->metadata && ids.contains(e->metadata->episodeId)) || keys.contains(r.stableKey()))
            continue;
        rows.append(r);
    }
    // The stable sort leaves rows that tie on number and title in the order they were added, queue
    // items ahead of library ones, so they don't swap places between rebuilds.
    std::stable_sort(rows.begin(), rows.end(), &WatchOfflineFolderPage::rowBefore);
    return rows;
}

// ---- continuing a download ----------------------------------------------------------------------

KodikStudioPtr WatchOfflineFolderPage::findStudioForFolder(const QList<KodikStudioPtr>& studios, const AnimeFolder& folder)
{
    // Only the first episode that carries metadata is consulted; it supplies the fallback key for
    // the second search below.
    std::optional<DownloadedEpisodeMetadata> meta;
    for (const auto& e : folder.episodes) {
        if (e->metadata) {
            meta = e->metadata;
            break;
        }
    }
    // The folder's own studio id is tried against the whole list before the fallback, so an exact
    // match late in the list still beats an earlier match by kodikId.
    for (const auto& s : studios) {
        if (s && folder.studioId && s->id == *folder.studioId)
            return s;
    }
    if (meta) {
        for (const auto& s : studios) {
            if (s && s->kodikId == meta->studioKodikId)
                return s;
        }
    }
    return nullptr;
}

// Links an internal studio to the entry of the same dub in the title's studio list, which later
// gives the dialog a second source. The link is written into the shared studio object itself, and
// a twin that is already set is kept. Without a name match the studio stays as it was.
void WatchOfflineFolderPage::attachExternalSource(const QList<KodikStudioPtr>& studios, const KodikStudioPtr& studio)
{
    if (!studio || studio->kodikTwin)
        return;
    const QString anilibria = QString::fromLatin1(KodikStudio::kInternalAnilibria);
    const QString animevost = QString::fromLatin1(KodikStudio::kInternalAnimeVost);
    if (studio->kodikId == anilibria) {
        const QString site = BuildSettings::instance().anilibriaSite;
        for (const auto& s : studios) {
            if (!s || s->kodikId == anilibria)
                continue;
            // The configured site name counts only when it is set; otherwise an empty setting
            // would match a studio with an empty name.
            if (s->studioName == QLatin1String("AniLibria") || s->studioName == QStringLiteral("AniLiberty (AniLibria)")
                || (!site.isEmpty() && s->studioName == site)) {
                studio->kodikTwin = s;
                return;
            }
        }
    } else if (studio->kodikId == animevost) {
        for (const auto& s : studios) {
            if (s && s->kodikId != animevost && s->studioName == QLatin1String("AnimeVost")) {
                studio->kodikTwin = s;
                return;
            }
        }
    }
}

// Builds the sources offered for a studio, the preferred one first. A studio of the kodik type has
// just one source and returns early. The other two types get their own downloader and, if a twin
// was attached, a Kodik source after it. So attachExternalSource() has to run before this. A null
// studio gives an empty list.
QList<EpisodeSourcePtr> WatchOfflineFolderPage::downloadSourcesForStudio(const KodikStudioPtr& studio, bool preferKodik)
{
    QList<EpisodeSourcePtr> sources;
    if (!studio)
        return sources;
    const QString label = buildKodikQueueLabel(studio->studioName);
    switch (studio->providerType) {
    case AnimeDubProviderType::kodik:
        sources << std::make_shared<KodikEpisodeSource>(studio->id, EpisodeDownloader::kodik(label, studio, QString()));
        return sources;
    case AnimeDubProviderType::anilibira:
        sources << std::make_shared<EpisodeSource>(studio->id, EpisodeDownloader::hls(studio),
                                                   AnimeDubProviderType::anilibira, studio->studioName);
        break;
    case AnimeDubProviderType::animevost:
        sources << std::make_shared<EpisodeSource>(studio->id, EpisodeDownloader::singleFile(studio),
                                                   AnimeDubProviderType::animevost, studio->studioName);
        break;
    }
    if (studio->kodikTwin)
        sources << std::make_shared<KodikEpisodeSource>(studio->kodikTwin->id,
                                                        EpisodeDownloader::kodik(label, studio, QString()));
    return sortPreferredSource(sources, preferKodik);
}

QList<EpisodeSourcePtr> WatchOfflineFolderPage::sortPreferredSource(QList<EpisodeSourcePtr> sources, bool preferKodik)
{
    if (!preferKodik)
        return sources;
    // Moves Kodik sources to the front and keeps the order within both groups: [own, Kodik]
    // becomes [Kodik, own].
    std::stable_sort(sources.begin(), sources.end(), [](const EpisodeSourcePtr& a, const EpisodeSourcePtr& b) {
        const bool ka = dynamic_cast<KodikEpisodeSource*>(a.get()) != nullptr;
        const bool kb = dynamic_cast<KodikEpisodeSource*>(b.get()) != nullptr;
        return ka && !kb;
    });
    return sources;
}

// Loads the title's description, finds the studio the folder came from, builds its sources and
// opens the dialog on them. A step that fails ends the run with its own error message. The checks
// on the ids repeat those of the menu entry, because both are dereferenced further down.
QCoro::Task<void> WatchOfflineFolderPage::openDownloadDialogForFolder(AnimeFolderPtr folder)
{
    GlobalNavigator& nav = GlobalNavigator::instance();
    if (!folder || !folder->animeId || !folder->studioId) {
        nav.showSnackBar(SnackBars::error(QStringLiteral("Не удалось найти источник для скачивания")));
        co_return;
    }
    // The coroutine keeps its own share of this flag, so it can still read it after the page is
    // gone. Members must not be touched after an await until the flag has been checked.
    const std::shared_ptr<bool> alive = alive_;
    AnimeDescriptionService* service = titleService_.get();
    const AnimePtr anime = co_await service->getAnimeDescription(*folder->animeId);
    if (!*alive)
        co_return;
    if (!anime) {
        nav.showSnackBar(SnackBars::error(QStringLiteral("Не удалось загрузить аниме")));
        co_return;
    }
    const KodikStudioPtr studio = findStudioForFolder(anime->kodikStudios, *folder);
    if (!studio) {
        nav.showSnackBar(SnackBars::error(QStringLiteral("Не удалось найти озвучку для скачивания")));
        co_return;
    }
    attachExternalSource(anime->kodikStudios, studio);
    // One episode already downloaded from Kodik is enough to put that source first, so the rest of
    // the folder continues from the same place.
    const bool preferKodik = std::any_of(folder->episodes.cbegin(), folder->episodes.cend(), [](const DownloadedEpisodePtr& e) {
        return e->job && e->job->sourceType == DownloadSourceType::kodik;
    });
    const QList<EpisodeSourcePtr> sources = downloadSourcesForStudio(studio, preferKodik);
    if (sources.isEmpty()) {
        nav.showSnackBar(SnackBars::error(QStringLiteral("Не удалось подготовить скачивание")));
        co_return;
    }
    // Picks the first link that is present. It tests presence, not content, so a link that is set
    // but empty still wins; with none present the result is an empty string, not a missing value.
    auto first = [](std::initializer_list<std::optional<QString>> links) {
        for (const auto& l : links) {
            if (l)
                return *l;
        }
        return QString();
    };
    OfflineQueueAccess::OpenDownloadsRequest request;
    request.animeName = anime->getName();
    request.sources = sources;
    request.dubName = studio->studioName;
    request.backgroundUrl = first({anime->fullScreenshotLink, anime->fullImageLink, anime->imageWorldArt});
    request.fillers = anime->fillers;
    request.posterUrl = first({anime->imageWorldArt, anime->malImage, anime->fullImageLink});
    request.animeId = anime->animeId;
    const bool opened = co_await OfflineQueueAccess::openDownloads(downloads_, request);
    // The page may have been closed while the dialog call was running, in which case the message
    // is dropped.
    if (!opened && *alive)
        nav.showSnackBar(SnackBars::error(QStringLiteral("Не удалось подготовить скачивание")));
}

// ---- the page -----------------------------------------------------------------------------------

WatchOfflineFolderPage::WatchOfflineFolderPage(QString animeName, QString dubName, WatchOfflineProvider* library,
                                               DownloadProvider* downloads, QWidget* parent)
    : QWidget(parent), animeName_(std::move(animeName)), dubName_(std::move(dubName)),
      library_(library ? library : providers().watchOfflineRiverpod()),
      downloads_(downloads ? downloads : providers().downloadRiverpod()),
      titleService_(std::make_unique<AnimeDescriptionService>())
{
    setObjectName(QStringLiteral("watchOfflineFolderPage"));
    scroll_ = new SmoothAutoScrollController({}, this);
    const MyTheme& theme = MyTheme::current();

    auto* titleBox = new QWidget;
    auto* titleColumn = new QVBoxLayout(titleBox);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    title_ = offlineTextLabel(titleBox, theme.titleTextStyle.withSize(16).withWeight(600));
    title_->setObjectName(QStringLiteral("folderPageTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    // With the width hint ignored, a long title can't force the app bar wider; it wraps within the
    // space it is given.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    dub_ = offlineTextLabel(titleBox, theme.secondaryTextStyle.withSize(12));
    dub_->setObjectName(QStringLiteral("folderPageDub"));
    dub_->setAlignment(Qt::AlignCenter);
    dub_->setText(dubName_);
    titleColumn->addWidget(title_);
    titleColumn->addWidget(dub_);
    QPointer<WatchOfflineFolderPage> self = this;
    menuButton_ = new KitIconButton(AppIcons::material(QStringLiteral("more-vert")), 24, 40, [self] {
        if (self)
            self->openMenu();
    });
    menuButton_->setObjectName(QStringLiteral("folderMenuButton"));
    // The title box spans the bar between its controls; its texts centre themselves.
    auto* appBar = new AppAppBar(nullptr, titleBox, {menuButton_}, Qt::AlignVCenter);

    skeleton_ = new DownloadFolderPagePlaceholder;
    list_ = new LazyListView(scroll_);
    list_->setObjectName(QStringLiteral("offlineEpisodeList"));
    list_->setItemExtent(watch_offline_folder_page_detail::kRowExtent);
    // The list makes tiles through the first callback and refills existing ones through the
    // second. Both read rows_ at call time, so a tile gets whatever the last rebuild() left at its
    // index.
    list_->setItemBuilder([this](int index) { return buildTile(index); },
                          [this](QWidget* item, int index) { return rebindTile(item, index); });
    downloadBar_ = new FolderDownloadBar(nullptr, downloads_);
    const OfflinePageBody body = installOfflinePageBody(this, appBar, skeleton_, list_, downloadBar_);
    stack_ = body.stack;
    banner_ = body.banner;
    overlay_ = body.overlay;

    if (library_)
        connect(library_, &ChangeNotifier::changed, this, &WatchOfflineFolderPage::rebuild);
    if (downloads_)
        connect(downloads_, &ChangeNotifier::changed, this, &WatchOfflineFolderPage::rebuild);
    // Has to come after the widgets and the stack are in place, since rebuild() uses them all
    // without null checks.
    rebuild();
    // The first load waits for the event loop, so it starts after the constructor has returned.
    // With the page as context, the timer does not fire once the page is destroyed.
    QTimer::singleShot(0, this, [self] {
        if (self && self->library_)
            spawn(self->library_->loadDownloads(false));
    });
}

// Tells coroutines that outlive the page to stop using its members.
WatchOfflineFolderPage::~WatchOfflineFolderPage()
{
    *alive_ = false;
}

void WatchOfflineFolderPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setWindowTitle(QString::fromUtf8(WatchOfflinePage::kWindowTitle));
    // The page normally sits inside another window, whose title is the visible one, so that window
    // is renamed as well.
    if (QWidget* w = window(); w && w != this)
        w->setWindowTitle(QString::fromUtf8(WatchOfflinePage::kWindowTitle));
    rebuild();
}

// The elided title, the side margins and the skeleton's insets depend on the width, so a new size
// needs a full rebuild.
void WatchOfflineFolderPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

QString WatchOfflineFolderPage::titleText() const
{
    return title_->text();
}

QString WatchOfflineFolderPage::dubText() const
{
    return dub_->text();
}

AnimeFolderPtr WatchOfflineFolderPage::libraryFolder() const
{
    return library_ ? library_->findAnimeFolder(watch_offline_folder_page_detail::nfc(animeName_), dubName_) : nullptr;
}

// The library's folder takes precedence. The queue's folder is the fallback for a title whose
// first episodes are still downloading and which the library does not list yet.
AnimeFolderPtr WatchOfflineFolderPage::folder() const
{
    if (AnimeFolderPtr f = libraryFolder())
        return f;
    return downloads_ ? downloads_->findActiveFolder(watch_offline_folder_page_detail::nfc(animeName_), watch_offline_folder_page_detail::nfc(dubName_)) : nullptr;
}

// Gives the label and enabled state of the menu entries. openMenu() pairs them by position with
// its icons and actions, so the three lists must keep the same order. Deleting needs a library
// folder: one known only from the queue leaves that entry disabled. When there is a library
// folder, folder() returns it too, which is why f can be dereferenced there.
QList<QPair<QString, bool>> WatchOfflineFolderPage::menuState() const
{
    const AnimeFolderPtr f = folder();
    const AnimeFolderPtr lib = libraryFolder();
    return {
        {QStringLiteral("Открыть аниме"), f && f->animeId && *f->animeId != 0},
        {QStringLiteral("Докачать аниме"), f && f->animeId && f->studioId},
        {QStringLiteral("Удалить все"), lib && library_ && !library_->isDeletingFolder(*f)},
    };
}

// Folder and states are read once, at opening, and the actions work on that snapshot even if the
// page rebuilds meanwhile. popup() does not block, so the menu is returned while still open and
// deletes itself when closed.
QMenu* WatchOfflineFolderPage::openMenu()
{
    const AnimeFolderPtr f = folder();
    const AnimeFolderPtr lib = libraryFolder();
    const QList<QPair<QString, bool>> state = menuState();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("folderMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<AppIconData> icons = {AppIcons::openArrow(), AppIcons::material(QStringLiteral("download")),
                                      AppIcons::material(QStringLiteral("delete"))};
    QPointer<WatchOfflineFolderPage> self = this;
    QPointer<WatchOfflineProvider> library = library_;
    // These capture guarded pointers instead of the bare page or library, as either may be gone by
    // the time an entry is chosen.
    const QList<std::function<void()>> actions = {
        [f] { spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/anime/") + QString::number(f->animeId.value_or(0)))); },
        [self, f] {
            if (self)
                spawn(self->openDownloadDialogForFolder(f));
        },
        [library, lib] {
            if (library)
                library->deleteFolder(lib);
        },
    };
    for (int i = 0; i < state.size(); ++i) {
        auto* action = new QWidgetAction(menu);
        action->setDefaultWidget(new PopupItem(icons[i], state[i].first));
        action->setText(state[i].first);
        action->setEnabled(state[i].second);
        const auto run = actions[i];
        // Disabled entries get no handler. The first action dereferences f without a check and
        // relies on this, since f is null when no folder was found.
        if (state[i].second)
            connect(action, &QAction::triggered, menu, [run] { run(); });
        menu->addAction(action);
    }
    menu->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
    return menu;
}

WatchOfflineTile* WatchOfflineFolderPage::tileAt(int index) const
{
    return qobject_cast<WatchOfflineTile*>(list_->builtItem(index));
}

QWidget* WatchOfflineFolderPage::buildTile(int index)
{
    auto* tile = new WatchOfflineTile({});
    rebindTile(tile, index);
    return tile;
}

// Fills a new or reused tile with the row at the index. It returns false for a foreign widget or
// an index outside rows_, which can happen after the rows have shrunk.
bool WatchOfflineFolderPage::rebindTile(QWidget* item, int index)
{
    auto* tile = qobject_cast<WatchOfflineTile*>(item);
    if (!tile || index < 0 || index >= rows_.size())
        return false;
    const Row row = rows_[index];
    const AnimeFolderPtr f = folder_;
    // The callbacks hold guarded providers and shared episode data, not the page or the row index.
    // A click therefore acts on the episode the tile was filled with, even if the rows have since
    // been reordered.
    QPointer<WatchOfflineProvider> library = library_;
    QPointer<DownloadProvider> downloads = downloads_;
    WatchOfflineTileInputs in;
    in.episode = row.episode;
    in.folder = f;
    in.download = row.download;
    const DownloadedEpisodePtr episode = row.episode;
    in.onDelete = [library, episode] {
        if (library)
            spawn(library->deleteFile(episode));
    };
    in.onRepair = [library, f, episode] {
        if (library)
            spawn(library->repairBrokenEpisodes(f, episode));
    };
    in.onCancelRepair = [library, episode] {
        if (library)
            library->cancelRepairFile(episode);
    };
    // Cancel and retry exist only for rows backed by a queue item. Cancel affects that item, while
    // retry covers the failed items of the whole folder.
    if (row.download) {
        const EpisodeDownloadPtr d = row.download;
        in.onCancelDownload = [downloads, d] { spawn(OfflineQueueAccess::cancelDownload(downloads, d)); };
        if (OfflineQueueAccess::canRetryFailedDownloads())
            in.onRetry = [downloads, f] { spawn(OfflineQueueAccess::retryFailedDownloadsForFolder(downloads, f)); };
    }
    if (library_ && episode) {
        in.isRepairing = library_->isRepairing(*episode);
        in.isRepairQueued = library_->isRepairQueued(*episode);
        // Deleting the folder marks its episodes as being deleted too, not just those removed one
        // by one.
        in.isDeleting = (f && library_->isDeletingFolder(*f)) || library_->isDeletingEpisode(*episode);
        in.repairProgress = library_->repairProgress(*episode);
    }
    tile->setInputs(std::move(in));
    tile->setProperty("tileKey", row.tileKey());
    return true;
}

// Looks for a completed download whose files can be played and which has not yet caused a reload,
// then reloads the library so it picks the episode up. It takes one job per call; the job id is
// remembered, so the same finished item does not start a reload on every rebuild.
void WatchOfflineFolderPage::refreshActiveDownloads(const QList<EpisodeDownloadPtr>& downloads)
{
    EpisodeDownloadPtr finished;
    for (const auto& d : downloads) {
        if (d && d->status == DownloadTaskStatus::complete && !refreshedJobIds_.contains(d->task.jobId)
            && d->job.isPlayableOnDisk()) {
            finished = d;
            break;
        }
    }
    if (!finished)
        return;
    // The job is not marked here, so endRefresh() will find it again. If A and B finish together,
    // A starts a reload, a rebuild during it sees B and sets the flag, and the end of A's reload
    // starts one for B.
    if (refreshRunning_) {
        refreshAgain_ = true;
        return;
    }
    refreshedJobIds_.insert(finished->task.jobId);
    refreshRunning_ = true;
    ++reloadsStarted_;
    QPointer<WatchOfflineFolderPage> self = this;
    // This runs inside rebuild(), so the load is put off until that has finished, to keep a change
    // signal from re-entering it.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        QPointer<WatchOfflineProvider> library = self->library_;
        // The pointers are passed as parameters because a coroutine copies those into its own
        // frame. Captures would live in the temporary lambda, which is gone after the first
        // suspension.
        spawn([](QPointer<WatchOfflineFolderPage> self, QPointer<WatchOfflineProvider> library) -> QCoro::Task<void> {
            // Its destructor ends the refresh however the coroutine finishes, including by an
            // exception. Otherwise refreshRunning_ would stay set and block later reloads.
            struct Clear {
                QPointer<WatchOfflineFolderPage> self;
                ~Clear()
                {
                    if (self)
                        self->endRefresh();
                }
            } clear{self};
            if (library)
                co_await library->loadDownloads(false, false);
        }(self, library));
    });
}

void WatchOfflineFolderPage::endRefresh()
{
    refreshRunning_ = false;
    // The exchange comes first so that the request is cleared even when there is no holder or
    // folder to repeat it for.
    if (!std::exchange(refreshAgain_, false) || !downloads_ || !folder_)
        return;
    refreshActiveDownloads(OfflineQueueAccess::downloadsForFolder(*downloads_, *folder_));
}

// Logs why the page has nothing to show. In the message, folderEpisodes is -1 when there was no
// folder and 0 when it was found empty; missing ids are logged as 0.
void WatchOfflineFolderPage::reportFolderIssue(int activeDownloads, const QString& reason, const AnimeFolderPtr& f)
{
    // Holds one flag for a missing folder and one for any other reason. rebuild() runs on every
    // signal and resize, and without them would log the same state over and over.
    bool& reported = reason == QLatin1String("missing_folder") ? missingFolderReported_ : otherIssueReported_;
    if (reported)
        return;
    reported = true;
    const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    CrashReporter::log(QStringLiteral("downloads_folder_page_issue reason=%1 anime=\"%2\" dub=\"%3\" isScanning=%4 "
                                      "isLoading=%5 folders=%6 activeFolders=%7 folderEpisodes=%8 activeDownloads=%9 "
                                      "animeId=%10 studioId=%11")
                           .arg(reason, watch_offline_folder_page_detail::nfc(animeName_), watch_offline_folder_page_detail::nfc(dubName_), b(library_ && library_->isScanning()),
                                b(library_ && library_->isLoading()))
                           .arg(library_ ? library_->folders().size() : 0)
                           .arg(downloads_ ? downloads_->activeFolders().size() : 0)
                           .arg(f ? f->episodes.size() : -1)
                           .arg(activeDownloads)
                           .arg(f ? f->animeId.value_or(0) : 0)
                           .arg(f ? f->studioId.value_or(0) : 0));
}

// Recomputes everything shown from the current state of both providers, so it can be called at any
// time and any number of times. Without a library it does nothing.
void WatchOfflineFolderPage::rebuild()
{
    if (!library_)
        return;
    // The title may wrap onto two lines, so it is elided to twice the free width: a page 400 wide
    // leaves 240 per line and 480 in total. The lower bound of 1 keeps the width positive on a
    // page narrower than 160.
    title_->setText(QFontMetrics(title_->font()).elidedText(animeName_, Qt::ElideRight, std::max(1, width() - 160) * 2));
    const int top = AppAppBar::kHeight + 16;
    const int side = SizeExtensions::isSm(qreal(width())) ? 12 : 48;
    DownloadScanProgress progress = library_->scanProgress();
    folder_ = folder();
    // Cleared up front, so the skeleton and banner views leave no stale rows for tiles to be
    // filled from.
    rows_.clear();

    auto showSkeleton = [&] {
        view_ = View::skeleton;
        skeleton_->setInsets(QMargins(side, top, side, 0));
        stack_->setCurrentWidget(skeleton_);
    };
    // Comes before the folder check: while issues are being fixed the skeleton is shown even for a
    // folder that has episodes.
    if (library_->isFixingIssues()) {
        showSkeleton();
    } else if (folder_) {
        const QList<EpisodeDownloadPtr> downloads =
            downloads_ ? OfflineQueueAccess::downloadsForFolder(*downloads_, *folder_) : QList<EpisodeDownloadPtr>();
        const bool busy = !downloads.isEmpty();
        // An empty folder during a scan may still fill up, so it waits on the skeleton. Queue
        // items are enough to show the list at once.
        if (library_->isScanning() && folder_->episodes.isEmpty() && !busy) {
            showSkeleton();
        } else {
            refreshActiveDownloads(downloads);
            rows_ = rowsFor(*folder_, downloads);
            if (!rows_.isEmpty()) {
                view_ = View::list;
                // With queue items present the scan bar is switched off, leaving the download
                // panel as the one progress display.
                if (busy)
                    progress = DownloadScanProgress::idle();
                list_->setPadding(QMarginsF(side, top, side, busy ? watch_offline_folder_page_detail::kBusyBottom : 16));
                // The count is set before the refresh, so the refresh works with the new number of
                // rows.
                list_->setItemCount(int(rows_.size()));
                list_->refreshItems();
                stack_->setCurrentWidget(list_);
            } else if (!library_->isScanning()) {
                reportFolderIssue(int(downloads.size()), QStringLiteral("empty_folder"), folder_);
                view_ = View::banner;
                stack_->setCurrentWidget(banner_);
            } else {
                showSkeleton();
            }
        }
    } else if (!library_->isScanning()) {
        // Absence is reported only once no scan is running; until then the folder may still turn
        // up, and the skeleton stays.
        reportFolderIssue(downloads_ ? int(downloads_->activeDownloads().size()) : 0, QStringLiteral("missing_folder"), nullptr);
        view_ = View::banner;
        stack_->setCurrentWidget(banner_);
    } else {
        showSkeleton();
    }
    // The banner says that there is nothing here, so no scan progress is shown above it.
    overlay_->setProgress(view_ != View::banner && progress.isActive, progress.value());
    downloadBar_->setContentsMargins(side, 0, side, watch_offline_folder_page_detail::kBarBottomGap);
    // Also passes null when no folder was found, so the panel does not keep the previous one.
    downloadBar_->setFolder(folder_);
}
