// The friends' title suggestions over the fake backend: the screen reads "UserSuggested" and shows
// the placeholder until the answer; the card's "PLAN" (slid open, clicked) removes the title once
// the backend confirms, a refusal keeps it (old state) with the error snack bar; a list row's
// "SKIP" clears the state and removes it, "BAN" removes it; the list leaves no removed title
// behind on screen.
#include <QJsonArray>
#include <QLabel>
#include <QtTest>

#include "anime_list_page/widgets/anime_status_slidable.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "components/custom_slidable.h"
#include "components/fitted_text.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "friend_suggests/providers/friend_suggests_provider.h"
#include "friend_suggests/screens/friend_suggests_page.h"
#include "friends_fixture.h"
#include "navigation/responsive_scaffold.h"
#include "provider_container.h"
#include "utils/list_layout_provider.h"
#include "support/list_gestures.h"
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

// The card of title `index` slid open by its swipe; its action captioned `caption` (null if none):
// the grid card's PLAN and BAN, the list row's PLAN, BAN and SKIP.
QWidget* openedAction(FriendSuggestsPage* page, int index, const QString& caption)
{
    StatusSlidableBase* item = nullptr;
    for (QWidget* w = page->layout()->cardAt(index); w && !item; w = w->parentWidget())
        item = qobject_cast<StatusSlidableBase*>(w);
    if (!item)
        return nullptr;
    item->slidable()->open();
    if (!testsupport::waitUntil([item] { return item->slidable()->isOpen(); }))
        return nullptr;
    if (auto* grid = qobject_cast<AnimeCardSlidable*>(item)) {
        for (GridSlidableButton* b : {grid->planButton(), grid->banButton()})
            if (b->label() == caption)
                return b;
    } else if (auto* row = qobject_cast<AnimeStatusSlidable*>(item)) {
        for (SlidableActionButton* b : row->secondaryButtons())
            if (b->caption() == caption)
                return b;
    }
    return nullptr;
}

void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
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
        QWidget* plan = openedAction(page, 1, QStringLiteral("PLAN"));
        QVERIFY(plan);
        click(plan);
        QVERIFY(testsupport::waitUntil([&] { return f.backend->count("UserAnimeList") == 1 && !second->isStatusChanging; }));
        QCOMPARE(ids(page->holder()), (QList<qint64>{100, 101, 102}));
        QVERIFY(!second->anime->userState.has_value());
        QVERIFY(testsupport::waitUntil([&] { return snackText(w.messenger).contains("Что-то пошло не так"); }));

        // Confirmed: the title leaves the screen.
        plan = openedAction(page, 1, QStringLiteral("PLAN"));
        QVERIFY(plan);
        click(plan);
        QVERIFY(testsupport::waitUntil([&] { return ids(page->holder()) == QList<qint64>{100, 102}; }));
        QCOMPARE(second->anime->userState, std::optional<UserAnimeState>(UserAnimeState::planToWatch));
        QCOMPARE(f.backend->requests("UserAnimeList").last().verb, QByteArray("PUT"));
        QVERIFY(testsupport::waitUntil([&] { return page->layout()->cardAt(2) == nullptr && page->layout()->cardAt(1) != nullptr; }));
        delete page;
    }

    // A pull down from the top of the list reads the suggestions again and shows the new answer.
    void pullReadsTheSuggestionsAgain()
    {
        friendstest::Fixture f(7);
        f.backend->setAnswer("UserSuggested", FakeAnswer::json(suggestions(3)));
        testsupport::NavWindow w;
        w.window.resize(1280, 720);
        auto* page = new FriendSuggestsPage(&w.window);
        page->setGeometry(0, 0, 1280, 720);
        page->show();
        QVERIFY(testsupport::waitUntil([&] { return !page->holder()->isLoading && page->layout()->cardAt(2); }));
        QCOMPARE(f.backend->count("UserSuggested"), 1);
        f.backend->setAnswer("UserSuggested", FakeAnswer::json(suggestions(5)));
        testsupport::touchPull(page->layout()->view(), 300, AppAppBar::kHeight + 40); // below the app bar
        QVERIFY(testsupport::waitUntil([&] { return f.backend->count("UserSuggested") == 2; }));
        QVERIFY(testsupport::waitUntil([&] { return !page->holder()->isLoading && ids(page->holder()).size() == 5; }));
        QVERIFY(testsupport::waitUntil([&] { return page->layout()->cardAt(4) != nullptr; }));
        delete page;
    }

    // "SKIP" on a list row sends "SkipAnime", clears the state and mark and removes the title;
    // "BAN" removes it too; a failed new read keeps the list.
    void skipAndBanFromTheRows()
    {
        friendstest::Fixture f(7);
        f.backend->setAnswer("UserSuggested", FakeAnswer::json(suggestions(3)));
        f.backend->setAnswer("SkipAnime", FakeAnswer::withStatus(200));
        f.backend->setAnswer("UserAnimeList", FakeAnswer::withStatus(200));
        // List rows (a small window without the cards layout) offer "SKIP".
        ListLayoutProvider* layout = providers().listLayoutProvider();
        if (layout->isGrid())
            layout->toggleIsGrid();
        testsupport::NavWindow w;
        w.window.resize(400, 800);
        auto* page = new FriendSuggestsPage(&w.window);
        page->setGeometry(0, 0, 400, 800);
        page->show();
        QVERIFY(testsupport::waitUntil([&] { return !page->holder()->isLoading && page->layout()->cardAt(2); }));
        auto first = page->holder()->suggestions.first();
        first->anime->userRating = 4;
        QWidget* skip = openedAction(page, 0, QStringLiteral("SKIP"));
        QVERIFY(skip);
        click(skip);
        QVERIFY(testsupport::waitUntil([&] { return ids(page->holder()) == QList<qint64>{101, 102}; }));
        QVERIFY(!first->anime->userState && !first->anime->userRating);
        QCOMPARE(f.backend->requests("SkipAnime").first().query("animeId"), QStringLiteral("100"));

        QWidget* ban = openedAction(page, 0, QStringLiteral("BAN"));
        QVERIFY(ban);
        click(ban);
        QVERIFY(testsupport::waitUntil([&] { return ids(page->holder()) == QList<qint64>{102}; }));
        QCOMPARE(f.backend->requests("UserAnimeList").last().query("animeId"), QStringLiteral("101"));

        f.backend->setAnswer("UserSuggested", FakeAnswer::withStatus(500));
        QCoro::waitFor(page->holder()->loadList());
        QCOMPARE(ids(page->holder()), QList<qint64>{102}); // a failed read keeps the list
        delete page;
    }
};

QTEST_MAIN(TestFriendSuggests)
#include "tst_friend_suggests.moc"
