#include "qt_web_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <utility>

namespace qt_web_engine_detail {

QWebEngineProfile* g_sharedProfile = nullptr;
bool g_sharedProfileFailed = false;

// The profile must go before the web engine tears itself down when the application object is
// destroyed; post routines run in reverse order of registration, so ours runs first.
void destroySharedProfile()
{
    delete g_sharedProfile;
    g_sharedProfile = nullptr;
}

// The shared profile, created on first use, or nullptr when it cannot be.
QWebEngineProfile* sharedProfile()
{
    if (g_sharedProfile || g_sharedProfileFailed || !QCoreApplication::instance())
        return g_sharedProfile;
    try {
        auto* profile = new QWebEngineProfile(QStringLiteral("velmora"));
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!base.isEmpty()) {
            profile->setPersistentStoragePath(QDir(base).filePath(QStringLiteral("webview")));
            profile->setCachePath(QDir(base).filePath(QStringLiteral("webview-cache")));
        }
        g_sharedProfile = profile;
        qAddPostRoutine(destroySharedProfile);
    } catch (...) {
        g_sharedProfileFailed = true;
    }
    return g_sharedProfile;
}

// Hands every navigation the view is about to follow to the owner's filter.
class FilteredPage : public QWebEnginePage {
public:
    FilteredPage(QWebEngineProfile* profile, std::function<bool(const QUrl&)> accept, QObject* parent)
        : QWebEnginePage(profile, parent), accept_(std::move(accept))
    {
    }

    void clearFilter() { accept_ = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        (void)type;
        (void)isMainFrame;
        return !accept_ || accept_(url);
    }

private:
    std::function<bool(const QUrl&)> accept_;
};

class QtWebView : public QWebEngineView, public WebView {
public:
    QtWebView(QWidget* parent, QWebEngineProfile* profile, Callbacks callbacks)
        : QWebEngineView(parent), callbacks_(std::move(callbacks))
    {
        page_ = new FilteredPage(profile, callbacks_.acceptNavigation, this);
        setPage(page_);
        QObject::connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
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
    }

    QWidget* widget() override { return this; }
    void load(const QUrl& url) override { QWebEngineView::load(url); }
    bool isLoading() const override { return page_->isLoading(); }
    void setTransparentBackground() override { page_->setBackgroundColor(Qt::transparent); }

private:
    Callbacks callbacks_;
    FilteredPage* page_ = nullptr;
};

class QtWebEngine : public WebEngine {
public:
    WebView* createView(QWidget* parent, const ViewOptions& options, WebView::Callbacks callbacks) override
    {
        QWebEngineProfile* profile = options.sharedProfile ? sharedProfile() : nullptr;
        if (!profile)
            profile = QWebEngineProfile::defaultProfile();
        return new QtWebView(parent, profile, std::move(callbacks));
    }
};

} // namespace qt_web_engine_detail

namespace velmora_web {

WebEngine* qtWebEngine()
{
    static auto* engine = new qt_web_engine_detail::QtWebEngine;
    return engine;
}

} // namespace velmora_web
