#pragma once
// Shared pieces of the offline library tests: a preference store in a temp folder and a scan run
// with its posted messages collected.
#include <QList>
#include <QSignalSpy>
#include <memory>

#include "downloads/logic/offline_library_scanner.h"
#include "support/fake_secure_store.h"
#include "support/test_env.h"
#include "utils/shared_prefs.h"

namespace offlinetest {

// A preference store of its own for the test's lifetime.
class PrefsScope {
public:
    PrefsScope()
    {
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(*storage_, dir_.path()));
        QCoro::waitFor(SharedPrefs::instance().init());
    }
    ~PrefsScope() { SharedPrefs::setInstance(nullptr); }

private:
    testsupport::TempDir dir_;
    testsupport::FakeSecureStore secure_;
    std::unique_ptr<SecureStorage> storage_ = secure_.storage();
};

// What one progressive scan posted, in order.
struct PostedScan {
    QList<OfflineLibraryScanProgress> progress;
    std::optional<OfflineLibraryScanResult> result;
    QStringList order; // "listing", "indexing", "checking", "result"
};

inline QString phaseName(OfflineLibraryScanPhase p)
{
    switch (p) {
    case OfflineLibraryScanPhase::listing: return QStringLiteral("listing");
    case OfflineLibraryScanPhase::indexing: return QStringLiteral("indexing");
    case OfflineLibraryScanPhase::checking: return QStringLiteral("checking");
    }
    return {};
}

// Connects to a port and records what arrives.
inline std::shared_ptr<PostedScan> record(OfflineLibraryScanReplyPort& port)
{
    auto posted = std::make_shared<PostedScan>();
    QObject::connect(&port, &OfflineLibraryScanReplyPort::progress, [posted](const OfflineLibraryScanProgress& p) {
        posted->progress.append(p);
        posted->order.append(phaseName(p.phase));
    });
    QObject::connect(&port, &OfflineLibraryScanReplyPort::finished, [posted](const OfflineLibraryScanResult& r) {
        posted->result = r;
        posted->order.append(QStringLiteral("result"));
    });
    return posted;
}

} // namespace offlinetest
