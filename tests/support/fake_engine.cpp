/*
 * Each engine call first appends a line to the call log and then acts on the inherited notifiers,
 * so a test can check both what was asked and what listeners see. Opening also takes one step from
 * the front of a script queue, which decides whether it succeeds, throws or waits. The factory
 * installs a creator that hands out these engines and keeps them in a shared list for inspection.
 */
#include "support/fake_engine.h"

#include <QWidget>
#include <algorithm>
#include <stdexcept>

#include "anime_description_page/providers/player/engine/player_engine_factory.h"

namespace testsupport {

FakeEngine::FakeEngine(PlayerEngineKind kind) : kind_(kind)
{
    animeEnhancementDebugInfo.setValue(AnimeEnhancementDebugInfo::unsupported(QStringLiteral("fake")));
}

void FakeEngine::scriptFailure(const QString& message)
{
    OpenStep step;
    step.kind = OpenStep::Kind::fail;
    step.error = message;
    script_.push_back(std::move(step));
}

Completer<std::optional<QString>> FakeEngine::scriptHold()
{
    // The copy is taken before the step is moved into the queue. Completing it resumes the
    // initialize call that took this step.
    OpenStep step;
    step.kind = OpenStep::Kind::hold;
    Completer<std::optional<QString>> release = step.release;
    script_.push_back(std::move(step));
    return release;
}

// Matches by prefix, so "setAnimeEnhancement" also counts the "setAnimeEnhancementPreset" lines; a
// trailing space keeps them apart.
int FakeEngine::count(const QString& prefix) const
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const QString& c) { return c.startsWith(prefix); }));
}

QCoro::Task<void> FakeEngine::initialize(bool autoPlay, Duration startPosition, QString source, PlayerEngineOpenOptions options)
{
    calls << QStringLiteral("initialize autoplay=%1 start=%2 source=%3 local=%4 proxy=%5")
                 .arg(int(autoPlay))
                 .arg(startPosition.count())
                 .arg(source)
                 .arg(int(options.isLocalFile))
                 .arg(int(options.hlsProxyPolicy.enabled));
    lastSource = source;
    lastOptions = options;
    // A default step means open, which covers an empty script. The step leaves the queue before
    // any waiting, so another initialize during a hold takes the next one.
    OpenStep step;
    if (!script_.empty()) {
        step = std::move(script_.front());
        script_.pop_front();
    }
    if (step.kind == OpenStep::Kind::fail)
        throw std::runtime_error(step.error.toStdString());
    if (step.kind == OpenStep::Kind::hold) {
        // Any text fails the open, even an empty one; only nullopt goes on. A failed open leaves
        // the notifiers below untouched.
        const std::optional<QString> error = co_await step.release.future();
        if (error)
            throw std::runtime_error(error->toStdString());
    }
    // Duration and position are set before initialized and playing, so listeners of those two
    // already find them filled in. A start of -500 is logged as -500 but opens at 0.
    duration.setValue(mediaDuration);
    position.setValue(std::max(Duration{0}, startPosition));
    initialized.setValue(true);
    playing.setValue(autoPlay);
}

QCoro::Task<void> FakeEngine::play()
{
    calls << QStringLiteral("play");
    playing.setValue(true);
    co_return;
}

QCoro::Task<void> FakeEngine::pause()
{
    calls << QStringLiteral("pause");
    // Throws after logging and before the notifier changes, so a failed pause leaves playing as it
    // was.
    if (pauseThrows)
        throw std::runtime_error("pause failed");
    playing.setValue(false);
    co_return;
}

QCoro::Task<void> FakeEngine::seekTo(Duration target)
{
    calls << QStringLiteral("seekTo %1").arg(target.count());
    // Negative targets become 0, but there is no cap at the media duration. The log keeps the
    // requested value.
    position.setValue(std::max(Duration{0}, target));
    co_return;
}

QCoro::Task<void> FakeEngine::scrubTo(Duration target)
{
    calls << QStringLiteral("scrubTo %1").arg(target.count());
    position.setValue(std::max(Duration{0}, target));
    co_return;
}

QCoro::Task<void> FakeEngine::setRate(double r)
{
    calls << QStringLiteral("setRate %1").arg(r);
    rate = r;
    co_return;
}

QCoro::Task<void> FakeEngine::setVolume(double v)
{
    calls << QStringLiteral("setVolume %1").arg(v);
    // A request for 1.5 is logged as 1.5 and published as 1.0.
    volume.setValue(std::clamp(v, 0.0, 1.0));
    co_return;
}

QCoro::Task<void> FakeEngine::setResize(ResizeMode mode)
{
    calls << QStringLiteral("setResize %1").arg(int(mode));
    co_return;
}

QWidget* FakeEngine::buildView(QWidget* parent)
{
    calls << QStringLiteral("buildView");
    return new QWidget(parent);
}

QCoro::Task<void> FakeEngine::exitPip()
{
    calls << QStringLiteral("exitPip");
    nativePipActive.setValue(false);
    co_return;
}

QCoro::Task<void> FakeEngine::setAnimeEnhancement(bool enabled)
{
    calls << QStringLiteral("setAnimeEnhancement %1").arg(int(enabled));
    co_return;
}

QCoro::Task<void> FakeEngine::setAnimeEnhancementPreset(QString presetId)
{
    calls << QStringLiteral("setAnimeEnhancementPreset %1").arg(presetId);
    co_return;
}

QCoro::Task<void> FakeEngine::resetData()
{
    calls << QStringLiteral("resetData");
    resetNotifiers();
    co_return;
}

QCoro::Task<void> FakeEngine::dispose()
{
    calls << QStringLiteral("dispose");
    ++disposeCount;
    // Set before the gate, so an engine still waiting there already counts as disposed.
    disposed = true;
    if (disposeGate) {
        // The local copy stays valid across the wait even if the test resets disposeGate
        // meanwhile.
        const Completer<void> gate = *disposeGate;
        co_await gate.future();
    }
    // Read after the gate, so a test can still choose the failure while dispose is waiting.
    if (disposeThrows)
        throw std::runtime_error("dispose failed");
}

FakeEngineFactory::FakeEngineFactory() : engines_(std::make_shared<std::vector<std::shared_ptr<FakeEngine>>>())
{
    auto engines = engines_;
    PlayerEngineFactory::setCreator([engines, this](PlayerEngineKind kind) -> std::shared_ptr<PlayerEngine> {
        auto engine = std::make_shared<FakeEngine>(kind);
        // Read at each creation, so changing the flag affects later engines only. This is why the
        // creator needs the factory object itself.
        engine->disposeThrows = nextDisposeThrows;
        // Shared ownership keeps an engine open to inspection after the player has let go of it.
        engines->push_back(engine);
        return engine;
    });
}

FakeEngineFactory::~FakeEngineFactory()
{
    // The creator holds a pointer to this object and must not outlive it.
    PlayerEngineFactory::setCreator({});
}

} // namespace testsupport
