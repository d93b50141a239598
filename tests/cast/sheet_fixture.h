/*
 * Builds the objects a cast sheet needs in one constructor and takes them down in a fixed order.
 * The cast state owns both scripted clients, while the fixture keeps raw pointers to them so that
 * a test can steer them. Both states are attached to a hidden page widget, so code that is handed
 * the page can find them. Tests then look at the top route of the navigator and search its sheet
 * by widget type.
 */
#pragma once
// The cast sheets' world: a window with the root navigator (NavWindow), one title page's holders
// (PlayerFixture) with an episode, and a cast state over a scripted AirPlay client and a scripted
// DLNA client, placed with the video player state under a page widget.
#include <QtTest>
#include <memory>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/widgets/cast/cast_control_menu.h"
#include "anime_description_page/widgets/cast/cast_devices_list.h"
#include "navigation/nav_route.h"
#include "playback/player_fixture.h"
#include "provider_container.h"
#include "scripted_cast.h"
#include "support/fake_backend.h"
#include "support/nav_window.h"
#include "support/task_runner.h"

namespace cast_test {

class SheetWorld {
public:
    explicit SheetWorld(QSize size = QSize(900, 700))
    {
        resetProvidersForTests();
        player = std::make_unique<playback_test::PlayerFixture>();
        player->backend->setHandler(QStringLiteral("Episode"), [](const testsupport::RecordedRequest&) {
            return testsupport::FakeAnswer::json(QByteArray("{}"));
        });
        episode = player->addEpisode(31, QStringLiteral("https://cdn.example/31-sd.mp4"),
                                     QStringLiteral("https://cdn.example/31-hd.mp4"),
                                     QStringLiteral("https://cdn.example/31-fhd.mp4"));
        episode->name = QStringLiteral("Серия 1");
        player->makePlayer();
        CastProvider::ClientList clients;
        auto air = std::make_unique<ScriptedClient>(CastProtocol::airPlay);
        auto dl = std::make_unique<ScriptedClient>(CastProtocol::dlna);
        // Taken before the move into the list. Moving a unique_ptr does not move the client
        // itself, so the pointer holds until the cast state is destroyed.
        airPlay = air.get();
        dlna = dl.get();
        clients.push_back(std::move(air));
        clients.push_back(std::move(dl));
        cast = std::make_unique<CastProvider>(player->player.get(), std::move(clients));
        nav = std::make_unique<testsupport::NavWindow>();
        nav->window.resize(size);
        nav->nav->setGeometry(0, 0, size.width(), size.height());
        // The window is the parent and deletes the page, so the fixture keeps only a plain
        // pointer.
        page = new QWidget(&nav->window);
        page->hide();
        VideoPlayerProviderScope::attach(page, player->player.get());
        CastProviderScope::attach(page, cast.get());
    }
    ~SheetWorld()
    {
        // Open requests end while the backend still exists. The window then goes before the states
        // its widgets use, and the cast state before the player state it points to.
        testsupport::waitForExchangesToEnd();
        nav.reset();
        cast.reset();
        player.reset();
    }

    BottomSheetRoute* topSheet() const { return qobject_cast<BottomSheetRoute*>(nav->nav->topRoute()); }
    template <typename T>
    T* inTopSheet() const
    {
        auto* sheet = topSheet();
        // Null when no bottom sheet is on top, when it has no content yet, or when nothing in it
        // has type T.
        return sheet && sheet->sheet() ? sheet->sheet()->findChild<T*>() : nullptr;
    }
    bool settled() const
    {
        return testsupport::waitUntil([&] { return !nav->nav->isAnimating(); });
    }

    std::unique_ptr<playback_test::PlayerFixture> player;
    std::unique_ptr<CastProvider> cast;
    std::unique_ptr<testsupport::NavWindow> nav;
    ScriptedClient* airPlay = nullptr;
    ScriptedClient* dlna = nullptr;
    AnimeEpisodePtr episode;
    QWidget* page = nullptr;
};

} // namespace cast_test
