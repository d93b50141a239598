#pragma once
// The row of one episode on the offline folder page: its number (or name), its kind ("Фильм",
// "Спешл", "Серия") with a filler badge, its quality and status line, its watch progress, a download
// or repair progress layer, and a trailing control that fits its state (a spinner while deleting, a
// red cross that cancels a repair or a queued download, or a menu with "Докачать" and "Удалить").
//
// A tap plays the episode and a long press opens it in the system's default application, or the
// other way round when the preference "offline_external_player_by_default_key" is on (read at every
// update). Busy phases (deleting, repairing) ignore both gestures. An episode that is not playable
// is repaired instead; a queue row that failed retries. When the outside application cannot be
// asked, an episode with metadata plays in the built-in player, one without shows "Не удалось
// открыть во внешнем плеере". The outside opening goes only through the checked local-file open.
//
// The tile holds no data of its own: `setInputs` updates its existing widgets.
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "downloads/logic/download_lifecycle_state.h"
#include "downloads/models/anime_folder.h"

class EpisodeDownload;
class ItemListCard;
class KitIconButton;
class QLabel;
class QMenu;
class QStackedLayout;

// The small outlined filler label: "Ф" when compact, else "ФИЛЛЕР".
class EpisodeFillerBadge : public QWidget {
    Q_OBJECT
public:
    explicit EpisodeFillerBadge(bool compact, QWidget* parent = nullptr);
    void setCompact(bool compact);
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool compact_;
};

struct WatchOfflineTileInputs {
    DownloadedEpisodePtr episode;
    AnimeFolderPtr folder;
    std::function<void()> onDelete;
    std::function<void()> onRepair;
    std::function<void()> onCancelRepair;
    std::shared_ptr<EpisodeDownload> download; // the queue item of this episode, when queued
    std::function<void()> onCancelDownload;    // queue rows only
    std::function<void()> onRetry;             // queue rows only
    bool isRepairing = false;
    bool isRepairQueued = false;
    bool isDeleting = false;
    std::optional<int> repairProgress;
};

class WatchOfflineTile : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kExternalFailed = "Не удалось открыть во внешнем плеере";
    static constexpr const char* kProblemTooltip = "Проблема загрузки";
    static constexpr const char* kMenuTooltip = "Меню";
    static constexpr double kCardRadius = 12;

    // Opens the episode in the system's default application; false when that could not be asked.
    using ExternalOpener = std::function<QCoro::Task<bool>(DownloadedEpisode episode)>;
    static void setExternalOpener(ExternalOpener opener);

    enum class Control { spinner, cancel, menu, none };
    struct MenuRow {
        QString label;
        std::function<void()> action;
    };

    explicit WatchOfflineTile(WatchOfflineTileInputs inputs, QWidget* parent = nullptr);
    void setInputs(WatchOfflineTileInputs inputs);
    const WatchOfflineTileInputs& inputs() const { return inputs_; }

    DownloadLifecycleState state() const { return state_; }
    QString subtitle() const;
    QString kindText() const;
    Control control() const { return control_; }
    QString controlTooltip() const;
    // The rows the trailing menu shows now.
    QList<MenuRow> menuRows() const;
    ItemListCard* card() const { return card_; }
    QWidget* trailingButton() const;
    QMenu* openMenu();

    // The two gestures (the card routes its tap and long press here).
    void tap();
    void longPress();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void openInternal();
    void openExternal();

    WatchOfflineTileInputs inputs_;
    DownloadLifecycleState state_;
    Control control_ = Control::none;
    ItemListCard* card_ = nullptr;
    QWidget* progressLayer_ = nullptr;
    QLabel* number_ = nullptr;
    QLabel* kind_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* watchBar_ = nullptr;
    EpisodeFillerBadge* filler_ = nullptr;
    QWidget* trailing_ = nullptr;
    QStackedLayout* trailingStack_ = nullptr;
    QWidget* spinner_ = nullptr;
    KitIconButton* cancel_ = nullptr;
    KitIconButton* menu_ = nullptr;
    QWidget* empty_ = nullptr;
};
