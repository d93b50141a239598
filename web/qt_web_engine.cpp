/*
 * Puts Qt WebEngine behind the WebEngine and WebView interfaces, with page events passed on to
 * callbacks the caller supplies. qtWebEngine() returns the one engine; its createView() picks a
 * profile and builds a view with its own page and, if asked for, a script bridge. Named and shared
 * profiles sit in globals, are made on first use and are deleted by a post routine when the
 * application object goes. Views on them must be gone by then, since a page may not outlive its
 * profile.
 */
#include "qt_web_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>
#include <utility>

#include "web_bridge.h"

namespace qt_web_engine_detail {

QWebEngineProfile* g_sharedProfile = nullptr;
// Remembers a failed attempt, so later calls return nullptr at once instead of trying again.
bool g_sharedProfileFailed = false;

// The profile must go before the web engine tears itself down when the application object is
// destroyed; post routines run in reverse order of registration, so ours runs first.
QHash<QString, QWebEngineProfile*>* g_namedProfiles = nullptr;

// Resets the pointers after deleting, so nothing keeps the address of a dead profile.
void destroySharedProfile()
{
    delete g_sharedProfile;
    g_sharedProfile = nullptr;
    if (g_namedProfiles) {
        qDeleteAll(*g_namedProfiles);
        delete g_namedProfiles;
        g_namedProfiles = nullptr;
    }
}

bool g_postRoutineAdded = false;
// Both kinds of profile call this; the flag keeps the routine from being registered twice.
void ensurePostRoutine()
{
    if (!g_postRoutineAdded) {
        g_postRoutineAdded = true;
        qAddPostRoutine(destroySharedProfile);
    }
}

// The shared profile, created on first use, or nullptr when it cannot be.
QWebEngineProfile* sharedProfile()
{
    // Without an application object this returns nullptr but records no failure, so a later call
    // can still succeed.
    if (g_sharedProfile || g_sharedProfileFailed || !QCoreApplication::instance())
        return g_sharedProfile;
    try {
        auto* profile = new QWebEngineProfile(QStringLiteral("velmora"));
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // With no writable location, the profile keeps Qt's default paths.
        if (!base.isEmpty()) {
            profile->setPersistentStoragePath(QDir(base).filePath(QStringLiteral("webview")));
            profile->setCachePath(QDir(base).filePath(QStringLiteral("webview-cache")));
        }
        g_sharedProfile = profile;
        ensurePostRoutine();
    } catch (...) {
        g_sharedProfileFailed = true;
    }
    return g_sharedProfile;
}

// A persistent profile of its own per name, with its user agent; nullptr when it cannot be made.
QWebEngineProfile* namedProfile(const QString& name, const QString& userAgent)
{
    if (!QCoreApplication::instance())
        return nullptr;
    if (!g_namedProfiles)
        g_namedProfiles = new QHash<QString, QWebEngineProfile*>;
    // The name alone is the key. A second call with the same name and another user agent gets the
    // first profile, with its first agent.
    if (QWebEngineProfile* known = g_namedProfiles->value(name))
        return known;
    try {
        auto* profile = new QWebEngineProfile(QStringLiteral("velmora-") + name);
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!base.isEmpty()) {
            profile->setPersistentStoragePath(QDir(base).filePath(QStringLiteral("webview-") + name));
            profile->setCachePath(QDir(base).filePath(QStringLiteral("webview-cache-") + name));
        }
        if (!userAgent.isEmpty())
            profile->setHttpUserAgent(userAgent);
        g_namedProfiles->insert(name, profile);
        ensurePostRoutine();
        return profile;
    } catch (...) {
        // Unlike in sharedProfile(), a failure is not remembered, so the next call for this name
        // tries again.
        return nullptr;
    }
}

// Hands every navigation the view is about to follow to the owner's filter.
class FilteredPage : public QWebEnginePage {
public:
    using Accept = std::function<bool(const QUrl&)>;
    using AcceptFrame = std::function<bool(const WebView::Navigation&)>;

    FilteredPage(QWebEngineProfile* profile, Accept accept, AcceptFrame acceptFrame, QObject* parent)
        : QWebEnginePage(profile, parent), accept_(std::move(accept)), acceptFrame_(std::move(acceptFrame))
    {
    }

    // Afterwards the page asks nobody and lets navigations through; the view calls this while it
    // is being destroyed.
    void clearFilter()
    {
        accept_ = nullptr;
        acceptFrame_ = nullptr;
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // The frame filter wins: when it is set, accept_ is not asked at all. accept_ sees only
        // the URL, so it cannot tell a subframe from the main frame. With neither set, the
        // navigation goes ahead.
        if (acceptFrame_)
            return acceptFrame_(WebView::Navigation{url, isMainFrame, type == NavigationTypeLinkClicked});
        return !accept_ || accept_(url);
    }

private:
    Accept accept_;
    AcceptFrame acceptFrame_;
};

// The web channel's own script, from the channel library's resources.
QString webChannelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript documentScript(const QString& name, const QString& source, QWebEngineScript::InjectionPoint at)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(at);
    // This has to be the same world the web channel is set for, or the scripts would not find the
    // channel's transport object. Scripts of the page itself run in another world and do not see
    // these variables.
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

class QtWebView : public QWebEngineView, public WebView {
public:
    QtWebView(QWidget* parent, QWebEngineProfile* profile, const WebEngine::ViewOptions& options, Callbacks callbacks)
        : QWebEngineView(parent), callbacks_(std::move(callbacks))
    {
        // Reads callbacks_ because the parameter has already been moved from. The page gets copies
        // of the two filters, so they have to be cleared separately in the destructor.
        page_ = new FilteredPage(profile, callbacks_.acceptNavigation, callbacks_.acceptFrameNavigation, this);
        setPage(page_);
        // Media pages may start playback without a click. Windows opened by their scripts arrive
        // as newWindowRequested and go to the callback below.
        if (options.mediaPage) {
            QWebEngineSettings* settings = page_->settings();
            settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
            settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
            settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
            settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        }
        // Both a name and a script are needed; with only one of them no channel is made and
        // bridge_ stays null.
        if (!options.bridgeName.isEmpty() && !options.bridgeScript.isEmpty()) {
            bridge_ = new velmora_web::WebBridge(callbacks_.bridgeMessage, this);
            auto* channel = new QWebChannel(page_);
            channel->registerObject(options.bridgeName, bridge_);
            page_->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
            // The channel library loads at document creation and the bridge script once the
            // document is ready, so the library's classes exist when the bridge script uses them.
            page_->scripts().insert(documentScript(QStringLiteral("velmora-webchannel"), webChannelScript(),
                                                   QWebEngineScript::DocumentCreation));
            page_->scripts().insert(documentScript(QStringLiteral("velmora-bridge"), options.bridgeScript,
                                                   QWebEngineScript::DocumentReady));
        }
        QObject::connect(page_, &QWebEnginePage::loadProgress, this, [this](int percent) {
            if (callbacks_.loadProgress)
                callbacks_.loadProgress(percent);
        });
        QObject::connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (callbacks_.loadFinished)
                callbacks_.loadFinished(ok);
        });
        QObject::connect(page_, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            // Never opened here: the owner decides what, if anything, goes elsewhere.
            if (callbacks_.newWindowRequested)
                callbacks_.newWindowRequested(request.requestedUrl(), request.isUserInitiated());
        });
        // Without a handler the request is refused, as nobody would resize the window. Otherwise
        // it is accepted first and the owner told after; toggleOn() is true on entering and false
        // on leaving.
        QObject::connect(page_, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
            if (!callbacks_.fullScreenRequested) {
                request.reject();
                return;
            }
            request.accept();
            callbacks_.fullScreenRequested(request.toggleOn());
        });
        QObject::connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            // Only a started load is passed as true; stopped, succeeded and failed loads all
            // arrive as false.
            if (callbacks_.loadingChanged)
                callbacks_.loadingChanged(info.url(), info.status() == QWebEngineLoadingInfo::LoadStartedStatus);
        });
        QObject::connect(page_, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
            if (callbacks_.urlChanged)
                callbacks_.urlChanged(url);
        });
    }

    ~QtWebView() override
    {
        // The page (a child of the view) may still report and ask about navigations on its way
        // out, after the owner's callbacks are gone: it reaches them no more.
        QObject::disconnect(page_, nullptr, this, nullptr);
        page_->clearFilter();
        if (bridge_)
            bridge_->clear();
    }

    QWidget* widget() override { return this; }
    // The qualified name matters: a plain load(url) would call this override again without end.
    // The same goes for reload().
    void load(const QUrl& url) override { QWebEngineView::load(url); }
    bool isLoading() const override { return page_->isLoading(); }
    void setTransparentBackground() override { page_->setBackgroundColor(Qt::transparent); }
    // Runs in the page's own world, so the script sees the page's variables but not those of the
    // bridge scripts.
    void runScript(const QString& script) override { page_->runJavaScript(script, QWebEngineScript::MainWorld); }
    void reload() override { QWebEngineView::reload(); }
    void exitFullScreen() override { page_->triggerAction(QWebEnginePage::ExitFullScreen); }

private:
    Callbacks callbacks_;
    FilteredPage* page_ = nullptr;
    velmora_web::WebBridge* bridge_ = nullptr;
};

class QtWebEngine : public WebEngine {
public:
    // Tries the named profile, then the shared one if the options allow it, then Qt's default, so
    // a view is made even when a profile cannot be. The user agent applies only to a named
    // profile.
    WebView* createView(QWidget* parent, const ViewOptions& options, WebView::Callbacks callbacks) override
    {
        QWebEngineProfile* profile = nullptr;
        if (!options.profileName.isEmpty())
            profile = namedProfile(options.profileName, options.userAgent);
        if (!profile && options.sharedProfile)
            profile = sharedProfile();
        if (!profile)
            profile = QWebEngineProfile::defaultProfile();
        return new QtWebView(parent, profile, options, std::move(callbacks));
    }
};

} // namespace qt_web_engine_detail

namespace velmora_web {

WebEngine* qtWebEngine()
{
    // Created on first call and not deleted, so the pointer stays valid during static destruction
    // too.
    static auto* engine = new qt_web_engine_detail::QtWebEngine;
    return engine;
}

} // namespace velmora_web
