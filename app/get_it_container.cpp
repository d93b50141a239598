/*
 * Fills the service locator with the services the application shares. Most are built on the spot;
 * the notification service comes from a coroutine and the download provider from a factory
 * function.
 */
#include "get_it_container.h"

#include <memory>

#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "anime_description_page/providers/player/kodik_api_service.h"
#include "anime_list_page/services/search_history.h"
#include "components/snack_bars.h"
#include "downloads/providers/download_provider.h"
#include "navigation/global_navigator.h"
#include "utils/ad_service.h"
#include "utils/get_it.h"
#include "utils/notification_service.h"
#include "utils/shared_prefs.h"

QCoro::Task<void> GetItContainer::setup()
{
    auto& locator = getIt();
    // Player engines are libmpv engines; libmpv itself loads when the first one opens a media.
    MediaKitVideoPlayerEngine::installFactoryCreator();
    locator.registerSingletonAsync<NotificationService>(
        []() -> QCoro::Task<std::shared_ptr<NotificationService>> {
            auto service = std::make_shared<NotificationService>();
            // The service is returned only after init() has finished, so the locator never
            // receives a half-initialised one.
            co_await service->init();
            co_return service;
        });
    locator.registerSingleton<KodikApiService>(std::make_shared<KodikApiService>());
    // AdService gets its way of showing messages as a callback, with the navigator looked up at
    // each message.
    locator.registerSingleton<AdService>(std::make_shared<AdService>(
        [](const QString& text) { GlobalNavigator::instance().showSnackBar(SnackBars::success(text)); }));
    locator.registerSingleton<SearchHistory>(std::make_shared<SearchHistory>(SharedPrefs::instance()));
    locator.registerFactory<DownloadProvider>([] { return std::make_shared<DummyDownloadProvider>(); });
    // Nothing is awaited here, but this statement makes the function a coroutine and so produces
    // the task it returns.
    co_return;
}
