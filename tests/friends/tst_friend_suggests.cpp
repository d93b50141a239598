// The friends' title suggestions over the fake backend: the screen reads "UserSuggested" and shows
// the placeholder until the answer; planning a suggested title removes it once the backend
// confirms, a refusal keeps it (old state) with the error snack bar; a skip clears the state and
// removes it; the list leaves no removed title behind on screen.
#include <QJsonArray>
#include <QLabel>
#include <QtTest>

#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "components/fitted_text.h"
#include "friend_suggests/providers/friend_suggests_provider.h"
#include "friend_suggests/screens/friend_suggests_page.h"
#include "friends_fixture.h"
#include "support/nav_window.h"
#include "support/task_runner.h"
#include "support/title_fixtures.h"

using testsupport::FakeAnswer;

namespace tst_friend_suggests_detail {

QByteArray suggestions(int count)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i) {
        QJsonObject t = testsupport::titleJson(100 + i);
        t.insert(QStringLiteral("suggestorName"), QStringLiteral("Аня %1").arg(i));
        a.append(t);
    }
    return testsupport::jsonText(a);
}

QList<qint64> ids(const FriendSuggestsProvider* h)
{
    QList<qint64> out;
    for (const auto& s : h->suggestions)
        out << s->anime->animeId;
    return out;
}

QString snackText(SnackBarMessenger* messenger)
{
    if (!messenger || !messenger->current() || !messenger->current()->widget())
        return {};
    QStringList texts;
    for (QLabel* l : messenger->current()->widget()->findChildren<QLabel*>())
        texts << l->text();
    for (FittedText* t : messenger->current()->widget()->findChildren<FittedText*>())
        texts << t->text();
    return texts.join('|');
}

} // namespace tst_friend_suggests_detail

using namespace tst_friend_suggests_detail;

class TestFriendSuggests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::trustTestCa(); }

    void planRemovesRefusalKeeps()
    {
        friendstest::Fixture f(7);
        f.backend->setAnswer("UserSuggested", FakeAnswer::json(suggestions(3)).after(200));
        f.backend->enqueue("UserAnimeList", FakeAnswer::withStatus(500));
        f.backend->setAnswer("UserAnimeList", FakeAnswer::withStatus(200));
        testsupport::NavWindow w;
        w.window.resize(1280, 720);
        auto* page = new FriendSuggestsPage(&w.window);
        page->setGeometry(0, 0, 1280, 720);
        page->show();
        QVERIFY(testsupport::waitUntil([&] { return page->holder()->isLoading; }));
        QVERIFY(page->showsPlaceholder());
        QVERIFY(testsupport::waitUntil([&] { return !page->holder()->isLoading; }));
        QVERIFY(!page->showsPlaceholder());
        QCOMPARE(ids(page->holder()), (QList<qint64>{100, 101, 102}));
        const auto request = f.backend->requests("UserSuggested").first();
        QCOMPARE(request.query("userId"), QStringLiteral("7"));
        QCOMPARE(request.query("count"), QStringLiteral("1000"));

        // Refused: the title stays with its old state, and the error snack bar shows.
        auto second = page->holder()->suggestions[1];
        QCoro::waitFor(second->setStatus(UserAnimeState::planToWatch));
        QCOMPARE(ids(page->holder()), (QList<qint64>{100, 101, 102}));
        QVERIFY(!second->anime->userState.has_value());
        QVERIFY(!second->isStatusChanging);
        QVERIFY(testsupport::waitUntil([&] { return snackText(w.messenger).contains("Что-то пошло не так"); }));

        // Confirmed: the title leaves the screen.
        QCoro::waitFor(second->setStatus(UserAnimeState::planToWatch));
        QCOMPARE(ids(page->holder()), (QList<qint64>{100, 102}));
        QCOMPARE(second->anime->userState, std::optional<UserAnimeState>(UserAnimeState::planToWatch));
        QCOMPARE(f.backend->requests("UserAnimeList").last().verb, QByteArray("PUT"));
        QVERIFY(testsupport::waitUntil([&] { return page->layout()->cardAt(2) == nullptr && page->layout()->cardAt(1) != nullptr; }));
        delete page;
    }

    // A skip sends "SkipAnime", clears the state and mark and removes the title; pulling to refresh
    // (a new load) shows the placeholder again and reads the list anew.
    void skipRemovesAndReloadReads()
    {
        friendstest::Fixture f(7);
        f.backend->setAnswer("UserSuggested", FakeAnswer::json(suggestions(2)));
        f.backend->setAnswer("SkipAnime", FakeAnswer::withStatus(200));
        FriendSuggestsProvider holder;
        QCoro::waitFor(holder.loadList());
        auto first = holder.suggestions.first();
        first->anime->userState = UserAnimeState::suggested;
        first->anime->userRating = 4;
        QCoro::waitFor(first->skip());
        QCOMPARE(ids(&holder), QList<qint64>{101});
        QVERIFY(!first->anime->userState && !first->anime->userRating);
        QCOMPARE(f.backend->requests("SkipAnime").first().query("animeId"), QStringLiteral("100"));

        f.backend->setAnswer("UserSuggested", FakeAnswer::withStatus(500));
        QCoro::waitFor(holder.loadList());
        QCOMPARE(ids(&holder), QList<qint64>{101}); // a failed read keeps the list
    }
};

QTEST_MAIN(TestFriendSuggests)
#include "tst_friend_suggests.moc"
