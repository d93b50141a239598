/*
 * Two loopback sockets share one set of member state: a UDP socket that answers searches and an
 * HTTP backend that answers description and control requests. A search reply carries a description
 * URL, the description names the control URLs, and requests to the two control paths end in
 * handleControl. That method records the request, then either hangs, plays back a queued answer,
 * or changes the transport state and builds a SOAP reply. Answers are built when a request
 * arrives, so scripting calls work at any moment between requests.
 */
#include "support/fake_dlna_renderer.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

namespace fake_dlna_renderer_detail {

// Returns the text of the first element with this local name, so a namespace prefix in the request
// does not matter. The reader decodes entities on the way, turning "&amp;" in a URI back into "&".
// A missing element gives an empty string, and so does malformed XML before it, because atEnd()
// also turns true on a parse error.
QString elementText(const QByteArray& body, const QString& name)
{
    QXmlStreamReader r(body);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == name)
            return r.readElementText();
    }
    return QString();
}

} // namespace fake_dlna_renderer_detail

namespace testsupport {

FakeDlnaRenderer::FakeDlnaRenderer(QString friendlyName, QString deviceType, QObject* parent)
    : QObject(parent), name_(std::move(friendlyName)), deviceType_(std::move(deviceType)),
      http_(std::make_unique<FakeBackend>(FakeBackend::Mode::Http))
{
    udp_ = new QUdpSocket(this);
    // Port 0 lets the system pick a free port, which ssdpPort() reads back, so several fakes can
    // run side by side.
    if (!udp_->bind(QHostAddress::LocalHost, 0))
        qFatal("fake renderer: no UDP port");
    connect(udp_, &QUdpSocket::readyRead, this, &FakeDlnaRenderer::readSearches);
    http_->setPathHandler(QStringLiteral("/description.xml"), [this](const RecordedRequest&) {
        return FakeAnswer::text(descriptionXml()).withHeader("Content-Type", "text/xml");
    });
    // One handler serves both control paths: the action is taken from the SOAPAction header, not
    // from the path it was posted to.
    auto control = [this](const RecordedRequest& r) { return handleControl(r); };
    http_->setPathHandler(QStringLiteral("/control/AVTransport"), control);
    http_->setPathHandler(QStringLiteral("/control/RenderingControl"), control);
}

FakeDlnaRenderer::~FakeDlnaRenderer() = default;

quint16 FakeDlnaRenderer::ssdpPort() const
{
    return udp_->localPort();
}

QString FakeDlnaRenderer::location() const
{
    return locationOverride_.isEmpty() ? http_->url(QStringLiteral("/description.xml")).toString() : locationOverride_;
}

QString FakeDlnaRenderer::baseUrl() const
{
    return http_->url().toString(QUrl::StripTrailingSlash);
}

// Changes only what the description advertises. The handlers stay on the two default control
// paths, so commands sent to other URLs do not reach handleControl.
void FakeDlnaRenderer::setControlUrls(const QString& avTransport, const QString& renderingControl)
{
    avTransportUrl_ = avTransport;
    renderingControlUrl_ = renderingControl;
}

void FakeDlnaRenderer::addRootDevice(const QString& pathAndQuery, const QString& friendlyName)
{
    // The number is taken before the append, so on port 5000 the first extra device becomes
    // "fake-5000-1", distinct from the main device's "fake-5000".
    ExtraDevice device{pathAndQuery, friendlyName,
                       QStringLiteral("fake-%1-%2").arg(http_->port()).arg(extraDevices_.size() + 1)};
    extraDevices_.append(device);
    // Handlers are registered by path without the query, so devices that differ only in their
    // query share one. It searches the list at request time and therefore finds devices added
    // later on the same path.
    const QString path = QUrl(pathAndQuery).path();
    http_->setPathHandler(path, [this, path](const RecordedRequest& r) {
        for (const ExtraDevice& d : extraDevices_) {
            // The whole raw target must match byte for byte, including percent-encoding and query;
            // anything else on this path gets a 404.
            if (d.pathAndQuery.toUtf8() == r.rawTarget)
                return FakeAnswer::text(descriptionXml(d.friendlyName, d.udn)).withHeader("Content-Type", "text/xml");
        }
        return FakeAnswer::withStatus(404);
    });
}

void FakeDlnaRenderer::enqueueActionAnswer(const QString& action, const FakeAnswer& answer)
{
    queued_[action].append(answer);
}

void FakeDlnaRenderer::vanish()
{
    // Listening stops first, so that a client whose connection is dropped cannot simply connect
    // again. The UDP socket is left alone and searches are still answered.
    http_->stopListening();
    http_->dropConnections();
}

QList<FakeDlnaRenderer::Action> FakeDlnaRenderer::actions(const QString& name) const
{
    QList<Action> out;
    for (const auto& a : actions_)
        if (a.name == name)
            out.append(a);
    return out;
}

void FakeDlnaRenderer::readSearches()
{
    // Reads until nothing is pending, because readyRead is not emitted once per datagram and a
    // leftover one would hold up later signals.
    while (udp_->hasPendingDatagrams()) {
        const QNetworkDatagram d = udp_->receiveDatagram();
        const QByteArray data = d.data();
        if (!data.startsWith("M-SEARCH"))
            continue;
        // Counted before the silence check, so searchCount() also grows while answers are switched
        // off.
        ++searches_;
        if (!answersSearches_)
            continue;
        QByteArray st;
        // The header name matches in any case, and the last such line wins. For "ST: ssdp:all\r",
        // mid(3) gives " ssdp:all\r" and trimmed() drops the space and the carriage return. The
        // value is echoed without being compared to the device type.
        for (const QByteArray& line : data.split('\n'))
            if (line.toUpper().startsWith("ST:"))
                st = line.mid(3).trimmed();
        udp_->writeDatagram(searchAnswer(location(), st, QStringLiteral("fake-%1").arg(http_->port())),
                            d.senderAddress(), quint16(d.senderPort()));
        // Extra devices use their own URL, so a location override affects only the main device's
        // answer.
        for (const ExtraDevice& extra : extraDevices_)
            udp_->writeDatagram(searchAnswer(http_->url(extra.pathAndQuery).toString(), st, extra.udn),
                                d.senderAddress(), quint16(d.senderPort()));
    }
}

QByteArray FakeDlnaRenderer::searchAnswer(const QString& location, const QByteArray& st, const QString& udn) const
{
    // Location, search target and UDN go in through one arg() call, which substitutes in a single
    // pass. With chained calls, a percent sequence inside a URL could be taken for a place marker.
    return QStringLiteral("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=%1\r\nEXT:\r\n"
                          "LOCATION: %2\r\nSERVER: Linux UPnP/1.0 FakeRenderer/1.0\r\n"
                          "ST: %3\r\nUSN: uuid:%4::%3\r\n\r\n")
        .arg(maxAge_)
        .arg(location, QString::fromUtf8(st), udn)
        .toUtf8();
}

QByteArray FakeDlnaRenderer::descriptionXml() const
{
    // A raw description replaces only the main device's document; extra devices call the
    // two-argument overload directly.
    if (!rawDescription_.isEmpty())
        return rawDescription_;
    return descriptionXml(name_, QStringLiteral("fake-%1").arg(http_->port()));
}

QByteArray FakeDlnaRenderer::descriptionXml(const QString& friendlyName, const QString& udn) const
{
    QString base;
    if (!urlBase_.isEmpty())
        base = QStringLiteral("<URLBase>%1</URLBase>").arg(urlBase_);
    // Escaping turns "&" in a control URL's query into "&amp;", which keeps the document
    // well-formed. Main and extra devices advertise the same control URLs, so a command sent to
    // any of them acts on the same transport state.
    return QStringLiteral("<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
                          "<specVersion><major>1</major><minor>0</minor></specVersion>%1"
                          "<device><deviceType>%2</deviceType><friendlyName>%3</friendlyName>"
                          "<UDN>uuid:%4</UDN><serviceList>"
                          "<service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
                          "<serviceId>urn:upnp-org:serviceId:AVTransport</serviceId>"
                          "<controlURL>%5</controlURL></service>"
                          "<service><serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>"
                          "<serviceId>urn:upnp-org:serviceId:RenderingControl</serviceId>"
                          "<controlURL>%6</controlURL></service>"
                          "</serviceList></device></root>")
        .arg(base, deviceType_, friendlyName.toHtmlEscaped())
        .arg(udn)
        .arg(avTransportUrl_.toHtmlEscaped(), renderingControlUrl_.toHtmlEscaped())
        .toUtf8();
}

// Arguments appear in list order, with values escaped and names written as given. Without outputs
// the response element is simply empty, as for Play.
QByteArray FakeDlnaRenderer::soapAnswer(const QString& serviceType, const QString& action,
                                        const QList<QPair<QString, QString>>& outputs)
{
    QString args;
    for (const auto& [k, v] : outputs)
        args += QStringLiteral("<%1>%2</%1>").arg(k, v.toHtmlEscaped());
    return QStringLiteral("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
                          "<u:%1Response xmlns:u=\"%2\">%3</u:%1Response></s:Body></s:Envelope>")
        .arg(action, serviceType, args)
        .toUtf8();
}

// The UPnP code goes into the body while the HTTP status stays 500, as SOAP 1.1 asks for faults:
// code 401 is not an HTTP 401.
FakeAnswer FakeDlnaRenderer::upnpFault(int code, const QString& description)
{
    const QByteArray body =
        QStringLiteral("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                       "<s:Body><s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>"
                       "<detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>%1</errorCode>"
                       "<errorDescription>%2</errorDescription></UPnPError></detail></s:Fault></s:Body>"
                       "</s:Envelope>")
            .arg(code)
            .arg(description)
            .toUtf8();
    return FakeAnswer::text(body, 500).withHeader("Content-Type", "text/xml");
}

FakeAnswer FakeDlnaRenderer::handleControl(const RecordedRequest& r)
{
    using fake_dlna_renderer_detail::elementText;
    Action a;
    a.soapAction = r.header("SOAPAction");
    // Works on a copy, so the recorded soapAction keeps its quotes.
    // "urn:schemas-upnp-org:service:AVTransport:1#Play" splits into the service before "#" and the
    // name "Play". Without a "#", indexOf gives -1 and mid(0) makes the whole text the name.
    const QByteArray unquoted = QByteArray(a.soapAction).replace('"', "");
    const qsizetype hash = unquoted.indexOf('#');
    const QString service = QString::fromUtf8(unquoted.left(hash));
    a.name = QString::fromUtf8(unquoted.mid(hash + 1));
    a.body = r.body;
    a.contentType = r.header("Content-Type");
    // Recorded before any answer is chosen, so tests also see actions that hang, fail or are
    // unknown.
    actions_.append(a);
    if (hangControl_)
        return FakeAnswer::hangForever();
    // A queued answer skips the state changes below: a scripted failure of Play leaves the state
    // as it was. The emptiness check is needed because a used-up list stays in the hash. While
    // control hangs, the queue is not consumed.
    if (auto it = queued_.find(a.name); it != queued_.end() && !it->isEmpty())
        return it->takeFirst();

    QList<QPair<QString, QString>> outputs;
    if (a.name == QLatin1String("SetAVTransportURI")) {
        currentUri_ = elementText(r.body, QStringLiteral("CurrentURI"));
        transportState_ = QStringLiteral("STOPPED");
    } else if (a.name == QLatin1String("Play")) {
        transportState_ = QStringLiteral("PLAYING");
    } else if (a.name == QLatin1String("Pause")) {
        transportState_ = QStringLiteral("PAUSED_PLAYBACK");
    } else if (a.name == QLatin1String("Stop")) {
        transportState_ = QStringLiteral("STOPPED");
    } else if (a.name == QLatin1String("Seek")) {
        // The target is stored as text and becomes RelTime, so after a seek to "0:01:05"
        // GetPositionInfo reports exactly that. No clock advances it.
        lastSeekTarget_ = elementText(r.body, QStringLiteral("Target"));
        relTime_ = lastSeekTarget_;
    } else if (a.name == QLatin1String("GetPositionInfo")) {
        outputs = {{QStringLiteral("Track"), QStringLiteral("1")},
                   {QStringLiteral("TrackDuration"), trackDuration_},
                   {QStringLiteral("RelTime"), relTime_},
                   {QStringLiteral("AbsTime"), relTime_}};
    } else if (a.name == QLatin1String("GetVolume")) {
        outputs = {{QStringLiteral("CurrentVolume"), QString::number(volume_)}};
    } else if (a.name == QLatin1String("SetVolume")) {
        // No range check is made, and text that is not a number becomes 0.
        volume_ = elementText(r.body, QStringLiteral("DesiredVolume")).toInt();
    } else {
        return upnpFault(401, QStringLiteral("Invalid Action"));
    }
    return FakeAnswer::text(soapAnswer(service, a.name, outputs)).withHeader("Content-Type", "text/xml");
}

} // namespace testsupport
