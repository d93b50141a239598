#pragma once
// The test run's certificate authority (fake_backend/server_ca.h: generated on first use, fresh
// for every run) and how the application comes to trust it.
//
// The application trusts the CA only through the same "add trusted root" path it uses at start-up
// (MyClient::addTrustedRoot): call trustTestCa() once in initTestCase(). Certificate verification
// stays on.
#include "fake_backend/server_ca.h"

namespace testsupport {

using TestCa = fakeserver::ServerCa;

// Makes the application trust the test CA (through MyClient::addTrustedRoot). Idempotent.
void trustTestCa();

} // namespace testsupport
