// The console's holders over the fake backend: the user list (paging, a reload while a page is
// on its way, ban and unban, a second tap while the first runs, a refused token), the donation
// list on a loopback donation service (daily totals, failed and unreadable sums, no request
// without a token, the secret URL kept out of breadcrumbs and errors) and the page position.
#include <QtTest>

#include "admin_fixture.h"
#include "admin_page/providers/admin_page_provider.h"
#include "admin_page/providers/admin_users_provider.h"
#include "admin_page/providers/donate_pay_admin_provider.h"
#include "admin_page/services/donate_pay_api_service.h"
#include "components/pager/page_controller.h"
#include "utils/crash_reporter.h"

using testsupport::FakeAnswer;

// Checks the state holders behind the console without a window, by calling their methods and
// comparing their state with the requests the fake backend recorded. A list holder starts loading
// as soon as it is constructed, so answers and build settings have to be in place before that.
// Later steps change the answer and start the next operation, with spawn() when the test must act
// while it runs and with run() when it should finish first. init() makes a new fixture in the
// shared member f for each test, and cleanup() drops it.
class TestAdminHolders : public QObject {
    Q_OBJECT

    static QList<qint64> idsOf(const AdminUsersProvider& holder)
    {
        // Keeps the holder's order, so comparing with an expected list also catches users in the
        // wrong order.
        QList<qint64> out;
        for (const AdminUser& u : holder.users())
            out << u.userId;
        return out;
    }

    void useDonationService(const QString& token = QStringLiteral("dummy-token-0123456789"))
    {
        // Points the global build settings at the fake backend. Call it before making a
        // DonatePayAdminProvider, which loads from its constructor.
        BuildSettings::instance().donatePayEndpoint = f->backend->url(QStringLiteral("/api/v1/transactions")).toString();
        BuildSettings::instance().donatePayToken = token;
    }

private slots:
    void init()
    {
        // Breadcrumbs are kept globally, so they are emptied here; the search for the secret then
        // sees just the lines of its own test.
        CrashReporter::resetForTests();
        f = std::make_unique<admintest::Fixture>();
    }
    void cleanup() { f.reset(); }

    void usersPageAndReloadWithoutDuplicates()
    {
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(admintest::usersPage(100, 1)));
        AdminUsersProvider holder;
        // Already true before the event loop has turned once, so a screen built on the holder can
        // show loading from its first frame.
        QVERIFY(holder.isLoading());
        QVERIFY(testsupport::waitUntil([&] { return !holder.isLoading(); }));
        QCOMPARE(holder.length(), 100);
        QCOMPARE(f->backend->requests(QStringLiteral("GetUsers")).last().query(QStringLiteral("skip")), QStringLiteral("0"));

        // The next page is slow; a reload meanwhile drops it when it lands.
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(admintest::usersPage(100, 101)).after(300));
        holder.skip += holder.take; // what the paging rule does before it asks
        spawn(holder.loadMore());
        // The slow request must have reached the backend before the answer is changed below;
        // otherwise it could be served the reload's two users and the overlap wouldn't happen.
        QVERIFY(f->backend->waitForCount(QStringLiteral("GetUsers"), 2));
        spawn(holder.loadMore()); // a second ask while the page loads is ignored
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(admintest::usersPage(2, 500)));
        spawn(holder.loadUsers());
        QVERIFY(f->backend->waitForCount(QStringLiteral("GetUsers"), 3));
        QVERIFY(testsupport::waitUntil([&] { return !holder.isLoading(); }));
        // The reload ends well before the delayed page. Without this wait the list would be
        // compared before the late answer had a chance to spoil it.
        QVERIFY(testsupport::waitForExchangesToEnd());
        QCOMPARE(idsOf(holder), (QList<qint64>{500, 501}));
        // First load, slow page and reload make three; a fourth would mean that the repeated
        // loadMore() had been sent.
        QCOMPARE(f->backend->count(QStringLiteral("GetUsers")), 3);
        QCOMPARE(f->backend->requests(QStringLiteral("GetUsers")).at(1).query(QStringLiteral("skip")), QStringLiteral("100"));
        // The reload went back to 0 although skip had been raised to 100 for the page before it.
        QCOMPARE(f->backend->requests(QStringLiteral("GetUsers")).at(2).query(QStringLiteral("skip")), QStringLiteral("0"));
    }

    void banThenUnbanAndOneRequestPerTap()
    {
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(admintest::usersPage(3, 10)));
        AdminUsersProvider holder;
        QVERIFY(testsupport::waitUntil([&] { return holder.length() == 3; }));
        // The delay keeps the first ban in flight long enough for the second tap to meet a busy
        // user.
        f->admin->setAnswer(QStringLiteral("Ban"), FakeAnswer::withStatus(200).after(150));
        spawn(holder.toggleBan(11));
        // Checked straight after spawn(), with no turn of the event loop: the busy mark has to be
        // set before the request is awaited, or a quick second tap would slip through. The ids are
        // 10, 11 and 12, so user 11 is at index 1.
        QVERIFY(holder.users().at(1).isBusy);
        spawn(holder.toggleBan(11)); // ignored while the first runs
        QVERIFY(testsupport::waitUntil([&] { return !holder.users().at(1).isBusy; }));
        QVERIFY(holder.users().at(1).banned);
        QCOMPARE(f->backend->count(QStringLiteral("Ban")), 1);
        QCOMPARE(f->backend->requests(QStringLiteral("Ban")).last().verb, QByteArray("POST"));

        // A true result from run() here means that the call finished, not that the backend agreed:
        // the refused ban below passes the same check. The outcome is read from the user's flags.
        QVERIFY(testsupport::run(holder.toggleBan(11)));
        QVERIFY(!holder.users().at(1).banned);
        QCOMPARE(f->backend->requests(QStringLiteral("Ban")).last().verb, QByteArray("DELETE"));

        // A refused ban leaves the user as shown and ready for another try.
        f->admin->setAnswer(QStringLiteral("Ban"), FakeAnswer::withStatus(500));
        QVERIFY(testsupport::run(holder.toggleBan(12)));
        QVERIFY(!holder.users().at(2).banned);
        QVERIFY(!holder.users().at(2).isBusy);
        QVERIFY(testsupport::run(holder.toggleBan(999))); // unknown: nothing sent
        // Ban, unban and the refused ban make three; the unknown id 999 and the ignored second tap
        // added nothing.
        QCOMPARE(f->backend->count(QStringLiteral("Ban")), 3);
    }

    void badUsersAnswerKeepsTheList()
    {
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(admintest::usersPage(100, 1)));
        AdminUsersProvider holder;
        QVERIFY(testsupport::waitUntil([&] { return holder.length() == 100; }));
        // The array is never closed, so the whole answer fails to parse although its first object
        // is complete. The 100 users held must stay and loading must end.
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(QByteArray("[{\"userId\":1}")));
        holder.skip += holder.take;
        QVERIFY(testsupport::run(holder.loadMore()));
        QCOMPARE(holder.length(), 100);
        QVERIFY(!holder.isLoading());
    }

    // A stored user record edited to say "administrator" opens nothing on the backend: the token
    // is checked there.
    void editedAdministratorFlagGetsNothing()
    {
        // Replaces the fixture's default user with id 7, whose stored flag says administrator. The
        // answer set next holds three users, so an empty list can come only from the refusal.
        f->signIn(7, true);
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(admintest::usersPage(3, 10)));
        AdminUsersProvider holder;
        QVERIFY(testsupport::waitUntil([&] { return !holder.isLoading(); }));
        QCOMPARE(holder.length(), 0);
        QCOMPARE(f->backend->requests(QStringLiteral("GetUsers")).last().header("authorization"), QByteArray("Bearer token-7"));
    }

    void donationTotalsOnALoopbackService()
    {
        useDonationService();
        // Sums come as text. The rows cover two payments on one day, a failed one, one whose sum
        // isn't a number, and an early day placed last to show that the totals are sorted.
        const QJsonArray data{
            admintest::transaction("2026-01-03T10:00:00", "100.50"),
            admintest::transaction("2026-01-03T18:30:00", "49.50"),
            admintest::transaction("2026-01-04T09:00:00", "300", "failed"),
            admintest::transaction("2026-01-05T09:00:00", "много"),
            admintest::transaction("2026-01-01T12:00:00", "10", "success", QJsonValue()),
        };
        f->backend->setPathAnswer(QStringLiteral("/api/v1/transactions"), FakeAnswer::json(admintest::transactionsBody(data)));
        DonatePayAdminProvider holder;
        QVERIFY(testsupport::waitUntil([&] { return !holder.isLoading(); }));
        // All five rows stay in the list, including the failed and the unreadable one; leaving
        // rows out is the work of dailyTotals().
        QCOMPARE(holder.transactions().size(), 5);
        const auto r = f->backend->requestsForPath(QStringLiteral("/api/v1/transactions")).last();
        QCOMPARE(r.verb, QByteArray("GET"));
        QCOMPARE(r.queryItems.size(), 4);
        QCOMPARE(r.queryItems.at(0), qMakePair(QStringLiteral("access_token"), QStringLiteral("dummy-token-0123456789")));
        QCOMPARE(r.queryItems.at(1), qMakePair(QStringLiteral("limit"), QStringLiteral("100")));
        QCOMPARE(r.queryItems.at(2), qMakePair(QStringLiteral("skip"), QStringLiteral("0")));
        QCOMPARE(r.queryItems.at(3), qMakePair(QStringLiteral("type"), QStringLiteral("donation")));
        // The donation service gets its own token in the query. The signed-in user's bearer token
        // belongs to the backend and must not go along.
        QVERIFY(!r.hasHeader("authorization"));

        // Same day summed, the failed one and the unreadable sum left out, days in order.
        const auto totals = DonatePayAdminProvider::dailyTotals(holder.transactions());
        // The 3rd adds up to 100.50 + 49.50 = 150. The 4th and the 5th have nothing to count and
        // are missing altogether, not listed with a total of 0.
        QCOMPARE(totals.size(), 2);
        QCOMPARE(totals.at(0).day, QStringLiteral("2026-01-01"));
        QCOMPARE(totals.at(0).total, 10.0);
        QCOMPARE(totals.at(1).day, QStringLiteral("2026-01-03"));
        QCOMPARE(totals.at(1).total, 150.0);
        // An unreadable sum is stored as no value, which keeps it apart from a real payment of 0.
        QVERIFY(!holder.transactions().at(3).sum.has_value());
        QCOMPARE(holder.transactions().at(4).paymentSystem(), QString()); // "vars" null
        QCOMPARE(holder.transactions().at(0).paymentSystem(), QStringLiteral("card"));
    }

    void donationFailuresKeepTheListAndTheSecret()
    {
        // A token with a distinctive word in it, so the checks below can search for it in text.
        useDonationService(QStringLiteral("SECRET-TOKEN-42"));
        f->backend->setPathAnswer(QStringLiteral("/api/v1/transactions"),
                                  FakeAnswer::json(admintest::transactionsBody({admintest::transaction("2026-01-03T10:00:00", "5")})));
        DonatePayAdminProvider holder;
        QVERIFY(testsupport::waitUntil([&] { return !holder.isLoading(); }));
        QCOMPARE(holder.transactions().size(), 1);

        // A refusal with a readable body: the body ends up in lastError(), while the transaction
        // already held stays.
        f->backend->setPathAnswer(QStringLiteral("/api/v1/transactions"), FakeAnswer::json(QByteArray("{\"error\":\"limit\"}"), 429));
        holder.loadMore();
        QVERIFY(testsupport::waitUntil([&] { return !holder.isLoading(); }));
        QCOMPARE(holder.transactions().size(), 1);
        QCOMPARE(holder.lastError(), QStringLiteral("Failed to load transactions: {\"error\":\"limit\"}"));
        f->backend->setPathAnswer(QStringLiteral("/api/v1/transactions"), FakeAnswer::resetAfterRequest());
        holder.loadMore();
        // Requests so far are the first load, the 429 and this reset, hence 3. Waiting for the
        // count too proves that the holder did ask again after a failure and wasn't merely idle.
        QVERIFY(testsupport::waitUntil([&] { return f->backend->countPath(QStringLiteral("/api/v1/transactions")) == 3 && !holder.isLoading(); }));
        // Valid JSON with status 200, but the record has none of the expected fields. It must add
        // no half-filled row to the list.
        f->backend->setPathAnswer(QStringLiteral("/api/v1/transactions"), FakeAnswer::json(QByteArray("{\"data\":[{\"what\":1}]}")));
        holder.loadMore();
        QVERIFY(testsupport::waitUntil([&] { return f->backend->countPath(QStringLiteral("/api/v1/transactions")) == 4 && !holder.isLoading(); }));
        QCOMPARE(holder.transactions().size(), 1);
        // The parameter name is searched for as well as the token, so a logged query string is
        // caught even if its value had been cut or masked.
        for (const QString& line : CrashReporter::breadcrumbs())
            QVERIFY2(!line.contains(QStringLiteral("SECRET")) && !line.contains(QStringLiteral("access_token")), qPrintable(line));
        QVERIFY(!holder.lastError().contains(QStringLiteral("SECRET")));

        // A reload while a page is on its way: the late page is dropped.
        f->backend->setPathAnswer(QStringLiteral("/api/v1/transactions"),
                                  FakeAnswer::json(admintest::transactionsBody({admintest::transaction("2026-01-03T10:00:00", "7")})).after(300));
        holder.loadMore();
        f->backend->setPathAnswer(QStringLiteral("/api/v1/transactions"),
                                  FakeAnswer::json(admintest::transactionsBody({admintest::transaction("2026-01-02T10:00:00", "9")})));
        QVERIFY(testsupport::run(holder.reloadDonatePayTransactions()));
        QVERIFY(testsupport::waitForExchangesToEnd());
        // One transaction with the sum 9 shows that the reload replaced the old list, which held
        // the payment of 5, and didn't add to it.
        QCOMPARE(holder.transactions().size(), 1);
        QCOMPARE(*holder.transactions().at(0).sum, 9.0);
    }

    void donationWithoutTokenSendsNothing_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("token");
        // The endpoint column holds just a scheme, which the test puts on the backend's address;
        // an empty one means that no endpoint is set at all.
        QTest::newRow("no token") << "https" << "";
        QTest::newRow("no endpoint") << "" << "dummy";
        QTest::newRow("plain http endpoint") << "http" << "dummy";
    }
    void donationWithoutTokenSendsNothing()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, token);
        // Swaps the scheme of the backend's https address: "http" gives the same host and path
        // over plain http, while "https" leaves the address as it was.
        BuildSettings::instance().donatePayEndpoint =
            endpoint.isEmpty() ? QString() : f->backend->url(QStringLiteral("/api/v1/transactions")).toString().replace(QStringLiteral("https:"), endpoint + QLatin1Char(':'));
        BuildSettings::instance().donatePayToken = token;
        DonatePayAdminProvider holder;
        // Loading still has to end when nothing is sent, or the page would stay in its loading
        // state for good.
        QVERIFY(testsupport::waitUntil([&] { return !holder.isLoading(); }));
        QVERIFY(holder.transactions().isEmpty());
        // Counts requests over all paths, so one sent to a different address on the backend would
        // be noticed too.
        QCOMPARE(f->backend->totalCount(), 0);
    }

    void consolePagePosition()
    {
        AdminPageProvider pages;
        QVERIFY(!pages.canMoveUp());
        // A move up from page 0 is ignored; the position doesn't go negative or wrap round to the
        // last page.
        pages.movePageUp();
        QCOMPARE(pages.currentPage(), 0);
        // Six moves are more than the five pages allow, so the extra ones must stop at the last
        // index, 4.
        for (int i = 0; i < 6; ++i)
            pages.movePageDown();
        QCOMPARE(pages.currentPage(), AdminPageProvider::kPageCount - 1);
        QVERIFY(!pages.canMoveDown());
        // Sets the position directly, without a move, and then checks that the next move counts
        // from there: 2 goes to 1.
        pages.setCurrentPage(2);
        pages.movePageUp();
        QCOMPARE(pages.currentPage(), 1);
    }

private:
    std::unique_ptr<admintest::Fixture> f;
};

// No widgets are used, so a QCoreApplication without a display is enough; it still provides the
// event loop that the network replies need.
QTEST_GUILESS_MAIN(TestAdminHolders)
#include "tst_admin_holders.moc"
