// The comment thread holder over the fake backend with a manual clock: head loads and page appends
// (the 450 window, repeats, the 150/149 rule), the paging trigger at 1199 px, a refresh that
// overtakes the first load, the push topics of posting, replying and deleting, the mark buttons'
// requests, the local report patch, nothing applied after dispose; opening a target comment
// (through chunks, absent, a short chunk, the 400/800 ms retries, overtaken by a newer load), the
// id pairs of a push tap, the load over before the jump is announced, the push filter and its
// "Обновить" action clicked on the app's own snack bar (its text: the push's title or the fall-back),
// and a push while the page's player is full screen (the stored setting decides; the tabs stay).
#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QtTest>

#include "anime_description_page/providers/comments_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/title_page_hosts.h"
#include "anime_description_page/widgets/player/full_screen_video_player.h"
#include "anime_description_page/widgets/comments/like_dislike_buttons.h"
#include "components/buttons/kit_icon_button.h"
#include "comments_fixture.h"
#include "support/fake_engine.h"
#include "support/nav_window.h"
#include "utils/clock.h"
#include "utils/notification_service.h"

using namespace comments_test;
Q_DECLARE_METATYPE(PushMessage)
Q_DECLARE_METATYPE(std::optional<QString>)
using testsupport::FakeAnswer;
using testsupport::RecordedRequest;

namespace comments_provider_test {

// Serves a thread of comments with the given ids (newest first) by "skip" and "take".
void serveThread(testsupport::FakeBackend& backend, const QList<qint64>& ids, qint64 author = 9)
{
    backend.setHandler("AnimeCommentsForList", [ids, author](const RecordedRequest& r) {
        const int skip = r.query("skip").toInt();
        const int take = r.query("take").toInt();
        QJsonArray a;
        for (int i = skip; i < ids.size() && i < skip + take; ++i)
            a.append(commentJson(ids[i], author));
        return FakeAnswer::json(json(a));
    });
}

QList<qint64> range(qint64 first, int count)
{
    QList<qint64> out;
    for (int i = 0; i < count; ++i)
        out << first - i;
    return out;
}

QList<qint64> idsOf(const CommentsProvider& p)
{
    QList<qint64> out;
    for (const Comment& c : p.comments())
        out << c.id;
    return out;
}

// A scroll position on `controller` with a 600 px viewport over `extent` px of content.
ScrollPosition* attachPosition(SmoothAutoScrollController& controller, double extent)
{
    ScrollPosition* p = controller.createScrollPosition(ScrollPhysics::clamping(), &controller, nullptr);
    controller.attach(p);
    p->applyViewportDimension(600);
    p->applyContentDimensions(0, extent);
    p->jumpTo(0);
    return p;
}

PushMessage push(const QString& animeId, const std::optional<QString>& userId, const std::optional<QString>& parentId,
                 const std::optional<QString>& commentId)
{
    PushMessage m;
    m.data.insert("animeId", animeId);
    if (userId)
        m.data.insert("userId", *userId);
    if (parentId)
        m.data.insert("parentId", *parentId);
    if (commentId)
        m.data.insert("commentId", *commentId);
    return m;
}

} // namespace comments_provider_test

using namespace comments_provider_test;

class TestCommentsProvider : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Fixture> f;
    std::unique_ptr<ScopedManualClock> clock;

    // A holder with the first page of `ids` loaded by the first load on `controller`.
    std::unique_ptr<CommentsProvider> loaded(const QList<qint64>& ids, SmoothAutoScrollController* controller = nullptr,
                                             qint64 author = 9)
    {
        serveThread(*f->backend, ids, author);
        auto p = std::make_unique<CommentsProvider>(kAnimeId, nullptr);
        run(p->firstLoad(controller, std::nullopt, std::nullopt));
        return p;
    }

    // Scrolls `position` to its end (the user's wheel) and waits for the page request it starts.
    void scrollToEnd(CommentsProvider& p, ScrollPosition* position)
    {
        const int before = f->backend->count("AnimeCommentsForList");
        position->jumpTo(0);
        position->jumpTo(position->maxScrollExtent());
        QVERIFY(f->backend->waitForCount("AnimeCommentsForList", before + 1));
        QVERIFY(testsupport::waitUntil([&] { return !p.isLoadingMore(); }));
    }

private slots:
    void init()
    {
        clock = std::make_unique<ScopedManualClock>();
        f = std::make_unique<Fixture>();
    }
    void cleanup()
    {
        f.reset();
        clock.reset();
    }

    void firstLoadShowsTheHeadAndEndsTheSkeleton()
    {
        serveThread(*f->backend, range(500, 120));
        CommentsProvider p(kAnimeId, nullptr);
        QList<bool> skeleton;
        connect(&p, &ChangeNotifier::changed, [&] { skeleton << p.isFirstLoading(); });
        run(p.firstLoad(nullptr, std::nullopt, std::nullopt));
        QCOMPARE(skeleton.first(), true);
        QVERIFY(!p.isFirstLoading());
        QCOMPARE(p.comments().size(), 120);
        QCOMPARE(p.loadedCount(), 120);
        QVERIFY(!p.hasMore());
        QCOMPARE(queryOf(f->backend->requests("AnimeCommentsForList").last()).mid(3, 2),
                 (QStringList{"skip=0", "take=150"}));
    }

    void pagesAppendAtTheEndAndTheHeadKeepsTheWindowBeyond450()
    {
        SmoothAutoScrollController controller;
        ScrollPosition* position = attachPosition(controller, 20000);
        auto p = loaded(range(10000, 460), &controller);
        QCOMPARE(p->comments().size(), 150);
        scrollToEnd(*p, position);
        scrollToEnd(*p, position);
        scrollToEnd(*p, position);
        QCOMPARE(p->comments().size(), 460);
        QCOMPARE(p->loadedCount(), 460);
        QVERIFY(!p->hasMore());
        QCOMPARE(queryOf(f->backend->requests("AnimeCommentsForList").last()).mid(3, 2),
                 (QStringList{"skip=450", "take=150"}));

        // Two new comments on top: the head (450) comes back shifted; the tail keeps what is not in it.
        QList<qint64> now = range(10000, 460);
        now.prepend(10001);
        now.prepend(10002);
        serveThread(*f->backend, now);
        run(p->refreshList());
        QCOMPARE(queryOf(f->backend->requests("AnimeCommentsForList").last()).mid(3, 2),
                 (QStringList{"skip=0", "take=450"}));
        QList<qint64> expected = now.mid(0, 450);
        for (qint64 id : range(10000, 460).mid(450))
            if (!expected.contains(id))
                expected << id;
        QCOMPARE(idsOf(*p), expected);
        QCOMPARE(p->loadedCount(), expected.size());
        QVERIFY(p->hasMore()); // the refresh reset paging; the window-keeping head load leaves it
    }

    void refreshOfAShortListReplacesIt()
    {
        auto p = loaded(range(1000, 100));
        serveThread(*f->backend, range(2000, 120));
        run(p->refreshList());
        QCOMPARE(queryOf(f->backend->requests("AnimeCommentsForList").last()).mid(3, 2),
                 (QStringList{"skip=0", "take=150"}));
        QCOMPARE(p->comments().size(), 120);
        QCOMPARE(p->loadedCount(), 120);
        QVERIFY(!p->hasMore());
    }

    void appendSkipsRepeatsButCountsThem_data()
    {
        QTest::addColumn<int>("answerLength");
        QTest::addColumn<bool>("hasMore");
        QTest::newRow("150 keeps more") << 150 << true;
        QTest::newRow("149 ends") << 149 << false;
    }
    void appendSkipsRepeatsButCountsThem()
    {
        QFETCH(int, answerLength);
        QFETCH(bool, hasMore);
        SmoothAutoScrollController controller;
        ScrollPosition* position = attachPosition(controller, 20000);
        auto p = loaded(range(1000, 150), &controller);
        // The next page repeats the last 10 loaded ids (new comments pushed them down).
        QList<qint64> next = range(1000, 150).mid(140);
        next << range(850, answerLength - 10);
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json([&] {
                                QJsonArray a;
                                for (qint64 id : next)
                                    a.append(commentJson(id));
                                return a;
                            }())));
        scrollToEnd(*p, position);
        QCOMPARE(p->comments().size(), 150 + answerLength - 10);
        QCOMPARE(p->loadedCount(), 150 + answerLength);
        QCOMPARE(p->hasMore(), hasMore);
    }

    void onePageRequestFrom1199PxBeforeTheEnd()
    {
        SmoothAutoScrollController controller;
        ScrollPosition* position = attachPosition(controller, 10000);
        auto p = loaded(range(1000, 300), &controller);
        f->backend->clearRequests();
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json(descendingPage(850, 150))).after(300));
        position->jumpTo(10000 - 1201);
        QTest::qWait(0);
        QCOMPARE(f->backend->count("AnimeCommentsForList"), 0);
        position->jumpTo(10000 - 1199);
        QVERIFY(p->isLoadingMore());
        position->jumpTo(10000 - 1000);
        position->jumpTo(10000);
        QVERIFY(testsupport::waitUntil([&] { return !p->isLoadingMore(); }));
        QCOMPARE(f->backend->count("AnimeCommentsForList"), 1);
        QCOMPARE(f->backend->requests("AnimeCommentsForList").first().query("skip"), QString("150"));
    }

    void aRefreshDuringTheFirstLoadStillEndsTheSkeleton()
    {
        serveThread(*f->backend, range(1000, 20));
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json(descendingPage(1000, 20))).after(400));
        CommentsProvider p(kAnimeId, nullptr);
        spawn(p.firstLoad(nullptr, std::nullopt, std::nullopt));
        QVERIFY(p.isFirstLoading());
        run(p.refreshList());
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count("AnimeCommentsForList") == 2 && !p.isFirstLoading(); }));
        QVERIFY(!p.isReloading());
        QCOMPARE(p.comments().size(), 20);
        // The slow first answer arriving later leaves things as they are.
        QTest::qWait(500);
        QVERIFY(!p.isFirstLoading());
    }

    void postingSubscribesToTheNewOwnComment()
    {
        auto p = loaded(range(1000, 3));
        f->backend->setAnswer("Comments", FakeAnswer::withStatus(200));
        QList<bool> pending;
        connect(p.get(), &ChangeNotifier::changed, [&] { pending << (p->isPosting() && p->pendingText() == "привет"); });
        // After the post the head holds the user's own comment 1001.
        QJsonArray after = descendingPage(1000, 3);
        after.prepend(commentJson(1001, kUserId));
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json(after)));
        QVERIFY(run(p->addComment("привет", false)));
        QVERIFY(pending.contains(true));
        QVERIFY(!p->isPosting());
        QVERIFY(!p->pendingText());
        QCOMPARE(p->comments().first().id, 1001);
        QCOMPARE(f->hooks.topics, QStringList{"+comment1001"});

        // A post whose reload shows no newer own comment subscribes to nothing.
        f->hooks.topics.clear();
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json(after)));
        QVERIFY(run(p->addComment("ещё", false)));
        QVERIFY(f->hooks.topics.isEmpty());

        // A refused post: the error snack bar, the flags cleared, no reload.
        const int loads = f->backend->count("AnimeCommentsForList");
        f->backend->setAnswer("Comments", FakeAnswer::withStatus(500));
        QVERIFY(!run(p->addComment("нет", false)));
        QCOMPARE(f->hooks.snackBars.last(), QString("error"));
        QVERIFY(!p->isPosting());
        QCOMPARE(f->backend->count("AnimeCommentsForList"), loads);
    }

    void replyingSubscribesAndReveals()
    {
        auto p = loaded(range(1000, 3));
        f->backend->setAnswer("Comments", FakeAnswer::withStatus(400));
        spawn(p->answer("ответ", 999, false));
        QVERIFY(p->commentById(999)->answerPending);
        QVERIFY(p->commentById(999)->isBusy);
        QVERIFY(testsupport::waitUntil([&] { return !f->hooks.snackBars.isEmpty(); }));
        QCOMPARE(f->hooks.snackBars, QStringList{"error"});
        // Everything waits one second, failures included.
        clock->clock().advance(999);
        QVERIFY(p->commentById(999)->answerPending);
        clock->clock().advance(1);
        QVERIFY(testsupport::waitUntil([&] { return !p->commentById(999)->answerPending; }));
        QVERIFY(!p->commentById(999)->isBusy);
        QCOMPARE(f->hooks.topics, QStringList{"+comment999"});
    }

    void deletingUnsubscribesByTheRules_data()
    {
        QTest::addColumn<int>("ownReplies");
        QTest::addColumn<qint64>("parentAuthor");
        QTest::addColumn<QStringList>("topics");
        QTest::newRow("only own reply under another's comment") << 1 << qint64(9) << QStringList{"-comment1000"};
        QTest::newRow("one of two own replies") << 2 << qint64(9) << QStringList{};
        QTest::newRow("own reply under own comment") << 1 << kUserId << QStringList{};
    }
    void deletingUnsubscribesByTheRules()
    {
        QFETCH(int, ownReplies);
        QFETCH(qint64, parentAuthor);
        QFETCH(QStringList, topics);
        QJsonArray replies;
        for (int i = 0; i < ownReplies; ++i)
            replies.append(replyJson(2000 + i, 1000, kUserId));
        replies.append(replyJson(3000, 1000, 9));
        f->backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(json(QJsonArray{commentJson(1000, parentAuthor, replies)})));
        f->backend->setAnswer("Comments", FakeAnswer::withStatus(200));
        CommentsProvider p(kAnimeId, nullptr);
        run(p.firstLoad(nullptr, std::nullopt, std::nullopt));
        f->hooks.failUnsubscribe = true; // an error there never stops the delete
        run(p.deleteComment(2000, 1000));
        QCOMPARE(f->hooks.topics, topics);
        QCOMPARE(f->backend->requests("Comments").last().verb, QByteArray("DELETE"));
        QCOMPARE(f->backend->requests("Comments").last().query("id"), QString("2000"));
        QVERIFY(!p.commentById(1000)->replyById(2000)->isBusy);

        f->hooks.topics.clear();
        run(p.deleteComment(1000));
        QCOMPARE(f->hooks.topics, QStringList{"-comment1000"});
    }

    void marksPickTheirRequest_data()
    {
        QTest::addColumn<QString>("mark");   // "", "like", "dislike"
        QTest::addColumn<bool>("likeTapped");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("like");
        QTest::newRow("none, like") << "" << true << "AddLike" << QByteArray("POST") << "true";
        QTest::newRow("none, dislike") << "" << false << "AddLike" << QByteArray("POST") << "false";
        QTest::newRow("liked, like") << "like" << true << "DeleteLike" << QByteArray("DELETE") << QString();
        QTest::newRow("liked, dislike") << "like" << false << "CommentLike" << QByteArray("PUT") << "false";
        QTest::newRow("disliked, like") << "dislike" << true << "CommentLike" << QByteArray("PUT") << "true";
        QTest::newRow("disliked, dislike") << "dislike" << false << "DeleteLike" << QByteArray("DELETE") << QString();
    }
    // A tap on the like row's button: the tapped mark of the current one removes it, else a new
    // mark or a change.
    void marksPickTheirRequest()
    {
        QFETCH(QString, mark);
        QFETCH(bool, likeTapped);
        QFETCH(QString, method);
        QFETCH(QByteArray, verb);
        QFETCH(QString, like);
        QJsonObject c = commentJson(1000);
        if (!mark.isEmpty())
            c["userLike"] = mark;
        f->backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(json(QJsonArray{c})));
        for (const char* m : {"AddLike", "CommentLike", "DeleteLike"})
            f->backend->setAnswer(m, FakeAnswer::withStatus(200));
        CommentsProvider p(kAnimeId, nullptr);
        run(p.firstLoad(nullptr, std::nullopt, std::nullopt));
        const Comment& loaded = p.comments().first();
        QWidget window;
        auto* row = new LikeDislikeButtons(&p, 1000, loaded.disLikes, loaded.likes, loaded.userLike, nullptr,
                                           std::nullopt, &window);
        window.resize(400, 80);
        row->resize(400, 60);
        window.show();
        KitIconButton* button = (likeTapped ? row->likeButton() : row->dislikeButton())->button();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(testsupport::waitUntil([&] { return f->backend->count("AnimeCommentsForList") == 2 && !p.comments().first().isBusy; }));
        QCOMPARE(f->backend->totalCount() - f->backend->count("AnimeCommentsForList"), 1);
        const RecordedRequest r = f->backend->requests(method).last();
        QCOMPARE(r.verb, verb);
        QCOMPARE(r.query("like"), like);
        QCOMPARE(f->backend->count("AnimeCommentsForList"), 2); // reloaded on success
        QVERIFY(!p.comments().first().isBusy);
    }

    // A post that lands while a push tap's reload runs overtakes it; the reload's flag falls all
    // the same, and paging and F5 work again.
    void aPostOverlappingAnOpenedCommentLeavesNoReloadFlag()
    {
        SmoothAutoScrollController controller;
        ScrollPosition* position = attachPosition(controller, 10000);
        auto p = loaded(range(1000, 300), &controller);
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json(descendingPage(1000, 150))).after(300));
        f->backend->setAnswer("Comments", FakeAnswer::withStatus(200));
        bool opened = false;
        spawn([](CommentsProvider* p, bool* done) -> QCoro::Task<void> {
            co_await p->openComment(990, 0);
            *done = true;
        }(p.get(), &opened));
        QVERIFY(p->isReloading());
        run(p->addComment("привет", false));
        QVERIFY(testsupport::waitUntil([&] { return opened; }));
        QVERIFY(!p->isReloading());
        QVERIFY(!p->isOpeningTarget());
        QVERIFY(!p->isBusy());
        scrollToEnd(*p, position);
        QCOMPARE(p->comments().size(), 300);
        const int loads = f->backend->count("AnimeCommentsForList");
        p->refresh();
        QVERIFY(f->backend->waitForCount("AnimeCommentsForList", loads + 1));
    }

    void aReportPatchesTheItemLocally()
    {
        f->backend->setAnswer("AnimeCommentsForList",
                              FakeAnswer::json(json(QJsonArray{commentJson(1000, 9, QJsonArray{replyJson(1001, 1000)})})));
        f->backend->setAnswer("AddReport", FakeAnswer::withStatus(200));
        CommentsProvider p(kAnimeId, nullptr);
        run(p.firstLoad(nullptr, std::nullopt, std::nullopt));
        run(p.report(1001, 1000));
        QVERIFY(p.comments().first().replyById(1001)->isToxic);
        QVERIFY(!p.comments().first().isToxic);
        QCOMPARE(f->hooks.snackBars, QStringList{"error:Жалоба отправлена"});
        QCOMPARE(f->backend->count("AnimeCommentsForList"), 1); // no reload
        f->backend->setAnswer("AddReport", FakeAnswer::withStatus(500));
        run(p.report(1000));
        QVERIFY(!p.comments().first().isToxic);
        QCOMPARE(f->hooks.snackBars.last(), QString("error"));
        QVERIFY(!p.comments().first().isBusy);
    }

    void busyToggleAndForms()
    {
        auto p = loaded(QList<qint64>{1000});
        p->triggerCommentLoading(1000);
        QVERIFY(p->comments().first().isBusy);
        p->triggerCommentLoading(1000);
        QVERIFY(!p->comments().first().isBusy);
        f->backend->setAnswer("AnimeCommentsForList",
                              FakeAnswer::json(json(QJsonArray{commentJson(1000, 9, QJsonArray{replyJson(1001, 1000)})})));
        run(p->refreshList());
        p->openEditComment(1000);
        QVERIFY(p->comments().first().editOpen);
        p->openAnswerReply(1000, 1001);
        QVERIFY(!p->comments().first().editOpen);
        QVERIFY(p->comments().first().replyById(1001)->answerOpen);
        p->closeAnswerAndEdit();
        QVERIFY(!p->comments().first().replyById(1001)->answerOpen);
    }

    void nothingIsAppliedAfterDispose()
    {
        serveThread(*f->backend, range(1000, 5));
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json(descendingPage(1000, 5))).after(200));
        CommentsProvider p(kAnimeId, nullptr);
        spawn(p.firstLoad(nullptr, std::nullopt, std::nullopt));
        QSignalSpy changes(&p, &ChangeNotifier::changed);
        p.dispose();
        QVERIFY(f->backend->waitForCount("AnimeCommentsForList", 1));
        QTest::qWait(400);
        QCOMPARE(changes.count(), 0);
        QVERIFY(p.comments().isEmpty());
    }

    // ---- opening a target ----

    void targetLoadsThroughChunksTo20After()
    {
        // Ids 9000 down; the target 5000 sits in the 27th chunk of 150.
        serveThread(*f->backend, range(9000, 4100));
        CommentsProvider p(kAnimeId, nullptr);
        run(p.firstLoad(nullptr, 5000, std::nullopt));
        QVERIFY(!p.isFirstLoading());
        QVERIFY(!p.isOpeningTarget());
        const int at = p.indexOfComment(5000);
        QVERIFY(at >= 0);
        QVERIFY(p.comments().size() - 1 - at >= 20);
        QCOMPARE(p.loadedCount(), p.comments().size());
        QVERIFY(p.hasMore());
        const auto skips = [&] {
            QStringList out;
            for (const auto& r : f->backend->requests("AnimeCommentsForList"))
                out << r.query("skip");
            return out;
        }();
        // The head load, then chunks from 0 until 20 follow the target (4000 is in the chunk at 3900).
        QCOMPARE(skips.first(), QString("0"));
        QCOMPARE(skips.last(), QString("3900"));
    }

    void targetAbsentOrInAShortChunk()
    {
        // Absent: the chunk ending below the target ends the search; the head page stays.
        QList<qint64> ids = range(5150, 150);
        ids << range(4990, 150);
        ids.removeAll(5000);
        serveThread(*f->backend, ids);
        CommentsProvider p(kAnimeId, nullptr);
        run(p.firstLoad(nullptr, 5000, std::nullopt));
        QCOMPARE(p.comments().size(), 150);
        QCOMPARE(p.comments().first().id, 5150);
        QCOMPARE(f->backend->count("AnimeCommentsForList"), 1 + 2);

        // A short chunk: found, and the end clears hasMore.
        serveThread(*f->backend, range(5150, 160));
        CommentsProvider q(kAnimeId, nullptr);
        run(q.firstLoad(nullptr, 5000, std::nullopt));
        QVERIFY(q.indexOfComment(5000) > 0);
        QCOMPARE(q.comments().size(), 160);
        QVERIFY(!q.hasMore());
    }

    void chunkRetriesWait400And800()
    {
        QList<qint64> ids = range(5300, 300);
        serveThread(*f->backend, ids);
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json(descendingPage(5300, 150)))); // head
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::withStatus(500));
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::withStatus(500));
        CommentsProvider p(kAnimeId, nullptr);
        bool done = false;
        [](CommentsProvider* h, bool* flag) -> QCoro::Task<void> {
            co_await h->firstLoad(nullptr, 5100, std::nullopt);
            *flag = true;
        }(&p, &done);
        QVERIFY(f->backend->waitForCount("AnimeCommentsForList", 2));
        QTest::qWait(100);
        clock->clock().advance(399);
        QTest::qWait(100);
        QCOMPARE(f->backend->count("AnimeCommentsForList"), 2);
        clock->clock().advance(1);
        QVERIFY(f->backend->waitForCount("AnimeCommentsForList", 3));
        QTest::qWait(100);
        clock->clock().advance(799);
        QTest::qWait(100);
        QCOMPARE(f->backend->count("AnimeCommentsForList"), 3);
        clock->clock().advance(1);
        QVERIFY(testsupport::waitUntil([&] { return done; }));
        QVERIFY(p.indexOfComment(5100) >= 0);
    }

    void aNewerLoadCancelsTheSearch()
    {
        serveThread(*f->backend, range(9000, 4100));
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json(descendingPage(9000, 150))));
        f->backend->enqueue("AnimeCommentsForList", FakeAnswer::json(json(descendingPage(9000, 150))).after(300));
        CommentsProvider p(kAnimeId, nullptr);
        spawn(p.firstLoad(nullptr, 5000, std::nullopt));
        QVERIFY(f->backend->waitForCount("AnimeCommentsForList", 2));
        run(p.sort(OrderCommentsBy::rating));
        QVERIFY(testsupport::waitUntil([&] { return !p.isOpeningTarget(); }));
        QTest::qWait(200);
        QCOMPARE(f->backend->count("AnimeCommentsForList"), 3);
        QCOMPARE(p.comments().size(), 150);
        QVERIFY(!p.isFirstLoading());
    }

    void pushTapIdPairs_data()
    {
        QTest::addColumn<qint64>("commentId");
        QTest::addColumn<qint64>("parentId");
        QTest::addColumn<qint64>("opened");
        QTest::addColumn<qint64>("highlighted"); // 0: none
        QTest::newRow("77, 77") << qint64(77) << qint64(77) << qint64(77) << qint64(0);
        QTest::newRow("77, 0") << qint64(77) << qint64(0) << qint64(77) << qint64(0);
        QTest::newRow("78, 77") << qint64(78) << qint64(77) << qint64(77) << qint64(78);
    }
    void pushTapIdPairs()
    {
        QFETCH(qint64, commentId);
        QFETCH(qint64, parentId);
        QFETCH(qint64, opened);
        QFETCH(qint64, highlighted);
        QJsonArray page{commentJson(80), commentJson(77, 9, QJsonArray{replyJson(78, 77)}), commentJson(76)};
        f->backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(json(page)));
        CommentsProvider p(kAnimeId, nullptr);
        run(p.sort(OrderCommentsBy::answers));
        run(p.openComment(commentId, parentId));
        QCOMPARE(p.order(), OrderCommentsBy::date);
        QVERIFY(!p.isReloading());
        QCOMPARE(p.highlightedReplyId().value_or(0), highlighted);
        QCOMPARE(p.commentById(opened)->repliesExpanded, true);
        QCOMPARE(f->backend->requests("AnimeCommentsForList").last().query("orderBy"), QString(""));
        // A non-positive target does nothing.
        const int loads = f->backend->count("AnimeCommentsForList");
        run(p.openComment(0, 0));
        QCOMPARE(f->backend->count("AnimeCommentsForList"), loads);
    }

    void theJumpComesAfterTheLoad_data()
    {
        QTest::addColumn<bool>("pushTap");
        QTest::newRow("first load of a named reply") << false;
        QTest::newRow("push tap on a reply") << true;
    }
    // Listeners are told of the jump to the opened reply with the load already over: the list
    // shows the comments (not the skeleton or the reload bar) when the reveal starts.
    void theJumpComesAfterTheLoad()
    {
        QFETCH(bool, pushTap);
        QJsonArray page{commentJson(80), commentJson(77, 9, QJsonArray{replyJson(78, 77)}), commentJson(76)};
        f->backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(json(page)));
        CommentsProvider p(kAnimeId, nullptr);
        std::optional<bool> loadingAtJump;
        connect(&p, &ChangeNotifier::changed, &p, [&] {
            if (!loadingAtJump && p.highlightedReplyId() == 78)
                loadingAtJump = p.isFirstLoading() || p.isReloading();
        });
        if (pushTap)
            run(p.openComment(78, 77));
        else
            run(p.firstLoad(nullptr, 77, 78));
        QVERIFY(loadingAtJump.has_value());
        QVERIFY(!*loadingAtJump);
    }

    void pushFilter_data()
    {
        QTest::addColumn<PushMessage>("message");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("shown");
        const auto ok = push("5", "9", "77", "78");
        QTest::newRow("shown") << ok << "/anime/5" << true;
        QTest::newRow("with title") << [&] { auto m = ok; m.notificationTitle = "Ответ"; return m; }() << "/anime/5" << true;
        QTest::newRow("full-screen player") << ok << "/fullScreenPlayer" << false;
        QTest::newRow("other title") << push("6", "9", "77", "78") << "/anime/5" << false;
        QTest::newRow("title with a zero") << push("05", "9", "77", "78") << "/anime/5" << false;
        QTest::newRow("own message") << push("5", "77", "77", "78") << "/anime/5" << false;
        QTest::newRow("no user") << push("5", std::nullopt, "77", "78") << "/anime/5" << false;
        QTest::newRow("no parent") << push("5", "9", std::nullopt, "78") << "/anime/5" << false;
        QTest::newRow("comment not a number") << push("5", "9", "77", "7a") << "/anime/5" << false;
        QTest::newRow("30-digit comment") << push("5", "9", "77", "123456789012345678901234567890") << "/anime/5" << false;
        // Ids are decimal digits only.
        QTest::newRow("comment in spaces") << push("5", "9", "77", " 78 ") << "/anime/5" << false;
        QTest::newRow("comment with a plus") << push("5", "9", "77", "+78") << "/anime/5" << false;
        QTest::newRow("negative parent") << push("5", "9", "-77", "78") << "/anime/5" << false;
        QTest::newRow("parent after a tab") << push("5", "9", "\t77", "78") << "/anime/5" << false;
    }
    void pushFilter()
    {
        QFETCH(PushMessage, message);
        QFETCH(QString, route);
        QFETCH(bool, shown);
        auto* messaging = new comments_test::FakeMessaging;
        NotificationService::setPushMessaging(std::unique_ptr<PushMessaging>(messaging));
        f->hooks.route = route;
        CommentsProvider p(kAnimeId, nullptr);
        p.initFirebaseCommentListener();
        messaging->send(message);
        QCOMPARE(f->hooks.snackBars.size(), shown ? 1 : 0);
        p.dispose();
        messaging->send(message);
        QCOMPARE(f->hooks.snackBars.size(), shown ? 1 : 0);
        NotificationService::setPushMessaging(nullptr);
    }

    void refreshActionGoesToTheCommentsTab_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no title") << std::optional<QString>() << "Новый ответ под комментарием";
        QTest::newRow("titled") << std::optional<QString>("Ответ от User 9") << "Ответ от User 9";
    }
    // The push shows the app's own snack bar; a click on its "Обновить" goes to the comments tab
    // and opens the reply.
    void refreshActionGoesToTheCommentsTab()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(QString, shown);
        struct SnackBarHooks : RecordingHooks {
            void showAppNotification(const PushMessage& message, std::function<void()> action) override
            {
                CommentsHooks::showAppNotification(message, std::move(action));
            }
        } hooks;
        CommentsHooks::setInstance(&hooks);
        testsupport::NavWindow nav;
        auto* messaging = new comments_test::FakeMessaging;
        NotificationService::setPushMessaging(std::unique_ptr<PushMessaging>(messaging));
        QJsonArray page{commentJson(77, 9, QJsonArray{replyJson(78, 77)})};
        f->backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(json(page)));
        TabController tabs(3, 1);
        CommentsProvider p(kAnimeId, nullptr);
        p.setTabController(&tabs);
        p.initFirebaseCommentListener();
        PushMessage m = push("5", "9", "77", "78");
        m.notificationTitle = title;
        messaging->send(m);
        QPointer<SnackBarController> bar = nav.messenger->current();
        QVERIFY(bar && bar->isShown());
        QStringList texts;
        for (QLabel* l : bar->widget()->findChildren<QLabel*>())
            texts << l->text();
        QVERIFY2(texts.contains(shown), qPrintable(texts.join(", ")));
        auto* refresh = bar->widget()->findChild<QAbstractButton*>(QStringLiteral("SnackBarAction"));
        QVERIFY(refresh);
        QCOMPARE(refresh->text(), QStringLiteral("Обновить"));
        QTest::mouseClick(refresh, Qt::LeftButton, {}, refresh->rect().center());
        QCOMPARE(tabs.index(), 2);
        QVERIFY(testsupport::waitUntil([&] { return p.highlightedReplyId() == 78; }));
        NotificationService::setPushMessaging(nullptr);
        CommentsHooks::setInstance(&f->hooks);
    }

    void aPushWhileThePlayerIsFullScreen_data()
    {
        QTest::addColumn<bool>("shownThere"); // the stored "notifications in the full-screen player"
        QTest::newRow("setting off: nothing") << false;
        QTest::newRow("setting on: shown, the tabs stay") << true;
    }
    // A push about this title while the page's player is full screen (its route on top): with the
    // setting off nothing shows; with it on the snack bar shows, and its "Обновить" opens the reply
    // without moving the page's tabs under the full-screen player.
    void aPushWhileThePlayerIsFullScreen()
    {
        QFETCH(bool, shownThere);
        testsupport::TempDir prefsDir;
        QFile file(prefsDir.filePath(QString::fromLatin1(SharedPrefs::kStoreFileName)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(shownThere ? "{\"notifications_in_fullscreen_player_key\": true}" : "{}");
        file.close();
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), prefsDir.path()));
        QCoro::waitFor(SharedPrefs::instance().init());
        QCoro::waitFor(SharedPrefs::instance().setAuthUser(testUser()));
        QCOMPARE(SharedPrefs::instance().notificationsInFullscreenPlayer(), shownThere);

        struct SnackBarHooks : RecordingHooks {
            void showAppNotification(const PushMessage& message, std::function<void()> action) override
            {
                ++shown;
                CommentsHooks::showAppNotification(message, std::move(action));
            }
            int shown = 0;
        } hooks;
        hooks.route = FullScreenVideoPlayer::routeName(kAnimeId);
        CommentsHooks::setInstance(&hooks);
        testsupport::NavWindow nav;
        auto* messaging = new comments_test::FakeMessaging;
        NotificationService::setPushMessaging(std::unique_ptr<PushMessaging>(messaging));
        f->backend->setAnswer("AnimeCommentsForList",
                              FakeAnswer::json(json(QJsonArray{commentJson(77, 9, QJsonArray{replyJson(78, 77)})})));

        // The page's player (on a scripted engine), full screen as its full-screen control leaves it.
        testsupport::FakeEngineFactory engines;
        struct FullScreenPlayer : RecordingVideoPlayer {
            VideoPlayerProvider* state = new VideoPlayerProvider(nullptr, nullptr, nullptr, this);
            VideoPlayerProvider* engineState() const override { return state; }
        } player;
        player.state->setIsFullscreen(true);
        TabController tabs(3, 1);
        CommentsProvider p(kAnimeId, &player);
        p.setTabController(&tabs);
        p.initFirebaseCommentListener();
        messaging->send(push("5", "9", "77", "78"));
        QCOMPARE(hooks.shown, shownThere ? 1 : 0);
        QPointer<SnackBarController> bar = nav.messenger->current();
        if (!shownThere) {
            QVERIFY(!bar || !bar->isShown());
        } else {
            QVERIFY(bar && bar->isShown());
            auto* refresh = bar->widget()->findChild<QAbstractButton*>(QStringLiteral("SnackBarAction"));
            QVERIFY(refresh);
            QTest::mouseClick(refresh, Qt::LeftButton, {}, refresh->rect().center());
            QVERIFY(testsupport::waitUntil([&] { return p.highlightedReplyId() == 78; }));
            QCOMPARE(tabs.index(), 1);
            QCOMPARE(f->backend->count("AnimeCommentsForList"), 1);
        }
        QCOMPARE(f->backend->count("AnimeCommentsForList"), shownThere ? 1 : 0);
        p.dispose();
        NotificationService::setPushMessaging(nullptr);
        CommentsHooks::setInstance(&f->hooks);
    }
};

QTEST_MAIN(TestCommentsProvider)
#include "tst_comments_provider.moc"
