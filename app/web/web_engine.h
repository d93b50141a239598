#pragma once
// The boundary to the web engine. Everything that needs Qt WebEngine lives in the web library
// (data/libweb.so beside the application library), which the application loads on the first page
// that embeds a web view (see web_engine_loader.h): a start that shows no web page never maps the
// engine. This header is shared by both sides and holds interfaces only, so neither library needs
// a symbol of the other.
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QWidget;

// One embedded web view. Its widget is a child of the widget it was created for and owns the
// view: deleting widget() deletes the view.
class WebView {
public:
    struct Navigation {
        QUrl url;
        bool isMainFrame = true;
        bool userInitiated = false;
    };

    struct Callbacks {
        // Asked before the view follows any navigation; false cancels it.
        std::function<bool(const QUrl& url)> acceptNavigation;
        // A page started loading (true) or stopped: loaded, failed or cancelled (false).
        std::function<void(const QUrl& url, bool started)> loadingChanged;
        // The view moved to another address (history, redirects, scripts).
        std::function<void(const QUrl& url)> urlChanged;

        // Asked before any navigation of any frame, in place of acceptNavigation when set: the
        // address, whether the main frame navigates, and whether the user started it (a link click).
        std::function<bool(const Navigation& navigation)> acceptFrameNavigation;
        // Load progress of the main frame (0 … 100).
        std::function<void(int percent)> loadProgress;
        // A main-frame load ended: loaded (true), or failed or cancelled (false).
        std::function<void(bool ok)> loadFinished;
        // The page asked for a new window; the view never opens one.
        std::function<void(const QUrl& url, bool userInitiated)> newWindowRequested;
        // An element of the page entered (true) or left (false) full screen; the view grants it.
        std::function<void(bool on)> fullScreenRequested;
        // A value the bridge script posted to the host: the origin it reported and the value
        // (decoded from the page's JSON: maps, lists, texts, numbers, booleans).
        std::function<void(const QString& origin, const QVariant& data)> bridgeMessage;
    };

    virtual ~WebView() = default;
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual bool isLoading() const = 0;
    // Until a page draws its own background, what lies below the view shows through.
    virtual void setTransparentBackground() = 0;
    // Runs a script in the main frame's own world; its result is not waited for.
    virtual void runScript(const QString& script) = 0;
    virtual void reload() = 0;
    // Leaves the full screen an element of the page entered (nothing when none did).
    virtual void exitFullScreen() = 0;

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
        // A persistent profile of its own under this name (created once per name, beside the
        // shared one) with `userAgent` as its agent; wins over sharedProfile.
        QString profileName;
        QString userAgent;
        // A media page: elements may enter full screen, media play without a user gesture,
        // scripts may open windows, no scroll bars.
        bool mediaPage = false;
        // The host bridge: a script run once per document of the main frame, when the document is
        // ready, in a world of its own apart from the page's scripts. It reaches the host with
        // `new QWebChannel(qt.webChannelTransport, c => c.objects.<bridgeName>.post(origin, data))`
        // (the channel's script is there before it); posts arrive at Callbacks::bridgeMessage.
        QString bridgeName;
        QString bridgeScript;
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
