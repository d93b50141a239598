#pragma once
// Shared set-up of the settings tests: the backend session of the screen tests (fake backend, a
// preference store, the stored user), a fresh holder container, and the account calls the shell
// installs for the settings holder (the profile service's "User" and "ChangeHentai").
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "main_shell.h"
#include "provider_container.h"
#include "settings_page/providers/settings_account_calls.h"
#include "settings_page/providers/settings_page_provider.h"
#include "support/backend_session.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"
#include "utils/api_service.h"
#include "utils/shared_prefs.h"

namespace settingstest {

// A "User" answer the profile service reads: user 7's required members with `fields` over them.
inline testsupport::FakeAnswer userAnswer(const QJsonObject& fields)
{
    QJsonObject o{{"userId", 7},
                  {"lastOnline", "2026-01-01T08:30:00Z"},
                  {"isBanned", false},
                  {"askedToRate", true},
                  {"rank", QJsonObject{{"rankId", 3}, {"nameEng", "Adept"}, {"nameRus", "Знаток"}, {"requiredMMR", 500},
                                       {"commentLength", 500}, {"firstColor", "#FF8800"}, {"secondColor", "#2266FF"}}}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        o.insert(it.key(), it.value());
    return testsupport::FakeAnswer::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

class Fixture : public testsupport::BackendSession {
public:
    explicit Fixture(qint64 userId = 7) : BackendSession(userId)
    {
        backend->setAnswer(QStringLiteral("User"), userAnswer(QJsonObject{{"name", "Кира"}, {"hentai", true}}));
        // The account calls the shell installs (the profile service).
        SettingsPageProvider::setAccountCallsFactory(makeSettingsAccountCalls);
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
