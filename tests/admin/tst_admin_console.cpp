// velmora-test: timeout=180
// The administration console in a real window over the real route table and the fake backend:
// who gets the console and the donation page (and who the help page), the up and down buttons and
// a wheel swipe between the five pages, the falling sign of the welcome page at a given time, the
// user page's cards (avatar choice, ban and unban through a slide and a tap, a tap opening the
// profile), the advert page's empty state and its "showAd", and a stored user record edited to say
// administrator: the console opens, the backend gives it nothing.
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include "admin_fixture.h"
#include "admin_page/providers/admin_comments_provider.h"
#include "admin_page/providers/admin_page_provider.h"
#include "admin_page/providers/admin_users_provider.h"
#include "admin_page/screens/admin_comments_screen.h"
#include "admin_page/screens/admin_page.h"
#include "admin_page/screens/admin_users_screen.h"
#include "admin_page/screens/ads_screen.h"
#include "admin_page/screens/donate_pay_admin_screen.h"
#include "admin_page/widgets/admin_avatar.h"
#include "components/buttons/kit_button.h"
#include "components/custom_slidable.h"
#include "components/pager/page_controller.h"
#include "components/pager/pager_view.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_position.h"
#include "components/smooth_scroll/scroll_view_base.h"
#include "console_world.h"
#include "home_page/screens/help_page.h"
#include "support/list_gestures.h"
#include "utils/ad_service.h"
#include "utils/clock.h"
#include "utils/get_it.h"

using testsupport::FakeAnswer;

// Drives the administration screens with mouse, wheel and touch events, then checks what the
// widgets show against the requests the fake backend recorded. A typical test makes the fixture,
// sets canned answers on it, opens a route in a consoletest::World and waits with waitUntil,
// because replies and page animations finish later on the event loop. Answers must be set before
// the screen that asks for them is built. The fixture sits in the shared member f and is dropped
// in cleanup(), after the test's local World is gone. The user cards and the advert page are also
// tried alone, in the World's window with its navigator hidden.
class TestAdminConsole : public QObject {
    Q_OBJECT

    static QString screenOf(QWidget* page)
    {
        if (qobject_cast<AdminPage*>(page))
            return QStringLiteral("console");
        if (qobject_cast<HelpPage*>(page))
            return QStringLiteral("help");
        // Recognised by object name, not by type: if that name changes, the page falls through to
        // its class name below and the donations row of gates() fails.
        if (page && page->objectName() == QLatin1String("DonatePayPage"))
            return QStringLiteral("donations");
        // The fallback makes a failed gate row print which page opened instead, or "none" when the
        // route gave no page at all.
        return page ? QString::fromLatin1(page->metaObject()->className()) : QStringLiteral("none");
    }

    static void click(QWidget* w)
    {
        // The event is delivered straight to this widget, so the click works even if another
        // widget lies on top. That is why overlap with the buttons is checked by geometry in
        // welcomeTextClearsTheButtons().
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    // Waits until the console's pager rests on `page`.
    static bool restsOn(AdminPage* console, int page)
    {
        // The pager and the provider must agree on the page, and the animation must be over.
        // Without the animation check a test could click again while the pager is still moving.
        return testsupport::waitUntil([&] {
            return !console->provider()->pageController()->isAnimating() && console->pager()->currentPage() == page
                   && console->provider()->currentPage() == page;
        });
    }

private slots:
    // Runs once before the first test, unlike the fixture, which the tests make for themselves.
    void initTestCase() { consoletest::registerScreens(); }
    // Qt Test calls this after each test and each data row, also when a failed check returned
    // early, so no fixture is carried over.
    void cleanup() { f.reset(); }

    // "/adminka" and "/donatePay" open for a stored administrator only.
    void gates_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<bool>("storedAdmin");
        QTest::addColumn<QString>("expected");
        // The same three users try both routes: id 1 with the stored flag, id 7 signed in without
        // it, and id 0 as the guest. The two without the flag must land on the help page, not on
        // an empty or missing page.
        QTest::newRow("console, administrator") << "/adminka" << qint64(1) << true << "console";
        QTest::newRow("console, other user") << "/adminka" << qint64(7) << false << "help";
        QTest::newRow("console, guest") << "/adminka" << qint64(0) << false << "help";
        QTest::newRow("donations, administrator") << "/donatePay" << qint64(1) << true << "donations";
        QTest::newRow("donations, other user") << "/donatePay" << qint64(7) << false << "help";
        QTest::newRow("donations, guest") << "/donatePay" << qint64(0) << false << "help";
    }
    void gates()
    {
        QFETCH(QString, route);
        QFETCH(qint64, userId);
        QFETCH(bool, storedAdmin);
        // Made before the World, so the stored user is already in place when the route's gate
        // looks at it.
        f = std::make_unique<admintest::Fixture>(userId, storedAdmin);
        consoletest::World world;
        // QTEST reads the "expected" column of the current row itself, so that column is not
        // fetched above.
        QTEST(screenOf(world.open(route)), "expected");
    }

    // On a short window the welcome text stays clear of the up and down buttons; on a tall one it
    // keeps its place 300 below the centre.
    void welcomeTextClearsTheButtons_data()
    {
        QTest::addColumn<QSize>("size");
        // Taking the page to be as high as the window, 300 below the centre is y = 660 of 720
        // here, 620 of 640 in the next row and 800 of 1000 in the last. The first two lie near the
        // bottom edge, where text and buttons can meet.
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("400x640") << QSize(400, 640);
        QTest::newRow("1280x1000") << QSize(1280, 1000);
    }
    void welcomeTextClearsTheButtons()
    {
        QFETCH(QSize, size);
        f = std::make_unique<admintest::Fixture>();
        consoletest::World world(size);
        auto* console = qobject_cast<AdminPage*>(world.open(QStringLiteral("/adminka")));
        QVERIFY(console);
        auto* welcome = qobject_cast<AdminWelcomeScreen*>(console->pager()->pageWidget(0));
        QVERIFY(welcome);
        QLabel* text = welcome->welcomeText();
        QCOMPARE(text->text(), QStringLiteral("Добро пожаловать!"));
        // Geometry is read only once both are visible, since the layout may not have placed them
        // before that.
        QVERIFY(testsupport::waitUntil([&] { return text->isVisible() && console->upButton()->isVisible(); }));
        // Text and buttons are brought into the console's coordinates before they are compared, as
        // geometry() would give positions relative to their different parents. mapTo() needs the
        // console to be an ancestor of each widget.
        const QRect shown(text->mapTo(console, QPoint(0, 0)), text->size());
        for (QWidget* button : {static_cast<QWidget*>(console->upButton()), static_cast<QWidget*>(console->downButton())}) {
            const QRect b(button->mapTo(console, QPoint(0, 0)), button->size());
            QVERIFY2(!shown.intersects(b), qPrintable(QStringLiteral("text %1,%2 %3x%4 under a button at %5,%6")
                                                          .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                                                          .arg(b.x()).arg(b.y())));
        }
        // At the two short sizes the text may be moved to clear the buttons, so its exact place is
        // pinned only at 1000. The one pixel allowance covers the integer rounding in
        // QRect::center() and in height() / 2.
        if (size.height() >= 1000)
            QVERIFY(qAbs(text->geometry().center().y() - (welcome->height() / 2 + AdminWelcomeScreen::kTextBelowCentre)) <= 1);
    }

    // Walks the pages by index: 0 welcome, 1 donations, 2 comments, 3 users, 4 adverts. Each move
    // is followed by restsOn() before the next begins, and the ends of the range are checked
    // through the buttons' enabled state.
    void buttonsAndWheelMoveBetweenPages()
    {
        f = std::make_unique<admintest::Fixture>();
        // Two users with the ids 10 and 11; the wait for a length of 2 on page 3 depends on this
        // count.
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(admintest::usersPage(2, 10)));
        consoletest::World world;
        auto* console = qobject_cast<AdminPage*>(world.open(QStringLiteral("/adminka")));
        QVERIFY(console);
        QVERIFY(!console->upButton()->isEnabled());
        QVERIFY(console->downButton()->isEnabled());
        QVERIFY(console->pager()->pageWidget(0)->inherits("AdminWelcomeScreen"));

        click(console->downButton());
        QVERIFY(restsOn(console, 1));
        QVERIFY(qobject_cast<DonatePayAdminScreen*>(console->pager()->pageWidget(1)));
        QVERIFY(console->upButton()->isEnabled());

        // A wheel turn the page leaves to the pager (nothing there scrolls) moves one page on; a
        // sideways one does not.
        PagerView* pager = console->pager();
        // The pixel delta is left empty and the angle delta carries the turn, 120 being one notch
        // of an ordinary wheel. sendEvent() runs the handlers before it returns, so the pager's
        // reaction can be checked right after the call.
        const auto turn = [pager](QPoint delta) {
            const QPointF at = pager->rect().center();
            QWheelEvent wheel(at, pager->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(pager, &wheel);
        };
        // Eight sideways notches add up to 960, well beyond a single one, so a pager that summed
        // horizontal turns would have started moving by the check below.
        for (int i = 0; i < 8; ++i)
            turn(QPoint(-120, 0));
        QVERIFY(!console->provider()->pageController()->isAnimating());
        // Stops at the first notch that starts the animation, so that no further turns reach a
        // moving pager. The limit of eight leaves open how much turning the pager asks for, yet
        // ends the loop if it doesn't react.
        for (int i = 0; i < 8 && !console->provider()->pageController()->isAnimating(); ++i)
            turn(QPoint(0, -120));
        QVERIFY(restsOn(console, 2));
        click(console->upButton());
        QVERIFY(restsOn(console, 1));

        // To the last page: the user page lived only while it was on screen.
        click(console->downButton());
        QVERIFY(restsOn(console, 2));
        click(console->downButton());
        QVERIFY(restsOn(console, 3));
        // A QPointer clears itself when its object is deleted. After the move to page 4 it must
        // read null, which shows that the screen was destroyed and not merely hidden; a plain
        // pointer would dangle there.
        QPointer<AdminUsersScreen> users = qobject_cast<AdminUsersScreen*>(console->pager()->pageWidget(3));
        QVERIFY(users);
        QVERIFY(testsupport::waitUntil([&] { return users->holder()->length() == 2; }));
        click(console->downButton());
        QVERIFY(restsOn(console, 4));
        QVERIFY(!users);
        QVERIFY(!console->downButton()->isEnabled());
        QVERIFY(qobject_cast<AdsScreen*>(console->pager()->pageWidget(4)));
        click(console->downButton()); // disabled: nothing moves
        QVERIFY(restsOn(console, 4));
        click(console->upButton());
        QVERIFY(restsOn(console, 3));
        // The first visit made one request. Coming back builds a new screen whose holder asks
        // again, which makes two.
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count(QStringLiteral("GetUsers")) == 2; })); // loaded anew
    }

    void fallingSignAtAGivenTime()
    {
        // Time stands still except in advance(), so progress can be compared with fixed fractions
        // of a cycle. The clock is put in place before the screen is built, so the cycle starts on
        // manual time.
        ScopedManualClock clock;
        AdminWelcomeScreen welcome;
        // The widget isn't shown; a fixed size is enough for iconRect(), which works from the
        // centre, here 400 across and 300 down.
        welcome.resize(800, 600);
        QCOMPARE(welcome.progress(), 0.0);
        // The sideways offset is checked as a range, -50 up to but not including -10, and then
        // read back, because the position below depends on the value this screen got.
        QVERIFY(welcome.offset() >= -50 && welcome.offset() < -10);
        const double offset = welcome.offset();
        clock->advance(AdminWelcomeScreen::kCycleMs / 4);
        QVERIFY(qAbs(welcome.progress() - 0.25) < 0.02);
        const QRectF at = welcome.iconRect();
        QCOMPARE(at.left(), 800 / 2.0 - 15 + offset);
        // The expected top uses the progress the screen reports, so the 0.02 allowance above
        // doesn't spoil this tight comparison. At exactly 0.25 it would be 270 * 0.25 - 50 = 17.5.
        QVERIFY(qAbs(at.top() - ((600 / 2.0 - 30) * welcome.progress() - 50)) < 1e-9);
        QCOMPARE(at.size(), QSizeF(30, 30));
        QCOMPARE(AdminWelcomeScreen::fallingIconOpacity(0.25), 0.75);
        // The static form takes size, offset and progress directly: left is 400 - 15 - 20 = 365,
        // and top at the end of the fall is 270 * 1.0 - 50 = 220.
        QCOMPARE(AdminWelcomeScreen::fallingIconRect(QSizeF(800, 600), -20, 1.0), QRectF(365, 220, 30, 30));
        QCOMPARE(welcome.signIndex(), 0);
        // A quarter cycle has already passed, so one whole cycle more reaches 1.25 cycles and must
        // have changed the sign once.
        clock->advance(AdminWelcomeScreen::kCycleMs);
        QCOMPARE(welcome.signIndex(), 1); // the next sign, a new cycle from the top
        QVERIFY(welcome.progress() < 0.9);
    }

    void avatarChoice_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("source");
        // The enum values travel as int, so the data column and QTEST need no metatype or printing
        // support for the enum itself.
        const int builtIn = int(AdminAvatar::Source::BuiltIn), network = int(AdminAvatar::Source::Network),
                  dead = int(AdminAvatar::Source::Dead);
        QTest::newRow("0") << "0" << builtIn;
        // The highest built-in number among the rows; the next row, 11, is already dead, which
        // fixes the upper bound.
        QTest::newRow("10") << "10" << builtIn;
        QTest::newRow("11") << "11" << dead;
        // The text has to match exactly and isn't parsed loosely: "07" is dead although as a
        // number it lies between 0 and 10.
        QTest::newRow("07") << "07" << dead;
        QTest::newRow("empty") << "" << dead;
        QTest::newRow("https") << "https://img.example/a.png" << network;
        QTest::newRow("http") << "http://img.example/a.png" << network;
        // Being a well-formed URL is not enough to count as a network picture: the file and data
        // schemes give the dead source, while http and https are accepted.
        QTest::newRow("file") << "file:///etc/passwd" << dead;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << dead;
        QTest::newRow("words") << "abc" << dead;
    }
    void avatarChoice()
    {
        QFETCH(QString, reference);
        QTEST(int(AdminAvatar::sourceOf(reference)), "source");
    }

    void userCardsBanThroughASlide()
    {
        f = std::make_unique<admintest::Fixture>();
        // No answer is set for this path. The reference is classed as Network by its form alone,
        // and the failure shows later, when the download ends.
        const QString picture = f->backend->url(QStringLiteral("/pictures/u.png")).toString();
        // User 10 starts unbanned with built-in picture 3, user 11 starts banned with the network
        // picture, so one list covers both name colours and both picture sources.
        const QJsonArray users{admintest::adminUser(10, false, QStringLiteral("3")), admintest::adminUser(11, true, picture)};
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(QJsonDocument(users).toJson()));
        consoletest::World world;
        auto* page = new AdminUsersScreen;
        // The layout has to be set before layout()->addWidget() below, which would otherwise be
        // called on a null layout. It gives the page a real size in a shown window, which the
        // slide gesture needs.
        world.window->setLayout(new QVBoxLayout);
        world.nav->hide();
        world.window->layout()->addWidget(page);
        QVERIFY(testsupport::waitUntil([&] { return page->cardFor(10) && page->cardFor(11); }));
        AdminUserCard* plain = page->cardFor(10);
        // Kept now, because the card turns to the banned colour below and may be replaced, while
        // the unban check at the end needs the original colour.
        const QColor plainColour = plain->nameColor();
        AdminUserCard* banned = page->cardFor(11);
        QCOMPARE(plain->nameText(), QStringLiteral("User 10 [10]"));
        QCOMPARE(plain->avatar()->source(), AdminAvatar::Source::BuiltIn);
        QCOMPARE(banned->avatar()->source(), AdminAvatar::Source::Network);
        QVERIFY(testsupport::waitUntil([&] { return banned->avatar()->failed(); })); // 404: the dead picture
        QCOMPARE(banned->nameColor(), AdminUserCard::bannedColor());
        QVERIFY(plain->nameColor() != banned->nameColor());

        // Slide the plain user's card open and tap "BAN syka!".
        const auto slideOpen = [](AdminUserCard* card) {
            // Mouse events go to the slidable's content, the part that lies over the action and is
            // dragged aside.
            QWidget* content = card->slidable()->child();
            const QPoint start = content->rect().center();
            QTest::mousePress(content, Qt::LeftButton, {}, start);
            // Moves left in steps of 10 up to a quarter of the width, so the gesture arrives as a
            // drag and not as a jump. A content 400 wide gets ten moves, ends 100 left of the
            // start and is released there.
            for (int dx = 10; dx <= content->width() / 4; dx += 10)
                QTest::mouseMove(content, start - QPoint(dx, 0));
            QTest::mouseRelease(content, Qt::LeftButton, {}, start - QPoint(content->width() / 4, 0));
            // The result is false when the wait runs out, so the QVERIFY at the call site fails
            // there and not at the later click on a hidden action.
            return testsupport::waitUntil([card] { return card->slidable()->isOpen() && card->banAction()->isVisible(); });
        };
        QVERIFY(slideOpen(plain));
        click(plain->banAction());
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count(QStringLiteral("Ban")) == 1; }));
        // The request arriving doesn't mean its answer has been handled, hence this second wait.
        // The card is looked up again by id, because the change of state may have replaced the one
        // that plain points to.
        QVERIFY(testsupport::waitUntil([&] { return page->cardFor(10) && page->cardFor(10)->user().banned; }));
        QCOMPARE(page->cardFor(10)->nameColor(), AdminUserCard::bannedColor());
        QCOMPARE(f->backend->requests(QStringLiteral("Ban")).last().query(QStringLiteral("userId")), QStringLiteral("10"));

        // The same slide now uncovers "unBAN"; its success restores the plain colours.
        AdminUserCard* nowBanned = page->cardFor(10);
        // If the card was kept, its slide may still be open. It has to be closed first, or
        // slideOpen() would find it open and pass without the gesture having done anything.
        if (nowBanned->slidable()->isOpen()) {
            nowBanned->slidable()->close();
            QVERIFY(testsupport::waitUntil([&] { return !nowBanned->slidable()->isOpen(); }));
        }
        QVERIFY(slideOpen(nowBanned));
        click(nowBanned->banAction());
        // Ban and unban are counted under the same name and differ by verb, so the second request
        // makes the count 2. The flag is waited for in the same condition, since it changes only
        // after the answer.
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count(QStringLiteral("Ban")) == 2 && !page->cardFor(10)->user().banned; }));
        QCOMPARE(page->cardFor(10)->nameColor(), plainColour);
        QCOMPARE(f->backend->requests(QStringLiteral("Ban")).last().verb, QByteArray("DELETE"));
        QCOMPARE(f->backend->requests(QStringLiteral("Ban")).last().query(QStringLiteral("userId")), QStringLiteral("10"));
    }

    // A moderator opens the console's comment feed with the down button, deletes one of the newest
    // comments through its slide, and turns the wheel to the end of the feed: the next page loads,
    // after what is held (the backend's feed lost the comment), with no comment twice or missed.
    void feedPagesOnAfterADeletionInTheConsole()
    {
        f = std::make_unique<admintest::Fixture>();
        // The returned handle gives access to the feed being served, so the test can change the
        // backend's side later on.
        const auto backendFeed = admintest::serveFeedOfThousand(*f);
        // This plain 200 accepts the deletion but changes nothing in the served feed, which is why
        // the test removes the comment from it by hand further down.
        f->admin->setAnswer(QStringLiteral("Comments"), FakeAnswer::withStatus(200));
        consoletest::World world;
        auto* console = qobject_cast<AdminPage*>(world.open(QStringLiteral("/adminka")));
        QVERIFY(console);
        click(console->downButton());
        QVERIFY(restsOn(console, 1));
        click(console->downButton());
        QVERIFY(restsOn(console, 2));
        auto* feed = qobject_cast<AdminCommentsScreen*>(console->pager()->pageWidget(2));
        QVERIFY(feed);
        // Waits for the end of loading as well as for the entry, so the length below is that of a
        // complete first page.
        QVERIFY(testsupport::waitUntil([&] { return feed->entryFor(998) && !feed->holder()->isLoading(); }));
        QCOMPARE(feed->holder()->length(), 100);

        // Slide the third newest comment's text to the right and tap the bin.
        AdminCommentCard* card = feed->entryFor(998)->card();
        QWidget* content = card->slidable()->child();
        // Starts at a quarter of the width and goes right by a third, so the pointer stays inside
        // the content: with a width of 600 it runs from 150 to 350.
        const QPoint start(content->width() / 4, content->height() / 2);
        QTest::mousePress(content, Qt::LeftButton, {}, start);
        for (int dx = 10; dx <= content->width() / 3; dx += 10)
            QTest::mouseMove(content, start + QPoint(dx, 0));
        QTest::mouseRelease(content, Qt::LeftButton, {}, start + QPoint(content->width() / 3, 0));
        QVERIFY(testsupport::waitUntil([&] { return card->slidable()->isOpen() && card->deleteAction()->isVisible(); }));
        click(card->deleteAction());
        QVERIFY(testsupport::waitUntil([&] { return feed->holder()->length() == 99; }));
        const testsupport::RecordedRequest removal = f->backend->requests(QStringLiteral("Comments")).last();
        QCOMPARE(removal.verb, QByteArray("DELETE"));
        QCOMPARE(removal.query(QStringLiteral("id")), QStringLiteral("998"));
        QVERIFY(backendFeed->remove(998)); // the backend's feed lost it

        // The wheel over the feed, down to its end.
        QWidget* list = feed->list();
        // The first page made one request, so a count of 2 means that the list has asked for the
        // next page.
        const auto pages = [&] { return f->backend->count(QStringLiteral("getCommentsFlat")); };
        // Each pass sends ten notches at once and then gives the event loop a short while to
        // scroll and to ask. The limit of 400 turns a list that stays put into a failed comparison
        // below, not an endless loop.
        for (int turn = 0; turn < 400 && pages() < 2; ++turn) {
            const QPointF at = list->rect().center();
            QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, -1200), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(list, &wheel);
            testsupport::waitUntil([&] { return pages() >= 2; }, 30);
        }
        QCOMPARE(pages(), 2);
        // The offset is the number of comments held, 100 - 1 = 99. The deletion moved the
        // backend's feed up by one place, so asking from 100 would leave out one comment.
        QCOMPARE(f->backend->requests(QStringLiteral("getCommentsFlat")).last().query(QStringLiteral("skip")), QStringLiteral("99"));
        QVERIFY(testsupport::waitUntil([&] { return feed->holder()->length() == 199 && !feed->holder()->isLoading(); }));
        QSet<qint64> ids;
        for (const FlatComment& c : feed->holder()->comments())
            ids.insert(c.id);
        // The length alone could hide a repeated comment; a set of 199 distinct ids, equal to 99 +
        // 100, rules that out.
        QCOMPARE(ids.size(), 199);
        QVERIFY(!ids.contains(998));
        QVERIFY(ids.contains(801)); // the first comment of the next page, not skipped
    }

    void cardTapOpensTheProfile()
    {
        f = std::make_unique<admintest::Fixture>();
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(admintest::usersPage(1, 42)));
        consoletest::World world;
        auto* console = qobject_cast<AdminPage*>(world.open(QStringLiteral("/adminka")));
        QVERIFY(console);
        // Three calls in a row with no wait between them: the provider's position must add up to 3
        // even while the pager is still on its way.
        for (int i = 0; i < 3; ++i)
            console->provider()->movePageDown();
        QVERIFY(restsOn(console, 3));
        auto* users = qobject_cast<AdminUsersScreen*>(console->pager()->pageWidget(3));
        // The null test inside the condition makes a wrong page type end as a failed wait, not as
        // a crash.
        QVERIFY(testsupport::waitUntil([&] { return users && users->cardFor(42) && users->cardFor(42)->isVisible(); }));
        AdminUserCard* card = users->cardFor(42);
        // Press and release at one point with no move between them, so the slidable's content
        // takes it as a tap and not as a slide.
        click(card->slidable()->child());
        // The result is left unused on purpose: the comparison that follows prints the route
        // actually on top if the profile didn't open.
        testsupport::waitUntil([&] { return world.nav->topRoute()->name() == QStringLiteral("/profile/42"); });
        QCOMPARE(world.nav->topRoute()->name().value_or(QString()), QStringLiteral("/profile/42"));
    }

    // The users page in the console's window: the wheel at the end of the list loads the next
    // page, and a pull down from the top of the list starts the list again from the first page.
    void usersPageByTheWheelAndRefreshByAPull()
    {
        f = std::make_unique<admintest::Fixture>();
        // A handler is used because the answer depends on the request: skip 0 gives the ids 1000
        // to 1099, skip 100 gives 1100 to 1199, so the ids tell which page a user came from.
        f->backend->setHandler(QStringLiteral("GetUsers"), [](const testsupport::RecordedRequest& r) {
            const int skip = r.query(QStringLiteral("skip")).toInt();
            return FakeAnswer::json(admintest::usersPage(100, 1000 + skip));
        });
        consoletest::World world;
        auto* console = qobject_cast<AdminPage*>(world.open(QStringLiteral("/adminka")));
        QVERIFY(console);
        for (int page = 1; page <= 3; ++page) {
            click(console->downButton());
            QVERIFY(restsOn(console, page));
        }
        auto* users = qobject_cast<AdminUsersScreen*>(console->pager()->pageWidget(3));
        QVERIFY(users);
        AdminUsersProvider* holder = users->holder();
        QVERIFY(testsupport::waitUntil([&] { return users->cardFor(1000) && !holder->isLoading(); }));
        const auto asked = [&] { return f->backend->count(QStringLiteral("GetUsers")); };
        // Passing the welcome, donation and comment pages must not have asked for users; the one
        // request is this page's first load.
        QCOMPARE(asked(), 1);

        QVERIFY(testsupport::wheelDownUntil(users->list(), [&] { return asked() == 2; }));
        QCOMPARE(f->backend->requests(QStringLiteral("GetUsers")).last().query(QStringLiteral("skip")), QStringLiteral("100"));
        QVERIFY(testsupport::waitUntil([&] { return holder->length() == 200 && !holder->isLoading(); }));
        QCOMPARE(console->pager()->currentPage(), 3); // the wheel turned the list, not the console's pages

        ScrollPosition* position = static_cast<ScrollViewBase*>(users->list())->position();
        // The pull has to begin at the top, so the list is wheeled back up and then left to come
        // to rest before the touch starts.
        QVERIFY(testsupport::wheelUntil(users->list(), [&] { return position->pixels() <= position->minScrollExtent(); }, 1200));
        QVERIFY(testsupport::waitUntil([&] { return position->activity() == ScrollActivity::Idle; }));
        testsupport::touchPull(users->list(), 200);
        QVERIFY(testsupport::waitUntil([&] { return asked() == 3; }));
        QCOMPARE(f->backend->requests(QStringLiteral("GetUsers")).last().query(QStringLiteral("skip")), QStringLiteral("0"));
        // The reload replaces the list: 100 users remain, where appending the fresh page to the
        // 200 held would give 300.
        QVERIFY(testsupport::waitUntil([&] { return holder->length() == 100 && !holder->isLoading(); }));
        QCOMPARE(console->pager()->currentPage(), 3);
        QCOMPARE(holder->users().first().userId, 1000);
    }

    void advertPageEmptyStateAndShowAd()
    {
        f = std::make_unique<admintest::Fixture>();
        // The service reports through this callback. Sending its text to the snack bar lets the
        // test read the end of the request from world.snackText(). It is registered before the
        // page that uses it is built.
        auto ads = std::make_shared<AdService>([](const QString& text) { GlobalNavigator::instance().showSnackBar(SnackBar::text(text)); });
        getIt().registerSingleton<AdService>(ads);
        consoletest::World world;
        auto* page = new AdsScreen;
        world.window->setLayout(new QVBoxLayout);
        world.nav->hide();
        world.window->layout()->addWidget(page);
        QVERIFY(testsupport::waitUntil([&] { return page->isVisible(); }));
        QCOMPARE(page->lastStatusText(), QStringLiteral("—"));
        QCOMPARE(page->servedChips(), QStringList{QStringLiteral("—")});
        QCOMPARE(page->waterfallEmptyText(), QStringLiteral("— Load a banner to see its waterfall details —"));
        QVERIFY(!page->bannersCard()); // no banner unit in this build
        click(page->showAdButton());
        QVERIFY(testsupport::waitUntil([&] { return world.snackText().contains(QStringLiteral("Ad request finished")); }));

        // What a mediation client would report shows at once.
        page->onBannerLoaded(QStringLiteral("Pangle"), {{QStringLiteral("Pangle"), QString(), QStringLiteral("LOADED"), 120}});
        QCOMPARE(page->lastStatusText(), QStringLiteral("Pangle"));
        QCOMPARE(page->servedChips(), QStringList{QStringLiteral("Pangle")});
        QCOMPARE(page->waterfallEmptyText(), QString());
        // A failure after a successful load must replace the status; without this order a stale
        // network name could go unnoticed.
        page->onBannerFailed(204);
        QCOMPARE(page->lastStatusText(), QStringLiteral("Load failed (204)"));

        // The unit id matters while the screen is being constructed, so it is set just before and
        // cleared right after. Clearing comes ahead of the checks, because a failed QVERIFY
        // returns at once and would leave the global setting to later tests.
        BuildSettings::instance().advertBannerUnitId = QStringLiteral("unit-1");
        AdsScreen withSlot;
        BuildSettings::instance().advertBannerUnitId.clear();
        QVERIFY(withSlot.bannersCard());
        QCOMPARE(withSlot.bannerSlots().size(), 1);
    }

    // A stored user record edited to say administrator opens the console: the backend checks the
    // token and gives it empty lists, and no action succeeds.
    void editedStoredFlagOpensAnEmptyConsole()
    {
        f = std::make_unique<admintest::Fixture>(7, true);
        // The backend does have three users to give, so the length of 0 below comes from the
        // refusal and not from a lack of data.
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(admintest::usersPage(3, 10)));
        consoletest::World world;
        auto* console = qobject_cast<AdminPage*>(world.open(QStringLiteral("/adminka")));
        QVERIFY(console);
        for (int i = 0; i < 3; ++i) {
            click(console->downButton());
            QVERIFY(restsOn(console, i + 1));
        }
        auto* users = qobject_cast<AdminUsersScreen*>(console->pager()->pageWidget(3));
        QVERIFY(users);
        QVERIFY(testsupport::waitUntil([&] { return !users->holder()->isLoading(); }));
        QCOMPARE(users->holder()->length(), 0);
        QCOMPARE(users->list()->itemCount(), 0);
        // The request carries the real session of user 7; the edited flag changes what the app
        // opens, not the token it sends.
        QCOMPARE(f->backend->requests(QStringLiteral("GetUsers")).last().header("authorization"), QByteArray("Bearer token-7"));
        // The console's own actions report the refusal: the service's answers are false.
        AdministrationService service;
        // The star takes the service's own answer out of the finished call, so a call that
        // completes but is refused reads as false here.
        QCOMPARE(*testsupport::run(service.banUser(10)), false);
        QCOMPARE(*testsupport::run(service.putCommentTrash(10)), false);
    }

private:
    // Null in tests that need no backend, such as avatarChoice() and fallingSignAtAGivenTime().
    std::unique_ptr<admintest::Fixture> f;
};

// This macro creates a full QApplication, which widgets require. The include after it brings in
// the meta-object code, needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAdminConsole)
#include "tst_admin_console.moc"
