#pragma once
// Shared pieces of the offline library tests: a preference store in a temp folder, a scan run
// with its posted messages collected, a scan runner whose scans the test ends, folder records, and
// the snack bar on screen.
#include <QLabel>
#include <QList>
#include <QSignalSpy>
#include <memory>

#include "components/fitted_text.h"
#include "components/snack_bar_contents.h"
#include "downloads/logic/offline_library_scanner.h"
#include "downloads/providers/offline_library_scan_runner.h"
#include "support/fake_secure_store.h"
#include "support/nav_window.h"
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

// Hands out a reply port per progressive scan; the test posts its messages. One-shot scans find nothing.
class ScriptedRunner final : public OfflineLibraryScanRunner {
public:
    QList<OfflineLibraryScanReplyPortPtr> ports;
    OfflineLibraryScanReplyPortPtr startProgressive(OfflineLibraryScanRequest) override
    {
        ports << std::make_shared<OfflineLibraryScanReplyPort>();
        return ports.last();
    }
    QFuture<OfflineLibraryScanResult> startOneShot(OfflineLibraryScanRequest) override
    {
        return QtFuture::makeReadyFuture(OfflineLibraryScanResult{});
    }
};

inline DownloadedEpisodeMetadata meta(qint64 id, qint64 number, std::optional<QDateTime> watched = std::nullopt,
                                      bool finished = false)
{
    DownloadedEpisodeMetadata m;
    m.fileName = QStringLiteral("ep%1.mp4").arg(id);
    m.animeId = 12;
    m.animeName = QStringLiteral("Шоу");
    m.episodeId = id;
    m.episodeNumber = number;
    m.studioId = 3;
    m.dubName = QStringLiteral("Студия");
    m.lastWatchedAt = watched;
    m.localHasFinished = finished;
    return m;
}

inline OfflineFolderRecord record(const QString& anime, QList<DownloadedEpisodeMetadata> episodes, QDateTime used)
{
    OfflineFolderRecord f;
    f.animeName = anime;
    f.dubName = QStringLiteral("Студия");
    f.animeId = 12;
    f.studioId = 3;
    f.lastModified = used;
    f.lastUsed = used;
    for (auto m : episodes) {
        m.animeName = anime;
        auto e = std::make_shared<OfflineEpisodeRecord>();
        e->path = QStringLiteral("/root/") + anime + m.fileName;
        e->name = QString::number(m.episodeNumber);
        e->dub = m.dubName;
        e->number = m.episodeNumber;
        e->metadata = m;
        f.episodes << e;
    }
    return f;
}

// The snack bar on screen as "success: <text>" or "error: <text>" ("" without one).
inline QString shownSnack(const testsupport::NavWindow& window)
{
    SnackBarController* current = window.messenger->current();
    if (!current || !current->widget())
        return {};
    QWidget* bar = current->widget();
    const QString kind = bar->findChild<SuccessSnackBar*>() ? QStringLiteral("success")
                         : bar->findChild<ErrorSnackBar*>() ? QStringLiteral("error")
                                                             : QStringLiteral("other");
    QStringList texts;
    for (const QLabel* l : bar->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            texts << l->text();
    for (const FittedText* f : bar->findChildren<FittedText*>())
        texts << f->text();
    return kind + QStringLiteral(": ") + texts.join(QLatin1Char(' '));
}

} // namespace offlinetest
