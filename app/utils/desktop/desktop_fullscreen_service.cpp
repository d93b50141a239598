/*
 * Turns the runner's events into a signal or a toggle, and keeps the player page's claim in one
 * process-wide instance. Entering and leaving are coroutines that can interleave wherever they
 * wait for the runner. They therefore look at playerSession_ and exits_ again after waiting,
 * instead of relying on what they saw before.
 */
#include "utils/desktop/desktop_fullscreen_service.h"

#include <QVariantMap>

#include "utils/async.h"
#include "utils/desktop/desktop_channel.h"

namespace desktop_fullscreen_detail {
DesktopChannel& channel()
{
    static DesktopChannel* c = new DesktopChannel(QString::fromLatin1(DesktopFullscreenService::kChannel));
    return *c;
}
} // namespace desktop_fullscreen_detail

DesktopFullscreenService& DesktopFullscreenService::instance()
{
    // Never destroyed: process-wide state that lives until exit.
    static DesktopFullscreenService* service = new DesktopFullscreenService;
    return *service;
}

void DesktopFullscreenService::ensureInitialized()
{
    desktop_fullscreen_detail::channel().ensureHandler([](const QString& method, const QVariant& args) {
        if (method == u"toggleFullscreenRequested") {
            // The handler returns its reply without waiting for the toggle, which has to ask the
            // runner a question of its own.
            spawn(requestToggle());
        } else if (method == u"fullscreenChanged") {
            const QVariant value = args.toMap().value(QStringLiteral("isFullscreen"));
            // Arguments that are no map, a missing key and a value of another type all end here
            // without a signal.
            if (value.typeId() == QMetaType::Bool)
                emit instance().fullscreenChanged(value.toBool());
        }
        // Every call gets an empty success, method names we do not handle included.
        return embedder::MethodResult::success();
    });
}

DesktopFullscreenService& DesktopFullscreenService::changes()
{
    ensureInitialized();
    return instance();
}

QCoro::Task<std::optional<bool>> DesktopFullscreenService::getIsFullscreen()
{
    const auto answer = co_await desktop_fullscreen_detail::channel().call("isFullscreen");
    if (!answer || answer->typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return answer->toBool();
}

QCoro::Task<void> DesktopFullscreenService::setFullscreen(bool enabled)
{
    QVariantMap args{{QStringLiteral("enabled"), enabled}};
    co_await desktop_fullscreen_detail::channel().call("setFullscreen", args);
}

QCoro::Task<void> DesktopFullscreenService::requestToggle()
{
    const std::optional<bool> full = co_await getIsFullscreen();
    // No answer counts as windowed, so both nothing and false request true; only a true answer
    // requests false.
    co_await setFullscreen(!full.value_or(false));
}

QCoro::Task<void> DesktopFullscreenService::enterPlayerFullscreen()
{
    auto& self = instance();
    if (!self.playerSession_) {
        // If exits_ is 4 here and the page leaves while the question is out, it is 5 on return and
        // no claim opens.
        const quint64 exitsBefore = self.exits_;
        const std::optional<bool> full = co_await getIsFullscreen();
        if (self.exits_ != exitsBefore)
            co_return; // the page gave its claim back while we asked
        // Two enters may be asking at once. The first to resume opens the claim; the second must
        // keep that record, because its own answer may already reflect the first one's request for
        // full screen.
        if (!self.playerSession_) {
            self.wasAlreadyFullscreen_ = full.value_or(false);
            self.playerSession_ = true;
            emit self.playerSessionChanged(true);
        }
    }
    if (!self.wasAlreadyFullscreen_)
        co_await setFullscreen(true);
}

QCoro::Task<void> DesktopFullscreenService::exitPlayerFullscreen()
{
    auto& self = instance();
    // Counted before the early return below: a claim still waiting for its first answer has
    // playerSession_ false, and only this count tells it not to open.
    ++self.exits_;
    co_await setCursorHidden(false);
    if (!self.playerSession_)
        co_return;
    // The decision is taken and both flags are cleared before the next wait, so a repeated exit
    // finds nothing to end and an enter that arrives meanwhile starts a claim of its own.
    const bool madeFullscreen = !self.wasAlreadyFullscreen_;
    self.playerSession_ = false;
    self.wasAlreadyFullscreen_ = false;
    if (madeFullscreen)
        co_await setFullscreen(false);
    // Told once the window has its own size back, unless a new claim began meanwhile.
    if (!self.playerSession_)
        emit self.playerSessionChanged(false);
}

QCoro::Task<void> DesktopFullscreenService::setCursorHidden(bool hidden)
{
    auto& self = instance();
    if (self.lastCursorHidden_ == hidden)
        co_return;
    // Remembered before the call goes out, so an overlapping request for the same value returns
    // early. The outcome of the call does not change it.
    self.lastCursorHidden_ = hidden;
    QVariantMap args{{QStringLiteral("hidden"), hidden}};
    co_await desktop_fullscreen_detail::channel().call("setCursorHidden", args);
}

bool DesktopFullscreenService::hasPlayerSession()
{
    return instance().playerSession_;
}

bool DesktopFullscreenService::playerSessionWasAlreadyFullscreen()
{
    return instance().playerSession_ && instance().wasAlreadyFullscreen_;
}

void DesktopFullscreenService::resetForTests()
{
    auto& self = instance();
    // Emits no signal, and exits_ keeps counting.
    self.playerSession_ = false;
    self.wasAlreadyFullscreen_ = false;
    self.lastCursorHidden_.reset();
}
