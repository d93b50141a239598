// The profile page offscreen over the real holders and the fake backend: which controls each window
// size, own or other profile and signed-in state offers; the not-found and blocked bodies; the
// add-friend button leaving at once; the menu's Block turning the page into the banner and Unblock
// bringing the profile back; the sections' texts; the last comments loading once on first expansion.
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include "profile_fixture.h"
#include "friends/friends_registration.h"
#include "user_profile_page/profile_registration.h"
#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/screens/profile_page.h"
#include "user_profile_page/widgets/profile_sections.h"

using profiletest::run;
using testsupport::FakeAnswer;

namespace profile_page_test {
QByteArray profileBody(qint64 id, const std::function<void(QJsonObject&)>& edit = {})
{
    QJsonObject o = profiletest::profileJson(id);
    if (edit)
        edit(o);
    return profiletest::body(o);
}
} // namespace profile_page_test

using namespace profile_page_test;

class TestProfilePage : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture = std::make_unique<profiletest::Fixture>();
        registerProfileScreens();
        registerFriendsScreens(); // the profile's friend request goes through the friends service
    }
    void cleanup() { fixture.reset(); }

    void controlsBySizeAndViewer_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("addFriend");
        QTest::addColumn<bool>("share");
        QTest::newRow("small own") << 400 << true << true << true << false << false << true;
        QTest::newRow("small other") << 400 << false << true << false << true << true << true;
        QTest::newRow("small other signed out") << 400 << false << false << false << false << false << true;
        QTest::newRow("medium own") << 1000 << true << true << false << false << false << true;
        QTest::newRow("medium other") << 1000 << false << true << false << false << true << true;
        QTest::newRow("large other") << 1500 << false << true << false << false << false << false;
    }
    void controlsBySizeAndViewer()
    {
        QFETCH(int, width);
        QFETCH(bool, own);
        QFETCH(bool, signedIn);
        QFETCH(bool, settings);
        QFETCH(bool, menu);
        QFETCH(bool, addFriend);
        QFETCH(bool, share);
        if (signedIn)
            fixture->signIn(7);
        const qint64 id = own ? 7 : 9;
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(id)));
        ProfileProvider ownHolder;
        QWidget window;
        window.resize(width, 800);
        auto* page = new ProfilePage(id, &ownHolder, &window);
        page->resize(width, 800);
        window.show();
        QCOMPARE(page->holder() == &ownHolder, own);
        QVERIFY(testsupport::waitUntil([&] { return page->body() == ProfilePage::Body::Full; }));
        QCOMPARE(page->settingsButton() != nullptr, settings);
        QCOMPARE(page->menuButton() != nullptr, menu);
        QCOMPARE(page->shareButton() != nullptr, share);
        QCOMPARE(page->addFriendButton() && page->addFriendButton()->isVisibleTo(page), addFriend);
        QCOMPARE(window.windowTitle(), QStringLiteral("V E L M O R A - Мика %1").arg(id));
        const auto tiles = page->findChild<FriendAndMyListButtonSection*>()->tileLabels();
        QCOMPARE(tiles.contains(QStringLiteral("Поделиться")), width > 1400);
        QCOMPARE(tiles.contains(QStringLiteral("Советы друзей")), own);
        QCOMPARE(tiles.contains(QStringLiteral("Друзья +3")), own);
    }

    void unreadableOtherProfileIsNotFound()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(QByteArray("{\"userId\":9}")));
        ProfileProvider ownHolder;
        QWidget window;
        window.resize(1000, 800);
        auto* page = new ProfilePage(9, &ownHolder, &window);
        page->resize(1000, 800);
        window.show();
        QVERIFY(testsupport::waitUntil([&] { return page->body() == ProfilePage::Body::NotFound; }));
        QVERIFY(profiletest::textsOf(page).contains(QStringLiteral("Профиль не найден")));
        QCOMPARE(window.windowTitle(), QStringLiteral("V E L M O R A"));
    }

    void addFriendButtonLeavesAtOnceAndReturnsOnRefusal()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        fixture->backend->setAnswer("AddPendingFriend", FakeAnswer::withStatus(500).after(200));
        ProfileProvider ownHolder;
        QWidget window;
        window.resize(400, 800);
        auto* page = new ProfilePage(9, &ownHolder, &window);
        page->resize(400, 800);
        window.show();
        QVERIFY(testsupport::waitUntil([&] { return page->body() == ProfilePage::Body::Full; }));
        QWidget* button = page->addFriendButton();
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(!page->addFriendButton()->isVisible());
        QVERIFY(testsupport::waitUntil([&] { return page->addFriendButton()->isVisible(); }));
        QVERIFY(fixture->takeSnackBars().join('|').contains(QStringLiteral("Что-то пошло не так")));
    }

    void blockFromTheMenuThenUnblock()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9)));
        fixture->backend->setAnswer("BlockUser", FakeAnswer::withStatus(200));
        fixture->backend->setAnswer("UnBLockUser", FakeAnswer::withStatus(200));
        ProfileProvider ownHolder;
        QWidget window;
        window.resize(400, 800);
        auto* page = new ProfilePage(9, &ownHolder, &window);
        page->resize(400, 800);
        window.show();
        QVERIFY(testsupport::waitUntil([&] { return page->body() == ProfilePage::Body::Full; }));
        QToolButton* more = page->menuButton();
        QStringList entries;
        for (QAction* a : more->menu()->actions())
            entries << a->text();
        QCOMPARE(entries, (QStringList{"Report", "Block"}));
        more->menu()->actions().at(1)->trigger();
        QVERIFY(testsupport::waitUntil([&] { return page->body() == ProfilePage::Body::Blocked; }));
        QVERIFY(profiletest::textsOf(page).contains(QStringLiteral("Профиль недоступен")));
        QCOMPARE(fixture->backend->requests("BlockUser").last().query("otherUserId"), QStringLiteral("9"));

        auto* unblock = page->findChild<QToolButton*>(QStringLiteral("ProfileMenuButton"));
        QCOMPARE(unblock->menu()->actions().first()->text(), QStringLiteral("Unblock"));
        unblock->menu()->actions().first()->trigger();
        QVERIFY(testsupport::waitUntil([&] { return page->body() == ProfilePage::Body::Full; }));
        QCOMPARE(fixture->backend->count("UnBLockUser"), 1);
    }

    void sectionsShowTheProfile()
    {
        fixture->signIn(7);
        fixture->backend->setAnswer("User", FakeAnswer::json(profileBody(9, [](QJsonObject& o) {
                                        o.remove("days");
                                        o["name"] = "<b>Мика</b>";
                                    })));
        fixture->backend->setAnswer("GetPostedComments", FakeAnswer::json(QByteArray(R"([
            {"id":90,"text":"первый","animeId":1234,"animeNameRuss":"Тетрадь","date":"2026-01-01T10:00:00Z","parentId":523,"containsSpoilers":false},
            {"id":91,"text":"второй","animeId":1234,"animeNameEng":"Note","date":"2026-01-01T10:00:00Z","parentId":0,"containsSpoilers":false}])")));
        ProfileProvider ownHolder;
        QWidget window;
        window.resize(1000, 900);
        auto* page = new ProfilePage(9, &ownHolder, &window);
        page->resize(1000, 900);
        window.show();
        QVERIFY(testsupport::waitUntil([&] { return page->body() == ProfilePage::Body::Full; }));
        const QString texts = profiletest::textsOf(page);
        QVERIFY(texts.contains(QStringLiteral("<b>Мика</b>"))); // plain text, as written
        QVERIFY(texts.contains(QStringLiteral("7.46")));
        QVERIFY(texts.contains(QStringLiteral("--")));
        QVERIFY(texts.contains(QStringLiteral("Знаток")));

        auto* comments = page->findChild<LastCommentsSection*>();
        auto* header = comments->findChild<QToolButton*>(QStringLiteral("LastCommentsHeader"));
        QTest::mouseClick(header, Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return page->findChildren<LastCommentCard*>().size() == 2; }));
        QTest::mouseClick(header, Qt::LeftButton);
        QTest::mouseClick(header, Qt::LeftButton);
        QCOMPARE(fixture->backend->count("GetPostedComments"), 1);
        // The section rebuilds its cards after the toggles; wait for the shown ones.
        QVERIFY(testsupport::waitUntil([&] {
            auto* reply = page->findChild<LastCommentCard*>(QStringLiteral("LastCommentCard90"));
            return reply && profiletest::textsOf(reply).contains(QStringLiteral("• Ответ"));
        }));
        const auto& loaded = *page->holder()->lastComments;
        QCOMPARE(LastCommentCard::routeOf(loaded.at(0)), QStringLiteral("/anime/1234/comment/523"));
        QCOMPARE(LastCommentCard::routeOf(loaded.at(1)), QStringLiteral("/anime/1234/comment/91"));
    }

private:
    std::unique_ptr<profiletest::Fixture> fixture;
};

QTEST_MAIN(TestProfilePage)
#include "tst_profile_page.moc"
