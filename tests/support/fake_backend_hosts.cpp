#include "support/fake_backend.h"

#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/build_settings.h"
#include "utils/my_client.h"

namespace testsupport {

void pointApiAt(const FakeBackend& primary, const FakeBackend* fallback)
{
    // A request left out by an earlier case ends against the hosts it was sent to (its backend
    // gone, they refuse it). Pointed at the new backend first, the host fail-over would repeat it
    // there, in front of the new case.
    waitForExchangesToEnd();
    BuildSettings& s = BuildSettings::instance();
    s.apiPrimaryHost = primary.host();
    s.apiFallbackHost = fallback ? fallback->host() : refusingLoopbackHost();
}

bool waitForExchangesToEnd(int timeoutMs)
{
    return waitUntil([] { return MyClient::instance().exchangesInFlight() == 0; }, timeoutMs);
}

void trustTestCa()
{
    if (!MyClient::addTrustedRoot(TestCa::shared().caCertificatePem()))
        qFatal("TestCa: the application refused the test CA");
}

} // namespace testsupport
