#pragma once
// The global play/pause media key (channel "velmora/desktop_media_controls"), owned by a stack of
// sessions: the page that acquired last owns the key, and when it releases its session the one
// below takes over. The runner listens for the key exactly while some session is held ("setEnabled"),
// is told what the owner plays ("setPlaybackState"), and reports a press as "playPause", which runs
// the owner's callback.
//
// Process-wide static state that lives until exit. Nothing here throws: every channel call
// swallows its own failure. Values already sent are not sent again.
#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One claim on the media key. Made only by DesktopMediaControlService::acquire; the caller keeps it
// and hands it back to updatePlayback and release.
class MediaControlSession {
public:
    bool released() const { return released_; }
    bool playing() const { return playing_; }
    const std::optional<QString>& title() const { return title_; }
    const std::optional<QString>& subtitle() const { return subtitle_; }

private:
    friend class DesktopMediaControlService;
    explicit MediaControlSession(std::function<void()> callback) : callback_(std::move(callback)) {}

    std::function<void()> callback_; // run on a play/pause key press while this session owns the key
    bool released_ = false;
    bool playing_ = false;
    std::optional<QString> title_;
    std::optional<QString> subtitle_;
};

class DesktopMediaControlService {
public:
    static constexpr const char* kChannel = "velmora/desktop_media_controls";

    // Installs the handler of the runner's calls once.
    static void ensureInitialized();

    // A new session on top of the stack (it owns the key now); the runner is updated without
    // waiting.
    static std::shared_ptr<MediaControlSession> acquire(std::function<void()> callback);
    // Takes the session off the stack wherever it stands; a missing or released session is
    // ignored. The runner is updated without waiting.
    static void release(const std::shared_ptr<MediaControlSession>& session);
    // Stores what the session plays; when it owns the key the runner is told and the call
    // completes after that. A missing or released session is ignored.
    static QCoro::Task<void> updatePlayback(std::shared_ptr<MediaControlSession> session, bool playing,
                                            std::optional<QString> title, std::optional<QString> subtitle);

    // The number of held sessions.
    static int sessionCount();
    // Forgets the stack and the values last sent (tests).
    static void resetForTests();

private:
    // Brings the runner in line with the owner: "setEnabled" when the key's state changes,
    // "setPlaybackState" when what the owner plays changes.
    static QCoro::Task<void> syncNative();
};
