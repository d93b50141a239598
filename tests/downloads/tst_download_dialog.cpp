// velmora-test: timeout=120
// The download dialog and the download bars over a real download holder with scripted engines, in
// a window with a real root navigator: the picker's counter and button, check boxes and rows
// clicked with the mouse, the library folder button, the switch to the queue view after a batch and
// back after the automatic finish (Clock time), a failed item keeping the queue, the folder bar's
// count, label and segments with its cancel confirmation, the scan bar and the storage dialog, and
// "Отменить все" pressed while the batch's first preview picture is still on its way.
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QTest>

#include "components/app_dropdown.h"
#include "components/buttons/app_button.h"
#include "components/buttons/kit_icon_button.h"
#include "components/buttons/soft_icon_button.h"
#include "components/dialogs/confirmation_dialog.h"
#include "components/item_list_card.h"
#include "components/kit_circular_progress.h"
#include "components/kit_text.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "download_holder_fixture.h"
#include "downloads/downloads_registration.h"
#include "downloads/components/watch_offline_tile.h"
#include "downloads/logic/download_storage_service.h"
#include "downloads/logic/episode_preview_downloader.h"
#include "downloads/models/offline_library_values.h"
#include "downloads/models/offline_player_args.h"
#include "navigation/nav_route.h"
#include "downloads/widgets/download_bars.h"
#include "downloads/widgets/download_dialog.h"
#include "downloads/widgets/download_dialog_views.h"
#include "components/kit_fixture.h"
#include "navigation/routes.h"
#include "support/fake_cdn.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/my_theme.h"

using namespace dltest;
using kittest::click;
using S = DownloadTaskStatus;

namespace tst_download_dialog_detail {

// A stand-in library: a notifier, a counted reload and a folder the test sets.
struct Library {
    // view() hands out this notifier's address and callbacks bound to this object, so what a test
    // changes here after opening the dialog is seen by the dialog's next lookup.
    ChangeNotifier notifier;
    // Counts calls only. The load callback fetches nothing and notifies nobody, so a test that
    // changes the folder has to call notifyListeners() itself.
    int loads = 0;
    // Null until a test sets it, which stands for a library without any folder.
    AnimeFolderPtr folder;
    DownloadDialogLibrary view()
    {
        DownloadDialogLibrary l;
        l.notifier = &notifier;
        l.load = [this] { ++loads; };
        // Both the title and the dub must match exactly. With no folder set, or with either name
        // different, the answer is null, the same as for a title that was never downloaded.
        l.findFolder = [this](const QString& anime, const QString& dub) -> AnimeFolderPtr {
            if (folder && folder->animeName == anime && folder->dubName == dub)
                return folder;
            return nullptr;
        };
        return l;
    }
};

} // namespace tst_download_dialog_detail

using namespace tst_download_dialog_detail;

// Each test function runs between init() and cleanup(), so it starts with a fresh window whose
// navigator holds one route. The depth checks count from there: 2 means one page or dialog above
// the root, 3 means two.
class TestDownloadDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<kittest::NavWindow> w_;

    // Opens the dialog on the test window and waits until it can be clicked. On a timeout it only
    // warns and still returns the dialog, because QVERIFY returns without a value and cannot be
    // used in a function that returns one. The caller's own checks then fail.
    DownloadDialog* openDialog(HolderFixture& fx, Library& library)
    {
        auto* dialog = new DownloadDialog(fx.holder.get(), library.view());
        w_->open(dialog);
        // Visibility alone is not enough: the height check waits until the card has been laid out,
        // so that later clicks land on real geometry.
        if (!testsupport::waitUntil([&] { return dialog->isVisible() && dialog->card()->height() > 200; }))
            qWarning("dialog not shown");
        return dialog;
    }

    static void clickButton(AppButton* b) { click(b); }

private slots:
    void init() { w_ = std::make_unique<kittest::NavWindow>(); }
    // Qt Test calls this after a failed check too, so a test that returns early still leaves no
    // window or clock to the next one.
    void cleanup()
    {
        w_.reset();
        // A ManualClock is a local of the test function that installs it, so its pointer must not
        // stay in place for the following test.
        Clock::setInstance(nullptr);
    }

    // Uses 30 episodes against a batch limit of 24, so that both the select-all cut and the
    // refusal of one more pick can be reached. Each click is checked twice: in the holder, which
    // owns the selection, and in the widgets that mirror it.
    void thePickerFollowsTheSelection()
    {
        HolderFixture fx;
        Library library;
        auto source = fx.hlsSource();
        source->script = episodes(30);
        fx.open({source});
        DownloadDialog* dialog = openDialog(fx, library);
        DownloadEpisodeSelection* picker = dialog->selection();
        QVERIFY(!dialog->showsQueue());
        QCOMPARE(picker->counterText()->text(), QStringLiteral("0 / 24"));
        QCOMPARE(picker->counterText()->style().color, MyTheme::current().errorColor);
        // A button without a press handler is the disabled state here, so an empty selection can
        // start no batch.
        QVERIFY(!picker->downloadButton()->hasOnPressed());

        // row() gives null while the row is not built yet, so it has to be waited for before the
        // pointer is used.
        QVERIFY(testsupport::waitUntil([&] { return picker->row(0) != nullptr; }));
        DownloadEpisodeRow* row = picker->row(0);
        QCOMPARE(row->title(), QStringLiteral("Серия 1"));
        click(row->checkBox());
        QCOMPARE(fx.holder->selectedCount(), 1);
        QVERIFY(row->checkBox()->isChecked());
        QCOMPARE(picker->counterText()->text(), QStringLiteral("1 / 24"));
        QVERIFY(picker->counterText()->style().color != MyTheme::current().errorColor);
        QVERIFY(picker->downloadButton()->hasOnPressed());
        auto* card = row->findChild<ItemListCard*>();
        click(card, QPoint(40, card->height() / 2)); // the row's tap toggles too
        QCOMPARE(fx.holder->selectedCount(), 0);

        // The select-all box picks the first 24 and shows them all checked.
        click(picker->selectAllBox());
        // Of the 30 episodes, indexes 0 to 23 are taken and the last six stay unselected. The box
        // still shows as checked, since the batch is full.
        QCOMPARE(fx.holder->selectedCount(), 24);
        QVERIFY(picker->selectAllBox()->isChecked());
        QVERIFY(picker->row(0)->checkBox()->isChecked());

        // A refused pick (the batch is full) leaves the box unchecked.
        click(picker->row(0)->checkBox());
        QVERIFY(!picker->row(0)->checkBox()->isChecked());
        // Row 0 was just dropped, which leaves 23. Index 26 lies outside the first 24, so this
        // toggle adds an episode and fills the batch again: 24 - 1 + 1 = 24. Going through the
        // holder needs no built row for that index.
        fx.holder->toggleEpisodeSelection(fx.holder->episodes().at(26));
        QCOMPARE(fx.holder->selectedCount(), 24);
        // The batch is full without row 0, so the holder refuses this pick. A check box that flips
        // by itself on a click would now disagree with the holder, which is why its state is
        // checked along with the count.
        click(picker->row(0)->checkBox());
        QCOMPARE(fx.holder->selectedCount(), 24);
        QVERIFY(!picker->row(0)->checkBox()->isChecked());
        QCOMPARE(picker->counterText()->text(), QStringLiteral("24 / 24"));
    }

    void theFolderButtonFollowsTheLibrary()
    {
        HolderFixture fx;
        Library library;
        auto source = fx.hlsSource();
        source->script = episodes(3);
        fx.open({source}, QStringLiteral("Тест"), QStringLiteral("Дабберы"));
        DownloadDialog* dialog = openDialog(fx, library);
        DownloadEpisodeSelection* picker = dialog->selection();
        QVERIFY(testsupport::waitUntil([&] { return library.loads == 1; })); // the picker's quiet reload
        QVERIFY(!picker->folderButton()->isVisible());
        // Setting the folder tells the dialog nothing. The button is looked at again only after
        // the notification further down.
        library.folder = std::make_shared<AnimeFolder>();
        library.folder->animeName = QStringLiteral("Тест");
        library.folder->dubName = QStringLiteral("Дабберы");
        library.notifier.notifyListeners();
        QVERIFY(!picker->folderButton()->isVisible()); // an empty folder shows no button
        // A default episode will do, since the button depends on the list being non-empty and not
        // on what the episode holds.
        library.folder->episodes.append(std::make_shared<DownloadedEpisode>());
        library.notifier.notifyListeners();
        QVERIFY(picker->folderButton()->isVisible());
        click(picker->folderButton());
        // Only the start of the route name is compared, as the rest depends on the folder. An
        // unnamed route becomes an empty string and does not match.
        QVERIFY(testsupport::waitUntil([&] {
            return w_->nav->currentRouteName().value_or(QString()).startsWith(QStringLiteral("/folder?"));
        }));
        // The root and the folder page make 2. A dialog left open underneath would make it 3.
        QCOMPARE(w_->depth(), 2); // the dialog closed, the folder page is on top
        // Still the single reload from opening: neither the two notifications nor the click asked
        // the library to load again.
        QCOMPARE(library.loads, 1);
    }

    // The folder page is pushed first and the dialog opens over it, so the depth goes from 1 to 2
    // to 3. The click must bring it back to 2 by closing the dialog, with the page below left as
    // it was.
    void theFolderButtonOverThatFolderPageOnlyCloses()
    {
        HolderFixture fx;
        Library library;
        library.folder = std::make_shared<AnimeFolder>();
        library.folder->animeName = QStringLiteral("Тест");
        library.folder->dubName = QStringLiteral("Дабберы");
        library.folder->episodes.append(std::make_shared<DownloadedEpisode>());
        const QString folderRoute = Screens::watchOfflineFolderRoute(library.folder->animeName, library.folder->dubName);
        // Started without waiting for its result. The check on the current route name tells when
        // the page has arrived.
        spawn(GlobalNavigator::instance().pushNamed(folderRoute));
        QVERIFY(testsupport::waitUntil([&] { return w_->nav->currentRouteName() == folderRoute; }));
        auto source = fx.hlsSource();
        source->script = episodes(3);
        fx.open({source}, library.folder->animeName, library.folder->dubName);
        DownloadDialog* dialog = openDialog(fx, library);
        DownloadEpisodeSelection* picker = dialog->selection();
        QVERIFY(testsupport::waitUntil([&] { return picker->folderButton()->isVisible(); }));
        click(picker->folderButton());
        QVERIFY(testsupport::waitUntil([&] { return w_->depth() == 2; })); // the dialog closed
        // A second push could come shortly after the dialog closes. Without this pause the depth
        // would be read too early and the check would pass even if a copy were on its way.
        QTest::qWait(50);
        QCOMPARE(w_->depth(), 2); // no second copy of the folder page
        QCOMPARE(w_->nav->currentRouteName(), std::optional<QString>(folderRoute));
    }

    // Follows one batch through its whole life: two episodes picked, prepared, queued, run one
    // after the other and finished, then the delayed return to the picker with an emptied queue.
    void aBatchTurnsToTheQueueAndBackAfterTheAutomaticFinish()
    {
        HolderFixture fx;
        Library library;
        auto source = fx.hlsSource();
        source->script = episodes(3);
        fx.open({source});
        DownloadDialog* dialog = openDialog(fx, library);
        DownloadEpisodeSelection* picker = dialog->selection();
        QVERIFY(testsupport::waitUntil([&] { return picker->row(1) != nullptr; }));
        click(picker->row(0)->checkBox());
        click(picker->row(1)->checkBox());
        clickButton(picker->downloadButton());
        // While the batch is prepared the button shows only its spinner and cannot be pressed.
        QVERIFY(picker->buttonSpinner()->isVisibleTo(picker));
        QVERIFY(!picker->downloadButton()->hasOnPressed());
        // Pressed again on purpose while the button has no handler. The count of "prepare.start"
        // log entries further down shows that this press did nothing.
        clickButton(picker->downloadButton());
        QVERIFY(testsupport::waitUntil([&] { return dialog->showsQueue(); }));
        // The view and the queue are waited for separately, so the test does not depend on which
        // of them changes first.
        QVERIFY(testsupport::waitUntil([&] { return source->downloader()->queue().size() == 2; }));
        QCOMPARE(fx.logged("prepare.start").size(), 1); // the second press made no second batch
        DownloadingProgressList* queue = dialog->progressList();
        QVERIFY(testsupport::waitUntil([&] { return queue->row(1) != nullptr; }));
        // Only one download runs at a time, so the second item waits although both were queued by
        // the same batch.
        QCOMPARE(queue->row(0)->statusText(), QStringLiteral("Скачивается"));
        QCOMPARE(queue->row(1)->statusText(), QStringLiteral("В очереди"));
        QCOMPARE(queue->finishText(), QStringLiteral("Отменить все"));

        // Installed before the runs finish, so that the delay of the automatic finish is measured
        // on this clock. Time then passes only through advance().
        ManualClock clock;
        Clock::setInstance(&clock);
        QVERIFY(fx.waitRuns(1));
        // Progress is kept in percent and shown as a fraction: 37 becomes 0.37. Writing the field
        // alone redraws nothing, so the holder's listeners are notified next.
        queue->row(0)->item()->progress = 37;
        fx.holder->notifyListeners();
        QVERIFY(queue->row(0)->progressValue().has_value());
        QCOMPARE(*queue->row(0)->progressValue(), 0.37);
        fx.run(0)->finish(DownloadStatus::completed);
        // The second run starts only once the first has ended, so it cannot be finished before
        // this wait.
        QVERIFY(fx.waitRuns(2));
        fx.run(1)->finish(DownloadStatus::completed);
        QVERIFY(testsupport::waitUntil([&] { return queue->finishText() == QStringLiteral("Готово"); }));
        QVERIFY(queue->autoFinishPending());
        // Stops one millisecond short of the delay, where the queue must still be shown. The
        // single millisecond after it completes the delay and turns the view.
        clock.advance(DownloadingProgressList::kAutoFinishMs - 1);
        QVERIFY(dialog->showsQueue());
        clock.advance(1);
        QVERIFY(testsupport::waitUntil([&] { return !dialog->showsQueue(); }));
        // The automatic finish also clears the completed items and does not merely hide them, so a
        // reopened dialog would start on the picker.
        QVERIFY(source->downloader()->queue().isEmpty());
    }

    // Runs are numbered in the order they start, resumed ones included: 0 is the first episode, 1
    // the second, 2 the first again after a tap, and 3 the first once more from its menu. Only
    // after run 3 are both episodes complete.
    void aFailedItemKeepsTheQueueAndClosingStopsTheAutomaticFinish()
    {
        HolderFixture fx;
        Library library;
        auto source = fx.hlsSource();
        source->script = episodes(2);
        fx.open({source});
        fx.select({1, 2});
        // The batch is queued before the dialog exists, so the dialog opens straight on the queue
        // view.
        runToEnd(fx.holder->downloadSelected());
        DownloadDialog* dialog = openDialog(fx, library);
        QVERIFY(dialog->showsQueue());
        DownloadingProgressList* queue = dialog->progressList();
        QVERIFY(fx.waitRuns(1));
        fx.run(0)->finish(DownloadStatus::failed, QStringLiteral("Ошибка сети"));
        QVERIFY(testsupport::waitUntil([&] { return queue->row(0) && queue->row(0)->statusText() == QStringLiteral("Ошибка"); }));
        // A failed run does not hold up the queue: the second episode starts all the same.
        QVERIFY(fx.waitRuns(2));
        fx.run(1)->finish(DownloadStatus::completed);
        QVERIFY(testsupport::waitUntil([&] { return !source->downloader()->isDownloading(); }));
        // Nothing is running any more, but one item has failed. An idle downloader is therefore
        // not enough for "Готово", and no delay is started that would clear away an item the user
        // may want to resume.
        QCOMPARE(queue->finishText(), QStringLiteral("Отменить все"));
        QVERIFY(!queue->autoFinishPending());

        // A tap on the failed row resumes it.
        auto* failedCard = queue->row(0)->findChild<ItemListCard*>();
        QVERIFY(failedCard);
        click(failedCard, QPoint(failedCard->width() / 3, failedCard->height() / 2));
        QVERIFY(fx.waitRuns(3));
        fx.run(2)->finish(DownloadStatus::failed, QStringLiteral("Ошибка сети"));
        QVERIFY(testsupport::waitUntil([&] { return queue->row(0)->statusText() == QStringLiteral("Ошибка"); }));

        // The failed row's menu resumes it too.
        KitIconButton* problem = queue->row(0)->actionButton();
        QCOMPARE(problem->toolTip(), QStringLiteral("Проблема загрузки"));
        click(problem);
        auto* menu = queue->row(0)->findChild<QMenu*>(QStringLiteral("watchOfflineTileMenu"));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Докачать"));
        // Clicked where the user clicks it: on the menu's row.
        QVERIFY(testsupport::waitUntil([&] { return menu->isVisible(); }));
        const QPoint at = menu->actionGeometry(menu->actions().at(0)).center();
        // childAt() gives null when no child widget lies at that point. The menu then takes the
        // click itself, and mapFrom() turns the point into the coordinates of whichever widget was
        // chosen.
        QWidget* menuRow = menu->childAt(at);
        QWidget* target = menuRow ? menuRow : menu;
        // A QMenu follows the action under the pointer through mouse moves, so the pointer is
        // brought there before the press.
        QTest::mouseMove(target, target->mapFrom(menu, at));
        click(target, target->mapFrom(menu, at));
        QVERIFY(fx.waitRuns(4));
        // Installed before the last run ends, so the delay that follows can be left pending for as
        // long as the test needs.
        ManualClock clock;
        Clock::setInstance(&clock);
        fx.run(3)->finish(DownloadStatus::completed);
        QVERIFY(testsupport::waitUntil([&] { return queue->autoFinishPending(); }));
        // Closed before the timer fires: the queue stays as it is.
        QVERIFY(dialog->closeDialog());
        QVERIFY(w_->waitClosed());
        // Twice the delay passes after closing. A timer that outlived the dialog would fire here
        // and clear both items, giving 0 instead of 2.
        clock.advance(DownloadingProgressList::kAutoFinishMs * 2);
        QCOMPARE(source->downloader()->queue().size(), 2);
        // Reopened, it shows "Готово" and returns to the picker 700 ms later.
        DownloadDialog* again = openDialog(fx, library);
        QVERIFY(again->showsQueue());
        QCOMPARE(again->progressList()->finishText(), QStringLiteral("Готово"));
        // The new dialog counts a delay of its own. The time that passed while it was closed did
        // not shorten it, since the queue was still shown after reopening.
        clock.advance(DownloadingProgressList::kAutoFinishMs);
        QVERIFY(testsupport::waitUntil([&] { return !again->showsQueue(); }));
    }

    // Cancels in the narrow gap between asking for a picture and storing it. The order matters:
    // hold the first picture, cancel, wait for the files to be purged, and only then release the
    // picture, so that it arrives after the cleanup.
    void cancellingAllWhileAPreviewIsFetchedLeavesNoRecordOrPicture()
    {
        HolderFixture fx;
        Library library;
        testsupport::FakeCdn images(testsupport::FakeBackend::Mode::Http);
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        // The picture is encoded in memory into the byte array, which gives the fake server a
        // genuine PNG to send without a file on disk.
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        images.serveText(QStringLiteral("/still.png"), png, "image/png");
        auto source = fx.hlsSource();
        source->script = episodes(24);
        // All 24 episodes share one address, so the server's single counter covers the whole
        // batch.
        for (const AnimeEpisodePtr& e : source->script)
            e->preview = images.url(QStringLiteral("/still.png")).toString();
        // The first picture's answer is held until the test lets it go; the others come at once.
        Completer<void> held;
        // Raised after the real download has returned, so a value of 1 means that the late picture
        // has been fully handled and not merely requested.
        int fetched = 0;
        // The parameters are taken by value because the coroutine may pause: they are copied into
        // its frame and stay valid while it waits. The request being served is already in
        // previewRequests, so a size of 1 marks the first one.
        fx.previewFetch = [&](std::optional<QString> address, QString root, QString name) -> QCoro::Task<std::optional<QString>> {
            if (fx.previewRequests.size() == 1)
                co_await held.future();
            std::optional<QString> local = co_await EpisodePreviewDownloader::download(address, root, name);
            ++fetched;
            co_return local;
        };
        fx.open({source});
        DownloadDialog* dialog = openDialog(fx, library);
        DownloadEpisodeSelection* picker = dialog->selection();
        click(picker->selectAllBox());
        QCOMPARE(fx.holder->selectedCount(), 24);
        clickButton(picker->downloadButton());
        // Both conditions are needed: the cancel button is on the queue view, and the first
        // preview must already be under way for the cancel to fall in the middle of it.
        QVERIFY(testsupport::waitUntil([&] { return dialog->showsQueue() && fx.previewRequests.size() == 1; }));
        DownloadingProgressList* queue = dialog->progressList();
        QCOMPARE(queue->finishText(), QStringLiteral("Отменить все"));
        clickButton(queue->finishButton());
        // Checked without waiting: the queue is emptied by the click itself, while the removal of
        // files goes on until whenPurged() completes.
        QVERIFY(source->downloader()->queue().isEmpty());
        QVERIFY(testsupport::run(source->downloader()->whenPurged()));

        held.complete();
        // The checks below look for things that must be absent, and they would pass trivially
        // before the late picture has landed.
        QVERIFY(testsupport::waitUntil([&] { return fetched == 1; }));
        // Nothing of the cancelled batch comes back: no other picture is fetched, and neither a
        // record, nor a picture, nor a job folder is left.
        QCOMPARE(fx.previewRequests.size(), 1);
        QVERIFY(DownloadMetadataStore().metadataRecords().isEmpty());
        QVERIFY(QDir(fx.root() + QStringLiteral("/.episode_previews")).entryList(QDir::Files).isEmpty());
        // Without QDir::Hidden this listing leaves out dot folders on Unix, so .episode_previews
        // has its own check above.
        QCOMPARE(QDir(fx.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // One request out of a possible 24: the cancelled batch asked for no further pictures.
        QCOMPARE(images.count(QStringLiteral("/still.png")), 1);
    }

    // Needs a preparation that lasts as long as the test wants, and a clock that moves only on
    // demand. The gate gives the first and ManualClock the second, so the fade can be sampled at
    // exact points.
    void theDownloadButtonCrossFadesBetweenItsContentAndTheSpinner()
    {
        HolderFixture fx;
        Library library;
        // The queue's root lookup waits for the test, so the batch stays in preparation.
        Completer<void> gate;
        EpisodeDownloaderEnv env = fx.env();
        const QString root = fx.root();
        // The gate and the root are passed to the inner coroutine as parameters rather than
        // captured by it. Parameters are copied into the coroutine's frame, while captures live in
        // the lambda object, which is gone once the call returns.
        env.rootLookup = [gate, root] {
            return [](Completer<void> g, QString r) -> QCoro::Task<std::optional<QString>> {
                co_await g.future();
                co_return r;
            }(gate, root);
        };
        // Built by hand because the downloader has to be given the changed environment with the
        // gated root lookup.
        auto source = std::make_shared<ScriptedSource>(2, EpisodeDownloader::hls(HolderFixture::studio(2), env),
                                                       AnimeDubProviderType::anilibira, QStringLiteral("Lib"));
        source->script = episodes(3);
        fx.open({source});
        DownloadDialog* dialog = openDialog(fx, library);
        DownloadEpisodeSelection* picker = dialog->selection();
        // The opening switch must have ended on the real clock. Once the manual clock is in place,
        // a running animation would stand still until the next advance().
        QVERIFY(testsupport::waitUntil([&] { return picker->row(0) != nullptr && !dialog->isSwitching(); }));
        ManualClock clock;
        Clock::setInstance(&clock);
        click(picker->row(0)->checkBox());
        QCOMPARE(picker->buttonContentOpacity(), 1.0);
        QCOMPARE(picker->buttonSpinnerOpacity(), 0.0);
        clickButton(picker->downloadButton());
        QVERIFY(testsupport::waitUntil([&] { return fx.holder->isLoadingDownloads(); }));

        // Sampled through the fade: the spinner comes in as the content goes, and the fade ends.
        const qint64 step = DownloadEpisodeSelection::kButtonFadeMs / 4;
        double lastSpinner = picker->buttonSpinnerOpacity();
        QVERIFY(lastSpinner < 0.05);
        for (int i = 1; i < 4; ++i) {
            clock.advance(step);
            const double spinner = picker->buttonSpinnerOpacity();
            QVERIFY2(spinner > lastSpinner && spinner < 1.0, qPrintable(QString::number(spinner)));
            // The two opacities must add up to 1 at every sample. The small tolerance only allows
            // for floating-point rounding.
            QVERIFY(std::abs(spinner + picker->buttonContentOpacity() - 1.0) < 1e-9);
            lastSpinner = spinner;
        }
        clock.advance(DownloadEpisodeSelection::kButtonFadeMs);
        QCOMPARE(picker->buttonSpinnerOpacity(), 1.0);
        QCOMPARE(picker->buttonContentOpacity(), 0.0);
        QVERIFY(picker->buttonSpinner()->isVisibleTo(picker));

        // The batch enqueued: the dialog turns to the queue; back on the picker after the finish,
        // the button fades back to its content.
        gate.complete();
        QVERIFY(testsupport::waitUntil([&] { return !fx.holder->isLoadingDownloads(); }));
        QVERIFY(fx.waitRuns(1));
        fx.run(0)->finish(DownloadStatus::completed);
        QVERIFY(testsupport::waitUntil([&] { return dialog->progressList()->autoFinishPending(); }));
        clock.advance(DownloadingProgressList::kAutoFinishMs);
        QVERIFY(testsupport::waitUntil([&] { return !dialog->showsQueue(); }));
        // The view switch and the button's fade each get their full length, since neither moves by
        // itself on the manual clock.
        clock.advance(DownloadDialog::kSwitchMs);
        clock.advance(DownloadEpisodeSelection::kButtonFadeMs);
        QCOMPARE(picker->buttonContentOpacity(), 1.0);
        QCOMPARE(picker->buttonSpinnerOpacity(), 0.0);
    }

    // Puts one completed and one failed item in the queue and works on the completed row: a long
    // press, two taps and a delete. The taps differ in whether the library knows the episode,
    // which decides the folder that the player receives.
    void aCompletedQueueRowPlaysOnATapOpensOutsideOnALongPressAndLeavesOnDelete()
    {
        HolderFixture fx;
        Library library;
        auto source = fx.hlsSource();
        source->script = episodes(2);
        fx.open({source});
        fx.select({1, 2});
        runToEnd(fx.holder->downloadSelected());
        QVERIFY(fx.waitRuns(1));
        // The first episode lands whole on disk: a playlist and one intact segment.
        DownloadJob done = fx.run(0)->job;
        const QString segment = done.folderName + QStringLiteral("/segments/0.ts");
        // One packet's length filled with the sync byte, so both the size and the first byte fit a
        // transport stream segment.
        writeFile(segment, QByteArray(DownloadPart::kTsPacketBytes, char(DownloadPart::kTsSyncByte)));
        // The segment's address is relative to the playlist, and the closing #EXT-X-ENDLIST marks
        // the playlist as complete.
        writeFile(done.playlistPath(), "#EXTM3U\n#EXTINF:1,\nsegments/0.ts\n#EXT-X-ENDLIST\n");
        DownloadPart part;
        part.path = segment;
        part.status = DownloadStatus::completed;
        done.parts = {part};
        done.status = DownloadStatus::completed;
        fx.run(0)->finishWith(done);
        QVERIFY(fx.waitRuns(2));
        fx.run(1)->finish(DownloadStatus::failed, QStringLiteral("Ошибка сети"));
        QVERIFY(testsupport::waitUntil([&] { return !source->downloader()->isDownloading(); }));
        // Kept as a shared pointer, so its metadata can still be compared later in the test
        // whatever happens to the queue.
        const EpisodeDownloadPtr completed = source->downloader()->queue().at(0);

        QList<QString> openedOutside;
        // Set on the class and not on one tile, so it also serves the rows that the dialog builds
        // afterwards. It records the path in place of starting another program.
        WatchOfflineTile::setExternalOpener([&](DownloadedEpisode e) -> QCoro::Task<bool> {
            openedOutside << OfflineLibrary::playbackPath(e);
            co_return true;
        });
        DownloadDialog* dialog = openDialog(fx, library);
        QVERIFY(dialog->showsQueue());
        DownloadingProgressList* queue = dialog->progressList();
        QVERIFY(testsupport::waitUntil([&] { return queue->row(1) != nullptr; }));
        DownloadQueueRow* row = queue->row(0);
        QCOMPARE(row->objectName(), QStringLiteral("download-dialog-") + completed->task.jobId);
        // A completed row shows no status text and offers a plain menu button, whereas a failed
        // row has a text and the problem button.
        QCOMPARE(row->statusText(), QString());
        QCOMPARE(row->actionButton()->toolTip(), QStringLiteral("Меню"));
        QCOMPARE(queue->row(1)->statusText(), QStringLiteral("Ошибка"));

        ManualClock clock;
        Clock::setInstance(&clock);
        ItemListCard* card = row->tile()->card();
        const QPoint at(card->width() / 3, card->height() / 2);
        // A long press opens the episode's playlist outside.
        QTest::mousePress(card, Qt::LeftButton, {}, at);
        // The press is held for exactly the long-press time on the manual clock. The release that
        // follows must not count as a tap as well, which the unchanged depth of 2 confirms.
        clock.advance(ItemListCard::kLongPressMs);
        QTest::mouseRelease(card, Qt::LeftButton, {}, at);
        QVERIFY(testsupport::waitUntil([&] { return openedOutside.size() == 1; }));
        QCOMPARE(openedOutside.first(), done.playlistPath());
        QCOMPARE(w_->depth(), 2);

        // A tap opens the offline player with the episode, in a folder made for it while the library
        // has none of this title and dub.
        const auto tapForPlayer = [&]() -> OfflinePlayerArgs {
            click(card, at);
            if (!testsupport::waitUntil([&] { return w_->nav->currentRouteName() == std::optional<QString>(QStringLiteral("/offlinePlayer")); }))
                return {};
            // Read before the pop, while the player's route is still the top one.
            const auto args = w_->nav->topRoute()->settings().arguments.value<OfflinePlayerArgs>();
            w_->nav->pop();
            // The next tap needs the dialog on top again, so the way back is waited for here.
            testsupport::waitUntil([&] { return w_->depth() == 2; });
            return args;
        };
        OfflinePlayerArgs args = tapForPlayer();
        QVERIFY(args.episode && args.episode->job && args.folder);
        QCOMPARE(OfflineLibrary::playbackPath(*args.episode), done.playlistPath());
        QCOMPARE(args.episode->number, std::optional<qint64>(1));
        QCOMPARE(args.folder->animeName, completed->metadata.animeName);
        // The list compares pointers: the new folder holds exactly the episode object that is
        // being played, and nothing else.
        QCOMPARE(args.folder->episodes, QList<DownloadedEpisodePtr>{args.episode});

        // Once the library holds that episode (by its stored name), it plays within the library's folder.
        library.folder = std::make_shared<AnimeFolder>();
        library.folder->animeName = completed->metadata.animeName;
        library.folder->dubName = completed->metadata.dubName;
        auto inLibrary = std::make_shared<DownloadedEpisode>();
        inLibrary->metadata = completed->metadata;
        library.folder->episodes.append(inLibrary);
        fx.holder->notifyListeners();
        args = tapForPlayer();
        // A pointer comparison again: the player must get the library's own folder, not a new one
        // with the same names.
        QCOMPARE(args.folder, library.folder);
        QCOMPARE(w_->depth(), 2);

        // Its menu holds only "Удалить", which takes it out of the queue and keeps its files.
        click(row->actionButton());
        auto* menu = row->findChild<QMenu*>(QStringLiteral("watchOfflineTileMenu"));
        QVERIFY(menu);
        QVERIFY(testsupport::waitUntil([&] { return menu->isVisible(); }));
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Удалить"));
        const QPoint rowAt = menu->actionGeometry(menu->actions().at(0)).center();
        QWidget* menuRow = menu->childAt(rowAt);
        QWidget* target = menuRow ? menuRow : menu;
        QTest::mouseMove(target, target->mapFrom(menu, rowAt));
        click(target, target->mapFrom(menu, rowAt));
        // Two items become one: the failed episode stays in the queue.
        QVERIFY(testsupport::waitUntil([&] { return source->downloader()->queue().size() == 1; }));
        QVERIFY(QFile::exists(segment));
        // The opener holds a reference to the local list openedOutside, so it is taken out before
        // that list goes away.
        WatchOfflineTile::setExternalOpener({});
    }

    // The delay must count only while the queue can be seen. The single episode is finished before
    // the dialog opens, so the delay is already due to run when the row is tapped.
    void afterPlayingACompletedRowTheFinishedQueueStillReturnsToThePicker()
    {
        HolderFixture fx;
        Library library;
        auto source = fx.hlsSource();
        source->script = episodes(1);
        fx.open({source});
        fx.select({1});
        runToEnd(fx.holder->downloadSelected());
        QVERIFY(fx.waitRuns(1));
        DownloadJob done = fx.run(0)->job;
        const QString segment = done.folderName + QStringLiteral("/segments/0.ts");
        writeFile(segment, QByteArray(DownloadPart::kTsPacketBytes, char(DownloadPart::kTsSyncByte)));
        writeFile(done.playlistPath(), "#EXTM3U\n#EXTINF:1,\nsegments/0.ts\n#EXT-X-ENDLIST\n");
        DownloadPart part;
        part.path = segment;
        part.status = DownloadStatus::completed;
        done.parts = {part};
        done.status = DownloadStatus::completed;
        fx.run(0)->finishWith(done);
        QVERIFY(testsupport::waitUntil([&] { return fx.holder->finished(); }));

        // Opened on the finished queue, the row is tapped before the automatic finish.
        ManualClock clock;
        Clock::setInstance(&clock);
        DownloadDialog* dialog = openDialog(fx, library);
        QVERIFY(dialog->showsQueue());
        DownloadingProgressList* queue = dialog->progressList();
        QCOMPARE(queue->finishText(), QStringLiteral("Готово"));
        QVERIFY(testsupport::waitUntil([&] { return queue->row(0) != nullptr; }));
        ItemListCard* card = queue->row(0)->tile()->card();
        click(card, QPoint(card->width() / 3, card->height() / 2));
        QVERIFY(testsupport::waitUntil([&] { return w_->nav->currentRouteName() == std::optional<QString>(QStringLiteral("/offlinePlayer")); }));
        // Time may be advanced only once the queue is really covered. Before that the delay could
        // still run out in plain view.
        QVERIFY(testsupport::waitUntil([&] { return !queue->isVisible(); }));
        clock.advance(DownloadingProgressList::kAutoFinishMs * 2);
        QCOMPARE(source->downloader()->queue().size(), 1); // nothing finished while it was covered

        // Back from the player: the queue shows "Готово" and turns to the picker 700 ms later.
        QVERIFY(w_->nav->maybePop());
        QVERIFY(testsupport::waitUntil([&] { return queue->isVisible(); }));
        QCOMPARE(queue->finishText(), QStringLiteral("Готово"));
        // The whole delay is counted again from the return: one millisecond short of it the queue
        // is still shown, although twice the delay passed under the player.
        clock.advance(DownloadingProgressList::kAutoFinishMs - 1);
        QVERIFY(dialog->showsQueue());
        clock.advance(1);
        QVERIFY(testsupport::waitUntil([&] { return !dialog->showsQueue(); }));
        QVERIFY(source->downloader()->queue().isEmpty());
    }

    // Drives the bar from a real queue of three episodes: one finished, one halfway and one
    // waiting, so that each kind of segment appears once.
    void theFolderBarFollowsTheFolderQueue()
    {
        HolderFixture fx;
        auto source = fx.hlsSource();
        source->script = episodes(3);
        fx.open({source}, QStringLiteral("Тест"), QStringLiteral("Дабберы"));
        fx.select({1, 2, 3});
        runToEnd(fx.holder->downloadSelected());
        auto folder = std::make_shared<AnimeFolder>();
        folder->animeName = QStringLiteral("Тест");
        folder->dubName = QStringLiteral("Дабберы");
        folder->animeId = 1;
        // A child of the window but also a local. It is destroyed at the end of the test, before
        // cleanup() deletes the window, and so takes itself off the window's list of children
        // first.
        FolderDownloadBar bar(folder, fx.holder.get(), &w_->window);
        bar.setGeometry(0, 600, 900, 90);
        QVERIFY(testsupport::waitUntil([&] { return source->downloader()->queue().size() == 3; }));
        bar.sync();
        QVERIFY(fx.waitRuns(1));
        fx.run(0)->finish(DownloadStatus::completed);
        QVERIFY(fx.waitRuns(2));
        const EpisodeDownloadPtr running = source->downloader()->queue().at(1);
        running->progress = 50;
        fx.holder->notifyListeners();
        QVERIFY(bar.isVisible());
        QCOMPARE(bar.countText()->text(), QStringLiteral("1 / 3"));
        QCOMPARE(bar.labelText()->text(), running->episodeName());
        FolderProgressLine* line = bar.progressLine();
        QVERIFY(line->isSegmented());
        // One segment per queued episode: the finished one is full, the one at 50 percent is half
        // full, and the waiting one is empty. The count text takes only finished episodes, hence
        // "1 / 3".
        QCOMPARE(line->segmentFill(0), 1.0);
        QCOMPARE(line->segmentFill(1), 0.5);
        QCOMPARE(line->segmentFill(2), 0.0);

        // The × asks first and stops nothing until confirmed.
        click(bar.cancelButton());
        QVERIFY(testsupport::waitUntil([&] { return w_->depth() == 2; }));
        auto* confirm = w_->window.findChild<ConfirmationDialog*>();
        QVERIFY(confirm);
        // Only the question is open so far, and the finished episode still counts as part of the
        // queue.
        QCOMPARE(source->downloader()->queue().size(), 3);
        QVERIFY(testsupport::waitUntil([&] { return confirm->actionButton()->isVisible(); }));
        click(confirm->actionButton());
        // Confirming takes the finished item out along with the others. With nothing left to
        // report, the bar hides itself.
        QVERIFY(testsupport::waitUntil([&] { return source->downloader()->queue().isEmpty(); }));
        QVERIFY(!bar.isVisible());
    }

    // Checks the static helpers and the progress line directly, with no holder or queue behind
    // them.
    void folderBarHelpers()
    {
        QCOMPARE(FolderDownloadBar::cancelMessage(QStringLiteral("Тест"), 5),
                 QStringLiteral("Очередь «Тест» будет снята: 5 эпизодов. Недокачанное удалится, уже скачанные эпизоды останутся."));
        // Russian picks the noun form by number: 5 takes "эпизодов" and 3 takes "эпизода", so both
        // forms are tried.
        QCOMPARE(FolderDownloadBar::cancelMessage(QStringLiteral("Т"), 3).contains(QStringLiteral(": 3 эпизода.")), true);
        QCOMPARE(FolderDownloadBar::currentLabel(nullptr), QStringLiteral("Подготовка…"));
        auto current = std::make_shared<EpisodeDownload>();
        current->progress = 50;
        // Two finished episodes plus half of the current one, out of 41: (2 + 50 / 100) / 41.
        QCOMPARE(*FolderDownloadBar::overallProgress(2, current, 41), 2.5 / 41);
        current->progress = -1;
        // A negative progress means no known share, so the current episode adds nothing and must
        // not pull the total below the finished two.
        QCOMPARE(*FolderDownloadBar::overallProgress(2, current, 41), 2.0 / 41);
        // With no episodes there is no value at all, which keeps the helper from dividing by zero.
        QVERIFY(!FolderDownloadBar::overallProgress(0, nullptr, 0));
        QList<EpisodeDownloadPtr> many;
        // The list straddles the limit: 41 downloads give one plain line, and after one is removed
        // the remaining 40 are drawn as segments.
        for (int i = 0; i < 41; ++i)
            many.append(std::make_shared<EpisodeDownload>());
        FolderProgressLine line;
        line.setDownloads(many, 0.1);
        QVERIFY(!line.isSegmented());
        many.removeLast();
        line.setDownloads(many, 0.1);
        QVERIFY(line.isSegmented());
        // The line shares these items with the list, so a status changed afterwards shows without
        // another setDownloads(). A failed segment is filled completely and marked as an error.
        many.first()->status = S::failed;
        QVERIFY(line.segmentIsError(0));
        QCOMPARE(line.segmentFill(0), 1.0);
    }

    // Steps through the three states: inactive hides the bar, active without a value shows an
    // endless one, and active with a value shows that share.
    void theScanBarShowsItsPhase()
    {
        // The 56 is the distance from the top at which the bar sits, as its geometry confirms
        // below.
        ScanBarOverlay overlay(new QWidget, 56, &w_->window);
        overlay.setGeometry(0, 0, 900, 700);
        overlay.show();
        overlay.setProgress(false, std::nullopt);
        QVERIFY(!overlay.bar()->isVisible());
        overlay.setProgress(true, std::nullopt);
        QVERIFY(overlay.bar()->isVisible());
        QVERIFY(overlay.bar()->isIndeterminate());
        QCOMPARE(overlay.bar()->geometry().top(), 56);
        overlay.setProgress(true, 0.25);
        QCOMPARE(*overlay.bar()->value(), 0.25);
    }

    void theStorageDialogClosesWithOk()
    {
        registerDownloads();
        // The call is given no parent or window. The dialog still lands on the test window's
        // navigator, as the depth of 2 shows.
        DownloadStorageService::openStorageDialog();
        QVERIFY(testsupport::waitUntil([&] { return w_->depth() == 2; }));
        auto* dialog = w_->window.findChild<DownloadStorageCheckDialog*>();
        QVERIFY(dialog);
        // The route is counted before its content can be clicked, so the button is waited for on
        // its own.
        QVERIFY(testsupport::waitUntil([&] { return dialog->okButton()->isVisible(); }));
        click(static_cast<SoftIconButton*>(dialog->okButton()));
        QVERIFY(testsupport::waitUntil([&] { return w_->depth() == 1; }));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here, after the class
// definition, for the signals and slots code to compile.
QTEST_MAIN(TestDownloadDialog)
#include "tst_download_dialog.moc"
