/*
 * Points the process-wide build settings, secure storage and preferences at objects set up by one
 * fixture, then reads back what the analytics client posted. A test resets the state, initialises
 * the client, captures events and flushes; the readers then parse the bodies the server recorded,
 * one event per request. Calls into coroutines block through QCoro::waitFor, which runs an event
 * loop until the task ends.
 */
#include "telemetry_fixture.h"

#include <QCoroTask>
#include <QtTest>

#include "support/test_ca.h"
#include "utils/analytics_client.h"
#include "utils/analytics_service.h"
#include "utils/build_settings.h"
#include "utils/crash_reporter.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

namespace telemetry_test {

CaptureFixture::CaptureFixture()
{
    testsupport::trustTestCa();
    server_ = std::make_unique<testsupport::FakeBackend>(testsupport::FakeBackend::Mode::Https);
    BuildSettings::instance().analyticsHost = server_->host();
    BuildSettings::instance().analyticsKey = kProjectKey;
    SecureStorage::setInstance(secure_.storage());
    // SharedPrefs is built on SecureStorage::instance(), so the in-memory store has to be
    // installed first.
    SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir_.path()));
    QCoro::waitFor(SharedPrefs::instance().init());
    reset();
}

CaptureFixture::~CaptureFixture()
{
    PostHogClient::resetForTests();
}

void CaptureFixture::reset()
{
    PostHogClient::resetForTests();
    CrashReporter::resetForTests();
    AnalyticsService::resetForTests();
    server_->reset();
    // Set again on each reset, so that a failing answer from an earlier test does not carry over.
    server_->setPathAnswer(kCapturePath, testsupport::FakeAnswer::json(QByteArray(R"({"status":"Ok"})")));
}

void CaptureFixture::initClient()
{
    QCoro::waitFor(PostHogClient::ensureInitialized());
}

void CaptureFixture::flush()
{
    QCoro::waitFor(PostHogClient::flush());
}

QList<nlohmann::ordered_json> CaptureFixture::events() const
{
    QList<nlohmann::ordered_json> out;
    // Parsing without exceptions turns a malformed body into a discarded value that keeps its
    // place in the list: events(name) skips it, eventNames() shows it as an empty string.
    for (const auto& r : server_->requestsForPath(kCapturePath))
        out.append(nlohmann::ordered_json::parse(r.body.toStdString(), nullptr, false));
    return out;
}

QList<nlohmann::ordered_json> CaptureFixture::events(const QString& name) const
{
    QList<nlohmann::ordered_json> out;
    for (const auto& e : events()) {
        if (e.is_object() && e.value("event", std::string()) == name.toStdString())
            out.append(e);
    }
    return out;
}

QStringList CaptureFixture::eventNames() const
{
    QStringList out;
    for (const auto& e : events())
        out.append(e.is_object() ? QString::fromStdString(e.value("event", std::string())) : QString());
    return out;
}

QStringList keysOf(const nlohmann::ordered_json& object)
{
    QStringList keys;
    if (!object.is_object())
        return keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

QString str(const nlohmann::ordered_json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace telemetry_test
