#include "utils/connectivity_monitor.h"

#include <QNetworkInformation>

bool hasUsableConnection(const ConnectionKinds& kinds)
{
    for (ConnectionKind k : kinds) {
        if (k == ConnectionKind::mobile || k == ConnectionKind::wifi || k == ConnectionKind::ethernet)
            return true;
    }
    return false;
}

QtConnectivityMonitor::QtConnectivityMonitor(QObject* parent) : ConnectivityMonitor(parent) {}

bool QtConnectivityMonitor::subscribe()
{
    if (!loaded_) {
        loaded_ = QNetworkInformation::instance() != nullptr || QNetworkInformation::loadDefaultBackend();
        if (!loaded_)
            loaded_ = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!loaded_ || !info)
        return false;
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

void QtConnectivityMonitor::report()
{
    // A change the platform cannot describe is reported like an unknown answer: online.
    emit connectionsChanged(currentConnections().value_or(ConnectionKinds{ConnectionKind::ethernet}));
}
