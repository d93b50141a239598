#pragma once
// Discord rich presence: what the user is doing, shown in the Discord client. This build keeps the
// presence state (route → activity text, de-duplicated, in order); the connection to the Discord
// client's local pipe arrives with the desktop integration, so until then nothing leaves the
// process and initialize() leaves the service unconnected.
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

struct DiscordActivity {
    QString details; // e.g. "Главная"
    QString state;   // "В приложении"
    bool operator==(const DiscordActivity&) const = default;
};

class DiscordActivityService {
public:
    static DiscordActivityService& instance();

    // Records the presence start time once and connects unless connected; never throws.
    QCoro::Task<void> initialize();
    // Sets the presence for a route key ("/", "/anime", …); unknown keys change nothing.
    QCoro::Task<void> showRoute(QString routeKey);

    // The activity text for a route key, or nothing for keys without one.
    static std::optional<DiscordActivity> activityForRoute(const QString& routeKey);

    std::optional<DiscordActivity> lastActivity() const { return last_; }
    std::optional<QDateTime> startedAt() const { return startedAt_; }
    bool isConnected() const { return connected_; }

private:
    std::optional<QDateTime> startedAt_;
    std::optional<DiscordActivity> last_;
    bool connected_ = false;
};
