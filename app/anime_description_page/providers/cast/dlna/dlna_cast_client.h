#pragma once
// The DLNA side of casting: finds UPnP media renderers on the local network (DlnaDiscovery) and
// opens sessions on them (DlnaCastSession).
//
// The device list holds every described device whose type names a media renderer, an AV transport
// or a media server, in the discovery map's order; every change emits the whole list (an empty one
// too). Constructing the client opens no socket: the first `startDiscovery` does. A later
// `startDiscovery` stops the search, waits 1 s and starts again. `stopDiscovery` stops searching;
// the last list stays valid. `setDevicesListVisible` does nothing. After `dispose` nothing is
// emitted any more.
#include <QList>
#include <QPointer>

#include "anime_description_page/providers/cast/cast_model.h"
#include "anime_description_page/providers/cast/dlna/dlna_discovery.h"
#include "utils/async.h"

// One renderer as the device list shows it; equal to another with the same identity (its full
// description location, see DlnaDeviceDescription::identity).
class DlnaCastDevice final : public CastDevice {
public:
    explicit DlnaCastDevice(DlnaDescriptionPtr description) : description_(std::move(description)) {}

    CastProtocol protocol() const override { return CastProtocol::dlna; }
    QString name() const override { return description_->friendlyName; }
    QString description() const override { return description_->deviceType; }
    bool isAvailable() const override { return true; }
    bool supportsVolume() const override { return true; }
    bool equals(const CastDevice& other) const override;
    std::size_t hash() const override;

    QString identity() const { return description_->identity(); }
    const DlnaDeviceDescription& renderer() const { return *description_; }

private:
    DlnaDescriptionPtr description_;
};

class DlnaCastClient final : public CastProtocolClient {
    Q_OBJECT
public:
    static constexpr qint64 kRestartPauseMs = 1'000;

    explicit DlnaCastClient(DlnaDiscovery::Options options = {}, QObject* parent = nullptr);
    ~DlnaCastClient() override;

    CastProtocol protocol() const override { return CastProtocol::dlna; }
    QCoro::Task<void> startDiscovery() override;
    QCoro::Task<void> stopDiscovery() override;
    void setDevicesListVisible(bool) override {}
    QCoro::Task<CastSessionPtr> connect(CastDevicePtr device) override;
    void dispose() override;

    // The devices of the last list emitted.
    QList<CastDevicePtr> devices() const { return devices_; }
    bool isSearching() const { return discovery_ && discovery_->isRunning(); }

private:
    void onMap(const QList<DlnaDescriptionPtr>& map);

    DlnaDiscovery::Options options_;
    DlnaDiscovery* discovery_ = nullptr; // the manager, created by the first discovery
    QList<CastDevicePtr> devices_;
    bool closed_ = false;
};
