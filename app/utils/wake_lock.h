#pragma once
// Keeps the screen awake while any part of the application needs it.
//
// Parts take the lock under an owner tag ("player", "downloads", "cast") and give it back with the
// same tag; the platform's screen wake lock is on exactly while at least one tag holds it. Every
// change queues one apply step behind the previous one (a chain), so the platform never receives
// two overlapping requests; each step reads the owner set when it runs, so a quick on and off may
// end in one switch or none. A failing platform switch is swallowed and retried by the next change.
//
// Platform: on Linux the session bus service org.freedesktop.ScreenSaver (Inhibit / UnInhibit); on
// Windows SetThreadExecutionState. All calls come from the UI thread.
#include <QCoroTask>
#include <QSet>
#include <QString>
#include <memory>

// The platform's screen wake lock.
class WakelockPlatform {
public:
    virtual ~WakelockPlatform() = default;
    // Switches the lock; true when the platform did it.
    virtual QCoro::Task<bool> setWakelock(bool on) = 0;

    // The implementation of this platform.
    static std::unique_ptr<WakelockPlatform> createDefault();
};

// org.freedesktop.ScreenSaver over the session bus: Inhibit on, UnInhibit with the cookie off.
class ScreenSaverWakelock final : public WakelockPlatform {
public:
    static constexpr const char* kService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

    QCoro::Task<bool> setWakelock(bool on) override;

private:
    quint32 cookie_ = 0;
    bool inhibited_ = false;
};

#ifdef Q_OS_WIN
// SetThreadExecutionState: display and system required while on.
class WindowsWakelock final : public WakelockPlatform {
public:
    QCoro::Task<bool> setWakelock(bool on) override;
};
#endif

class AppWakelockService {
public:
    AppWakelockService() = delete;

    // Adds (on) or removes (off) the owner tag. Gives the completion of the apply step this change
    // queued, or of the current tail when the owner set did not change. Never fails.
    static QCoro::Task<void> setEnabled(const QString& owner, bool on);
    static QCoro::Task<void> release(const QString& owner) { return setEnabled(owner, false); }

    static QSet<QString> owners();
    // Whether the platform lock was last switched on.
    static bool isApplied();

    // Replaces the platform implementation (created on first use otherwise). Tests.
    static void setPlatform(std::unique_ptr<WakelockPlatform> platform);
    // Forgets owners and the applied state and starts a fresh chain. Tests.
    static void resetForTests();
};
