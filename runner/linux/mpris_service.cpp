/*
 * Publishes an MPRIS media player on the session bus, so that the desktop's play/pause key reaches
 * the runner. Two adaptors, children of the service object, supply the D-Bus interfaces; a
 * PlayPause call goes through the player adaptor to the service and on to the callback given at
 * construction. The registered_ flag ties this together: it is true only while both object path
 * and bus name are held, and the callback runs only then.
 */
#include "linux/mpris_service.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QStringList>

namespace runner {

namespace mpris_service_detail {

// Describes the player to the desktop. Raise and Quit do nothing, in line with CanRaise and
// CanQuit being false.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("V E L M O R A"); }
    QString desktopEntry() const { return QStringLiteral("velmora2"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }
public slots:
    void Raise() {}
    void Quit() {}
};

// Of the player's commands, only PlayPause is passed on; the others are accepted and have no
// effect. The properties are constants, so no change notification is sent for them.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
public:
    MprisPlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}
    // The application keeps its own playback state; the window channel carries only a toggle.
    QString playbackStatus() const { return QStringLiteral("Stopped"); }
    // Also serves MinimumRate and MaximumRate, which narrows the allowed speeds to exactly 1.0.
    double rate() const { return 1.0; }
    QVariantMap metadata() const { return {}; }
    double volume() const { return 1.0; }
    qlonglong position() const { return 0; }
    // This getter and the next back all the Can... properties above, so changing a return value
    // here alters several of them at once.
    bool yes() const { return true; }
    bool no() const { return false; }
public slots:
    void PlayPause() { service_->playPause(); }
    void Play() {}
    void Pause() {}
    void Stop() {}
    void Next() {}
    void Previous() {}
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}
signals:
    void Seeked(qlonglong position);

private:
    MprisService* service_;
};

} // namespace mpris_service_detail

// The process id keeps bus names apart when several instances run: process 4711 asks for
// "org.mpris.MediaPlayer2.velmora.instance4711".
MprisService::MprisService(std::function<void()> onPlayPause, QObject* parent)
    : QObject(parent), onPlayPause_(std::move(onPlayPause)),
      serviceName_(QStringLiteral("org.mpris.MediaPlayer2.velmora.instance%1")
                       .arg(QCoreApplication::applicationPid()))
{
    // No pointer is kept: the parent owns both adaptors, and ExportAdaptors finds them among its
    // children at registration.
    new mpris_service_detail::MprisRootAdaptor(this);
    new mpris_service_detail::MprisPlayerAdaptor(this);
}

MprisService::~MprisService()
{
    unregisterService();
}

// Returns true at once when already registered, so repeated calls are harmless. After a failure
// nothing stays registered, and the call can be repeated.
bool MprisService::registerService()
{
    if (registered_)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The object is exported before the name is claimed, so a client that reacts to the new name
    // finds the interfaces in place.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this,
                            QDBusConnection::ExportAdaptors))
        return false;
    if (!bus.registerService(serviceName_)) {
        // Undoes the export; otherwise the path would remain occupied and a later attempt would
        // fail at registerObject.
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    registered_ = true;
    return true;
}

// Does nothing unless registered, so the destructor can call it after an explicit call. The name
// is given up before the object, the reverse of registration, so the name never points at a
// missing object.
void MprisService::unregisterService()
{
    if (!registered_)
        return;
    registered_ = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName_);
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

// Calls that arrive while unregistered, or with an empty callback, are dropped; invoking an empty
// std::function would throw.
void MprisService::playPause()
{
    if (registered_ && onPlayPause_)
        onPlayPause_();
}

} // namespace runner

#include "mpris_service.moc"
