#pragma once
// Shared set-up of the title page tests: the fake backend as the API host, a preference store in a
// temp folder, a signed-in user (or a guest), recorded snack bars, and the page's hosted parts
// replaced by recording stand-ins (player, comments, desktop hooks). Header-only.
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <memory>

#include "support/title_fixtures.h"
#include "anime_description_page/services/title_page_services.h"
#include "anime_description_page/title_page_hosts.h"
#include "components/authorized.h"
#include "utils/account/user.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/api_host_resolver.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

namespace title_page_test {

// Snack bars, copied text and suggestion dialogs are recorded in call order; subscriptions,
// analytics and the advertisement count are accepted and leave no trace, so a test cannot assert
// on them here.
class RecordingServices : public TitlePageServices {
public:
    QStringList snackBars;
    QStringList clipboard;
    QList<qint64> suggestDialogs;
    void showSnackBar(SnackBar kind) override { snackBars << snackBarText(kind); }
    void subscribeToAnime(qint64) override {}
    void unsubscribeFromAnime(qint64) override {}
    void subscribeToDub(qint64, qint64) override {}
    void unsubscribeFromDub(qint64, qint64) override {}
    void analyticsSetAnime(qint64) override {}
    void analyticsShare(const QString&, qint64, const QString&) override {}
    void incrementDescriptionAdvertisementCount() override {}
    void copyToClipboard(const QString& text) override { clipboard << text; }
    void openSuggestDialog(qint64 animeId) override { suggestDialogs << animeId; }
};

// Desktop hooks that record instead of reaching the desktop services.
class RecordingDesktop : public TitleDesktopHooks {
public:
    QStringList calls;
    // Set by the test: ensureMiniPlayer() and exitMiniPlayer() only log their call and leave this
    // flag as it is.
    bool miniActive = false;
    bool advertReached = false;
    bool pipShown = false;
    // Kept from the last acquireMediaSession() so that a test can press play/pause itself; empty
    // until then, and a release does not clear it.
    std::function<void()> mediaCallback;
    int acquireMediaSession(std::function<void()> playPause) override
    {
        calls << QStringLiteral("acquire");
        mediaCallback = std::move(playPause);
        // The same handle goes out for each session, and neither release nor update logs the one
        // it gets.
        return 7;
    }
    void releaseMediaSession(int) override { calls << QStringLiteral("release"); }
    void updatePlayback(int, bool playing, std::optional<QString> title, std::optional<QString> subtitle) override
    {
        // An absent title or subtitle is written as a dash: playing with title "A" and no subtitle
        // gives update(playing,A,-). The three-argument arg() fills all places in one pass, so a
        // percent sign in a title is not expanded again.
        calls << QStringLiteral("update(%1,%2,%3)")
                     .arg(playing ? QStringLiteral("playing") : QStringLiteral("paused"), title.value_or(QStringLiteral("-")),
                          subtitle.value_or(QStringLiteral("-")));
    }
    void ensureMiniPlayer() override { calls << QStringLiteral("ensureMiniPlayer"); }
    bool isMiniPlayerActive() const override { return miniActive; }
    void exitMiniPlayer() override { calls << QStringLiteral("exitMiniPlayer"); }
    void exitPlayerFullscreen() override { calls << QStringLiteral("exitPlayerFullscreen"); }
    void showAnime(const QString& name, std::optional<QString>, std::optional<int> episode, bool trailer) override
    {
        calls << QStringLiteral("showAnime(%1,%2,%3)")
                     .arg(name, episode ? QString::number(*episode) : QStringLiteral("-"),
                          trailer ? QStringLiteral("trailer") : QStringLiteral("-"));
    }
    bool isRequiredDescriptionCountReached() const override { return advertReached; }
    void showLoadedAdvert() override { calls << QStringLiteral("showLoadedAdvert"); }
    void openPip(QWidget* content) override
    {
        calls << QStringLiteral("openPip");
        // The hook owns the widget it is handed, so it is deleted here and the caller must not use
        // it afterwards.
        delete content;
        pipShown = true;
    }
    void closePip() override
    {
        calls << QStringLiteral("closePip");
        pipShown = false;
    }
    bool isPipShown() const override { return pipShown; }
    // Matches whole entries, so calls with arguments need the full text: count("showAnime") is 0
    // even after showAnime(Title 5,3,-) was logged.
    int count(const QString& call) const { return int(calls.count(call)); }
};

// Stand-ins that also note their disposal in a shared log.
class LoggedPlayer : public RecordingVideoPlayer {
public:
    LoggedPlayer(QStringList* log, QObject* parent) : RecordingVideoPlayer(parent), log_(log) {}
    void dispose() override
    {
        RecordingVideoPlayer::dispose();
        *log_ << QStringLiteral("player");
    }

private:
    // Not owned; it points at Fixture::disposals, so the player must not be disposed of after the
    // fixture is gone.
    QStringList* log_;
};

class LoggedComments : public NoComments {
public:
    LoggedComments(QStringList* log, QObject* parent) : NoComments(parent), log_(log) {}
    void dispose() override
    {
        NoComments::dispose();
        *log_ << QStringLiteral("comments");
    }

private:
    QStringList* log_;
};

class Fixture {
public:
    Fixture()
    {
        testsupport::trustTestCa();
        backend = std::make_unique<testsupport::FakeBackend>(testsupport::FakeBackend::Mode::Https);
        testsupport::pointApiAt(*backend);
        ApiHostResolver::instance().resetForTests();
        // SharedPrefs takes the secure storage in its constructor, so the fake store has to be in
        // place one step earlier; init() is then waited for because signIn() writes to the
        // preferences.
        SecureStorage::setInstance(secure_.storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir_.path()));
        QCoro::waitFor(SharedPrefs::instance().init());
        TitlePageServices::setInstance(&services);
        signIn(77);
        TitlePageHosts::reset();
        TitlePageHosts& h = TitlePageHosts::instance();
        h.desktop = &desktop;
        h.videoPlayer = [this](DubsProvider*, PlayerInterfaceProvider*, AnimeProvider*, QObject* parent) {
            auto* p = new LoggedPlayer(&disposals, parent);
            players << p;
            return static_cast<TitleVideoPlayer*>(p);
        };
        h.comments = [this](qint64, TitleVideoPlayer*, QObject* parent) {
            auto* c = new LoggedComments(&disposals, parent);
            comments << c;
            return static_cast<TitleComments*>(c);
        };
    }
    ~Fixture()
    {
        TitlePageHosts::reset();
        TitlePageServices::setInstance(nullptr);
        Authorized::setSessionSource({});
    }

    // User id 0 means a guest: the session source returns an empty Session and the stored user is
    // left untouched. Any other id stores a full user and returns the same one from the source, so
    // preferences and session agree.
    void signIn(qint64 userId, bool admin = false)
    {
        if (userId == 0) {
            Authorized::setSessionSource([] { return Authorized::Session{}; });
            return;
        }
        User u;
        u.userId = userId;
        u.name = QStringLiteral("User");
        u.token = QStringLiteral("token");
        u.refreshToken = QStringLiteral("refresh");
        u.isAdmin = admin;
        u.tokenCreated = QDateTime::currentDateTimeUtc();
        QCoro::waitFor(SharedPrefs::instance().setAuthUser(u));
        // Captures the user by value because the source is called after this function has
        // returned.
        Authorized::setSessionSource([u] {
            Authorized::Session s;
            s.user = u;
            return s;
        });
    }

    void answer(const QString& method, const QByteArray& json, int status = 200)
    {
        backend->setAnswer(method, testsupport::FakeAnswer::json(json, status));
    }

    std::unique_ptr<testsupport::FakeBackend> backend;
    RecordingServices services;
    RecordingDesktop desktop;
    // The page may delete these through their parent; QPointer then reads null, so a test can
    // check that the object is gone as well as disposed.
    QList<QPointer<RecordingVideoPlayer>> players;
    QList<QPointer<NoComments>> comments;
    QStringList disposals;

private:
    testsupport::TempDir dir_;
    testsupport::FakeSecureStore secure_;
};

// A description answer; `extra` keys replace the defaults.
inline QByteArray description(qint64 id, const QJsonObject& extra = {})
{
    QJsonObject o{
        {QStringLiteral("animeId"), id},
        {QStringLiteral("name"), QStringLiteral("Title %1").arg(id)},
        {QStringLiteral("russianName"), QStringLiteral("Тайтл %1").arg(id)},
        {QStringLiteral("status"), QStringLiteral("released")},
        {QStringLiteral("date"), QStringLiteral("2021-07-01T00:00:00")},
        {QStringLiteral("description"), QStringLiteral("Описание тайтла.")},
        {QStringLiteral("studio"), QJsonObject{{QStringLiteral("studioId"), 3}, {QStringLiteral("name"), QStringLiteral("Studio & Co")}}},
        {QStringLiteral("kind"), QJsonObject{{QStringLiteral("kindId"), 1}, {QStringLiteral("name"), QStringLiteral("TV")}}},
        {QStringLiteral("genres"), QJsonArray{QJsonObject{{QStringLiteral("genreId"), 5}, {QStringLiteral("name"), QStringLiteral("Action")},
                                                          {QStringLiteral("russName"), QStringLiteral("Экшен+Драма #1")}}}},
        {QStringLiteral("rating"), 7.5},
        {QStringLiteral("episodes"), 12},
        {QStringLiteral("currentEpisodes"), 12},
        {QStringLiteral("memberCount"), 100},
        {QStringLiteral("userRating"), 0},
        {QStringLiteral("userState"), QJsonValue()},
        {QStringLiteral("animeVostId"), 0},
        {QStringLiteral("commentsCount"), 4},
        {QStringLiteral("anilibriId"), 0},
        {QStringLiteral("isLibriaFullHd"), false},
        {QStringLiteral("isLicensed"), false},
        {QStringLiteral("isFavorite"), false},
        {QStringLiteral("imageWorldArt"), QStringLiteral("none")},
    };
    // Replacement is by top-level key: passing studio swaps the whole nested object, and a null
    // value stays in the answer as null.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A title in the short (list) form.
inline QJsonObject shortTitle(qint64 id)
{
    return testsupport::titleJson(id, QStringLiteral("Title %1").arg(id), QStringLiteral("Тайтл %1").arg(id),
                                  QStringLiteral("2020-04-01T00:00:00"));
}

} // namespace title_page_test
