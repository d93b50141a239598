// The sign-in screens' own widgets: the VK web callback page, the VK button, the animated logo,
// the shared frame and the password-reset dialog that lives once per run.
#include <QCheckBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>

#include "auth_fixture.h"
#include "authorization_page/auth_scaffold.h"
#include "authorization_page/login_page.h"
#include "authorization_page/registration_page.h"
#include "authorization_page/providers/login_provider.h"
#include "components/buttons/app_button.h"
#include "authorization_page/providers/reset_password_provider.h"
#include "authorization_page/reset_password_dialog.h"
#include "authorization_page/vk_web_callback_page.h"
#include "authorization_page/widgets/alive_logo.h"
#include "authorization_page/widgets/vk_sign_in_button.h"
#include "components/dialogs/dialogs.h"
#include "components/kit_text.h"
#include "components/text_field.h"
#include "utils/app_theme.h"

using QueryMap = QMap<QString, QString>;

// Checks the sign-in widgets one at a time and then inside whole pages opened through a World's
// navigator. Tests of single widgets create them directly, while layout, theme and dialog tests
// push a route and take the page from the top of the stack. Logo tests install a manual clock
// before creating the logo, so time passes only when they advance it. Several tests touch state
// that outlives them, namely breadcrumbs, the logo's loop observer, the current theme and the
// reset dialog, so they reset it, restore it or check that it persists.
class TestAuthWidgets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { authtest::initOnce(); }

    void callbackPage_data()
    {
        QTest::addColumn<QueryMap>("query");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("breadcrumb");
        const QString expired = QString::fromLatin1(VkWebCallbackPage::kExpired);
        const QString missing = QString::fromLatin1(VkWebCallbackPage::kMissing);
        const QString pending = QStringLiteral("auth.vk.web_callback_pending_missing platform=web isCheck=false");
        const QString params = QStringLiteral("auth.vk.web_callback_missing_params platform=web isCheck=false");
        // Even a complete query ends in the expired message, because the page has no pending
        // sign-in to match it with. Only the breadcrumb and the message tell this row from the
        // incomplete ones.
        QTest::newRow("all three") << QueryMap{{"code", "c"}, {"device_id", "d"}, {"state", "s"}} << expired << pending;
        QTest::newRow("no code") << QueryMap{{"device_id", "d"}, {"state", "s"}} << missing << params;
        // A key with an empty value counts as missing, so the page has to test the values and not
        // just whether the keys are there.
        QTest::newRow("empty device id") << QueryMap{{"code", "c"}, {"device_id", ""}, {"state", "s"}} << missing << params;
        QTest::newRow("no state") << QueryMap{{"code", "c"}, {"device_id", "d"}} << missing << params;
        QTest::newRow("nothing") << QueryMap{} << missing << params;
    }
    void callbackPage()
    {
        QFETCH(QueryMap, query);
        QFETCH(QString, message);
        QFETCH(QString, breadcrumb);
        // The breadcrumbs are static and would carry over from row to row. Without the reset the
        // second row would also find the crumbs of the first, and the count of 2 below would fail.
        CrashReporter::resetForTests();
        VkWebCallbackPage page(query);
        QVERIFY(page.isBusy()); // a spinner until the first frame has passed
        page.resize(600, 400);
        page.show();
        QVERIFY(testsupport::waitUntil([&] { return !page.isBusy(); }));
        QCOMPARE(page.shownMessage(), message);
        QVERIFY(page.backButton()->isVisible());
        const QStringList crumbs = CrashReporter::breadcrumbs();
        QCOMPARE(crumbs.size(), 2);
        // Only the end of a crumb is compared, since other text stands before it. The leading
        // blank in the pattern makes the match begin at a whole word.
        QVERIFY(crumbs[0].endsWith(QLatin1String(" auth.vk.web_callback_start platform=web isCheck=false")));
        QVERIFY(crumbs[1].endsWith(QLatin1Char(' ') + breadcrumb));
    }

    void callbackBackToLoginLeavesOnlyAuth()
    {
        authtest::World world;
        // The login page goes under the callback page on purpose: the way back has to remove both,
        // not just step down to the page below.
        world.nav->pushNamed(QStringLiteral("/login"));
        world.nav->pushNamed(QStringLiteral("/auth/vk/callback?code=a&device_id=b&state=c"));
        auto* page = world.top<VkWebCallbackPage>();
        QVERIFY(page);
        QVERIFY(testsupport::waitUntil([&] { return !page->isBusy(); }));
        QCOMPARE(page->shownMessage(), QString::fromLatin1(VkWebCallbackPage::kExpired));
        page->backButton()->click();
        // The click may already have destroyed the page, so from here on only the navigator is
        // read.
        QCOMPARE(navtest::routeNames(*world.nav), QStringList{QStringLiteral("/auth")});
    }

    void vkButtonKeepsItsBoxWhileLoading()
    {
        int presses = 0;
        VkSignInButton button([&] { ++presses; });
        button.resize(300, 60);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        const QRect box = button.markBox()->geometry();
        // The label's position is mapped into the button because its own geometry is relative to
        // its parent and would miss a shift of that parent.
        const QPoint label = button.label()->mapTo(&button, QPoint(0, 0));
        QCOMPARE(box.size(), QSize(40, 40));
        QVERIFY(!button.spinner()->isVisible());

        button.setLoading(true);
        // A layout change is carried out through posted events. Comparing before they are
        // delivered would read the old geometry and pass whatever the spinner does to the layout.
        QCoreApplication::processEvents();
        QCOMPARE(button.markBox()->geometry(), box);
        QCOMPARE(button.label()->mapTo(&button, QPoint(0, 0)), label);
        QVERIFY(button.spinner()->isVisible());
        // The spinner sits in the middle of the 40 by 40 box: (40 - 24) / 2 leaves 8 on each side,
        // in the coordinates of its parent.
        QCOMPARE(button.spinner()->geometry(), QRect(8, 8, 24, 24));
        QCOMPARE(button.label()->text(), QStringLiteral("VK ID"));

        // A press runs the operation also while loading (the flow ignores it itself).
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        QCOMPARE(presses, 1);
        button.setLoading(false);
        QVERIFY(!button.spinner()->isVisible());
        QCOMPARE(button.markBox()->geometry(), box);
    }

    void sizeRandomizerAlternatesRanges()
    {
        // A fixed seed makes each run draw the same sizes. The exact comparisons below need both
        // ends of a range to be drawn, which is why there are 3000 draws for at most 90 whole
        // values.
        QRandomGenerator random(7);
        // Exactly 65 is not "greater than 65": the next size is large.
        double minH = 1e9, maxH = 0, minW = 1e9, maxW = 0;
        for (int i = 0; i < 3000; ++i) {
            const RandomSize s = AliveLogo::sizeRandomizer(RandomSize{65, 30}, random);
            minH = std::min(minH, s.height), maxH = std::max(maxH, s.height);
            minW = std::min(minW, s.width), maxW = std::max(maxW, s.width);
        }
        QCOMPARE(minH, 50.0);
        QCOMPARE(maxH, 134.0);
        QCOMPARE(minW, 50.0);
        QCOMPARE(maxW, 139.0);
        minH = minW = 1e9, maxH = maxW = 0;
        for (int i = 0; i < 3000; ++i) {
            // Half a unit above the limit switches to the small range of 20 to 59. Together with
            // the exact 65 above, this pins the comparison as a strict one.
            const RandomSize s = AliveLogo::sizeRandomizer(RandomSize{65.5, 200}, random);
            minH = std::min(minH, s.height), maxH = std::max(maxH, s.height);
            minW = std::min(minW, s.width), maxW = std::max(maxW, s.width);
        }
        QCOMPARE(minH, 20.0);
        QCOMPARE(maxH, 59.0);
        QCOMPARE(minW, 20.0);
        QCOMPARE(maxW, 59.0);
    }

    void logoStartsLoopsOneSecondApart()
    {
        ScopedManualClock clock;
        QList<int> started;
        AliveLogo::setLoopObserver([&](const AliveLogo*, int blob) { started << blob; });
        // The observer is static and captures a local list, so it has to be removed even when a
        // check returns early. Locals are destroyed in reverse order: the logo goes first, then
        // this guard, and the list last, so no call can reach a dead list.
        auto guard = qScopeGuard([] { AliveLogo::setLoopObserver({}); });

        AliveLogo logo(nullptr, nullptr, 42u);
        QCOMPARE(logo.size(), QSize(340, 340));
        logo.show();
        QCoreApplication::processEvents();
        // Two blobs start as soon as the logo is shown, blobs 1 and 3 follow at 1000 ms and blob 4
        // at 2000 ms. The steps of 999 and 1 below pin the first delay to the millisecond.
        QCOMPARE(started, (QList<int>{0, 2}));
        clock->advance(999);
        QCOMPARE(started, (QList<int>{0, 2}));
        clock->advance(1);
        QCOMPARE(started, (QList<int>{0, 2, 1, 3}));
        clock->advance(1000);
        QCOMPARE(started, (QList<int>{0, 2, 1, 3, 4}));

        // Over a minute every blob keeps alternating between the small and the large range, and
        // the drawn size moves linearly to the target over 4 s.
        std::array<bool, 5> lastSmall{};
        for (int b = 0; b < 5; ++b)
            lastSmall[size_t(b)] = logo.blobTarget(b).height < 60;
        int flips = 0;
        for (int step = 0; step < 600; ++step) {
            clock->advance(100);
            for (int b = 0; b < 5; ++b) {
                const RandomSize t = logo.blobTarget(b);
                // The two ranges overlap from 50 to 59. A size of 55 by 58 fits both and counts as
                // small here, so a change between two such sizes isn't counted as a flip.
                const bool small = t.height >= 20 && t.height <= 59 && t.width >= 20 && t.width <= 59;
                const bool large = t.height >= 50 && t.height <= 134 && t.width >= 50 && t.width <= 139;
                QVERIFY(small || large);
                if (small != lastSmall[size_t(b)]) {
                    QVERIFY(lastSmall[size_t(b)] ? large : small);
                    ++flips;
                    lastSmall[size_t(b)] = small;
                }
            }
        }
        // 600 steps of 100 ms make 60000 ms. A blob that always takes the full 4000 ms changes 15
        // times, so five blobs give 75, and one change per blob is allowed to go missing, which
        // leaves at least 70.
        QVERIFY(flips >= 5 * 60000 / 4000 - 5); // a new size every 1.5 to 4 s

        // Hiding ends the loops; showing again starts them anew.
        started.clear();
        logo.hide();
        const RandomSize frozen = logo.blobTarget(0);
        clock->advance(10000);
        // Ten seconds are more than two of the longest periods, so a loop still running while
        // hidden would have picked another target by now.
        QCOMPARE(logo.blobTarget(0).height, frozen.height);
        logo.show();
        QCoreApplication::processEvents();
        // Only blobs 0 and 2 are back, which shows that the staggered start begins again and the
        // loops don't all resume at once.
        QCOMPARE(started, (QList<int>{0, 2}));
    }

    void logoDisposedEarlyNeverStartsLaterLoops()
    {
        ScopedManualClock clock;
        QList<int> started;
        AliveLogo::setLoopObserver([&](const AliveLogo*, int blob) { started << blob; });
        auto guard = qScopeGuard([] { AliveLogo::setLoopObserver({}); });
        auto* logo = new AliveLogo;
        logo->show();
        QCoreApplication::processEvents();
        // 600 ms lies before the second start at 1000 ms, so the logo is deleted while the starts
        // of later blobs are still waiting.
        clock->advance(600);
        delete logo;
        clock->advance(10000);
        QCOMPARE(started, (QList<int>{0, 2}));
        // A timer left behind would later call into the deleted logo. The count catches that even
        // where such a call would happen to do no visible harm.
        QCOMPARE(clock->pendingTimers(), 0);
    }

    void logoBlursOncePerChange()
    {
        ScopedManualClock clock;
        AliveLogo logo(nullptr, nullptr, 1u);
        logo.show();
        QCoreApplication::processEvents();
        // Grabbing renders the widget at once, here with the animations still under way, so the
        // later count is taken from a logo that has already drawn other sizes.
        logo.grab();
        clock->advance(8000); // every running animation has ended
        logo.grab();
        // Blurring is costly, so its result has to be kept between paints. From this baseline two
        // more grabs and a repaint must draw without blurring again.
        const int settled = logo.blurCount();
        logo.grab();
        logo.repaint();
        logo.grab();
        QCOMPARE(logo.blurCount(), settled);
        // The default caption.
        auto* caption = logo.caption()->findChild<KitText*>();
        QVERIFY(caption);
        QCOMPARE(caption->text(), QStringLiteral("VELMORA"));
    }

    void scaffoldWidthRule_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("bodyX");
        QTest::addColumn<int>("bodyWidth");
        QTest::newRow("narrow") << 500 << 0 << 500;
        QTest::newRow("exactly 700") << 700 << 0 << 700;
        // The body stops growing at 700 and is centred in what remains: (1280 - 700) / 2 = 290.
        QTest::newRow("wide") << 1280 << 290 << 700;
    }
    void scaffoldWidthRule()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, bodyX);
        QFETCH(int, bodyWidth);
        // The window gets its size before the page is pushed, so the page is laid out for that
        // width from the start and isn't resized afterwards.
        authtest::World world(QSize(windowWidth, 720));
        world.nav->pushNamed(QStringLiteral("/login"));
        auto* page = world.top<LoginPage>();
        QVERIFY(page);
        QCoreApplication::processEvents();
        QWidget* body = page->scaffold()->body();
        QCOMPARE(body->geometry().x(), bodyX);
        QCOMPARE(body->width(), bodyWidth);
        // The fields fill the body less 24 on each side.
        QCOMPARE(page->emailField()->width(), bodyWidth - 48);
    }

    // The form column is as tall as the window less 100 (the logo takes what the fields leave); in
    // a short window the logo gives up height down to its small logo and caption before the column
    // scrolls.
    void formHeightRule_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("logoHeight"); // -1: less than 340, at least the logo's least height
        QTest::addColumn<bool>("scrolls");
        // This window gives a column of 800, where the logo keeps its full 340. The 640 window
        // gives 540, which is enough only with a smaller logo, and 420 would give 320, which is
        // less than the form needs.
        QTest::newRow("tall") << 900 << 340 << false;
        QTest::newRow("short") << 640 << -1 << false;
        QTest::newRow("too short") << 420 << -1 << true;
    }
    void formHeightRule()
    {
        QFETCH(int, windowHeight);
        QFETCH(int, logoHeight);
        QFETCH(bool, scrolls);
        authtest::World world(QSize(1000, windowHeight));
        world.nav->pushNamed(QStringLiteral("/login"));
        auto* page = world.top<LoginPage>();
        QVERIFY(page);
        auto* body = qobject_cast<AuthScrollBody*>(page->scaffold()->body());
        QVERIFY(body);
        // Page and logo get their heights from layout passes after the push. Waiting for both to
        // be non-zero keeps the checks from reading sizes that were never computed.
        QVERIFY(testsupport::waitUntil([&] { return body->content()->height() > 0 && page->logo()->height() > 0; }));
        QCoreApplication::processEvents();
        if (logoHeight > 0) {
            QCOMPARE(page->logo()->height(), logoHeight);
        } else {
            // These rows fix no exact height, only that the logo has shrunk and hasn't gone below
            // its own minimum.
            QVERIFY(page->logo()->height() < AliveLogo::kSize);
            QVERIFY(page->logo()->height() >= page->logo()->minimumSizeHint().height());
        }
        if (scrolls) {
            // The content has to keep the height it needs and stick out of the viewport. Squeezing
            // it to fit would leave nothing to scroll and make fields overlap.
            QVERIFY(body->content()->height() > body->viewport()->height());
            QVERIFY(body->verticalScrollBar()->maximum() > 0);
        } else {
            QCOMPARE(body->content()->height(), windowHeight - 100);
            QCOMPARE(body->verticalScrollBar()->maximum(), 0);
            // The whole form lies in the window.
            const QRect button(page->loginButton()->mapTo(world.window.get(), QPoint(0, 0)), page->loginButton()->size());
            QVERIFY(world.window->rect().contains(button));
        }
        // The small logo and the caption stay whole: the caption lies inside the logo.
        QVERIFY(page->logo()->rect().contains(page->logo()->caption()->geometry()));
    }

    // "правила приложения" follows "Принимаю " on one line where both fit and moves under it in a
    // phone-wide window; either way it opens the help page.
    void rulesLinkWrapsAndOpensHelp_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("wide") << 1000 << true;
        QTest::newRow("phone") << 360 << false;
    }
    void rulesLinkWrapsAndOpensHelp()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, oneLine);
        authtest::World world(QSize(windowWidth, 800));
        world.nav->pushNamed(QStringLiteral("/registration"));
        auto* page = world.top<RegistrationPage>();
        QVERIFY(page);
        // A link can be visible before it has a width, so both are awaited before its position is
        // read.
        QVERIFY(testsupport::waitUntil([&] { return page->rulesLink()->isVisible() && page->rulesLink()->width() > 0; }));
        QWidget* window = world.window.get();
        const QRect box(page->rulesBox()->mapTo(window, QPoint(0, 0)), page->rulesBox()->size());
        const QRect link(page->rulesLink()->mapTo(window, QPoint(0, 0)), page->rulesLink()->size());
        QVERIFY(window->rect().contains(link));
        // Sharing a line is judged by equal vertical centres, because the box and the link may
        // differ in height. In the wrapped case the next line asks the link to start no higher
        // than the last pixel row of the box.
        QCOMPARE(link.center().y() == box.center().y(), oneLine);
        QCOMPARE(link.top() >= box.bottom(), !oneLine);
        QTest::mouseClick(page->rulesLink(), Qt::LeftButton, {}, page->rulesLink()->rect().center());
        QVERIFY(testsupport::waitUntil([&] { return navtest::routeNames(*world.nav).last() == QStringLiteral("/help"); }));
    }

    // Switching the theme while the forms are open recolours their own texts (the captions, the
    // rules text) and the logo keeps drawing on the new page colour.
    void formsFollowTheTheme()
    {
        authtest::World world;
        world.nav->pushNamed(QStringLiteral("/login"));
        auto* login = world.top<LoginPage>();
        QVERIFY(login);
        world.nav->pushNamed(QStringLiteral("/registration"));
        auto* registration = world.top<RegistrationPage>();
        QVERIFY(registration);
        // The login page now lies covered beneath the registration page, so this caption shows
        // whether a page that isn't on top follows the theme as well.
        auto* loginCaption = qobject_cast<KitText*>(login->logo()->caption());
        auto* registrationCaption = registration->findChild<AliveLogo*>()->caption();
        QVERIFY(loginCaption && registrationCaption);
        const QColor darkTitle = MyTheme::current().titleTextStyle.color;

        // The theme is shared by the whole program. The guard puts the default back even if a
        // check below returns early, so later tests don't start with the light one.
        const auto restore = qScopeGuard([] { AppTheme::defaultTheme().apply(); });
        AppTheme::lightTheme().apply();
        const QColor lightTitle = MyTheme::current().titleTextStyle.color;
        // If both themes had the same title colour, the waits below would succeed at once and
        // prove nothing.
        QVERIFY(lightTitle != darkTitle);
        QVERIFY(testsupport::waitUntil([&] { return loginCaption->style().color == lightTitle; }));
        QCOMPARE(loginCaption->style().size, 36.0);
        // Nothing is awaited for the second caption: once the covered page has changed, the top
        // one must have changed too.
        QCOMPARE(qobject_cast<KitText*>(registrationCaption)->style().color, lightTitle);
        KitText* accept = nullptr;
        for (KitText* text : registration->findChildren<KitText*>())
            if (text->text() == QStringLiteral("Принимаю "))
                accept = text;
        QVERIFY(accept);
        QCOMPARE(accept->style().color, MyTheme::current().bodyTextStyle.color);
        AppTheme::defaultTheme().apply();
        // Switching back shows that the captions follow each change and not just the first one.
        QVERIFY(testsupport::waitUntil([&] { return loginCaption->style().color == darkTitle; }));
    }

    void resetDialogIsReusedWithItsText()
    {
        authtest::World world;
        world.nav->pushNamed(QStringLiteral("/login"));
        auto* page = world.top<LoginPage>();
        QVERIFY(page);

        page->forgotPasswordLink()->click();
        QVERIFY(testsupport::waitUntil([&] { return world.nav->topRoute()->isPopup(); }));
        // The pointer is kept across closing and reopening. As a QPointer it turns null if the
        // dialog is ever deleted, and the checks after each close depend on that.
        QPointer<ResetPasswordDialog> dialog = Dialogs::resetPasswordDialog();
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->resetButton()->hasOnPressed()); // nothing typed yet
        dialog->emailField()->controller()->setFocus();
        QTest::keyClicks(dialog->emailField()->controller(), QStringLiteral("ki ra@mail"));
        QCOMPARE(dialog->provider()->emailController.text(), QStringLiteral("kira@mail")); // spaces filtered
        // The button asks only for some text. Whether the address is complete is decided after the
        // press, which is how kira@mail gets as far as the message below.
        QVERIFY(dialog->resetButton()->hasOnPressed());

        // An address without "." is refused without a request and the message stays.
        QTest::mouseClick(dialog->resetButton(), Qt::LeftButton, {}, dialog->resetButton()->buttonRect().center().toPoint());
        QVERIFY(testsupport::waitUntil([&] { return dialog->emailField()->errorText().has_value(); }));
        QCOMPARE(*dialog->emailField()->errorText(), QStringLiteral("Должен содержать . и @"));

        QVERIFY(dialog->closeDialog());
        QVERIFY(testsupport::waitUntil([&] { return !world.nav->topRoute()->isPopup(); }));
        // Running the deferred deletions now exposes a dialog that was merely scheduled for
        // deletion, which would otherwise still look alive at the next check.
        authtest::flushDeletes();
        QVERIFY(dialog); // hidden, not deleted
        QVERIFY(!dialog->isVisible());

        page->forgotPasswordLink()->click();
        QVERIFY(testsupport::waitUntil([&] { return world.nav->topRoute()->isPopup(); }));
        // The second opening has to bring back the same object, and with it the typed address and
        // the message, without a new press of the button.
        QCOMPARE(Dialogs::resetPasswordDialog(), dialog.data());
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->emailField()->text(), QStringLiteral("kira@mail"));
        QCOMPARE(*dialog->emailField()->errorText(), QStringLiteral("Должен содержать . и @"));
        QVERIFY(dialog->closeDialog());
        QVERIFY(testsupport::waitUntil([&] { return !world.nav->topRoute()->isPopup(); }));
        authtest::flushDeletes();
        // The second close must keep the dialog just as the first did, since it is meant to
        // outlive the page that opened it.
        QVERIFY(dialog);
    }
};

QTEST_MAIN(TestAuthWidgets)
#include "tst_auth_widgets.moc"
