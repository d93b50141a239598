// Start-up sequence and application root: crash identifier from the stored user, the bounded
// advert initialisation, the splash-to-main fade and the title-bar colour hash.
#include <QtTest>

#include "app.h"
#include "downloads/providers/download_provider.h"
#include "home_page/providers/update_provider.h"
#include "embedder/in_process_messenger.h"
#include "utils/account/user.h"
#include "main.h"
#include "qt/qt_method_channel.h"
#include "support/fake_secure_store.h"
#include "support/test_env.h"
#include "utils/ad_service.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"
#include "utils/engine_binding.h"
#include "utils/get_it.h"
#include "provider_container.h"
#include "utils/shared_prefs.h"
#include "utils/theme_provider.h"

namespace {

// Finishes its initialisation only when the test lets it (after the app stopped waiting), so the
// abandoned initialisation still ends before the test does.
class HangingAdService final : public AdService {
public:
    // Completes the future initOnce() is suspended on, so the coroutine runs to its end.
    void release() { released_.complete(); }

protected:
    QCoro::Task<void> initOnce() override
    {
        // Waits on no timer, so a pending timer on the manual clock is not this service's own.
        co_await released_.future();
    }

private:
    Completer<void> released_;
};

// Fails after a short sleep, so the exception comes out of a resumed coroutine and not out of the
// call that started it.
class FailingAdService final : public AdService {
protected:
    QCoro::Task<void> initOnce() override
    {
        co_await sleepFor(1);
        throw std::runtime_error("ads unavailable");
    }
};

// The id is what the tests look for: 4242 as the stored user's number and "4242" as the crash
// identifier.
User sampleUser()
{
    User u;
    u.userId = 4242;
    u.name = QStringLiteral("Тест");
    u.token = QStringLiteral("access");
    u.refreshToken = QStringLiteral("refresh");
    u.tokenCreated = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return u;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void storedUserSetsCrashIdentifier();
    void noStoredUserSetsNoIdentifier();
    void splashPaintsWhileTheSessionReadWaits();
    void advertInitialisationIsBoundedToTenSeconds();
    void failingStepsStillFadeToMainShellOnce();
    void titleBarColoursSentOnlyWhenTheirHashChanges();

private:
    std::unique_ptr<testsupport::TempDir> dir_;
    testsupport::FakeSecureStore secureStore_;
    std::unique_ptr<SecureStorage> secure_;
    std::unique_ptr<embedder::InProcessMessengerPair> messengers_;
};

// Qt Test calls this before each test function. The preferences, crash reporter, service registry
// and providers are global to the process, so what one test leaves there would otherwise reach the
// next.
void TestStartup::init()
{
    dir_ = std::make_unique<testsupport::TempDir>();
    // A new store drops the entries and the Hold mode an earlier test set. The storage and the
    // preferences below are built on it, so it has to be replaced first.
    secureStore_ = testsupport::FakeSecureStore();
    secure_ = secureStore_.storage();
    SharedPrefs::setInstance(std::make_unique<SharedPrefs>(*secure_, dir_->path()));
    CrashReporter::resetForTests();
    // Without this reset an AdService registered by an earlier test would satisfy the isRegistered
    // check after appMain().
    getIt().reset();
    resetProvidersForTests();
    messengers_ = std::make_unique<embedder::InProcessMessengerPair>();
    // The application talks through this end; the runner end stays free for a test that plays the
    // native side.
    EngineBinding::setMessengerForTests(&messengers_->appEnd());
}

void TestStartup::cleanup()
{
    // Windows made by appMain() have no owner in the tests and are deleted here. A MyApp on a
    // test's stack is already gone by now. The list is a copy, so deleting widgets does not
    // disturb the loop.
    const auto roots = QApplication::topLevelWidgets();
    for (QWidget* w : roots)
        delete w;
    // Detached after the windows are gone, so their destructors still run with a messenger in
    // place.
    EngineBinding::setMessengerForTests(nullptr);
}

void TestStartup::storedUserSetsCrashIdentifier()
{
    bool stored = false;
    // The flag is passed as a parameter and not captured: the lambda object dies at the end of
    // this statement, while the coroutine frame keeps its parameters, here a reference to a local
    // that outlives the wait below.
    spawn([](bool& done) -> QCoro::Task<void> {
        co_await SharedPrefs::instance().init();
        co_await SharedPrefs::instance().setAuthUser(sampleUser());
        done = true;
    }(stored));
    QVERIFY(testsupport::waitUntil([&] { return stored; }));

    spawn(appMain(nullptr, {QStringLiteral("--ignored")}));
    QVERIFY(testsupport::waitUntil([] { return !QApplication::topLevelWidgets().isEmpty(); }, 10000));
    // Waited for separately, because the window may be up before the stored user has been read.
    QVERIFY(testsupport::waitUntil([] { return CrashReporter::userIdentifier() == QStringLiteral("4242"); }));
    QVERIFY(CrashReporter::isCollectionEnabled());
    QVERIFY(getIt().isRegistered<AdService>());
    auto* app = qobject_cast<MyApp*>(QApplication::topLevelWidgets().first());
    QVERIFY(app);
    // Lets the start sequence reach its ready state before cleanup() deletes the window.
    QVERIFY(testsupport::waitUntil([&] { return app->isReady(); }, 10000));
}

// init() left an empty secure store and a reset reporter, so an identifier found here could only
// have come from this start.
void TestStartup::noStoredUserSetsNoIdentifier()
{
    spawn(appMain(nullptr, {}));
    QVERIFY(testsupport::waitUntil([] { return !QApplication::topLevelWidgets().isEmpty(); }, 10000));
    QVERIFY(CrashReporter::userIdentifier().isEmpty());
}

// A new desktop user's keyring first creates its default collection (seconds), and a missing one
// answers late or never: the window shows the splash at once and the main shell follows the read.
void TestStartup::splashPaintsWhileTheSessionReadWaits()
{
    // Written straight into the fake store, so the session is still unread when the application
    // starts; going through SharedPrefs as the first test does would load it beforehand.
    secureStore_.state().entries.insert(QStringLiteral("userKey"), QString::fromUtf8(sampleUser().toJsonText()));
    secureStore_.state().readMode = testsupport::FakeSecureStore::Mode::Hold;
    getIt().registerSingleton<AdService>(std::make_shared<AdService>());
    spawn(appMain(nullptr, {}));
    MyApp* app = nullptr;
    // The window does not exist until appMain() has got that far, so each poll looks it up again
    // and leaves it in app for the checks below.
    QVERIFY(testsupport::waitUntil([&] {
        const auto roots = QApplication::topLevelWidgets();
        app = roots.isEmpty() ? nullptr : qobject_cast<MyApp*>(roots.first());
        return app && app->isVisible() && app->splashShell()->isVisible();
    }));
    // A held read proves that the session read was already under way when the splash became
    // visible, not merely still to come.
    QVERIFY(!secureStore_.state().held.empty());
    QVERIFY(!SharedPrefs::instance().isSessionLoaded());
    QVERIFY(!app->isReady());

    // Switched back before the release, so reads that follow the released one are answered and not
    // held in turn.
    secureStore_.state().readMode = testsupport::FakeSecureStore::Mode::Normal;
    secureStore_.releaseHeld();
    QVERIFY(testsupport::waitUntil([&] { return app->isReady(); }));
    QVERIFY(SharedPrefs::instance().isSessionLoaded());
    QCOMPARE(SharedPrefs::instance().user().value().userId, 4242);
}

void TestStartup::advertInitialisationIsBoundedToTenSeconds()
{
    // The session is read before the clock is taken over (its reads have time limits of their own).
    QVERIFY(QCoro::waitFor(SharedPrefs::instance().init()));
    // From here time moves only through advance(), so the limit can be tested to the millisecond
    // without waiting for it.
    ScopedManualClock clock;
    auto ads = std::make_shared<HangingAdService>();
    getIt().registerSingleton<AdService>(ads);
    MyApp app(providers());
    QSignalSpy ready(&app, &MyApp::ready);
    app.show();
    // Let the first-frame work reach the advert step.
    QVERIFY(testsupport::waitUntil([&] { return clock->pendingTimers() > 0; }));
    // Stops one millisecond short of the limit; the advance(1) below then reaches it exactly. A
    // limit even one millisecond longer would leave the application waiting and fail the test.
    clock->advance(MyApp::kAdsTimeoutMs - 1);
    QVERIFY(!app.isReady());
    // The download provider is not created until the advert step is over; by the time the
    // application is ready it exists and is restored.
    QVERIFY(!providers().hasDownloadProvider());
    clock->advance(1);
    QVERIFY(testsupport::waitUntil([&] { return app.isReady(); }));
    QCOMPARE(ready.count(), 1);
    QVERIFY(providers().downloadRiverpod()->isRestored());
    ads->release();
}

void TestStartup::failingStepsStillFadeToMainShellOnce()
{
    getIt().registerSingleton<AdService>(std::make_shared<FailingAdService>());
    MyApp app(providers());
    QSignalSpy ready(&app, &MyApp::ready);
    app.resize(640, 360);
    app.show();
    QVERIFY(testsupport::waitUntil([&] { return app.isReady(); }));
    QVERIFY(app.mainShell());
    QCOMPARE(app.mainShell()->objectName(), QStringLiteral("main_app"));
    // Readiness marks the start of the fade, not its end: the main shell already exists while the
    // splash is still fading.
    QVERIFY(app.isFading());
    QVERIFY(testsupport::waitUntil([&] { return !app.isFading(); }, MyApp::kFadeMs * 10));
    QVERIFY(!app.splashShell()->isVisible());
    // Gives a wrongly repeated ready signal time to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(ready.count(), 1);
}

void TestStartup::titleBarColoursSentOnlyWhenTheirHashChanges()
{
    QList<QVariantMap> sent;
    // Plays the native side. It is set up before MyApp exists, so the first colour message is not
    // missed.
    embedder::QtMethodChannel runnerSide(messengers_->runnerEnd(), QStringLiteral("velmora/window_theme"));
    runnerSide.setMethodCallHandler([&](const QString& method, const QVariant& args) {
        if (method == u"setTitleBarColor")
            sent << args.toMap();
        return embedder::MethodResult::success();
    });
    spawn([]() -> QCoro::Task<void> { co_await SharedPrefs::instance().init(); }());
    getIt().registerSingleton<AdService>(std::make_shared<AdService>());

    MyApp app(providers());
    QVERIFY(testsupport::waitUntil([&] { return sent.size() == 1; }));
    auto* themes = providers().themeProvider();
    const MyTheme& first = themes->selectedExtension();
    // Colours travel as unsigned 32-bit ARGB numbers, hence the 64-bit comparison: opaque black,
    // 0xff000000, is 4278190080 and would not fit a signed 32-bit integer.
    QCOMPARE(sent[0].value("backgroundColor").toLongLong(), qint64(first.backgroundColor.rgba()));
    QCOMPARE(sent[0].value("foregroundColor").toLongLong(), qint64(first.foregroundColor.rgba()));
    QCOMPARE(sent[0].value("isLight").toBool(), first.isLight);

    // A rebuild with the same theme sends nothing.
    emit providers().updateProvider()->changed();
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives an
    // unwanted message time to show up.
    QTest::qWait(20);
    QCOMPARE(sent.size(), 1);

    // Cycling through the three themes back to the first: one call per distinct colour set.
    QSet<size_t> keys{MyApp::titleBarKey(first)};
    // Three steps run without a wait between them, and 1 earlier message plus 3 makes the 4
    // expected below, so quick changes must not be merged into one. The third step returns to the
    // first theme, so its key adds nothing to the set and the last message equals the first.
    for (int i = 0; i < 3; ++i) {
        themes->selectNextTheme();
        keys << MyApp::titleBarKey(themes->selectedExtension());
    }
    QVERIFY(testsupport::waitUntil([&] { return sent.size() == 4; }));
    QVERIFY(keys.size() >= 2);
    QCOMPARE(sent.last(), sent.first());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
