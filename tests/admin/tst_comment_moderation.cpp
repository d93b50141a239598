// velmora-test: timeout=180
// The console's moderation feed over the fake backend: paging and a refresh while a page is on its
// way, the previous visit's divider, one request per tap, the reply target, the actions' outcomes,
// the 403 of a non-administrator token, the five-line fold and the route a tap on a comment opens.
// The cards are driven by clicks and keys in a real window.
#include <QCheckBox>
#include <QImage>
#include <cmath>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QPointer>
#include <QStackedWidget>
#include <QUrlQuery>
#include <QWheelEvent>
#include <QtTest>

#include "admin_fixture.h"
#include "support/animation_rows.h"
#include "support/fake_backend.h"
#include "support/list_gestures.h"
#include "utils/clock.h"
#include "admin_page/providers/admin_comments_provider.h"
#include "admin_page/screens/admin_comments_screen.h"
#include "components/buttons/app_button.h"
#include "components/custom_slidable.h"
#include "components/fitted_text.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_position.h"
#include "console_world.h"
#include "utils/async.h"

using testsupport::FakeAnswer;

using testsupport::touchPull;
using testsupport::wheelDownUntil;
using testsupport::wheelUntil;

namespace comment_moderation_test_detail {

QByteArray page(qint64 first, int count, qint64 parentId = 0)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(admintest::comment(first - i, parentId)); // newest first
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// How the ink of a drawing runs: the correlation of its pixels' x with their height above the
// bottom (1: a line rising to the right, 0: level, −1: falling).
double inkRise(const QImage& image)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                const double up = image.height() - y;
                n += 1;
                sx += x;
                sy += up;
                sxx += double(x) * x;
                syy += up * up;
                sxy += x * up;
            }
    if (n < 10)
        return 0;
    const double cov = sxy / n - sx / n * sy / n;
    const double vx = sxx / n - sx / n * sx / n, vy = syy / n - sy / n * sy / n;
    return cov / std::sqrt(vx * vy);
}

QList<qint64> idsOf(const AdminCommentsProvider& holder)
{
    QList<qint64> out;
    for (const FlatComment& c : holder.comments())
        out << c.id;
    return out;
}

} // namespace comment_moderation_test_detail

using namespace comment_moderation_test_detail;

class TestCommentModeration : public QObject {
    Q_OBJECT

    // A screen of its own in a real window (over the root navigator, for the sheets).
    AdminCommentsScreen* showScreen(consoletest::World& world)
    {
        auto* screen = new AdminCommentsScreen;
        screen->setParent(world.window.get());
        screen->setGeometry(0, 0, world.window->width(), world.window->height());
        screen->show();
        screen->raise();
        return screen;
    }

    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

private slots:
    void initTestCase() { consoletest::registerScreens(); }
    void init()
    {
        f = std::make_unique<admintest::Fixture>();
        AdminReplyWidget::resultMs() = 50;
    }
    void cleanup() { f.reset(); }

    void refreshWhilePagingMakesNoDuplicates()
    {
        f->backend->setHandler(QStringLiteral("getCommentsFlat"), [](const testsupport::RecordedRequest& r) {
            const int skip = r.query(QStringLiteral("skip")).toInt();
            // The second page is slow, so that the refresh overtakes it.
            FakeAnswer a = FakeAnswer::json(page(1000 - skip, 100));
            return skip == 100 ? a.after(300) : a;
        });
        AdminCommentsProvider holder;
        QVERIFY(testsupport::waitUntil([&] { return !holder.isLoading(); }));
        QCOMPARE(holder.length(), 100);
        holder.skip += holder.take; // what the paging rule does before it asks
        spawn(holder.loadMore());
        QVERIFY(f->backend->waitForCount(QStringLiteral("getCommentsFlat"), 2));
        spawn(holder.loadMore()); // ignored while the page loads
        spawn(holder.loadComments());
        QVERIFY(f->backend->waitForCount(QStringLiteral("getCommentsFlat"), 3));
        QVERIFY(testsupport::waitForExchangesToEnd());
        QVERIFY(testsupport::waitUntil([&] { return !holder.isLoading(); }));
        const QList<qint64> ids = idsOf(holder);
        QCOMPARE(ids.size(), 100);
        QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), 100);
        QCOMPARE(ids.first(), 1000);
        QCOMPARE(f->backend->count(QStringLiteral("getCommentsFlat")), 3);

        // Paging again goes on from the second page; a deletion moves it back by one.
        holder.skip += holder.take;
        QVERIFY(testsupport::run(holder.loadMore()));
        QCOMPARE(holder.length(), 200);
        QVERIFY(testsupport::run(holder.deleteComment(1000)));
        QCOMPARE(holder.length(), 199);
        QCOMPARE(holder.skip, 99);
    }

    // Deleting among the newest comments of a first page, then scrolling to the end of the feed,
    // asks for the next page after what is held (the backend's feed lost the comment too).
    void scrollingPagesOnAfterADeletion()
    {
        const auto backendFeed = admintest::serveFeedOfThousand(*f);
        f->admin->setAnswer(QStringLiteral("Comments"), FakeAnswer::withStatus(200));
        consoletest::World world;
        AdminCommentsScreen* screen = showScreen(world);
        QVERIFY(testsupport::waitUntil([&] { return screen->entryFor(999) && !screen->holder()->isLoading(); }));
        AdminCommentCard* card = screen->entryFor(999)->card();
        card->slidable()->dragStart();
        card->slidable()->dragUpdate(card->slidable()->width() * 0.6);
        card->slidable()->dragEnd(0);
        QVERIFY(testsupport::waitUntil([&] { return card->slidable()->isOpen(); }));
        click(card->deleteAction());
        QVERIFY(testsupport::waitUntil([&] { return screen->holder()->length() == 99; }));
        QVERIFY(backendFeed->remove(999));
        QVERIFY(wheelDownUntil(screen->list(), [&] { return f->backend->count(QStringLiteral("getCommentsFlat")) == 2; }));
        QCOMPARE(f->backend->requests(QStringLiteral("getCommentsFlat")).last().query(QStringLiteral("skip")), QStringLiteral("99"));
        QVERIFY(testsupport::waitUntil([&] { return screen->holder()->length() == 199 && !screen->holder()->isLoading(); }));
        const QList<qint64> ids = idsOf(*screen->holder());
        QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), 199);
    }

    // A touch pull down from the top of the feed, past the indicator's arming distance, refreshes
    // it: after several pages the feed starts again from the first page, and scrolling down then
    // loads the following pages again.
    void pullToRefreshAfterSeveralPages()
    {
        f->backend->setHandler(QStringLiteral("getCommentsFlat"), [](const testsupport::RecordedRequest& r) {
            const int skip = r.query(QStringLiteral("skip")).toInt();
            return FakeAnswer::json(page(1000 - skip, 100));
        });
        consoletest::World world;
        AdminCommentsScreen* screen = showScreen(world);
        AdminCommentsProvider* holder = screen->holder();
        QVERIFY(testsupport::waitUntil([&] { return screen->entryFor(1000) && !holder->isLoading(); }));
        const auto asked = [&] { return f->backend->count(QStringLiteral("getCommentsFlat")); };
        QVERIFY(wheelDownUntil(screen->list(), [&] { return asked() == 3; }));
        QVERIFY(testsupport::waitUntil([&] { return holder->length() == 300 && !holder->isLoading(); }));
        ScrollPosition* position = static_cast<ScrollViewBase*>(screen->list())->position();
        QVERIFY(wheelUntil(screen->list(), [&] { return position->pixels() <= position->minScrollExtent(); }, 1200));
        QVERIFY(testsupport::waitUntil([&] { return position->activity() == ScrollActivity::Idle; }));
        touchPull(screen->list(), 200);
        QVERIFY(testsupport::waitUntil([&] { return asked() == 4; }));
        QCOMPARE(f->backend->requests(QStringLiteral("getCommentsFlat")).last().query(QStringLiteral("skip")), QStringLiteral("0"));
        QVERIFY(testsupport::waitUntil([&] { return holder->length() == 100 && !holder->isLoading(); }));
        QVERIFY(wheelDownUntil(screen->list(), [&] { return asked() == 5; }));
        QCOMPARE(f->backend->requests(QStringLiteral("getCommentsFlat")).last().query(QStringLiteral("skip")), QStringLiteral("100"));
        QVERIFY(testsupport::waitUntil([&] { return holder->length() == 200 && !holder->isLoading(); }));
        QCOMPARE(idsOf(*holder).first(), 1000);
    }

    // The header "name [id]" keeps to one line: a long name shrinks it to fit the card.
    void longNameHeaderShrinksToOneLine()
    {
        QJsonObject long_ = admintest::comment(40);
        long_["userName"] = QStringLiteral("Пользователь с очень длинным именем, которое никак не помещается в заголовок карточки");
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(QJsonDocument(QJsonArray{long_}).toJson()));
        consoletest::World world(QSize(700, 720));
        AdminCommentsScreen* screen = showScreen(world);
        QVERIFY(testsupport::waitUntil([&] { return screen->entryFor(40); }));
        FittedText* header = screen->entryFor(40)->card()->header();
        QVERIFY(header->text().endsWith(QStringLiteral(" [40]")));
        QVERIFY(testsupport::waitUntil([&] {
            const FittedTextLayout& fit = header->currentLayout();
            return header->isVisible() && header->width() > 0 && fit.lines.size() == 1 && fit.fontSize < 16 &&
                   QFontMetricsF(header->style().withSize(fit.fontSize).font()).horizontalAdvance(fit.lines.first()) <= header->width();
        }));
    }

    void dividerFollowsThePreviousVisitsNewest()
    {
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(page(50, 3)));
        consoletest::World world;
        {
            AdminCommentsScreen* first = showScreen(world);
            QVERIFY(testsupport::waitUntil([&] { return first->entryFor(48); }));
            QCOMPARE(first->holder()->lastAdminCommentId(), 0);
            for (qint64 id : {50, 49, 48})
                QVERIFY(!first->entryFor(id)->showsDivider());
            QVERIFY(testsupport::waitUntil([] { return SharedPrefs::instance().lastAdminCommentId() == 50; }));
            delete first;
        }
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(page(52, 5)));
        AdminCommentsScreen* second = showScreen(world);
        QVERIFY(testsupport::waitUntil([&] { return second->entryFor(48); }));
        QVERIFY(second->entryFor(50)->showsDivider());
        QVERIFY(!second->entryFor(52)->showsDivider());
        QVERIFY(!second->entryFor(49)->showsDivider());
        QVERIFY(testsupport::waitUntil([] { return SharedPrefs::instance().lastAdminCommentId() == 52; }));
    }

    void actionsThroughTheSlideItem()
    {
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(page(30, 2)));
        consoletest::World world;
        AdminCommentsScreen* screen = showScreen(world);
        QVERIFY(testsupport::waitUntil([&] { return screen->entryFor(29); }));
        AdminCommentCard* card = screen->entryFor(30)->card();

        // Two quick taps on "SPOILER" send one edit, in the author's name.
        f->admin->setAnswer(QStringLiteral("Comments"), FakeAnswer::withStatus(200).after(1500));
        card->slidable()->open();
        QVERIFY(testsupport::waitUntil([&] { return card->slidable()->isOpen(); }));
        QCOMPARE(card->spoilerCaption(), QStringLiteral("SPOILER"));
        click(card->spoilerAction());
        QVERIFY(screen->holder()->find(30)->isBusy);
        card->slidable()->open();
        QVERIFY(testsupport::waitUntil([&] { return card->slidable()->isOpen(); }));
        click(card->spoilerAction());
        QVERIFY(testsupport::waitUntil([&] { return !screen->holder()->find(30)->isBusy; }));
        QCOMPARE(f->backend->count(QStringLiteral("Comments")), 1);
        const auto edit = f->backend->requests(QStringLiteral("Comments")).first();
        QCOMPARE(edit.verb, QByteArray("PUT"));
        const QJsonObject body = QJsonDocument::fromJson(edit.body).object();
        QCOMPARE(body.value("containsSpoilers").toString(), QStringLiteral("true"));
        QCOMPARE(body.value("userId").toString(), QStringLiteral("7"));
        QCOMPARE(body.value("parentId").toString(), QStringLiteral("0"));
        QVERIFY(testsupport::waitUntil([&] { return card->spoilerCaption() == QLatin1String("UNSPOILER"); }));
        QVERIFY(card->showsSpoilerLabel());
        // The "spoiler" label sits in the text box's lower right corner, turned anticlockwise: its
        // letters rise to the right.
        QWidget* mark = card->spoilerMark();
        QVERIFY(mark->geometry().right() >= card->textBox()->width() - 8);
        QVERIFY(mark->geometry().bottom() >= card->textBox()->height() - 8);
        QImage ink(mark->size(), QImage::Format_ARGB32_Premultiplied);
        ink.fill(Qt::transparent);
        mark->render(&ink, QPoint(), QRegion(), QWidget::RenderFlags());
        QVERIFY2(inkRise(ink) > 0.8, qPrintable(QString::number(inkRise(ink))));

        // Trash: "ToggleTrash" and the sign over the avatar; a refusal changes nothing.
        f->admin->setAnswer(QStringLiteral("ToggleTrash"), FakeAnswer::withStatus(200));
        card->slidable()->dragStart();
        card->slidable()->dragUpdate(card->slidable()->width() * 0.6);
        card->slidable()->dragEnd(0);
        QVERIFY(testsupport::waitUntil([&] { return card->slidable()->isOpen(); }));
        click(card->trashAction());
        QVERIFY(testsupport::waitUntil([&] { return card->showsTrashSign(); }));
        QCOMPARE(f->backend->requests(QStringLiteral("ToggleTrash")).last().query(QStringLiteral("commentId")), QStringLiteral("30"));
        f->admin->setAnswer(QStringLiteral("ToggleTrash"), FakeAnswer::withStatus(500));
        QVERIFY(testsupport::run(screen->holder()->toggleTrash(30)));
        QVERIFY(card->showsTrashSign());

        // Delete at once: the comment leaves the feed.
        AdminCommentCard* other = screen->entryFor(29)->card();
        other->slidable()->dragStart();
        other->slidable()->dragUpdate(other->slidable()->width() * 0.6);
        other->slidable()->dragEnd(0);
        QVERIFY(testsupport::waitUntil([&] { return other->slidable()->isOpen(); }));
        f->admin->setAnswer(QStringLiteral("Comments"), FakeAnswer::withStatus(200));
        click(other->deleteAction());
        QVERIFY(testsupport::waitUntil([&] { return screen->holder()->length() == 1; }));
        QCOMPARE(f->backend->requests(QStringLiteral("Comments")).last().verb, QByteArray("DELETE"));
    }

    void replyGoesToTheThreadTop_data()
    {
        QTest::addColumn<qint64>("parentId");
        QTest::addColumn<QString>("expectedTarget");
        QTest::newRow("top-level comment (parent 0)") << qint64(0) << QStringLiteral("40");
        QTest::newRow("reply") << qint64(12) << QStringLiteral("12");
    }
    void replyGoesToTheThreadTop()
    {
        QFETCH(qint64, parentId);
        QFETCH(QString, expectedTarget);
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(page(40, 1, parentId)));
        consoletest::World world;
        world.open(QStringLiteral("/settings")); // a page under the sheet
        AdminCommentsScreen* screen = showScreen(world);
        QVERIFY(testsupport::waitUntil([&] { return screen->entryFor(40); }));
        AdminCommentCard* card = screen->entryFor(40)->card();
        QCOMPARE(card->sideOnRight(), parentId != 0);
        card->slidable()->open();
        QVERIFY(testsupport::waitUntil([&] { return card->slidable()->isOpen(); }));
        click(card->replyAction());
        AdminReplyWidget* editor = nullptr;
        QVERIFY(testsupport::waitUntil([&] { return (editor = world.window->findChild<AdminReplyWidget*>()) && editor->isVisible(); }));
        QCOMPARE(editor->title()->text(), QStringLiteral("Ответить Кира"));
        // The mark shows for a short while only; record the stages as they come, the
        // editor may already be gone when a loaded machine gets to look.
        // Whether the sheet was still up is taken as the mark shows, for the same reason.
        QList<int> stages;
        bool sheetUpAtTheMark = false;
        connect(editor->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly), &QStackedWidget::currentChanged, this,
                [&stages, &sheetUpAtTheMark, &world](int index) {
                    stages << index;
                    if (index == 2)
                        sheetUpAtTheMark = qobject_cast<BottomSheetRoute*>(world.nav->topRoute()) != nullptr;
                });
        QPointer<AdminReplyWidget> alive(editor);
        editor->field()->setFocus();
        QTest::keyClicks(editor->field(), QStringLiteral("Thanks"));
        click(editor->spoilerBox());
        click(editor->sendButton());
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count(QStringLiteral("Comments")) == 1; }));
        const auto post = f->backend->requests(QStringLiteral("Comments")).first();
        QCOMPARE(post.verb, QByteArray("POST"));
        const QUrlQuery form(QString::fromUtf8(post.body));
        QCOMPARE(form.queryItemValue(QStringLiteral("parentId")), expectedTarget);
        QCOMPARE(form.queryItemValue(QStringLiteral("containsSpoilers")), QStringLiteral("true"));
        // The green mark over the open sheet, then the sheet closes.
        QVERIFY(testsupport::waitUntil([&] { return stages.contains(2); }));
        QVERIFY(sheetUpAtTheMark);
        QVERIFY(!stages.contains(3));
        QVERIFY(testsupport::waitUntil([&] { return !qobject_cast<BottomSheetRoute*>(world.nav->topRoute()); }));
        QVERIFY(testsupport::waitUntil([&] { return alive.isNull(); }));
    }

    void editorModesAndAFailedSend()
    {
        BuildSettings::instance().supportReplySiteName = QStringLiteral("velmora.example");
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(page(40, 1)));
        AdminCommentsProvider holder;
        QVERIFY(testsupport::waitUntil([&] { return holder.length() == 1; }));
        FlatComment c = holder.comments().first();
        c.containsSpoilers = true;
        AdminReplyWidget fast(&holder, c, AdminReplyWidget::Mode::fastReply);
        QVERIFY(fast.field()->toPlainText().contains(QStringLiteral("Сайт: velmora.example\n\nТелеграмм: ")));
        AdminReplyWidget edit(&holder, c, AdminReplyWidget::Mode::edit);
        QCOMPARE(edit.field()->toPlainText(), c.text);
        QVERIFY(edit.spoilerBox()->isChecked());
        QCOMPARE(edit.title()->text(), QStringLiteral("Редактировать Кира"));
        edit.show();
        // An empty field cannot be sent.
        edit.field()->clear();
        click(edit.sendButton());
        QCOMPARE(edit.stage(), 0);
        // A refused edit shows the cross, then the editor with its text; the comment keeps its text.
        f->admin->setAnswer(QStringLiteral("Comments"), FakeAnswer::withStatus(500));
        QTest::keyClicks(edit.field(), QStringLiteral("New text"));
        click(edit.sendButton());
        QVERIFY(testsupport::waitUntil([&] { return edit.stage() == 3; }));
        QVERIFY(testsupport::waitUntil([&] { return edit.stage() == 0; }));
        QCOMPARE(edit.field()->toPlainText(), QStringLiteral("New text"));
        QCOMPARE(holder.comments().first().text, QStringLiteral("Комментарий"));
        QVERIFY(!holder.comments().first().isBusy);
    }

    // A stored user record edited to say "administrator" gets an empty feed and no action that
    // reports success: the backend checks the token.
    void editedAdministratorFlagGetsNothing()
    {
        f->signIn(7, true);
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(page(40, 3)));
        AdminCommentsProvider holder;
        QVERIFY(testsupport::waitUntil([&] { return !holder.isLoading(); }));
        QCOMPARE(holder.length(), 0);
        QCOMPARE(f->backend->requests(QStringLiteral("getCommentsFlat")).last().header("authorization"), QByteArray("Bearer token-7"));
    }

    // The comment text is 18 pixels on a wide window and 16 on a small one, following the window
    // as it is resized (lines measured at the new size: a text that wraps on a small window).
    void textSizeFollowsTheWindow()
    {
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(page(40, 1)));
        consoletest::World world;
        AdminCommentsScreen* screen = showScreen(world);
        QVERIFY(testsupport::waitUntil([&] { return screen->entryFor(40); }));
        AdminCommentText* text = screen->entryFor(40)->card()->findChild<AdminCommentText*>();
        QVERIFY(text);
        QCOMPARE(text->fontPixelSize(), AdminCommentText::kTextPx);
        world.window->resize(400, 800);
        screen->resize(400, 800);
        QVERIFY(testsupport::waitUntil([&] { return text->fontPixelSize() == AdminCommentText::kSmallTextPx; }));
        world.window->resize(1280, 720);
        screen->resize(1280, 720);
        QVERIFY(testsupport::waitUntil([&] { return text->fontPixelSize() == AdminCommentText::kTextPx; }));
    }

    void foldAtFiveLinesMovesOver130Ms()
    {
        ScopedManualClock clock;
        const QString five = QStringLiteral("1\n2\n3\n4\n5");
        AdminCommentText fits(five, false, false, {});
        fits.resize(600, fits.heightForWidth(600));
        fits.show();
        QCOMPARE(fits.lineCount(600), 5);
        QVERIFY(fits.toggle()->isHidden());
        AdminCommentText folded(five + QStringLiteral("\n6"), false, false, {});
        folded.resize(600, folded.heightForWidth(600));
        folded.show();
        QVERIFY(!folded.toggle()->isHidden());
        QCOMPARE(folded.toggle()->text(), QStringLiteral("Развернуть"));
        QVERIFY(qAbs(folded.toggle()->palette().color(QPalette::WindowText).alphaF() - AdminCommentText::kToggleOpacity) < 0.01);
        const double closed = folded.shownTextHeight();
        const double open = closed / 5 * 6;
        auto height = [&] { return folded.shownTextHeight(); };
        testsupport::checkAnimationRows(
            clock.clock(),
            {{QStringLiteral("unfold"), [&] { click(folded.toggle()); }, AdminCommentText::kFoldMs,
              {{QStringLiteral("text height"), height, [&](double t) { return closed + t * (open - closed); }}}},
             {QStringLiteral("fold"), [&] { click(folded.toggle()); }, AdminCommentText::kFoldMs,
              {{QStringLiteral("text height"), height, [&](double t) { return open + t * (closed - open); }}}}});
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(!folded.isExpanded());
        click(folded.toggle());
        clock->advance(AdminCommentText::kFoldMs + 20);
        QCOMPARE(folded.toggle()->text(), QStringLiteral("Скрыть"));
        QVERIFY(folded.heightForWidth(600) >= open);

        FlatComment top;
        top.id = 77;
        top.animeId = 9;
        top.parentId = 0;
        QCOMPARE(AdminCommentCard::commentRoute(top), QStringLiteral("/anime/9/comment/77"));
        FlatComment reply = top;
        reply.parentId = 70;
        QCOMPARE(AdminCommentCard::commentRoute(reply), QStringLiteral("/anime/9/comment/70"));
    }

    // The text box asks for 800 pixels: in the console's column (at most 760) it takes the whole
    // slide item, whatever the text's length, and its text wraps at that width.
    void textBoxSpansTheSlideItem_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("400x800") << QSize(400, 800);
    }
    void textBoxSpansTheSlideItem()
    {
        QFETCH(QSize, window);
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(page(40, 1)));
        consoletest::World world(window);
        AdminCommentsScreen* screen = showScreen(world);
        QVERIFY(testsupport::waitUntil([&] { return screen->entryFor(40); }));
        AdminCommentCard* card = screen->entryFor(40)->card();
        QVERIFY(testsupport::waitUntil([&] { return card->textBox()->width() == card->slidable()->width(); }));
        QCOMPARE(card->text()->width(), card->textBox()->width() - 2 * AdminCommentCard::kTextPadding);
        QVERIFY(card->slidable()->width() > card->width() / 2);
    }

    // While the first page is on its way the feed shows only the first-load bar; once it lands the
    // list shows; a further page shows the thin bar above the list, which stays.
    void firstLoadThenTheFeed()
    {
        f->backend->setHandler(QStringLiteral("getCommentsFlat"), [](const testsupport::RecordedRequest& r) {
            const int skip = r.query(QStringLiteral("skip")).toInt();
            return FakeAnswer::json(page(1000 - skip, 100)).after(400);
        });
        consoletest::World world;
        AdminCommentsScreen* screen = showScreen(world);
        QVERIFY(screen->showsFirstLoad());
        QVERIFY(!screen->showsPageLoad());
        QVERIFY(!screen->list()->isVisible());
        QVERIFY(testsupport::waitUntil([&] { return !screen->holder()->isLoading(); }));
        QVERIFY(!screen->showsFirstLoad());
        QVERIFY(screen->list()->isVisible());
        QVERIFY(screen->entryFor(1000));
        screen->holder()->skip += screen->holder()->take; // what the paging rule does before it asks
        spawn(screen->holder()->loadMore());
        QVERIFY(testsupport::waitUntil([&] { return screen->holder()->isLoading(); }));
        QVERIFY(!screen->showsFirstLoad());
        QVERIFY(screen->showsPageLoad());
        QVERIFY(screen->list()->isVisible());
        QVERIFY(testsupport::waitUntil([&] { return screen->holder()->length() == 200 && !screen->showsPageLoad(); }));
    }

    void tapOnTheTextOpensTheTitleAtTheComment()
    {
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(page(40, 1)));
        consoletest::World world;
        AdminCommentsScreen* screen = showScreen(world);
        QVERIFY(testsupport::waitUntil([&] { return screen->entryFor(40); }));
        QStringList pushed;
        connect(world.nav, &AppNavigator::stackChanged, this, [&] {
            if (NavRoute* r = world.nav->topRoute())
                pushed << r->settings().name.value_or(QString());
        });
        click(screen->entryFor(40)->card()->textBox());
        QVERIFY(testsupport::waitUntil([&] { return pushed.contains(QStringLiteral("/anime/540/comment/40")); }));
    }

private:
    std::unique_ptr<admintest::Fixture> f;
};

QTEST_MAIN(TestCommentModeration)
#include "tst_comment_moderation.moc"
