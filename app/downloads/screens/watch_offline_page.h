#pragma once
// The offline library screen ("/downloads"): one tile per library folder (a title in one dub),
// folders still only in the download queue included; the folder watched last and not finished at
// the top under "Продолжить"; a thin scan bar while the library is scanned (hidden while anything
// is queued); skeleton tiles while the first data loads (or while the issues fix runs); the banner
// "Нет загрузок" when there is nothing. When the last scan found problems and nothing downloads, an
// app-bar button opens the downloads issues dialog, and the dialog opens by itself once per visit.
//
// The screen owns no data: it updates its widgets whenever the library or the download holder
// notifies. Its creation starts one library load (not awaited).
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "downloads/models/anime_folder.h"

class DownloadPagePlaceholder;
class DownloadProvider;
class FittedText;
class ItemListCard;
class KitIconButton;
class LazyListView;
class QLabel;
class QStackedLayout;
class ScanBarOverlay;
class SmoothAutoScrollController;
class WatchOfflineProvider;

// The library's folder tile: a 60-high list card with a folder (or, while downloading, a shimmering
// download) icon, the title, "<dub> • <quality>" (or "Удаляется"), and the episode count (a spinner
// while deleting). A tap opens the folder page, a long press asks to delete it; both are ignored
// while the folder is being deleted.
class WatchOfflineFolderTile : public QWidget {
    Q_OBJECT
public:
    // One sweep of the download icon's shimmer.
    static constexpr qint64 kShimmerMs = 1500;

    struct Inputs {
        AnimeFolderPtr folder;
        int activeDownloadCount = 0;
        bool hasActiveDownloads = false;
        bool isDeleting = false;
        std::function<void()> onDelete; // absent when there is nothing to delete
    };
    explicit WatchOfflineFolderTile(Inputs inputs, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }
    QString titleText() const;
    QString subtitleText() const;
    QString countText() const;
    bool showsSpinner() const;
    bool showsDownloadIcon() const;
    // The download icon's shimmer: running only while the folder downloads and the tile can be
    // seen; its phase goes 0 → 1 across the icon and starts again.
    bool shimmerRunning() const;
    double shimmerPhase() const;
    QWidget* leadingIcon() const { return icon_; }
    ItemListCard* card() const { return card_; }

private:
    void refresh();
    void tap();
    void longPress();
    Inputs inputs_;
    ItemListCard* card_ = nullptr;
    QWidget* icon_ = nullptr;
    FittedText* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* spinner_ = nullptr;
};

class WatchOfflinePage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kWindowTitle = "V E L M O R A - ЗАГРУЗКИ";
    static constexpr const char* kIssuesTooltip = "Проверка загрузок";
    static constexpr int kSkeletonTiles = 8;

    enum class View { skeleton, list, banner };

    // Null holders: the application's.
    explicit WatchOfflinePage(QString title, WatchOfflineProvider* library = nullptr,
                              DownloadProvider* downloads = nullptr, QWidget* parent = nullptr);
    ~WatchOfflinePage() override;

    // ---- rules (also used by tests) ----
    // Library folders plus queue folders not already shown (same names, ids equal or absent),
    // newest use first, then newest download.
    static QList<AnimeFolderPtr> foldersWithActiveDownloads(const QList<AnimeFolderPtr>& folders,
                                                            const QList<AnimeFolderPtr>& active);
    static bool sameFolder(const AnimeFolder& a, const AnimeFolder& b);
    // The folder with the latest watch time that still has episodes left; the earlier on a tie.
    static AnimeFolderPtr continueFolder(const QList<AnimeFolderPtr>& folders);

    View view() const { return view_; }
    int skeletonCount() const { return skeletonCount_; }
    // The folders of the list in shown order (the continue folder first when there is one).
    QList<AnimeFolderPtr> shownFolders() const { return shown_; }
    AnimeFolderPtr shownContinueFolder() const { return continue_; }
    bool showsScanBar() const;
    KitIconButton* issuesButton() const { return issuesButton_; }
    LazyListView* list() const { return list_; }
    int issuesDialogOpenCount() const { return issuesDialogOpens_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    bool hasDownloadsInProgress() const;
    void maybeAutoOpenIssuesDialog();
    // The flag of this visit's automatic prompt, once the page knows where it stands (null before
    // it is placed): the library tab's own when the page is the phone shell's tab, else the page's.
    bool* issuesPromptFlag();
    void openIssuesDialog();
    WatchOfflineFolderTile::Inputs tileInputs(const AnimeFolderPtr& folder) const;
    QWidget* buildItem(int index);
    bool rebindItem(QWidget* item, int index);

    QString title_;
    QPointer<WatchOfflineProvider> library_;
    QPointer<DownloadProvider> downloads_;
    View view_ = View::skeleton;
    int skeletonCount_ = kSkeletonTiles;
    bool issuesDialogOpened_ = false;
    // Made while the library tab was already the selected one: the shell rebuilt the tab's page (a
    // layout change), which continues the visit and its prompt.
    bool continuesTabVisit_ = false;
    std::optional<bool> inTab_;
    int issuesDialogOpens_ = 0;
    QList<AnimeFolderPtr> shown_;
    AnimeFolderPtr continue_;

    SmoothAutoScrollController* scroll_ = nullptr;
    KitIconButton* issuesButton_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    DownloadPagePlaceholder* skeleton_ = nullptr;
    LazyListView* list_ = nullptr;
    QWidget* banner_ = nullptr;
    ScanBarOverlay* overlay_ = nullptr;
};
