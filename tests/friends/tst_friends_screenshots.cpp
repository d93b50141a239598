// velmora-test: xvfb timeout=300
// The friends screens' pictures in a real window, dark and light, at 1280 × 720 and 400 × 800: the
// friends page (pinned group, crown, received count), the user search with results, another user's
// friends and the friends' suggestions. With VELMORA_SCREENSHOT_DIR set they are saved as
// <screen>_<theme>_<width>x<height>.png. Each shot is also checked: its main parts lie inside the
// window without overlapping, no one-line label is cut, and the texts are readable.
#include <QJsonArray>
#include <QLineEdit>
#include <QMainWindow>
#include <QtTest>

#include "anime_description_page/widgets/anime_poster.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "friend_suggests/providers/friend_suggests_provider.h"
#include "friend_suggests/screens/friend_suggests_page.h"
#include "friends/providers/friends_list_provider.h"
#include "friends/providers/friends_provider.h"
#include "friends/screens/friends_finder_page.h"
#include "friends/screens/friends_list_page.h"
#include "friends/screens/other_user_friend_list.h"
#include "friends/widgets/friend_list.h"
#include "friends/widgets/friend_list_bars.h"
#include "friends/widgets/user_search_field.h"
#include "friends_fixture.h"
#include "support/screenshot_checks.h"
#include "support/task_runner.h"
#include "support/title_fixtures.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/app_theme.h"

using testsupport::FakeAnswer;
using testsupport::friendJson;
using testsupport::jsonText;

namespace tst_friends_screenshots_detail {

// Gives the waits here a common default limit of 20 seconds. The callers pass the result to
// QVERIFY, so a false answer ends the test function before a row that was awaited is used.
template <typename F>
bool waitUntil(F condition, int timeoutMs = 20000)
{
    return testsupport::waitUntil(condition, timeoutMs);
}

// The answer to the "Friend" request. Entry 1 is pinned and has a crown, entry 3 has a name too
// long for a row, so the check for cut labels has something to catch, and the fourth argument runs
// from 2 up to 60 * 24 * 400 = 576000 to vary the rows.
QByteArray friends()
{
    const QJsonArray crown{0.9, 1.0, 0.5, 0.45, 0.2};
    return jsonText({friendJson(1, "Анна Крылова", "Friend", 2, true, crown), friendJson(2, "Борис", "Friend", 60 * 30),
                     friendJson(3, "Очень длинное имя пользователя, которое не помещается", "Friend", 60 * 24 * 40),
                     friendJson(4, "Дмитрий", "Friend", 60 * 24 * 400)});
}

// Handles the events still queued before grabbing, so that late layout changes are in the picture.
// Call it only once the page has its data, since it doesn't wait for any. The name and suffix are
// joined with an underscore, such as "friends_" followed by the suffix.
QImage shoot(QWidget& window, const QString& name, const QString& suffix)
{
    QCoreApplication::processEvents();
    QImage image = window.grab().toImage();
    screenshots::saveAndCheck(&window, image, name + QLatin1Char('_') + suffix);
    return image;
}

} // namespace tst_friends_screenshots_detail

using namespace tst_friends_screenshots_detail;

class TestFriendsScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::trustTestCa(); }
    // Runs after each data row, also when a QVERIFY has ended the row early, so a row's theme
    // never stays on for whatever runs next.
    void cleanup() { AppTheme::defaultTheme().apply(); }

    void screens_data() { screenshots::addThemeAndSizeRows(); }
    // Runs once per theme and size. The four blocks share one fixture, and each has its own
    // window, destroyed at the end of the block, so only one page is alive at a time. A failed
    // check returns from the function and skips the blocks after it.
    void screens()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        // Applied before any page is built, so the widgets are created under the row's theme.
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        friendstest::Fixture f(7);
        // Answers are set before the page that needs them exists. This one stays in force for the
        // whole function, and the block with another user's friends relies on it too for its rows
        // 1 and 2.
        f.backend->setAnswer("Friend", FakeAnswer::json(friends()));
        f.backend->setAnswer("SentPendings", FakeAnswer::json(jsonText({friendJson(5, "Сёма", "I invited")})));
        f.backend->setAnswer("GetPendings", FakeAnswer::json(jsonText({friendJson(6, "Вика", "He invited"), friendJson(8, "Гоша", "He invited")})));
        QString why;

        // The own friends.
        {
            QMainWindow window;
            // The window takes ownership through setCentralWidget, so the page is deleted with it
            // and must not be deleted here.
            auto* page = new FriendsListPage;
            window.setCentralWidget(page);
            window.resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            FriendsListProvider* lists = providers().userFriendsRiverpod();
            // The null test on friendsList() comes before rowOf(), as the list widget may not be
            // there while the data is loading.
            QVERIFY(waitUntil([&] { return lists->isLoaded && !lists->isLoading && page->friendsList() && page->friendsList()->rowOf(3); }));
            QVERIFY(waitUntil([&] { return page->friendsList()->rowOf(1) != nullptr; }));
            QList<const QWidget*> parts{page->friendsList()->rowOf(1), page->friendsList()->rowOf(2)};
            // The navigation depends on the width: at 400 the bottom bar is checked, at 1280 the
            // side bar's tiles. The limit 968 has to agree with the page's own switch, or the
            // wrong bar would be asked for.
            if (size.width() < 968)
                parts.append(page->bottomBar());
            else
                parts.append({page->sideBar()->tile(0), page->sideBar()->tile(3)});
            QVERIFY2(screenshots::laidOut(&window, parts, &why), qPrintable(why));
            QVERIFY2(screenshots::noClippedLabels(&window, &why), qPrintable(why));
            shoot(window, QStringLiteral("friends"), suffix);
        }
        // The user search with results.
        {
            f.backend->setAnswer("UserByName", FakeAnswer::json(jsonText({friendJson(11, "Аня", "none"), friendJson(12, "Анатолий", "He invited", 90),
                                                                           friendJson(13, "Аннушка", "Friend", 3000, true)})));
            QMainWindow window;
            auto* page = new FriendsFinderPage;
            window.setCentralWidget(page);
            window.resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The answer is set for the method alone, so the three results come back whatever is
            // typed. The Return key is what submits the search.
            QTest::keyClicks(page->searchField()->edit(), QStringLiteral("An"));
            QTest::keyClick(page->searchField()->edit(), Qt::Key_Return);
            QVERIFY(waitUntil([&] { return page->currentBody() == page->results() && page->results()->tileAt(2); }));
            QVERIFY2(screenshots::laidOut(&window, {page->searchField(), page->results()->tileAt(0), page->results()->tileAt(2)}, &why),
                     qPrintable(why));
            QVERIFY2(screenshots::noClippedLabels(&window, &why), qPrintable(why));
            shoot(window, QStringLiteral("friends_search"), suffix);
        }
        // Another user's friends.
        {
            QMainWindow window;
            auto* page = new OtherUserFriendList(42);
            window.setCentralWidget(page);
            window.resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(waitUntil([&] { return !page->showsPlaceholder() && page->list()->rowOf(2); }));
            QVERIFY2(screenshots::laidOut(&window, {page->list()->rowOf(1), page->list()->rowOf(2)}, &why), qPrintable(why));
            shoot(window, QStringLiteral("friends_other"), suffix);
        }
        // The friends' suggestions.
        {
            QJsonArray titles;
            // Six titles, 300 to 305, each with a poster served by the fake backend. Only the
            // first has a long suggestor name, because card 0 is the one whose layout is checked.
            for (int i = 0; i < 6; ++i) {
                QJsonObject t = testsupport::withServedPoster(*f.backend, testsupport::titleJson(300 + i));
                t.insert(QStringLiteral("suggestorName"), i == 0 ? QStringLiteral("Анна Крылова-Преображенская") : QStringLiteral("Борис"));
                titles.append(t);
            }
            f.backend->setAnswer("UserSuggested", FakeAnswer::json(jsonText(titles)));
            QMainWindow window;
            auto* page = new FriendSuggestsPage;
            window.setCentralWidget(page);
            window.resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The 6 here must follow the number of titles made in the loop above, otherwise the
            // wait runs out.
            QVERIFY(waitUntil([&] { return !page->holder()->isLoading && page->holder()->suggestions.size() == 6 && page->layout()->cardAt(0); }));
            // A picture taken during the fade-in would show a half transparent poster, so the wait
            // covers the fade as well as the loading. Only the first card is awaited. findChild
            // gives null while the card has no poster yet, hence the test before use.
            QVERIFY(waitUntil([&] {
                const AnimePoster* poster = page->layout()->cardAt(0)->findChild<AnimePoster*>();
                return poster && poster->state() == AnimePoster::State::loaded && !poster->isFadingIn();
            }));
            QVERIFY2(screenshots::laidOut(&window, {page->layout()->cardAt(0)}, &why), qPrintable(why));
            shoot(window, QStringLiteral("friend_suggests"), suffix);
        }
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestFriendsScreenshots)
#include "tst_friends_screenshots.moc"
