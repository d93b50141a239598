#pragma once
// The platform's connectivity monitor as the connectivity holder sees it: the current list of
// connection kinds and a stream of changes. Only mobile, Wi-Fi and Ethernet count as online.
#include <QList>
#include <QObject>
#include <optional>

enum class ConnectionKind { none, mobile, wifi, ethernet, vpn, bluetooth, other };
using ConnectionKinds = QList<ConnectionKind>;

// Whether the list holds a usable connection (mobile, Wi-Fi or Ethernet).
bool hasUsableConnection(const ConnectionKinds& kinds);

class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts reporting changes through connectionsChanged; false when the platform has no monitor
    // (then no change is ever reported).
    virtual bool subscribe() = 0;
    // The current connections; none when the platform cannot tell.
    virtual std::optional<ConnectionKinds> currentConnections() = 0;

signals:
    void connectionsChanged(const ConnectionKinds& kinds);
};

// The monitor over QNetworkInformation (the platform's default backend). The transport medium
// gives the kind (Wi-Fi, Ethernet, cellular → mobile, Bluetooth); a connection of unknown medium
// that reaches at least the local network counts as Ethernet; disconnected gives [none]; an
// unknown reachability means the platform cannot tell.
class QtConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit QtConnectivityMonitor(QObject* parent = nullptr);

    bool subscribe() override;
    std::optional<ConnectionKinds> currentConnections() override;

private:
    void report();
    bool loaded_ = false;
};
