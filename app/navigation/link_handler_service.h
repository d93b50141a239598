#pragma once
// Deep links: links of the product's own scheme ("velmora://anime?id=5114") and web links of the
// product's site ("https://<site>/anime/5114") open the title or profile they name.
//
// DeepLinkListener is the platform side: it delivers each incoming link once, as a parsed URI, on
// its stream (linkReceived). On the desktop links arrive as command-line arguments of this start
// or of a later start, which SingleInstance hands over to the running instance. Links delivered
// before anyone listens are kept and replayed to the first listener.
//
// LinkHandlerService listens while the main screen exists and turns accepted links into route
// names pushed through GlobalNavigator. Only these forms are accepted, with a positive decimal id:
//   velmora://anime?id=<id>        → /anime/<id>
//   velmora://profile?id=<id>      → /profile/<id>
//   velmora://<other>?id=<id>      → /
//   <scheme>://<…site…>/anime/<id> → /anime/<id>   (host containing the site's domain)
//   <scheme>://<…site…>/profile/<id> → /profile/<id>
//   <scheme>://<…site…>/<other>/<id> → /
// Everything else (no id, a non-numeric or non-positive id, a foreign host, the Apple sign-in
// callback scheme) is logged and dropped; it never shows an error.
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <optional>

class DeepLinkListener : public QObject {
    Q_OBJECT
public:
    static DeepLinkListener& instance();

    // Delivers `link` (kept until the first listener when nobody listens yet).
    void deliver(const QUrl& link);
    // Delivers every argument that is an absolute URI (a scheme of two letters or more, so that
    // Windows paths do not count) and returns how many were.
    int deliverArguments(const QStringList& arguments);
    // Reports a failure of the platform side to the listener.
    void reportError(const QString& message);

    // The listener calls this after connecting: links that came before are emitted now.
    void replayPending();
    int pendingCount() const { return int(pending_.size()); }
    void setListening(bool listening) { listening_ = listening; }

    // An absolute URI in `text`, or none.
    static std::optional<QUrl> parseLink(const QString& text);

signals:
    void linkReceived(const QUrl& link);
    void errorOccurred(const QString& message);

private:
    DeepLinkListener() = default;
    QList<QUrl> pending_;
    bool listening_ = false;
};

class LinkHandlerService {
public:
    LinkHandlerService() = delete;

    // Starts listening once; further calls while listening only count their caller.
    static QCoro::Task<void> init();
    // Stops listening when every caller of init() has called it.
    static void dispose();
    static bool isListening();

    // The route name `link` opens, or none when it is dropped.
    static std::optional<QString> routeForLink(const QUrl& link);
    // Opens the route of `link` on top of whatever is shown (or drops the link).
    static void handleLink(const QUrl& link);
};
