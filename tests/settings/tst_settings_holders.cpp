// The settings holders over the fake backend: the layout toggle and its key, what the settings
// holder reads at creation (quality names, the memory-card key on a build without cards), the
// profile load, the adult-content switch that waits for "ChangeHentai" and puts itself back on a
// refusal, one request per tap, and the other toggles' keys.
#include <QtTest>

#include "settings_fixture.h"
#include "utils/list_layout_provider.h"

using testsupport::FakeAnswer;

// Drives the settings holders directly, with no widgets, and checks three sides of each action:
// the value in the holder, the key in SharedPrefs and the requests the fake backend recorded.
// Holders are locals built over the shared SharedPrefs instance, so a test prepares the keys first
// and then creates the holder that reads them. Holder values can change ahead of the stored key,
// which is why many key checks poll with waitUntil instead of comparing at once.
class TestSettingsHolders : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so request counts and
    // prepared answers start afresh every time.
    void init() { f = std::make_unique<settingstest::Fixture>(); }
    void cleanup() { f.reset(); }

    void twoLayoutTogglesRestoreValueAndKey()
    {
        ListLayoutProvider layout;
        QVERIFY(!layout.isGrid());
        layout.toggleIsGrid();
        QVERIFY(layout.isGrid());
        QVERIFY(testsupport::waitUntil([] { return SharedPrefs::instance().isGridLayout(); }));
        layout.toggleIsGrid();
        QVERIFY(!layout.isGrid());
        QVERIFY(testsupport::waitUntil([] { return !SharedPrefs::instance().isGridLayout(); }));
        // The wait above has to come first: this provider starts from the stored key, and could
        // still read the earlier true if the second write had not landed.
        ListLayoutProvider again; // a new run reads the key
        QVERIFY(!again.isGrid());
    }

    void qualityNames_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("quality");
        QTest::newRow("best") << "best" << int(PreferredQuality::best);
        QTest::newRow("worst") << "worst" << int(PreferredQuality::worst);
        QTest::newRow("medium") << "medium" << int(PreferredQuality::medium);
        // Matching is case-sensitive, so "Best" is an unknown name and falls back to medium, just
        // as the empty text does.
        QTest::newRow("other text") << "Best" << int(PreferredQuality::medium);
        QTest::newRow("empty") << "" << int(PreferredQuality::medium);
    }
    void qualityNames()
    {
        QFETCH(QString, stored);
        QFETCH(int, quality);
        QVERIFY(testsupport::run(SharedPrefs::instance().setPreferredQuality(stored)));
        SettingsPageProvider holder(SharedPrefs::instance(), nullptr, true);
        QCOMPARE(int(holder.preferredQuality()), quality);
        QVERIFY(testsupport::run(holder.setPreferredQuality(PreferredQuality::worst)));
        QCOMPARE(SharedPrefs::instance().preferredQuality(), QStringLiteral("worst"));
    }

    void memoryCardKeyIsResetOnThisBuild()
    {
        // Set to true beforehand so that the reset done while the holder is created can be seen.
        QVERIFY(testsupport::run(SharedPrefs::instance().setDownloadOnSdCard(true)));
        SettingsPageProvider holder(SharedPrefs::instance(), nullptr, true);
        QCOMPARE(holder.downloadPathType(), DownloadPath::phone);
        QVERIFY(!holder.sdCardAvailable());
        QVERIFY(testsupport::waitUntil([] { return !SharedPrefs::instance().downloadOnSdCard(); }));
    }

    void profileLoadFillsNameAndAdultContent()
    {
        SettingsPageProvider holder(SharedPrefs::instance(), nullptr, true);
        // Before the load the name comes from the stored user; afterwards the text field holds the
        // name from the backend's answer.
        QCOMPARE(holder.initialName(), QStringLiteral("User 7"));
        QVERIFY(!holder.hentai());
        QVERIFY(testsupport::run(holder.loadProfile()));
        QCOMPARE(f->backend->requests(QStringLiteral("User")).last().query(QStringLiteral("id")), QStringLiteral("7"));
        QCOMPARE(holder.nameController()->text(), QStringLiteral("Кира"));
        QVERIFY(holder.hentai());
        QVERIFY(testsupport::waitUntil([] { return SharedPrefs::instance().hentai(); }));
        QVERIFY(!holder.isProfileLoading());

        // Signed out: nothing is asked.
        SettingsPageProvider guest(SharedPrefs::instance(), nullptr, false);
        QVERIFY(testsupport::run(guest.loadProfile()));
        // Still 1, the request made by the signed-in holder above, so the guest's load added none.
        QCOMPARE(f->backend->count(QStringLiteral("User")), 1);
    }

    void adultContentSwitchWaitsForTheBackend()
    {
        SettingsPageProvider holder(SharedPrefs::instance(), nullptr, true);
        // The 150 ms delay keeps the request in flight long enough to observe the busy state.
        f->backend->setAnswer(QStringLiteral("ChangeHentai"), FakeAnswer::withStatus(200).after(150));
        // spawn starts the toggle without waiting for its end; run would return only after the
        // answer, when the busy state is already over.
        spawn(holder.toggleHentai());
        QVERIFY(holder.hentai());
        QVERIFY(holder.isHentaiBusy());
        spawn(holder.toggleHentai()); // a second tap while the first runs changes nothing
        // This wait also lets the spawned work finish while the local holder still exists.
        QVERIFY(testsupport::waitUntil([&] { return !holder.isHentaiBusy(); }));
        QVERIFY(holder.hentai());
        QVERIFY(SharedPrefs::instance().hentai());
        QCOMPARE(f->backend->count(QStringLiteral("ChangeHentai")), 1);
        const auto r = f->backend->requests(QStringLiteral("ChangeHentai")).last();
        QCOMPARE(r.verb, QByteArray("PUT"));
        QCOMPARE(r.query(QStringLiteral("userid")), QStringLiteral("7"));
        QCOMPARE(r.query(QStringLiteral("hentai")), QStringLiteral("true"));

        // Refused: the switch and the key go back.
        f->backend->setAnswer(QStringLiteral("ChangeHentai"), FakeAnswer::withStatus(500));
        // The switch is on from the first part, so this tap asks for false; the 500 then brings it
        // from false back to true.
        QVERIFY(testsupport::run(holder.toggleHentai()));
        QCOMPARE(f->backend->requests(QStringLiteral("ChangeHentai")).last().query(QStringLiteral("hentai")), QStringLiteral("false"));
        QVERIFY(holder.hentai());
        QVERIFY(testsupport::waitUntil([] { return SharedPrefs::instance().hentai(); }));
        QVERIFY(!holder.isHentaiBusy());
    }

    void adultContentNeedsAStoredUser()
    {
        // The user id goes into the request's query, so with no stored user the toggle ends
        // without sending anything and the value stays false.
        QVERIFY(testsupport::run(SharedPrefs::instance().resetUser()));
        SettingsPageProvider holder(SharedPrefs::instance(), nullptr, false);
        QVERIFY(testsupport::run(holder.toggleHentai()));
        QVERIFY(!holder.hentai());
        QCOMPARE(f->backend->count(QStringLiteral("ChangeHentai")), 0);
    }

    void togglesWriteTheirKeys()
    {
        // Created as signed out, which shows that these two toggles need no account.
        SettingsPageProvider holder(SharedPrefs::instance(), nullptr, false);
        holder.toggleHideReported();
        holder.toggleWebPlayerByDefault();
        // Both keys must be stored before the next holder is created, since it takes its values
        // from them.
        QVERIFY(testsupport::waitUntil(
            [] { return SharedPrefs::instance().hideReported() && SharedPrefs::instance().webPlayerByDefault(); }));
        SettingsPageProvider next(SharedPrefs::instance(), nullptr, false); // a new visit reads them
        QVERIFY(next.hideReported() && next.webPlayerByDefault());
    }

private:
    std::unique_ptr<settingstest::Fixture> f;
};

// The guiless main creates a QCoreApplication, so no window system is needed, but widgets cannot
// be used in these tests.
QTEST_GUILESS_MAIN(TestSettingsHolders)
#include "tst_settings_holders.moc"
