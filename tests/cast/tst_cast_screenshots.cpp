// velmora-test: xvfb
// The cast sheets in a real window, dark and light, at 1280 × 720 and at a phone size (400 × 800):
// the device list searching, connecting, with rows and empty; the control sheet of a DLNA and of an
// AirPlay cast. With VELMORA_SCREENSHOT_DIR set the pictures are saved there as
// cast_<screen>_<theme>_<width>x<height>.png. Each shot also checks the layout: the page behind is
// the theme's background, the sheet takes 35 % of the height at the bottom, and its controls lie
// inside the window without overlapping.
#include <QDir>
#include <QImage>
#include <QtTest>

#include "anime_description_page/widgets/cast/cast_device_tile.h"
#include "anime_description_page/widgets/cast/cast_progress_indicator.h"
#include "anime_description_page/widgets/cast/cast_sheets.h"
#include "anime_description_page/widgets/cast/no_castable_devices_banner.h"
#include "components/buttons/kit_icon_button.h"
#include "navigation/global_navigator.h"
#include "sheet_fixture.h"
#include "support/event_drain.h"
#include "support/screenshot_checks.h"
#include "utils/app_theme.h"

using cast_test::SheetWorld;

using screenshots::inWindow;
using screenshots::laidOut;

class TstCastScreenshots : public QObject {
    Q_OBJECT


    static QImage shoot(SheetWorld& w, const QString& screen, const QString& suffix)
    {
        w.settled();
        QCoreApplication::processEvents();
        QImage image = w.nav->window.grab().toImage();
        screenshots::saveAndCheck(&w.nav->window, image, QStringLiteral("cast_%1_%2").arg(screen, suffix));
        return image;
    }

    // The sheet sits at the bottom and is 35 % of the window high (plus its margins).
    static bool sheetPlaced(SheetWorld& w, QString* why)
    {
        auto* route = w.topSheet();
        if (!route || !route->sheet())
            return *why = QStringLiteral("no sheet"), false;
        const QRect sheet = inWindow(route->sheet());
        const int expected = int(w.nav->window.height() * CastSheets::kHeightShare);
        if (sheet.bottom() != w.nav->window.height() - 1 || sheet.height() < expected) {
            *why = QStringLiteral("sheet at %1 high %2, window %3").arg(sheet.y()).arg(sheet.height()).arg(w.nav->window.height());
            return false;
        }
        return true;
    }

private slots:
    void cleanup()
    {
        AppTheme::defaultTheme().apply();
        testsupport::drainPostedEvents(); // sheets closed with the world resume their openers
    }

    void sheets_data()
    { screenshots::addThemeAndSizeRows(); }
    void sheets()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        ScopedManualClock clock;
        SheetWorld w(size);
        QVERIFY(QTest::qWaitForWindowExposed(&w.nav->window));
        const QColor background = MyTheme::current().backgroundColor;
        QString why;

        // Searching: the spinner.
        w.airPlay->holdDiscovery = true;
        CastSheets::openDevicesList(w.player->player.get(), w.cast.get());
        auto* list = w.inTopSheet<CastDevicesList>();
        QVERIFY(list);
        QImage image = shoot(w, QStringLiteral("devices_searching"), suffix);
        QCOMPARE(image.size() / image.devicePixelRatio(), size);
        QVERIFY2(sheetPlaced(w, &why), qPrintable(why));

        // Nothing found: the banner.
        w.airPlay->discoveryGate.complete();
        QVERIFY(testsupport::waitUntil([&] { return list->page() == CastDevicesList::Page::empty; }));
        shoot(w, QStringLiteral("devices_empty"), suffix);
        QVERIFY2(laidOut(&w.nav->window, {list->banner()}, &why), qPrintable(why));

        // Rows: AirPlay without routes, two renderers (one with a very long name).
        w.airPlay->emitDevices({std::make_shared<cast_test::ScriptedDevice>(CastProtocol::airPlay,
                                                                            QStringLiteral("AirPlay"), false)});
        w.dlna->emitDevices({cast_test::device(QStringLiteral("Гостиная")),
                             cast_test::device(QStringLiteral("Очень длинное имя телевизора в спальне на втором этаже"))});
        QVERIFY(testsupport::waitUntil([&] { return list->tiles().size() == 3; }));
        image = shoot(w, QStringLiteral("devices_rows"), suffix);
        // The sheet is drawn on the theme's background (the page behind is dimmed).
        const QRect sheetRect = inWindow(w.topSheet()->sheet());
        const qreal dpr = image.devicePixelRatio();
        QCOMPARE(image.pixelColor(int((sheetRect.left() + 30) * dpr), int((sheetRect.top() + 4) * dpr)), background);
        QList<const QWidget*> rows;
        for (auto* t : list->tiles())
            rows << t;
        QVERIFY2(laidOut(&w.nav->window, rows, &why), qPrintable(why));
        QVERIFY(list->tiles()[2]->nameSizeFor(list->tiles()[2]->width()) >= CastDeviceTile::kMinNameSize);

        // Connecting: the spinner over "Подключение...".
        Completer<void> loaded;
        w.dlna->prepare = [loaded](cast_test::ScriptedSession& s) { s.loadGate = loaded; };
        spawn(w.cast->startCasting(cast_test::device(QStringLiteral("Гостиная")), w.episode, PlayerType::internal,
                                   std::nullopt, EpisodeQuality::hd, true));
        QVERIFY(testsupport::waitUntil([&] { return list->page() == CastDevicesList::Page::connecting; }));
        shoot(w, QStringLiteral("devices_connecting"), suffix);
        loaded.complete();
        QVERIFY(testsupport::waitUntil([&] { return !w.cast->isConnecting(); }));

        // The control sheet of the DLNA cast.
        GlobalNavigator::instance().pop();
        w.settled();
        CastSheets::openControlMenu(w.player->player.get(), w.cast.get());
        auto* menu = w.inTopSheet<CastControlMenu>();
        QVERIFY(menu);
        w.dlna->sessions.last()->pushStatus(65'000, 1'440'000);
        shoot(w, QStringLiteral("control_dlna"), suffix);
        QVERIFY2(sheetPlaced(w, &why), qPrintable(why));
        QVERIFY2(laidOut(&w.nav->window, {menu->volumeUpButton(), menu->settingsButton(), menu->stopButton()}, &why),
                 qPrintable(why));
        QVERIFY2(laidOut(&w.nav->window, {menu->playPauseButton(), menu->progress()}, &why), qPrintable(why));

        // The control sheet of an AirPlay cast: no volume buttons.
        QVERIFY(testsupport::run(w.cast->stopCasting()));
        w.settled();
        QVERIFY(testsupport::run(w.cast->startCasting(cast_test::device(QStringLiteral("AirPlay"), CastProtocol::airPlay),
                                                     w.episode, PlayerType::internal, std::nullopt,
                                                     EpisodeQuality::hd, true)));
        CastSheets::openControlMenu(w.player->player.get(), w.cast.get());
        menu = w.inTopSheet<CastControlMenu>();
        QVERIFY(menu);
        shoot(w, QStringLiteral("control_airplay"), suffix);
        QVERIFY(!menu->volumeUpButton()->isVisible());
        QVERIFY2(laidOut(&w.nav->window, {menu->settingsButton(), menu->stopButton(), menu->playPauseButton()}, &why),
                 qPrintable(why));
    }
};

QTEST_MAIN(TstCastScreenshots)
#include "tst_cast_screenshots.moc"
