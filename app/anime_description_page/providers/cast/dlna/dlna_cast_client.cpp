/*
 * Turns the discovery's device descriptions into cast devices, and a device the user picked into a
 * playback session. The first search creates the discovery object and connects its changes to
 * onMap, which filters, stores and emits the list; later searches restart that same object. The
 * closed flag set by dispose stops new searches and list updates.
 */
#include "anime_description_page/providers/cast/dlna/dlna_cast_client.h"

#include <QHash>
#include <functional>

#include "anime_description_page/providers/cast/dlna/dlna_cast_session.h"

bool DlnaCastDevice::equals(const CastDevice& other) const
{
    const auto* d = dynamic_cast<const DlnaCastDevice*>(&other);
    return d && d->identity() == identity();
}

std::size_t DlnaCastDevice::hash() const
{
    // Hashes the same identity that equals compares, so equal devices get equal hashes.
    return qHashMulti(0, int(CastProtocol::dlna), identity());
}

DlnaCastClient::DlnaCastClient(DlnaDiscovery::Options options, QObject* parent)
    : CastProtocolClient(), options_(std::move(options))
{
    setParent(parent);
}

DlnaCastClient::~DlnaCastClient()
{
    dispose();
}

QCoro::Task<void> DlnaCastClient::startDiscovery()
{
    // The client can be destroyed during the restart pause, so this guard is tested before closed_
    // is read again.
    QPointer<DlnaCastClient> self(this);
    if (closed_)
        co_return;
    if (!discovery_) {
        discovery_ = new DlnaDiscovery(options_, this);
        QObject::connect(discovery_, &DlnaDiscovery::devicesChanged, this, &DlnaCastClient::onMap);
    } else {
        discovery_->stop();
        co_await sleepFor(kRestartPauseMs);
        if (!self || closed_)
            co_return;
    }
    discovery_->start();
}

QCoro::Task<void> DlnaCastClient::stopDiscovery()
{
    if (discovery_)
        discovery_->stop();
    co_return;
}

QCoro::Task<CastSessionPtr> DlnaCastClient::connect(CastDevicePtr device)
{
    // The cast gives null for a null device as well as for another protocol's device, so both end
    // in the argument error.
    auto dlna = std::dynamic_pointer_cast<const DlnaCastDevice>(device);
    if (!dlna)
        throw CastArgumentError(QStringLiteral("device"), QStringLiteral("Not a DLNA device"));
    CastSessionPtr session = makeCastSession<DlnaCastSession>(std::move(dlna));
    co_return session;
}

void DlnaCastClient::dispose()
{
    closed_ = true;
    if (discovery_) {
        discovery_->stop();
        QObject::disconnect(discovery_, nullptr, this, nullptr);
    }
}

void DlnaCastClient::onMap(const QList<DlnaDescriptionPtr>& map)
{
    if (closed_)
        return;
    QList<CastDevicePtr> list;
    for (const auto& d : map)
        if (DlnaWire::isListedDeviceType(d->deviceType))
            list.append(std::make_shared<const DlnaCastDevice>(d));
    // Stored before the signal, so a slot that calls devices() already sees the new list.
    devices_ = list;
    emit devicesChanged(list);
}
