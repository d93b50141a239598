#pragma once
// The boundary to the web engine. Everything that needs Qt WebEngine lives in the web library
// (data/libweb.so beside the application library), which the application loads on the first page
// that embeds a web view (see web_engine_loader.h): a start that shows no web page never maps the
// engine. This header is shared by both sides and holds interfaces only, so neither library needs
// a symbol of the other.
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// One embedded web view. Its widget is a child of the widget it was created for and owns the
// view: deleting widget() deletes the view.
class WebView {
public:
    struct Callbacks {
        // Asked before the view follows any navigation; false cancels it.
        std::function<bool(const QUrl& url)> acceptNavigation;
        // A page started loading (true) or stopped: loaded, failed or cancelled (false).
        std::function<void(const QUrl& url, bool started)> loadingChanged;
        // The view moved to another address (history, redirects, scripts).
        std::function<void(const QUrl& url)> urlChanged;
    };

    virtual ~WebView() = default;
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual bool isLoading() const = 0;
    // Until a page draws its own background, what lies below the view shows through.
    virtual void setTransparentBackground() = 0;

protected:
    WebView() = default;
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;
};

class WebEngine {
public:
    struct ViewOptions {
        // The process's one persistent profile (storage and cache below the application's data
        // folder, created on first use); false, or when that profile cannot be created: the
        // engine's default profile.
        bool sharedProfile = false;
    };

    // The one exported entry point of the web library (extern "C", an EntryFunction): the engine of
    // the process, never destroyed before exit.
    using EntryFunction = WebEngine* (*)();
    static constexpr const char* kEntryName = "velmora_web_engine";

    virtual ~WebEngine() = default;
    // A new view as a child of parent (which must exist).
    virtual WebView* createView(QWidget* parent, const ViewOptions& options, WebView::Callbacks callbacks) = 0;

protected:
    WebEngine() = default;
    WebEngine(const WebEngine&) = delete;
    WebEngine& operator=(const WebEngine&) = delete;
};
