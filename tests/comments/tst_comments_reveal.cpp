// velmora-test: timeout=180
// Opening a title page at a reply (the route's "comment" segment and "reply" query) with the real
// comment thread registered: the page loads the thread, opens the reply's comment at once and
// scrolls so that the reply far down the comment's replies stands at a quarter of the viewport —
// through the page's own scroll controller on a wide window (the inline list) and through the
// comments tab's controller on a narrow one (the tab the page slides to). And a new user's comment
// sent from the page while a push opens its comment: the push's late answer does not take it away,
// and paging goes on afterwards. A wide page at its very end shows the next page's cards when they
// arrive. A title page whose
// thread is empty follows its window across the size classes. A thread the backend refuses is asked
// for once when the page opens and once a scroll movement after that, never by itself.
#include <QApplication>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include "anime_description_page/providers/comments_provider.h"
#include "anime_description_page/screens/anime_description_page.h"
#include "anime_description_page/widgets/comments/comment_alerts.h"
#include "anime_description_page/widgets/comments/comment_cards.h"
#include "anime_description_page/widgets/comments/comment_forms.h"
#include "anime_description_page/widgets/comments/comments_list.h"
#include "anime_description_page/widgets/comments/comments_registration.h"
#include "anime_description_page/widgets/title_tabs.h"
#include "comments/comments_fixture.h"
#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/scroll_position.h"
#include "title_page/title_page_fixture.h"
#include "utils/notification_service.h"

namespace comments_reveal_test {

constexpr qint64 kTarget = 140;
constexpr qint64 kFarReply = 1001; // the first of 30 replies read, shown last (replies show newest first)

// 40 comments from 150 down; comment 140 carries 30 replies, each a few lines long.
QJsonArray threadWithAFarReply()
{
    QJsonArray page;
    for (qint64 id = 150; id > 110; --id) {
        QJsonArray replies;
        if (id == kTarget)
            for (qint64 r = kFarReply; r < kFarReply + 30; ++r)
                replies.append(comments_test::replyJson(r, kTarget, 9,
                                                        QStringLiteral("Ответ %1: довольно длинный текст ответа, чтобы "
                                                                       "карточка заняла несколько строк.")
                                                            .arg(r)));
        page.append(comments_test::commentJson(id, 9, replies));
    }
    return page;
}

// One notch (or a fast spin of `notches`) of the wheel down over the middle of `root`, delivered to the widget under it and
// handed up the parents until one takes it, as the application delivers a wheel.
void wheelDown(QWidget* root, int notches = 1)
{
    const QPoint pos(root->width() / 2, root->height() / 2);
    QWidget* target = root->childAt(pos);
    for (QWidget* w = target ? target : root; w; w = w == root ? nullptr : w->parentWidget()) {
        const QPointF local = w->mapFrom(root, QPointF(pos));
        QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
        if (e.isAccepted())
            return;
    }
}

} // namespace comments_reveal_test

using namespace comments_reveal_test;

class TestCommentsReveal : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fx_ = std::make_unique<title_page_test::Fixture>();
        CommentsHooks::setInstance(&hooks_);
        fx_->answer(QStringLiteral("GetDescription"), title_page_test::description(comments_test::kAnimeId));
        fx_->answer(QStringLiteral("Similar"), "[]");
        fx_->answer(QStringLiteral("AnimeCommentsForList"), comments_test::json(threadWithAFarReply()));
        // The real thread, noted as the page makes it.
        registerCommentsScreens();
        TitlePageHosts& hosts = TitlePageHosts::instance();
        auto make = hosts.comments;
        hosts.comments = [this, make](qint64 animeId, TitleVideoPlayer* player, QObject* parent) {
            TitleComments* made = make(animeId, player, parent);
            holder_ = qobject_cast<CommentsProvider*>(made);
            return made;
        };
    }
    void cleanup()
    {
        CommentsHooks::setInstance(nullptr);
        fx_.reset();
    }

    void aRouteToAFarReplyBringsItToAQuarterOfTheViewport_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide: the inline list") << QSize(1280, 720);
        QTest::newRow("narrow: the comments tab") << QSize(400, 800);
    }
    void aRouteToAFarReplyBringsItToAQuarterOfTheViewport()
    {
        QFETCH(QSize, size);
        AnimeDescriptionPage::Inputs in;
        in.animeId = comments_test::kAnimeId;
        in.commentId = kTarget;
        in.replyId = kFarReply;
        AnimeDescriptionPage page(in);
        page.resize(size);
        page.show();
        QVERIFY(testsupport::waitUntil([&] { return holder_ && holder_->highlightedReplyId() == kFarReply; }, 10000));
        QVERIFY(testsupport::waitUntil([&] { return !holder_->isRevealing(); }, 10000));
        const bool narrow = size.width() < 768;
        SmoothAutoScrollController* controller = narrow ? holder_->tabScrollController() : page.scrollController();
        QVERIFY(controller);
        if (narrow)
            QCOMPARE(page.tabs()->index(), CommentsProvider::kCommentsTabIndex);
        // The comment opened at once, and its far reply carries the anchor.
        QVERIFY(holder_->commentById(kTarget)->repliesExpanded);
        auto* anchor = qobject_cast<ReplyCard*>(holder_->replyAnchor());
        QVERIFY(anchor);
        QCOMPARE(anchor->replyId(), kFarReply);
        QVERIFY(anchor->isVisible());
        ScrollPosition* position = controller->position();
        QVERIFY(position);
        const auto leading = controller->leadingOffsetOf(anchor);
        QVERIFY(leading);
        const double shownAt = (*leading - position->pixels()) / position->viewportDimension();
        QVERIFY2(std::abs(shownAt - CommentsProvider::kAnchorAlignment) < 0.01, qPrintable(QString::number(shownAt)));
        // Far away: the reply lies more than a viewport below the comment's top.
        auto* card = qobject_cast<CommentCard*>(anchor->parentWidget()->parentWidget()->parentWidget());
        QVERIFY(card);
        const auto cardTop = controller->leadingOffsetOf(card);
        QVERIFY(cardTop && *leading - *cardTop > position->viewportDimension());
    }

    // A new user on a wide window: a push's "Обновить" starts opening its comment, a comment is
    // written and sent from the page's card while that runs, and scrolling on afterwards still
    // loads the next page.
    void aCommentSentWhileAPushOpensItsCommentLeavesPagingOn()
    {
        // 400 comments from 1000 down; once the user's comment is posted, it is 1001 on top.
        // Read by the backend's handlers, which may outlive this function.
        const auto posted = std::make_shared<bool>(false);
        fx_->backend->setHandler(QStringLiteral("AnimeCommentsForList"), [posted](const testsupport::RecordedRequest& r) {
            const int skip = r.query("skip").toInt();
            const int take = r.query("take").toInt();
            const qint64 top = *posted ? 1001 : 1000;
            QJsonArray a;
            for (int i = skip; i < top - 600 && i < skip + take; ++i)
                a.append(comments_test::commentJson(top - i));
            return testsupport::FakeAnswer::json(comments_test::json(a));
        });
        fx_->backend->setHandler(QStringLiteral("Comments"), [posted](const testsupport::RecordedRequest&) {
            *posted = true;
            return testsupport::FakeAnswer::withStatus(200);
        });
        auto* messaging = new comments_test::FakeMessaging;
        NotificationService::setPushMessaging(std::unique_ptr<PushMessaging>(messaging));
        AnimeDescriptionPage::Inputs in;
        in.animeId = comments_test::kAnimeId;
        AnimeDescriptionPage page(in);
        page.resize(1280, 720);
        page.show();
        QApplication::setActiveWindow(&page);
        QVERIFY(testsupport::waitUntil([&] { return holder_ && holder_->comments().size() == 150 && !holder_->isFirstLoading(); }, 10000));
        AddCommentCard* card = nullptr;
        for (AddCommentCard* c : page.findChildren<AddCommentCard*>())
            if (c->isVisible() && c->showsContent())
                card = c;
        QVERIFY(card && card->field());

        // The push; its "Обновить" reloads slowly through comment 990 (its answer, without the
        // user's comment, comes after the post's reload).
        fx_->backend->enqueue(QStringLiteral("AnimeCommentsForList"),
                              testsupport::FakeAnswer::json(comments_test::json([] {
                                  QJsonArray a;
                                  for (int i = 0; i < 150; ++i)
                                      a.append(comments_test::commentJson(1000 - i));
                                  return a;
                              }())).after(1500));
        PushMessage m;
        m.data = {{"animeId", "5"}, {"userId", "9"}, {"parentId", "990"}, {"commentId", "990"}};
        messaging->send(m);
        QVERIFY(hooks_.lastAction);
        hooks_.lastAction();
        QVERIFY(holder_->isReloading());
        // Written and sent from the page's card meanwhile.
        QTest::mouseClick(card->field()->viewport(), Qt::LeftButton, {}, QPoint(8, 8));
        QTest::keyClicks(card->field(), "first!");
        QTest::keyClick(card->field(), Qt::Key_Return);
        QVERIFY(testsupport::waitUntil([&] { return fx_->backend->count(QStringLiteral("Comments")) == 1 && !card->isSending(); }, 10000));
        // The post's reload has brought the comment while the push's is still out…
        QVERIFY(holder_->commentById(1001));
        QVERIFY(holder_->isOpeningTarget());
        QVERIFY(testsupport::waitUntil([&] { return !holder_->isReloading() && !holder_->isOpeningTarget(); }, 10000));
        QVERIFY(testsupport::waitUntil([&] { return !holder_->isRevealing(); }, 10000));
        // …and the push's late answer, overtaken by the post, has not taken it away.
        QCOMPARE(holder_->comments().first().id, qint64(1001));
        CommentsList* list = nullptr;
        for (CommentsList* l : page.findChildren<CommentsList*>())
            if (l->isVisibleTo(&page))
                list = l;
        QVERIFY(list && !list->cards().isEmpty());
        QCOMPARE(list->cards().first()->commentId(), qint64(1001));

        // Scrolling on loads the next page.
        for (int turn = 0; turn < 40 && holder_->comments().size() < 300; ++turn) {
            for (int notch = 0; notch < 5; ++notch)
                wheelDown(&page);
            testsupport::waitUntil([&] { return holder_->comments().size() == 300; }, 500);
        }
        QCOMPARE(holder_->comments().size(), 300);
        QCOMPARE(fx_->backend->requests(QStringLiteral("AnimeCommentsForList")).last().query("skip"), QStringLiteral("150"));
        NotificationService::setPushMessaging(nullptr);
    }

    // A wide page wheeled to its very end while the next page of comments is on its way: there a
    // wheel has nothing left to move, and the page's cards come in all the same.
    void aPageArrivingAtTheVeryEndShowsItsCards()
    {
        fx_->backend->setHandler(QStringLiteral("AnimeCommentsForList"), [](const testsupport::RecordedRequest& r) {
            const int skip = r.query("skip").toInt();
            const int take = r.query("take").toInt();
            QJsonArray a;
            for (int i = skip; i < 400 && i < skip + take; ++i)
                a.append(comments_test::commentJson(1000 - i));
            testsupport::FakeAnswer answer = testsupport::FakeAnswer::json(comments_test::json(a));
            if (skip > 0)
                answer.after(3000);
            return answer;
        });
        AnimeDescriptionPage page(AnimeDescriptionPage::Inputs{comments_test::kAnimeId, {}, {}, {}, {}});
        page.resize(1280, 720);
        page.show();
        QApplication::setActiveWindow(&page);
        QVERIFY(testsupport::waitUntil([&] { return holder_ && holder_->comments().size() == 150 && !holder_->isFirstLoading(); }, 10000));
        CommentsList* list = nullptr;
        for (CommentsList* l : page.findChildren<CommentsList*>())
            if (l->isVisibleTo(&page))
                list = l;
        QVERIFY(list);
        ScrollPosition* position = page.scrollController()->position();
        QVERIFY(position);
        const auto atTheEnd = [&] {
            return list->cards().size() == 150 && position->activity() == ScrollActivity::Idle
                   && position->pixels() >= position->maxScrollExtent() - 0.5;
        };
        for (int turn = 0; turn < 100 && !atTheEnd(); ++turn) {
            wheelDown(&page, 10);
            testsupport::waitUntil([&] { return position->activity() == ScrollActivity::Idle; }, 2000);
        }
        QVERIFY(atTheEnd());
        QVERIFY(holder_->isLoadingMore());
        QCOMPARE(holder_->comments().size(), 150);
        QVERIFY(testsupport::waitUntil([&] { return holder_->comments().size() == 300; }, 10000));
        QVERIFY(testsupport::waitUntil([&] { return list->cards().size() > 150; }));
        // Built up to where the page ends now, at least the build-ahead beyond the viewport.
        QVERIFY(testsupport::waitUntil([&] {
            const auto bottom = page.scrollController()->trailingOffsetOf(list->cards().last());
            return bottom && *bottom >= position->pixels() + position->viewportDimension() + CommentsList::kBuildAhead;
        }));
    }

    void aRefusedThreadIsAskedForOncePerNeed_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide: the inline list") << QSize(1280, 720);
        QTest::newRow("narrow: the comments tab") << QSize(400, 800);
    }
    // A backend that answers the thread with 404: the page asks once when it opens, and asks again
    // only when the user scrolls (one request a scroll towards the end), never by itself.
    void aRefusedThreadIsAskedForOncePerNeed()
    {
        QFETCH(QSize, size);
        fx_->backend->setAnswer(QStringLiteral("AnimeCommentsForList"), testsupport::FakeAnswer::withStatus(404));
        AnimeDescriptionPage page(AnimeDescriptionPage::Inputs{comments_test::kAnimeId, {}, {}, {}, {}});
        page.resize(size);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const auto asked = [&] { return fx_->backend->count(QStringLiteral("AnimeCommentsForList")); };
        QVERIFY(testsupport::waitUntil([&] { return holder_ && asked() >= 1 && !holder_->isFirstLoading(); }, 10000));
        if (size.width() < 768) {
            page.tabs()->animateTo(TitleTabs::kCommentsTab);
            QVERIFY(testsupport::waitUntil([&] { return page.tabs()->index() == TitleTabs::kCommentsTab; }));
        }
        QTest::qWait(1500);
        QCOMPARE(asked(), 1);
        if (size.width() < 768)
            return; // the empty tab does not scroll
        // Scrolling down the page: each wheel notch's glide asks once at most, and the scrolling
        // does ask again.
        ScrollPosition* position = page.scrollController()->position();
        QVERIFY(position);
        for (int notch = 0; notch < 4; ++notch) {
            const int before = asked();
            wheelDown(&page);
            QVERIFY(testsupport::waitUntil([&] { return position->activity() == ScrollActivity::Idle; }, 3000));
            QTest::qWait(200);
            QVERIFY2(asked() - before <= 1, qPrintable(QStringLiteral("notch %1: %2 requests").arg(notch).arg(asked() - before)));
        }
        QVERIFY(asked() > 1);
    }

    // The window resized from wide to narrow and back (the "no comments" banner shows in the inline list
    // on wide windows, the inline list hides on narrow ones): every size ends on the page built for it,
    // and nothing is freed while a layout pass still walks it.
    void anEmptyThreadFollowsTheWindowAcrossSizeClasses()
    {
        fx_->answer(QStringLiteral("AnimeCommentsForList"), comments_test::json({}));
        QWidget window;
        window.resize(1280, 720);
        auto* page = new AnimeDescriptionPage(AnimeDescriptionPage::Inputs{comments_test::kAnimeId, {}, {}, {}, {}});
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto inlineList = [&]() -> CommentsList* {
            for (CommentsList* list : page->findChildren<CommentsList*>())
                if (list->isVisibleTo(page))
                    return list;
            return nullptr;
        };
        QVERIFY(testsupport::waitUntil(
            [&] { return inlineList() && inlineList()->state() == CommentsList::State::empty; }, 10000));
        const auto follows = [&](QSize size) {
            window.resize(size);
            const bool narrow = size.width() < 768;
            return testsupport::waitUntil([&] {
                if (page->content() != AnimeDescriptionPage::Content::loaded)
                    return false;
                CommentsList* list = inlineList();
                if (narrow)
                    return !list && page->findChild<CommentsTab*>();
                return list && list->state() == CommentsList::State::empty && list->findChild<NoCommentsBanner*>();
            });
        };
        for (const QSize size : {QSize(700, 650), QSize(1280, 720), QSize(1000, 650), QSize(700, 650),
                                 QSize(1000, 650), QSize(1280, 720)})
            QVERIFY2(follows(size), qPrintable(QStringLiteral("%1×%2").arg(size.width()).arg(size.height())));
        // The same from the narrow page's comments tab.
        QVERIFY(follows(QSize(700, 650)));
        page->tabs()->animateTo(TitleTabs::kCommentsTab);
        QVERIFY(testsupport::waitUntil([&] { return page->tabs()->index() == TitleTabs::kCommentsTab; }));
        for (const QSize size : {QSize(1000, 650), QSize(700, 650), QSize(1280, 720)})
            QVERIFY2(follows(size), qPrintable(QStringLiteral("comments tab, %1×%2").arg(size.width()).arg(size.height())));
    }

private:
    std::unique_ptr<title_page_test::Fixture> fx_;
    comments_test::RecordingHooks hooks_;
    QPointer<CommentsProvider> holder_;
};

QTEST_MAIN(TestCommentsReveal)
#include "tst_comments_reveal.moc"
