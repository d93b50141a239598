#pragma once
// Usage analytics as the rest of the application reports it.
//
// `AnalyticsService` is the facade that holders call (title opened, share, sign-in method, user
// identity, screen changes). Instances carry no data of their own: create them freely; all share
// one `AnalyticsLogger` (created on first use with `AnalyticsLogger::create`). The one logger
// implementation, `PostHogAnalyticsLogger`, turns each call into one event of the analytics client
// (`PostHogClient`). Nothing here fails or waits: events are only queued.
#include <QString>
#include <memory>

#include "utils/analytics_client.h"

class User;

class AnalyticsLogger {
public:
    virtual ~AnalyticsLogger() = default;

    // The one implementation (PostHogAnalyticsLogger).
    static std::unique_ptr<AnalyticsLogger> create();

    // "select_content" with content_type and item_id.
    virtual void logSelectContent(const QString& contentType, const QString& itemId) = 0;
    // "share" with content_type, item_id, method, then the members of `parameters` (an object).
    virtual void logShare(const QString& contentType, const QString& itemId, const QString& method,
                          const PostHogClient::Properties& parameters) = 0;
    // "login" with method.
    virtual void logLogin(const QString& method) = 0;
    // "$screen" with $screen_name.
    virtual void logScreenView(const QString& screenName) = 0;
    // Identifies the user for every later event.
    virtual void setUserId(const QString& id) = 0;
    // Person property; only "name" is in use.
    virtual void setUserProperty(const QString& name, const QString& value) = 0;
};

class PostHogAnalyticsLogger final : public AnalyticsLogger {
public:
    void logSelectContent(const QString& contentType, const QString& itemId) override;
    void logShare(const QString& contentType, const QString& itemId, const QString& method,
                  const PostHogClient::Properties& parameters) override;
    void logLogin(const QString& method) override;
    void logScreenView(const QString& screenName) override;
    void setUserId(const QString& id) override;
    void setUserProperty(const QString& name, const QString& value) override;
};

class AnalyticsService {
public:
    AnalyticsService() = default;

    // A title's description loaded: "select_content" ("anime", the id).
    void setAnime(qint64 animeId);
    // Something was shared: kind "anime" (with the title's Russian name) or "user" (profile name).
    void share(const QString& contentKind, qint64 id, const QString& name);
    // Sign-in method: "login", "vkSignIn", "googleSignIn", "appleSignIn".
    void setLogin(const QString& method);
    // After every sign-in: identify by the user id, then the "name" person property.
    void setUser(const User& user);
    // Route observer: reports a screen when its name differs from the last one given.
    static void setScreen(const QString& screenName);

    // Forgets the last screen name (tests).
    static void resetForTests();

private:
    static AnalyticsLogger& logger();
};
