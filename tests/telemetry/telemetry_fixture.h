#pragma once
// Shared set-up of the telemetry tests: a capture server on loopback (HTTPS with the test CA), the
// build settings pointed at it, a preference store in a temp folder over an in-memory secure store,
// and readers for the events the server received.
#include <QList>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/test_env.h"

class SecureStorage;

namespace telemetry_test {

inline const QString kCapturePath = QStringLiteral("/i/v0/e/");
// The vendor's key prefix and 44 letters and digits.
inline const QString kProjectKey = QStringLiteral("phc_0123456789abcdefghijABCDEFGHIJ0123456789abcdef");

class CaptureFixture {
public:
    CaptureFixture();
    ~CaptureFixture();

    // Fresh client state, server records and answers (200 for the capture path).
    void reset();
    // Initialises the analytics client and waits for it.
    void initClient();
    // Runs one flush to its end.
    void flush();

    // Bodies of the capture requests received so far, parsed with their key order.
    QList<nlohmann::ordered_json> events() const;
    QList<nlohmann::ordered_json> events(const QString& name) const;
    QStringList eventNames() const;

    testsupport::FakeBackend& server() { return *server_; }

private:
    testsupport::TempDir dir_;
    testsupport::FakeSecureStore secure_;
    std::unique_ptr<testsupport::FakeBackend> server_;
};

// Keys of a JSON object in their order.
QStringList keysOf(const nlohmann::ordered_json& object);
QString str(const nlohmann::ordered_json& value);

} // namespace telemetry_test
