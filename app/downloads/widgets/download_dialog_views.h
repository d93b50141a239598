#pragma once
// The two views of the download dialog (see download_dialog.h) and their rows. Both rebuild from
// the download holder on every change; their widgets are made once and updated.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "downloads/logic/episode_downloader.h"
#include "downloads/widgets/download_dialog.h"
#include "utils/clock.h"

class AppButton;
class CustomDropdown;
class DownloadProvider;
class KitCircularProgress;
class KitDialog;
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
    // The row of episode `index` when it is built.
    DownloadEpisodeRow* row(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();
    AnimeFolderPtr libraryFolder() const;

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
    QCheckBox* all_;
    QList<AnimeEpisodePtr> shown_;
    bool syncing_ = false;
};

// One item of the queue view: the episode number and status, a progress layer while it runs, and
// a red × (cancel) or, for a failed item, a warning menu ("Докачать", "Удалить"); a tap on a failed
// item's row resumes it.
class DownloadQueueRow : public QWidget {
    Q_OBJECT
public:
    DownloadQueueRow(DownloadProvider* downloads, QWidget* parent = nullptr);
    void bind(const EpisodeDownloadPtr& item);
    const EpisodeDownloadPtr& item() const { return item_; }
    QString statusText() const;
    // The progress layer's fill (none when not shown).
    std::optional<double> progressValue() const;
    KitIconButton* actionButton() const { return action_; }
    QString numberText() const;

    // The status line of a queue item ("В очереди", "Скачивается", "Ошибка", "Отменено", "Пауза";
    // nothing for a completed one).
    static QString statusTextFor(DownloadTaskStatus status);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class ProgressLayer;
    void paintLayer(QWidget* on);
    void openProblemMenu();
    QPointer<DownloadProvider> downloads_;
    EpisodeDownloadPtr item_;
    KitText* number_;
    KitText* kind_;
    KitText* status_;
    KitIconButton* action_;
    ProgressLayer* layer_;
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

    // The library entry of a queue item: a job folder named after the job, labelled with the
    // episode number.
    static DownloadedEpisodePtr episodeForDownload(const EpisodeDownload& item);
    // The library folder a queue item belongs to: the library's folder when it already holds the
    // item's episode, else a folder made for it (the library folder's episodes plus this one).
    static AnimeFolderPtr folderForDownload(const EpisodeDownload& item, const AnimeFolderPtr& libraryFolder);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleAutoFinish();
    void place();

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
