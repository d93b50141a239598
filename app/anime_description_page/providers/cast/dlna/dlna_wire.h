#pragma once
// The bytes of our DLNA control point, as plain functions over bytes and texts (no sockets):
// SSDP search requests and answers, UPnP device descriptions, SOAP control bodies and answers, and
// the renderer's clock texts.
//
// Outside input is bounded and checked here: an SSDP answer over 8 KiB, or one without an http
// LOCATION on the host that sent it, is dropped; a description is refused when it carries a DTD
// (no entities of any kind are read), names no device, or points a control URL anywhere but http on
// the answering host. Nothing here throws.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <utility>

// One answer to our M-SEARCH.
struct SsdpAnswer {
    QUrl location;
    QString searchTarget; // ST
    QString usn;
    qint64 maxAgeSeconds = 0;
};

// One UPnP service of a device: its type and its control URL, resolved.
struct DlnaService {
    QString serviceType;
    QUrl controlUrl;
};

// The parts of a device description the control point uses.
struct DlnaDeviceDescription {
    QUrl location;        // where the description was read (the answer's LOCATION)
    QUrl baseUrl;         // URLBase, else LOCATION
    QString deviceType;   // as announced
    QString friendlyName;
    QList<DlnaService> services; // of the root device and its embedded devices, in document order

    // The renderer's identity: its full description location, path and query included
    // ("http://10.0.0.5:2869/upnphost/udhisapi.dll?content=uuid:…"). Several root devices behind
    // one host and port (one URLBase even) stay apart.
    QString identity() const;
    // The control URL of the first service whose type contains `serviceKind` ("AVTransport",
    // "RenderingControl"); empty when there is none.
    QUrl controlUrlOf(const QString& serviceKind) const;
};

// GetPositionInfo's two times, "00:00:00" when missing or empty.
struct DlnaPositionInfo {
    QString trackDuration = QStringLiteral("00:00:00");
    QString relTime = QStringLiteral("00:00:00");
};

class DlnaWire {
public:
    DlnaWire() = delete;

    static constexpr qsizetype kMaxDatagramBytes = 8 * 1024;
    static constexpr qint64 kDefaultMaxAgeSeconds = 1800;
    static constexpr int kSearchMxSeconds = 2;
    static constexpr const char* kAvTransport = "urn:schemas-upnp-org:service:AVTransport:1";
    static constexpr const char* kRenderingControl = "urn:schemas-upnp-org:service:RenderingControl:1";
    static constexpr const char* kMediaRenderer = "urn:schemas-upnp-org:device:MediaRenderer:1";
    static constexpr const char* kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
    static constexpr const char* kSoapEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";

    // The three search targets, in the order they are sent: every device, MediaRenderer:1 devices,
    // AVTransport:1 services.
    static QList<QString> searchTargets();
    // An M-SEARCH request for `target` addressed to `hostPort` ("239.255.255.250:1900").
    static QByteArray mSearch(const QString& hostPort, const QString& target, int mxSeconds = kSearchMxSeconds);
    // An answer to an M-SEARCH (or an alive NOTIFY) from `source`; nothing when it is not one, is
    // too large, has no http LOCATION, or its LOCATION names another host than `source`.
    static std::optional<SsdpAnswer> parseSsdpAnswer(const QByteArray& datagram, const QHostAddress& source);

    // The description found at `location`, answered by `source`. Nothing (and `error` set) for an
    // unreadable document, one with a DTD, one without a root device, or one whose base or control
    // URLs leave http on `source`.
    static std::optional<DlnaDeviceDescription> parseDescription(const QByteArray& xml, const QUrl& location,
                                                                 const QHostAddress& source,
                                                                 QString* error = nullptr);
    // The device types the cast list shows: renderers, AV transports and media servers.
    static bool isListedDeviceType(const QString& deviceType);

    // XML escaping: "&", "<", ">", "'" and the double quote, in that order.
    static QString escape(const QString& text);
    // The SetAVTransportURI body, on one line, with the DIDL-Lite metadata escaped once more.
    static QByteArray setAvTransportUriBody(const QString& url, const QString& title);
    // The body of any other action of `serviceType` with its arguments in order (values escaped).
    static QByteArray actionBody(const QString& serviceType, const QString& action,
                                 const QList<std::pair<QString, QString>>& arguments);
    // "\"<serviceType>#<action>\"": the SOAPAction header.
    static QByteArray soapAction(const QString& serviceType, const QString& action);
    // The service an action addresses: RenderingControl for SetMute, GetMute, SetVolume and
    // GetVolume, AVTransport otherwise.
    static QString serviceTypeFor(const QString& action);

    // The text of the first element named `name` (local name) of a SOAP answer; nothing when the
    // answer is unreadable, has a DTD, or has no such element.
    static std::optional<QString> responseValue(const QByteArray& body, const QString& name);
    static DlnaPositionInfo parsePositionInfo(const QByteArray& body);
    // The UPnP error of a SOAP fault: "UPnP error 701: Transition not available" (the description
    // may be absent: "UPnP error 701"); nothing when the body holds no error code.
    static std::optional<QString> upnpError(const QByteArray& body);

    // "0:01:05.500" → 65, "12:30" → 750; nothing for other shapes (NOT_IMPLEMENTED, "", "1:2:3:4").
    static std::optional<qint64> clockToSeconds(const QString& text);
    // Whole hours (unlimited), minutes and seconds, each at least two digits: "100:00:00".
    static QString formatClock(std::chrono::milliseconds position);
};
