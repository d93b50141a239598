/*
 * Provides the download dialog's two views, an episode picker and a queue list, each a lazily
 * built list running beneath a floating top and bottom bar. Their sync() methods read the provider
 * afresh and push the result into the controls and rows; presses go back to the provider, with its
 * asynchronous calls started through spawn(). When the list of items differs the rows are reset,
 * otherwise they are refreshed in place, so bind() has to renew whatever varies in a reused row.
 * The picker also follows the offline library, and the queue list runs a timer that finishes a
 * completed queue while the view is visible.
 */
#include "downloads/widgets/download_dialog_views.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "components/animation/kit_animation.h"
#include "components/blurred_material.h"
#include "components/buttons/app_button.h"
#include "components/buttons/kit_icon_button.h"
#include "components/app_dropdown.h"
#include "components/dialogs/dialog_parts.h"
#include "components/dialogs/kit_dialog.h"
#include "components/icons/app_icon.h"
#include "components/icons/app_icons.h"
#include "components/item_list_card.h"
#include "components/kit_circular_progress.h"
#include "components/kit_text.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "downloads/models/offline_library_values.h"
#include "downloads/providers/download_provider.h"
#include "utils/async.h"
#include "utils/my_theme.h"

namespace download_dialog_views_detail {

constexpr int kBarPadding = 12;
// The extra 8 covers the 4 px margin above and below the card in a row. Both lists use this as
// their fixed item extent and both size hints multiply by it, so a change to the row margins has
// to be matched here.
constexpr int kRowExtent = ItemListCard::kHeight + 8;
constexpr int kDropdownHeight = 42;
constexpr int kQualityWidth = 118;
// Both size hints reserve at least this many rows, so an empty or short list does not collapse the
// card.
constexpr int kMinRowsShown = 3;

// Brings text to its composed form, so that names which look alike but are encoded differently
// compare equal: "й" may be one code point or "и" followed by a combining breve.
QString nfc(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

// A bar that floats over the list on the translucent, blurred background.
BlurredMaterial* floatingBar(QWidget* content, QWidget* parent)
{
    // The bar belongs to the view but sits in no layout; placeListBetweenBars() has to give it its
    // geometry.
    auto* bar = new BlurredMaterial(content, std::nullopt, 0.75, 7);
    bar->setParent(parent);
    return bar;
}

// The outlined "ФИЛЛЕР" badge.
QLabel* fillerBadge()
{
    const MyTheme& t = MyTheme::current();
    auto* badge = new QLabel(QStringLiteral("ФИЛЛЕР"));
    QFont f = badge->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    badge->setFont(f);
    // The single arg() fills both %1 places, so text and border share one colour, fixed when the
    // badge is made.
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 6px; padding: 1px 6px; }")
                             .arg(t.secondaryTextStyle.color.name()));
    return badge;
}

AppButton* wideButton(QWidget* content)
{
    auto* button = new AppButton(content);
    button->setTextStyle(16, 600);
    button->setPadding(QMargins(12, 8, 12, 8));
    return button;
}

// Fills `row` with the list card both lists' rows are made of: `content`, then `trailing`.
void fillWithRowCard(QWidget* row, QWidget* content, std::function<void()> onTap, QWidget* trailing)
{
    // Meant to be called once for a row, from its constructor: it installs the row's layout, and a
    // widget can hold just one.
    auto* card = new ItemListCard(content, std::move(onTap), {}, trailing, QMargins(0, 4, 0, 4));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

// Lays a list under its top and bottom bars: the list fills `host` and pads itself to the bars, which
// stay above it.
void placeListBetweenBars(QWidget* host, QWidget* topBar, QWidget* bottomBar, LazyListView* list)
{
    // The bar heights come from their size hints, so this has to run again after their content
    // changes as well as after a resize. With a host 600 high and bars of 100 and 60, the list
    // still covers all 600 and gets paddings of 104 and 64: rows scroll beneath the bars, yet the
    // first and last can come to rest 4 px clear of them.
    const int w = host->width();
    const int topH = topBar->sizeHint().height();
    const int bottomH = bottomBar->sizeHint().height();
    topBar->setGeometry(0, 0, w, topH);
    bottomBar->setGeometry(0, host->height() - bottomH, w, bottomH);
    list->setGeometry(host->rect());
    list->setPadding(QMarginsF(10, topH + 4, 10, bottomH + 4));
    topBar->raise();
    bottomBar->raise();
}

} // namespace download_dialog_views_detail

using namespace download_dialog_views_detail;

// ---- DownloadEpisodeRow -----------------------------------------------------------------------

DownloadEpisodeRow::DownloadEpisodeRow(DownloadProvider* downloads, KitDialog* dialog, QWidget* parent)
    : QWidget(parent), downloads_(downloads), dialog_(dialog)
{
    const MyTheme& t = MyTheme::current();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(14, 0, 4, 0);
    row->setSpacing(8);
    name_ = new KitText(QString(), t.bodyTextStyle.withSize(15), Qt::AlignLeft | Qt::AlignVCenter, 1);
    // With its own width ignored, a long name cannot widen the row; it takes the space the filler
    // badge leaves.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name_, 1, Qt::AlignVCenter);
    filler_ = fillerBadge();
    filler_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(filler_, 0, Qt::AlignVCenter);

    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 12, 0);
    check_ = dialog_parts::checkBox();
    trailingRow->addWidget(check_);
    done_ = new AppIcon(AppIcons::checkCircleOutline(), 24, t.accentColor);
    trailingRow->addWidget(done_);
    // clicked comes from the user's press and not from setChecked(), so the updates in bind() do
    // not toggle the selection again.
    connect(check_, &QCheckBox::clicked, this, [this] {
        if (!downloads_ || !episode_)
            return;
        // The toggle may notify at once, and the refresh that follows can rebind or destroy this
        // row; both the row and its episode are tested again before the box is touched.
        QPointer<DownloadEpisodeRow> self(this);
        downloads_->toggleEpisodeSelection(episode_);
        // The box flipped itself; a refused change (a full batch, a queued episode) notifies nothing.
        if (self && episode_) {
            const QSignalBlocker block(check_);
            check_->setChecked(downloads_->isEpisodeSelected(episode_));
        }
    });

    fillWithRowCard(this, content, [this] { onTap(); }, trailing);
}

// Runs for a new row and again whenever the list reuses or refreshes it. downloaded_ is kept
// because onTap() picks its action by it. With a null episode the old text and marks stay, but
// presses do nothing, since the handlers test episode_ first.
void DownloadEpisodeRow::bind(const AnimeEpisodePtr& episode)
{
    episode_ = episode;
    if (!downloads_ || !episode_)
        return;
    downloaded_ = downloads_->isEpisodeDownloaded(*episode_);
    // An episode 7 without a name is shown as "7".
    name_->setText(episode_->name.isEmpty() ? QString::number(episode_->number) : episode_->name);
    filler_->setVisible(downloads_->fillerEpisodeNumbers().contains(episode_->number));
    check_->setVisible(!downloaded_);
    done_->setVisible(downloaded_);
    // Keeps this write of the provider's state from being signalled as a change of the box.
    const QSignalBlocker block(check_);
    check_->setChecked(downloads_->isEpisodeSelected(episode_));
}

bool DownloadEpisodeRow::showsDoneMark() const
{
    return downloaded_;
}

QString DownloadEpisodeRow::title() const
{
    return name_->text();
}

void DownloadEpisodeRow::onTap()
{
    if (!downloads_ || !episode_)
        return;
    // A downloaded episode has no check box to toggle, so the tap leads to its folder page
    // instead.
    if (downloaded_) {
        openDownloadsFolderPage(dialog_, downloads_->animeName(), downloads_->dubName());
        return;
    }
    // The box is not touched here: a tap on the card does not flip it, so an accepted change shows
    // through the provider's notification and the next bind(), and a refused one leaves it as it
    // was.
    downloads_->toggleEpisodeSelection(episode_);
}

// ---- DownloadEpisodeSelection -----------------------------------------------------------------

DownloadEpisodeSelection::DownloadEpisodeSelection(DownloadProvider* downloads, DownloadDialogLibrary library,
                                                   KitDialog* dialog, QWidget* parent)
    : QWidget(parent), downloads_(downloads), library_(std::move(library)), dialog_(dialog)
{
    const MyTheme& t = MyTheme::current();
    list_ = new LazyListView(nullptr, Qt::Vertical, this);
    list_->setItemExtent(kRowExtent);
    // The first function makes a row, the second points an existing one at another episode. Both
    // read shown_ when called, so sync() has to replace shown_ before it resets the list; an index
    // past the end gives a null episode.
    list_->setItemBuilder(
        [this](int index) {
            auto* row = new DownloadEpisodeRow(downloads_, dialog_);
            row->bind(shown_.value(index));
            return row;
        },
        [this](QWidget* item, int index) {
            auto* row = qobject_cast<DownloadEpisodeRow*>(item);
            if (!row)
                return false;
            row->bind(shown_.value(index));
            return true;
        });

    // Top bar: dub name and ×; the source and quality lists and the order button.
    auto* top = new QWidget;
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(kBarPadding, 8, 6, 10);
    topColumn->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new AppIcon(AppIcons::material(QStringLiteral("mic")), 20, t.foregroundColor));
    dubTitle_ = new KitText(QString(), t.bodyTextStyle.withSize(17).withWeight(600), Qt::AlignLeft | Qt::AlignVCenter, 1);
    dubTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(dubTitle_, 1, Qt::AlignVCenter);
    titleRow->addWidget(dialog->makeCloseButton(22, 36));
    topColumn->addLayout(titleRow);
    auto* choiceRow = new QHBoxLayout;
    choiceRow->setContentsMargins(0, 0, 6, 0);
    choiceRow->setSpacing(8);
    // The value is a position in downloaders() as of the last sync(). The list may have changed
    // since, so it is read again and the position checked against its present size.
    sources_ = new CustomDropdown({}, QVariant(), [this](const QVariant& value) {
        if (!downloads_)
            return;
        const auto list = downloads_->downloaders();
        const int index = value.toInt();
        if (index >= 0 && index < list.size())
            spawn(downloads_->selectLoader(list.at(index)));
    }, kDropdownHeight);
    sources_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    choiceRow->addWidget(sources_, 1);
    // The value is the quality's enum number, as sync() stores it in the items, so the cast
    // restores the same quality.
    qualities_ = new CustomDropdown({}, QVariant(), [this](const QVariant& value) {
        if (downloads_)
            downloads_->selectQuality(static_cast<EpisodeQuality>(value.toInt()));
    }, kDropdownHeight, double(kQualityWidth));
    choiceRow->addWidget(qualities_);
    order_ = new KitIconButton(AppIcons::material(QStringLiteral("sort")), 22, 40, [this] {
        if (downloads_)
            downloads_->reverse();
    });
    order_->setToolTip(QStringLiteral("Порядок"));
    choiceRow->addWidget(order_);
    topColumn->addLayout(choiceRow);
    topBar_ = floatingBar(top, this);

    // Bottom bar: library folder, download button, select-all box.
    auto* bottom = new QWidget;
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(kBarPadding, 8, kBarPadding, 10);
    bottomRow->setSpacing(8);
    // Looked up again at the press, as the library may have changed since the button was last
    // shown or hidden. The page is opened under the folder's own names, not the provider's.
    folder_ = new KitIconButton(AppIcons::folder(), 24, 44, [this] {
        if (const AnimeFolderPtr folder = libraryFolder())
            openDownloadsFolderPage(dialog_, folder->animeName, folder->dubName);
    });
    folder_->setToolTip(QStringLiteral("Открыть папку"));
    bottomRow->addWidget(folder_);
    auto* buttonContent = new QWidget;
    auto* buttonStack = new QStackedLayout(buttonContent);
    // The label row and the spinner lie over each other in the button, so they can cross-fade in
    // place and the button keeps room for both.
    buttonStack->setStackingMode(QStackedLayout::StackAll);
    downloadContent_ = new QWidget;
    auto* contentRow = new QHBoxLayout(downloadContent_);
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(8);
    contentRow->addStretch(1);
    downloadIcon_ = new AppIcon(AppIcons::material(QStringLiteral("download")), 22, t.titleTextStyle.color);
    contentRow->addWidget(downloadIcon_);
    downloadLabel_ = new KitText(QStringLiteral("Скачать"), t.titleTextStyle.withSize(16).withWeight(600));
    contentRow->addWidget(downloadLabel_);
    counter_ = new KitText(QString(), t.titleTextStyle.withSize(15).withWeight(500));
    contentRow->addWidget(counter_);
    contentRow->addStretch(1);
    buttonStack->addWidget(downloadContent_);
    spinnerBox_ = new QWidget;
    auto* spinnerRow = new QHBoxLayout(spinnerBox_);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    spinner_ = new KitCircularProgress(20);
    spinnerRow->addWidget(spinner_, 0, Qt::AlignCenter);
    buttonStack->addWidget(spinnerBox_);
    spinnerBox_->hide();
    download_ = wideButton(buttonContent);
    buttonFade_ = new KitAnimationController(kButtonFadeMs, this);
    // Every step of the animation goes through showButtonFade(), which sync() also calls directly
    // when colours change without a fade.
    connect(buttonFade_, &KitAnimationController::valueChanged, this, [this](double v) { showButtonFade(v); });
    download_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bottomRow->addWidget(download_, 1);
    all_ = dialog_parts::checkBox();
    all_->setToolTip(QStringLiteral("Выбрать все"));
    connect(all_, &QCheckBox::clicked, this, [this] {
        if (!downloads_)
            return;
        // toggleAll() may notify at once and lead to this view's removal, hence the guard. The box
        // then takes the provider's answer, since its own flip on the click may not match what was
        // selected.
        QPointer<DownloadEpisodeSelection> self(this);
        downloads_->toggleAll();
        if (self) {
            const QSignalBlocker block(all_);
            all_->setChecked(downloads_->allSelected());
        }
    });
    bottomRow->addWidget(all_);
    bottomBar_ = floatingBar(bottom, this);

    loading_ = new KitCircularProgress(48, this);
    loading_->hide();

    // The folder button depends on the library, which is loaded after the view appears, so a
    // change there has to refresh the picker even when the provider reports nothing.
    if (library_.notifier)
        connect(library_.notifier, &ChangeNotifier::changed, this, &DownloadEpisodeSelection::sync);
}

QSize DownloadEpisodeSelection::sizeHint() const
{
    // Two episodes count as three rows, ten as ten. The 16 added below covers the list's two gaps
    // of 4 px to the bars and leaves 8 to spare; the dialog's height bounds cut the result when
    // the list is long.
    const int rows = std::max(kMinRowsShown, int(shown_.size()));
    return QSize(DownloadDialog::kMaxWidth,
                 topBar_->sizeHint().height() + bottomBar_->sizeHint().height() + rows * kRowExtent + 16);
}

DownloadEpisodeRow* DownloadEpisodeSelection::row(int index) const
{
    return qobject_cast<DownloadEpisodeRow*>(list_->builtItem(index));
}

AnimeFolderPtr DownloadEpisodeSelection::libraryFolder() const
{
    // findFolder may be unset, and calling an empty std::function throws. A folder without
    // episodes is treated as no folder, which hides the button in sync().
    if (!downloads_ || !library_.findFolder)
        return nullptr;
    AnimeFolderPtr folder = library_.findFolder(downloads_->animeName(), downloads_->dubName());
    if (!folder || folder->episodes.isEmpty())
        return nullptr;
    return folder;
}

void DownloadEpisodeSelection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The library learns about this title's folder in the background.
    if (!libraryLoadScheduled_ && library_.load) {
        // Set before the timer fires, so further show events do not ask for a second load: the
        // library is loaded at most once in the life of this view.
        libraryLoadScheduled_ = true;
        QPointer<DownloadEpisodeSelection> self(this);
        // Deferred by one turn so that the show event finishes first. The timer is tied to this
        // view and is dropped with it.
        QTimer::singleShot(0, this, [self] {
            if (self && self->library_.load)
                self->library_.load();
        });
    }
}

void DownloadEpisodeSelection::sync()
{
    // Filling the controls may lead back here; such a nested call is dropped, not queued. The flag
    // is cleared at the end of the method, so a return added in between would stop later updates
    // for good.
    if (!downloads_ || syncing_)
        return;
    syncing_ = true;
    const MyTheme& t = MyTheme::current();
    dubTitle_->setText(downloads_->dubName());

    QList<CustomDropdown::Item> sourceItems;
    const auto sources = downloads_->downloaders();
    int selectedSource = -1;
    for (int i = 0; i < sources.size(); ++i) {
        sourceItems.append({i, sources.at(i)->label()});
        if (sources.at(i) == downloads_->selectedLoader())
            selectedSource = i;
    }
    // With no selected loader in the list, an empty value is passed so that no source is marked as
    // chosen.
    sources_->setItems(sourceItems, selectedSource < 0 ? QVariant() : QVariant(selectedSource));
    QList<CustomDropdown::Item> qualityItems;
    for (const DownloadQuality& q : downloads_->availableQuality())
        qualityItems.append({int(q.quality), q.label});
    qualities_->setItems(qualityItems, int(downloads_->selectedQuality()));
    order_->setColor(downloads_->reversed() ? std::optional<QColor>(t.accentColor) : std::nullopt);

    const QList<AnimeEpisodePtr> episodes = downloads_->episodes();
    // Compares the entries and their order, so reversing the same episodes counts as a change. A
    // new selection or done mark leaves the list equal and needs just a refresh, without
    // rebuilding the rows.
    if (episodes != shown_) {
        shown_ = episodes;
        list_->resetItems();
        list_->setItemCount(int(shown_.size()));
        // The size hint counts the rows, so it is out of date once shown_ has another length.
        updateGeometry();
    } else {
        list_->refreshItems();
    }
    loading_->setVisible(downloads_->isLoading());

    folder_->setVisible(libraryFolder() != nullptr);
    const bool busy = downloads_->isLoadingDownloads();
    const bool can = downloads_->canDownload();
    QPointer<DownloadProvider> d = downloads_;
    // The handler is empty while nothing can be downloaded or a batch is being prepared, so a
    // second press cannot start the same batch again. It holds the guarded provider rather than
    // this view.
    download_->setOnPressed(can && !busy ? std::function<void()>([d] {
        if (d)
            spawn(d->downloadSelected());
    })
                                         : std::function<void()>());
    // The spinner and the button's content cross-fade.
    const double fadeTarget = busy ? 1.0 : 0.0;
    // A fade starts when the busy state flips; without this test each sync() during a fade would
    // start it over. The target is stored first because showButtonFade() reads it.
    if (fadeTarget != buttonFadeTarget_) {
        buttonFadeTarget_ = fadeTarget;
        KitMotion::animateWhileVisible(buttonFade_, download_, fadeTarget, kButtonFadeMs);
    }
    counter_->setText(QString::number(downloads_->selectedCount()) + QStringLiteral(" / ")
                      + QString::number(downloads_->displayBatchLimit()));
    // Stored here and painted by showButtonFade(), which is therefore called below even when no
    // fade runs; otherwise the counter would keep its former colour.
    counterColor_ = can ? t.titleTextStyle.color : t.errorColor;
    showButtonFade(buttonFade_->value());
    {
        const QSignalBlocker block(all_);
        all_->setChecked(downloads_->allSelected());
    }
    place();
    syncing_ = false;
}

void DownloadEpisodeSelection::showButtonFade(double spinnerShare)
{
    // Faded through the parts' own colours: the views themselves cross-fade through an opacity
    // effect, and effects must not nest.
    spinnerShare_ = spinnerShare;
    const MyTheme& t = MyTheme::current();
    const double content = 1.0 - spinnerShare;
    // The part faded in is shown from the fade's start; the one faded out goes at its end.
    downloadContent_->setVisible(content > 0 || buttonFadeTarget_ == 0);
    spinnerBox_->setVisible(spinnerShare > 0 || buttonFadeTarget_ == 1);
    const auto faded = [content](const QColor& c) { return KitColors::withOpacity(c, content); };
    downloadIcon_->setColor(faded(t.titleTextStyle.color));
    downloadLabel_->setStyle(t.titleTextStyle.withSize(16).withWeight(600).withColor(faded(t.titleTextStyle.color)));
    // Starts from counterColor_, so the red of a blocked download fades like the normal colour.
    counter_->setStyle(t.titleTextStyle.withSize(15).withWeight(500).withColor(faded(counterColor_)));
    spinner_->setOpacity(spinnerShare);
}

double DownloadEpisodeSelection::buttonSpinnerOpacity() const
{
    // isHidden() tells whether this box itself was hidden, so the answer holds even while the
    // dialog is not on screen; isVisible() would then be false in either case.
    return spinnerBox_->isHidden() ? 0.0 : spinnerShare_;
}

double DownloadEpisodeSelection::buttonContentOpacity() const
{
    return downloadContent_->isHidden() ? 0.0 : 1.0 - spinnerShare_;
}

void DownloadEpisodeSelection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void DownloadEpisodeSelection::place()
{
    // Has to come first: it raises the bars, and the loading spinner is raised after them to stay
    // on top.
    placeListBetweenBars(this, topBar_, bottomBar_, list_);
    const QSize ls = loading_->sizeHint();
    loading_->setGeometry(QRect(QPoint((width() - ls.width()) / 2, (height() - ls.height()) / 2), ls));
    loading_->raise();
}

// ---- DownloadQueueRow ---------------------------------------------------------------------------

DownloadQueueRow::DownloadQueueRow(QWidget* parent) : QWidget(parent)
{
    // Created with empty inputs; bind() supplies the real ones and keeps reusing this tile.
    tile_ = new WatchOfflineTile({});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(tile_);
}

void DownloadQueueRow::bind(const EpisodeDownloadPtr& item, WatchOfflineTileInputs inputs)
{
    item_ = item;
    // Ties the row's object name to the job it shows now; the name changes when the row is reused
    // and is empty for a missing item.
    setObjectName(item_ ? QStringLiteral("download-dialog-") + item_->task.jobId : QString());
    tile_->setInputs(std::move(inputs));
}

QString DownloadQueueRow::statusText() const
{
    return tile_->state().statusText().value_or(QString());
}

std::optional<double> DownloadQueueRow::progressValue() const
{
    return tile_->state().progressValue();
}

KitIconButton* DownloadQueueRow::actionButton() const
{
    // Null when the tile has no trailing button or its trailing widget is of another type.
    return qobject_cast<KitIconButton*>(tile_->trailingButton());
}

QString DownloadQueueRow::numberText() const
{
    const auto& episode = tile_->inputs().episode;
    return episode && episode->number ? QString::number(*episode->number) : QString();
}

// ---- DownloadingProgressList ----------------------------------------------------------------------

DownloadedEpisodePtr DownloadingProgressList::episodeForDownload(const EpisodeDownload& item)
{
    // Presents a queue item as a library episode so that the library's tile can draw it. QFileInfo
    // just wraps the path, so the folder need not exist yet. Job and metadata are copies, and
    // later progress has to reach the tile through its download input.
    auto episode = std::make_shared<DownloadedEpisode>();
    episode->file = QFileInfo(item.job.folderName);
    episode->name = QString::number(item.metadata.episodeNumber);
    episode->dub = item.metadata.dubName;
    episode->number = item.metadata.episodeNumber;
    episode->metadata = item.metadata;
    episode->job = item.job;
    return episode;
}

AnimeFolderPtr DownloadingProgressList::folderForDownload(const EpisodeDownload& item, const DownloadedEpisodePtr& episode,
                                                          const AnimeFolderPtr& libraryFolder)
{
    // Decides whether the library already knows this episode, by storage name. Both sides are
    // normalized, since a name read from disk may be composed differently from the one in the job.
    // On a match the library's own folder is returned unchanged.
    const QString storage = nfc(OfflineLibrary::storageName(*episode));
    if (libraryFolder) {
        for (const auto& e : libraryFolder->episodes)
            if (e && nfc(OfflineLibrary::storageName(*e)) == storage)
                return libraryFolder;
    }
    const auto& m = item.metadata;
    const QDateTime now = Clock::instance().now();
    // The episode is not in the library yet, so a separate folder is made for the tile and the
    // shared library object stays untouched.
    auto folder = std::make_shared<AnimeFolder>();
    folder->animeName = m.animeName;
    folder->dubName = m.dubName;
    // An id of 0 in the metadata means it is not set: with 0 there and 42 in the library folder
    // the result is 42, and without a library folder it stays empty. The studio id follows the
    // same rule.
    folder->animeId = m.animeId != 0 ? std::optional<qint64>(m.animeId) : (libraryFolder ? libraryFolder->animeId : std::nullopt);
    folder->studioId =
        m.studioId != 0 ? std::optional<qint64>(m.studioId) : (libraryFolder ? libraryFolder->studioId : std::nullopt);
    folder->lastDownloadDate = m.downloadedAt.isValid() ? m.downloadedAt : now;
    // Falls back from the last watch to the download date and then to the present time, so the
    // folder has a usage date even for an item that has not finished.
    folder->lastUsageDate = m.lastWatchedAt ? *m.lastWatchedAt : (m.downloadedAt.isValid() ? m.downloadedAt : now);
    if (libraryFolder)
        folder->episodes = libraryFolder->episodes;
    // The episode list was copied from the library folder, so this does not add the queued episode
    // to the library's own list.
    folder->episodes.append(episode);
    return folder;
}

void DownloadingProgressList::bindRow(DownloadQueueRow* row, int index) const
{
    // An index past the end gives a null entry; the row is then bound to empty inputs, which
    // clears what it showed before.
    const EpisodeDownloadPtr entry = shown_.value(index);
    WatchOfflineTileInputs in;
    if (entry) {
        const auto& m = entry->metadata;
        // A completed row is checked on disk; asked of the entry's own job, the answer is kept a
        // while and its copy in the tile's episode shares it, so rebinding on every queue update
        // does not walk the segments again.
        if (entry->status == DownloadTaskStatus::complete)
            entry->job.isPlayableOnDisk();
        in.episode = episodeForDownload(*entry);
        // Looked up by the item's own title and dub rather than those the provider holds now.
        in.folder = folderForDownload(*entry, in.episode,
                                      library_.findFolder ? library_.findFolder(m.animeName, m.dubName) : nullptr);
        in.download = entry;
        QPointer<DownloadProvider> d = downloads_;
        const auto cancel = [d, entry] {
            if (d)
                spawn(d->cancelDownload(entry));
        };
        const auto resume = [d, entry] {
            if (d)
                spawn(d->retryDownload(entry));
        };
        // In the queue, deleting and cancelling both go to cancelDownload(), while retrying and
        // repairing both go to retryDownload(). The tile picks which action it offers; the
        // provider handles the item in either case.
        in.onDelete = cancel;
        in.onCancelDownload = cancel;
        in.onRetry = resume;
        in.onRepair = resume;
    }
    row->bind(entry, std::move(in));
}

DownloadingProgressList::DownloadingProgressList(DownloadProvider* downloads, DownloadDialogLibrary library,
                                                 KitDialog* dialog, QWidget* parent)
    : QWidget(parent), downloads_(downloads), library_(std::move(library)), dialog_(dialog)
{
    const MyTheme& t = MyTheme::current();
    list_ = new LazyListView(nullptr, Qt::Vertical, this);
    list_->setItemExtent(kRowExtent);
    // As in the picker, rows are made by the first function and rebound by the second, both
    // through bindRow(), so a new row and a reused one get the same inputs.
    list_->setItemBuilder(
        [this](int index) {
            auto* row = new DownloadQueueRow;
            bindRow(row, index);
            return row;
        },
        [this](QWidget* item, int index) {
            auto* row = qobject_cast<DownloadQueueRow*>(item);
            if (!row)
                return false;
            bindRow(row, index);
            return true;
        });

    auto* top = new QWidget;
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(kBarPadding + 4, 8, 6, 8);
    topRow->addWidget(new KitText(QStringLiteral("Очередь"), t.bodyTextStyle.withSize(18).withWeight(700)), 1,
                      Qt::AlignVCenter);
    topRow->addWidget(dialog->makeCloseButton(22, 36));
    topBar_ = floatingBar(top, this);

    auto* bottom = new QWidget;
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(kBarPadding, 8, kBarPadding, 10);
    bottomRow->setSpacing(8);
    // Unlike the picker's button, this one does not ask whether the library has the folder, and it
    // stays shown.
    folder_ = new KitIconButton(AppIcons::folder(), 24, 44, [this] {
        if (downloads_)
            openDownloadsFolderPage(dialog_, downloads_->animeName(), downloads_->dubName());
    });
    folder_->setToolTip(QStringLiteral("Открыть папку"));
    bottomRow->addWidget(folder_);
    auto* content = new QWidget;
    auto* contentRow = new QHBoxLayout(content);
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(8);
    contentRow->addStretch(1);
    finishIcon_ = new AppIcon(AppIcons::close(), 22, t.titleTextStyle.color);
    contentRow->addWidget(finishIcon_);
    // Empty until the first sync(), which sets the label, icon and handler together.
    finishLabel_ = new KitText(QString(), t.titleTextStyle.withSize(16).withWeight(600));
    contentRow->addWidget(finishLabel_);
    contentRow->addStretch(1);
    finish_ = wideButton(content);
    finish_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bottomRow->addWidget(finish_, 1);
    bottomBar_ = floatingBar(bottom, this);
}

QSize DownloadingProgressList::sizeHint() const
{
    const int rows = std::max(kMinRowsShown, int(shown_.size()));
    return QSize(DownloadDialog::kMaxWidth,
                 topBar_->sizeHint().height() + bottomBar_->sizeHint().height() + rows * kRowExtent + 16);
}

DownloadQueueRow* DownloadingProgressList::row(int index) const
{
    return qobject_cast<DownloadQueueRow*>(list_->builtItem(index));
}

QString DownloadingProgressList::finishText() const
{
    return finishLabel_->text();
}

void DownloadingProgressList::sync()
{
    if (!downloads_)
        return;
    // Checked on every sync(), so the timer starts when the queue completes and is dropped as soon
    // as it no longer counts as finished.
    scheduleAutoFinish();
    QList<EpisodeDownloadPtr> queue;
    // With no source selected, or one without a downloader, the queue stays empty and the list is
    // cleared.
    if (const auto source = downloads_->selectedLoader(); source && source->downloader())
        queue = source->downloader()->queue();
    // Progress changes inside an item leave the list equal and lead to a refresh; an item added,
    // removed or moved resets the rows.
    if (queue != shown_) {
        shown_ = queue;
        list_->resetItems();
        list_->setItemCount(int(shown_.size()));
        updateGeometry();
    } else {
        list_->refreshItems();
    }
    QPointer<DownloadProvider> d = downloads_;
    // The cast relies on the constructor, which creates finishIcon_ as an AppIcon.
    auto* icon = static_cast<AppIcon*>(finishIcon_);
    // Label, icon and handler are replaced together, so a button reading "Готово" cannot still
    // cancel the queue.
    if (downloads_->finished()) {
        finishLabel_->setText(QStringLiteral("Готово"));
        icon->setIcon(AppIcons::material(QStringLiteral("check")));
        finish_->setOnPressed([d] {
            if (d)
                spawn(d->finishDownloading());
        });
    } else {
        finishLabel_->setText(QStringLiteral("Отменить все"));
        icon->setIcon(AppIcons::close());
        finish_->setOnPressed([d] {
            if (d)
                spawn(d->cancelAll());
        });
    }
    place();
}

void DownloadingProgressList::scheduleAutoFinish()
{
    if (!downloads_)
        return;
    // A retry or a new item within the delay makes the queue unfinished again; the pending timer
    // must go, or it would act on a queue that is at work.
    if (!downloads_->finished()) {
        if (autoFinish_)
            autoFinish_->cancel();
        autoFinish_.reset();
        return;
    }
    // A running timer is left alone. Restarting it on each update would push the end back as long
    // as updates keep coming.
    if (autoFinish_ && autoFinish_->isActive())
        return;
    QPointer<DownloadingProgressList> self(this);
    autoFinish_ = Clock::instance().schedule(kAutoFinishMs, this, [self] {
        if (!self)
            return;
        // Cleared before the tests below, so if they fail no spent handle remains and a later
        // sync() or show event can start a new timer.
        self->autoFinish_.reset();
        // The state may have changed during the delay, so visibility and completion are tested
        // again before the queue is finished.
        if (!self->isVisible() || !self->downloads_ || !self->downloads_->finished())
            return;
        spawn(self->downloads_->finishDownloading());
    });
}

void DownloadingProgressList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown again (a page that covered the dialog was left): a finished queue still returns to
    // the picker, as the hidden view's timer was dropped.
    scheduleAutoFinish();
}

void DownloadingProgressList::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // While the view is hidden its queue is not emptied by itself; showEvent() starts the full
    // delay again if the queue is still finished.
    if (autoFinish_)
        autoFinish_->cancel();
    autoFinish_.reset();
}

void DownloadingProgressList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void DownloadingProgressList::place()
{
    // Reached from resizeEvent() and from the end of sync(), since the view has no layout of its
    // own to react to a new size or new bar content.
    placeListBetweenBars(this, topBar_, bottomBar_, list_);
}
