#pragma once
// Shared set-up of the settings tests: the backend session of the screen tests (fake backend, a
// preference store, the stored user), a fresh holder container, and the account calls of
// the settings holder over the backend's "User" and "ChangeHentai" (as the profile client sends
// them).
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "provider_container.h"
#include "settings_page/providers/settings_account_calls.h"
#include "settings_page/providers/settings_page_provider.h"
#include "support/backend_session.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"
#include "utils/api_service.h"
#include "utils/shared_prefs.h"

namespace settingstest {

class BackendAccountCalls : public SettingsAccountCalls {
public:
    QCoro::Task<std::optional<Profile>> getProfile(qint64 userId) override
    {
        ApiService api;
        auto answer = co_await api.httpGetJson(QStringLiteral("User"), {{QStringLiteral("id"), QString::number(userId)}});
        if (!answer || !answer->isObject())
            co_return std::nullopt;
        const QJsonObject o = answer->toObject();
        Profile p;
        p.name = o.value(QStringLiteral("name")).toString();
        if (o.value(QStringLiteral("hentai")).isBool())
            p.hentai = o.value(QStringLiteral("hentai")).toBool();
        if (o.value(QStringLiteral("imageUrl")).isString())
            p.imageUrl = o.value(QStringLiteral("imageUrl")).toString();
        if (o.value(QStringLiteral("avatarId")).isDouble())
            p.avatarId = o.value(QStringLiteral("avatarId")).toInteger();
        if (o.value(QStringLiteral("email")).isString())
            p.email = o.value(QStringLiteral("email")).toString();
        co_return p;
    }
    QCoro::Task<bool> changeHentai(bool value) override
    {
        ApiService api;
        const QueryItems query{{QStringLiteral("userid"), SharedPrefs::instance().userId()},
                               {QStringLiteral("hentai"), value ? QStringLiteral("true") : QStringLiteral("false")}};
        const HttpResponse r = co_await api.httpPut(QStringLiteral("ChangeHentai"), query, ApiPutBody::form({}),
                                                    ApiRequestOptions{.ignoreContentType = true});
        co_return r.statusCode == 200;
    }
};

class Fixture : public testsupport::BackendSession {
public:
    explicit Fixture(qint64 userId = 7) : BackendSession(userId)
    {
        backend->setAnswer(QStringLiteral("User"),
                           testsupport::FakeAnswer::json(QJsonDocument(QJsonObject{{"name", "Кира"}, {"hentai", true}}).toJson()));
        SettingsPageProvider::setAccountCallsFactory([] { return std::make_unique<BackendAccountCalls>(); });
        resetProvidersForTests();
    }
    ~Fixture()
    {
        testsupport::waitForExchangesToEnd();
        SettingsPageProvider::setAccountCallsFactory({});
        resetProvidersForTests();
    }
};

} // namespace settingstest
