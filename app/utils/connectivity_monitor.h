#pragma once
// The platform's connectivity monitor as the connectivity holder sees it: the current list of
// connection kinds and a stream of changes. Only mobile, Wi-Fi and Ethernet count as online.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QSocketNotifier;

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

// The platform's monitor.
//
// Linux: the kernel's own tables, read anew at every question. A default route (IPv4 or IPv6, not
// a rejecting one) over an interface other than loopback whose state is up is a connection: Wi-Fi
// when the interface is wireless, else Ethernet; no such route gives [none]; tables that cannot be
// read mean the platform cannot tell. Changes come from a netlink socket (links, addresses and
// routes), each reported with the list read after it. QNetworkInformation is not used here: its
// Linux back-ends without NetworkManager read the state once and never see a route that returns.
//
// Elsewhere: QNetworkInformation (the platform's default backend). The transport medium gives the
// kind (Wi-Fi, Ethernet, cellular → mobile, Bluetooth); a connection of unknown medium that reaches
// at least the local network counts as Ethernet; disconnected gives [none]; an unknown
// reachability means the platform cannot tell.
class QtConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit QtConnectivityMonitor(QObject* parent = nullptr);
    ~QtConnectivityMonitor() override;

    bool subscribe() override;
    std::optional<ConnectionKinds> currentConnections() override;

    // The connections the kernel's routing tables give: `ipv4` and `ipv6` are the texts of
    // /proc/net/route and /proc/net/ipv6_route; `isUp` and `isWireless` tell an interface's state.
    static ConnectionKinds kindsFromRouteTables(const QByteArray& ipv4, const QByteArray& ipv6,
                                                const std::function<bool(const QString&)>& isUp,
                                                const std::function<bool(const QString&)>& isWireless);

private:
    void report();
#ifdef Q_OS_LINUX
    int netlink_ = -1;
    QSocketNotifier* netlinkNotifier_ = nullptr;
#else
    bool loaded_ = false;
#endif
};
