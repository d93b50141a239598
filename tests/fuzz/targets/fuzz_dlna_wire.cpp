// The readers of what DLNA renderers send: SSDP answers, device descriptions, SOAP answers and
// faults, and clock texts. The first byte picks the reader, the rest is the input. Whatever
// arrives: no crash, and whatever is accepted stays on the answering host over plain http.
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>

#include "anime_description_page/providers/cast/dlna/dlna_wire.h"
#include "fuzz_check.h"
#include "fuzz_qt.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QHostAddress source(QStringLiteral("10.231.0.1"));
    switch (data[0] % 4) {
    case 0: {
        const auto answer = DlnaWire::parseSsdpAnswer(input, source);
        if (answer) {
            FUZZ_CHECK(answer->location.scheme() == QLatin1String("http"));
            FUZZ_CHECK(QHostAddress(answer->location.host()).isEqual(source, QHostAddress::TolerantConversion));
            FUZZ_CHECK(answer->maxAgeSeconds > 0);
        }
        break;
    }
    case 1: {
        const QUrl location(QStringLiteral("http://10.231.0.1:49152/description.xml"));
        const auto d = DlnaWire::parseDescription(input, location, source);
        if (d) {
            for (const auto& s : d->services) {
                FUZZ_CHECK(s.controlUrl.scheme() == QLatin1String("http"));
                FUZZ_CHECK(QHostAddress(s.controlUrl.host()).isEqual(source, QHostAddress::TolerantConversion));
            }
            (void)DlnaWire::isListedDeviceType(d->deviceType);
            (void)d->identity();
        }
        break;
    }
    case 2: {
        const DlnaPositionInfo info = DlnaWire::parsePositionInfo(input);
        FUZZ_CHECK(!info.relTime.isEmpty() && !info.trackDuration.isEmpty());
        (void)DlnaWire::upnpError(input);
        (void)DlnaWire::responseValue(input, QStringLiteral("CurrentVolume"));
        break;
    }
    default: {
        const QString text = QString::fromUtf8(input);
        if (const auto seconds = DlnaWire::clockToSeconds(text)) {
            FUZZ_CHECK(*seconds >= 0);
            if (*seconds < qint64(1) << 40) {
                const QString clock = DlnaWire::formatClock(std::chrono::seconds(*seconds));
                FUZZ_CHECK(DlnaWire::clockToSeconds(clock) == seconds);
            }
        }
        // What we write stays one text node whatever the title holds.
        const QByteArray body = DlnaWire::setAvTransportUriBody(text, text);
        FUZZ_CHECK(!body.contains('\n') || text.contains(QLatin1Char('\n')));
        break;
    }
    }
    return 0;
}
