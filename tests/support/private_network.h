#pragma once
// A private network namespace for tests that need real multicast without a packet leaving the
// machine (multicast on the machine's own interfaces is not allowed here, and some daemons refuse
// the loopback interface).
//
//   int main(int argc, char** argv) {
//       testsupport::enterPrivateNetwork(argc, argv);   // re-runs it under `unshare --net --mount`
//       ...
//   }
//   // in the test: if (!testsupport::privateNetworkSkipReason().isEmpty()) QSKIP(...);
//   //              testsupport::setUpVethPair(&error);   // 10.231.0.1/24 on "vcast0", multicast on
//
// Without the rights for a namespace (not root, no unshare) the program runs as it is and
// privateNetworkSkipReason() says why.
#include <QByteArray>
#include <QString>

namespace testsupport {

struct PrivateNetwork {
    static constexpr const char* kInterface = "vcast0";
    static constexpr const char* kPeerInterface = "vcast1";
    static constexpr const char* kAddress = "10.231.0.1";
    static constexpr const char* kPrefix = "24";
    static constexpr const char* kMulticastRoute = "239.0.0.0/8";
    // The peer's side of the pair as a gateway: the default route of setDefaultRoute().
    static constexpr const char* kGateway = "10.231.0.2";
    static constexpr const char* kSystemCaBundle = "/etc/ssl/certs/ca-certificates.crt";
    // An address no route of the namespace leads to (with only `lo` up): a connection to it fails at
    // once with "Network is unreachable" and no packet is sent, as when the machine is offline.
    static constexpr const char* kUnreachableAddress = "10.232.0.1";
};

// Returns inside the namespace (the original process is replaced), or when none can be made.
void enterPrivateNetwork(int argc, char** argv);
// Empty inside the namespace; otherwise why there is none.
QString privateNetworkSkipReason();
// Inside the namespace: `lo` up (a new namespace starts with it down), nothing else. False (and
// `error` set) when it fails.
bool setUpLoopback(QString* error);
// Inside the namespace: `lo` up, a veth pair with PrivateNetwork::kAddress on kInterface, multicast
// on, 239.0.0.0/8 routed to it. False (and `error` set) when a step fails.
bool setUpVethPair(QString* error);
// Inside the namespace, after setUpVethPair(): adds (or deletes) the default route through
// PrivateNetwork::kGateway on kInterface, as a network that comes (or goes) would. False (and
// `error` set) when it fails.
bool setDefaultRoute(bool present, QString* error);
// Inside the namespace, after setUpVethPair(): takes kInterface down (the kernel drops the routes
// over it) or up again. False (and `error` set) when it fails.
bool setInterfaceUp(bool up, QString* error);
// Inside the namespace (which has its own mounts): the system CA bundle, for the programs the test
// starts, becomes the system bundle plus `pem` (a copy in `folder`, bind-mounted over it). The
// machine's own bundle is untouched.
bool trustInPrivateNetwork(const QByteArray& pem, const QString& folder, QString* error);

} // namespace testsupport
