// The advert service: the persistent count of title-page opens against its threshold (loadAd
// from the ninth counted open on, the threshold reached at the tenth and kept), nothing counted
// before init, the title page counting through the locator's service, showLoaded's continuation
// once and only after init, and one success snack bar per press of showAd.
#include <QtTest>
#include <QLabel>

#include "anime_description_page/services/title_page_services.h"
#include "components/snack_bar_contents.h"
#include "components/snack_bars.h"
#include "navigation/global_navigator.h"
#include "components/snack_bar.h"
#include "support/fake_secure_store.h"
#include "support/test_env.h"
#include "utils/ad_service.h"
#include "utils/get_it.h"
#include "utils/shared_prefs.h"

namespace tst_ad_service_detail {

QStringList& adLog()
{
    static QStringList lines;
    return lines;
}

void collectLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "velmora.ads")
        adLog() << message;
}

// An advert service whose initialisation waits until the test lets it finish.
class HeldAdService final : public AdService {
public:
    Completer<void> release;

protected:
    QCoro::Task<void> initOnce() override
    {
        const Completer<void> gate = release;
        co_await gate.future();
        co_await AdService::initOnce();
    }
};

} // namespace tst_ad_service_detail

using namespace tst_ad_service_detail;

class TestAdService : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDir> dir_;
    std::unique_ptr<testsupport::FakeSecureStore> secure_;
    QtMessageHandler previous_ = nullptr;

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("velmora.ads.debug=true"));
        previous_ = qInstallMessageHandler(collectLog);
        SnackBarMessenger::setAnimationDuration(0);
    }
    void cleanupTestCase() { qInstallMessageHandler(previous_); }

    void init()
    {
        dir_ = std::make_unique<testsupport::TempDir>();
        secure_ = std::make_unique<testsupport::FakeSecureStore>();
        auto storage = secure_->storage();
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(*storage, dir_->path()));
        QCoro::waitFor(SharedPrefs::instance().init());
        adLog().clear();
    }
    void cleanup()
    {
        SharedPrefs::setInstance(nullptr);
        secure_.reset();
        dir_.reset();
    }

    void theCountReachesItsThresholdAtTheTenthOpen()
    {
        AdService ads;
        ads.incrementDescriptionAdvertisementCount(); // before init: not counted
        QVERIFY(!ads.isRequiredDescriptionCountReached());
        QCOMPARE(SharedPrefs::instance().descriptionAdvertisement(), -5);
        QCoro::waitFor(ads.init());

        // Open number → loadAd called, threshold reached afterwards.
        for (int open = 1; open <= 12; ++open) {
            adLog().clear();
            ads.incrementDescriptionAdvertisementCount();
            const bool loaded = adLog().contains(QStringLiteral("loadAd"));
            QVERIFY2(loaded == (open >= 9), qPrintable(QString::number(open)));
            QVERIFY2(ads.isRequiredDescriptionCountReached() == (open >= 10), qPrintable(QString::number(open)));
            QVERIFY(adLog().contains(QStringLiteral("incrementDescriptionAdvertisementCount %1").arg(open - 5)));
        }
        // The count lives in the preference store, across runs.
        QVERIFY(QCoro::waitFor(SharedPrefs::instance().whenWritten()));
        AdService nextRun;
        QCoro::waitFor(nextRun.init());
        QVERIFY(nextRun.isRequiredDescriptionCountReached());
        QCOMPARE(SharedPrefs::instance().descriptionAdvertisement(), 7);
    }

    void theTitlePageCountsThroughTheLocatorsService()
    {
        TitlePageServices::instance().incrementDescriptionAdvertisementCount(); // no service yet
        auto ads = std::make_shared<AdService>();
        getIt().registerSingleton<AdService>(ads);
        QCoro::waitFor(ads->init());
        TitlePageServices::instance().incrementDescriptionAdvertisementCount();
        QCOMPARE(SharedPrefs::instance().descriptionAdvertisement(), -4);
        getIt().reset();
    }

    void showLoadedCallsItsCallbackOnceAfterInit()
    {
        HeldAdService ads;
        int calls = 0;
        bool done = false;
        std::function<void()> callback = [&] {
            ++calls;
            QVERIFY(!done);
        };
        // Named, not built inside the co_await (g++ 12 would destroy the temporary twice).
        auto waiting = [&]() -> QCoro::Task<void> {
            co_await ads.showLoaded(callback);
            done = true;
        };
        auto run = waiting();
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0); // init still running
        ads.release.complete();
        QCoro::waitFor(std::move(run));
        QVERIFY(done);
        QCOMPARE(calls, 1);
        QVERIFY(ads.isInitialized());
        QCoro::waitFor(ads.showLoaded()); // without a callback
        QCOMPARE(calls, 1);
    }

    void showAdShowsOneSnackBarPerPress()
    {
        QWidget window;
        window.resize(800, 600);
        auto* messenger = new SnackBarMessenger(&window);
        GlobalNavigator::instance().resetForTests();
        GlobalNavigator::instance().setMessenger(messenger);
        window.show();
        // The same notice the composition root gives the service.
        AdService ads([](const QString& text) { GlobalNavigator::instance().showSnackBar(SnackBars::success(text)); });
        QCoro::waitFor(ads.showAd());
        QCoro::waitFor(ads.showAd());
        QVERIFY(messenger->current());
        QCOMPARE(messenger->queuedCount(), 1); // one on screen, one waiting
        QWidget* bar = messenger->current()->widget();
        QVERIFY(bar && bar->findChild<SuccessSnackBar*>());
        QStringList texts;
        for (QLabel* label : bar->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("Ad request finished")), qPrintable(texts.join('|')));
        GlobalNavigator::instance().resetForTests();
    }
};

QTEST_MAIN(TestAdService)
#include "tst_ad_service.moc"
