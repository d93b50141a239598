#pragma once
// Shared set-up of the playback tests: a fake backend over HTTPS on loopback, a preference store in
// a temp folder (optionally with a signed-in user, id 77), a fake Kodik API registered for the
// player, scripted engines in place of the libmpv engine, a recording wake-lock platform, and one
// title page's holders (dubs state, player interface state, video player state).
#include <QCoroTask>
#include <QtTest>
#include <memory>

#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/models/kodik_studio.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/kodik_api_service.h"
#include "anime_description_page/providers/player/video_player_progress_coordinator.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "utils/account/user.h"
#include "support/fake_backend.h"
#include "support/fake_engine.h"
#include "support/fake_kodik_api.h"
#include "support/fake_secure_store.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/crash_reporter.h"
#include "utils/get_it.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"
#include "utils/wake_lock.h"

namespace playback_test {

class RecordingWakelock final : public WakelockPlatform {
public:
    QCoro::Task<bool> setWakelock(bool) override { co_return true; }
};

struct FixtureOptions {
    bool signedIn = true;
    PlayerType playerType = PlayerType::internal;
    AnimeDubProviderType provider = AnimeDubProviderType::kodik;
};

class PlayerFixture {
public:
    explicit PlayerFixture(FixtureOptions options = {})
    {
        testsupport::trustTestCa();
        CrashReporter::resetForTests();
        AppWakelockService::resetForTests();
        AppWakelockService::setPlatform(std::make_unique<RecordingWakelock>());
        backend = std::make_unique<testsupport::FakeBackend>();
        testsupport::pointApiAt(*backend);
        kodik = std::make_unique<testsupport::FakeKodikApi>();
        kodik->install();
        SecureStorage::setInstance(secure_.storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir_.path()));
        QCoro::waitFor(SharedPrefs::instance().init());
        if (options.signedIn) {
            User u;
            u.userId = 77;
            u.name = QStringLiteral("Тест");
            u.token = QStringLiteral("access");
            u.refreshToken = QStringLiteral("refresh");
            u.tokenCreated = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
            QCoro::waitFor(SharedPrefs::instance().setAuthUser(u));
        }
        getIt().registerSingleton<KodikApiService>(std::make_shared<KodikApiService>());

        dubs = std::make_unique<DubsProvider>(5);
        auto studio = std::make_shared<KodikStudio>();
        studio->id = 12;
        studio->kodikId = QStringLiteral("610");
        studio->studioName = QStringLiteral("Студия");
        studio->providerType = options.provider;
        dubs->currentStudio = studio;
        dubs->playerType = options.playerType;
        ui = std::make_unique<PlayerInterfaceProvider>();
    }

    ~PlayerFixture()
    {
        player.reset();
        // A closing page's save still talks to the backend and reads the store.
        testsupport::waitUntil([] { return VideoPlayerProgressCoordinator::savesInFlight() == 0; });
        ui.reset();
        dubs.reset();
        getIt().registerSingleton<KodikApiService>(nullptr);
    }

    // Adds an episode to the dub's list (the first one added becomes current).
    AnimeEpisodePtr addEpisode(qint64 id, std::optional<QString> sd, std::optional<QString> hd,
                               std::optional<QString> fhd = std::nullopt)
    {
        auto e = std::make_shared<AnimeEpisode>();
        e->id = id;
        e->number = dubs->episodes.size() + 1;
        e->sd = std::move(sd);
        e->hd = std::move(hd);
        e->fhd = std::move(fhd);
        dubs->episodes.append(e);
        if (!dubs->currentEpisode)
            dubs->currentEpisode = e;
        return e;
    }

    // Builds the page's video player state and links the interface state to it.
    VideoPlayerProvider& makePlayer()
    {
        player = std::make_unique<VideoPlayerProvider>(dubs.get(), ui.get());
        ui->setVideoPlayerProvider(player.get());
        ui->setDubsProvider(dubs.get());
        return *player;
    }

    testsupport::FakeEngine& engine() { return static_cast<testsupport::FakeEngine&>(player->engine()); }

    std::unique_ptr<testsupport::FakeBackend> backend;
    std::unique_ptr<testsupport::FakeKodikApi> kodik;
    testsupport::FakeEngineFactory engines;
    std::unique_ptr<DubsProvider> dubs;
    std::unique_ptr<PlayerInterfaceProvider> ui;
    std::unique_ptr<VideoPlayerProvider> player;

private:
    testsupport::TempDir dir_;
    testsupport::FakeSecureStore secure_;
};

// A studio of a title record as the backend lists it (12 episodes).
inline KodikStudioPtr studio(qint64 id, const QString& kodikId, const QString& name, qint64 popularity,
                             bool internal = false)
{
    auto s = std::make_shared<KodikStudio>();
    s->id = id;
    s->kodikId = kodikId;
    s->studioName = name;
    s->popularity = popularity;
    s->isInternal = internal;
    s->episodesCount = 12;
    s->providerType = KodikStudio::providerTypeOf(kodikId);
    s->isInternalAnilibria = internal && kodikId == QLatin1String(KodikStudio::kInternalAnilibria);
    return s;
}

// An "Episode" answer with `count` episodes numbered from 1 (ids 2001, 2002, …).
inline testsupport::FakeAnswer episodes(int count, qint64 studioId = 1)
{
    QString list;
    for (int n = 1; n <= count; ++n) {
        if (n > 1)
            list += QLatin1Char(',');
        list += QStringLiteral("{\"id\":%1,\"animeId\":5,\"sd\":\"v/%1.mp4\",\"hd\":null,\"fhd\":null,\"studioId\":%3,"
                               "\"name\":\"Серия %2\",\"number\":%2,\"isMovie\":false,\"isSpecial\":false,"
                               "\"preview\":null,\"status\":null}")
                    .arg(2000 + n)
                    .arg(n)
                    .arg(studioId);
    }
    return testsupport::FakeAnswer::json(QStringLiteral("{\"ip\":\"198.51.100.7\",\"episodes\":[%1]}").arg(list).toUtf8());
}

} // namespace playback_test
