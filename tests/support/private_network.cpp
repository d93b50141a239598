/*
 * Restarts the test program inside its own network and mount namespaces, then configures that
 * network by running the `ip` and `mount` tools. The program passes through enterPrivateNetwork
 * twice: the first pass sets an environment marker and replaces the process with `unshare`, the
 * second finds the marker and clears the skip reason. An empty skip reason therefore means
 * "inside". The interface helpers do not look at it, so a test checks it before calling them, and
 * the veth pair must exist before its route or link state is changed.
 */
#include "support/private_network.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace private_network_detail {
// Starts non-empty so that a program that never calls enterPrivateNetwork counts as outside.
QString skipReason = QStringLiteral("not started through enterPrivateNetwork");
constexpr const char* kMarker = "VELMORA_PRIVATE_NETWORK";
} // namespace private_network_detail

namespace testsupport {

void enterPrivateNetwork(int argc, char** argv)
{
    using namespace private_network_detail;
    // The environment survives exec, so the marker identifies the second pass; without this return
    // the program would restart itself endlessly.
    if (qEnvironmentVariable(kMarker) == QLatin1String("1")) {
        skipReason.clear();
        return;
    }
    if (geteuid() != 0) {
        skipReason = QStringLiteral("a private network namespace needs root rights");
        return;
    }
    // A trial run with `true`: once exec has replaced this process, a refusal by unshare could no
    // longer be turned into a skip reason.
    if (std::system("unshare --net --mount true >/dev/null 2>&1") != 0) {
        skipReason = QStringLiteral("unshare --net --mount is not permitted here");
        return;
    }
    setenv(kMarker, "1", 1);
    std::vector<char*> args;
    static char unshare[] = "unshare";
    static char net[] = "--net";
    static char mount[] = "--mount";
    // Ends unshare's own options, so the test's arguments reach the test: `unshare --net --mount
    // -- ./test -v2`.
    static char dashes[] = "--";
    args.push_back(unshare);
    args.push_back(net);
    args.push_back(mount);
    args.push_back(dashes);
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    // Returns only on failure, so what follows is the fallback; the marker is withdrawn because
    // this process is still outside.
    execvp("unshare", args.data());
    unsetenv(kMarker);
    skipReason = QStringLiteral("could not run unshare");
}

QString privateNetworkSkipReason()
{
    return private_network_detail::skipReason;
}

namespace private_network_detail {

bool runIpSteps(const QList<QStringList>& steps, QString* error)
{
    // Stops at the first failing step; the steps before it stay applied.
    for (const QStringList& step : steps) {
        QProcess ip;
        ip.start(QStringLiteral("ip"), step);
        if (!ip.waitForFinished(10'000) || ip.exitCode() != 0) {
            if (error)
                *error = QStringLiteral("ip %1: %2").arg(step.join(' '), QString::fromUtf8(ip.readAllStandardError()));
            return false;
        }
    }
    return true;
}

} // namespace private_network_detail

bool setUpLoopback(QString* error)
{
    return private_network_detail::runIpSteps({{"link", "set", "lo", "up"}}, error);
}

bool setUpVethPair(QString* error)
{
    const QString iface = QString::fromLatin1(PrivateNetwork::kInterface);
    const QString peer = QString::fromLatin1(PrivateNetwork::kPeerInterface);
    // The order matters: the address needs the interface to exist, and the route needs it up. The
    // peer is raised too, because a veth end has carrier only while both ends are up.
    const QList<QStringList> steps = {
        {"link", "set", "lo", "up"},
        {"link", "add", iface, "type", "veth", "peer", "name", peer},
        {"addr", "add", QStringLiteral("%1/%2").arg(QLatin1String(PrivateNetwork::kAddress), QLatin1String(PrivateNetwork::kPrefix)), "dev", iface},
        {"link", "set", iface, "multicast", "on", "up"},
        {"link", "set", peer, "multicast", "on", "up"},
        {"route", "add", QString::fromLatin1(PrivateNetwork::kMulticastRoute), "dev", iface},
    };
    return private_network_detail::runIpSteps(steps, error);
}

bool setDefaultRoute(bool present, QString* error)
{
    const QString verb = present ? QStringLiteral("add") : QStringLiteral("del");
    return private_network_detail::runIpSteps(
        {{"route", verb, "default", "via", QString::fromLatin1(PrivateNetwork::kGateway), "dev",
          QString::fromLatin1(PrivateNetwork::kInterface)}},
        error);
}

bool setInterfaceUp(bool up, QString* error)
{
    return private_network_detail::runIpSteps(
        {{"link", "set", QString::fromLatin1(PrivateNetwork::kInterface), up ? "up" : "down"}}, error);
}

bool trustInPrivateNetwork(const QByteArray& pem, const QString& folder, QString* error)
{
    // Outside the namespace the bind mount would cover the machine's own bundle.
    if (!privateNetworkSkipReason().isEmpty()) {
        if (error)
            *error = QStringLiteral("not inside the private namespace");
        return false;
    }
    const QString system = QString::fromLatin1(PrivateNetwork::kSystemCaBundle);
    QFile in(system);
    const QString combined = folder + QStringLiteral("/ca-certificates.crt");
    QFile out(combined);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(combined);
        return false;
    }
    out.write(in.readAll());
    // Keeps the first PEM line on a line of its own even if the bundle has no final newline.
    out.write("\n");
    out.write(pem);
    out.close();
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("--bind"), combined, system});
    if (!mount.waitForFinished(10'000) || mount.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("mount: ") + QString::fromUtf8(mount.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace testsupport
