#pragma once
// A UPnP media renderer on loopback for the DLNA tests: a real UDP responder for SSDP searches and a
// real plain-HTTP server (FakeBackend, Mode::Http) for the device description and the SOAP control
// requests of AVTransport and RenderingControl.
//
//   testsupport::FakeDlnaRenderer tv("Гостиная");
//   DlnaDiscovery::Options o; o.group = QHostAddress::LocalHost; o.port = tv.ssdpPort();
//   DlnaCastClient client(o);             // searches reach the fake, answers come back
//   ... tv.setRelTime("0:01:05"); tv.actions() ...
//
// The renderer keeps a small transport state (URI, metadata, playing/paused/stopped, RelTime,
// TrackDuration, volume) so sessions see their commands take effect. Hostile variants are
// scripted: a foreign LOCATION, control URLs on another host, a raw description, failing or
// hanging actions, and an HTTP side that goes away.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "support/fake_backend.h"

class QUdpSocket;

namespace testsupport {

class FakeDlnaRenderer : public QObject {
    Q_OBJECT
public:
    struct Action {
        QString name;      // from the SOAPAction header, e.g. "Play"
        QByteArray soapAction;
        QByteArray body;
        QByteArray contentType;
    };

    explicit FakeDlnaRenderer(QString friendlyName,
                              QString deviceType = QStringLiteral("urn:schemas-upnp-org:device:MediaRenderer:1"),
                              QObject* parent = nullptr);
    ~FakeDlnaRenderer() override;

    quint16 ssdpPort() const;
    FakeBackend& http() { return *http_; }
    // "http://127.0.0.1:<port>/description.xml" (or the scripted one).
    QString location() const;
    QString baseUrl() const;

    // ---- scripting ----
    void setAnswersSearches(bool on) { answersSearches_ = on; }
    void setLocationOverride(const QString& location) { locationOverride_ = location; }
    void setMaxAge(int seconds) { maxAge_ = seconds; }
    // Control URLs written into the description (relative paths by default).
    void setControlUrls(const QString& avTransport, const QString& renderingControl);
    void setUrlBase(const QString& urlBase) { urlBase_ = urlBase; }
    // The description document as given, instead of the built one.
    void setRawDescription(const QByteArray& xml) { rawDescription_ = xml; }
    // A further root device behind the same HTTP host and port (as Windows shows several on port
    // 2869): described at `pathAndQuery` (e.g. "/upnphost/udhisapi.dll?content=uuid:two"), named
    // `friendlyName`, announced after the main device in every search answer round.
    void addRootDevice(const QString& pathAndQuery, const QString& friendlyName);
    // The next request of `action` gets `answer` instead of the normal handling.
    void enqueueActionAnswer(const QString& action, const FakeAnswer& answer);
    void setRelTime(const QString& t) { relTime_ = t; }
    void setTrackDuration(const QString& t) { trackDuration_ = t; }
    void setVolume(int v) { volume_ = v; }
    // Every answer of the control paths hangs from now on (a slow renderer).
    void setHangControl(bool on) { hangControl_ = on; }
    // The HTTP side stops listening and drops its connections (the renderer vanished).
    void vanish();

    // ---- records ----
    QList<Action> actions() const { return actions_; }
    QList<Action> actions(const QString& name) const;
    int searchCount() const { return searches_; }
    QString transportState() const { return transportState_; }
    QString currentUri() const { return currentUri_; }
    QString lastSeekTarget() const { return lastSeekTarget_; }
    int volume() const { return volume_; }

    QByteArray descriptionXml() const;
    QByteArray descriptionXml(const QString& friendlyName, const QString& udn) const;
    // A SOAP 1.1 answer envelope of `action` with the given output arguments.
    static QByteArray soapAnswer(const QString& serviceType, const QString& action,
                                 const QList<QPair<QString, QString>>& outputs = {});
    // A 500 answer carrying the UPnP error `code` with `description`.
    static FakeAnswer upnpFault(int code, const QString& description);

private:
    void readSearches();
    QByteArray searchAnswer(const QString& location, const QByteArray& st, const QString& udn) const;
    FakeAnswer handleControl(const RecordedRequest& r);

    QString name_;
    QString deviceType_;
    std::unique_ptr<FakeBackend> http_;
    QUdpSocket* udp_ = nullptr;
    bool answersSearches_ = true;
    QString locationOverride_;
    int maxAge_ = 1800;
    QString avTransportUrl_ = QStringLiteral("/control/AVTransport");
    QString renderingControlUrl_ = QStringLiteral("/control/RenderingControl");
    QString urlBase_;
    QByteArray rawDescription_;
    QHash<QString, QList<FakeAnswer>> queued_;
    bool hangControl_ = false;
    QString relTime_ = QStringLiteral("0:00:00");
    QString trackDuration_ = QStringLiteral("0:00:00");
    int volume_ = 50;
    QString transportState_ = QStringLiteral("NO_MEDIA_PRESENT");
    QString currentUri_;
    QString lastSeekTarget_;
    QList<Action> actions_;
    struct ExtraDevice {
        QString pathAndQuery;
        QString friendlyName;
        QString udn;
    };
    QList<ExtraDevice> extraDevices_;
    int searches_ = 0;
};

} // namespace testsupport
