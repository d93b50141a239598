#pragma once
// The media play/pause key (channel "velmora/desktop_media_controls"): the runner sends
// "playPause"; whoever plays (the player) listens to playPauseRequested.
#include <QCoroTask>
#include <QObject>

class DesktopMediaControlService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "velmora/desktop_media_controls";

    static DesktopMediaControlService& instance();
    // Installs the channel handler once per process.
    static void ensureInitialized();
    // Asks the runner to listen for the media key (or to stop).
    static QCoro::Task<void> setEnabled(bool enabled);

signals:
    void playPauseRequested();
};
