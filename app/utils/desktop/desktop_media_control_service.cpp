/*
 * Keeps the held sessions in a vector whose last element is the owner, and lets syncNative()
 * compare that owner with the values last sent and send only the differences. acquire() and
 * release() start it without waiting; updatePlayback() awaits it, and only for the owner. Key
 * presses travel the other way, from the channel's handler to the owner's callback.
 */
#include "utils/desktop/desktop_media_control_service.h"

#include <QVariantMap>
#include <algorithm>

#include "utils/async.h"
#include "utils/desktop/desktop_channel.h"

namespace desktop_media_detail {

struct State {
    std::vector<std::shared_ptr<MediaControlSession>> sessions; // the last one owns the key
    // Empty until the first sync. An empty optional differs from both true and false, so that sync
    // sends "setEnabled" in either case.
    std::optional<bool> lastEnabled;
    std::optional<bool> lastPlaying;
    // Empty also stands for an owner without a title, so this field cannot tell whether anything
    // was sent. An empty lastPlaying does that for the whole playback state.
    std::optional<QString> lastTitle;
    std::optional<QString> lastSubtitle;
};

State& state()
{
    // Never destroyed: process-wide state that lives until exit.
    static State* s = new State;
    return *s;
}

DesktopChannel& channel()
{
    static DesktopChannel* c = new DesktopChannel(QString::fromLatin1(DesktopMediaControlService::kChannel));
    return *c;
}

QVariant textOrNull(const std::optional<QString>& text)
{
    // A missing text becomes an invalid QVariant, so its key stays in the map without a text.
    return text ? QVariant(*text) : QVariant();
}

} // namespace desktop_media_detail

void DesktopMediaControlService::ensureInitialized()
{
    desktop_media_detail::channel().ensureHandler([](const QString& method, const QVariant&) {
        if (method == u"playPause") {
            auto& sessions = desktop_media_detail::state().sessions;
            if (!sessions.empty()) {
                // A copy: the callback may release its own session.
                const std::function<void()> callback = sessions.back()->callback_;
                if (callback)
                    callback();
            }
        }
        // Every call gets an empty success, method names we do not handle included.
        return embedder::MethodResult::success();
    });
}

std::shared_ptr<MediaControlSession> DesktopMediaControlService::acquire(std::function<void()> callback)
{
    // The constructor is private and open to this class as a friend, which std::make_shared is
    // not.
    std::shared_ptr<MediaControlSession> session(new MediaControlSession(std::move(callback)));
    desktop_media_detail::state().sessions.push_back(session);
    spawn(syncNative());
    return session;
}

void DesktopMediaControlService::release(const std::shared_ptr<MediaControlSession>& session)
{
    if (!session || session->released_)
        return;
    session->released_ = true;
    auto& sessions = desktop_media_detail::state().sessions;
    // Found by identity at any depth. With A, B and C held, releasing B leaves C the owner and
    // nothing new to send, while releasing C hands the key to B.
    sessions.erase(std::remove(sessions.begin(), sessions.end(), session), sessions.end());
    spawn(syncNative());
}

QCoro::Task<void> DesktopMediaControlService::updatePlayback(std::shared_ptr<MediaControlSession> session,
                                                             bool playing, std::optional<QString> title,
                                                             std::optional<QString> subtitle)
{
    if (!session || session->released_)
        co_return;
    // Stored for a session lower in the stack too, so its values are ready when those above it are
    // released.
    session->playing_ = playing;
    session->title_ = std::move(title);
    session->subtitle_ = std::move(subtitle);
    const auto& sessions = desktop_media_detail::state().sessions;
    if (!sessions.empty() && sessions.back() == session)
        co_await syncNative();
}

QCoro::Task<void> DesktopMediaControlService::syncNative()
{
    using namespace desktop_media_detail;
    ensureInitialized();
    State& s = state();
    const std::shared_ptr<MediaControlSession> owner = s.sessions.empty() ? nullptr : s.sessions.back();
    const bool enabled = owner != nullptr;
    // Everything is decided and remembered before the first suspension: calls may interleave.
    const bool sendEnabled = s.lastEnabled != enabled;
    s.lastEnabled = enabled;
    bool sendState = false;
    if (!enabled) {
        // Forgotten along with the key, so the next owner's state is sent even when it equals the
        // last one.
        s.lastPlaying.reset();
        s.lastTitle.reset();
        s.lastSubtitle.reset();
    } else if (s.lastPlaying != owner->playing_ || s.lastTitle != owner->title_ || s.lastSubtitle != owner->subtitle_) {
        // For a first owner that has stored nothing yet, lastPlaying is empty and playing_ is
        // false. They differ, so the state goes out with isPlaying false and no texts, after
        // "setEnabled" true.
        s.lastPlaying = owner->playing_;
        s.lastTitle = owner->title_;
        s.lastSubtitle = owner->subtitle_;
        sendState = true;
    }
    // Filled before the first wait, so the second call sends exactly the values remembered above,
    // even if the owner or its texts change while "setEnabled" is out.
    QVariantMap stateArgs;
    if (sendState) {
        stateArgs = QVariantMap{
            {QStringLiteral("isPlaying"), owner->playing_},
            {QStringLiteral("title"), textOrNull(owner->title_)},
            {QStringLiteral("subtitle"), textOrNull(owner->subtitle_)},
        };
    }
    if (sendEnabled) {
        QVariantMap args{{QStringLiteral("enabled"), enabled}};
        co_await channel().call("setEnabled", args);
    }
    if (sendState)
        co_await channel().call("setPlaybackState", stateArgs);
}

int DesktopMediaControlService::sessionCount()
{
    return int(desktop_media_detail::state().sessions.size());
}

void DesktopMediaControlService::resetForTests()
{
    // Tells the runner nothing; the next sync behaves like the first of the process.
    desktop_media_detail::state() = desktop_media_detail::State{};
}
