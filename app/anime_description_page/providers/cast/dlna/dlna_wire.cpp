/*
 * Builds and parses the texts exchanged with renderers, without network access of its own. An SSDP
 * answer yields a location, parseDescription turns the XML found there into services with control
 * URLs, and both steps hold every URL they accept to the answering host through isHttpOn. For
 * control, the body builders escape values and wrap them in one SOAP envelope. On the way back,
 * responseValue is the shared lookup behind parsePositionInfo and upnpError. The clock helpers
 * convert between renderer time texts and numbers.
 */
#include "anime_description_page/providers/cast/dlna/dlna_wire.h"

#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>
#include <limits>

namespace dlna_wire_detail {

// Same host: both sides as addresses (an IPv4-mapped IPv6 source equals its IPv4 form).
bool sameHost(const QString& host, const QHostAddress& source)
{
    // Only literal addresses parse here. A host name gives a null address and is refused, with no
    // DNS lookup.
    QHostAddress a(host);
    if (a.isNull() || source.isNull())
        return false;
    return a.isEqual(source, QHostAddress::TolerantConversion);
}

bool isHttpOn(const QUrl& url, const QHostAddress& source)
{
    // The port is not compared, so a renderer may serve its description and its control URLs on
    // different ports.
    return url.isValid() && url.scheme() == QLatin1String("http") && !url.host().isEmpty()
        && sameHost(url.host(), source);
}

// Parts of "max-age=1800" in a CACHE-CONTROL value.
qint64 maxAgeOf(const QString& cacheControl)
{
    // The first positive max-age wins: "no-cache, max-age=1800" gives 1800. A zero, negative or
    // unreadable number is passed over, and the default applies if nothing else fits.
    for (const QString& part : cacheControl.split(QLatin1Char(','))) {
        const QString p = part.trimmed();
        if (p.startsWith(QLatin1String("max-age"), Qt::CaseInsensitive)) {
            const int eq = p.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            bool ok = false;
            const qint64 v = p.mid(eq + 1).trimmed().toLongLong(&ok);
            if (ok && v > 0)
                return v;
        }
    }
    return DlnaWire::kDefaultMaxAgeSeconds;
}

QString envelope(const QString& body)
{
    // The body goes in as raw XML, so its values must be escaped already. The three-argument arg
    // call replaces all markers in one pass; chained calls would take a "%2" inside an already
    // inserted URL, as in "%2F", for a marker.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>"
                          "<s:Envelope xmlns:s=\"%1\" s:encodingStyle=\"%2\"><s:Body>%3</s:Body></s:Envelope>")
        .arg(QLatin1String(DlnaWire::kSoapEnvelopeNs), QLatin1String(DlnaWire::kSoapEncodingNs), body);
}

} // namespace dlna_wire_detail

QString DlnaDeviceDescription::identity() const
{
    // Locations that differ only in fragment or user info give the same key, so DlnaDiscovery
    // stores them as one device.
    return location.adjusted(QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
}

QUrl DlnaDeviceDescription::controlUrlOf(const QString& serviceKind) const
{
    // Matches a part of the type, so "AVTransport" finds the service whatever its version suffix.
    // The first match in document order wins, and an empty URL means the device has no such
    // service.
    for (const auto& s : services)
        if (s.serviceType.contains(serviceKind, Qt::CaseInsensitive))
            return s.controlUrl;
    return QUrl();
}

QList<QString> DlnaWire::searchTargets()
{
    return {QStringLiteral("ssdp:all"), QString::fromLatin1(kMediaRenderer), QString::fromLatin1(kAvTransport)};
}

QByteArray DlnaWire::mSearch(const QString& hostPort, const QString& target, int mxSeconds)
{
    // The empty line at the end closes the header block and must stay. MX is the number of seconds
    // over which devices may spread their answers.
    return QStringLiteral("M-SEARCH * HTTP/1.1\r\nHOST: %1\r\nMAN: \"ssdp:discover\"\r\nMX: %2\r\nST: %3\r\n\r\n")
        .arg(hostPort)
        .arg(mxSeconds)
        .arg(target)
        .toUtf8();
}

std::optional<SsdpAnswer> DlnaWire::parseSsdpAnswer(const QByteArray& datagram, const QHostAddress& source)
{
    using namespace dlna_wire_detail;
    if (datagram.size() > kMaxDatagramBytes || datagram.isEmpty())
        return std::nullopt;
    // Splitting at the line feed and trimming each line accepts both CRLF and bare LF endings.
    const QList<QByteArray> lines = datagram.split('\n');
    const QByteArray first = lines.first().trimmed();
    const bool isAnswer = first.startsWith("HTTP/1.1 200") || first.startsWith("HTTP/1.0 200");
    // Announcements that devices send unasked are taken as well, and go through the same header
    // parsing and host check as answers.
    const bool isNotify = first.startsWith("NOTIFY * HTTP/1.");
    if (!isAnswer && !isNotify)
        return std::nullopt;

    SsdpAnswer answer;
    QString location;
    QString cacheControl;
    QString nts;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            break;
        // Only the first colon separates name from value, since a LOCATION value contains colons
        // of its own. Lines without a name are skipped.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // Header names are matched without regard to case. If a header is repeated, the last value
        // counts.
        const QByteArray key = line.left(colon).trimmed().toUpper();
        const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
        if (key == "LOCATION")
            location = value;
        else if (key == "ST" || key == "NT")
            answer.searchTarget = value;
        else if (key == "USN")
            answer.usn = value;
        else if (key == "CACHE-CONTROL")
            cacheControl = value;
        else if (key == "NTS")
            nts = value;
    }
    // A device saying goodbye, or a notice without NTS, is ignored here. Its entry in
    // DlnaDiscovery therefore stays until its max-age runs out.
    if (isNotify && nts != QLatin1String("ssdp:alive"))
        return std::nullopt;
    // Strict mode makes a malformed URL invalid instead of repairing it. A missing LOCATION gives
    // an empty URL, and isHttpOn refuses both.
    answer.location = QUrl(location, QUrl::StrictMode);
    if (!isHttpOn(answer.location, source))
        return std::nullopt;
    answer.maxAgeSeconds = maxAgeOf(cacheControl);
    return answer;
}

std::optional<DlnaDeviceDescription> DlnaWire::parseDescription(const QByteArray& xml, const QUrl& location,
                                                                const QHostAddress& source, QString* error)
{
    using namespace dlna_wire_detail;
    // Gives each refusal a reason for the caller's log; the error pointer may be null.
    auto fail = [error](const QString& why) -> std::optional<DlnaDeviceDescription> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QXmlStreamReader r(xml);
    QString urlBase;
    DlnaDeviceDescription d;
    // Type and name are taken at depth 1 only, so an embedded device cannot overwrite those of the
    // root. Services are collected at every depth, so a renderer whose AVTransport sits in an
    // embedded device still works.
    int deviceDepth = 0; // nesting of <device>; the root device is depth 1
    bool sawRootDevice = false;
    QList<std::pair<QString, QString>> services; // type, control URL as written
    QString serviceType;
    QString controlUrl;
    bool inService = false;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        // A DTD could declare entities that expand to far more text than was received, so the
        // document is refused as soon as one appears.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return fail(QStringLiteral("document type declarations are not accepted"));
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = r.name();
            if (name == QLatin1String("device")) {
                ++deviceDepth;
                sawRootDevice = true;
            } else if (name == QLatin1String("service")) {
                inService = true;
                // Both are cleared so that a service lacking one of them does not inherit the
                // value of the service before it.
                serviceType.clear();
                controlUrl.clear();
            } else if (name == QLatin1String("URLBase") && deviceDepth == 0) {
                // readElementText also consumes the closing tag, so the EndElement branch never
                // sees these elements. A child element inside one raises a reader error, which is
                // caught after the loop.
                urlBase = r.readElementText().trimmed();
            } else if (inService && name == QLatin1String("serviceType")) {
                serviceType = r.readElementText().trimmed();
            } else if (inService && name == QLatin1String("controlURL")) {
                controlUrl = r.readElementText().trimmed();
            } else if (deviceDepth == 1 && !inService && name == QLatin1String("deviceType")) {
                d.deviceType = r.readElementText().trimmed();
            } else if (deviceDepth == 1 && !inService && name == QLatin1String("friendlyName")) {
                d.friendlyName = r.readElementText().trimmed();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = r.name();
            if (name == QLatin1String("device"))
                --deviceDepth;
            else if (name == QLatin1String("service")) {
                inService = false;
                // A service without a type is dropped, but one without a control URL is kept and
                // makes the whole description fail below.
                if (!serviceType.isEmpty())
                    services.append({serviceType, controlUrl});
            }
        }
    }
    // The loop also ends on a parse error, so this check keeps a half-read description from being
    // used.
    if (r.hasError())
        return fail(QStringLiteral("unreadable description: ") + r.errorString());
    if (!sawRootDevice || d.deviceType.isEmpty())
        return fail(QStringLiteral("no root device"));
    if (!isHttpOn(location, source))
        return fail(QStringLiteral("description not on the answering host"));
    d.location = location;
    // Relative control URLs resolve against the description's own location unless a URLBase
    // replaces it.
    d.baseUrl = location;
    if (!urlBase.isEmpty()) {
        const QUrl base(urlBase, QUrl::StrictMode);
        if (!isHttpOn(base, source))
            return fail(QStringLiteral("URLBase not on the answering host"));
        d.baseUrl = base;
    }
    for (const auto& [type, url] : services) {
        const QUrl resolved = d.baseUrl.resolved(QUrl(url));
        // An empty URL would resolve to the base itself and pass the host check, so it is tested
        // separately. One bad control URL refuses the whole device.
        if (url.isEmpty() || !isHttpOn(resolved, source))
            return fail(QStringLiteral("control URL not on the answering host"));
        d.services.append({type, resolved});
    }
    return d;
}

bool DlnaWire::isListedDeviceType(const QString& deviceType)
{
    // Matching part of the lower-cased type accepts any version suffix and any letter case.
    const QString t = deviceType.toLower();
    return t.contains(QLatin1String("mediarenderer")) || t.contains(QLatin1String("avtransport"))
        || t.contains(QLatin1String("mediaserver"));
}

QString DlnaWire::escape(const QString& text)
{
    QString s = text;
    // The ampersand must come first; replaced later, it would escape the ampersands that the other
    // replacements insert.
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    s.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    s.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return s;
}

QByteArray DlnaWire::setAvTransportUriBody(const QString& url, const QString& title)
{
    // The metadata is itself XML carried as text, so the URL is escaped once for CurrentURI and
    // twice inside CurrentURIMetaData. The renderer undoes one level when it reads the envelope
    // and the other when it parses the metadata.
    const QString escapedUrl = escape(url);
    const QString metadata =
        QStringLiteral("<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                       "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
                       "xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\">"
                       "<item id=\"id\" parentID=\"0\" restricted=\"0\"><dc:title>%1</dc:title>"
                       "<upnp:class>object.item.videoItem</upnp:class>"
                       "<res protocolInfo=\"http-get:*:video/*:*\">%2</res></item></DIDL-Lite>")
            .arg(escape(title), escapedUrl);
    const QString body = QStringLiteral("<u:SetAVTransportURI xmlns:u=\"%1\"><InstanceID>0</InstanceID>"
                                        "<CurrentURI>%2</CurrentURI><CurrentURIMetaData>%3</CurrentURIMetaData>"
                                        "</u:SetAVTransportURI>")
                             .arg(QLatin1String(kAvTransport), escapedUrl, escape(metadata));
    return dlna_wire_detail::envelope(body).toUtf8();
}

QByteArray DlnaWire::actionBody(const QString& serviceType, const QString& action,
                                const QList<std::pair<QString, QString>>& arguments)
{
    QString args;
    // Arguments keep the order of the list. Only values are escaped, so names, the action and the
    // service type must already be fit for XML.
    for (const auto& [name, value] : arguments)
        args += QStringLiteral("<%1>%2</%1>").arg(name, escape(value));
    const QString body = QStringLiteral("<u:%1 xmlns:u=\"%2\">%3</u:%1>").arg(action, serviceType, args);
    return dlna_wire_detail::envelope(body).toUtf8();
}

QByteArray DlnaWire::soapAction(const QString& serviceType, const QString& action)
{
    // The double quotes are part of the header value, as SOAP 1.1 requires.
    return QStringLiteral("\"%1#%2\"").arg(serviceType, action).toUtf8();
}

QString DlnaWire::serviceTypeFor(const QString& action)
{
    // Any action not listed here goes to AVTransport, so a new RenderingControl action must be
    // added to this list.
    static const QStringList rendering = {QStringLiteral("SetMute"), QStringLiteral("GetMute"),
                                          QStringLiteral("SetVolume"), QStringLiteral("GetVolume")};
    return QString::fromLatin1(rendering.contains(action) ? kRenderingControl : kAvTransport);
}

std::optional<QString> DlnaWire::responseValue(const QByteArray& body, const QString& name)
{
    QXmlStreamReader r(body);
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return std::nullopt;
        // The name is compared without its namespace prefix, and the first match in document order
        // is returned. An element that is present but empty gives an empty string, not nullopt,
        // which is why callers test for both.
        if (token == QXmlStreamReader::StartElement && r.name() == name) {
            const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements);
            if (r.hasError())
                return std::nullopt;
            return text.trimmed();
        }
    }
    return std::nullopt;
}

DlnaPositionInfo DlnaWire::parsePositionInfo(const QByteArray& body)
{
    DlnaPositionInfo info;
    // A missing or empty value leaves the field at its default from DlnaPositionInfo.
    if (auto d = responseValue(body, QStringLiteral("TrackDuration")); d && !d->isEmpty())
        info.trackDuration = *d;
    if (auto t = responseValue(body, QStringLiteral("RelTime")); t && !t->isEmpty())
        info.relTime = *t;
    return info;
}

std::optional<QString> DlnaWire::upnpError(const QByteArray& body)
{
    const auto code = responseValue(body, QStringLiteral("errorCode"));
    if (!code || code->isEmpty())
        return std::nullopt;
    bool ok = false;
    const int n = code->toInt(&ok);
    // Without a numeric errorCode the body does not count as a UPnP fault, whatever description it
    // carries.
    if (!ok)
        return std::nullopt;
    const auto description = responseValue(body, QStringLiteral("errorDescription"));
    QString text = QStringLiteral("UPnP error %1").arg(n);
    // The renderer chooses this text, so its length is limited before it goes into an error
    // message.
    if (description && !description->isEmpty())
        text += QStringLiteral(": ") + description->left(200);
    return text;
}

std::optional<qint64> DlnaWire::clockToSeconds(const QString& text)
{
    // Takes one to three fields, so "45" is 45 s and "02:03" is 123 s. An empty text still yields
    // one empty part, which fails as a number below.
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.isEmpty() || parts.size() > 3)
        return std::nullopt;
    qint64 sum = 0;
    for (const QString& part : parts) {
        // The fraction is cut at the first dot or comma, so "03.500" counts as 3.
        qsizetype cut = part.size();
        const qsizetype dot = part.indexOf(QLatin1Char('.'));
        const qsizetype comma = part.indexOf(QLatin1Char(','));
        if (dot >= 0)
            cut = dot;
        if (comma >= 0 && comma < cut)
            cut = comma;
        bool ok = false;
        const qint64 v = part.left(cut).trimmed().toLongLong(&ok);
        if (!ok || v < 0)
            return std::nullopt;
        // A renderer's absurd number must not overflow the sum.
        if (sum > (std::numeric_limits<qint64>::max() - v) / 60)
            return std::nullopt;
        // Each field shifts the sum by a factor of 60: "1:02:03" runs through 1, 62 and 3723.
        // Fields above 59 are accepted, so "0:90:00" gives 5400.
        sum = sum * 60 + v;
    }
    return sum;
}

QString DlnaWire::formatClock(std::chrono::milliseconds position)
{
    // Part seconds are dropped and negative positions become 0, so 3,723,500 ms gives "01:02:03".
    // Hours are padded to two digits but not limited, so 100 hours gives "100:00:00".
    const qint64 total = std::max<qint64>(0, position.count() / 1000);
    const qint64 h = total / 3600;
    const qint64 m = (total / 60) % 60;
    const qint64 s = total % 60;
    return QStringLiteral("%1:%2:%3").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10,
                                                                                                        QLatin1Char('0'));
}
