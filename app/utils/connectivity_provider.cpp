/*
 * Turns monitor events and direct requests into connectivity state that listeners can follow. Both
 * end in checkConnection(), which settles the connection first, then the server, then runs
 * reconnect callbacks and updates the Wi-Fi state. A lost connection goes through one delayed
 * timer, which a check that finds a connection cancels. The holder can be destroyed while a check
 * is suspended, so the watcher is tested after each co_await before members are touched again.
 */
#include "utils/connectivity_provider.h"

#include <exception>

#include "utils/api_host_resolver.h"

ConnectivityProvider::ConnectivityProvider(std::unique_ptr<ConnectivityMonitor> monitor,
                                           ServerReachability server, QObject* parent)
    : ChangeNotifier(parent), monitor_(std::move(monitor)), server_(std::move(server))
{
    if (monitor_) {
        connect(monitor_.get(), &ConnectivityMonitor::connectionsChanged, this,
                &ConnectivityProvider::onMonitorEvent);
        // Without a platform monitor the holder stays connected and reachable; checks still run
        // on request (banners' retry buttons, pull to refresh).
        monitor_->subscribe();
    }
}

ConnectivityProvider::ConnectivityProvider(QObject* parent)
    : ConnectivityProvider(std::make_unique<QtConnectivityMonitor>(), ServerReachability::fromApiHostResolver(),
                           parent)
{
}

ConnectivityProvider::~ConnectivityProvider()
{
    cancelDisconnect();
}

void ConnectivityProvider::addReconnectCallback(ReconnectCallback callback)
{
    reconnectCallbacks_.append(std::move(callback));
}

// With a loss at 0 ms and a return at 200 ms, checks run at 500 and 700 ms; the second cancels the
// disconnect timer that the first one started.
void ConnectivityProvider::onMonitorEvent(const ConnectionKinds& kinds)
{
    // Lists are compared element by element, so the same kinds in another order count as a change.
    if (lastEvent_ && *lastEvent_ == kinds)
        return;
    lastEvent_ = kinds;
    // Every event schedules its own check; an earlier one is not cancelled.
    Clock::instance().schedule(kCheckDelayMs, this, [this, kinds] { spawn(checkConnection(kinds)); });
}

void ConnectivityProvider::cancelDisconnect()
{
    if (_disconnectTimer) {
        _disconnectTimer->cancel();
        _disconnectTimer.reset();
    }
}

ConnectionKinds ConnectivityProvider::_checkConnectivity()
{
    std::optional<ConnectionKinds> kinds;
    if (monitor_)
        kinds = monitor_->currentConnections();
    // A monitor that cannot answer counts as a wired connection.
    return kinds.value_or(ConnectionKinds{ConnectionKind::ethernet});
}

void ConnectivityProvider::_setConnected(bool value)
{
    if (isConnected_ == value)
        return;
    isConnected_ = value;
    notifyListeners();
}

void ConnectivityProvider::checkWifiStatus(const ConnectionKinds& connections)
{
    const bool wifi = connections.contains(ConnectionKind::wifi);
    if (wifi == isWifi_)
        return;
    isWifi_ = wifi;
    notifyListeners();
}

QCoro::Task<void> ConnectivityProvider::checkServerReachable()
{
    const AliveWatcher watcher = alive_.watch();
    // The copy lives in the coroutine, so the functions outlast the holder if it is destroyed
    // during a wait.
    ServerReachability server = server_;
    const bool healthy = server.probeActiveHost ? co_await server.probeActiveHost() : false;
    if (!watcher)
        co_return;
    if (healthy) {
        isServerReachable_ = true;
        if (server.maybeRestorePrimary)
            server.maybeRestorePrimary();
        co_return;
    }
    const bool switched = server.failoverFromCurrent ? co_await server.failoverFromCurrent() : false;
    if (!watcher)
        co_return;
    // Set without notifying; checkConnection() does that when it ends.
    isServerReachable_ = switched;
}

QCoro::Task<bool> ConnectivityProvider::checkConnection(std::optional<ConnectionKinds> connections)
{
    const AliveWatcher watcher = alive_.watch();
    isChecking_ = true;
    notifyListeners();

    std::exception_ptr error;
    try {
        const ConnectionKinds kinds = connections ? *connections : _checkConnectivity();
        // Read before _setConnected(true), which would hide that the machine was offline.
        const bool wasConnected = isConnected_;
        if (hasUsableConnection(kinds)) {
            cancelDisconnect();
            _setConnected(true);
            co_await checkServerReachable();
            if (!watcher)
                co_return false;
            // isConnected_ is tested again because a disconnect timer started by an overlapping
            // check can fire while the server is being probed.
            if (isServerReachable_ && (!wasConnected || !isConnected_)) {
                // Copied: a callback may add further callbacks; they run from the next transition.
                const QList<ReconnectCallback> callbacks = reconnectCallbacks_;
                for (const ReconnectCallback& callback : callbacks) {
                    co_await callback();
                    if (!watcher)
                        co_return false;
                }
            }
        } else {
            // Cancelled first because dropping a handle leaves its timer running. A second check
            // without a connection, 3 s after the first, thus moves the disconnect from 5 s to 8
            // s.
            cancelDisconnect();
            _disconnectTimer = Clock::instance().schedule(kDisconnectDelayMs, this, [this] {
                _disconnectTimer.reset();
                _setConnected(false);
            });
        }
        checkWifiStatus(kinds);
    } catch (...) {
        // Held until after the catch block, so that isChecking_ is cleared and listeners are told
        // before the exception goes on to the caller.
        error = std::current_exception();
    }
    if (!watcher)
        co_return false;
    isChecking_ = false;
    notifyListeners();
    if (error)
        std::rethrow_exception(error);
    co_return isConnected_;
}

ServerReachability ServerReachability::fromApiHostResolver()
{
    ServerReachability r;
    // The active host is looked up when the function runs, not when it is stored, so a probe after
    // a switch goes to the new host.
    r.probeActiveHost = []() -> QCoro::Task<bool> {
        ApiHostResolver& resolver = ApiHostResolver::instance();
        co_return co_await resolver.probe(resolver.activeHost());
    };
    r.failoverFromCurrent = []() -> QCoro::Task<bool> {
        co_return co_await ApiHostResolver::instance().failoverFromCurrent();
    };
    r.maybeRestorePrimary = [] { spawn(ApiHostResolver::instance().maybeRestorePrimary()); };
    return r;
}
