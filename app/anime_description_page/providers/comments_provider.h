#pragma once
// The comment thread of one title page: the loaded comments in server order, the order and
// paging, the busy and form flags of single comments, every user action on comments (post, reply,
// edit, delete, like, dislike, report), opening one comment named by a route or a push message and
// scrolling it into view, and the foreground push listener of the title.
//
// Policy:
//  - Every action that changes data on the server reloads the head of the list on success instead
//    of patching it; only `report` patches the reported flag locally. A failed call leaves the list
//    as it was and shows the error snack bar (a failed mark removal, page or reload shows nothing).
//  - Loads are counted by `loadGeneration`: every first load, order change, refresh, successful
//    post, target open and `dispose` raises it, and a head load, page append or target load of an
//    older generation drops its answer (a head answer coming after a newer load's would replace the
//    newer list). Every completed head load of the current generation ends the skeleton
//    (`isFirstLoading`), so a reload that overtakes the first load cannot leave it on.
//  - Every flag an operation sets (`isPosting`, `isLoadingMore`, `isReloading`, `isOpeningTarget`,
//    `answerPending`, `isBusy`) is cleared on every way out, failures included.
//  - A page request that fails is not repeated by the same scroll movement (the frames of one
//    wheel glide, a drag, relayouts): the next movement towards the end asks again.
//  - A reveal is counted by `revealGeneration` and ends for the paging rule at the latest after
//    kRevealLimitMs, even when its scroll never finishes; a controller still scrolling to the
//    revealed index takes no page loads until that scroll ends. When either hold ends, the paging
//    rule runs at once: a list left within reach of its end loads the next page without waiting
//    for a scroll that may never come (at its very end a wheel has nothing to move).
//  - After `dispose` nothing is applied and nothing notifies; running requests complete unseen.
// Waits use the process Clock. The holder is the page's `TitleComments`.
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "anime_description_page/models/comment.h"
#include "anime_description_page/providers/comment_focus_node.h"
#include "anime_description_page/services/comment_service.h"
#include "anime_description_page/title_page_hosts.h"
#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "utils/async.h"
#include "utils/push_messaging.h"

class CommentsProvider : public TitleComments {
    Q_OBJECT
public:
    static constexpr int kPageSize = 150;
    static constexpr int kMaxHeadTake = 450;
    static constexpr double kLoadMoreExtent = 1200;
    static constexpr int kTargetTail = 20;
    static constexpr int kChunkTries = 3;
    static constexpr qint64 kFirstRetryMs = 400;
    static constexpr qint64 kSecondRetryMs = 800;
    static constexpr qint64 kAnswerSettleMs = 1000;
    static constexpr qint64 kRevealLimitMs = 8000;
    static constexpr qint64 kCommentRevealMs = 450;
    static constexpr qint64 kReplyIndexRevealMs = 1;
    static constexpr qint64 kExpandWaitMs = 320;
    static constexpr qint64 kAnchorRevealMs = 320;
    static constexpr double kAnchorAlignment = 0.25;
    static constexpr double kApproachViewports = 0.8;
    static constexpr int kAnchorPasses = 3;
    static constexpr int kLayoutPasses = 4;
    static constexpr int kCommentsTabIndex = 2;
    static constexpr int kTabAnimationMs = 300;

    CommentsProvider(qint64 animeId, TitleVideoPlayer* player, QObject* parent = nullptr);
    // For tests: another comment service.
    CommentsProvider(qint64 animeId, TitleVideoPlayer* player, CommentService service, QObject* parent = nullptr);
    ~CommentsProvider() override;

    // ---- state (read by the components) ----
    qint64 animeId() const { return animeId_; }
    const QList<Comment>& comments() const { return comments_; }
    OrderCommentsBy order() const { return order_; }
    bool isFirstLoading() const { return isFirstLoading_; }
    bool isReloading() const { return isReloading_; }
    bool isPosting() const { return isPosting_; }
    bool isLoadingMore() const { return isLoadingMore_; }
    bool isOpeningTarget() const { return isOpeningTarget_; }
    bool isRevealing() const { return isRevealing_; }
    bool isDisposed() const { return isDisposed_; }
    bool hasMore() const { return hasMore_; }
    int loadedCount() const { return loadedCount_; }
    int loadGeneration() const { return loadGeneration_; }
    int revealGeneration() const { return revealGeneration_; }
    // Replaced whenever the list is to be rebuilt from scratch.
    quint64 listKey() const { return listKey_; }
    std::optional<QString> pendingText() const { return pendingText_; }
    std::optional<qint64> highlightedReplyId() const { return highlightedReplyId_; }
    std::optional<qint64> instantExpandCommentId() const { return instantExpandCommentId_; }
    CommentFocusNode* newCommentFocus() const { return newCommentFocus_; }
    SmoothAutoScrollController* pageScrollController() const { return pageScrollController_; }
    SmoothAutoScrollController* tabScrollController() const { return tabScrollController_; }
    TitleVideoPlayer* player() const { return player_; }
    // The card that carries the highlighted reply registers itself here.
    void setReplyAnchor(QWidget* card) { replyAnchor_ = card; }
    QWidget* replyAnchor() const { return replyAnchor_; }

    const Comment* commentById(qint64 id) const;
    Comment* commentById(qint64 id);
    int indexOfComment(qint64 id) const;

    // ---- TitleComments ----
    void setTabController(TabController* tabs) override;
    // Starts firstLoad on the page's scroll controller (setPageScrollController).
    void firstLoadComments(std::optional<qint64> commentId, std::optional<qint64> replyId) override;
    void initFirebaseCommentListener() override;
    void refresh() override { spawn(refreshList()); }
    bool isBusy() const override { return isReloading_ || isOpeningTarget_; }
    void dispose() override;

    // ---- operations ----
    // The page's controller: the first load attaches the paging rule to it.
    void setPageScrollController(SmoothAutoScrollController* controller);
    QCoro::Task<void> firstLoad(SmoothAutoScrollController* controller, std::optional<qint64> commentId,
                                std::optional<qint64> replyId);
    void setScroll(ScrollController* controller);
    void setCommentsTabController(SmoothAutoScrollController* controller);
    void clearCommentsTabController(SmoothAutoScrollController* controller);
    QCoro::Task<void> sort(OrderCommentsBy order);
    QCoro::Task<void> refreshList();
    QCoro::Task<bool> addComment(QString text, bool containsSpoilers);
    QCoro::Task<void> answer(QString text, qint64 commentId, bool containsSpoilers);
    QCoro::Task<bool> edit(QString text, std::optional<qint64> parentId, bool containsSpoilers, qint64 id);
    QCoro::Task<void> deleteComment(qint64 id, std::optional<qint64> parentId = std::nullopt);
    QCoro::Task<void> rate(qint64 id, bool like, std::optional<bool> currentMark, std::optional<qint64> parentId);
    QCoro::Task<void> removeMark(qint64 id, std::optional<qint64> parentId);
    QCoro::Task<void> report(qint64 id, std::optional<qint64> parentId = std::nullopt);
    // Sets the busy flag of a comment (or, with `parentId`, of its reply) to `val`, or flips it.
    void triggerCommentLoading(qint64 id, std::optional<qint64> parentId = std::nullopt,
                               std::optional<bool> val = std::nullopt);
    void openAnswerComment(qint64 commentId);
    void openAnswerReply(qint64 commentId, qint64 replyId);
    void openEditComment(qint64 commentId);
    void openEditReply(qint64 commentId, qint64 replyId);
    void closeAnswerAndEdit();
    std::optional<QString> getUserName() const;
    bool isAndroidTv() const;
    // Flips a comment's replies (the card's toggle); notifies.
    void setRepliesExpanded(qint64 commentId, bool expanded);

    // ---- opening a comment ----
    // A push tap: reload in date order through the target and jump to it.
    QCoro::Task<void> openComment(qint64 commentId, qint64 parentId);
    // Expands, highlights and scrolls to a comment, or (with parentId) a reply.
    void jumpToCommentsId(qint64 id, std::optional<qint64> parentId = std::nullopt);
    // Handles one foreground push message (the listener's body).
    void onPushMessage(const PushMessage& message);

signals:
    // A reveal ended (tests and the tab wait for it).
    void revealFinished();

private:
    void openForm(qint64 commentId, std::optional<qint64> replyId, bool edit);
    // Closes the form kept in `commentId`/`replyId` (its `open` flag on the comment and the reply).
    void closeForm(std::optional<qint64>& commentId, std::optional<qint64>& replyId, bool CommentBase::*open);
    using Cancelled = std::function<bool()>;
    using BusyCall = std::function<QCoro::Task<bool>()>;
    enum class Refusal { snackBar, quiet };
    // One server call on comment `id` (or, with `parentId`, on that reply) under its busy flag:
    // on success `applyLocally` runs, or without it the head reloads; a refused call shows the
    // error snack bar unless `quiet`. The flag is cleared and the list notified on every way out.
    // Answers the call's result.
    QCoro::Task<bool> busyAction(qint64 id, std::optional<qint64> parentId, BusyCall call, Refusal refusal,
                                 std::function<void()> applyLocally);
    QCoro::Task<bool> unsubscribeAndDelete(qint64 id, std::optional<qint64> parentId);
    // Sets (or flips) the busy flag without notifying; false when the item is not loaded.
    bool setBusyFlag(qint64 id, std::optional<qint64> parentId, std::optional<bool> val);

    void notify();
    void resetPaging();
    void newListKey() { ++listKey_; }
    QCoro::Task<void> loadHead();
    // Raises `flag` and loads the head, or (with `target`) the list through that comment, in load
    // `generation`. The flag falls once the target is in the list, and in any case when the load
    // ends (overtaken, failed or done) unless a newer load has raised it since.
    QCoro::Task<void> loadFlagged(bool CommentsProvider::*flag, int generation, std::optional<qint64> target,
                                  std::optional<qint64> reply);
    // The generation of the load that raised `flag` last (0: none runs).
    int& flagOwner(bool CommentsProvider::*flag);
    void applyLoaded(QList<Comment> list, int take);
    void preserveUiFlags(QList<Comment>& next) const;
    void onScroll(ScrollController* controller);
    // Runs the paging rule on every listened controller once a hold on it has ended.
    void recheckPaging();
    // One movement of a scroll position: what moves it and, for a driven animation (a wheel
    // notch's glide, a reveal), which one.
    struct ScrollMotion {
        QPointer<ScrollPosition> position;
        ScrollActivity activity = ScrollActivity::Idle;
        quint64 animation = 0;
        bool operator==(const ScrollMotion& o) const
        {
            return position == o.position && activity == o.activity && animation == o.animation;
        }
    };
    QCoro::Task<void> loadMore(ScrollMotion motion);
    std::optional<qint64> newestOwnCommentId(qint64 uid) const;
    qint64 signedInUserId() const;
    QCoro::Task<void> openTarget(qint64 target, int generation, std::function<void()> ready,
                                 std::optional<qint64> reply);
    QCoro::Task<void> loadThroughTarget(qint64 target, Cancelled cancelled);
    QCoro::Task<std::optional<QList<Comment>>> requestChunk(int skip, Cancelled cancelled);
    QCoro::Task<void> reloadHead(bool changeOrder, OrderCommentsBy order);
    SmoothAutoScrollController* revealController() const;
    void runReveal(SmoothAutoScrollController* controller, int index, int count, std::optional<qint64> replyId,
                   bool expandedNow);
    QCoro::Task<void> runRevealLimited(int generation, QCoro::Task<void> task);
    QCoro::Task<void> revealTask(QPointer<SmoothAutoScrollController> controller, int index, int count,
                                 std::optional<qint64> replyId, bool expandedNow);
    QCoro::Task<void> revealAnchoredReply(qint64 replyId);
    bool approachAnchor(QWidget* element);
    void settleLayouts();
    void onRefreshAction(qint64 commentId, qint64 parentId);

    qint64 animeId_;
    QPointer<TitleVideoPlayer> player_;
    CommentService service_;
    QPointer<SmoothAutoScrollController> pageScrollController_;
    QPointer<SmoothAutoScrollController> tabScrollController_;
    QPointer<TabController> tabController_;
    CommentFocusNode* newCommentFocus_;
    QMetaObject::Connection pushSubscription_;
    QHash<ScrollController*, std::pair<QPointer<ScrollController>, QMetaObject::Connection>> scrollListeners_;
    std::optional<qint64> answerCommentId_, answerReplyId_, editCommentId_, editReplyId_;
    bool isFirstLoading_ = false;
    bool isReloading_ = false;
    bool isPosting_ = false;
    bool isLoadingMore_ = false;
    quint64 listKey_ = 1;
    OrderCommentsBy order_ = OrderCommentsBy::date;
    QList<Comment> comments_;
    QPointer<QWidget> replyAnchor_;
    std::optional<qint64> highlightedReplyId_;
    std::optional<qint64> instantExpandCommentId_;
    bool isOpeningTarget_ = false;
    bool isDisposed_ = false;
    bool isRevealing_ = false;
    int revealGeneration_ = 0;
    bool hasMore_ = true;
    int loadGeneration_ = 0;
    int firstLoadGeneration_ = -1;
    int reloadingOwner_ = 0;
    int firstLoadingOwner_ = 0;
    // Controllers running a scroll to an index for a reveal, with how many run (reveals may overlap).
    QHash<const ScrollController*, int> autoScrolling_;
    int loadedCount_ = 0;
    // The last page request that failed (no answer or an error): its load generation, "skip" and
    // the scroll movement that asked for it.
    struct FailedPage {
        int generation = 0;
        int skip = 0;
        ScrollMotion motion;
    };
    std::optional<FailedPage> failedPage_;
    std::optional<QString> pendingText_;
};

// Makes a title page's comment thread available to the widgets below the page. `maybeOf` walks the
// parent chain to the nearest scope; `of` requires one.
class CommentsProviderScope : public QObject {
    Q_OBJECT
public:
    // Attaches (or re-points) the scope of `host`; it lives as long as `host`.
    static CommentsProviderScope* attach(QObject* host, CommentsProvider* holder);
    static CommentsProvider* maybeOf(const QObject* element);
    // Asserts that a scope exists (a programming error otherwise); null in release builds.
    static CommentsProvider* of(const QObject* element);

    CommentsProvider* holder() const { return holder_; }

private:
    explicit CommentsProviderScope(QObject* host);
    QPointer<CommentsProvider> holder_;
};
