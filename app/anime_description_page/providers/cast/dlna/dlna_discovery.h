#pragma once
// The search side of our DLNA control point: SSDP M-SEARCH over UDP and the device descriptions of
// the renderers that answer.
//
// While running it sends one M-SEARCH per target (every device, MediaRenderer:1, AVTransport:1;
// MX 2) to the SSDP group every `searchPeriodMs`, reads each answering device's description once
// per location (bounded in size and time) and keeps a map of described devices keyed by their
// identity (the full description location); an entry whose max-age passes without a new answer
// is dropped. Every change of the map emits the whole map. Answers from a host other than the one
// their LOCATION names, and descriptions that point anywhere else, never enter the map (see
// DlnaWire).
//
// Constructing it opens no socket. `stop` closes the socket and ends the searches; the last map
// stays readable. Nothing here throws.
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <map>
#include <memory>

#include <QCoroTask>

#include "anime_description_page/providers/cast/dlna/dlna_wire.h"
#include "utils/async.h"
#include "utils/clock.h"

class QNetworkAccessManager;
class QUdpSocket;

using DlnaDescriptionPtr = std::shared_ptr<const DlnaDeviceDescription>;

class DlnaDiscovery : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultSearchPeriodMs = 5'000;
    static constexpr qint64 kDescriptionTimeoutMs = 5'000;
    static constexpr qint64 kMaxDescriptionBytes = 256 * 1024;
    static constexpr int kMaxDevices = 64;
    static constexpr int kMaxDescriptionsInFlight = 8;
    static constexpr int kMulticastTtl = 2;

    struct Options {
        QHostAddress group = QHostAddress(QStringLiteral("239.255.255.250"));
        quint16 port = 1900;
        // The network interface the searches leave through (empty: the system's choice).
        QString interfaceName;
        // The local address the socket binds to (any IPv4 address when null).
        QHostAddress bindAddress;
        qint64 searchPeriodMs = kDefaultSearchPeriodMs;
    };

    explicit DlnaDiscovery(Options options, QObject* parent = nullptr);
    ~DlnaDiscovery() override;

    // Opens the socket and starts searching (a running search is restarted with an empty map).
    // False when the socket could not be opened.
    bool start();
    void stop();
    bool isRunning() const { return socket_ != nullptr; }

    // The map in key order.
    QList<DlnaDescriptionPtr> devices() const;

signals:
    void devicesChanged(const QList<DlnaDescriptionPtr>& devices);

private:
    struct Entry {
        DlnaDescriptionPtr device;
        QUrl location;
        qint64 expiresAtMs = 0;
    };

    void search();
    void scheduleSearch();
    void readDatagrams();
    void onAnswer(const SsdpAnswer& answer, const QHostAddress& source);
    QCoro::Task<void> describe(SsdpAnswer answer, QHostAddress source, quint64 run);
    void expire();
    void emitMap();

    Options options_;
    QUdpSocket* socket_ = nullptr;
    QNetworkAccessManager* nam_ = nullptr;
    ClockTimerHandle searchTimer_;
    ClockTimerHandle settleTimer_;
    std::map<QString, Entry> entries_;
    QSet<QString> describing_; // locations whose description is being read
    quint64 run_ = 0;          // start() count: answers of an earlier run are dropped
    QList<DlnaDescriptionPtr> lastEmitted_;
    bool emittedOnce_ = false;
};
