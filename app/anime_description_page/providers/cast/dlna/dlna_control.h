#pragma once
// The HTTP side of our DLNA control point: bounded exchanges with a renderer (descriptions and
// SOAP control requests) and the SOAP request of one renderer's services.
//
// Every exchange is bounded in time and size; a renderer answers on plain http on its own host
// (checked when the device is listed). Control requests (`request`) complete with the answer text
// on HTTP 200 and otherwise throw DlnaRequestError whose text is
//   - for a SOAP fault: "UPnP error <code>: <description>" (HTTP 500 with a UPnP error);
//   - for another status: "HttpException: status <code>";
//   - for a transport failure: the classified text, "SocketException: …" for a renderer that went
//     away, "TimeoutException after 0:00:15.000000: …" for one that did not answer in 15 s.
#include <QByteArray>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <stdexcept>

#include "anime_description_page/providers/cast/dlna/dlna_wire.h"
#include "utils/my_client.h"

class DlnaRequestError : public std::runtime_error {
public:
    explicit DlnaRequestError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

class DlnaControl {
public:
    static constexpr qint64 kRequestTimeoutMs = 15'000;
    static constexpr qint64 kMaxAnswerBytes = 256 * 1024;

    // One exchange on `nam`: the answer (any status), or the transport failure; a time-out after
    // `timeoutMs` of the process Clock and an answer over `maxBytes` end it as failures. No
    // redirects are followed. Never throws.
    static QCoro::Task<HttpOutcome> exchange(QNetworkAccessManager* nam, HttpRequest request, qint64 timeoutMs,
                                             qint64 maxBytes);

    // `device` holds the control URLs. The control owns its HTTP client; callers keep the control
    // alive (shared) across their waits.
    explicit DlnaControl(DlnaDeviceDescription device);
    ~DlnaControl();
    DlnaControl(const DlnaControl&) = delete;
    DlnaControl& operator=(const DlnaControl&) = delete;

    const DlnaDeviceDescription& device() const { return device_; }

    // POSTs `body` as the action `action` of its service (see DlnaWire::serviceTypeFor).
    QCoro::Task<QByteArray> request(QString action, QByteArray body);

    QCoro::Task<void> play();  // Play, speed 1
    QCoro::Task<void> pause();
    QCoro::Task<void> stop();
    QCoro::Task<void> seek(QString target); // REL_TIME
    QCoro::Task<QByteArray> position();     // GetPositionInfo's answer
    // Seeks to RelTime plus `seconds` from a GetPositionInfo answer: never below 0, and not beyond
    // TrackDuration when the renderer knows it (> 0).
    QCoro::Task<void> seekByCurrent(QByteArray positionAnswer, qint64 seconds);
    // GetVolume (Master), plus `steps`, limited to 0..100, SetVolume.
    QCoro::Task<void> changeVolume(int steps);
    // GetVolume (Master): the current volume; throws when the answer has none.
    QCoro::Task<int> volume();

private:
    QCoro::Task<void> simple(QString action, QList<std::pair<QString, QString>> arguments);

    DlnaDeviceDescription device_;
    QPointer<QNetworkAccessManager> nam_; // owned; deleted from the event loop
};
