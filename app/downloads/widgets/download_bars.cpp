/*
 * Draws the state of downloads and of library scans, and the skeletons shown while data loads. The
 * folder bar keeps no counts: every notification from the download holder makes it recount the
 * folder's records, hide when none is active, and otherwise pass the sorted records to its
 * progress line. The scan bar is driven from outside through its overlay, which floats it above
 * the content without moving that content. The skeletons and the overlay set child geometry by
 * hand, so a change of size, inset or count has to run their placement again.
 */
#include "downloads/widgets/download_bars.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "anime_description_page/widgets/text_placeholder.h"
#include "components/blurred_material.h"
#include "components/buttons/kit_icon_button.h"
#include "components/buttons/soft_icon_button.h"
#include "components/dialogs/dialogs.h"
#include "components/icons/app_icon.h"
#include "components/icons/app_icons.h"
#include "components/kit_linear_progress.h"
#include "components/kit_text.h"
#include "downloads/providers/download_provider.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"

namespace download_bars_detail {

constexpr double kSegmentGap = 3;
constexpr double kLineRadius = 2;

// Paused and queued items count as active because they can still be cancelled; failed and complete
// ones do not.
bool isActive(DownloadTaskStatus s)
{
    return s == DownloadTaskStatus::running || s == DownloadTaskStatus::enqueued || s == DownloadTaskStatus::paused;
}

void paintTrack(QPainter& p, const QRectF& r, double fill, const QColor& color, const QColor& track)
{
    // Clipping gives the track and the fill the same rounded ends, while the advancing edge of the
    // fill stays straight. The save and restore keep this clip from cutting off the next segment.
    QPainterPath clip;
    clip.addRoundedRect(r, kLineRadius, kLineRadius);
    p.save();
    p.setClipPath(clip);
    p.fillRect(r, track);
    if (fill > 0)
        p.fillRect(QRectF(r.left(), r.top(), r.width() * std::clamp(fill, 0.0, 1.0), r.height()), color);
    p.restore();
}

// A skeleton block of a fixed size in the placeholder colour.
QWidget* block(int w, int h, QWidget* parent = nullptr)
{
    // The width is approximated by a run of zeros, one for each 9 pixels: 180 gives 20 characters
    // and 24 gives 2. At least one is kept so that a narrow block does not vanish.
    auto* b = new TextPlaceholder(QString(QLatin1Char('0')).repeated(std::max(1, w / 9)), h / 1.4, std::nullopt, parent);
    return b;
}

// The outline of a list card, empty inside.
class SkeletonCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& t = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = t.bodyTextStyle.color;
        border.setAlphaF(0.2);
        p.setPen(QPen(border, 1.5));
        p.setBrush(t.listCardGradientStart);
        // The inset of 1 leaves room for the outer half of the 1.5-wide pen, 0.75, which would
        // otherwise be cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
};

// Lays `tiles` out top down inside `host`'s insets; a tile that would start below the host is hidden.
void placeSkeletons(QWidget* host, const QList<QWidget*>& tiles, const QMargins& insets, int tileHeight, int gap)
{
    // Insets wider than the host give a width of 0, not a negative one.
    const int width = std::max(0, host->width() - insets.left() - insets.right());
    int y = insets.top();
    for (QWidget* tile : tiles) {
        tile->setGeometry(insets.left(), y, width, tileHeight);
        // Only the top edge decides, so a tile crossing the bottom stays visible and is cut. With
        // a top inset of 10, tiles 60 high and gaps of 8, the third starts at 146 and shows in a
        // host 150 high, but not in one 146 high.
        tile->setVisible(y < host->height());
        y += tileHeight + gap;
    }
}

} // namespace download_bars_detail

using namespace download_bars_detail;

// ---- FolderProgressLine -----------------------------------------------------------------------

FolderProgressLine::FolderProgressLine(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Segments are drawn in the order given, so the caller sorts first. The overall value is stored in
// either case but is painted only when there are more items than kMaxSegments; exactly that many
// still get segments.
void FolderProgressLine::setDownloads(const QList<EpisodeDownloadPtr>& ordered, std::optional<double> overall)
{
    items_ = ordered;
    overall_ = overall;
    segmented_ = ordered.size() <= kMaxSegments;
    update();
}

double FolderProgressLine::segmentFill(int index) const
{
    // An index out of range yields a null pointer here, which reads as an empty segment.
    const auto& item = items_.value(index);
    if (!item)
        return 0;
    switch (item->status) {
    // A failed item fills its whole segment so that the error colour is visible; it does not mean
    // that the download got that far.
    case DownloadTaskStatus::failed:
    case DownloadTaskStatus::complete: return 1;
    // Negative progress means no percentage to show and counts as 0; otherwise 45 becomes 0.45.
    case DownloadTaskStatus::running: return item->progress < 0 ? 0 : std::clamp(item->progress, 0, 100) / 100.0;
    default: return 0;
    }
}

bool FolderProgressLine::segmentIsError(int index) const
{
    const auto& item = items_.value(index);
    return item && item->status == DownloadTaskStatus::failed;
}

void FolderProgressLine::paintEvent(QPaintEvent*)
{
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor track = t.bodyTextStyle.color;
    track.setAlphaF(0.15);
    // One pixel off the top and bottom leaves 4 of the fixed height of 6, which makes the corner
    // radius of 2 a full half-circle.
    const QRectF area = QRectF(rect()).adjusted(0, 1, 0, -1);
    if (!segmented_) {
        // An absent overall value leaves the bare track.
        paintTrack(p, area, overall_.value_or(0), t.accentColor, track);
        return;
    }
    const int n = int(items_.size());
    // Guards the division below.
    if (n == 0)
        return;
    // The gaps are taken off before dividing: four items across 300 leave (300 - 9) / 4 = 72.75
    // each, so the second segment starts at 75.75.
    const double w = (area.width() - kSegmentGap * (n - 1)) / n;
    for (int i = 0; i < n; ++i) {
        const QRectF r(area.left() + i * (w + kSegmentGap), area.top(), w, area.height());
        paintTrack(p, r, segmentFill(i), segmentIsError(i) ? t.errorColor : t.accentColor, track);
    }
}

// ---- FolderDownloadBar --------------------------------------------------------------------------

std::optional<double> FolderDownloadBar::overallProgress(int done, const EpisodeDownloadPtr& current, int total)
{
    // No total means no meaningful fraction, and it also keeps the division below from dividing by
    // zero.
    if (total < 1)
        return std::nullopt;
    const int percent = current ? current->progress : -1;
    const double x = percent < 0 ? 0.0 : std::clamp(percent, 0, 100) / 100.0;
    // The current item adds its own part of one episode: 3 done, one at 50% and a total of 8 give
    // 3.5 / 8 = 0.4375. Failed items stay in the total without adding to the sum.
    return std::clamp((done + x) / total, 0.0, 1.0);
}

QList<EpisodeDownloadPtr> FolderDownloadBar::ordered(QList<EpisodeDownloadPtr> downloads)
{
    // The sort is stable, so records with the same episode number keep their relative order and
    // their segments do not swap places between updates. The entries must not be null.
    std::stable_sort(downloads.begin(), downloads.end(), [](const EpisodeDownloadPtr& a, const EpisodeDownloadPtr& b) {
        return a->metadata.episodeNumber < b->metadata.episodeNumber;
    });
    return downloads;
}

QString FolderDownloadBar::currentLabel(const EpisodeDownloadPtr& current)
{
    // The fallback text covers both a folder where nothing is running yet and a running item
    // without a name.
    if (current) {
        const QString name = current->episodeName();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("Подготовка…");
}

QString FolderDownloadBar::cancelMessage(const QString& animeName, int count)
{
    // The noun follows the count by Russian rules: 1 эпизод, 3 эпизода, 5 эпизодов.
    const QString countLabel =
        QString::number(count) + QLatin1Char(' ')
        + russianPlural(count, QStringLiteral("эпизод"), QStringLiteral("эпизода"), QStringLiteral("эпизодов"));
    return QStringLiteral("Очередь «") + animeName + QStringLiteral("» будет снята: ") + countLabel
           + QStringLiteral(". Недокачанное удалится, уже скачанные эпизоды останутся.");
}

FolderDownloadBar::FolderDownloadBar(AnimeFolderPtr folder, DownloadProvider* downloads, QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), downloads_(downloads)
{
    const MyTheme& t = MyTheme::current();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 8, 12);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    label_ = new KitText(QString(), t.bodyTextStyle.withSize(15).withWeight(600), Qt::AlignLeft | Qt::AlignVCenter, 1);
    // Ignoring the text's own width lets a long episode name shrink to the space that is left,
    // instead of widening the bar and pushing out the count and the button.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    count_ = new KitText(QString(), t.secondaryTextStyle.withSize(14), Qt::AlignRight | Qt::AlignVCenter, 1);
    row->addWidget(count_, 0, Qt::AlignVCenter);
    cancel_ = new KitIconButton(AppIcons::close(), 22, 40);
    cancel_->setColor(t.errorColor);
    cancel_->setToolTip(QStringLiteral("Отменить скачивание"));
    row->addWidget(cancel_);
    column->addLayout(row);
    line_ = new FolderProgressLine;
    column->addWidget(line_);
    auto* material = new BlurredMaterial(content, 16.0, 0.75, 7);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(material);
    if (downloads_)
        connect(downloads_, &ChangeNotifier::changed, this, &FolderDownloadBar::sync);
    // Fills or hides the bar straight away; otherwise it would stay blank until the first
    // notification.
    sync();
}

void FolderDownloadBar::setFolder(AnimeFolderPtr folder)
{
    folder_ = std::move(folder);
    sync();
}

// Rebuilds the whole bar from the holder's current records. Hiding does not disconnect it, so a
// later notification can bring it back.
void FolderDownloadBar::sync()
{
    if (!downloads_ || !folder_) {
        hide();
        return;
    }
    const QList<EpisodeDownloadPtr> downloads = downloads_->downloadsForFolder(*folder_);
    int active = 0;
    int done = 0;
    EpisodeDownloadPtr current;
    for (const auto& item : downloads) {
        if (isActive(item->status))
            ++active;
        if (item->status == DownloadTaskStatus::complete)
            ++done;
        // The first running item in the holder's order gives the label and the partial progress;
        // other items running at the same time are not added to the overall value.
        if (!current && item->status == DownloadTaskStatus::running)
            current = item;
    }
    // Finished or failed records alone do not keep the bar open.
    if (downloads.isEmpty() || active == 0) {
        hide();
        return;
    }
    // The total covers every record of the folder, while the cancel text uses only the active
    // ones: 2 complete, 1 running and 1 failed show "2 / 4", and the dialog speaks of 1 episode.
    const int total = int(downloads.size());
    label_->setText(currentLabel(current));
    count_->setText(QString::number(done) + QStringLiteral(" / ") + QString::number(total));
    // Replaced on every sync, so a press always passes the latest active count.
    cancel_->setOnPressed([this, active] { confirmCancel(active); });
    line_->setDownloads(ordered(downloads), overallProgress(done, current, total));
    show();
}

void FolderDownloadBar::confirmCancel(int activeCount)
{
    if (!folder_)
        return;
    // The dialog may stay open while this bar is given another folder or destroyed. Its callback
    // therefore holds the folder it named and a guarded holder pointer, and nothing of the bar.
    QPointer<DownloadProvider> downloads = downloads_;
    const AnimeFolderPtr folder = folder_;
    auto* dialog = Dialogs::cancelDownloadsConfirmationDialog(cancelMessage(folder->animeName, activeCount), [downloads, folder] {
        if (downloads)
            spawn(downloads->cancelFolderDownloads(folder));
    });
    spawn(GlobalNavigator::instance().openDialog(dialog));
}

// ---- scan bar -------------------------------------------------------------------------------------

DownloadScanProgressBar::DownloadScanProgressBar(QWidget* parent) : QWidget(parent), moving_(new KitLinearProgress(this))
{
    setFixedHeight(kHeight);
    // Both start hidden; setProgress is what reveals them.
    moving_->hide();
    hide();
}

// A known value is painted by this widget itself, an absent one is shown by the moving child on
// top, so exactly one of the two is in use while the bar is active.
void DownloadScanProgressBar::setProgress(bool active, std::optional<double> value)
{
    active_ = active;
    value_ = value ? std::optional<double>(std::clamp(*value, 0.0, 1.0)) : std::nullopt;
    setVisible(active);
    moving_->setVisible(active && !value_);
    // Set here as well as on resize, so the child covers the bar from the moment it appears.
    moving_->setGeometry(rect());
    update();
}

bool DownloadScanProgressBar::isIndeterminate() const
{
    return !value_;
}

void DownloadScanProgressBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    moving_->setGeometry(rect());
}

void DownloadScanProgressBar::paintEvent(QPaintEvent*)
{
    // Without a value the moving child does the drawing.
    if (!value_)
        return;
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    QColor track = t.accentColor;
    track.setAlphaF(0.2);
    p.fillRect(rect(), track);
    // The fill is a plain share of the width: 0.25 on a bar 400 wide covers 100.
    p.fillRect(QRectF(0, 0, width() * *value_, height()), t.accentColor);
}

ScanBarOverlay::ScanBarOverlay(QWidget* content, int topInset, QWidget* parent)
    : QWidget(parent), content_(content), bar_(new DownloadScanProgressBar(this)), topInset_(topInset)
{
    // Reparenting makes the overlay the owner of the content, which must not be null. It also
    // places the content last among the siblings, above the bar, hence the raise that follows.
    content_->setParent(this);
    bar_->raise();
}

void ScanBarOverlay::setProgress(bool active, std::optional<double> value)
{
    bar_->setProgress(active, value);
    // Raised on each update, so the bar stays above any child that was added to the overlay since.
    bar_->raise();
}

void ScanBarOverlay::setTopInset(int inset)
{
    topInset_ = inset;
    // Changing the inset causes no resize event, so the bar has to be moved here.
    bar_->setGeometry(0, topInset_, width(), DownloadScanProgressBar::kHeight);
}

void ScanBarOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The content takes the full area, including the strip under the bar, so nothing shifts when a
    // scan starts or ends.
    content_->setGeometry(rect());
    bar_->setGeometry(0, topInset_, width(), DownloadScanProgressBar::kHeight);
}

// ---- storage dialog -------------------------------------------------------------------------------

DownloadStorageCheckDialog::DownloadStorageCheckDialog(QWidget* parent) : KitDialog(parent)
{
    const MyTheme& t = MyTheme::current();
    setMaxCardWidth(420);
    card()->setRadius(16);
    body()->setContentsMargins(20, 20, 20, 16);
    body()->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new AppIcon(AppIcons::material(QStringLiteral("error-outline")), 26, t.errorColor));
    auto* title = new KitText(QStringLiteral("Недостаточно места"), t.titleTextStyle.withSize(20).withWeight(700));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(title, 1);
    body()->addLayout(titleRow);
    body()->addWidget(new KitText(QStringLiteral("Не хватает места на накопителе."), t.dialogTextStyle));
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* ok = new SoftIconButton(AppIcons::material(QStringLiteral("check")), QStringLiteral("Ок"),
                                  [] { GlobalNavigator::instance().pop(); });
    ok_ = ok;
    actions->addWidget(ok);
    body()->addLayout(actions);
}

// ---- placeholders -------------------------------------------------------------------------------

DownloadPagePlaceholder::DownloadPagePlaceholder(int count, const QMargins& insets, QWidget* parent)
    : QWidget(parent), insets_(insets)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setCount(count);
}

void DownloadPagePlaceholder::setCount(int count)
{
    // A negative count is treated as none.
    count = std::max(0, count);
    while (tiles_.size() > count)
        delete tiles_.takeLast();
    const MyTheme& t = MyTheme::current();
    // Only the missing tiles are made. Those already present are kept, along with the colours they
    // were given when created.
    while (tiles_.size() < count) {
        auto* tile = new SkeletonCard(this);
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(14);
        QColor faded = t.foregroundColor;
        faded.setAlphaF(0.25);
        row->addWidget(new AppIcon(AppIcons::folder(), 36, faded));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(6);
        texts->addWidget(block(180, 16), 0, Qt::AlignLeft);
        texts->addWidget(block(110, 13), 0, Qt::AlignLeft);
        row->addLayout(texts, 1);
        row->addWidget(block(24, 16));
        tiles_.append(tile);
    }
    // New tiles have no geometry yet, and children added to a visible parent stay hidden until
    // shown; placing them takes care of both.
    place();
}

void DownloadPagePlaceholder::setInsets(const QMargins& insets)
{
    insets_ = insets;
    place();
}

int DownloadPagePlaceholder::shownCount() const
{
    // Visibility is asked relative to this widget, so the count is right even while the
    // placeholder itself is not on screen.
    return int(std::count_if(tiles_.cbegin(), tiles_.cend(), [this](const QWidget* w) { return w->isVisibleTo(this); }));
}

void DownloadPagePlaceholder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void DownloadPagePlaceholder::place()
{
    placeSkeletons(this, tiles_, insets_, kTileHeight, kGap);
}

DownloadFolderPagePlaceholder::DownloadFolderPagePlaceholder(const QMargins& insets, QWidget* parent)
    : QWidget(parent), insets_(insets)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The number of rows is fixed here, unlike the folder skeleton above, so the rows are built
    // once and only their placement changes.
    for (int i = 0; i < kRows; ++i) {
        auto* tile = new SkeletonCard(this);
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(14);
        row->addWidget(block(26, 24));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(5);
        texts->addWidget(block(70, 14), 0, Qt::AlignLeft);
        texts->addWidget(block(120, 12), 0, Qt::AlignLeft);
        row->addLayout(texts, 1);
        row->addWidget(block(24, 24));
        rows_.append(tile);
    }
    place();
}

void DownloadFolderPagePlaceholder::setInsets(const QMargins& insets)
{
    // The insets only take effect through a new placement, as no resize follows from changing
    // them.
    insets_ = insets;
    place();
}

void DownloadFolderPagePlaceholder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void DownloadFolderPagePlaceholder::place()
{
    placeSkeletons(this, rows_, insets_, kRowHeight, kGap);
}
