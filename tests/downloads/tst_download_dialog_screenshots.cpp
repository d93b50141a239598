// velmora-test: xvfb timeout=180
// The download dialog and the storage dialog in a real window, in the dark and the light theme, at
// 1280 × 720 and at a phone width (400 × 800): the episode picker (a selection, a filler, a
// downloaded episode), the download button while the batch is prepared (its spinner), the queue
// (failed, completed, running and waiting items) and the storage notice. With
// VELMORA_SCREENSHOT_DIR set the pictures are saved there as <screen>_<theme>_<width>x<height>.png.
//
// Each shot is also checked for what a broken layout shows first: the card lies inside the window,
// the bars' controls lie inside the card without overlapping, and no one-line text is cut short.
#include <QCheckBox>
#include <QTest>

#include "components/app_dropdown.h"
#include "components/buttons/app_button.h"
#include "components/buttons/kit_icon_button.h"
#include "components/kit_circular_progress.h"
#include "components/kit_fixture.h"
#include "download_holder_fixture.h"
#include "downloads/widgets/download_bars.h"
#include "downloads/widgets/download_dialog.h"
#include "downloads/widgets/download_dialog_views.h"
#include "support/screenshot_checks.h"
#include "utils/app_theme.h"
#include "utils/filename_codec.h"

using namespace dltest;
using screenshots::inWindow;
using screenshots::laidOut;

class TestDownloadDialogScreenshots : public QObject {
    Q_OBJECT

    static QImage shoot(kittest::NavWindow& w, const QString& screen, const QString& suffix)
    {
        testsupport::waitUntil([&] { return !w.nav->isAnimating(); });
        QCoreApplication::processEvents();
        QImage image = w.window.grab().toImage();
        screenshots::saveAndCheck(&w.window, image, QStringLiteral("%1_%2").arg(screen, suffix));
        return image;
    }

private slots:
    void cleanup() { AppTheme::defaultTheme().apply(); }

    void screens_data() { screenshots::addThemeAndSizeRows(); }
    void screens()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        HolderFixture fx;
        kittest::NavWindow w;
        w.window.resize(size);
        w.nav->setGeometry(QRect(QPoint(), size));
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QString why;

        // The queue's root lookup waits until the shot of the batch in preparation is taken.
        Completer<void> gate;
        EpisodeDownloaderEnv env = fx.env();
        const QString root = fx.root();
        env.rootLookup = [gate, root] {
            return [](Completer<void> g, QString r) -> QCoro::Task<std::optional<QString>> {
                co_await g.future();
                co_return r;
            }(gate, root);
        };
        auto source = std::make_shared<ScriptedSource>(2, EpisodeDownloader::hls(HolderFixture::studio(2), env),
                                                       AnimeDubProviderType::anilibira, QStringLiteral("Lib"));
        source->script = episodes(14);
        fx.open({source}, QStringLiteral("Клинок, рассекающий демонов"), QStringLiteral("AniLibria.TV"), 1, {4});
        SharedPrefs::instance().setDownloadedEpisodes(
            {fx.holder->getFileName(*fx.holder->episodes().at(1)) + QStringLiteral("Lib.mp4")});
        fx.holder->refreshDownloadedState();
        fx.select({3, 4, 5, 6});

        DownloadDialogLibrary library;
        library.findFolder = [](const QString&, const QString&) {
            auto folder = std::make_shared<AnimeFolder>();
            folder->episodes.append(std::make_shared<DownloadedEpisode>());
            return folder;
        };
        auto* dialog = new DownloadDialog(fx.holder.get(), library);
        w.open(dialog);
        DownloadEpisodeSelection* picker = dialog->selection();
        QVERIFY(testsupport::waitUntil([&] { return picker->row(4) != nullptr && dialog->card()->height() > 200; }));
        shoot(w, QStringLiteral("download_dialog_picker"), suffix);
        const QRect card = inWindow(dialog->card());
        QVERIFY(card.width() <= DownloadDialog::kMaxWidth);
        QVERIFY(QRect(QPoint(), size).contains(card));
        QVERIFY(card.height() <= size.height() * DownloadDialog::kMaxHeightFactor + 1);
        QVERIFY(picker->row(1)->showsDoneMark());
        QVERIFY2(laidOut(&w.window,
                         {picker->sourceList(), picker->qualityList(), picker->orderButton(), picker->folderButton(),
                          picker->downloadButton(), picker->selectAllBox()},
                         &why),
                 qPrintable(why));
        for (const QWidget* control : {static_cast<const QWidget*>(picker->downloadButton()),
                                       static_cast<const QWidget*>(picker->sourceList())})
            QVERIFY(card.contains(inWindow(control)));
        QVERIFY2(screenshots::noClippedLabels(dialog, &why), qPrintable(why));

        // The batch in preparation: the download button shows its spinner alone.
        kittest::click(picker->downloadButton());
        QVERIFY(testsupport::waitUntil([&] { return picker->buttonSpinnerOpacity() == 1.0; }));
        shoot(w, QStringLiteral("download_dialog_preparing"), suffix);
        QCOMPARE(picker->buttonContentOpacity(), 0.0);
        QVERIFY(inWindow(picker->downloadButton()).contains(inWindow(picker->buttonSpinner())));

        // The queue: one failed, one completed (whole on disk), one running, one waiting.
        gate.complete();
        QVERIFY(testsupport::waitUntil([&] { return dialog->showsQueue(); }));
        QVERIFY(fx.waitRuns(1));
        fx.run(0)->finish(DownloadStatus::failed, QStringLiteral("Ошибка сети"));
        QVERIFY(fx.waitRuns(2));
        DownloadJob done = fx.run(1)->job;
        DownloadPart part;
        part.path = done.folderName + QStringLiteral("/segments/0.ts");
        part.status = DownloadStatus::completed;
        writeFile(part.path, QByteArray(DownloadPart::kTsPacketBytes, char(DownloadPart::kTsSyncByte)));
        writeFile(done.playlistPath(), "#EXTM3U\n#EXTINF:1,\nsegments/0.ts\n#EXT-X-ENDLIST\n");
        done.parts = {part};
        done.status = DownloadStatus::completed;
        fx.run(1)->finishWith(done);
        QVERIFY(fx.waitRuns(3));
        source->downloader()->queue().at(2)->progress = 42;
        fx.holder->notifyListeners();
        DownloadingProgressList* queue = dialog->progressList();
        QVERIFY(testsupport::waitUntil([&] { return queue->row(3) != nullptr && !dialog->isSwitching(); }));
        QCOMPARE(queue->row(1)->statusText(), QString());
        QVERIFY(!dialog->selection()->isVisible());
        shoot(w, QStringLiteral("download_dialog_queue"), suffix);
        QVERIFY2(laidOut(&w.window, {queue->folderButton(), queue->finishButton()}, &why), qPrintable(why));
        QVERIFY(card.contains(inWindow(queue->finishButton())));
        QVERIFY2(screenshots::noClippedLabels(queue, &why), qPrintable(why));
        QVERIFY(dialog->closeDialog());
        QVERIFY(w.waitClosed());

        // The storage notice.
        auto* storage = new DownloadStorageCheckDialog;
        w.open(storage);
        QVERIFY(testsupport::waitUntil([&] { return storage->okButton()->isVisible(); }));
        shoot(w, QStringLiteral("download_storage_dialog"), suffix);
        QVERIFY(QRect(QPoint(), size).contains(inWindow(storage->card())));
        QVERIFY(inWindow(storage->card()).contains(inWindow(storage->okButton())));
        QVERIFY2(screenshots::noClippedLabels(storage, &why), qPrintable(why));
    }
};

QTEST_MAIN(TestDownloadDialogScreenshots)
#include "tst_download_dialog_screenshots.moc"
