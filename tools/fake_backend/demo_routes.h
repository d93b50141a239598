#pragma once
// The demo backend's behaviour: every backend method the application's services call, answered
// from the made-up catalogue, plus the media paths of posters, screenshots and episode streams.
//
//   fakeserver::DemoBackend demo(stateFolder);
//   fakeserver::FakeBackend primary, fallback;
//   demo.serveOn(primary);             // both hosts share one state (accounts, lists, favourites)
//   demo.serveOn(fallback);
//
// Accounts: the seeded account (DemoCatalogue::seededAccount) and any registered while running.
// "Login" checks e-mail and password; the access and refresh tokens it hands out are signed with a
// key kept in the state folder (mode 0600), so a restarted demo backend still knows the sessions
// of the app's stored user. Methods that change the user's data answer 401 to a request without a
// valid access token; catalogue lists are served to guests too, without user fields.
//
// Links in the answers (posters, screenshots, episode streams) point at the host the request was
// sent to ("Host" header), so both hosts work. Media: "/media/poster/<id>.png",
// "/media/screenshot/<id>/<n>.png", "/media/hls/<clip>/<file>", "/media/vost/<episode id>.mp4".
//
// Dubs of other sources (see DemoDubSource): a Kodik dub's episodes carry Kodik links, which the
// Kodik link API on the same hosts ("/api/video-links", signed with a token and key made for this
// object, kodikToken() and kodikSigningKey()) turns into the clip's HLS; an AnimeVost dub's
// episodes are MP4 files.
//
// Every backend method request, and every media request that is not answered 200, is passed to
// the log callback (one line: verb, method or path, status, user id; never a query, body or token).
// Posters and screenshots are drawn when asked for, not stored. A later issue that adds backend
// calls adds their routes here.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "fake_backend/demo_catalogue.h"
#include "fake_backend/demo_media.h"
#include "fake_backend/fake_backend.h"

namespace fakeserver {

class DemoBackend {
public:
    static constexpr int kRefreshTokenDays = 60;
    static constexpr int kSimilarCount = 4;
    static constexpr int kMostCommentedCount = 10;
    static constexpr int kLatestLogSize = 60;
    static constexpr int kDefaultPageSize = 30;
    static constexpr int kMaxPageSize = 1000;
    static constexpr int kFastFindCount = 8;
    static constexpr int kSigningKeyBytes = 32;
    static constexpr const char* kKodikLinksPath = "/api/video-links";

    // `stateFolder` keeps the token signing key and the episode clip cache; empty: a key for this
    // object only and clips in a temporary folder of the process.
    explicit DemoBackend(const QString& stateFolder = QString());
    DemoBackend(const DemoBackend&) = delete;
    DemoBackend& operator=(const DemoBackend&) = delete;

    void serveOn(FakeBackend& server);

    const DemoCatalogue& catalogue() const { return catalogue_; }
    DemoMedia& media() { return media_; }
    // What the Kodik link API checks (random for each object; the app gets them with the hosts).
    QString kodikToken() const { return kodikToken_; }
    QString kodikSigningKey() const { return kodikSigningKey_; }

    void setLog(std::function<void(const QString& line)> log) { log_ = std::move(log); }

    // ---- answer bodies (public for tests) ------------------------------------------------------
    // The short form of a title, as every list answer carries it, for `userId` (0: a guest).
    QJsonObject shortTitle(const DemoTitle& t, const QString& base, qint64 userId) const;
    // The full form of the description answer.
    QJsonObject fullTitle(const DemoTitle& t, const QString& base, qint64 userId) const;
    // The user record of "Login" and "RefreshToken", with a fresh token pair.
    QJsonObject userRecord(qint64 userId);
    // The user an access token belongs to; nothing for an unknown, forged or expired one.
    std::optional<qint64> userOfToken(const QByteArray& token) const;

private:
    struct ListEntry {
        QString state; // "completed", "plantowatch", "banned"
        int rating = 0;
    };
    using Handler = std::function<FakeAnswer(const RecordedRequest&, qint64 userId, const QString& base)>;

    void addRoutes();
    void route(const QString& method, Handler handler);
    FakeAnswer media(const RecordedRequest& r);
    FakeAnswer kodikLinks(const RecordedRequest& r) const;
    QByteArray sign(const QByteArray& payload) const;
    QByteArray makeToken(qint64 userId, const QByteArray& kind, qint64 validSeconds) const;
    std::optional<qint64> checkToken(const QByteArray& token, const QByteArray& kind) const;
    QList<const DemoTitle*> filtered(const RecordedRequest& r, qint64 userId) const;
    QJsonArray page(const QList<const DemoTitle*>& titles, int skip, int count, const QString& base,
                    qint64 userId) const;
    FakeAnswer calendar(const QString& base, qint64 userId) const;
    QJsonObject franchiseNode(const DemoTitle& t, const QString& base, qint64 userId, QSet<int>& seen) const;
    // The "User" answer of an account (counts, scores and rank from its lists); nothing for an
    // unknown id.
    std::optional<QJsonObject> profile(qint64 userId) const;
    QJsonArray genrePentagram(qint64 userId) const;
    QJsonArray scoreStats(qint64 userId) const;

    DemoCatalogue catalogue_;
    DemoMedia media_;
    QByteArray signingKey_;
    QString kodikToken_;
    QString kodikSigningKey_;
    QHash<QString, Handler> handlers_;
    QList<DemoAccount> accounts_;
    QHash<qint64, QSet<int>> favorites_;
    QHash<qint64, QHash<int, ListEntry>> lists_;
    std::function<void(const QString&)> log_;
};

} // namespace fakeserver
