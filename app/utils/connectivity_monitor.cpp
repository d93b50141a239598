/*
 * Works out which kinds of connection the machine has and signals when that may have changed. On
 * Linux the routing tables name the interfaces with a default route, ioctl requests tell whether
 * each is up and wireless, and a netlink socket wakes the monitor; elsewhere QNetworkInformation
 * supplies both the state and the signals. On either path a change leads to report(), which asks
 * currentConnections() again and emits the answer. On the QNetworkInformation path there is no
 * answer until a backend is loaded, which subscribe() takes care of.
 */
#include "utils/connectivity_monitor.h"

#include <QFile>
#include <QNetworkInformation>
#include <QSocketNotifier>
#include <QStringList>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <linux/netlink.h>
#include <sys/ioctl.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// The kinds vpn, bluetooth, other and none do not count, so a list of only those gives false, as
// does an empty list.
bool hasUsableConnection(const ConnectionKinds& kinds)
{
    for (ConnectionKind k : kinds) {
        if (k == ConnectionKind::mobile || k == ConnectionKind::wifi || k == ConnectionKind::ethernet)
            return true;
    }
    return false;
}

namespace connectivity_monitor_detail {

constexpr unsigned kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned kRouteReject = 0x0200;  // RTF_REJECT
constexpr qsizetype kIpv4Columns = 8;      // Iface Destination Gateway Flags RefCnt Use Metric Mask
constexpr qsizetype kIpv6Columns = 10;     // dest plen src plen nexthop metric refcnt use flags iface
const QByteArray kIpv4Any = "00000000";
const QByteArray kIpv6Any = "00000000000000000000000000000000";
const QString kLoopback = QStringLiteral("lo");
constexpr qint64 kTableCap = 1 << 20;      // a routing table larger than this is not read whole

bool hexFlags(const QByteArray& text, unsigned* flags)
{
    bool ok = false;
    *flags = text.toUInt(&ok, 16);
    return ok;
}

// Interfaces with a usable default route in one table, in table order.
QStringList defaultRouteInterfaces(const QByteArray& ipv4, const QByteArray& ipv6)
{
    QStringList found;
    const QList<QByteArray> v4 = ipv4.split('\n');
    for (qsizetype i = 1; i < v4.size(); ++i) { // the first line names the columns
        const QList<QByteArray> cols = v4[i].simplified().split(' ');
        unsigned flags = 0;
        // A default route has both an all-zero destination and an all-zero mask; a zero
        // destination with a longer mask covers only part of the address space. Blank or short
        // lines, such as the one after the final newline, fail the column count first, which keeps
        // the indexing in range.
        if (cols.size() < kIpv4Columns || cols[1] != kIpv4Any || cols[7] != kIpv4Any || !hexFlags(cols[3], &flags))
            continue;
        // Flags 0003 pass, since the up bit is set and the reject bit is not; 0201 has both bits
        // and is left out.
        if ((flags & kRouteUp) && !(flags & kRouteReject))
            found.append(QString::fromLatin1(cols[0]));
    }
    // Unlike the IPv4 table, this one has no header line, so reading starts at the first row.
    for (const QByteArray& line : ipv6.split('\n')) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        unsigned flags = 0;
        // A prefix length of 00 is the IPv6 form of the zero mask.
        if (cols.size() < kIpv6Columns || cols[0] != kIpv6Any || cols[1] != "00" || !hexFlags(cols[8], &flags))
            continue;
        if ((flags & kRouteUp) && !(flags & kRouteReject))
            found.append(QString::fromLatin1(cols[9]));
    }
    found.removeAll(kLoopback);
    return found;
}

std::optional<QByteArray> readTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(kTableCap); // a proc file reports no size: read up to the cap
}

#ifdef Q_OS_LINUX
constexpr unsigned long kWirelessNameRequest = 0x8B01; // SIOCGIWNAME of the wireless extensions

// Asks the kernel about one interface through a socket of this process's network namespace (the
// folders under /sys/class/net show the namespace that mounted them, which may be another one).
// The answer comes back in `request`.
bool askInterface(const QString& name, unsigned long what, ifreq* request)
{
    const QByteArray bytes = name.toLatin1();
    // The name must leave room for its terminating zero, which the cleared request supplies: with
    // IFNAMSIZ at 16, the longest accepted name has 15 bytes.
    if (bytes.isEmpty() || bytes.size() >= IFNAMSIZ)
        return false;
    *request = {};
    std::memcpy(request->ifr_name, bytes.constData(), size_t(bytes.size()));
    // The socket is only a handle for the ioctl; nothing is sent through it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::ioctl(fd, what, request) == 0;
    ::close(fd);
    return ok;
}

// Up and running (with carrier).
bool interfaceIsUp(const QString& name)
{
    ifreq request;
    if (!askInterface(name, SIOCGIFFLAGS, &request))
        return false;
    return (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING);
}

// A wireless interface answers the wireless extensions' name request (its answer fits an ifreq).
bool interfaceIsWireless(const QString& name)
{
    ifreq request;
    return askInterface(name, kWirelessNameRequest, &request);
}
#endif

} // namespace connectivity_monitor_detail

ConnectionKinds QtConnectivityMonitor::kindsFromRouteTables(const QByteArray& ipv4, const QByteArray& ipv6,
                                                            const std::function<bool(const QString&)>& isUp,
                                                            const std::function<bool(const QString&)>& isWireless)
{
    ConnectionKinds kinds;
    for (const QString& name : connectivity_monitor_detail::defaultRouteInterfaces(ipv4, ipv6)) {
        if (!isUp(name))
            continue;
        const ConnectionKind kind = isWireless(name) ? ConnectionKind::wifi : ConnectionKind::ethernet;
        // Each kind is listed once: two wired interfaces, or one with routes in both tables, give
        // a single ethernet. The order follows the first usable route of each kind, IPv4 before
        // IPv6.
        if (!kinds.contains(kind))
            kinds.append(kind);
    }
    if (kinds.isEmpty())
        kinds.append(ConnectionKind::none);
    return kinds;
}

QtConnectivityMonitor::QtConnectivityMonitor(QObject* parent) : ConnectivityMonitor(parent) {}

QtConnectivityMonitor::~QtConnectivityMonitor()
{
#ifdef Q_OS_LINUX
    // The notifier goes first, so that it never watches a closed descriptor. It has no parent and
    // is owned here.
    delete netlinkNotifier_;
    if (netlink_ >= 0)
        ::close(netlink_);
#endif
}

#ifdef Q_OS_LINUX

bool QtConnectivityMonitor::subscribe()
{
    if (netlink_ >= 0)
        return true;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    sockaddr_nl address = {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // Stored only after bind() has succeeded, so a failed attempt leaves netlink_ at -1 and
    // subscribe() can be tried again.
    netlink_ = fd;
    netlinkNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read);
    connect(netlinkNotifier_, &QSocketNotifier::activated, this, [this] {
        // The messages only say that something changed: drop them all, then read the tables.
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(netlink_, buffer, sizeof buffer, MSG_DONTWAIT);
            // EINTR and ENOBUFS do not mean the queue is empty. ENOBUFS says that messages were
            // lost, which does not matter here because their content is unused. Other results,
            // including EAGAIN on an empty queue, end the loop.
            if (n > 0 || (n < 0 && (errno == EINTR || errno == ENOBUFS)))
                continue;
            break;
        }
        report();
    });
    return true;
}

std::optional<ConnectionKinds> QtConnectivityMonitor::currentConnections()
{
    using namespace connectivity_monitor_detail;
    const std::optional<QByteArray> ipv4 = readTable(QStringLiteral("/proc/net/route"));
    const std::optional<QByteArray> ipv6 = readTable(QStringLiteral("/proc/net/ipv6_route"));
    // One readable table is enough; the other then counts as empty. A table that can be read but
    // holds no default route leads to none, not to an unknown answer.
    if (!ipv4 && !ipv6)
        return std::nullopt;
    return kindsFromRouteTables(ipv4.value_or(QByteArray()), ipv6.value_or(QByteArray()), interfaceIsUp,
                                interfaceIsWireless);
}

#else

bool QtConnectivityMonitor::subscribe()
{
    if (!loaded_) {
        // An instance that already exists is used as it is; otherwise the default backend is
        // tried, then one chosen for its reachability support.
        loaded_ = QNetworkInformation::instance() != nullptr || QNetworkInformation::loadDefaultBackend();
        if (!loaded_)
            loaded_ = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!loaded_ || !info)
        return false;
    // The unique connection keeps repeated subscribe() calls from reporting each change more than
    // once.
    connect(info, &QNetworkInformation::reachabilityChanged, this, &QtConnectivityMonitor::report,
            Qt::UniqueConnection);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &QtConnectivityMonitor::report,
            Qt::UniqueConnection);
    return true;
}

std::optional<ConnectionKinds> QtConnectivityMonitor::currentConnections()
{
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return std::nullopt;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return std::nullopt;
    case QNetworkInformation::Reachability::Disconnected:
        return ConnectionKinds{ConnectionKind::none};
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        break;
    }
    // Bluetooth is reported as its own kind, which hasUsableConnection() does not accept, so a
    // machine connected that way counts as offline.
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        return ConnectionKinds{ConnectionKind::wifi};
    case QNetworkInformation::TransportMedium::Cellular:
        return ConnectionKinds{ConnectionKind::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return ConnectionKinds{ConnectionKind::bluetooth};
    case QNetworkInformation::TransportMedium::Ethernet:
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return ConnectionKinds{ConnectionKind::ethernet};
}

#endif

void QtConnectivityMonitor::report()
{
    // A change the platform cannot describe is reported like an unknown answer: online.
    emit connectionsChanged(currentConnections().value_or(ConnectionKinds{ConnectionKind::ethernet}));
}
