#pragma once
// The small parts of the library screens:
//
//   FolderDownloadBar: the floating panel at the bottom of a folder page while the folder's queue
//     has items waiting, running or paused: the running episode's name ("Подготовка…" while none
//     runs), done / total, a × that stops the folder's queue after a confirmation, and a progress
//     line: one segment per item (failed: full in the error colour; complete: full; running: its
//     percent; other: empty) for up to 40 items, one bar at (done + running percent) / total above.
//   DownloadScanProgressBar: the thin bar of a running library scan (moving while the totals are
//     unknown, processed / total once known); ScanBarOverlay lays it over a screen's content just
//     under its app bar while a scan runs.
//   DownloadStorageCheckDialog: the notice that the storage is full ("Недостаточно места").
//   DownloadPagePlaceholder / DownloadFolderPagePlaceholder: the skeletons of folder tiles and of
//     episode rows while the library loads (lists that do not scroll).
//
// None holds state of its own: the bar follows the download holder on every change.
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "components/dialogs/kit_dialog.h"
#include "downloads/logic/episode_downloader.h"
#include "downloads/models/anime_folder.h"

class DownloadProvider;
class KitIconButton;
class KitLinearProgress;
class KitText;

// The per-item progress line of a folder's queue.
class FolderProgressLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSegments = 40;

    explicit FolderProgressLine(QWidget* parent = nullptr);
    // Segments for `ordered` (at most kMaxSegments items), else one bar at `overall`.
    void setDownloads(const QList<EpisodeDownloadPtr>& ordered, std::optional<double> overall);
    bool isSegmented() const { return segmented_; }
    // The fill of segment `index` (0..1) and whether it is drawn in the error colour.
    double segmentFill(int index) const;
    bool segmentIsError(int index) const;
    std::optional<double> overall() const { return overall_; }
    QSize sizeHint() const override { return QSize(200, 6); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<EpisodeDownloadPtr> items_;
    std::optional<double> overall_;
    bool segmented_ = true;
};

class FolderDownloadBar : public QWidget {
    Q_OBJECT
public:
    FolderDownloadBar(AnimeFolderPtr folder, DownloadProvider* downloads, QWidget* parent = nullptr);

    void setFolder(AnimeFolderPtr folder);
    void sync();

    // (done + running percent) / total, clamped to 0..1; none when total is below 1.
    static std::optional<double> overallProgress(int done, const EpisodeDownloadPtr& current, int total);
    // The downloads sorted by episode number.
    static QList<EpisodeDownloadPtr> ordered(QList<EpisodeDownloadPtr> downloads);
    static QString currentLabel(const EpisodeDownloadPtr& current);
    // "Очередь «<title>» будет снята: <n эпизодов>. Недокачанное удалится, уже скачанные эпизоды останутся."
    static QString cancelMessage(const QString& animeName, int count);

    KitText* labelText() const { return label_; }
    KitText* countText() const { return count_; }
    KitIconButton* cancelButton() const { return cancel_; }
    FolderProgressLine* progressLine() const { return line_; }

private:
    void confirmCancel(int activeCount);

    AnimeFolderPtr folder_;
    QPointer<DownloadProvider> downloads_;
    KitText* label_;
    KitText* count_;
    KitIconButton* cancel_;
    FolderProgressLine* line_;
};

class DownloadScanProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 3;

    explicit DownloadScanProgressBar(QWidget* parent = nullptr);
    // Hidden when not active; moving while `value` is none.
    void setProgress(bool active, std::optional<double> value);
    bool isActive() const { return active_; }
    std::optional<double> value() const { return value_; }
    bool isIndeterminate() const;
    QSize sizeHint() const override { return QSize(200, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool active_ = false;
    std::optional<double> value_;
    KitLinearProgress* moving_;
};

// A screen's content with the scan bar laid over it at `topInset` (under the app bar) while a
// scan runs. The overlay takes the content.
class ScanBarOverlay : public QWidget {
    Q_OBJECT
public:
    ScanBarOverlay(QWidget* content, int topInset, QWidget* parent = nullptr);
    void setProgress(bool active, std::optional<double> value);
    void setTopInset(int inset);
    QWidget* content() const { return content_; }
    DownloadScanProgressBar* bar() const { return bar_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
    DownloadScanProgressBar* bar_;
    int topInset_;
};

class DownloadStorageCheckDialog : public KitDialog {
    Q_OBJECT
public:
    explicit DownloadStorageCheckDialog(QWidget* parent = nullptr);
    QWidget* okButton() const { return ok_; }

private:
    QWidget* ok_;
};

// Both skeletons are laid out by hand, top down from the insets: tiles past the bottom are not
// shown and never ask the window for room.
class DownloadPagePlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileHeight = 76;
    static constexpr int kGap = 8;

    explicit DownloadPagePlaceholder(int count = 6, const QMargins& insets = QMargins(), QWidget* parent = nullptr);
    // The number of skeleton tiles; tiles are made or removed only when it changes.
    void setCount(int count);
    int count() const { return int(tiles_.size()); }
    void setInsets(const QMargins& insets);
    // The tiles shown now (those that start inside the placeholder).
    int shownCount() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<QWidget*> tiles_;
    QMargins insets_;
};

class DownloadFolderPagePlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 8;
    static constexpr int kRowHeight = 60;
    static constexpr int kGap = 8;

    explicit DownloadFolderPagePlaceholder(const QMargins& insets = QMargins(), QWidget* parent = nullptr);
    void setInsets(const QMargins& insets);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QList<QWidget*> rows_;
    QMargins insets_;
};
