// Connectivity state: monitor events, the 500 ms check delay, the 5 s disconnect delay, backend
// reachability with host fail-over, and the reconnect callbacks on offline → online. The platform
// monitor is checked in a private network namespace whose default route and interface come and go.
#include <QApplication>
#include <QCoroTask>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "components/banners/banners.h"
#include "components/buttons/soft_button.h"
#include "support/fake_backend.h"
#include "support/private_network.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/api_host_resolver.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/connectivity_provider.h"

using testsupport::FakeAnswer;
using testsupport::FakeBackend;

namespace {

class FakeMonitor final : public ConnectivityMonitor {
public:
    bool subscribes = true;
    std::optional<ConnectionKinds> current = ConnectionKinds{ConnectionKind::ethernet};
    bool subscribed = false;

    bool subscribe() override { return subscribed = subscribes; }
    std::optional<ConnectionKinds> currentConnections() override { return current; }
    void change(ConnectionKinds kinds)
    {
        current = kinds;
        emit connectionsChanged(kinds);
    }
};

// Two API hosts; the active one is probed, a failed probe switches when the other one is healthy.
struct FakeHosts {
    bool primaryUp = true;
    bool fallbackUp = true;
    bool onFallback = false;
    qint64 probeMs = 50; // answer time of a probe
    int probes = 0;
    int restores = 0;

    ServerReachability reachability()
    {
        ServerReachability r;
        r.probeActiveHost = [this]() -> QCoro::Task<bool> {
            ++probes;
            co_await sleepFor(probeMs);
            co_return onFallback ? fallbackUp : primaryUp;
        };
        r.failoverFromCurrent = [this]() -> QCoro::Task<bool> {
            ++probes;
            co_await sleepFor(probeMs);
            const bool otherUp = onFallback ? primaryUp : fallbackUp;
            if (otherUp)
                onFallback = !onFallback;
            co_return otherUp;
        };
        r.maybeRestorePrimary = [this] { ++restores; };
        return r;
    }
};

// The end of a check started now and driven by the manual clock.
struct CheckOutcome {
    bool done = false;
    bool connected = false;
    std::exception_ptr error;
};

std::shared_ptr<CheckOutcome> track(QCoro::Task<bool> task)
{
    auto outcome = std::make_shared<CheckOutcome>();
    spawn([](QCoro::Task<bool> t, std::shared_ptr<CheckOutcome> o) -> QCoro::Task<void> {
        try {
            o->connected = co_await std::move(t);
        } catch (...) {
            o->error = std::current_exception();
        }
        o->done = true;
    }(std::move(task), outcome));
    return outcome;
}

// Completed without an exception and gave isConnected true.
bool finished(const std::shared_ptr<CheckOutcome>& o)
{
    return o->done && !o->error && o->connected;
}

const ConnectionKinds kOffline{ConnectionKind::none};
const ConnectionKinds kWired{ConnectionKind::ethernet};
const ConnectionKinds kWifi{ConnectionKind::wifi};

} // namespace

class TestConnectivityProvider : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsConnectedEvenWithoutAPlatformMonitor();
    void firstCheckRunsNoCallbacks();
    void shortOutageNeverShowsAsLost();
    void longOutageRunsCallbacksOnceInOrder();
    void repeatedEventIsDropped();
    void eventsWithinTheDelayEachCheck();
    void unreachableActiveHostSwitchesToTheOther();
    void neitherHostAnswersUntilRetry();
    void noCallbacksWhenBackendUnreachableAfterOutage();
    void failingCallbackEndsTheCheck();
    void checkingFlagAndWifi();
    void onlyMobileWifiEthernetCountAsOnline_data();
    void onlyMobileWifiEthernetCountAsOnline();
    void platformMonitorStartsConnected();
    void backendChecksGoThroughTheHostResolver();
    void routeTablesGiveTheConnections_data();
    void routeTablesGiveTheConnections();
    void networkThatReturnsIsLearnedAgain();

private:
    // Monitor, hosts and holder under a manual clock; `log` records callback starts and ends.
    void makeProvider(bool subscribes = true);
    void addLoggingCallbacks(int count, qint64 eachMs = 20);
    // Goes offline for longer than the disconnect delay.
    void goOffline();

    std::unique_ptr<ScopedManualClock> clock_;
    FakeMonitor* monitor_ = nullptr;
    FakeHosts hosts_;
    std::unique_ptr<ConnectivityProvider> provider_;
    QStringList log_;
    QList<bool> connectedSeen_; // isConnected at every notification
};

void TestConnectivityProvider::initTestCase()
{
    if (testsupport::privateNetworkSkipReason().isEmpty()) {
        QString error;
        QVERIFY2(testsupport::setUpVethPair(&error), qPrintable(error)); // also brings `lo` up
    }
}

void TestConnectivityProvider::init()
{
    clock_ = std::make_unique<ScopedManualClock>();
    hosts_ = FakeHosts{};
    log_.clear();
    connectedSeen_.clear();
}

void TestConnectivityProvider::cleanup()
{
    provider_.reset();
    clock_.reset();
}

void TestConnectivityProvider::makeProvider(bool subscribes)
{
    auto monitor = std::make_unique<FakeMonitor>();
    monitor->subscribes = subscribes;
    monitor_ = monitor.get();
    provider_ = std::make_unique<ConnectivityProvider>(std::move(monitor), hosts_.reachability());
    connect(provider_.get(), &ChangeNotifier::changed, this,
            [this] { connectedSeen_.append(provider_->isConnected()); });
}

void TestConnectivityProvider::addLoggingCallbacks(int count, qint64 eachMs)
{
    for (int i = 1; i <= count; ++i) {
        provider_->addReconnectCallback([this, i, eachMs]() -> QCoro::Task<void> {
            log_.append(u"start %1"_qs.arg(i));
            co_await sleepFor(eachMs);
            log_.append(u"end %1"_qs.arg(i));
        });
    }
}

void TestConnectivityProvider::goOffline()
{
    monitor_->change(kOffline);
    clock_->clock().advance(ConnectivityProvider::kCheckDelayMs + ConnectivityProvider::kDisconnectDelayMs + 100);
    QVERIFY(!provider_->isConnected());
}

void TestConnectivityProvider::startsConnectedEvenWithoutAPlatformMonitor()
{
    makeProvider(/*subscribes=*/false);
    QVERIFY(monitor_->subscribed == false);
    QVERIFY(provider_->isConnected());
    QVERIFY(provider_->isServerReachable());
    QVERIFY(!provider_->isChecking());
    QVERIFY(!provider_->isWifi());

    // A monitor that cannot tell the current connections counts as wired.
    monitor_->current.reset();
    auto check = track(provider_->checkConnection());
    clock_->clock().advance(1000);
    QVERIFY(finished(check));
    QVERIFY(provider_->isConnected());
    QVERIFY(provider_->isServerReachable());
}

void TestConnectivityProvider::firstCheckRunsNoCallbacks()
{
    makeProvider();
    addLoggingCallbacks(6);
    auto check = track(provider_->checkConnection());
    clock_->clock().advance(1000);
    QVERIFY(finished(check));
    QCOMPARE(hosts_.probes, 1);
    QCOMPARE(hosts_.restores, 1); // a healthy probe starts the return to the primary host
    QVERIFY(log_.isEmpty());
}

void TestConnectivityProvider::shortOutageNeverShowsAsLost()
{
    makeProvider();
    addLoggingCallbacks(6);
    monitor_->change(kOffline);
    clock_->clock().advance(3000); // the check at 500 ms starts the 5 s disconnect delay
    QVERIFY(provider_->isConnected());
    monitor_->change(kWired);
    clock_->clock().advance(20000);
    QVERIFY(provider_->isConnected());
    QVERIFY(!connectedSeen_.contains(false));
    QVERIFY(log_.isEmpty());
    QCOMPARE(clock_->clock().pendingTimers(), 0);
}

void TestConnectivityProvider::longOutageRunsCallbacksOnceInOrder()
{
    makeProvider();
    addLoggingCallbacks(6);

    monitor_->change(kOffline);
    clock_->clock().advance(ConnectivityProvider::kCheckDelayMs + ConnectivityProvider::kDisconnectDelayMs - 1);
    QVERIFY(provider_->isConnected()); // not yet: 5 s after the check
    clock_->clock().advance(1);
    QVERIFY(!provider_->isConnected());
    QCOMPARE(connectedSeen_.count(false), 1);

    monitor_->change(kWired);
    clock_->clock().advance(ConnectivityProvider::kCheckDelayMs - 1);
    QVERIFY(!provider_->isConnected()); // the check waits 500 ms
    clock_->clock().advance(1);
    QVERIFY(provider_->isConnected()); // connected at the start of the check
    QVERIFY(log_.isEmpty());           // the callbacks wait for the backend probe
    clock_->clock().advance(10000);

    QStringList expected;
    for (int i = 1; i <= 6; ++i)
        expected << u"start %1"_qs.arg(i) << u"end %1"_qs.arg(i);
    QCOMPARE(log_, expected); // one after another, each awaited
    QVERIFY(!provider_->isChecking());

    // Staying online runs nothing more.
    log_.clear();
    auto again = track(provider_->checkConnection());
    clock_->clock().advance(1000);
    QVERIFY(finished(again));
    QVERIFY(log_.isEmpty());
}

void TestConnectivityProvider::repeatedEventIsDropped()
{
    makeProvider();
    monitor_->change(kWired);
    clock_->clock().advance(1000);
    QCOMPARE(hosts_.probes, 1);
    monitor_->change(kWired);
    clock_->clock().advance(1000);
    QCOMPARE(hosts_.probes, 1);
    monitor_->change(kWifi);
    clock_->clock().advance(1000);
    QCOMPARE(hosts_.probes, 2);
}

void TestConnectivityProvider::eventsWithinTheDelayEachCheck()
{
    makeProvider();
    monitor_->change(kWired);
    clock_->clock().advance(100);
    monitor_->change(kWifi);
    clock_->clock().advance(100);
    monitor_->change(kWired);
    clock_->clock().advance(2000);
    QCOMPARE(hosts_.probes, 3); // no earlier check is cancelled
    QVERIFY(!provider_->isWifi()); // the last check to finish decides
}

void TestConnectivityProvider::unreachableActiveHostSwitchesToTheOther()
{
    makeProvider();
    hosts_.primaryUp = false;
    auto check = track(provider_->checkConnection());
    clock_->clock().advance(1000);
    QVERIFY(finished(check));
    QVERIFY(hosts_.onFallback);
    QVERIFY(provider_->isServerReachable());
    QCOMPARE(hosts_.restores, 0); // only a healthy active host starts the return
}

void TestConnectivityProvider::neitherHostAnswersUntilRetry()
{
    makeProvider();
    hosts_.primaryUp = hosts_.fallbackUp = false;
    auto check = track(provider_->checkConnection());
    clock_->clock().advance(1000);
    QVERIFY(finished(check)); // still connected to the network
    QVERIFY(!provider_->isServerReachable());
    QVERIFY(!provider_->isOnline());

    // The retry button of the banner runs a new check.
    hosts_.primaryUp = true;
    auto retry = track(provider_->checkConnection());
    clock_->clock().advance(1000);
    QVERIFY(finished(retry));
    QVERIFY(provider_->isServerReachable());
    QVERIFY(provider_->isOnline());
}

void TestConnectivityProvider::noCallbacksWhenBackendUnreachableAfterOutage()
{
    makeProvider();
    addLoggingCallbacks(3);
    goOffline();
    hosts_.primaryUp = hosts_.fallbackUp = false;
    monitor_->change(kWired);
    clock_->clock().advance(5000);
    QVERIFY(provider_->isConnected());
    QVERIFY(!provider_->isServerReachable());
    QVERIFY(log_.isEmpty());
}

void TestConnectivityProvider::failingCallbackEndsTheCheck()
{
    makeProvider();
    addLoggingCallbacks(1);
    provider_->addReconnectCallback([this]() -> QCoro::Task<void> {
        log_.append(u"fail"_qs);
        co_await sleepFor(10);
        throw std::runtime_error("reload failed");
    });
    addLoggingCallbacks(1);

    goOffline();
    monitor_->current = kWifi;
    auto check = track(provider_->checkConnection());
    clock_->clock().advance(2000);
    QVERIFY(check->done);
    QVERIFY(check->error);
    QCOMPARE(log_, (QStringList{u"start 1"_qs, u"end 1"_qs, u"fail"_qs}));
    QVERIFY(!provider_->isChecking());
    QVERIFY(!provider_->isWifi()); // the Wi-Fi step was skipped
    QVERIFY(provider_->isConnected());

    // The next transition runs every callback again.
    monitor_->change(kWifi); // already connected: no callbacks
    clock_->clock().advance(2000);
    QCOMPARE(log_.size(), 3);
    log_.clear();
    goOffline();
    auto next = track(provider_->checkConnection(kWired));
    clock_->clock().advance(2000);
    QVERIFY(next->done && next->error);
    QCOMPARE(log_, (QStringList{u"start 1"_qs, u"end 1"_qs, u"fail"_qs}));
}

void TestConnectivityProvider::checkingFlagAndWifi()
{
    makeProvider();
    QList<bool> checkingSeen;
    connect(provider_.get(), &ChangeNotifier::changed, this,
            [&] { checkingSeen.append(provider_->isChecking()); });
    auto check = track(provider_->checkConnection(kWifi));
    QVERIFY(provider_->isChecking());
    clock_->clock().advance(hosts_.probeMs - 1);
    QVERIFY(provider_->isChecking()); // the probe is still out
    clock_->clock().advance(1);
    QVERIFY(!provider_->isChecking());
    QVERIFY(finished(check));
    QVERIFY(provider_->isWifi());
    QCOMPARE(checkingSeen.first(), true);
    QCOMPARE(checkingSeen.last(), false);

    auto wired = track(provider_->checkConnection(kWired));
    clock_->clock().advance(1000);
    QVERIFY(finished(wired));
    QVERIFY(!provider_->isWifi());
}

void TestConnectivityProvider::onlyMobileWifiEthernetCountAsOnline_data()
{
    QTest::addColumn<ConnectionKinds>("kinds");
    QTest::addColumn<bool>("online");
    QTest::newRow("none") << kOffline << false;
    QTest::newRow("empty") << ConnectionKinds{} << false;
    QTest::newRow("vpn") << ConnectionKinds{ConnectionKind::vpn} << false;
    QTest::newRow("bluetooth") << ConnectionKinds{ConnectionKind::bluetooth} << false;
    QTest::newRow("other") << ConnectionKinds{ConnectionKind::other} << false;
    QTest::newRow("mobile") << ConnectionKinds{ConnectionKind::mobile} << true;
    QTest::newRow("wifi") << kWifi << true;
    QTest::newRow("ethernet") << kWired << true;
    QTest::newRow("vpn over wifi") << ConnectionKinds{ConnectionKind::vpn, ConnectionKind::wifi} << true;
}

void TestConnectivityProvider::onlyMobileWifiEthernetCountAsOnline()
{
    QFETCH(ConnectionKinds, kinds);
    QFETCH(bool, online);
    QCOMPARE(hasUsableConnection(kinds), online);

    makeProvider();
    auto check = track(provider_->checkConnection(kinds));
    clock_->clock().advance(ConnectivityProvider::kDisconnectDelayMs + 1000);
    QVERIFY(check->done && !check->error);
    QCOMPARE(provider_->isConnected(), online);
}

// The platform monitor of this machine (no NetworkManager here): the holder starts connected and
// reachable whatever the monitor can tell, and a monitor answer is never an empty list.
void TestConnectivityProvider::platformMonitorStartsConnected()
{
    auto monitor = std::make_unique<QtConnectivityMonitor>();
    const auto kinds = monitor->currentConnections();
    if (kinds)
        QVERIFY(!kinds->isEmpty());
    ConnectivityProvider provider(std::move(monitor), hosts_.reachability());
    QVERIFY(provider.isConnected());
    QVERIFY(provider.isServerReachable());
}

// The real host resolver over two loopback backends: a check probes the active host with
// "IsOnCheck" and switches to the other host when only that one answers.
void TestConnectivityProvider::backendChecksGoThroughTheHostResolver()
{
    clock_.reset(); // real time: the loopback servers answer on real timers
    testsupport::trustTestCa();
    FakeBackend primary;
    FakeBackend fallback;
    testsupport::pointApiAt(primary, &fallback);
    ApiHostResolver& resolver = ApiHostResolver::instance();
    resolver.resetForTests();

    auto monitor = std::make_unique<FakeMonitor>();
    ConnectivityProvider provider(std::move(monitor), ServerReachability::fromApiHostResolver());
    auto runCheck = [&provider] {
        auto check = track(provider.checkConnection(kWired));
        return testsupport::waitUntil([&] { return check->done; }, 30000) && finished(check);
    };

    // The primary host answers, healthy ("false" counts as an answer).
    QVERIFY(runCheck());
    QVERIFY(provider.isServerReachable());
    QCOMPARE(primary.count(u"IsOnCheck"_qs), 1);
    QCOMPARE(resolver.activeHost(), primary.host());

    // The primary host fails, the fall-back host answers: the check switches hosts.
    primary.setAnswer(u"IsOnCheck"_qs, FakeAnswer::withStatus(503));
    fallback.setAnswer(u"IsOnCheck"_qs, FakeAnswer::text("true"));
    QVERIFY(runCheck());
    QVERIFY(provider.isServerReachable());
    QCOMPARE(resolver.activeHost(), fallback.host());

    // Neither host answers: unreachable, still connected.
    fallback.setAnswer(u"IsOnCheck"_qs, FakeAnswer::text("ok"));
    QVERIFY(runCheck());
    QVERIFY(provider.isConnected());
    QVERIFY(!provider.isServerReachable());

    // The retry after the primary host recovered finds it again.
    primary.setAnswer(u"IsOnCheck"_qs, FakeAnswer::text("false"));
    QVERIFY(runCheck());
    QVERIFY(provider.isServerReachable());
    QCOMPARE(resolver.activeHost(), primary.host());
    resolver.resetForTests();
}

void TestConnectivityProvider::routeTablesGiveTheConnections_data()
{
    const QByteArray v4Header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const QByteArray v4Default = v4Header + "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    const QByteArray v4Subnet = v4Header + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    const QByteArray v6Any = "00000000000000000000000000000000 00 00000000000000000000000000000000 00 ";
    QTest::addColumn<QByteArray>("ipv4");
    QTest::addColumn<QByteArray>("ipv6");
    QTest::addColumn<ConnectionKinds>("kinds");
    QTest::newRow("IPv4 default route") << v4Default << QByteArray() << kWired;
    QTest::newRow("only a subnet route") << v4Subnet << QByteArray() << kOffline;
    QTest::newRow("default over a downed interface") << QByteArray(v4Default).replace("eth0", "down0") << QByteArray() << kOffline;
    QTest::newRow("default over Wi-Fi") << QByteArray(v4Default).replace("eth0", "wlan0") << QByteArray() << kWifi;
    QTest::newRow("IPv6 default route") << v4Header
        << v6Any + "fe800000000000000000000000000001 00000400 00000001 00000000 00000003     eth0\n" << kWired;
    QTest::newRow("IPv6 unreachable default on lo") << v4Header
        << v6Any + "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n" << kOffline;
    QTest::newRow("truncated lines") << QByteArray("Iface\n\neth0 00000000\n") << QByteArray("0000\n") << kOffline;
}

void TestConnectivityProvider::routeTablesGiveTheConnections()
{
    QFETCH(QByteArray, ipv4);
    QFETCH(QByteArray, ipv6);
    QFETCH(ConnectionKinds, kinds);
    const auto isUp = [](const QString& name) { return name != u"down0"_qs; };
    const auto isWireless = [](const QString& name) { return name.startsWith(u"wlan"_qs); };
    QVERIFY(QtConnectivityMonitor::kindsFromRouteTables(ipv4, ipv6, isUp, isWireless) == kinds);
}

// The platform monitor in a private network namespace: a default route that goes and comes back is
// seen by the monitor's change events; an interface that was down and returns with its route is
// found by the retry button of the offline banner at once, before any change event's check runs.
void TestConnectivityProvider::networkThatReturnsIsLearnedAgain()
{
    if (!testsupport::privateNetworkSkipReason().isEmpty())
        QSKIP(qPrintable(testsupport::privateNetworkSkipReason()));
    QString error;
    QVERIFY2(testsupport::setDefaultRoute(true, &error), qPrintable(error));
    auto monitor = std::make_unique<QtConnectivityMonitor>();
    QtConnectivityMonitor* platform = monitor.get();
    provider_ = std::make_unique<ConnectivityProvider>(std::move(monitor), hosts_.reachability());
    QVERIFY(platform->currentConnections() == std::optional<ConnectionKinds>(kWired));
    addLoggingCallbacks(1);
    // Real netlink events, manual check and disconnect delays.
    const auto advanceUntil = [this](const std::function<bool()>& condition) {
        return testsupport::waitUntil([&] {
            clock_->clock().advance(100);
            return condition();
        }, 20000);
    };
    const QStringList oneRun{u"start 1"_qs, u"end 1"_qs};

    QVERIFY2(testsupport::setDefaultRoute(false, &error), qPrintable(error));
    QVERIFY(advanceUntil([this] { return !provider_->isConnected(); }));
    QVERIFY2(testsupport::setDefaultRoute(true, &error), qPrintable(error));
    QVERIFY(advanceUntil([this] { return provider_->isConnected() && !provider_->isChecking(); }));
    QCOMPARE(log_, oneRun);

    log_.clear();
    QVERIFY2(testsupport::setInterfaceUp(false, &error), qPrintable(error));
    QVERIFY(advanceUntil([this] { return !provider_->isConnected(); }));
    NoInternetConnectionBanner banner(provider_.get());
    banner.resize(600, 400);
    banner.show();
    QVERIFY2(testsupport::setInterfaceUp(true, &error), qPrintable(error));
    QVERIFY2(testsupport::setDefaultRoute(true, &error), qPrintable(error));
    auto* retry = banner.findChild<SoftButton*>();
    QVERIFY(retry && retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    clock_->clock().advance(ConnectivityProvider::kCheckDelayMs - 100); // the probe and callback only
    QVERIFY(provider_->isConnected());
    QCOMPARE(log_, oneRun);
}

int main(int argc, char** argv)
{
    testsupport::enterPrivateNetwork(argc, argv);
    QApplication app(argc, argv);
    TestConnectivityProvider t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_connectivity_provider.moc"
