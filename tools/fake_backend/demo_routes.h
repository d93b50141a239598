#pragma once
// The demo backend's behaviour: every backend method the application's services call, answered
// from the made-up catalogue, plus the media paths of posters, screenshots and episode streams.
//
//   fakeserver::DemoBackend demo(stateFolder);
//   fakeserver::FakeBackend primary, fallback;
//   demo.serveOn(primary);             // both hosts share one state (accounts, lists, favourites)
//   demo.serveOn(fallback);
//
// Accounts: the seeded account (DemoCatalogue::seededAccount), the moderator
// (DemoCatalogue::moderatorAccount: its user record carries the administrator flag) and any
// registered while running.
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
//
// Comments: each title's thread holds as many made-up comments as its comment count (newest first,
// some with replies), served in pages by "skip" and "take" in the three orders; comments and replies
// posted by signed-in users while the backend runs are added to it (kept in memory only).
//
// Moderation (the moderator only; 401 for a guest, 403 for anyone else): "getCommentsFlat" lists
// every comment and reply of every title, newest first, in the console's flat form, in pages from
// "skip"; "ToggleTrash" flips a comment's trash mark there. "Comments" with DELETE removes a comment
// (the moderator any, a user their own; a top-level comment takes its replies along) from its
// title's thread and from the feed, so the feed's later pages move up.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "fake_backend/demo_catalogue.h"
#include "fake_backend/demo_media.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/moderation_feed.h"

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
    // Made-up comment ids are the title's id times this plus 1, 2, …; posted ones start far above.
    static constexpr qint64 kCommentIdsPerTitle = 10000;
    // Made-up replies of a comment have its id times 10 plus 1, 2, …; posted ones start above them all.
    static constexpr qint64 kFirstPostedCommentId = 1000000000;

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
    // A title's thread in the order "orderBy" names ("": newest first, "liked", "discussed").
    QJsonArray commentThread(const DemoTitle& t, const QString& orderBy) const;
    // Made-up comment `n` of `t` (without its replies), its reply `k`, and how many replies it has.
    QJsonObject madeUpComment(const DemoTitle& t, int n) const;
    QJsonObject madeUpReply(const DemoTitle& t, int n, int k) const;
    static int madeUpReplyCount(qint64 commentId, int n);
    // A comment or reply by id as its thread shows it, made up or posted, removed or not; nothing for
    // an unknown id.
    std::optional<QJsonObject> commentById(qint64 id) const;
    // The moderation feed's record of a comment (parent id 0 for a top-level comment).
    QJsonObject flatComment(qint64 id) const;
    // The feed, made on first use: every comment not removed, newest first.
    ModerationFeed& moderationFeed();
    bool isAdmin(qint64 userId) const;
    FakeAnswer deleteComment(const RecordedRequest& r, qint64 userId);
    QJsonObject commentRecord(qint64 id, int animeId, qint64 userId, const QString& userName, const QString& text,
                              const QDateTime& date, std::optional<qint64> parentId) const;
    FakeAnswer postComment(const RecordedRequest& r, qint64 userId);

    DemoCatalogue catalogue_;
    DemoMedia media_;
    QByteArray signingKey_;
    QString kodikToken_;
    QString kodikSigningKey_;
    QHash<QString, Handler> handlers_;
    QList<DemoAccount> accounts_;
    QHash<qint64, QSet<int>> favorites_;
    QHash<qint64, QHash<int, ListEntry>> lists_;
    // Posted while running: comments by title (oldest first), replies by parent comment id.
    QHash<int, QList<QJsonObject>> postedComments_;
    QHash<qint64, QList<QJsonObject>> postedReplies_;
    QHash<qint64, QJsonObject> postedById_;
    qint64 nextCommentId_ = kFirstPostedCommentId;
    QSet<qint64> removedComments_;
    std::unique_ptr<ModerationFeed> feed_;
    std::function<void(const QString&)> log_;
};

} // namespace fakeserver
