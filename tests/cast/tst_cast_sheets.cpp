// The cast sheets over the real cast state (scripted clients): the device list's spinner, banner
// and rows, a search from the banner, rows that ignore taps, a tap that casts and opens the
// control sheet, the visible-list count across two lists, and the control sheet's volume buttons,
// times, progress drag, quality menu, stop button, back key and closing when the cast ends.
#include <QtTest>

#include "anime_description_page/widgets/cast/cast_device_tile.h"
#include "anime_description_page/widgets/cast/cast_progress_indicator.h"
#include "anime_description_page/widgets/cast/cast_sheets.h"
#include "anime_description_page/widgets/cast/no_castable_devices_banner.h"
#include "components/buttons/kit_icon_button.h"
#include "components/dialogs/confirmation_dialog.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "navigation/global_navigator.h"
#include "sheet_fixture.h"
#include "support/event_drain.h"

using cast_test::SheetWorld;

// Drives the sheets with real mouse, key and touch events and checks both what they show and which
// calls reach the scripted clients. init() gives a test its own manual clock and world, and
// cleanup() takes them down again. Device-list tests feed devices in through the clients'
// emitDevices; control-sheet tests go through controlSheetFor, which casts first and then opens
// the sheet, and lastSession gives them the session to push statuses into, end or read the call
// log of. What arrives through coroutines or the event loop is awaited with waitUntil or
// settled(), while direct checks show that the change must happen at once.
class TstCastSheets : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedManualClock> clock_;
    // Members are destroyed in reverse order of declaration, so the world goes before the clock
    // here too, as in cleanup().
    std::unique_ptr<SheetWorld> w_;

    // Starts a DLNA (or AirPlay) cast and opens the control sheet.
    CastControlMenu* controlSheetFor(const QString& id, CastProtocol protocol = CastProtocol::dlna)
    {
        // A cast that does not start gives null, and callers test the result with QVERIFY. The
        // macro itself leaves with a bare return, so it does not fit in a function that returns a
        // pointer.
        if (!testsupport::run(w_->cast->startCasting(cast_test::device(id, protocol), w_->episode, PlayerType::internal,
                                                     std::nullopt, EpisodeQuality::hd, true)))
            return nullptr;
        CastSheets::openControlMenu(w_->player->player.get(), w_->cast.get());
        w_->settled();
        return w_->inTopSheet<CastControlMenu>();
    }
    // The newest session of the client, or null before its first cast. The shared pointer lets a
    // test go on reading the call log after the cast has ended.
    std::shared_ptr<cast_test::ScriptedSession> lastSession(CastProtocol protocol = CastProtocol::dlna)
    {
        // Any protocol other than DLNA is looked up in the AirPlay client.
        auto* client = protocol == CastProtocol::dlna ? w_->dlna : w_->airPlay;
        return client->sessions.isEmpty() ? nullptr : client->sessions.last();
    }

private slots:
    // The clock is in place before the world is built, and time then moves when a test advances
    // it.
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        w_ = std::make_unique<SheetWorld>();
    }
    // QtTest runs this after a failed check too, so a world does not leak into the next test.
    // Draining comes last because destroying the world is what posts the events.
    void cleanup()
    {
        w_.reset();
        clock_.reset();
        testsupport::drainPostedEvents(); // sheets closed with the world resume their openers
    }

    void anEmptySearchShowsTheBannerWhoseTapSearchesAgain()
    {
        // Holding the search keeps it pending until the test completes discoveryGate, so the
        // discovering page stays up long enough to be checked.
        w_->airPlay->holdDiscovery = true;
        CastSheets::openDevicesList(w_->player->player.get(), w_->cast.get());
        QVERIFY(w_->settled());
        auto* list = w_->inTopSheet<CastDevicesList>();
        QVERIFY(list);
        QCOMPARE(list->page(), CastDevicesList::Page::discovering);
        QVERIFY(w_->topSheet()->isDismissible());
        w_->airPlay->discoveryGate.complete();
        QVERIFY(testsupport::waitUntil([&] { return list->page() == CastDevicesList::Page::empty; }));

        // The old gate is already completed and would not hold a second search, so a fresh one has
        // to be there before the click starts it.
        w_->airPlay->discoveryGate = Completer<void>();
        QTest::mouseClick(list->banner(), Qt::LeftButton);
        QCOMPARE(list->page(), CastDevicesList::Page::discovering);
        // One start comes from opening the sheet, the other from the tap. The page is checked
        // without waiting: the click must switch it back to searching immediately.
        QCOMPARE(w_->airPlay->starts, 2);
        w_->airPlay->discoveryGate.complete();
        QVERIFY(testsupport::waitUntil([&] { return list->page() == CastDevicesList::Page::empty; }));
    }

    void rowsCastOnTapUnlessUnavailable()
    {
        CastSheets::openDevicesList(w_->player->player.get(), w_->cast.get());
        QVERIFY(w_->settled());
        auto* list = w_->inTopSheet<CastDevicesList>();
        QVERIFY(list);
        // The last argument makes this a device without routes: it gets a row, but a tap on it
        // must not cast.
        w_->airPlay->emitDevices({std::make_shared<cast_test::ScriptedDevice>(CastProtocol::airPlay,
                                                                              QStringLiteral("AirPlay"), false)});
        w_->dlna->emitDevices({cast_test::device(QStringLiteral("Гостиная"))});
        QVERIFY(testsupport::waitUntil([&] { return list->page() == CastDevicesList::Page::devices; }));
        // The taps below rely on the order of the rows: AirPlay at 0, the DLNA renderer at 1.
        QCOMPARE(list->tiles().size(), 2);
        // Same list again: the rows stay.
        auto* firstTile = list->tiles().first();
        w_->dlna->emitDevices({cast_test::device(QStringLiteral("Гостиная"))});
        // Tile pointers are compared, because a rebuilt row would show the same name but be
        // another widget.
        QCOMPARE(list->tiles().first(), firstTile);

        QTest::mouseClick(list->tiles()[0], Qt::LeftButton); // AirPlay without routes
        QVERIFY(w_->airPlay->sessions.isEmpty());
        QCOMPARE(w_->inTopSheet<CastDevicesList>(), list);

        QTest::mouseClick(list->tiles()[1], Qt::LeftButton);
        // The control sheet and the playing state are awaited separately, as the sheet may be up
        // before the load has finished.
        QVERIFY(testsupport::waitUntil([&] { return w_->inTopSheet<CastControlMenu>() != nullptr; }));
        QVERIFY(testsupport::waitUntil([&] { return w_->cast->isPlaying(); }));
        // The load must be the very first call the session receives.
        QCOMPARE(lastSession()->calls.first(), QStringLiteral("load https://cdn.example/31-hd.mp4 Серия 1 start=-1"));
        QVERIFY(!w_->topSheet()->isDismissible());
    }

    // A touch pull on the rows, down past their top, searches again.
    void pullingTheRowsDownSearchesAgain()
    {
        CastSheets::openDevicesList(w_->player->player.get(), w_->cast.get());
        QVERIFY(w_->settled());
        auto* list = w_->inTopSheet<CastDevicesList>();
        QVERIFY(list);
        w_->dlna->emitDevices({cast_test::device(QStringLiteral("Гостиная"))});
        QVERIFY(testsupport::waitUntil([&] { return list->page() == CastDevicesList::Page::devices; }));
        // The drag below starts on the rows, so they must be shown and laid out before their
        // position is used.
        QVERIFY(list->tiles().first()->isVisible());
        QVERIFY(list->tiles().first()->height() > 0);
        const int before = w_->airPlay->starts;
        QWidget* window = list->window();
        // The unique_ptr deletes the touch device at the end of the test, also when a check fails
        // early.
        const std::unique_ptr<QPointingDevice> touchDevice(QTest::createTouchDevice());
        QPointingDevice* touch = touchDevice.get();
        // Starts 10 pixels below the top of the rows, in window coordinates because the touch
        // events are sent to the window.
        const QPoint start = list->rowsView()->mapTo(window, QPoint(list->rowsView()->width() / 2, 10));
        // The sequence object sends its event when it is destroyed at the end of the statement, so
        // press, moves and release arrive one by one.
        QTest::touchEvent(window, touch).press(0, start, window);
        // Twelve moves of 15 pixels, 16 ms apart, make a pull of 180 pixels in 192 ms; the release
        // is at that same point. Advancing the clock between moves makes it a drag over time and
        // not one jump.
        for (int step = 1; step <= 12; ++step) {
            (*clock_)->advance(16);
            QTest::touchEvent(window, touch).move(0, start + QPoint(0, 15 * step), window);
        }
        QTest::touchEvent(window, touch).release(0, start + QPoint(0, 180), window);
        QVERIFY(testsupport::waitUntil([&] { return w_->airPlay->starts > before; }));
        (*clock_)->advance(3000);
    }

    // The count works like a reference count: it goes 1, 2, 1, 0, and the AirPlay client is told
    // false when it reaches 0, not when the first of the two lists closes.
    void twoListsKeepRouteDetectionUntilBothClose()
    {
        // The page owns this list as its parent, which covers an early return; otherwise the test
        // deletes it by hand to remove the last list.
        auto* panelList = new CastDevicesList(w_->page); // the side panel's list
        QCOMPARE(w_->cast->visibleListCount(), 1);
        CastSheets::openDevicesList(w_->player->player.get(), w_->cast.get());
        QVERIFY(w_->settled());
        QCOMPARE(w_->cast->visibleListCount(), 2);
        GlobalNavigator::instance().pop();
        // Closing the sheet takes event loop turns, so the count is awaited. The delete further
        // down must lower it at once.
        QVERIFY(testsupport::waitUntil([&] { return w_->cast->visibleListCount() == 1; }));
        QCOMPARE(w_->airPlay->visibility.last(), true);
        delete panelList;
        QCOMPARE(w_->cast->visibleListCount(), 0);
        QCOMPARE(w_->airPlay->visibility.last(), false);
    }

    void theControlSheetFollowsTheCast()
    {
        auto* menu = controlSheetFor(QStringLiteral("Гостиная"));
        QVERIFY(menu);
        QCOMPARE(menu->headerText(), QStringLiteral("Гостиная"));
        QVERIFY(menu->showsVolume());
        // No status has come yet, so the length is unknown: the text reads 00:00 and the bar stays
        // at 0.
        QCOMPARE(menu->durationText(), QStringLiteral("00:00"));
        QCOMPARE(menu->progress()->fraction(), 0.0);
        QVERIFY(testsupport::waitUntil([&] { return menu->showsPauseSymbol(); }));

        auto session = lastSession();
        // Position and duration in milliseconds: 65 000 is 65 s, shown as 01:05, and 1 440 000 is
        // 1440 s, shown as 24:00.
        session->pushStatus(65'000, 1'440'000);
        QCOMPARE(menu->positionText(), QStringLiteral("01:05"));
        QCOMPARE(menu->durationText(), QStringLiteral("24:00"));

        // Dragging past either end of the bar seeks to the end or the start.
        auto* bar = menu->progress();
        const int y = int(bar->barRect().center().y());
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, y));
        QTest::mouseMove(bar, QPoint(bar->width() + 50, y));
        // The pointer is 50 pixels past the right edge, yet the fraction is held at 1.0. The
        // optional has a value while a drag is going on.
        QCOMPARE(*bar->dragFraction(), 1.0);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() + 50, y));
        // A fraction of 1.0 of 1 440 000 ms gives the logged target.
        QVERIFY(testsupport::waitUntil([&] { return session->calls.contains(QStringLiteral("seekTo 1440000")); }));
        // The click is handed to the bar with x = -20, left of its edge, which is held at fraction
        // 0.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(-20, y));
        QVERIFY(testsupport::waitUntil([&] { return session->calls.contains(QStringLiteral("seekTo 0")); }));
        QVERIFY(!bar->dragFraction());

        // The back key does nothing; the stop button stops and closes.
        QTest::keyClick(menu, Qt::Key_Escape);
        QVERIFY(w_->inTopSheet<CastControlMenu>());
        QTest::mouseClick(menu->stopButton(), Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return !w_->cast->device(); }));
        QVERIFY(session->calls.contains(QStringLiteral("stop")));
        QVERIFY(w_->settled());
        // The cast drops its device first and the sheet closes after that, hence settled() before
        // this check.
        QVERIFY(!w_->topSheet());
    }

    void anAirPlayCastHasNoVolumeButtons()
    {
        auto* menu = controlSheetFor(QStringLiteral("AirPlay"), CastProtocol::airPlay);
        QVERIFY(menu);
        QVERIFY(!menu->showsVolume());
        // isVisibleTo asks whether the button is hidden within the menu, so the answer does not
        // depend on the window being shown.
        QVERIFY(!menu->volumeUpButton()->isVisibleTo(menu));
    }

    void theQualityMenuListsTheEpisodesLinks()
    {
        auto* menu = controlSheetFor(QStringLiteral("Гостиная"));
        QVERIFY(menu);
        // The entries run from the highest quality down. The cast was started in hd, so 720p is
        // the current one.
        const auto entries = CastControlMenu::qualityEntries(*w_->cast);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].label, QStringLiteral("1080p"));
        QCOMPARE(entries[1].label, QStringLiteral("720p"));
        QVERIFY(entries[1].current && !entries[0].current);
        QCOMPARE(entries[2].label, QStringLiteral("480p"));

        // Without these links 720p and 480p remain, and index 0 becomes the current quality. The
        // entries are built from the episode on each call, so the change shows without reopening
        // the sheet.
        w_->episode->kodikLinks = {};
        w_->episode->fhd.reset();
        QCOMPARE(CastControlMenu::qualityEntries(*w_->cast).size(), 2);

        auto session = lastSession();
        // Counts the load calls in the session's log; controlSheetFor has already caused one.
        const auto loads = [&] { return session->calls.filter(QStringLiteral("load ")).size(); };
        menu->chooseQuality(CastControlMenu::qualityEntries(*w_->cast)[0]); // the current one: nothing
        QCOMPARE(loads(), 1);
        QWidget* popup = menu->openQualityMenu();
        QVERIFY(popup);
        QCOMPARE(popup->findChildren<QWidget*>().size(), 2);
        // The last row is 480p. Its load must appear in the same session's log, so a quality
        // change reloads there and does not open a new session.
        QTest::mouseClick(popup->findChildren<QWidget*>().last(), Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return loads() == 2; }));
        QCOMPARE(w_->cast->quality(), EpisodeQuality::sd);
        // A quality change keeps the sheet open.
        QVERIFY(w_->inTopSheet<CastControlMenu>());
    }

    void theSheetClosesWhenTheCastEndsUnlessADialogIsOnTop()
    {
        QVERIFY(controlSheetFor(QStringLiteral("Гостиная")));
        lastSession()->endByItself();
        QVERIFY(testsupport::waitUntil([&] { return !w_->cast->device(); }));
        QVERIFY(w_->settled());
        QVERIFY(!w_->topSheet());

        QVERIFY(controlSheetFor(QStringLiteral("Гостиная")));
        // The route is remembered before the dialog covers it, to look it up in the navigator
        // afterwards.
        auto* sheetRoute = w_->topSheet();
        // Spawned and not awaited, so the test can go on while the dialog is open.
        spawn(GlobalNavigator::instance().openDialog(
            new ConfirmationDialog(QStringLiteral("?"), [] {}, QStringLiteral("Диалог"), QStringLiteral("OK"))));
        QVERIFY(w_->settled());
        lastSession()->endByItself();
        QVERIFY(testsupport::waitUntil([&] { return !w_->cast->device(); }));
        QVERIFY(w_->nav->nav->routes().contains(sheetRoute));
    }
};

// QTEST_MAIN creates the QApplication that widgets need.
QTEST_MAIN(TstCastSheets)
#include "tst_cast_sheets.moc"
