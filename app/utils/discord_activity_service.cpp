/*
 * Turns screen changes into two-line Discord activities and keeps one connection to send them
 * over. A show call builds its texts and passes them to setActivity, which trims them, drops a
 * repeat of the last activity and queues the rest. When its turn comes, runUpdate makes sure there
 * is a connection and sends through client_. A failed send drops both the connection and the
 * memory of the last activity, so a later show starts afresh.
 */
#include "utils/discord_activity_service.h"

#include <QList>
#include <utility>

#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/discord_ipc_transport.h"

DiscordActivityService& DiscordActivityService::instance()
{
    // Never destroyed: process-wide state that lives until exit.
    static auto* service = new DiscordActivityService;
    return *service;
}

std::optional<QString> DiscordActivityService::routeTitle(const QString& key)
{
    static const QList<std::pair<QStringList, QString>> table = {
        {{"/", "/home"}, QStringLiteral("Главная")},
        {{"/animes"}, QStringLiteral("Каталог аниме")},
        {{"/seasons"}, QStringLiteral("Сезонные аниме")},
        {{"/myAnimeList"}, QStringLiteral("Свой список аниме")},
        {{"/anime"}, QStringLiteral("Страница аниме")},
        {{"/friendsFinder", "/friendsList", "/friendSuggests"}, QStringLiteral("Друзья")},
        {{"/suggester"}, QStringLiteral("Подбор аниме")},
        {{"/profile"}, QStringLiteral("Профиль")},
    };
    // Keys match whole and by exact case: "/anime" has a title, "/anime/5" has none.
    for (const auto& [keys, title] : table)
        if (keys.contains(key))
            return title;
    return std::nullopt;
}

QString DiscordActivityService::trimDiscordText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() <= kMaxTextLength)
        return trimmed;
    // 130 code units become 125 plus three dots, 128 in all. If the 125th unit is the first half
    // of a pair, 124 are kept and the result is 127 long; removing white space before the dots can
    // shorten it further.
    qsizetype cut = kCutTextLength;
    if (trimmed.at(cut - 1).isHighSurrogate())
        --cut; // keep the pair whole: drop it rather than send half
    QString head = trimmed.left(cut);
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    return head + QStringLiteral("...");
}

QString DiscordActivityService::formatEpisode(int number)
{
    // -1 gives "0"; numbers from 0 up are printed as they are.
    return number < 0 ? QStringLiteral("0") : QString::number(number);
}

// The client closes itself when its socket ends while client_ still points to it, so a non-null
// pointer alone does not mean a live connection.
bool DiscordActivityService::isConnected() const
{
    return client_ && client_->isConnected() && client_->hasTransport();
}

qint64 DiscordActivityService::startMs()
{
    if (!startMs_)
        startMs_ = Clock::instance().now().toMSecsSinceEpoch();
    return *startMs_;
}

QCoro::Task<void> DiscordActivityService::initialize()
{
    // Taken before the wait, so the time spent connecting is not lost from the start time.
    startMs();
    co_await ensureConnected();
}

QCoro::Task<void> DiscordActivityService::showRoute(QString routeKey)
{
    const std::optional<QString> title = routeTitle(routeKey);
    if (!title)
        co_return;
    const QString state = QStringLiteral("В приложении");
    co_await setActivity(*title, state);
}

QCoro::Task<void> DiscordActivityService::showAnime(QString titleName, std::optional<QString> dubName,
                                                    std::optional<int> episodeNumber, bool trailer)
{
    QString state;
    // A trailer wins over an episode number, and a dub name is added to it as well: a trailer with
    // episode 3 and dub "X" gives "Смотрит трейлер - X".
    if (trailer)
        state = QStringLiteral("Смотрит трейлер");
    else if (!episodeNumber)
        state = QStringLiteral("Страница аниме");
    else
        state = QStringLiteral("Серия ") + formatEpisode(*episodeNumber);
    if (dubName && !dubName->isEmpty())
        state += QStringLiteral(" - ") + *dubName;
    co_await setActivity(titleName, state);
}

QCoro::Task<void> DiscordActivityService::showProfile(QString profileName)
{
    const QString state = QStringLiteral("Профиль");
    co_await setActivity(profileName.trimmed(), state);
}

QCoro::Task<void> DiscordActivityService::setActivity(QString details, QString state)
{
    details = trimDiscordText(details);
    state = trimDiscordText(state);
    const QString key = details + QLatin1Char('\n') + state + QLatin1Char('\n') + QString::number(startMs());
    if (lastKey_ == key)
        co_return;
    // Stored before the first wait, so the same activity shown again while this one is still
    // queued is dropped too.
    lastKey_ = key;
    last_ = DiscordActivity{details, state};

    // Updates run one after another, whatever the outcome of the one before.
    const Completer<void> previous = std::exchange(queueTail_, Completer<void>());
    // Copies of a completer share one completion, so the next caller takes this tail and waits
    // until it is completed below. With A, B and C shown in quick succession, B waits for A's
    // completer and C for B's; the very first update finds the one from completedQueue(), already
    // complete.
    const Completer<void> mine = queueTail_;
    co_await previous.future();
    co_await runUpdate(details, state);
    Completer<void> done = mine;
    done.complete();
}

QCoro::Task<void> DiscordActivityService::runUpdate(QString details, QString state)
{
    co_await ensureConnected();
    // The local reference keeps the client alive through the send, even if client_ is dropped
    // meanwhile.
    const std::shared_ptr<DiscordIpcClient> client = client_;
    if (!client || !client->isConnected() || !client->hasTransport())
        co_return; // the key stays: the same activity is not retried until another one is shown
    const QString error = co_await client->setActivity(details, state, startMs());
    if (error.isEmpty())
        co_return;
    qCDebug(lcDiscord).noquote() << "Discord activity update failed: " + error;
    disconnect();
    // Forgotten, so that the next show of the same activity is sent again.
    lastKey_.reset();
    last_.reset();
}

QCoro::Task<void> DiscordActivityService::ensureConnected()
{
    if (isConnected())
        co_return;
    // initialize() stays outside the update queue, so its attempt can overlap one made by an
    // update; both come through connecting_.
    SingleFlight<void>::Factory connect = [this] { return connectOnce(); };
    co_await connecting_.run(std::move(connect));
}

QCoro::Task<void> DiscordActivityService::connectOnce()
{
    const QString clientId = BuildSettings::instance().discordClientId;
    if (clientId.isEmpty())
        co_return; // no application registered with Discord in this build
    const QStringList names = endpointNames_.isEmpty() ? DiscordIpcTransport::candidateNames() : endpointNames_;
    DiscordIpcClient::TransportFactory factory = [] { return std::make_shared<LocalSocketDiscordIpcTransport>(); };
    auto client = std::make_shared<DiscordIpcClient>(clientId, names, std::move(factory));
    const QString error = co_await client->connect();
    if (error.isEmpty()) {
        // Assigned only after connect() has seen READY, so client_ is never set to a half-open
        // client.
        client_ = client;
        qCDebug(lcDiscord).noquote() << "Discord activity connected";
    } else {
        disconnect();
        qCDebug(lcDiscord).noquote() << "Discord activity connection failed: " + error;
    }
}

void DiscordActivityService::disconnect()
{
    if (auto client = std::exchange(client_, nullptr))
        client->close();
}

// The update queue is left alone: an update already waiting its turn still runs after the reset.
void DiscordActivityService::resetForTests()
{
    disconnect();
    startMs_.reset();
    lastKey_.reset();
    last_.reset();
    endpointNames_.clear();
}
