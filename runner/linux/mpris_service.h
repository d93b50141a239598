#pragma once
// The media play/pause key on Linux: an MPRIS player on the session D-Bus. The desktop's media-key
// handling calls PlayPause on it, which reaches the application as "playPause". The application
// only knows a toggle, so Play, Pause, Stop and the track methods change nothing.
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace runner {

class MprisService : public QObject {
    Q_OBJECT
public:
    explicit MprisService(std::function<void()> onPlayPause, QObject* parent = nullptr);
    ~MprisService() override;

    // Claims the bus name and exports the player; false when there is no session bus or the name
    // is taken.
    bool registerService();
    void unregisterService();
    bool isRegistered() const { return registered_; }
    // "org.mpris.MediaPlayer2.velmora.instance<pid>": one name per running process.
    QString serviceName() const { return serviceName_; }
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    void playPause();

private:
    std::function<void()> onPlayPause_;
    QString serviceName_;
    bool registered_ = false;
};

} // namespace runner
