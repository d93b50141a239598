#pragma once
// Whether the machine is online and whether the backend answers (app lifetime).
//
// The holder starts connected and reachable. It follows the platform's connectivity monitor: each
// change (a repeat of the previous one is dropped) runs a check 500 ms later. A check that sees a
// usable connection (mobile, Wi-Fi, Ethernet) marks the holder connected at once, probes the
// active API host (switching hosts when it does not answer) and, when the machine was offline
// before and the backend is reachable, runs the reconnect callbacks one after another in the
// order they were added. A check without a usable connection marks the holder disconnected only
// after 5 s, so a connection that returns within that time never shows as lost.
//
// The provider container starts one checkConnection() right after creating the holder.
#include <QCoroTask>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

#include "utils/async.h"
#include "utils/change_notifier.h"
#include "utils/clock.h"
#include "utils/connectivity_monitor.h"

// The backend side of a check (the health probe and host switch of the API host resolver).
struct ServerReachability {
    // Probes the active API host; true when it is healthy.
    std::function<QCoro::Task<bool>()> probeActiveHost;
    // Switches away from the active host; true when the other host passed its probe and is now
    // active.
    std::function<QCoro::Task<bool>()> failoverFromCurrent;
    // Starts (without awaiting) the return to the primary host when that is due and healthy.
    std::function<void()> maybeRestorePrimary;

    // The process's API host resolver.
    static ServerReachability fromApiHostResolver();
};

class ConnectivityProvider : public ChangeNotifier {
public:
    using ReconnectCallback = std::function<QCoro::Task<void>()>;

    static constexpr qint64 kCheckDelayMs = 500;
    static constexpr qint64 kDisconnectDelayMs = 5000;

    // Subscribes to `monitor` (owned); a monitor that cannot subscribe leaves the holder connected
    // and reachable until a check says otherwise.
    ConnectivityProvider(std::unique_ptr<ConnectivityMonitor> monitor, ServerReachability server,
                         QObject* parent = nullptr);
    // Over QNetworkInformation and the process's API host resolver.
    explicit ConnectivityProvider(QObject* parent = nullptr);
    ~ConnectivityProvider() override;

    bool isWifi() const { return isWifi_; }
    bool isConnected() const { return isConnected_; }
    bool isServerReachable() const { return isServerReachable_; }
    bool isChecking() const { return isChecking_; }
    // Connected and the backend reachable: what online-only actions require.
    bool isOnline() const { return isConnected_ && isServerReachable_; }

    // Run in this order on every offline → online transition with the backend reachable.
    void addReconnectCallback(ReconnectCallback callback);
    const QList<ReconnectCallback>& reconnectCallbacks() const { return reconnectCallbacks_; }

    // Runs one check, with `connections` or the monitor's current list, and gives isConnected
    // afterwards. An exception of a reconnect callback ends the check (the remaining callbacks are
    // skipped) and is passed on.
    QCoro::Task<bool> checkConnection(std::optional<ConnectionKinds> connections = std::nullopt);
    // The backend part of a check.
    QCoro::Task<void> checkServerReachable();
    // Updates isWifi from `connections`.
    void checkWifiStatus(const ConnectionKinds& connections);

private:
    void _setConnected(bool value);
    ConnectionKinds _checkConnectivity();
    void onMonitorEvent(const ConnectionKinds& kinds);
    void cancelDisconnect();

    std::unique_ptr<ConnectivityMonitor> monitor_;
    ServerReachability server_;
    bool isWifi_ = false;
    bool isConnected_ = true;
    bool isServerReachable_ = true;
    bool isChecking_ = false;
    QList<ReconnectCallback> reconnectCallbacks_;
    ClockTimerHandle _disconnectTimer;
    std::optional<ConnectionKinds> lastEvent_;
    AliveFlag alive_;
};
