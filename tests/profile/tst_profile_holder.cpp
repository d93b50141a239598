// The profile state holder over the fake backend: the page-level load for the own and another
// user's profile, the rating check (driven by a manual clock and a seeded random source), the lazy
// loads and their month arithmetic, the actions and their failure paths, and the reset when the
// held user changes.
#include <QClipboard>
#include <QSignalSpy>
#include <QtTest>

#include "profile_fixture.h"
#include "friends/friends_registration.h"
#include "user_profile_page/profile_registration.h"
#include "user_profile_page/providers/profile_provider.h"
#include "utils/build_settings.h"
#include "utils/clock.h"

using profiletest::run;
using testsupport::FakeAnswer;

namespace profile_holder_test {
// Builds a User reply from the fixture's profile JSON for this id. The optional edit runs on the
// object before it is serialised, so a row can drop a key or change its type while the rest stays
// as the fixture made it.
QByteArray profileBody(qint64 id, const std::function<void(QJsonObject&)>& edit = {})
{
    QJsonObject o = profiletest::profileJson(id);
    if (edit)
        edit(o);
    return profiletest::body(o);
}
} // namespace profile_holder_test

using namespace profile_holder_test;

// Each test scripts the backend's answers by method name, builds a ProfileProvider and drives its
// tasks to the end with run(). It then checks three sides: the holder's public fields, the
// requests the backend recorded, and what reached the shared preferences, snack bars or clipboard.
// A holder built without an id shows the signed-in user, one built with an id shows that user, so
// signIn() comes before the holder wherever its stored profile matters.
class TestProfileHolder : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so rows share
    // neither the fixture nor the clock.
    void init()
    {
        fixture = std::make_unique<profiletest::Fixture>();
        // Noon on 31 March 2026 is the base of the expected dates and months below. Moving it
        // would break the month tables, and being the 31st it makes a step back by one month land
        // on a day February doesn't have.
        clock = std::make_unique<ScopedManualClock>(QDateTime(QDate(2026, 3, 31), QTime(12, 0)));
        registerProfileScreens();
        registerFriendsScreens(); // the profile's friend request goes through the friends service
    }
    void cleanup()
    {
        // Torn down in the reverse of the order in init(), so the clock goes while the fixture
        // still exists.
        clock.reset();
        fixture.reset();
    }

    // The stored user is there right after construction, before any request. A reply with nothing
    // but userId is not a usable profile: loading ends, notFound stays false and the stored name
    // survives. A full reply then replaces the name, and its "hentai" flag is written through to
    // the shared preferences.
    void ownProfileLoadsAndKeepsTheStoredUserOnFailure()
    {
        fixture->signIn(7);
        ProfileProvider own;
        QVERIFY(own.profile);
        QCOMPARE(own.profile->name, QStringLiteral("Кира"));
        fixture->backend->setAnswer("User", FakeAnswer::json(QByteArray("{\"userId\":7}")));
        run(own.fetchProfile());
        QVERIFY(!own.isLoading);
        QVERIFY(!own.notFound);
        QCOMPARE(own.profile->name, QStringLiteral("Кира"));

        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(7, [](QJsonObject& o) { o["hentai"] = true; })));
        run(own.fetchProfile());
        QCOMPARE(own.profile->name, QStringLiteral("Мика 7"));
        QVERIFY(SharedPrefs::instance().hentai());
    }

    // With nobody signed in and no id given there is no one to load, so fetchProfile() ends
    // without a request and without a change signal.
    void guestHolderWithoutProfileDoesNothing()
    {
        ProfileProvider own;
        QSignalSpy changes(&own, &ChangeNotifier::changed);
        run(own.fetchProfile());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(fixture->backend->count("User"), 0);
    }

    // A refused request and a 200 reply that can't be read must end the same way. The rows cover a
    // missing required key, a wrong type and JSON cut after 30 bytes. Unlike the own profile,
    // there is no stored copy to fall back on, so notFound is set.
    void otherProfileUnreadableIsNotFound_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("404") << QByteArray() << 404;
        QTest::newRow("no rank") << profileBody(9, [](QJsonObject& o) { o.remove("rank"); }) << 200;
        QTest::newRow("lastOnline number") << profileBody(9, [](QJsonObject& o) { o["lastOnline"] = 5; }) << 200;
        QTest::newRow("truncated") << profileBody(9).left(30) << 200;
    }
    void otherProfileUnreadableIsNotFound()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(reply, status));
        ProfileProvider other(9);
        run(other.fetchProfile());
        QVERIFY(other.notFound);
        QVERIFY(!other.isLoading);
        // The request carries the shown user's id, 9, and not that of the signed-in user 7.
        QCOMPARE(fixture->backend->requests("User").last().query("id"), QStringLiteral("9"));
    }

    // Rows 70 and 71 pin the threshold: 70 episodes store nothing, 71 store a date. The expected 3
    // + 5 days are a fixed 3 plus the 5 the seeded source returns, so from 31 March the date is 8
    // April. A local or a backend "already asked" mark suppresses the date, even at 900 episodes.
    void ratingCheck_data()
    {
        QTest::addColumn<int>("episodes");
        QTest::addColumn<bool>("askedToRate");
        QTest::addColumn<bool>("alreadyAsked");
        QTest::addColumn<int>("askInDays"); // -1: no date stored
        QTest::addColumn<bool>("ratingAsked");
        QTest::newRow("70 episodes") << 70 << false << false << -1 << false;
        QTest::newRow("71 episodes") << 71 << false << false << 3 + 5 << false;
        QTest::newRow("71 but already asked here") << 71 << false << true << -1 << true;
        // The backend's mark is also copied into the local preference, which starts unset in this
        // row and must end as true.
        QTest::newRow("asked by the backend") << 900 << true << false << -1 << true;
    }
    void ratingCheck()
    {
        QFETCH(int, episodes);
        QFETCH(bool, askedToRate);
        QFETCH(bool, alreadyAsked);
        QFETCH(int, askInDays);
        QFETCH(bool, ratingAsked);
        fixture->signIn(7);
        if (alreadyAsked)
            run(SharedPrefs::instance().setRatingAsked(true));
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(7, [&](QJsonObject& o) {
                                        o["totalEpisodes"] = episodes;
                                        o["askedToRate"] = askedToRate;
                                    })));
        ProfileProvider own;
        QList<QPair<int, int>> asked;
        // Replaces the random draw with one that records its bounds and returns 5. That makes the
        // date predictable and still lets the test check the range asked for. It has to be set
        // before fetchProfile(), where the check runs.
        own.setRandomSource([&](int lo, int hi) {
            asked << qMakePair(lo, hi);
            return 5;
        });
        run(own.fetchProfile());
        const auto date = SharedPrefs::instance().ratingAskDate();
        if (askInDays < 0) {
            QVERIFY(!date);
        } else {
            // Exactly one draw, with bounds 0 and 13; a second draw would add another pair and
            // fail here.
            QCOMPARE(asked, (QList<QPair<int, int>>{{0, 13}}));
            // Compared against the manual clock, so a holder reading the system time would fail.
            QCOMPARE(date->date(), clock->clock().now().date().addDays(askInDays));
        }
        QCOMPARE(SharedPrefs::instance().ratingAsked(), ratingAsked);
    }

    // 500 episodes and askedToRate false would store a date on the own profile, as the 71 row of
    // ratingCheck shows. Here neither the date nor the asked mark may appear, since the numbers
    // belong to someone else.
    void otherProfileRunsNoRatingCheck()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9, [](QJsonObject& o) {
                                        o["totalEpisodes"] = 500;
                                        o["askedToRate"] = false;
                                    })));
        ProfileProvider other(9);
        run(other.fetchProfile());
        QVERIFY(!SharedPrefs::instance().ratingAskDate());
        QVERIFY(!SharedPrefs::instance().ratingAsked());
    }

    // Adding needs all three: a signed-in viewer, a profile other than the viewer's, and
    // isMyFriend present and false. An absent key doesn't count as "not friends", so that row
    // expects no button.
    void whoMayAddAFriend_data()
    {
        QTest::addColumn<qint64>("signedIn"); // 0: nobody
        QTest::addColumn<qint64>("shown");
        QTest::addColumn<QJsonValue>("isMyFriend");
        QTest::addColumn<bool>("other");
        QTest::addColumn<bool>("canAdd");
        QTest::newRow("own profile") << qint64(7) << qint64(7) << QJsonValue(false) << false << false;
        QTest::newRow("other, not friends") << qint64(7) << qint64(9) << QJsonValue(false) << true << true;
        QTest::newRow("other, friends") << qint64(7) << qint64(9) << QJsonValue(true) << true << false;
        QTest::newRow("other, isMyFriend absent") << qint64(7) << qint64(9) << QJsonValue() << true << false;
        QTest::newRow("signed out viewer") << qint64(0) << qint64(9) << QJsonValue(false) << true << false;
    }
    void whoMayAddAFriend()
    {
        QFETCH(qint64, signedIn);
        QFETCH(qint64, shown);
        QFETCH(QJsonValue, isMyFriend);
        QFETCH(bool, other);
        QFETCH(bool, canAdd);
        if (signedIn)
            fixture->signIn(signedIn);
        // A default-constructed QJsonValue is null, which serves here as the sign to remove the
        // key instead of sending a null.
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(shown, [&](QJsonObject& o) {
                                        if (isMyFriend.isNull())
                                            o.remove("isMyFriend");
                                        else
                                            o["isMyFriend"] = isMyFriend;
                                    })));
        // The id is passed even for the own profile, so isOtherProfile() has to compare it with
        // the signed-in user and can't rely on how the holder was built.
        ProfileProvider holder(shown);
        run(holder.fetchProfile());
        QCOMPARE(holder.isOtherProfile(), other);
        QCOMPARE(holder.canAddFriend(), canAdd);
    }

    // One request serves two months, so the month-backs go up in twos from first: 0 and 2 for
    // three months, just 0 for two. The months come newest first, and 3 back from March crosses
    // the year into December, giving 12, 11, 10.
    void activityMonths_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("monthBacks");
        QTest::addColumn<QList<int>>("months");
        // Today is 31 March 2026.
        QTest::newRow("0, 3") << 0 << 3 << QStringList{"0", "2"} << QList<int>{3, 2, 1};
        QTest::newRow("0, 2") << 0 << 2 << QStringList{"0"} << QList<int>{3, 2};
        QTest::newRow("3, 3") << 3 << 3 << QStringList{"3", "5"} << QList<int>{12, 11, 10};
    }
    void activityMonths()
    {
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(QStringList, monthBacks);
        QFETCH(QList<int>, months);
        fixture->signIn(7);
        ProfileProvider own;
        run(own.loadUserActivity(first, count));
        QStringList sent;
        for (const auto& r : fixture->backend->requests("GetActivityHistory"))
            sent << r.query("monthBack");
        QCOMPARE(sent, monthBacks);
        QList<int> got;
        for (const UserActivity& a : own.userActivity)
            got << a.monthNum;
        QCOMPARE(got, months);
        // The counter grows by the months asked for, not to first + count: loading 3 months from
        // offset 3 on a new holder leaves 3, not 6.
        QCOMPARE(own.loadedActivityMonths, count);
        QVERIFY(!own.isActivityLoading);
        // February 2026 has 28 days, even when "a month ago" from the 31st is asked.
        if (first == 0)
            QCOMPARE(own.userActivity.at(1).days.size(), 28);
    }

    // The holder lays out its own calendar months and copies reply days into them by month number
    // and date. July was not asked for and is dropped, as are dates 0 and 32, which lie outside
    // March. Date 2 lands at index 1 and date 31 at index 30.
    void activityFillsMatchingMonthsOnly()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("GetActivityHistory", FakeAnswer::json(QByteArray(R"([
            {"monthNum":7,"days":[{"date":1,"episodeCount":9,"month":7}]},
            {"monthNum":3,"days":[{"date":2,"episodeCount":4,"month":3},{"date":32,"episodeCount":5,"month":3},
                                   {"date":0,"episodeCount":5,"month":3},{"date":31,"episodeCount":6,"month":3}]},
            {"monthNum":3,"days":[{"date":3,"episodeCount":8,"month":3}]}])")));
        ProfileProvider own;
        run(own.loadUserActivity(0, 2));
        QCOMPARE(own.userActivity.size(), 2);
        const UserActivity& march = own.userActivity.at(0);
        QCOMPARE(march.days.size(), 31);
        QCOMPARE(march.days.at(1).episodeCount, 4);
        QCOMPARE(march.days.at(30).episodeCount, 6);
        QCOMPARE(march.days.at(2).episodeCount, 0); // only the first matching reply month counts
        for (const ActivityDay& d : own.userActivity.at(1).days)
            QCOMPARE(d.episodeCount, 0); // no reply month for February
    }

    // The months are laid out even when the request fails, so the list and the counter stay in
    // step with what was asked.
    void failedActivityStillCountsItsMonths()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("GetActivityHistory", FakeAnswer::withStatus(500));
        ProfileProvider own;
        run(own.loadUserActivity(0, 3));
        QCOMPARE(own.userActivity.size(), 3);
        QCOMPARE(own.loadedActivityMonths, 3);
    }

    // The loads differ in how failure shows. Comments answered with 500 become a set but empty
    // list, while a pentagram reply that is an object instead of an array leaves the value unset.
    // The score stats row is the plain success case.
    void lazyLoads()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("GetPostedComments", FakeAnswer::withStatus(500));
        fixture->backend->setAnswer("GetPentagram", FakeAnswer::json(QByteArray("{}")));
        fixture->backend->setAnswer("ScoreStats", FakeAnswer::json(QByteArray(R"([{"score":10,"count":1}])")));
        ProfileProvider own;
        run(own.loadLastComments());
        QVERIFY(own.lastComments);
        QVERIFY(own.lastComments->isEmpty());
        QVERIFY(!own.isLastCommentsLoading);
        QCOMPARE(fixture->backend->requests("GetPostedComments").last().query("count"), QStringLiteral("5"));
        run(own.loadGenresPentagram());
        QVERIFY(!own.genresPentagram);
        run(own.loadScoreStats());
        QCOMPARE(own.scoreStats->size(), 1);
    }

    // Fills each lazily loaded part first, so that the checks after the switch prove a reset and
    // not merely a holder that was empty all along.
    void switchingUserDropsWhatWasLoaded()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("GetPostedComments", FakeAnswer::json(QByteArray("[]")));
        fixture->backend->setAnswer("ScoreStats", FakeAnswer::json(QByteArray(R"([{"score":10,"count":1}])")));
        fixture->backend->setAnswer("GetPentagram", FakeAnswer::json(QByteArray("[]")));
        ProfileProvider own;
        run(own.loadLastComments());
        run(own.loadScoreStats());
        run(own.loadGenresPentagram());
        run(own.loadUserActivity(0, 2));
        QVERIFY(own.lastComments && own.scoreStats && own.genresPentagram);

        // An activity answer for user 7 still on its way when user 8 signs in.
        fixture->backend->setAnswer("GetActivityHistory", FakeAnswer::json(QByteArray("[]")).after(300));
        // The earlier load of two months sent one request, so a count of 2 means this one has left
        // while user 7 is still signed in. The 300 ms delay keeps its answer pending across the
        // switch.
        auto late = own.loadUserActivity(2, 2);
        QVERIFY(fixture->backend->waitForCount("GetActivityHistory", 2));
        fixture->signIn(8);
        run(own.fetchProfile(true));
        QCOMPARE(own.profileId(), std::optional<qint64>(8));
        QVERIFY(!own.lastComments);
        QVERIFY(!own.scoreStats);
        QVERIFY(!own.genresPentagram);
        QVERIFY(own.userActivity.isEmpty());
        QCOMPARE(own.loadedActivityMonths, 0);
        // Lets the late answer arrive after the reset. It must add neither months nor to the
        // counter, or user 8 would see user 7's activity.
        run(std::move(late));
        QVERIFY(own.userActivity.isEmpty());
        QCOMPARE(own.loadedActivityMonths, 0);

        // Sign-out forgets the profile.
        own.clear();
        QVERIFY(!own.profileId());
    }

    void reportTellsTheOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("snack");
        QTest::newRow("taken") << 200 << QStringLiteral("Жалоба отправлена");
        QTest::newRow("refused") << 500 << QStringLiteral("Что-то пошло не так");
    }
    // report() needs just the id, so no profile is loaded first. Success and failure each give
    // exactly one snack bar.
    void reportTellsTheOutcome()
    {
        QFETCH(int, status);
        QFETCH(QString, snack);
        fixture->signIn(7);
        fixture->backend->setAnswer("ReportUser", FakeAnswer::withStatus(status));
        ProfileProvider other(9);
        run(other.report());
        QCOMPARE(fixture->backend->requests("ReportUser").last().query("otherUserId"), QStringLiteral("9"));
        const QStringList bars = fixture->takeSnackBars();
        QCOMPARE(bars.size(), 1);
        QVERIFY2(bars.first().contains(snack), qPrintable(bars.first()));
    }

    // Blocking flips the flag locally once the backend agrees and doesn't reload: the User count
    // is still 1 afterwards. Unblocking fetches the profile again, which raises it to 2, and the
    // flag then matches the fresh reply. A refusal of either leaves the flag alone and shows no
    // snack bar.
    void blockAndUnblock()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        ProfileProvider other(9);
        run(other.fetchProfile());
        // Created after the load so that its change signals aren't counted; the 0 below then
        // speaks for the refused block alone.
        QSignalSpy changes(&other, &ChangeNotifier::changed);

        fixture->backend->setAnswer("BlockUser", FakeAnswer::withStatus(500));
        run(other.block());
        QCOMPARE(other.profile->isBlocked, false);
        QCOMPARE(changes.count(), 0);
        fixture->backend->setAnswer("BlockUser", FakeAnswer::withStatus(200));
        run(other.block());
        QCOMPARE(other.profile->isBlocked, true);

        fixture->backend->setAnswer("UnBLockUser", FakeAnswer::withStatus(500));
        run(other.unblock());
        QCOMPARE(other.profile->isBlocked, true);
        QCOMPARE(fixture->backend->count("User"), 1);
        fixture->backend->setAnswer("UnBLockUser", FakeAnswer::withStatus(200));
        run(other.unblock());
        QCOMPARE(fixture->backend->count("User"), 2);
        QCOMPARE(other.profile->isBlocked, false);
        QVERIFY(fixture->takeSnackBars().isEmpty());
    }

    void addFriend_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("friendAfter");
        QTest::addColumn<bool>("errorShown");
        QTest::newRow("taken") << 200 << true << false;
        QTest::newRow("refused") << 500 << false << true;
    }
    // The change is optimistic: canAddFriend() turns false as soon as the call is made and returns
    // to true if the backend refuses. The 100 ms delay holds the answer back so that the state in
    // between can be checked.
    void addFriend()
    {
        QFETCH(int, status);
        QFETCH(bool, friendAfter);
        QFETCH(bool, errorShown);
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        fixture->backend->setAnswer("AddPendingFriend", FakeAnswer::withStatus(status).after(100));
        ProfileProvider other(9);
        run(other.fetchProfile());
        QVERIFY(other.canAddFriend());
        auto pending = other.addFriend();
        QVERIFY(!other.canAddFriend()); // the button goes at once
        run(std::move(pending));
        QCOMPARE(other.canAddFriend(), !friendAfter);
        const auto r = fixture->backend->requests("AddPendingFriend").last();
        QCOMPARE(r.verb, QByteArray("POST"));
        // The signed-in user is userId and the shown one friendId; swapping them would send the
        // request in the other direction.
        QCOMPARE(profiletest::queryOf(r), (QStringList{"userId=7", "friendId=9"}));
        QCOMPARE(r.body, QByteArray("null"));
        const QStringList bars = fixture->takeSnackBars();
        QCOMPARE(bars.size(), errorShown ? 1 : 0);
        if (errorShown)
            QVERIFY(bars.first().contains(QStringLiteral("Что-то пошло не так")));
    }

    // Without a count the call must do nothing, not even signal a change. After the load the
    // expected 2 depends on the inviteCount in the fixture's profile JSON, so the two have to
    // change together.
    void requestCount()
    {
        fixture->signIn(7);
        ProfileProvider own;
        QSignalSpy changes(&own, &ChangeNotifier::changed);
        own.minusFriendsRequestCount(); // no "inviteCount"
        QCOMPARE(changes.count(), 0);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(7)));
        run(own.fetchProfile());
        own.minusFriendsRequestCount();
        QCOMPARE(own.profile->inviteCount, 2);
    }

    // shareUser() copies a sentence with the name and the link, shareUserHold() the bare link. The
    // host comes from the build settings, which are set before either call.
    void shareCopiesTheLink()
    {
        fixture->signIn(7);
        BuildSettings::instance().webHost = QStringLiteral("velmora.example");
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        ProfileProvider other(9);
        run(other.fetchProfile());
        other.shareUser();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Пользователь «Мика 9» https://velmora.example/profile/9"));
        other.shareUserHold();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://velmora.example/profile/9"));
        QVERIFY(fixture->takeSnackBars().first().contains(QStringLiteral("Скопированно")));
    }

private:
    std::unique_ptr<profiletest::Fixture> fixture;
    std::unique_ptr<ScopedManualClock> clock;
};

// The share test reads the clipboard, which needs the GUI application object this macro creates.
QTEST_MAIN(TestProfileHolder)
#include "tst_profile_holder.moc"
