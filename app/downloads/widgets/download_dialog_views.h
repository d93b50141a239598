#pragma once
// The two views of the download dialog (see download_dialog.h) and their rows. Both rebuild from
// the download holder on every change; their widgets are made once and updated.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "downloads/components/watch_offline_tile.h"
#include "downloads/logic/episode_downloader.h"
#include "downloads/widgets/download_dialog.h"
#include "utils/clock.h"

class AppButton;
class AppIcon;
class CustomDropdown;
class DownloadProvider;
class KitCircularProgress;
class KitDialog;
class KitAnimationController;
class KitIconButton;
class KitText;
class LazyListView;
class QCheckBox;
class QLabel;

// One episode of the picker: its name (one line), a "ФИЛЛЕР" badge for fillers, and a check box,
// or a done mark when it is downloaded (then a tap opens its library folder).
class DownloadEpisodeRow : public QWidget {
    Q_OBJECT
public:
    DownloadEpisodeRow(DownloadProvider* downloads, KitDialog* dialog, QWidget* parent = nullptr);
    void bind(const AnimeEpisodePtr& episode);
    const AnimeEpisodePtr& episode() const { return episode_; }
    QCheckBox* checkBox() const { return check_; }
    bool showsDoneMark() const;
    QString title() const;

private:
    void onTap();
    QPointer<DownloadProvider> downloads_;
    QPointer<KitDialog> dialog_;
    AnimeEpisodePtr episode_;
    KitText* name_;
    QLabel* filler_;
    QCheckBox* check_;
    QWidget* done_;
    bool downloaded_ = false;
};

class DownloadEpisodeSelection : public QWidget {
    Q_OBJECT
public:
    // The download button's spinner and content cross-fade in this time.
    static constexpr qint64 kButtonFadeMs = 180;

    DownloadEpisodeSelection(DownloadProvider* downloads, DownloadDialogLibrary library, KitDialog* dialog,
                             QWidget* parent = nullptr);

    void sync();
    // Room for the bars and the rows (at least three), within the dialog's width.
    QSize sizeHint() const override;

    LazyListView* list() const { return list_; }
    CustomDropdown* sourceList() const { return sources_; }
    CustomDropdown* qualityList() const { return qualities_; }
    KitIconButton* orderButton() const { return order_; }
    KitIconButton* folderButton() const { return folder_; }
    AppButton* downloadButton() const { return download_; }
    KitText* counterText() const { return counter_; }
    QCheckBox* selectAllBox() const { return all_; }
    KitCircularProgress* loadingIndicator() const { return loading_; }
    KitCircularProgress* buttonSpinner() const { return spinner_; }
    // How opaque the button's spinner and its content ("Скачать" and the counter) are drawn now
    // (0 when hidden).
    double buttonSpinnerOpacity() const;
    double buttonContentOpacity() const;
    // The row of episode `index` when it is built.
    DownloadEpisodeRow* row(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();
    AnimeFolderPtr libraryFolder() const;
    void showButtonFade(double spinnerShare);

    QPointer<DownloadProvider> downloads_;
    DownloadDialogLibrary library_;
    QPointer<KitDialog> dialog_;
    bool libraryLoadScheduled_ = false;
    QWidget* topBar_;
    KitText* dubTitle_;
    CustomDropdown* sources_;
    CustomDropdown* qualities_;
    KitIconButton* order_;
    LazyListView* list_;
    KitCircularProgress* loading_;
    QWidget* bottomBar_;
    KitIconButton* folder_;
    AppButton* download_;
    QWidget* downloadContent_;
    KitText* counter_;
    KitCircularProgress* spinner_;
    QWidget* spinnerBox_;
    AppIcon* downloadIcon_;
    KitText* downloadLabel_;
    QColor counterColor_;
    KitAnimationController* buttonFade_;
    double buttonFadeTarget_ = 0;
    double spinnerShare_ = 0;
    QCheckBox* all_;
    QList<AnimeEpisodePtr> shown_;
    bool syncing_ = false;
};

// One item of the queue view: the library tile of the item's episode (WatchOfflineTile), keyed
// "download-dialog-" + the job id. While the item is queued, running or failed the tile follows the
// item (status, progress layer, a red × that cancels it, or for a failed item the warning menu with
// "Докачать" and "Удалить" and a tap that retries); once it completed the tile follows what is on
// disk: a tap plays it in the offline player, a long press opens it outside, its menu's "Удалить"
// takes it out of the queue.
class DownloadQueueRow : public QWidget {
    Q_OBJECT
public:
    explicit DownloadQueueRow(QWidget* parent = nullptr);
    // `inputs` are the tile's: the item, its episode and folder and the queue actions.
    void bind(const EpisodeDownloadPtr& item, WatchOfflineTileInputs inputs);
    const EpisodeDownloadPtr& item() const { return item_; }
    WatchOfflineTile* tile() const { return tile_; }
    // The tile's status line ("В очереди", "Скачивается", "Ошибка", "Отменено", "Пауза"; nothing
    // for a completed item).
    QString statusText() const;
    // The progress layer's fill (none when not shown).
    std::optional<double> progressValue() const;
    // The tile's trailing button (the × or the menu), none while it shows a spinner.
    KitIconButton* actionButton() const;
    QString numberText() const;

private:
    EpisodeDownloadPtr item_;
    WatchOfflineTile* tile_;
};

class DownloadingProgressList : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kAutoFinishMs = 700;

    DownloadingProgressList(DownloadProvider* downloads, DownloadDialogLibrary library, KitDialog* dialog,
                            QWidget* parent = nullptr);

    void sync();
    QSize sizeHint() const override;

    LazyListView* list() const { return list_; }
    KitIconButton* folderButton() const { return folder_; }
    AppButton* finishButton() const { return finish_; }
    QString finishText() const;
    DownloadQueueRow* row(int index) const;
    bool autoFinishPending() const { return autoFinish_ && autoFinish_->isActive(); }

    // The library entry of a queue item: its job folder, labelled with the episode number, with
    // the item's metadata and job.
    static DownloadedEpisodePtr episodeForDownload(const EpisodeDownload& item);
    // The library folder a queue item (whose entry is `episode`) belongs to: the library's folder
    // when it already holds the item's episode (same storage name, NFC), else a folder made for it
    // (the library folder's episodes plus `episode`).
    static AnimeFolderPtr folderForDownload(const EpisodeDownload& item, const DownloadedEpisodePtr& episode,
                                            const AnimeFolderPtr& libraryFolder);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleAutoFinish();
    void place();
    void bindRow(DownloadQueueRow* row, int index) const;

    QPointer<DownloadProvider> downloads_;
    DownloadDialogLibrary library_;
    QPointer<KitDialog> dialog_;
    QWidget* topBar_;
    LazyListView* list_;
    QWidget* bottomBar_;
    KitIconButton* folder_;
    AppButton* finish_;
    KitText* finishLabel_;
    QWidget* finishIcon_;
    QList<EpisodeDownloadPtr> shown_;
    ClockTimerHandle autoFinish_;
};
