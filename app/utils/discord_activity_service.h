#pragma once
// Discord rich presence: the local Discord client shows what the user is doing (which screen,
// which title page, which episode or trailer, whose profile). Screens call showRoute, showAnime
// and showProfile; each turns into a two-line activity, repeats are dropped, updates run one at a
// time and a lost connection is made again by the next update.
//
// Without a Discord client id in the build settings no connection is attempted. Nothing is shown
// to the user and nothing throws: outcomes go to the debug log (category "velmora.discord").
// Process-wide; lives until exit.
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "utils/async.h"
#include "utils/discord_ipc_client.h"

struct DiscordActivity {
    QString details; // first line, e.g. "Главная"
    QString state;   // second line, e.g. "В приложении"
    bool operator==(const DiscordActivity&) const = default;
};

class DiscordActivityService {
public:
    static constexpr int kMaxTextLength = 128; // UTF-16 code units
    static constexpr int kCutTextLength = 125;

    static DiscordActivityService& instance();

    // Fixes the start time (once per process) and makes the first connection attempt; completes
    // when it has ended, whether it succeeded or not.
    QCoro::Task<void> initialize();
    // A screen: its title and "В приложении"; a route key without a title changes nothing.
    QCoro::Task<void> showRoute(QString routeKey);
    // A title page: the title's name; "Смотрит трейлер", "Страница аниме" (no episode) or "Серия N",
    // followed by " - " and the dub name when one is given.
    QCoro::Task<void> showAnime(QString titleName, std::optional<QString> dubName, std::optional<int> episodeNumber,
                                bool trailer);
    // A profile page: the name and "Профиль".
    QCoro::Task<void> showProfile(QString profileName);

    // The screen title of a route key ("/", "/anime", …), or nothing.
    static std::optional<QString> routeTitle(const QString& routeKey);
    // Trims white space; longer than kMaxTextLength: the first kCutTextLength code units (never
    // half a surrogate pair), trimmed on the right, and "...".
    static QString trimDiscordText(const QString& text);
    static QString formatEpisode(int number);

    // The last activity shown (and not forgotten after a failed send).
    std::optional<DiscordActivity> lastActivity() const { return last_; }
    bool isConnected() const;

    // Where the Discord client is looked for (tests point it at their own folder); empty list:
    // the platform's usual places.
    void setEndpointNamesForTests(QStringList names) { endpointNames_ = std::move(names); }
    // Drops the connection, the start time and the last activity (tests).
    void resetForTests();

private:
    DiscordActivityService() = default;

    QCoro::Task<void> setActivity(QString details, QString state);
    QCoro::Task<void> runUpdate(QString details, QString state);
    QCoro::Task<void> ensureConnected();
    QCoro::Task<void> connectOnce();
    void disconnect();
    qint64 startMs();

    std::shared_ptr<DiscordIpcClient> client_;
    SingleFlight<void> connecting_;
    Completer<void> queueTail_ = completedQueue();
    std::optional<qint64> startMs_;
    std::optional<QString> lastKey_;
    std::optional<DiscordActivity> last_;
    QStringList endpointNames_;

    static Completer<void> completedQueue()
    {
        Completer<void> done;
        done.complete();
        return done;
    }
};
