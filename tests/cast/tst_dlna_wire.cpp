// The bytes of the DLNA control point without sockets: SSDP answers (own host only, bounded),
// device descriptions (no DTD, control URLs on the answering host), the hand-built
// SetAVTransportURI body, SOAP faults, the renderer's clock texts, and device identity.
#include <QtTest>

#include "anime_description_page/providers/cast/dlna/dlna_cast_client.h"
#include "anime_description_page/providers/cast/dlna/dlna_wire.h"

namespace tst_dlna_wire_detail {

// Builds a complete SSDP answer. A null location leaves the LOCATION header out, while an empty
// but non-null one would write it without a value. Another first line turns the same headers into
// a NOTIFY, and the empty EXT header gives the rows a line to replace with NTS.
QByteArray answer(const QByteArray& location, const QByteArray& firstLine = "HTTP/1.1 200 OK")
{
    QByteArray d = firstLine + "\r\nCACHE-CONTROL: max-age=120\r\nEXT:\r\n";
    if (!location.isNull())
        d += "LOCATION: " + location + "\r\n";
    d += "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\nUSN: uuid:x::y\r\n\r\n";
    return d;
}

// Builds a renderer description with one AVTransport service and an embedded device whose type and
// name differ, so a parser that picks the wrong level is noticed. Both values go into a single
// arg() call, so a percent sign in one of them is not taken for a place marker. The prolog is put
// in front afterwards and is not substituted at all.
QByteArray description(const QString& controlAv, const QString& urlBase = {}, const QString& prolog = {})
{
    return (prolog + QStringLiteral("<root xmlns=\"urn:schemas-upnp-org:device-1-0\">%1<device>"
                                    "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>"
                                    "<friendlyName>TV</friendlyName><serviceList><service>"
                                    "<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
                                    "<controlURL>%2</controlURL></service></serviceList>"
                                    "<deviceList><device><deviceType>urn:x:device:Inner:1</deviceType>"
                                    "<friendlyName>inner</friendlyName></device></deviceList></device></root>")
                         .arg(urlBase.isEmpty() ? QString() : QStringLiteral("<URLBase>%1</URLBase>").arg(urlBase),
                              controlAv))
        .toUtf8();
}

} // namespace tst_dlna_wire_detail

// Each _data slot fills a table, and the slot of the same name runs once per row, fetching the
// columns by name; column names and types must therefore match in both. Rows for refused input
// carry a marker instead of a result: an empty string, or -1 for clock texts. The last three tests
// have no table and compare directly.
class TstDlnaWire : public QObject {
    Q_OBJECT
private slots:
    void ssdpAnswers_data();
    void ssdpAnswers();
    void descriptions_data();
    void descriptions();
    void deviceTypeFilter_data();
    void deviceTypeFilter();
    void clockTexts_data();
    void clockTexts();
    void setAvTransportUriIsWrittenByHand();
    void soapFaultsAndValues();
    void devicesAreEqualByDescriptionLocation();
};

// An accepted row needs a success status or an alive notify, plus an http LOCATION whose host is
// the sender's literal address. The max-age of a dropped row is only a filler, as the test does
// not compare it.
void TstDlnaWire::ssdpAnswers_data()
{
    using namespace tst_dlna_wire_detail;
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("location"); // empty: dropped
    QTest::addColumn<qint64>("maxAge");
    const QByteArray own = "http://10.231.0.1:49152/description.xml";
    QTest::newRow("answer from its own host") << answer(own) << "10.231.0.1" << QString::fromUtf8(own) << qint64(120);
    // A dual-stack socket reports an IPv4 sender in this mapped form, which must still match the
    // plain address in LOCATION.
    QTest::newRow("IPv4-mapped source") << answer(own) << "::ffff:10.231.0.1" << QString::fromUtf8(own) << qint64(120);
    // This row and the next differ only in the NTS value: alive is treated like a search answer,
    // byebye yields nothing.
    QTest::newRow("alive notify") << answer(own, "NOTIFY * HTTP/1.1").replace("EXT:", "NTS: ssdp:alive")
                                  << "10.231.0.1" << QString::fromUtf8(own) << qint64(120);
    QTest::newRow("byebye notify") << answer(own, "NOTIFY * HTTP/1.1").replace("EXT:", "NTS: ssdp:byebye")
                                   << "10.231.0.1" << QString() << qint64(0);
    QTest::newRow("foreign LOCATION") << answer("http://192.0.2.7:80/d.xml") << "10.231.0.1" << QString() << qint64(0);
    // A host name is dropped even if it might resolve to the sender; only a literal address can
    // match.
    QTest::newRow("LOCATION by name") << answer("http://tv.local:80/d.xml") << "10.231.0.1" << QString() << qint64(0);
    QTest::newRow("https LOCATION") << answer("https://10.231.0.1/d.xml") << "10.231.0.1" << QString() << qint64(0);
    QTest::newRow("file LOCATION") << answer("file:///etc/passwd") << "10.231.0.1" << QString() << qint64(0);
    QTest::newRow("no LOCATION") << answer(QByteArray()) << "10.231.0.1" << QString() << qint64(0);
    QTest::newRow("error status") << answer(own, "HTTP/1.1 404 Not Found") << "10.231.0.1" << QString() << qint64(0);
    QByteArray big = answer(own);
    // The padding goes in before the last two bytes, the line break that ends the headers. The
    // datagram stays well formed, and its size is the only reason to drop it.
    big.insert(big.size() - 2, "X-PAD: " + QByteArray(DlnaWire::kMaxDatagramBytes, 'a') + "\r\n");
    QTest::newRow("over 8 KiB") << big << "10.231.0.1" << QString() << qint64(0);
    // The header is present but has no max-age, so the default lifetime applies and the answer is
    // kept.
    QByteArray noAge = answer(own).replace("CACHE-CONTROL: max-age=120", "CACHE-CONTROL: no-cache");
    QTest::newRow("no max-age") << noAge << "10.231.0.1" << QString::fromUtf8(own) << DlnaWire::kDefaultMaxAgeSeconds;
    // The explicit length of 10 keeps the leading zero byte; read as a C string this would be
    // empty.
    QTest::newRow("junk") << QByteArray("\x00\xff garbage", 10) << "10.231.0.1" << QString() << qint64(0);
}

void TstDlnaWire::ssdpAnswers()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, source);
    QFETCH(QString, location);
    QFETCH(qint64, maxAge);
    const auto parsed = DlnaWire::parseSsdpAnswer(datagram, QHostAddress(source));
    // An empty location column demands that nothing is returned, and a filled one that something
    // is.
    QCOMPARE(parsed.has_value(), !location.isEmpty());
    if (parsed) {
        QCOMPARE(parsed->location.toString(), location);
        QCOMPARE(parsed->maxAgeSeconds, maxAge);
    }
}

void TstDlnaWire::descriptions_data()
{
    using namespace tst_dlna_wire_detail;
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("control"); // empty: refused
    QTest::addColumn<QString>("identity");
    // The identity is the full description location, whatever the URLBase says.
    QTest::newRow("relative control URL")
        << description(QStringLiteral("/ctl/av")) << "http://10.231.0.1:49152/ctl/av"
        << "http://10.231.0.1:49152/description.xml?content=uuid:1";
    // The port may differ from that of the description, only the host must agree. The trailing
    // slash matters when resolving: "ctl" against "/dev/" gives "/dev/ctl", whereas against "/dev"
    // it would give "/ctl".
    QTest::newRow("URLBase on the same host")
        << description(QStringLiteral("ctl"), QStringLiteral("http://10.231.0.1:8080/dev/"))
        << "http://10.231.0.1:8080/dev/ctl" << "http://10.231.0.1:49152/description.xml?content=uuid:1";
    QTest::newRow("absolute control URL off host")
        << description(QStringLiteral("http://192.0.2.9/ctl")) << QString() << QString();
    // The control URL itself is harmless here: it leaves the host only once it is resolved against
    // the URLBase.
    QTest::newRow("URLBase off host")
        << description(QStringLiteral("/ctl"), QStringLiteral("http://192.0.2.9/")) << QString() << QString();
    // Right host, wrong scheme: like LOCATION, a control URL has to be plain http.
    QTest::newRow("https control URL")
        << description(QStringLiteral("https://10.231.0.1/ctl")) << QString() << QString();
    // Everything after the prolog would be accepted, so the refusal can come only from the
    // document type declaration.
    QTest::newRow("document type declaration")
        << description(QStringLiteral("/ctl"), {},
                       QStringLiteral("<!DOCTYPE root [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"))
        << QString() << QString();
    // Well-formed XML without a device, as opposed to the next row, where the tags are never
    // closed.
    QTest::newRow("no device") << QByteArray("<root><specVersion/></root>") << QString() << QString();
    QTest::newRow("not XML") << QByteArray("<root><device>") << QString() << QString();
}

void TstDlnaWire::descriptions()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, control);
    QFETCH(QString, identity);
    QString error;
    // The location carries a query so that the identity check shows it is kept. The address is the
    // host that the resolved control URL must stay on.
    const auto d = DlnaWire::parseDescription(xml, QUrl(QStringLiteral("http://10.231.0.1:49152/description.xml?content=uuid:1")),
                                              QHostAddress(QStringLiteral("10.231.0.1")), &error);
    QCOMPARE(d.has_value(), !control.isEmpty());
    if (!d) {
        // A refusal has to come with a reason in the error text.
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(d->friendlyName, QStringLiteral("TV")); // not the embedded device's
    QCOMPARE(d->deviceType, QStringLiteral("urn:schemas-upnp-org:device:MediaRenderer:1"));
    // The service is looked up by its short name although the XML holds the full type, and the URL
    // comes back already resolved.
    QCOMPARE(d->controlUrlOf(QStringLiteral("AVTransport")).toString(), control);
    QCOMPARE(d->identity(), identity);
}

// The rows show that neither the standard prefix, the version nor the letter case matters, and
// that a media server is listed as well as a renderer.
void TstDlnaWire::deviceTypeFilter_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("listed");
    QTest::newRow("renderer") << "urn:schemas-upnp-org:device:MediaRenderer:1" << true;
    QTest::newRow("media server") << "urn:schemas-upnp-org:device:MediaServer:1" << true;
    QTest::newRow("vendor AV transport") << "urn:vendor:device:AVTransport:2" << true;
    QTest::newRow("upper case") << "URN:X:DEVICE:MEDIARENDERER:1" << true;
    QTest::newRow("gateway") << "urn:schemas-upnp-org:device:InternetGatewayDevice:1" << false;
}

void TstDlnaWire::deviceTypeFilter()
{
    QFETCH(QString, type);
    QFETCH(bool, listed);
    QCOMPARE(DlnaWire::isListedDeviceType(type), listed);
}

// One to three parts separated by colons are read from the right as seconds, minutes and hours:
// "12:30" is 12 * 60 + 30 = 750 and "1:02:03" is 3600 + 120 + 3 = 3723. A fraction after a point
// or comma is cut off, not rounded, so "0:01:05,9" stays 65.
void TstDlnaWire::clockTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("seconds"); // -1: nothing
    QTest::newRow("fraction") << "0:01:05.500" << qint64(65);
    QTest::newRow("comma fraction") << "0:01:05,9" << qint64(65);
    QTest::newRow("minutes and seconds") << "12:30" << qint64(750);
    QTest::newRow("hours") << "1:02:03" << qint64(3723);
    QTest::newRow("spaces") << " 00:00:07 " << qint64(7);
    QTest::newRow("seconds only") << "42" << qint64(42);
    QTest::newRow("NOT_IMPLEMENTED") << "NOT_IMPLEMENTED" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("four parts") << "1:2:3:4" << qint64(-1);
    QTest::newRow("negative") << "0:-1:00" << qint64(-1);
    QTest::newRow("empty part") << "1::00" << qint64(-1);
    // The hours still fit into 64 bits, but not once they are multiplied by 3600; the result must
    // be nothing instead of a wrapped number.
    QTest::newRow("overflowing") << "9223372036854775807:59:59" << qint64(-1);
}

void TstDlnaWire::clockTexts()
{
    QFETCH(QString, text);
    QFETCH(qint64, seconds);
    const auto parsed = DlnaWire::clockToSeconds(text);
    QCOMPARE(parsed.value_or(-1), seconds);
    // Only full three-part texts without a fraction make the round trip. The seconds are compared,
    // not the texts, because formatting pads: "1:02:03" comes back as "01:02:03".
    if (parsed && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char(',')) && text.count(':') == 2)
        QCOMPARE(DlnaWire::clockToSeconds(DlnaWire::formatClock(std::chrono::seconds(*parsed))), parsed);
    // Hours have at least two digits but are not limited to two, nor carried over into days.
    QCOMPARE(DlnaWire::formatClock(std::chrono::hours(100)), QStringLiteral("100:00:00"));
    // 599'999 ms is 9 min 59.999 s, and the rest is dropped: rounding up would give 00:10:00.
    QCOMPARE(DlnaWire::formatClock(std::chrono::milliseconds(599'999)), QStringLiteral("00:09:59"));
    QCOMPARE(DlnaWire::formatClock(std::chrono::seconds(3723)), QStringLiteral("01:02:03"));
}

// Compares the whole request byte for byte, so a changed attribute order, space or kind of quote
// fails the test.
void TstDlnaWire::setAvTransportUriIsWrittenByHand()
{
    // The metadata is XML carried as text inside XML, so its contents are escaped twice. The & in
    // the title becomes &amp; in the inner document and &amp;amp; in the body. The URL appears
    // both ways: escaped once in CurrentURI, twice inside the res element.
    const QByteArray body =
        DlnaWire::setAvTransportUriBody(QStringLiteral("http://cdn.example/v.m3u8?a=1&b=2"), QStringLiteral("A & B <1>"));
    const QByteArray golden =
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
        "<u:SetAVTransportURI xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"><InstanceID>0</InstanceID>"
        "<CurrentURI>http://cdn.example/v.m3u8?a=1&amp;b=2</CurrentURI>"
        "<CurrentURIMetaData>&lt;DIDL-Lite xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/&quot; "
        "xmlns:dc=&quot;http://purl.org/dc/elements/1.1/&quot; "
        "xmlns:upnp=&quot;urn:schemas-upnp-org:metadata-1-0/upnp/&quot; "
        "xmlns:dlna=&quot;urn:schemas-dlna-org:metadata-1-0/&quot;&gt;"
        "&lt;item id=&quot;id&quot; parentID=&quot;0&quot; restricted=&quot;0&quot;&gt;"
        "&lt;dc:title&gt;A &amp;amp; B &amp;lt;1&amp;gt;&lt;/dc:title&gt;"
        "&lt;upnp:class&gt;object.item.videoItem&lt;/upnp:class&gt;"
        "&lt;res protocolInfo=&quot;http-get:*:video/*:*&quot;&gt;http://cdn.example/v.m3u8?a=1&amp;amp;b=2"
        "&lt;/res&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;</CurrentURIMetaData>"
        "</u:SetAVTransportURI></s:Body></s:Envelope>";
    QCOMPARE(body, golden);
    // The & must not be replaced after the others, or the entities just written would be escaped
    // again. The apostrophe becomes the numeric &#39;.
    QCOMPARE(DlnaWire::escape(QStringLiteral("&<>'\"")), QStringLiteral("&amp;&lt;&gt;&#39;&quot;"));
}

void TstDlnaWire::soapFaultsAndValues()
{
    const QByteArray fault =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault><detail>"
        "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701</errorCode>"
        "<errorDescription>Transition not available</errorDescription></UPnPError></detail></s:Fault></s:Body>"
        "</s:Envelope>";
    QCOMPARE(DlnaWire::upnpError(fault), std::optional<QString>(QStringLiteral("UPnP error 701: Transition not available")));
    // A code that is not a number counts as no UPnP error, just like a body that is not XML.
    QCOMPARE(DlnaWire::upnpError("<a><errorCode>x</errorCode></a>"), std::nullopt);
    QCOMPARE(DlnaWire::upnpError("not xml"), std::nullopt);

    // An empty duration becomes "00:00:00", while a given time is passed on as written, without
    // padding. Even garbage yields that default, so the caller always gets a clock text that can
    // be parsed.
    const QByteArray position = "<r><TrackDuration></TrackDuration><RelTime>0:00:12</RelTime></r>";
    const DlnaPositionInfo info = DlnaWire::parsePositionInfo(position);
    QCOMPARE(info.trackDuration, QStringLiteral("00:00:00"));
    QCOMPARE(info.relTime, QStringLiteral("0:00:12"));
    QCOMPARE(DlnaWire::parsePositionInfo("garbage").relTime, QStringLiteral("00:00:00"));
    // The double quotes are part of the header value, around service type, # and action name.
    QCOMPARE(DlnaWire::soapAction(QString::fromLatin1(DlnaWire::kAvTransport), QStringLiteral("Play")),
             QByteArray("\"urn:schemas-upnp-org:service:AVTransport:1#Play\""));
    // The action name alone decides the service: volume belongs to RenderingControl, seeking to
    // AVTransport.
    QCOMPARE(DlnaWire::serviceTypeFor(QStringLiteral("GetVolume")), QString::fromLatin1(DlnaWire::kRenderingControl));
    QCOMPARE(DlnaWire::serviceTypeFor(QStringLiteral("Seek")), QString::fromLatin1(DlnaWire::kAvTransport));
}

// Devices are the same when their description location is: the name may change, the URLBase
// may be shared by several root devices behind one host and port.
void TstDlnaWire::devicesAreEqualByDescriptionLocation()
{
    // Base URL and type are the same for all devices made here, so only location and name can tell
    // them apart.
    auto make = [](const QString& location, const QString& name) {
        auto d = std::make_shared<DlnaDeviceDescription>();
        d->location = QUrl(location);
        d->baseUrl = QUrl(QStringLiteral("http://10.0.0.5:2869/"));
        d->friendlyName = name;
        d->deviceType = QString::fromLatin1(DlnaWire::kMediaRenderer);
        return DlnaCastDevice(d);
    };
    // The path is shared and the device is named only in the query, so a comparison that ignored
    // the query would merge separate devices.
    const QString base = QStringLiteral("http://10.0.0.5:2869/upnphost/udhisapi.dll?content=uuid:");
    const DlnaCastDevice a = make(base + QStringLiteral("one"), QStringLiteral("TV"));
    const DlnaCastDevice renamed = make(base + QStringLiteral("one"), QStringLiteral("TV 2"));
    QVERIFY(a == renamed);
    // Equal devices need equal hashes, or a hash container would hold the renamed one twice.
    QCOMPARE(a.hash(), renamed.hash());
    // Each location differs from the first device in another place: the query, the path, and
    // finally only the host, with the same uuid.
    for (const QString& location : {base + QStringLiteral("two"), QStringLiteral("http://10.0.0.5:2869/description.xml"),
                                    QStringLiteral("http://10.0.0.6:2869/upnphost/udhisapi.dll?content=uuid:one")}) {
        const DlnaCastDevice other = make(location, QStringLiteral("TV"));
        QVERIFY2(!(a == other), qPrintable(location));
        // Hashing in general permits collisions between unequal devices; the test asks for more
        // and expects these three to differ.
        QVERIFY(a.hash() != other.hash());
    }
}

// Creates only a core application without a GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TstDlnaWire)
#include "tst_dlna_wire.moc"
