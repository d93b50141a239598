#pragma once
// The Kodik web player inside the app: the service's wrapper page in an embedded web view.
//
// `WebPlayerSession` is the one page of a video player state: created with the first body that
// shows it, kept while the state lives and moved between the inline body and the full-window one
// (never reloaded by the move). It is the state's web view controller, loads the wrapper page,
// removes the page's share button, forwards the page's window messages through a bridge running
// apart from the page's scripts (only messages from allowed origins, as maps with a text "key"),
// keeps the view on allowed addresses (outside links the user clicked, and pop-ups the user asked
// for, go to the system browser), and follows full screen requested by the page.
//
// `WebPlayerBody` lays the page out: the player backdrop, the view at 16:9 in the middle, the
// buffering dots while the page loads, a retry control when the page failed to load, a dim layer
// while the settings panel is open (a tap closes the panel and the dubs list), and the settings
// button. Of the bodies of one state only one on screen shows the view: the full-window form over
// the page takes it from the inline player (which shows the episode's preview meanwhile), and a
// body built while hidden (another size class's player tab) never takes it from a shown one.
#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <vector>

#include "anime_description_page/providers/player/web_player_view_controller.h"
#include "anime_description_page/widgets/player/player_page_holders.h"
#include "utils/async.h"
#include "utils/change_notifier.h"

class PlayerBufferingAnimation;
class QLabel;
class QToolButton;
class WebPlayerSettingsButton;
class WebView;

class WebPlayerSession : public ChangeNotifier, public WebPlayerViewController {
    Q_OBJECT
public:
    static constexpr const char* kHandlerName = "kodikPlayerMessageHandler";
    static constexpr const char* kProfileName = "player";
    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (iPhone; CPU iPhone OS 10_3_1 like Mac OS X) AppleWebKit/602.1.50 (KHTML, like Gecko) "
        "CriOS/56.0.2924.75 Mobile/14E304 Safari/602.1";
    static QString bridgeScript();
    static QString shareButtonScript();

    // The session of `player`, created on first use (a child of the state).
    static WebPlayerSession* of(VideoPlayerProvider* player);
    ~WebPlayerSession() override;

    // The page's view (null when the web engine cannot be loaded).
    QWidget* viewWidget() const;
    // Puts the view into `host` (shown) / takes it back from `host` (kept hidden; the bodies on
    // screen are told on the next turn of the event loop, and one of them takes it).
    void attach(QWidget* host);
    void detach(QWidget* host);
    bool isAttachedTo(const QWidget* host) const;
    // The last main-frame load failed, or no web engine could be started (the page can never
    // load then); `retry` loads the wrapper page again.
    bool loadFailed() const { return loadFailed_ || noEngine_; }
    void retry();
    // The page is in its own full screen (entered through the embedded player).
    bool pageFullScreen() const { return pageFullScreen_; }
    QUrl lastUrl() const { return lastUrl_; }
    // Messages dropped for their origin (the log says why; tests read the count).
    int droppedMessages() const { return dropped_; }

    static constexpr int kLoadWaitMs = 20'000;
    // Completes when the page has loaded or failed (at most kLoadWaitMs), so that what is sent to
    // the page next reaches the new document; also when the session goes first.
    QCoro::Task<void> load(QUrl url) override;
    QCoro::Task<void> runScript(QString script) override;
    QCoro::Task<void> reload() override;

    // A message from the page, as the bridge hands it over.
    void onBridgeMessage(const QString& origin, const QVariant& data);
    // The view asks whether it may follow a navigation.
    bool acceptNavigation(const QUrl& url, bool isMainFrame, bool userInitiated);
    void onNewWindow(const QUrl& url, bool userInitiated);

private:
    explicit WebPlayerSession(VideoPlayerProvider* player);
    void ensureView(const QUrl& initial);
    void onFullScreenRequested(bool on);
    void exitPageFullScreen();
    // Ends the loads waiting for the page (its load ended, or the session goes).
    void endLoadWaits(bool resumeLater);
    friend class WebPlayerBody;

    QPointer<VideoPlayerProvider> player_;
    std::unique_ptr<QWidget> parking_;
    WebView* view_ = nullptr;
    QUrl lastUrl_;
    std::vector<Completer<void>> loadWaits_;
    bool loadFailed_ = false;
    bool noEngine_ = false;
    bool pageFullScreen_ = false;
    bool leaving_ = false;
    int dropped_ = 0;
};

class WebPlayerBody : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDimOpacity = 0.3;

    explicit WebPlayerBody(PlayerPageHolders holders, QWidget* parent = nullptr);
    ~WebPlayerBody() override;

    // Full screen from the player section (F key, Esc in the full-window form).
    static QCoro::Task<void> toggleDesktopFullscreen(QPointer<VideoPlayerProvider> player);
    static QCoro::Task<void> setDesktopFullscreen(QPointer<VideoPlayerProvider> player, bool on);

    WebPlayerSession* session() const { return session_; }
    bool showsDimLayer() const;
    bool showsLoading() const;
    bool showsRetry() const;
    QWidget* retryControl() const { return retry_; }
    QWidget* dimLayer() const { return dim_; }
    WebPlayerSettingsButton* settingsButton() const { return settings_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The view is shown by a body on screen only: taken when shown, given back when hidden.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();

    PlayerPageHolders holders_;
    QPointer<WebPlayerSession> session_;
    QWidget* viewBox_ = nullptr;
    PlayerBufferingAnimation* dots_ = nullptr;
    QWidget* dim_ = nullptr;
    QWidget* retry_ = nullptr;
    WebPlayerSettingsButton* settings_ = nullptr;
};
