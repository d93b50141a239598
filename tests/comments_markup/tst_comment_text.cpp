// The comment text display through real mouse input: a click on a title chip of the web app opens
// the title page, a click on any other chip or link copies its address and shows "Скопированно"
// (the desktop has no in-app browser tab), a 300 ms press copies the token, links are inert when
// interactiveLinks is off, and the text folds at the window's width: 6 lines show 5 and
// "Развернуть", 5 lines show all and no toggle.
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include "anime_description_page/widgets/comments/comment_text.h"
#include "components/snack_bar_contents.h"
#include "markup_hosts.h"
#include "support/nav_window.h"
#include "support/test_env.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/my_theme.h"

// Puts a CommentText in a real window, sends it mouse events and looks at what comes out: its
// signals, the clipboard, the snack bar and the current route. Tests that expect navigation or a
// snack bar create a NavWindow first and then the comment window, so the comment goes away before
// the navigator does. Spans are addressed by index, where white space counts as a span of its own.
// The folding tests change the width of the window separately from that of the text, because the
// two play different parts.
class TestCommentText : public QObject {
    Q_OBJECT

    // The display inside a window of the given width, shown.
    struct Shown {
        // Owns the display as its parent, so both go away together when the test returns.
        QWidget window;
        CommentText* text = nullptr;
        // Takes the two widths apart: the text gets a fixed geometry and no layout, so resizing
        // the window later leaves the text at textWidth.
        Shown(int windowWidth, int textWidth, const QString& body)
        {
            window.resize(windowWidth, 500);
            text = new CommentText(&window);
            text->setGeometry(10, 10, textWidth, 400);
            text->setText(body);
            window.show();
        }
    };

    // Finds the first span of the kind, or returns -1 when there is none.
    static int indexOf(const CommentText& t, CommentSpanKind kind)
    {
        for (int i = 0; i < t.spans().size(); ++i) {
            if (t.spans()[i].kind == kind)
                return i;
        }
        return -1;
    }

    // Each step may be null while no snack bar is up, so the chain is tested from left to right;
    // that lets waitUntil poll it from before the bar appears.
    static bool copiedSnackShown(testsupport::NavWindow& nav)
    {
        return nav.messenger->current() && nav.messenger->current()->widget()
            && nav.messenger->current()->widget()->findChild<CopiedToClipboardSnackBar*>();
    }

    // A span that is folded away has an empty rectangle, which still yields a point. The caller
    // has to know that the span is laid out, or the click lands somewhere else.
    static QPoint centreOf(const CommentText& t, int span)
    {
        const QRectF r = t.spanRect(span);
        return r.center().toPoint();
    }

private slots:
    void initTestCase() { markuptest::installHosts(BuildSettings::instance()); }
    // The clipboard is shared by the whole process, and several tests check that it stays empty,
    // so text copied by an earlier test must not remain.
    void init() { QGuiApplication::clipboard()->clear(); }

    void clickOnAWebAppTitleChipOpensTheTitlePage()
    {
        testsupport::NavWindow nav;
        Shown s(900, 600, QStringLiteral("Смотри app.velmora.tv/anime/123 !"));
        int pauses = 0;
        s.text->setOnLinkTapPause([&pauses] { ++pauses; });
        QSignalSpy routes(s.text, &CommentText::routeRequested);
        const int chip = indexOf(*s.text, CommentSpanKind::productChip);
        // The spans before the chip are the word and the space, at 0 and 1.
        QCOMPARE(chip, 2);
        QVERIFY(!s.text->spanRect(chip).isEmpty());

        QTest::mouseClick(s.text, Qt::LeftButton, {}, centreOf(*s.text, chip));
        // The route changes some time after the click, so it is polled for; the signal and pause
        // counts are read once it has arrived.
        QVERIFY(testsupport::waitUntil([&] { return nav.nav->currentRouteName() == QStringLiteral("/anime/123"); }));
        QCOMPARE(routes.size(), 1);
        QCOMPARE(pauses, 1);
        // Opening the page replaces copying, so a title chip must leave the clipboard alone.
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());

        // A click on the plain word beside it does nothing.
        QTest::mouseClick(s.text, Qt::LeftButton, {}, centreOf(*s.text, 0) + QPoint(2, 0));
        QCOMPARE(routes.size(), 1);
        QCOMPARE(pauses, 1);
    }

    void clicksOutsideTheWebAppCopyTheAddress_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("copied");
        QTest::newRow("product site chip") << "см velmora.tv/anime/123" << "https://velmora.tv/anime/123";
        // The host and path are those of a title page, but the query keeps the chip from becoming
        // a route: the whole address is copied, query included.
        QTest::newRow("title chip with a query") << "см app.velmora.tv/anime/5?next=/settings"
                                                 << "https://app.velmora.tv/anime/5?next=/settings";
        QTest::newRow("sibling chip") << "см quillory.io/top/5" << "https://quillory.io/top/5";
        QTest::newRow("maker site") << "см https://tarn.dev/about" << "https://tarn.dev/about";
        QTest::newRow("handle") << "см @TarnDev" << "https://t.me/TarnDev";
    }
    void clicksOutsideTheWebAppCopyTheAddress()
    {
        QFETCH(QString, body);
        QFETCH(QString, copied);
        testsupport::NavWindow nav;
        Shown s(900, 600, body);
        QSignalSpy urls(s.text, &CommentText::urlRequested);
        QSignalSpy routes(s.text, &CommentText::routeRequested);
        // Word, space and link, so the link is at index 2 in each row.
        QCOMPARE(s.text->spans().size(), 3);
        QVERIFY(s.text->spans()[2].isInteractive());

        QTest::mouseClick(s.text, Qt::LeftButton, {}, centreOf(*s.text, 2));
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QCOMPARE(urls.size(), 1);
        QVERIFY(routes.isEmpty());
        QVERIFY(testsupport::waitUntil([&] { return copiedSnackShown(nav); }));
        QVERIFY(nav.nav->hasOnlyOnePage());
    }

    void aLongPressCopiesTheTokenAndDoesNotTap()
    {
        // Time stands still unless the test advances it, so the length of the press does not
        // depend on the speed of the machine.
        ScopedManualClock clock;
        testsupport::NavWindow nav;
        Shown s(900, 600, QStringLiteral("см app.velmora.tv/anime/123"));
        QSignalSpy routes(s.text, &CommentText::routeRequested);
        const QPoint at = centreOf(*s.text, 2);
        QTest::mousePress(s.text, Qt::LeftButton, {}, at);
        // Stops one millisecond before the limit to show that nothing is copied early; the next
        // single millisecond completes the press.
        clock->advance(CombinedTapAndLongPressGestureRecognizer::kLongPressMs - 1);
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        clock->advance(1);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("app.velmora.tv/anime/123"));
        // Releasing at the same spot looks like the end of a click, and the recogniser must not
        // report a tap after the long press has fired.
        QTest::mouseRelease(s.text, Qt::LeftButton, {}, at);
        QVERIFY(testsupport::waitUntil([&] { return copiedSnackShown(nav); }));
        QVERIFY(routes.isEmpty());
        QVERIFY(nav.nav->hasOnlyOnePage());
    }

    void linksAreInertWithoutInteractiveLinks()
    {
        testsupport::NavWindow nav;
        Shown s(900, 600, QStringLiteral("см app.velmora.tv/anime/123 @tarnteam"));
        // Switched off after the text was set, so the setting has to apply to spans that already
        // exist.
        s.text->setInteractiveLinks(false);
        int pauses = 0;
        s.text->setOnLinkTapPause([&pauses] { ++pauses; });
        QSignalSpy routes(s.text, &CommentText::routeRequested);
        QSignalSpy urls(s.text, &CommentText::urlRequested);
        // Still shown as a chip and a link.
        QCOMPARE(s.text->spans()[2].kind, CommentSpanKind::productChip);
        QCOMPARE(s.text->spans()[4].kind, CommentSpanKind::link);
        // The two spaces take indexes 1 and 3, which puts the chip at 2 and the handle at 4.
        for (const int span : {2, 4}) {
            QVERIFY(!s.text->spanRect(span).isEmpty());
            QTest::mouseClick(s.text, Qt::LeftButton, {}, centreOf(*s.text, span));
        }
        // Lets queued events run first; otherwise a late reaction could slip past the checks that
        // nothing happened.
        QCoreApplication::processEvents();
        QVERIFY(routes.isEmpty());
        QVERIFY(urls.isEmpty());
        QCOMPARE(pauses, 0);
        QVERIFY(nav.nav->hasOnlyOnePage());
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    }

    void markupInTheTextIsShownAsWritten()
    {
        const QString body = QStringLiteral("<b>жирный</b> &amp; <a href=\"https://evil.com\">ссылка</a>\n<img src=x>");
        Shown s(900, 600, body);
        // One block, line breaks as line separators, nothing interpreted.
        QCOMPARE(s.text->displayedText(), CommentMarkup::layoutText(body));
        // This covers the https address inside the href too: it belongs to no installed host and
        // stays plain text.
        for (const CommentSpan& span : s.text->spans())
            QVERIFY(!span.isInteractive());
    }

    // The two rows lie on either side of the limit. The lines are single digits parted by line
    // breaks, so the counts do not depend on wrapping.
    void foldsAtFiveLinesOfTheWindowWidth_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("isLong");
        QTest::addColumn<int>("shown");
        QTest::newRow("5 lines") << "1\n2\n3\n4\n5" << false << 5;
        QTest::newRow("6 lines") << "1\n2\n3\n4\n5\n6" << true << 5;
    }
    void foldsAtFiveLinesOfTheWindowWidth()
    {
        QFETCH(QString, body);
        QFETCH(bool, isLong);
        QFETCH(int, shown);
        Shown s(900, 300, body);
        QCOMPARE(s.text->isLong(), isLong);
        QCOMPARE(s.text->visibleLineCount(), shown);
        QCOMPARE(s.text->toggleText(), isLong ? QStringLiteral("Развернуть") : QString());
        // The rectangle is empty exactly when there is no toggle, so it can also be used to find
        // out whether there is something to click.
        QCOMPARE(s.text->toggleRect().isEmpty(), !isLong);
        if (!isLong)
            return;
        // The toggle sits under the fifth line and the widget asks for room for it.
        QVERIFY(s.text->toggleRect().bottom() <= s.text->heightForWidth(300));
        QSignalSpy expanded(s.text, &CommentText::expandedChanged);
        // Measured while folded, since the click below changes the height for the same width.
        const int foldedHeight = s.text->heightForWidth(300);
        QTest::mouseClick(s.text, Qt::LeftButton, {}, s.text->toggleRect().center().toPoint());
        QCOMPARE(expanded.size(), 1);
        QCOMPARE(expanded.first().first().toBool(), true);
        QCOMPARE(s.text->visibleLineCount(), 6);
        QCOMPARE(s.text->toggleText(), QStringLiteral("Скрыть"));
        QVERIFY(s.text->heightForWidth(300) > foldedHeight);
        QTest::mouseClick(s.text, Qt::LeftButton, {}, s.text->toggleRect().center().toPoint());
        QCOMPARE(s.text->visibleLineCount(), 5);
        // The signal is sent for folding as well as for expanding, once each.
        QCOMPARE(expanded.size(), 2);
    }

    void aLinkFoldedAwayDoesNotReact()
    {
        testsupport::NavWindow nav;
        // Five short lines push the chip to the sixth, the first line that the fold hides.
        Shown s(900, 300, QStringLiteral("1\n2\n3\n4\n5\napp.velmora.tv/anime/9"));
        QVERIFY(s.text->isFolded());
        const int chip = indexOf(*s.text, CommentSpanKind::productChip);
        // A hidden span reports an empty rectangle, which leaves no area for a click to hit;
        // expanding gives it one.
        QVERIFY(s.text->spanRect(chip).isEmpty());
        s.text->setExpanded(true);
        QVERIFY(!s.text->spanRect(chip).isEmpty());
        QTest::mouseClick(s.text, Qt::LeftButton, {}, centreOf(*s.text, chip));
        QVERIFY(testsupport::waitUntil([&] { return nav.nav->currentRouteName() == QStringLiteral("/anime/9"); }));
    }

    // The widget stays 300 px wide throughout while the window goes from 900 to 300 px, so a
    // change in the fold or the font size can only come from the window.
    void theFoldFollowsTheWindowWidthNotTheWidgetWidth()
    {
        // Words enough for 6 lines at 300 px in the small-screen font.
        const QFont small = MyTheme::current().bodyTextStyle.withSize(CommentText::kSmallFontSize).withWeight(400).font();
        QString body;
        // Adds words until the count passes kFoldLines, so the text is just long enough with
        // whatever font metrics the machine has.
        while (CommentMarkup::countLines(body, small, 300) <= CommentMarkup::kFoldLines)
            body += QStringLiteral("слово ");
        Shown s(900, 300, body);
        QCOMPARE(s.text->fontSize(), CommentText::kFontSize);
        QVERIFY(!s.text->isLong()); // a few lines at 900 px, though the widget is 300 px wide
        QCOMPARE(s.text->toggleText(), QString());

        s.window.resize(300, 500);
        // The display learns of the new window width through events, so the fold is polled for
        // before the values that depend on it are read.
        QVERIFY(testsupport::waitUntil([&] { return s.text->isLong(); }));
        QCOMPARE(s.text->fontSize(), CommentText::kSmallFontSize);
        QCOMPARE(s.text->visibleLineCount(), 5);
        QCOMPARE(s.text->toggleText(), QStringLiteral("Развернуть"));
    }
};

QTEST_MAIN(TestCommentText)
#include "tst_comment_text.moc"
