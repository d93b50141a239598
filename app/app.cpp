#include "app.h"

#include <QEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "admin_page/providers/app_on_review_status_provider.h"
#include "downloads/providers/download_provider.h"
#include "favorites/providers/favorites_provider.h"
#include "home_page/providers/feed_provider.h"
#include "home_page/providers/home_page_provider.h"
#include "home_page/providers/update_provider.h"
#include "last_watch/last_watched_provider.h"
#include "downloads/providers/watch_offline_provider.h"
#include "utils/ad_service.h"
#include "utils/api_host_failure.h"
#include "utils/connectivity_provider.h"
#include "utils/desktop/windows_title_bar_service.h"
#include "utils/discord_activity_service.h"
#include "utils/get_it.h"
#include "utils/my_theme.h"
#include "utils/shared_prefs.h"
#include "utils/startup_trace.h"
#include "provider_container.h"
#include "utils/theme_provider.h"
#include "main_shell.h"

namespace app_detail {

// Outside the coroutine: logging macros inside coroutine frames trip g++ 12 in unity builds.
void logAdsSkipped(const QString& reason)
{
    qDebug("Ads initialization skipped: %s", qPrintable(reason));
}

// The splash: the logo in the centre of an otherwise empty page. It paints itself, at its own
// opacity while it fades out, so the fade needs no offscreen layer.
class SplashPage : public QWidget {
public:
    explicit SplashPage(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("splash_app"));
        logoFont_ = font();
        logoFont_.setPointSize(28);
        logoFont_.setBold(true);
    }
    void setFadeOpacity(double opacity)
    {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(opacity_);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(logoFont_);
        p.drawText(rect(), Qt::AlignCenter, QString::fromLatin1(kLogo));
    }

private:
    static constexpr const char* kLogo = "V E L M O R A";
    QFont logoFont_;
    double opacity_ = 1.0;
};

// Start-up frees much of what it allocated (the parsed trusted roots' working copies, picture
// decoding, first layouts), but the allocator keeps freed pages for reuse. Once the main shell has
// settled they go back to the system, once.
void releaseStartupMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace app_detail

MyApp::MyApp(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("MyApp"));
    stack_ = new QStackedLayout(this);
    stack_->setStackingMode(QStackedLayout::StackAll);
    splash_ = new app_detail::SplashPage(this);
    stack_->addWidget(splash_);
    splash_->installEventFilter(this);
    StartupTrace::markFirstPaint(splash_, "splash_first_frame");

    // Watch the update holder (its first read starts the update check) and the theme.
    connect(container_.updateProvider(), &ChangeNotifier::changed, this, &MyApp::rebuild);
    connect(container_.themeProvider(), &ChangeNotifier::changed, this, &MyApp::rebuild);
    rebuild();
}

MyApp::~MyApp() = default;

size_t MyApp::titleBarKey(const MyTheme& theme)
{
    size_t h = std::hash<quint32>{}(theme.backgroundColor.rgba());
    h = h * 1000003u ^ std::hash<quint32>{}(theme.foregroundColor.rgba());
    h = h * 1000003u ^ std::hash<bool>{}(theme.isLight);
    return h;
}

void MyApp::rebuild()
{
    syncWindowsTitleBar(container_.themeProvider()->selectedExtension());
    update();
}

void MyApp::syncWindowsTitleBar(const MyTheme& theme)
{
    const size_t key = titleBarKey(theme);
    if (titleBarKey_ == key)
        return;
    titleBarKey_ = key;
    // After the current frame: one call with a copy of the colours.
    QTimer::singleShot(0, this, [theme = theme] { spawn(WindowsTitleBarService::syncTheme(theme)); });
    emit titleBarSyncScheduled();
}

void MyApp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Platforms without painting (offscreen) still get the first-frame work once shown.
    QTimer::singleShot(0, this, &MyApp::startFirstFrameWork);
}

bool MyApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == splash_ && event->type() == QEvent::Paint)
        QTimer::singleShot(0, this, &MyApp::startFirstFrameWork);
    return QWidget::eventFilter(watched, event);
}

void MyApp::startFirstFrameWork()
{
    if (firstFrameStarted_)
        return;
    firstFrameStarted_ = true;
    splash_->removeEventFilter(this);
    spawn(firstFrameWork());
}

QCoro::Task<void> MyApp::initializeAds()
{
    try {
        auto ads = getIt().get<AdService>();
        auto init = ads->init();
        const auto done = co_await withTimeout(std::move(init), kAdsTimeoutMs);
        if (!done) {
            const QString reason = QStringLiteral("TimeoutException after ") + formatTimeoutDuration(kAdsTimeoutMs);
            app_detail::logAdsSkipped(reason);
        }
    } catch (const std::exception& e) {
        app_detail::logAdsSkipped(QString::fromLocal8Bit(e.what()));
    }
}

QCoro::Task<void> MyApp::firstFrameWork()
{
    const AliveWatcher alive = alive_.watch();
    std::exception_ptr failure;
    try {
        // The shell shows the signed-in user's screens: the splash stays until the session is read.
        co_await SharedPrefs::instance().whenSessionLoaded();
        StartupTrace::mark("session_loaded");
        if (!alive)
            co_return;
        co_await DiscordActivityService::instance().initialize();
        const QString home = QStringLiteral("/");
        co_await DiscordActivityService::instance().showRoute(home);
        if (!alive)
            co_return;

        // Each callback reads its holder from the container when it runs.
        auto* connectivity = container_.connectivityRiverpod();
        ProviderContainer* c = &container_;
        connectivity->addReconnectCallback([c] { return c->appOnReviewStatusRiverpod()->checkStatus(); });
        connectivity->addReconnectCallback([c] { return c->favoriteProvider()->silentReload(); });
        connectivity->addReconnectCallback([c] { return c->lastWatchedProvider()->reload(); });
        connectivity->addReconnectCallback(
            [c] { return c->watchOfflineRiverpod()->syncProgressWithServer(std::nullopt, true); });
        connectivity->addReconnectCallback([c] { return c->homePageProvider()->loadAll(); });
        connectivity->addReconnectCallback([c] { return c->feedProvider()->loadFeed(); });

        co_await container_.appOnReviewStatusRiverpod()->checkStatus();
        StartupTrace::mark("review_status");
        if (!alive)
            co_return;
        co_await initializeAds();
        if (!alive)
            co_return;
        spawn(container_.downloadRiverpod()->restorePendingDownloads());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    showMainShell();
    if (failure)
        reportSpawnError(failure);
}

void MyApp::showMainShell()
{
    if (isReady_)
        return;
    isReady_ = true;
    mainShell_ = createMainShell(container_, this);
    mainShell_->setObjectName(QStringLiteral("main_app"));
    StartupTrace::markFirstPaint(mainShell_, "main_shell_first_frame");
    stack_->addWidget(mainShell_);
    // Cross-fade: the splash fades out (ease-in) over the main shell. The shell is drawn as it is
    // underneath, not through an opacity layer of its own: rendering the whole shell into an
    // offscreen picture every frame would delay its first frame. Under an opaque splash that
    // looks the same as fading the shell in (ease-out) at the same time.
    fading_ = true;
    splash_->raise();
    auto* splash = static_cast<app_detail::SplashPage*>(splash_);
    auto* fadeOut = new QVariantAnimation(this);
    fadeOut->setDuration(kFadeMs);
    fadeOut->setStartValue(1.0);
    fadeOut->setEndValue(0.0);
    fadeOut->setEasingCurve(QEasingCurve::InCubic);
    connect(fadeOut, &QVariantAnimation::valueChanged, splash, [splash](const QVariant& v) { splash->setFadeOpacity(v.toDouble()); });
    connect(fadeOut, &QVariantAnimation::finished, this, [this, fadeOut] {
        fading_ = false;
        splash_->hide();
        StartupTrace::mark("fade_end");
        stack_->setCurrentWidget(mainShell_);
        fadeOut->deleteLater();
        QTimer::singleShot(kReleaseStartupMemoryMs, this, &app_detail::releaseStartupMemory);
    });
    fadeOut->start();
    emit ready();
}
