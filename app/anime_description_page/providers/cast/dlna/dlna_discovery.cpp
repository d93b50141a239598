/*
 * Keeps a live map of described renderers, fed by a repeating UDP search. Each search tick drops
 * expired entries, sends the datagrams and arms the next tick. A datagram that parses goes to
 * onAnswer, which either extends a known entry or launches describe to fetch the XML over HTTP,
 * and describe alone adds entries. Additions and expiries end in emitMap, while start empties the
 * map silently. The socket pointer and the run counter tell a resumed describe whether the search
 * it belongs to still exists.
 */
#include "anime_description_page/providers/cast/dlna/dlna_discovery.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include "anime_description_page/providers/cast/dlna/dlna_control.h"
#include "utils/my_client.h"

DlnaDiscovery::DlnaDiscovery(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

DlnaDiscovery::~DlnaDiscovery()
{
    stop();
}

bool DlnaDiscovery::start()
{
    stop();
    ++run_;
    entries_.clear();
    describing_.clear();
    auto* socket = new QUdpSocket(this);
    const QHostAddress bindTo = options_.bindAddress.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : options_.bindAddress;
    if (!socket->bind(bindTo, 0)) {
        qDebug().noquote() << "DLNA search socket failed:" << socket->errorString();
        // Nothing has been stored in socket_ yet, so isRunning stays false and no timer is armed.
        delete socket;
        return false;
    }
    if (options_.group.isMulticast()) {
        socket->setSocketOption(QAbstractSocket::MulticastTtlOption, kMulticastTtl);
        if (!options_.interfaceName.isEmpty()) {
            const QNetworkInterface iface = QNetworkInterface::interfaceFromName(options_.interfaceName);
            if (iface.isValid())
                socket->setMulticastInterface(iface);
        }
    }
    socket_ = socket;
    // Created once and kept across restarts, because exchanges of an earlier run may still be
    // using it.
    if (!nam_)
        nam_ = AppHttpOverrides::createHttpClient(this);
    connect(socket_, &QUdpSocket::readyRead, this, &DlnaDiscovery::readDatagrams);
    search();
    // A restarted search with nobody answering still tells the list that the old devices are gone.
    const quint64 run = run_;
    // Fires one second after the answer window closes, 3000 ms with an MX of 2. A first run
    // without devices emits an empty list here.
    settleTimer_ = Clock::instance().schedule((DlnaWire::kSearchMxSeconds + 1) * 1000, this, [this, run] {
        if (run == run_ && isRunning())
            emitMap();
    });
    return true;
}

void DlnaDiscovery::stop()
{
    if (searchTimer_)
        searchTimer_->cancel();
    if (settleTimer_)
        settleTimer_->cancel();
    // The deferred delete keeps the socket object valid if this is reached from its own readyRead,
    // and the null pointer ends the loop in readDatagrams.
    if (socket_) {
        socket_->close();
        socket_->deleteLater();
        socket_ = nullptr;
    }
}

QList<DlnaDescriptionPtr> DlnaDiscovery::devices() const
{
    QList<DlnaDescriptionPtr> list;
    for (const auto& [key, entry] : entries_)
        list.append(entry.device);
    return list;
}

void DlnaDiscovery::search()
{
    if (!socket_)
        return;
    // Expiry is checked only on search ticks, so an entry can outlive its max-age by up to one
    // search period.
    expire();
    const QString hostPort = QStringLiteral("%1:%2").arg(options_.group.toString()).arg(options_.port);
    for (const QString& target : DlnaWire::searchTargets())
        socket_->writeDatagram(DlnaWire::mSearch(hostPort, target), options_.group, options_.port);
    scheduleSearch();
}

void DlnaDiscovery::scheduleSearch()
{
    if (searchTimer_)
        searchTimer_->cancel();
    searchTimer_ = Clock::instance().schedule(options_.searchPeriodMs, this, [this] { search(); });
}

void DlnaDiscovery::readDatagrams()
{
    while (socket_ && socket_->hasPendingDatagrams()) {
        // Reading one byte past the limit lets parseSsdpAnswer see an oversized datagram as too
        // long instead of accepting a truncated one.
        const QNetworkDatagram datagram = socket_->receiveDatagram(DlnaWire::kMaxDatagramBytes + 1);
        if (!datagram.isValid())
            continue;
        if (auto answer = DlnaWire::parseSsdpAnswer(datagram.data(), datagram.senderAddress()))
            onAnswer(*answer, datagram.senderAddress());
    }
}

void DlnaDiscovery::onAnswer(const SsdpAnswer& answer, const QHostAddress& source)
{
    const qint64 expiresAt = Clock::instance().monotonicMs() + answer.maxAgeSeconds * 1000;
    for (auto& [key, entry] : entries_) {
        if (entry.location == answer.location) {
            // A renewal never shortens a lifetime: an entry valid until 1,800,000 ms keeps that
            // when an answer at 10,000 ms offers only 60 s.
            entry.expiresAtMs = std::max(entry.expiresAtMs, expiresAt);
            return;
        }
    }
    const QString location = answer.location.toString();
    // One renderer can answer several targets, so a location already being read is skipped.
    // Answers over the limit are not queued; a later answer can try again.
    if (describing_.contains(location) || describing_.size() >= kMaxDescriptionsInFlight)
        return;
    describing_.insert(location);
    spawn(describe(answer, source, run_));
}

QCoro::Task<void> DlnaDiscovery::describe(SsdpAnswer answer, QHostAddress source, quint64 run)
{
    // The object may be destroyed during the wait, so self is tested before any member is read.
    QPointer<DlnaDiscovery> self(this);
    HttpRequest request;
    request.url = answer.location;
    const HttpOutcome outcome = co_await DlnaControl::exchange(nam_, std::move(request), kDescriptionTimeoutMs,
                                                               kMaxDescriptionBytes);
    if (!self || run != run_ || !isRunning())
        co_return;
    // Cleared before the failure checks so that a failed location can be tried again, and after
    // the run check so that an old run cannot remove a new run's marker.
    describing_.remove(answer.location.toString());
    if (!outcome.answered() || outcome.response->statusCode != 200) {
        qDebug().noquote() << "DLNA description unavailable:" << answer.location.host()
                           << (outcome.answered() ? QString::number(outcome.response->statusCode)
                                                  : outcome.failure->typeName);
        co_return;
    }
    QString error;
    auto description = DlnaWire::parseDescription(outcome.response->body, answer.location, source, &error);
    if (!description) {
        qDebug().noquote() << "DLNA description refused:" << answer.location.host() << error;
        co_return;
    }
    const QString key = description->identity();
    // The limit stops new keys only; a known device is still replaced when the map is full.
    if (!entries_.count(key) && int(entries_.size()) >= kMaxDevices)
        co_return;
    Entry entry;
    entry.device = std::make_shared<const DlnaDeviceDescription>(std::move(*description));
    entry.location = answer.location;
    entry.expiresAtMs = Clock::instance().monotonicMs() + answer.maxAgeSeconds * 1000;
    entries_[key] = std::move(entry);
    emitMap();
}

void DlnaDiscovery::expire()
{
    const qint64 now = Clock::instance().monotonicMs();
    bool changed = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.expiresAtMs <= now) {
            it = entries_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed)
        emitMap();
}

void DlnaDiscovery::emitMap()
{
    const QList<DlnaDescriptionPtr> list = devices();
    // The list compares shared pointers, so a device described again counts as a change even if
    // its content is identical.
    if (emittedOnce_ && list == lastEmitted_)
        return;
    // Stored before the signal, so a slot that calls back in here compares against the current
    // list.
    emittedOnce_ = true;
    lastEmitted_ = list;
    emit devicesChanged(list);
}
