/*
 * Shows either the episode picker or the download queue in one card, whichever matches the
 * provider's downloadInProgress(). Both views are built once and stay stacked; sync() runs on the
 * provider's change signal, starts a cross-fade when the answer flips, refreshes the view now
 * shown and then re-places the card, whose size comes from that view's hint. The fade uses two
 * opacity effects, made at a flip and deleted when it completes.
 */
#include "downloads/widgets/download_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "components/animation/kit_animation.h"
#include "components/dialogs/dialogs.h"
#include "downloads/providers/download_provider.h"
#include "downloads/providers/watch_offline_provider.h"
#include "downloads/widgets/download_dialog_views.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_route.h"
#include "navigation/routes.h"
#include "provider_container.h"
#include "utils/async.h"

namespace download_dialog_detail {

// The two views' place: as large as the view shown, so the card follows it.
class ViewStack : public QWidget {
public:
    std::function<QSize()> hint;
    QSize sizeHint() const override { return hint ? hint() : QWidget::sizeHint(); }
    // No minimum, so the card's height bound can make the stack smaller than the hint of a long
    // list.
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};

} // namespace download_dialog_detail

DownloadDialogLibrary DownloadDialogLibrary::fromApp()
{
    DownloadDialogLibrary library;
    WatchOfflineProvider* offline = providers().watchOfflineRiverpod();
    library.notifier = offline;
    // The functions can outlive the provider; once it is deleted, load does nothing and findFolder
    // returns no folder.
    QPointer<WatchOfflineProvider> guarded(offline);
    library.load = [guarded] {
        if (guarded)
            spawn(guarded->loadDownloads(false, false));
    };
    library.findFolder = [guarded](const QString& animeName, const QString& dubName) {
        return guarded ? guarded->findAnimeFolder(animeName, dubName) : AnimeFolderPtr();
    };
    return library;
}

KitDialog* Dialogs::downloadDialog(DownloadProvider* downloads)
{
    return new DownloadDialog(downloads ? downloads : providers().downloadRiverpod());
}

void openDownloadsFolderPage(KitDialog* dialog, const QString& animeName, const QString& dubName)
{
    const QString route = Screens::watchOfflineFolderRoute(animeName, dubName);
    // Opened from that folder's own page: closing the dialog is enough, a second copy of the
    // page is not pushed on top of it.
    bool alreadyShown = false;
    // Searches from the end of the list, past popups, and lets the first ordinary page decide. A
    // page of the same name deeper down does not count, so the route is pushed in that case.
    if (AppNavigator* nav = GlobalNavigator::instance().navigator()) {
        const QList<NavRoute*> routes = nav->routes();
        for (auto it = routes.crbegin(); it != routes.crend(); ++it) {
            if ((*it)->isPopup())
                continue;
            alreadyShown = (*it)->name() == route;
            break;
        }
    }
    if (dialog)
        dialog->closeDialog();
    if (alreadyShown)
        return;
    // Bound to the navigator rather than the dialog, so destroying the closed dialog does not drop
    // the push; the lambda owns its copy of the route.
    QTimer::singleShot(0, &GlobalNavigator::instance(), [route] { spawn(GlobalNavigator::instance().pushNamed(route)); });
}

DownloadDialog::DownloadDialog(DownloadProvider* downloads, DownloadDialogLibrary library, QWidget* parent)
    : KitDialog(parent), downloads_(downloads), library_(std::move(library)),
      fadeAnim_(new KitAnimationController(kSwitchMs, this, 1.0))
{
    setMaxCardWidth(kMaxWidth);
    // A window 800 high gives bounds of 320 to 680; one 300 high gives 255 for both, so the lower
    // bound does not pass the upper.
    setHeightBounds([](const QSize& window) {
        const int max = int(window.height() * kMaxHeightFactor);
        return std::pair<int, int>{std::min(max, kMinHeight), max};
    });
    card()->setRadius(20);
    body()->setContentsMargins(0, 0, 0, 0);
    auto* stack = new download_dialog_detail::ViewStack;
    stack->hint = [this] { return showsQueue_ ? progress_->sizeHint() : selection_->sizeHint(); };
    stack_ = stack;
    body()->addWidget(stack_, 1);
    auto* stacked = new QStackedLayout(stack_);
    // Both views must be visible at once for the cross-fade, so hiding the unused one is left to
    // this class.
    stacked->setStackingMode(QStackedLayout::StackAll);
    selection_ = new DownloadEpisodeSelection(downloads, library_, this);
    progress_ = new DownloadingProgressList(downloads, library_, this);
    stacked->addWidget(selection_);
    stacked->addWidget(progress_);
    connect(fadeAnim_, &KitAnimationController::valueChanged, this, [this](double v) {
        if (fadeIn_)
            fadeIn_->setOpacity(v);
        if (fadeOut_)
            fadeOut_->setOpacity(1.0 - v);
    });
    // Reads showsQueue_ at the end of the fade, so after a reversal midway the view last asked for
    // stays. The pointers are cleared because the effects they named are gone.
    connect(fadeAnim_, &KitAnimationController::completed, this, [this] {
        QWidget* shown = showsQueue_ ? static_cast<QWidget*>(progress_) : selection_;
        QWidget* gone = showsQueue_ ? static_cast<QWidget*>(selection_) : progress_;
        shown->setGraphicsEffect(nullptr); // deletes the effects
        gone->setGraphicsEffect(nullptr);
        fadeIn_ = nullptr;
        fadeOut_ = nullptr;
        gone->hide();
    });
    // Set before the sync() below, which then finds no flip and opens the dialog without a fade.
    showsQueue_ = downloads_ && downloads_->downloadInProgress();
    selection_->setVisible(!showsQueue_);
    progress_->setVisible(showsQueue_);
    if (downloads_)
        connect(downloads_, &ChangeNotifier::changed, this, &DownloadDialog::sync);
    sync();
}

bool DownloadDialog::isSwitching() const
{
    return fadeAnim_->isAnimating();
}

void DownloadDialog::sync()
{
    if (!downloads_)
        return;
    const bool queue = downloads_->downloadInProgress();
    if (queue != showsQueue_) {
        showsQueue_ = queue;
        QWidget* incoming = queue ? static_cast<QWidget*>(progress_) : selection_;
        QWidget* outgoing = queue ? static_cast<QWidget*>(selection_) : progress_;
        // Setting an effect deletes the widget's previous one, so a flip during a fade must renew
        // both pointers before the controller moves and writes through them.
        fadeOut_ = new QGraphicsOpacityEffect(outgoing);
        fadeOut_->setOpacity(1);
        outgoing->setGraphicsEffect(fadeOut_);
        fadeIn_ = new QGraphicsOpacityEffect(incoming);
        fadeIn_->setOpacity(0);
        incoming->setGraphicsEffect(fadeIn_);
        incoming->show();
        incoming->raise();
        fadeAnim_->setValue(0);
        fadeAnim_->animateTo(1.0, kSwitchMs);
    }
    // Must come before the card is placed: the view's size hint counts the rows it takes over
    // here.
    if (showsQueue_)
        progress_->sync();
    else
        selection_->sync();
    // The card follows the shown view's rows.
    stack_->updateGeometry();
    placeCard();
}
