#pragma once
// The fake backend of the tests: the loopback HTTP(S) server of tools/fake_backend (shared with the
// demo backend), plus pointing the application's API hosts at it.
//
//   testsupport::trustTestCa();                       // once, in initTestCase()
//   testsupport::FakeBackend backend;                 // HTTPS with the test CA, random port
//   testsupport::pointApiAt(backend);                 // BuildSettings primary/fall-back hosts
//
// See fake_backend/fake_backend.h for routes, answers and records.
#include "fake_backend/fake_backend.h"

namespace testsupport {

using fakeserver::FakeAnswer;
using fakeserver::FakeBackend;
using fakeserver::FakeHandler;
using fakeserver::HeaderList;
using fakeserver::RecordedRequest;
using fakeserver::freeLoopbackHost;
using fakeserver::refusingLoopbackHost;

// Points BuildSettings at loopback: primary host = primary.host(), fall-back host =
// fallback->host(), or, without a fall-back server, a loopback port that refuses connections.
// Exchanges still in flight (left by an earlier case) are first let end against the old hosts.
void pointApiAt(const FakeBackend& primary, const FakeBackend* fallback = nullptr);

// Waits (spinning the event loop) until the application's HTTP client has no exchange in flight;
// false after `timeoutMs`. For a case that must not end, or look at its records, with a request
// still out (pointApiAt() already keeps one from reaching the next case's backend).
bool waitForExchangesToEnd(int timeoutMs = 5000);

} // namespace testsupport
