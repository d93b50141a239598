// The desktop keyboard over the scripted engine, driven with QTest key events: the key table
// (Esc, F, Space, arrows under each condition: repeats, releases, a focused text field, the lock,
// loading, open overlays, the web player), Esc closing overlays before leaving full screen, the
// three volume levels, a held arrow seeking once, and where the focus goes.
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "anime_description_page/widgets/player/desktop_player_keyboard_listener.h"
#include "playback/player_fixture.h"
#include "support/task_runner.h"
#include "utils/clock.h"

using playback_test::FixtureOptions;
using playback_test::PlayerFixture;
using Ms = std::chrono::milliseconds;
using Listener = DesktopPlayerKeyboardListener;

// QTest runs init and cleanup around each data row, so no widget or fixture carries over between
// rows. A test fills the members in a fixed order: the fixture, then startPlaying, then build. The
// keys then go through press, which reports whether the key was taken.
class TestDesktopPlayerKeyboard : public QObject {
    Q_OBJECT

private:
    // Goes in before the fixture and comes out last, so the player lives wholly under manual time
    // and timed behaviour moves when a test advances it.
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;
    std::unique_ptr<QWidget> window_;
    // Both raw pointers belong to window_ through Qt parenting. They dangle once window_ is reset,
    // until the next build call sets them again.
    QLineEdit* field_ = nullptr;
    Listener* listener_ = nullptr;
    // Both counters are raised by the action lambdas made in build, so a test can tell that the
    // listener ran an action and how many times.
    int escapes_ = 0;
    int toggles_ = 0;

    // Gives the fixture one episode and makes the player, which build needs later. With initialize
    // false the player exists but its controller has not started, which is the state the loading
    // and web rows want.
    void startPlaying(bool initialize = true)
    {
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        auto& p = f_->makePlayer();
        if (initialize)
            [&] { QVERIFY(testsupport::run(p.initializeController(true))); }();
    }

    // A window with a text field above the player area wrapped in the listener.
    void build(bool fullscreenLayout, bool withEscape)
    {
        // Needs startPlaying first, because the holders below take raw pointers out of the
        // fixture. The window must therefore be destroyed before the fixture is.
        window_ = std::make_unique<QWidget>();
        window_->resize(1280, 720);
        field_ = new QLineEdit(window_.get());
        field_->setGeometry(10, 10, 300, 30);
        PlayerPageHolders holders;
        holders.dubs = f_->dubs.get();
        holders.player = f_->player.get();
        holders.ui = f_->ui.get();
        // Stays an empty function when withEscape is false. Esc with nothing open then has no
        // action to run and is reported as not taken.
        Listener::Action escape;
        if (withEscape)
            escape = [this]() -> QCoro::Task<void> {
                // A QCoro task starts running as soon as it is called, so the count has already
                // risen when press returns.
                ++escapes_;
                co_return;
            };
        Listener::Action toggle = [this]() -> QCoro::Task<void> {
            ++toggles_;
            co_return;
        };
        auto* area = new QWidget;
        area->setMinimumSize(640, 360);
        // The listener covers x from 100 to 1059 and y from 100 to 639, clear of the text field,
        // so the two can hold focus separately.
        listener_ = new Listener(holders, area, fullscreenLayout, escape, toggle, window_.get());
        listener_->setGeometry(100, 100, 960, 540);
        window_->show();
        window_->activateWindow();
        // Focus checks need an active window. A failure here leaves build but not the calling
        // test, which carries on with the failure recorded.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    // Sends a key-down to the widget that has the focus (the listener when none has), the way the
    // window delivers it; true when it was taken.
    bool press(int key, bool autoRepeat = false, QWidget* target = nullptr)
    {
        // An explicit target skips the focus lookup, which lets a test hand the player a key while
        // the text field still holds the focus.
        if (!target)
            target = QApplication::focusWidget() ? QApplication::focusWidget() : listener_;
        // A line edit inserts the text of the event, not its key code, so Space and F need real
        // text to be typed into the field. Other keys carry an empty string.
        const QString text = key == Qt::Key_Space ? QStringLiteral(" ")
            : key == Qt::Key_F                    ? QStringLiteral("f")
                                                  : QString();
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
        // The send is synchronous, and Qt offers an ignored key to the parent widgets in turn. A
        // false result therefore means that neither the target nor its ancestors took it.
        QApplication::sendEvent(target, &down);
        // Read before the release goes out, so the result speaks for the key-down alone. A release
        // that changed the player would still show up in a snapshot taken afterwards.
        const bool taken = down.isAccepted();
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(target, &up);
        // Lets queued work finish, so the caller compares settled state.
        QCoreApplication::processEvents();
        return taken;
    }

    // What the player and its chrome look like, for before/after comparisons.
    QString snapshot() const
    {
        const auto& p = *f_->player;
        const auto& ui = *f_->ui;
        // No value contains a space, so splitting on spaces gives eight fields in a fixed order.
        // Whole numbers print without decimals: a volume of 1.0 reads "vol=1" and 0.5 reads
        // "vol=0.5". The expected strings in the key table depend on this form.
        return QStringLiteral("playing=%1 pos=%2 vol=%3 settings=%4 dubs=%5 cast=%6 esc=%7 full=%8")
            .arg(p.isPlaying)
            .arg(p.engine().position.value().count())
            .arg(p.engine().volume.value())
            .arg(ui.showPlayerSettings)
            .arg(ui.showDubsList)
            .arg(ui.showCastMenu)
            .arg(escapes_)
            .arg(toggles_);
    }

private slots:
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        escapes_ = toggles_ = 0;
    }
    void cleanup()
    {
        // The window goes first because its listener was built with raw pointers into the fixture.
        // The clock goes last, after the objects that ran under it.
        window_.reset();
        f_.reset();
        clock_.reset();
    }

    void keyTable_data()
    {
        // The setup column is a set of words looked up with contains, so they combine freely:
        // "locked settings" opens the panel and then locks the player.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("changed"); // the snapshot fields that change, "k=v" joined by spaces

        // Inline section (no full-screen layout, no escape action) unless the setup says "full".
        QTest::newRow("Space pauses") << "" << int(Qt::Key_Space) << true << "playing=0";
        // An auto-repeated Space is refused, so holding the key cannot flip between pause and
        // play.
        QTest::newRow("Space held (repeat)") << "repeat" << int(Qt::Key_Space) << false << "";
        // The field takes (types) the key; the player does not see it.
        QTest::newRow("Space in a text field elsewhere") << "field" << int(Qt::Key_Space) << true << "";
        QTest::newRow("F in a text field elsewhere") << "field" << int(Qt::Key_F) << true << "";
        // The key goes straight to the listener, but the focused field still keeps it from acting.
        // The listener looks at where the focus is, not just at who received the event.
        QTest::newRow("Space sent to the player while a field has focus") << "field to player" << int(Qt::Key_Space)
                                                                          << false << "";
        QTest::newRow("Space locked") << "locked" << int(Qt::Key_Space) << false << "";
        QTest::newRow("Space loading") << "loading" << int(Qt::Key_Space) << false << "";
        QTest::newRow("Space with settings open") << "settings" << int(Qt::Key_Space) << false << "";
        QTest::newRow("Right with dub list open") << "dubs" << int(Qt::Key_Right) << false << "";
        QTest::newRow("Right seeks 10 s") << "at 60 s" << int(Qt::Key_Right) << true << "pos=70000";
        QTest::newRow("Left seeks back 10 s") << "at 60 s" << int(Qt::Key_Left) << true << "pos=50000";
        QTest::newRow("Up from 0.5") << "volume 0.5" << int(Qt::Key_Up) << true << "vol=1";
        QTest::newRow("Down from 0.5") << "volume 0.5" << int(Qt::Key_Down) << true << "vol=0";
        QTest::newRow("F toggles") << "" << int(Qt::Key_F) << true << "full=1";
        // F still works under the lock and with a panel open, while Space is refused in both of
        // those states.
        QTest::newRow("F locked with settings open") << "locked settings" << int(Qt::Key_F) << true << "full=1";
        QTest::newRow("Esc closes settings") << "settings" << int(Qt::Key_Escape) << true << "settings=0";
        QTest::newRow("Esc closes the dub list") << "dubs" << int(Qt::Key_Escape) << true << "dubs=0";
        QTest::newRow("Esc closes settings before the dub list") << "settings dubs" << int(Qt::Key_Escape) << true
                                                                 << "settings=0";
        QTest::newRow("Esc inline, nothing open") << "" << int(Qt::Key_Escape) << false << "";
        // Inline layout with an escape action and the player in full screen: Esc runs the action
        // even though the listener was not built for the full-screen layout.
        QTest::newRow("Esc inline while full screen") << "fullscreen escape" << int(Qt::Key_Escape) << true
                                                      << "esc=1";
        QTest::newRow("Esc full-screen layout") << "full" << int(Qt::Key_Escape) << true << "esc=1";
        QTest::newRow("Esc full-screen layout, settings open") << "full settings" << int(Qt::Key_Escape) << true
                                                               << "settings=0";
        QTest::newRow("web: F toggles") << "web" << int(Qt::Key_F) << true << "full=1";
        QTest::newRow("web: Space ignored") << "web" << int(Qt::Key_Space) << false << "";
        QTest::newRow("web: Right ignored") << "web at 60 s" << int(Qt::Key_Right) << false << "";
        QTest::newRow("another key") << "" << int(Qt::Key_A) << false << "";
    }
    void keyTable()
    {
        QFETCH(QString, setup);
        QFETCH(int, key);
        QFETCH(bool, taken);
        QFETCH(QString, changed);

        FixtureOptions options;
        // The player type is part of the fixture options, so it has to be chosen before the
        // fixture is made.
        if (setup.contains(QLatin1String("web")))
            options.playerType = PlayerType::externalKodik;
        f_ = std::make_unique<PlayerFixture>(options);
        startPlaying(!setup.contains(QLatin1String("loading")) && !setup.contains(QLatin1String("web")));
        if (setup.contains(QLatin1String("web"))) {
            // Ready as far as the engine goes: only the player type keeps the keys out.
            f_->engine().initialized.setValue(true);
            f_->player->isMarkedInitialized = true;
        }
        // "fullscreen" also contains "full", so it is excluded here. "full settings" gives the
        // full-screen layout, while "fullscreen escape" gives the inline layout and gets its
        // escape action from the word "escape".
        const bool full = setup.contains(QLatin1String("full")) && !setup.contains(QLatin1String("fullscreen"));
        build(full, full || setup.contains(QLatin1String("escape")));
        auto& p = *f_->player;
        auto& ui = *f_->ui;
        // Gives the arrow rows room on both sides: from 60000 ms a step of 10 s lands on 70000 or
        // 50000.
        if (setup.contains(QLatin1String("at 60 s")))
            QVERIFY(testsupport::run(p.seekTo(Ms(60'000))));
        if (setup.contains(QLatin1String("volume 0.5")))
            p.setVolume(0.5);
        if (setup.contains(QLatin1String("fullscreen")))
            p.setIsFullscreen(true);
        if (setup.contains(QLatin1String("settings")))
            ui.togglePlayerSettings(true);
        if (setup.contains(QLatin1String("dubs"))) {
            ui.showDubsList = true; // beside the settings panel, as a page may leave them
        }
        // Applied after the other setup steps, so the panel is already open when the lock comes
        // on.
        if (setup.contains(QLatin1String("locked")))
            ui.isLocked = true;
        QWidget* target = nullptr;
        if (setup.contains(QLatin1String("field"))) {
            field_->setFocus();
            // Focus can arrive through the event loop, so this waits for it instead of checking
            // once.
            QTRY_VERIFY(field_->hasFocus());
            if (setup.contains(QLatin1String("to player")))
                target = listener_;
        } else {
            listener_->setFocus();
        }
        // Drains what the setup has queued, so that it is not counted as an effect of the key.
        QCoreApplication::processEvents();

        const QStringList before = snapshot().split(QLatin1Char(' '));
        const bool wasTaken = press(key, setup.contains(QLatin1String("repeat")), target);
        const QStringList after = snapshot().split(QLatin1Char(' '));
        QStringList diff;
        // Compares field by field and keeps the new values. For Up from 0.5 the field goes from
        // "vol=0.5" to "vol=1", the others match, and the joined result is "vol=1". An unexpected
        // side effect adds a field and fails the row.
        for (int i = 0; i < after.size(); ++i)
            if (after[i] != before[i])
                diff << after[i];
        QCOMPARE(wasTaken, taken);
        QCOMPARE(diff.join(QLatin1Char(' ')), changed);
        // An exact match, because in "field to player" the key never goes to the field and no
        // character is typed.
        if (setup == QLatin1String("field"))
            QCOMPARE(field_->text().size(), 1);
    }

    void escClosesOverlaysFirstThenLeaves()
    {
        // Both layouts run inside one test function, so init does not run between the rounds and
        // the loop resets its own state.
        for (const bool full : {true, false}) {
            f_ = std::make_unique<PlayerFixture>();
            startPlaying();
            build(full, full);
            // The full-screen round ends with one escape counted, which would spoil the zero check
            // of the inline round.
            escapes_ = 0;
            f_->ui->togglePlayerSettings(true);
            QVERIFY(press(Qt::Key_Escape));
            QVERIFY(!f_->ui->showPlayerSettings);
            QCOMPARE(escapes_, 0);
            // The second Esc finds nothing open. It is taken and counted in the full-screen
            // layout, and passed on in the inline one, which has no escape action.
            QCOMPARE(press(Qt::Key_Escape), full);
            QCOMPARE(escapes_, full ? 1 : 0);
            // Keeps the order of cleanup: replacing f_ at the top of the loop with the old window
            // alive would leave its listener pointing at destroyed objects.
            window_.reset();
            f_.reset();
        }
    }

    void volumeSteps()
    {
        f_ = std::make_unique<PlayerFixture>();
        startPlaying();
        build(false, false);
        // Starts at the lowest level, so three Up presses show both steps and the stop at the top.
        f_->player->setVolume(0.0);
        QList<double> seen;
        for (int i = 0; i < 3; ++i) {
            QVERIFY(press(Qt::Key_Up));
            seen << f_->player->volume();
        }
        for (int i = 0; i < 2; ++i) {
            QVERIFY(press(Qt::Key_Down));
            seen << f_->player->volume();
        }
        // Up gives 0.5, 1.0 and 1.0 again, since the top level holds, then Down gives 0.5 and 0.0.
        // Exact comparison works because these values have exact binary forms.
        QCOMPARE(seen, (QList<double>{0.5, 1.0, 1.0, 0.5, 0.0}));
    }

    void heldArrowSeeksOnceQuickPressesAddUp()
    {
        f_ = std::make_unique<PlayerFixture>();
        startPlaying();
        build(false, false);
        auto& engine = f_->engine();
        // Held: one key-down, then repeats.
        QVERIFY(press(Qt::Key_Right));
        // The repeats are refused, so the position below stays at one step of 10 s and the engine
        // has seen one seek.
        QVERIFY(!press(Qt::Key_Right, true));
        QVERIFY(!press(Qt::Key_Right, true));
        QCOMPARE(engine.position.value(), Ms(10'000));
        QCOMPARE(engine.count(QStringLiteral("seekTo")), 1);
        // Three quick presses: 30 s in all, shown as one offset.
        clock_->clock().advance(5'000);
        // After five quiet seconds the shown offset is back at zero, so the next presses start a
        // new sum instead of adding to the earlier 10.
        QCOMPARE(f_->player->seekOffsetSeconds, 0);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(press(Qt::Key_Right));
            // With 300 ms between presses the offset keeps adding up: 10, 20, 30. The position
            // goes from 10 s to 40 s.
            clock_->clock().advance(300);
        }
        QCOMPARE(engine.position.value(), Ms(40'000));
        QCOMPARE(f_->player->seekOffsetSeconds, 30);
    }

    void focusFollowsShowPointerAndUntakenTaps()
    {
        f_ = std::make_unique<PlayerFixture>();
        startPlaying();
        build(false, false);
        // Shown: the listener has the focus.
        QTRY_VERIFY(listener_->hasFocus());
        // Typing in the field does not reach the player.
        field_->setFocus();
        QTRY_VERIFY(field_->hasFocus());
        // Both characters are player keys, so a leak would raise toggles_ or pause the video.
        QTest::keyClicks(field_, QStringLiteral("f "));
        QCOMPARE(field_->text(), QStringLiteral("f "));
        QCOMPARE(toggles_, 0);
        QVERIFY(f_->player->isPlaying);
        // The pointer entering the player takes the focus back.
        QEnterEvent enter(QPointF(5, 5), QPointF(105, 105), QPointF(105, 105));
        // Sent directly, so the test does not depend on where the real pointer is, and the focus
        // can be checked straight away.
        QApplication::sendEvent(listener_, &enter);
        QVERIFY(listener_->hasFocus());
        // A press no inner control takes does too.
        field_->setFocus();
        QTRY_VERIFY(field_->hasFocus());
        // The click lands on the plain area inside the listener, which has no control of its own
        // to take it.
        QTest::mouseClick(listener_->child(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(listener_->hasFocus());
        QTest::keyClick(listener_, Qt::Key_Space);
        QVERIFY(!f_->player->isPlaying);
    }
};

// Supplies main with a QApplication. The moc include after it is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(TestDesktopPlayerKeyboard)
#include "tst_desktop_player_keyboard.moc"
