// The engine host: what a host starts with, the order of an engine replacement, a replacement
// whose old engine fails to dispose, what a disposed host still does, a host destroyed while a
// replacement waits on a disposal, and the values an engine holds after resetData.
#include <QTest>
#include <memory>
#include <stdexcept>

#include "anime_description_page/models/episode_quality.h"
#include "anime_description_page/providers/player/engine/player_engine_factory.h"
#include "anime_description_page/providers/player/engine/player_engine_host.h"
#include "support/fake_engine.h"
#include "support/task_runner.h"

using testsupport::FakeEngine;
using testsupport::FakeEngineFactory;

namespace tst_player_engine_host_detail {
// Records bind/unbind and callback calls into one list, naming engines by build order.
struct Journal {
    // Not owned. The factory has to outlive the journal, which is why each test declares the
    // factory first, the journal second and the host last.
    FakeEngineFactory* factory = nullptr;
    QStringList lines;
    // An engine's name is its index in the factory's build order, so "e0" is the one a host starts
    // with and "e1" its first replacement. "?" marks an engine the factory did not build.
    QString name(const PlayerEngine& e) const
    {
        const auto& all = factory->engines();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].get() == &e)
                return QStringLiteral("e%1").arg(i);
        return QStringLiteral("?");
    }
    // The bind and unbind hooks capture this journal by pointer, so it must stay at its address
    // and outlive the host.
    std::unique_ptr<PlayerEngineHost> makeHost()
    {
        return std::make_unique<PlayerEngineHost>([this](PlayerEngine& e) { lines << "bind " + name(e); },
                                                  [this](PlayerEngine& e) { lines << "unbind " + name(e); });
    }
    // The co_return is what makes the lambda a coroutine. Its body never suspends and a QCoro task
    // starts at once, so the captured label and journal are read before the call returns.
    PlayerEngineHost::Callback callback(const QString& label)
    {
        return [this, label](PlayerEngine& e) -> QCoro::Task<void> {
            lines << label + " " + name(e);
            co_return;
        };
    }
};
} // namespace tst_player_engine_host_detail
using tst_player_engine_host_detail::Journal;

class TestPlayerEngineHost : public QObject {
    Q_OBJECT

private slots:
    void aHostStartsWithABoundLibmpvEngineForEveryPlayerType()
    {
        FakeEngineFactory factory;
        Journal j{&factory};
        auto host = j.makeHost();
        QCOMPARE(host->engine()->kind(), PlayerEngineKind::mediaKit);
        QCOMPARE(j.lines, QStringList{"bind e0"});
        for (auto type : {PlayerType::internal, PlayerType::internalKodik, PlayerType::externalKodik,
                          PlayerType::internalYoutube, PlayerType::localFile})
            QCOMPARE(PlayerEnginePolicy::resolve(type), PlayerEngineKind::mediaKit);
        // The factory does not hand back the kind it was asked for: texture and iosNative requests
        // also produce an engine of kind mediaKit.
        QCOMPARE(PlayerEngineFactory::create(PlayerEngineKind::texture)->kind(), PlayerEngineKind::mediaKit);
        QCOMPARE(PlayerEngineFactory::create(PlayerEngineKind::iosNative)->kind(), PlayerEngineKind::mediaKit);
    }

    void switchingToTheEngineAlreadyInUseDoesNothing()
    {
        FakeEngineFactory factory;
        Journal j{&factory};
        auto host = j.makeHost();
        // Both switchTo and recreate take the "after" callback first and the "before" callback
        // second, the reverse of the order in which they run.
        const auto switched = testsupport::run(host->switchTo(j.callback("after"), j.callback("before")));
        // Compared with a filled optional, so a task that gave no result fails here too; false
        // says that no switch was made.
        QCOMPARE(switched, std::optional<bool>(false));
        QCOMPARE(j.lines, QStringList{"bind e0"});
        QCOMPARE(factory.engines().size(), size_t(1));
    }

    void recreateRunsTheSevenStepsInOrder()
    {
        FakeEngineFactory factory;
        Journal j{&factory};
        auto host = j.makeHost();
        QVERIFY(testsupport::run(host->recreate(j.callback("after"), j.callback("before"))));
        // "before" still gets the old engine while it is bound, the old one is unbound before the
        // new one is bound, and "after" gets the new engine already bound. The disposal does not
        // appear in the journal, so it is checked in the calls of e0.
        QCOMPARE(j.lines, (QStringList{"bind e0", "before e0", "unbind e0", "bind e1", "after e1"}));
        QCOMPARE(factory.engines()[0]->calls, QStringList{"dispose"});
        QCOMPARE(host->engine().get(), factory.engines()[1].get());
    }

    void anOldEngineThatFailsToDisposeIsStillReplaced()
    {
        FakeEngineFactory factory;
        // The flag is up only while makeHost builds e0 and down again before recreate builds e1,
        // so the failing disposal belongs to the old engine.
        factory.nextDisposeThrows = true;
        Journal j{&factory};
        auto host = j.makeHost();
        factory.nextDisposeThrows = false;
        // Called without callbacks, which is allowed: the journal then shows only the unbinding
        // and binding.
        QVERIFY(testsupport::run(host->recreate()));
        QCOMPARE(j.lines, (QStringList{"bind e0", "unbind e0", "bind e1"}));
        QCOMPARE(host->engine().get(), factory.engines()[1].get());
        QVERIFY(!factory.engines()[1]->disposed);
    }

    void aFailingCallbackReachesTheCaller()
    {
        FakeEngineFactory factory;
        Journal j{&factory};
        auto host = j.makeHost();
        // The co_return after the throw is never reached, but it makes this a coroutine. The
        // exception is therefore kept in the task and surfaces where recreate awaits it, not at
        // the call.
        PlayerEngineHost::Callback failing = [](PlayerEngine&) -> QCoro::Task<void> {
            throw std::runtime_error("before failed");
            co_return;
        };
        bool caught = false;
        // Catching inside a coroutine turns the exception into a plain flag the test can check.
        // The empty first argument leaves out the "after" callback.
        auto guarded = [](PlayerEngineHost* h, PlayerEngineHost::Callback before, bool* out) -> QCoro::Task<void> {
            try {
                co_await h->recreate({}, std::move(before));
            } catch (const std::runtime_error&) {
                *out = true;
            }
        };
        QVERIFY(testsupport::run(guarded(host.get(), failing, &caught)));
        QVERIFY(caught);
        // A "before" that throws stops the replacement before anything is torn down: e0 is still
        // the host's engine and has not been disposed.
        QCOMPARE(host->engine().get(), factory.engines()[0].get());
        QVERIFY(!factory.engines()[0]->disposed);
    }

    void aDisposedHostDisposesOnceAndReplacesNothing()
    {
        FakeEngineFactory factory;
        Journal j{&factory};
        auto host = j.makeHost();
        QVERIFY(testsupport::run(host->dispose()));
        QVERIFY(host->isDisposed());
        // A second dispose completes normally but neither disposes nor unbinds again. The recreate
        // after it also completes, without running its callbacks or building an engine.
        QVERIFY(testsupport::run(host->dispose()));
        QVERIFY(testsupport::run(host->recreate(j.callback("after"), j.callback("before"))));
        QCOMPARE(testsupport::run(host->switchTo(j.callback("after"), j.callback("before"))), std::optional<bool>(false));
        QCOMPARE(j.lines, (QStringList{"bind e0", "unbind e0"}));
        QCOMPARE(factory.engines()[0]->disposeCount, 1);
        QCOMPARE(factory.engines().size(), size_t(1));
        // The reference stays in place after disposal.
        QCOMPARE(host->engine().get(), factory.engines()[0].get());
    }

    void aDisposalThatThrowsIsSwallowedAndOutlivesTheHost()
    {
        FakeEngineFactory factory;
        factory.nextDisposeThrows = true;
        Journal j{&factory};
        auto host = j.makeHost();
        // The task is kept while its host is destroyed, so the rest of it has to finish without
        // the host, and the exception from the engine's disposal must not come out of it.
        auto task = host->dispose();
        host.reset();
        QVERIFY(testsupport::run(std::move(task)));
        QCOMPARE(factory.engines()[0]->disposeCount, 1);
    }

    // The page goes while a replacement waits on the old engine's disposal (a slow open being
    // unwound): when the disposal ends, no engine is made or bound for the gone host.
    void aHostGoneDuringAReplacementIsLeftAlone()
    {
        FakeEngineFactory factory;
        Journal j{&factory};
        auto host = j.makeHost();
        Completer<void> gate;
        // The engine's copy and the local gate share one state, so completing the local one below
        // lets the disposal of e0 go on.
        factory.engines()[0]->disposeGate = gate;
        auto done = std::make_shared<bool>(false);
        // The task and the flag are passed as parameters because those live in the coroutine's
        // frame, while captures would die with this temporary lambda. The flag is shared, so it
        // stays valid even if a failed check leaves the test early.
        spawn([](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await std::move(t);
            *d = true;
        }(host->recreate(j.callback("after"), j.callback("before")), done));
        // The host may go only once the disposal of e0 has begun; resetting it sooner would not
        // catch the replacement while it waits.
        QVERIFY(testsupport::waitUntil([&] { return factory.engines()[0]->disposeCount == 1; }));
        host.reset();
        gate.complete();
        QVERIFY(testsupport::waitUntil([&] { return *done; }));
        // The steps before the disposal have run, but there is no "bind e1" and no "after", and
        // the factory has still built just one engine.
        QCOMPARE(j.lines, (QStringList{"bind e0", "before e0", "unbind e0"}));
        QCOMPARE(factory.engines().size(), size_t(1));
    }

    void resetDataPutsTheNotifiersBack()
    {
        FakeEngine engine;
        // The engine is first moved away from its resting values, since a reset of an untouched
        // engine would pass these checks without doing anything.
        QVERIFY(testsupport::run(engine.initialize(true, std::chrono::milliseconds(5000), "http://cdn.example/a.m3u8", {})));
        engine.bufferedFraction.setValue(0.5);
        QVERIFY(testsupport::run(engine.setVolume(0.3)));
        QVERIFY(engine.initialized.value());
        QVERIFY(testsupport::run(engine.resetData()));
        QCOMPARE(engine.initialized.value(), false);
        QCOMPARE(engine.playing.value(), false);
        QCOMPARE(engine.position.value(), std::chrono::milliseconds(0));
        // An unknown duration is an empty optional, not zero, and the volume goes back to full
        // from 0.3 rather than to silence.
        QVERIFY(!engine.duration.value().has_value());
        QCOMPARE(engine.bufferedFraction.value(), 0.0);
        QCOMPARE(engine.volume.value(), 1.0);
    }

    void withoutAnEngineCreatorTheFactoryRefuses()
    {
        // No FakeEngineFactory is declared here, so the creators used by the earlier tests must
        // have gone together with their factories.
        QVERIFY(!PlayerEngineFactory::hasCreator());
        // A missing creator is reported by an exception, so create does not return a null engine
        // for callers to check.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, PlayerEngineFactory::create(PlayerEngineKind::mediaKit));
    }
};

QTEST_GUILESS_MAIN(TestPlayerEngineHost)
#include "tst_player_engine_host.moc"
