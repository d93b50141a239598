#pragma once
// The download dialog: where the user picks episodes of one title and dub and then watches that
// batch. A centred card at most 460 wide and 85 % of the window high, closed by its × buttons, a
// press outside, Escape or its folder buttons; closing stops nothing (the queue and the session go
// on). It follows the download holder and shows one of two views, cross-fading in 250 ms:
//
//   DownloadEpisodeSelection (while the source's queue shows no progress): the dub name and ×, the
//     source and quality lists with the order button, the episode rows (a check box each; a done
//     mark on downloaded ones, whose tap opens the title's library folder) and the bottom bar:
//     "Открыть папку" (only when the library has a folder for this title and dub with an episode),
//     the download button ("Скачать" with selected / 24, the count in red while nothing can be
//     downloaded; a spinner while a batch is prepared) and the select-all check box.
//   DownloadingProgressList (while it does): "Очередь" and ×, one library tile per queue item of the
//     source (number, status, progress, a red × that cancels it, or for a failed item a menu with
//     "Докачать" and "Удалить"; a completed one plays on a tap and opens outside on a long press),
//     the folder button and "Отменить все", or "Готово" once every item completed; 700 ms after
//     everything completed the queue is emptied by itself and the dialog returns to the picker
//     (Clock time).
//
// The dialog reads the library (the offline library holder) only through DownloadDialogLibrary.
#include <QPointer>
#include <QString>
#include <functional>

#include "components/dialogs/kit_dialog.h"
#include "downloads/models/anime_folder.h"
#include "utils/clock.h"

class ChangeNotifier;
class DownloadProvider;
class DownloadEpisodeSelection;
class DownloadingProgressList;
class KitAnimationController;
class QGraphicsOpacityEffect;

// What the dialog asks of the offline library.
struct DownloadDialogLibrary {
    ChangeNotifier* notifier = nullptr; // the picker follows its changes too
    std::function<void()> load;         // a quiet reload (no loader, no progress sync)
    std::function<AnimeFolderPtr(const QString& animeName, const QString& dubName)> findFolder;
    // The offline library holder of the run.
    static DownloadDialogLibrary fromApp();
};

class DownloadDialog : public KitDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;
    static constexpr double kMaxHeightFactor = 0.85;
    static constexpr qint64 kSwitchMs = 250;
    static constexpr int kMinHeight = 320;

    explicit DownloadDialog(DownloadProvider* downloads, DownloadDialogLibrary library = DownloadDialogLibrary::fromApp(),
                            QWidget* parent = nullptr);

    DownloadEpisodeSelection* selection() const { return selection_; }
    DownloadingProgressList* progressList() const { return progress_; }
    // Whether the queue view is the one shown.
    bool showsQueue() const { return showsQueue_; }
    // Whether the two views are cross-fading.
    bool isSwitching() const;

private:
    void sync();

    QPointer<DownloadProvider> downloads_;
    DownloadDialogLibrary library_;
    QWidget* stack_;
    DownloadEpisodeSelection* selection_;
    DownloadingProgressList* progress_;
    QGraphicsOpacityEffect* fadeIn_ = nullptr;
    QGraphicsOpacityEffect* fadeOut_ = nullptr;
    KitAnimationController* fadeAnim_;
    bool showsQueue_ = false;
};

// Closes the dialog, waits one turn of the event loop and opens the library folder page of the
// title and dub.
void openDownloadsFolderPage(KitDialog* dialog, const QString& animeName, const QString& dubName);
