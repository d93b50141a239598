#pragma once
// OAuthScreen: the in-app web page of the Google, Apple and VK ID sign-in.
//
// It loads the provider's authorisation URL in a web view (the shared web-view profile, or the
// default one; the web engine is loaded with the first page) and watches every address the view is about to open, starts loading or moves to in
// its history. The first address that starts with the authorisation URL's "redirect_uri" is
// caught before it loads: the navigation is cancelled, the address is handed to the URL callback
// (or its "code" and "device_id" to the code callback) exactly once, and the page closes itself.
//
// A caller learns how the page ended from push(): it completes when the page has left the
// navigator, with true when an address was delivered and false when the page was closed without
// one (back button, popped or removed by other code, or no navigator to show it on).
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class AppBackButton;
class KitCircularProgress;
class NavRoute;
class WebView;

class OAuthScreen : public QWidget {
    Q_OBJECT
public:
    using CodeCallback = std::function<void(QString code, QString deviceId)>;
    using UrlCallback = std::function<void(QUrl url)>;

    OAuthScreen(QUrl authorizationUrl, CodeCallback onCode, UrlCallback onUrl = {}, QWidget* parent = nullptr);
    ~OAuthScreen() override;

    // Pushes a full-screen page with an OAuthScreen on the root navigator and completes when that
    // page has left it: true when an address was delivered to a callback, false when the page went
    // away without one.
    static QCoro::Task<bool> push(QUrl authorizationUrl, CodeCallback onCode, UrlCallback onUrl = {});

    QUrl authorizationUrl() const { return authorizationUrl_; }
    // The address to catch (the authorisation URL's "redirect_uri"; empty when it has none).
    QString redirectPrefix() const { return redirectPrefix_; }
    // An address was delivered.
    bool handled() const { return handled_; }
    // Whether the page is still shown (its route, when it has one, is still on a navigator).
    bool isShownPage() const;

    // The catch test, run for every address the web view reports. Answers whether the address
    // must not load: the redirect address (delivered the first time, then the page closes) and
    // addresses with the redirect prefix that do not parse (logged without their query, never
    // delivered; the page stays).
    bool tryAuthorize(const QString& address);

    // The page's web view; nullptr when the web engine could not be loaded (the page then shows
    // only its back button).
    WebView* webView() const { return view_; }
    AppBackButton* backButton() const { return back_; }

    // Binds the page to the route it is shown in (push() does this; pages placed in a route by
    // other code find theirs through the widget tree).
    void setRoute(NavRoute* route);

signals:
    // An address was delivered to a callback (emitted after the callback returned).
    void authorized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    NavRoute* ownRoute() const;
    void closePage();
    void onViewUrl(const QUrl& url);

    QUrl authorizationUrl_;
    CodeCallback onCode_;
    UrlCallback onUrl_;
    QString redirectPrefix_;
    bool handled_ = false;
    bool destroying_ = false;
    QPointer<NavRoute> route_;
    KitCircularProgress* progress_ = nullptr;
    WebView* view_ = nullptr;
    AppBackButton* back_ = nullptr;
};
