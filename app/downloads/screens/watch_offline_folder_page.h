#pragma once
// The offline folder page ("/folder?animeName=…&dubName=…"): the downloaded episodes of one title in
// one dub, merged with the episodes of that folder that are queued or downloading now (a queued
// episode hides the library entry of the same episode). Rows are sorted by number, numberless rows
// after them by title. The app bar shows the title (two lines at most), the dub below it, and a
// menu: "Открыть аниме", "Докачать аниме" (continue downloading the title through the download
// dialog) and "Удалить все".
//
// The folder is looked up by name on every update (library first, then the queue, both in NFC), so
// the page keeps working while the folder moves from the queue into the library. A queued episode
// that finished and is whole on disk starts one library reload (never twice for one job). A folder
// nobody knows shows "Нет загрузок" once no scan runs and leaves one breadcrumb per kind.
//
// The page owns no library data: it updates its widgets whenever either holder notifies.
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

#include "anime_description_page/models/kodik_studio.h"
#include "downloads/logic/episode_downloader.h"
#include "downloads/logic/episode_source.h"
#include "downloads/models/anime_folder.h"

class AnimeDescriptionService;
class DownloadFolderPagePlaceholder;
class DownloadProvider;
class FolderDownloadBar;
class KitIconButton;
class LazyListView;
class QLabel;
class QMenu;
class QStackedLayout;
class ScanBarOverlay;
class SmoothAutoScrollController;
class WatchOfflineProvider;
class WatchOfflineTile;

class WatchOfflineFolderPage : public QWidget {
    Q_OBJECT
public:
    enum class View { skeleton, list, banner };

    // One row: a library episode, a queue item, or both.
    struct Row {
        DownloadedEpisodePtr episode;
        EpisodeDownloadPtr download;
        std::optional<qint64> episodeId() const;
        std::optional<qint64> number() const;
        QString title() const;
        QString stableKey() const;
        QString tileKey() const { return QStringLiteral("episode-") + stableKey(); }
    };
    static bool rowBefore(const Row& a, const Row& b);
    // The rows of a folder and its queue items, sorted.
    static QList<Row> rowsFor(const AnimeFolder& folder, const QList<EpisodeDownloadPtr>& downloads);

    // ---- continuing a folder's download ----
    static KodikStudioPtr findStudioForFolder(const QList<KodikStudioPtr>& studios, const AnimeFolder& folder);
    static void attachExternalSource(const QList<KodikStudioPtr>& studios, const KodikStudioPtr& studio);
    static QList<EpisodeSourcePtr> downloadSourcesForStudio(const KodikStudioPtr& studio, bool preferKodik);
    static QList<EpisodeSourcePtr> sortPreferredSource(QList<EpisodeSourcePtr> sources, bool preferKodik);

    // Null holders: the application's.
    WatchOfflineFolderPage(QString animeName, QString dubName, WatchOfflineProvider* library = nullptr,
                           DownloadProvider* downloads = nullptr, QWidget* parent = nullptr);
    ~WatchOfflineFolderPage() override;

    const QString& animeName() const { return animeName_; }
    const QString& dubName() const { return dubName_; }
    View view() const { return view_; }
    QList<Row> rows() const { return rows_; }
    AnimeFolderPtr folder() const;
    // The folder menu's rows: label and whether it is enabled.
    QList<QPair<QString, bool>> menuState() const;
    QMenu* openMenu();
    KitIconButton* menuButton() const { return menuButton_; }
    LazyListView* list() const { return list_; }
    // The panel that follows the folder's queue at the bottom of the page.
    FolderDownloadBar* downloadBar() const { return downloadBar_; }
    WatchOfflineTile* tileAt(int index) const;
    QString titleText() const;
    QString dubText() const;
    int reloadsStarted() const { return reloadsStarted_; }

    QCoro::Task<void> openDownloadDialogForFolder(AnimeFolderPtr folder);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    AnimeFolderPtr libraryFolder() const;
    void refreshActiveDownloads(const QList<EpisodeDownloadPtr>& downloads);
    void endRefresh();
    void reportFolderIssue(int activeDownloads, const QString& reason, const AnimeFolderPtr& folder);
    QWidget* buildTile(int index);
    bool rebindTile(QWidget* item, int index);

    QString animeName_;
    QString dubName_;
    QPointer<WatchOfflineProvider> library_;
    QPointer<DownloadProvider> downloads_;
    std::unique_ptr<AnimeDescriptionService> titleService_;
    QSet<QString> refreshedJobIds_;
    bool refreshRunning_ = false;
    // A job finished while a reload ran (the running scan may have missed its files): one more
    // reload follows the running one.
    bool refreshAgain_ = false;
    bool missingFolderReported_ = false;
    bool otherIssueReported_ = false;
    int reloadsStarted_ = 0;
    View view_ = View::skeleton;
    QList<Row> rows_;
    AnimeFolderPtr folder_;

    SmoothAutoScrollController* scroll_ = nullptr;
    KitIconButton* menuButton_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* dub_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    DownloadFolderPagePlaceholder* skeleton_ = nullptr;
    LazyListView* list_ = nullptr;
    QWidget* banner_ = nullptr;
    ScanBarOverlay* overlay_ = nullptr;
    FolderDownloadBar* downloadBar_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
