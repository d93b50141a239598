/*
 * Keeps a title's comment list and runs its loads, actions, forms, scroll paging and jumps to a
 * named comment. Loads note loadGeneration_ before they wait and drop their answer when a newer
 * load has raised it, so the latest request decides what is shown. Scrolling leads through
 * onScroll to loadMore, which is held back while another load or a reveal runs. Opening a comment
 * goes through openTarget, which loads until the comment is present, and then through the reveal
 * methods, which scroll to it. Code that goes on after a wait checks a QPointer first, as the
 * provider may be gone.
 */
#include "anime_description_page/providers/comments_provider.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSet>
#include <algorithm>
#include <exception>

#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/services/comments_hooks.h"
#include "components/animation/kit_animation.h"
#include "components/auto_scroll_reveal.h"
#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/scroll_position.h"
#include "utils/async.h"
#include "utils/notification_service.h"
#include "utils/object_scope.h"
#include "utils/owned_sleep.h"
#include "utils/shared_prefs.h"
#include "utils/size_extensions.h"

namespace comments_provider_detail {
const char* const kScopeName = "CommentsProviderScope";
const QString kFullScreenPlayerRoute = QStringLiteral("/fullScreenPlayer");

// A strict decimal integer: ASCII digits only (no sign, no spaces) that fit in 64 bits; nothing
// otherwise.
std::optional<qint64> parseId(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // toLongLong alone would also take a sign and surrounding spaces, so the characters are
    // checked first.
    for (const QChar ch : text)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    // Digits can still overflow: "9223372036854775807" is read, while "9223372036854775808" gives
    // nothing.
    if (!ok)
        return std::nullopt;
    return v;
}
} // namespace comments_provider_detail

using namespace comments_provider_detail;

CommentsProvider::CommentsProvider(qint64 animeId, TitleVideoPlayer* player, QObject* parent)
    : CommentsProvider(animeId, player, CommentService(), parent)
{
}

CommentsProvider::CommentsProvider(qint64 animeId, TitleVideoPlayer* player, CommentService service, QObject* parent)
    : TitleComments(parent), animeId_(animeId), player_(player), service_(std::move(service)),
      newCommentFocus_(new CommentFocusNode(this))
{
    // Gaining and losing focus both close the open form; the signal's argument is ignored.
    // openForm has to allow for this.
    connect(newCommentFocus_, &CommentFocusNode::focusChanged, this, [this] { closeAnswerAndEdit(); });
}

CommentsProvider::~CommentsProvider()
{
    if (!isDisposed_)
        dispose();
}

// ---- lookups ------------------------------------------------------------------------------------

const Comment* CommentsProvider::commentById(qint64 id) const
{
    for (const Comment& c : comments_)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The pointer leads into comments_ and holds only until the list is replaced or grows. Code that
// waits must look the comment up by id again afterwards.
Comment* CommentsProvider::commentById(qint64 id)
{
    for (Comment& c : comments_)
        if (c.id == id)
            return &c;
    return nullptr;
}

int CommentsProvider::indexOfComment(qint64 id) const
{
    for (int i = 0; i < comments_.size(); ++i)
        if (comments_[i].id == id)
            return i;
    return -1;
}

std::optional<QString> CommentsProvider::getUserName() const
{
    if (const auto u = SharedPrefs::instance().user())
        return u->name;
    return std::nullopt;
}

bool CommentsProvider::isAndroidTv() const
{
    return SharedPrefs::instance().isAndroidTv();
}

// Gives 0 when the stored id is empty or not a plain number, so callers that must tell "signed
// out" apart have to check user() as well.
qint64 CommentsProvider::signedInUserId() const
{
    return parseId(SharedPrefs::instance().userId()).value_or(0);
}

void CommentsProvider::notify()
{
    if (!isDisposed_)
        notifyListeners();
}

// Resets only the paging state. comments_ stays, both to remain on screen and because loadHead
// takes its size as the amount to ask for.
void CommentsProvider::resetPaging()
{
    loadedCount_ = 0;
    hasMore_ = true;
}

// ---- TitleComments ------------------------------------------------------------------------------

void CommentsProvider::setTabController(TabController* tabs)
{
    tabController_ = tabs;
}

void CommentsProvider::firstLoadComments(std::optional<qint64> commentId, std::optional<qint64> replyId)
{
    spawn(firstLoad(pageScrollController_, commentId, replyId));
}

void CommentsProvider::dispose()
{
    if (isDisposed_)
        return;
    isDisposed_ = true;
    // Raising the generation makes loads still under way fail their comparison and drop their
    // answers.
    ++loadGeneration_;
    for (auto it = scrollListeners_.begin(); it != scrollListeners_.end(); ++it)
        disconnect(it.value().second);
    scrollListeners_.clear();
    disconnect(pushSubscription_);
    // Detaching removes the event filter, so later focus changes of the field no longer reach this
    // object.
    newCommentFocus_->attach(nullptr);
}

// ---- loading ------------------------------------------------------------------------------------

void CommentsProvider::setPageScrollController(SmoothAutoScrollController* controller)
{
    if (!controller || pageScrollController_ == controller)
        return;
    pageScrollController_ = controller;
    setScroll(controller);
}

QCoro::Task<void> CommentsProvider::firstLoad(SmoothAutoScrollController* controller, std::optional<qint64> commentId,
                                              std::optional<qint64> replyId)
{
    if (controller) {
        pageScrollController_ = controller;
        setScroll(controller);
    }
    // Each load that overtakes the others takes a new number; firstLoadGeneration_ remembers this
    // one, so loadHead can tell the first load's own answer from that of a newer load.
    const int g = ++loadGeneration_;
    firstLoadGeneration_ = g;
    resetPaging();
    // Ids below 1 name no comment and lead to a plain head load.
    const bool named = commentId && *commentId >= 1;
    co_await loadFlagged(&CommentsProvider::isFirstLoading_, g, named ? commentId : std::nullopt, replyId);
}

// Runs a head load, or a load up to `target`, with one of the two loading flags raised. The
// generation is stored as the flag's owner, so a load that ends late does not lower a flag that a
// newer load has raised again.
QCoro::Task<void> CommentsProvider::loadFlagged(bool CommentsProvider::*flag, int generation,
                                                std::optional<qint64> target, std::optional<qint64> reply)
{
    QPointer<CommentsProvider> self = this;
    this->*flag = true;
    flagOwner(flag) = generation;
    notify();
    std::exception_ptr error;
    try {
        if (!target) {
            co_await loadHead();
        } else {
            // openTarget calls this once the target is loaded, before it starts the scroll, so the
            // list is no longer marked as loading when the reveal needs it.
            auto ready = [self, generation, flag] {
                if (self && self->loadGeneration_ == generation) {
                    self.data()->*flag = false;
                    self->notify();
                }
            };
            co_await openTarget(*target, generation, ready, reply);
        }
    } catch (...) {
        // The error is kept until the flag has been lowered and is thrown again at the end.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // Overtaken or not, the load has ended: its flag falls unless a newer load raised it since. The
    // skeleton of a first load that a newer load overtook stays until that load's head answer
    // ends it (this load's own answer was dropped: the list is still empty).
    int& owner = flagOwner(flag);
    // With first load 1 overtaken by load 2, load 1 ends here with loadGeneration_ at 2 and leaves
    // isFirstLoading_ on. Load 2's loadHead then finds 2 != firstLoadGeneration_ (1) and lowers
    // it.
    const bool skeletonLeftToNewer = flag == &CommentsProvider::isFirstLoading_ && loadGeneration_ != generation;
    if (owner == generation && !skeletonLeftToNewer) {
        owner = 0;
        if (this->*flag) {
            this->*flag = false;
            notify();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

// Any flag other than isReloading_ is taken for the first-load flag, so a third flag would need
// its own owner here.
int& CommentsProvider::flagOwner(bool CommentsProvider::*flag)
{
    return flag == &CommentsProvider::isReloading_ ? reloadingOwner_ : firstLoadingOwner_;
}

// Fetches the top of the list again under the current generation without raising it. Callers that
// want to overtake running loads raise it before the call; answer and busyAction do not.
QCoro::Task<void> CommentsProvider::loadHead()
{
    QPointer<CommentsProvider> self = this;
    const int generation = loadGeneration_;
    // Asks for as many comments as are loaded, so a refresh does not shorten a scrolled list, but
    // for no less than one page and no more than kMaxHeadTake.
    const int take = std::clamp(int(comments_.size()), kPageSize, kMaxHeadTake);
    auto answer = co_await service_.getComments(animeId_, order_, take, 0);
    if (!self || isDisposed_)
        co_return;
    // A newer load (an order change, a refresh, a post, an opened comment) has started since this
    // one asked: its answer is the list to show, and this older one, coming later, would replace it.
    if (loadGeneration_ != generation)
        co_return;
    // A head load that is not the first load's own ends the skeleton: a reload that overtook the
    // first load would otherwise leave it on for good.
    if (loadGeneration_ != firstLoadGeneration_)
        isFirstLoading_ = false;
    // Without an answer the list stays as it was; the skeleton has already been ended above, so a
    // failed reload does not keep it on.
    if (!answer)
        co_return;
    applyLoaded(std::move(*answer), take);
}

// Puts a head answer in place of the list, carrying over the expanded replies and open forms.
// `take` is the amount that was asked for, which tells a full answer from a short one.
void CommentsProvider::applyLoaded(QList<Comment> list, int take)
{
    if (isDisposed_)
        return;
    // With 500 loaded and a full answer of 450, the old items from index 450 on are kept behind
    // the new head, except those whose id the head already holds. hasMore_ is left alone, as the
    // answer says nothing about the end of the list.
    if (list.size() == take && comments_.size() > take) {
        // Beyond 450 loaded: the head is replaced, the rest of the window stays.
        QSet<qint64> ids;
        for (const Comment& c : list)
            ids.insert(c.id);
        QList<Comment> tail;
        for (qsizetype i = list.size(); i < comments_.size(); ++i) {
            const qint64 id = comments_[i].id;
            if (ids.contains(id))
                continue;
            ids.insert(id);
            tail.append(comments_[i]);
        }
        preserveUiFlags(list);
        list.append(tail);
        comments_ = std::move(list);
        loadedCount_ = int(comments_.size());
        return;
    }
    preserveUiFlags(list);
    comments_ = std::move(list);
    loadedCount_ = int(comments_.size());
    // A short answer means the end: 45 comments for a take of 60 stop the paging. Exactly 60 leave
    // it on, and a later short or empty page settles it.
    hasMore_ = comments_.size() >= take;
}

// Carries the flags over by id, as a fresh answer knows nothing of the interface state. Flags are
// only set here, never cleared, and comments that are gone from `next` lose theirs.
void CommentsProvider::preserveUiFlags(QList<Comment>& next) const
{
    if (comments_.isEmpty())
        return;
    QSet<qint64> expanded, answering, editing;
    for (const Comment& c : comments_) {
        if (c.repliesExpanded)
            expanded.insert(c.id);
        if (c.answerOpen)
            answering.insert(c.id);
        if (c.editOpen)
            editing.insert(c.id);
    }
    for (Comment& c : next) {
        if (expanded.contains(c.id))
            c.repliesExpanded = true;
        if (answering.contains(c.id))
            c.answerOpen = true;
        if (editing.contains(c.id))
            c.editOpen = true;
    }
}

void CommentsProvider::setScroll(ScrollController* controller)
{
    if (!controller)
        return;
    // An earlier connection is cut first, so a controller that is set twice does not ask for pages
    // twice.
    auto it = scrollListeners_.find(controller);
    if (it != scrollListeners_.end()) {
        disconnect(it.value().second);
        scrollListeners_.erase(it);
    }
    QPointer<ScrollController> c = controller;
    auto connection = connect(controller, &ScrollController::changed, this, [this, c] {
        if (c)
            onScroll(c);
    });
    scrollListeners_.insert(controller, {c, connection});
}

void CommentsProvider::setCommentsTabController(SmoothAutoScrollController* controller)
{
    tabScrollController_ = controller;
    setScroll(controller);
}

// Drops the listener of this controller, but forgets the tab controller only if it is still the
// current one: a late call for an old tab must not remove its successor.
void CommentsProvider::clearCommentsTabController(SmoothAutoScrollController* controller)
{
    auto it = scrollListeners_.find(controller);
    if (it != scrollListeners_.end()) {
        disconnect(it.value().second);
        scrollListeners_.erase(it);
    }
    if (tabScrollController_ == controller)
        tabScrollController_ = nullptr;
}

// Decides whether a scroll change should fetch the next page. Each check below must pass, and the
// position needs its pixels and extents before they can be read.
void CommentsProvider::onScroll(ScrollController* controller)
{
    if (isDisposed_)
        return;
    ScrollPosition* p = controller->position();
    if (!p || !p->hasPixels() || !p->hasContentDimensions())
        return;
    // During these states the offsets move by themselves or the list is about to be replaced, so
    // nearness to the end does not mean that the user wants more.
    if (isRevealing_ || isOpeningTarget_ || isLoadingMore_ || isReloading_ || isFirstLoading_ || !hasMore_)
        return;
    if (autoScrolling_.contains(controller))
        return;
    if (p->outOfRange())
        return;
    // Paging starts within kLoadMoreExtent of the end: with a scroll extent of 5000, from 5000 -
    // kLoadMoreExtent on.
    if (p->pixels() < p->maxScrollExtent() - kLoadMoreExtent)
        return;
    // The position, its activity and the animation id together identify one scroll, so frames of
    // the same scroll compare equal.
    const ScrollMotion motion{p, p->activity(), p->animationId()};
    // A page that failed is asked for again by the next scroll, not by every frame of the one
    // that asked for it.
    if (failedPage_ && failedPage_->generation == loadGeneration_ && failedPage_->skip == loadedCount_
        && failedPage_->motion == motion)
        return;
    spawn(loadMore(motion));
}

// Appends one page at loadedCount_. `motion` is the scroll that asked for it and is stored only if
// the page fails, for onScroll to compare with.
QCoro::Task<void> CommentsProvider::loadMore(ScrollMotion motion)
{
    if (isLoadingMore_ || !hasMore_)
        co_return;
    QPointer<CommentsProvider> self = this;
    const int g = loadGeneration_;
    const int skip = loadedCount_;
    // Raised before the wait, so the next scroll frame finds it in onScroll and does not ask for
    // the same page.
    isLoadingMore_ = true;
    std::optional<QList<Comment>> answer;
    std::exception_ptr error;
    try {
        answer = co_await service_.getComments(animeId_, order_, kPageSize, loadedCount_);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // A page asked for before a reload or an order change belongs to another list, so it is
    // appended only when the generation is unchanged.
    if (!error && !isDisposed_ && answer && loadGeneration_ == g) {
        QSet<qint64> ids;
        for (const Comment& c : comments_)
            ids.insert(c.id);
        for (Comment& c : *answer) {
            // Paging goes by offset: a comment added at the top moves the others down, and the
            // next page can begin with one that is already loaded.
            if (ids.contains(c.id))
                continue;
            ids.insert(c.id);
            comments_.append(std::move(c));
        }
        // The whole answer counts, duplicates included, because this is the offset of the next
        // request. From 40, a page of 20 with one duplicate gives 60, while the list grows by 19.
        loadedCount_ += int(answer->size());
        hasMore_ = answer->size() >= kPageSize;
        failedPage_.reset();
    } else if (!isDisposed_ && loadGeneration_ == g && (error || !answer)) {
        // Recorded only for the current generation. A reload, or a changed offset, makes the note
        // stop matching in onScroll, so the page may be asked for again.
        failedPage_ = FailedPage{g, skip, motion};
    }
    isLoadingMore_ = false;
    notify();
    if (error)
        std::rethrow_exception(error);
}

// ---- order and refresh --------------------------------------------------------------------------

QCoro::Task<void> CommentsProvider::reloadHead(bool changeOrder, OrderCommentsBy order)
{
    QPointer<CommentsProvider> self = this;
    if (changeOrder)
        order_ = order;
    isReloading_ = true;
    notify();
    // Taking ownership under the new number keeps an overtaken openComment load from lowering
    // isReloading_ while this reload still runs.
    reloadingOwner_ = ++loadGeneration_;
    resetPaging();
    try {
        co_await loadHead();
    } catch (...) {
        if (self) {
            isReloading_ = false;
            notify();
        }
        throw;
    }
    if (!self)
        co_return;
    newListKey();
    isReloading_ = false;
    notify();
}

QCoro::Task<void> CommentsProvider::sort(OrderCommentsBy order)
{
    co_await reloadHead(true, order);
}

// A refresh during a reload is ignored. sort has no such check, since a new order has to overtake
// the load that is running.
QCoro::Task<void> CommentsProvider::refreshList()
{
    if (isReloading_)
        co_return;
    co_await reloadHead(false, order_);
}

// ---- actions ------------------------------------------------------------------------------------

std::optional<qint64> CommentsProvider::newestOwnCommentId(qint64 uid) const
{
    // The highest id is taken rather than the first match, so the result does not depend on the
    // order of the list.
    std::optional<qint64> newest;
    for (const Comment& c : comments_)
        if (c.userId == uid && (!newest || c.id > *newest))
            newest = c.id;
    return newest;
}

// Posts a comment, loads the head again and subscribes to the new comment. The service tells only
// whether the post succeeded, so the id is found by comparing the user's newest comment before and
// after.
QCoro::Task<bool> CommentsProvider::addComment(QString text, bool containsSpoilers)
{
    QPointer<CommentsProvider> self = this;
    pendingText_ = text;
    isPosting_ = true;
    notify();
    const qint64 uid = signedInUserId();
    const auto before = newestOwnCommentId(uid);
    bool ok = false;
    std::exception_ptr error;
    try {
        ok = co_await service_.postComment(animeId_, text, containsSpoilers);
        if (self && ok) {
            // Loads that asked before the post may lack the new comment; the new generation makes
            // them drop their answers.
            ++loadGeneration_;
            resetPaging();
            co_await loadHead();
        } else if (self) {
            CommentsHooks::instance().showError();
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return ok;
    isPosting_ = false;
    notify();
    const auto after = newestOwnCommentId(uid);
    // With 900 before and 950 after, 950 is subscribed to; with none before, any own comment
    // counts as new. If the reloaded list does not hold the new comment, the two ids are equal and
    // nothing is subscribed.
    if (!error && after && (!before || *before < *after))
        spawn(CommentsHooks::instance().subscribeOnComment(*after));
    pendingText_.reset();
    if (error)
        std::rethrow_exception(error);
    co_return ok;
}

// Sends a reply under `commentId`, loads the head again, waits for kAnswerSettleMs and then
// scrolls to the comment. The error of a failed send is thrown only after the pending and busy
// marks are cleared.
QCoro::Task<void> CommentsProvider::answer(QString text, qint64 commentId, bool containsSpoilers)
{
    QPointer<CommentsProvider> self = this;
    if (Comment* c = commentById(commentId))
        c->answerPending = true;
    triggerCommentLoading(commentId);
    std::exception_ptr error;
    try {
        const HttpResponse r = co_await service_.addReply(commentId, animeId_, text, containsSpoilers);
        if (self && r.statusCode == CommentService::kOk)
            co_await loadHead();
        else if (self)
            CommentsHooks::instance().showError();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    const bool waited = co_await sleepWhileAlive(kAnswerSettleMs, this);
    if (!waited || !self)
        co_return;
    // The reload may have replaced the list since the first lookup, so the comment is searched for
    // again.
    if (Comment* c = commentById(commentId))
        c->answerPending = false;
    // An explicit false is needed: after a reload the comment is a new object, and switching its
    // flag over could turn the busy mark on.
    triggerCommentLoading(commentId, std::nullopt, false);
    jumpToCommentsId(commentId);
    spawn(CommentsHooks::instance().subscribeOnComment(commentId));
    if (error)
        std::rethrow_exception(error);
}

// The common course of edit, delete, mark and report: mark the item busy, await the call, then
// either apply the change locally or load the head again, and clear the mark. Errors are thrown
// after the mark is cleared, and the result is the service's own yes or no.
QCoro::Task<bool> CommentsProvider::busyAction(qint64 id, std::optional<qint64> parentId, BusyCall call,
                                               Refusal refusal, std::function<void()> applyLocally)
{
    QPointer<CommentsProvider> self = this;
    triggerCommentLoading(id, parentId);
    bool ok = false;
    std::exception_ptr error;
    try {
        ok = co_await call();
        if (self && ok) {
            // `applyLocally` saves the reload when the outcome is known here. It may use the
            // provider directly, as `self` has just been checked.
            if (applyLocally)
                applyLocally();
            else
                co_await loadHead();
        } else if (self && refusal == Refusal::snackBar) {
            // Refusal::quiet leaves a refusal without a message; the caller still gets false.
            CommentsHooks::instance().showError();
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        // A reload may have taken the item away (a delete always does): the list is redrawn all the same.
        setBusyFlag(id, parentId, false);
        notify();
    }
    if (error)
        std::rethrow_exception(error);
    co_return ok;
}

QCoro::Task<bool> CommentsProvider::edit(QString text, std::optional<qint64> parentId, bool containsSpoilers, qint64 id)
{
    // The lambda is not a coroutine itself, it hands back the service's task. It is moved into
    // busyAction's frame and so lives until the action has ended.
    BusyCall call = [this, text, parentId, containsSpoilers, id] {
        return service_.editComment(id, animeId_, text, containsSpoilers, parentId);
    };
    co_return co_await busyAction(id, parentId, std::move(call), Refusal::snackBar, nullptr);
}

// Drops the push topic the user no longer needs and then deletes the item. It has to run in this
// order, because the count of own replies below is taken from the list while the reply is still in
// it.
QCoro::Task<bool> CommentsProvider::unsubscribeAndDelete(qint64 id, std::optional<qint64> parentId)
{
    QPointer<CommentsProvider> self = this;
    // Push topics: errors here never stop the delete.
    try {
        if (!parentId) {
            co_await CommentsHooks::instance().unsubscribeFromComment(id);
        } else if (const Comment* parent = commentById(*parentId)) {
            // The needed values are copied before the wait, as `parent` may dangle once the list
            // changes.
            const qint64 uid = signedInUserId();
            const qint64 parentAuthor = parent->userId;
            const qint64 topic = parent->id;
            const auto own = std::count_if(parent->replies.begin(), parent->replies.end(),
                                           [uid](const Reply& r) { return r.userId == uid; });
            // The count includes the reply being deleted: 1 means it is the user's last one there,
            // while 2 keeps the topic. The comment's author stays subscribed in any case.
            if (own <= 1 && parentAuthor != uid)
                co_await CommentsHooks::instance().unsubscribeFromComment(topic);
        }
    } catch (...) {
    }
    // service_ belongs to the provider, so it must not be touched once the provider is gone.
    if (!self)
        co_return false;
    co_return co_await service_.deleteComment(id);
}

QCoro::Task<void> CommentsProvider::deleteComment(qint64 id, std::optional<qint64> parentId)
{
    BusyCall call = [this, id, parentId] { return unsubscribeAndDelete(id, parentId); };
    co_await busyAction(id, parentId, std::move(call), Refusal::snackBar, nullptr);
}

QCoro::Task<void> CommentsProvider::rate(qint64 id, bool like, std::optional<bool> currentMark,
                                         std::optional<qint64> parentId)
{
    BusyCall call = [this, id, like, currentMark] {
        // The test is whether a mark exists, not which one: an existing dislike (false) goes to
        // changeMark, and only no mark at all goes to rate.
        return currentMark ? service_.changeMark(id, like) : service_.rate(id, like);
    };
    co_await busyAction(id, parentId, std::move(call), Refusal::snackBar, nullptr);
}

QCoro::Task<void> CommentsProvider::removeMark(qint64 id, std::optional<qint64> parentId)
{
    BusyCall call = [this, id] { return service_.deleteMark(id); };
    co_await busyAction(id, parentId, std::move(call), Refusal::quiet, nullptr);
}

QCoro::Task<void> CommentsProvider::report(qint64 id, std::optional<qint64> parentId)
{
    BusyCall call = [this, id] { return service_.sendReport(id); };
    // Runs only after the service has accepted the report. The item is marked in place, on the
    // reply when a parent is given and otherwise on the comment, so no reload follows.
    std::function<void()> markReported = [this, id, parentId] {
        if (Comment* c = commentById(parentId.value_or(id))) {
            if (!parentId)
                c->isToxic = true;
            else if (Reply* r = c->replyById(id))
                r->isToxic = true;
        }
        // The same hook that shows errors carries this notice of success, with its own text.
        CommentsHooks::instance().showError(QStringLiteral("Жалоба отправлена"));
    };
    co_await busyAction(id, parentId, std::move(call), Refusal::snackBar, std::move(markReported));
}

// Sets the busy mark, or switches it over when `val` is absent. With a parent, `id` names a reply
// inside that comment. False means that the item is not loaded.
bool CommentsProvider::setBusyFlag(qint64 id, std::optional<qint64> parentId, std::optional<bool> val)
{
    Comment* c = commentById(parentId.value_or(id));
    if (!c)
        return false;
    if (!parentId) {
        c->isBusy = val.value_or(!c->isBusy);
        return true;
    }
    if (Reply* r = c->replyById(id)) {
        r->isBusy = val.value_or(!r->isBusy);
        return true;
    }
    return false;
}

void CommentsProvider::triggerCommentLoading(qint64 id, std::optional<qint64> parentId, std::optional<bool> val)
{
    if (setBusyFlag(id, parentId, val))
        notify();
}

// ---- forms --------------------------------------------------------------------------------------

// One form at a time: opening an answer or an edit form closes any other first.
void CommentsProvider::openForm(qint64 commentId, std::optional<qint64> replyId, bool edit)
{
    // Must come before the new form is opened: losing the focus emits focusChanged, which closes
    // any open form, and would close the new one too.
    newCommentFocus_->unfocus();
    closeAnswerAndEdit();
    if (Comment* c = commentById(commentId)) {
        if (!replyId)
            (edit ? c->editOpen : c->answerOpen) = true;
        else if (Reply* r = c->replyById(*replyId))
            (edit ? r->editOpen : r->answerOpen) = true;
    }
    notify();
    (edit ? editCommentId_ : answerCommentId_) = commentId;
    // closeAnswerAndEdit has cleared the reply ids, so a form on the comment itself leaves this
    // one empty.
    if (replyId)
        (edit ? editReplyId_ : answerReplyId_) = *replyId;
}

void CommentsProvider::openAnswerComment(qint64 commentId) { openForm(commentId, std::nullopt, false); }
void CommentsProvider::openAnswerReply(qint64 commentId, qint64 replyId) { openForm(commentId, replyId, false); }
void CommentsProvider::openEditComment(qint64 commentId) { openForm(commentId, std::nullopt, true); }
void CommentsProvider::openEditReply(qint64 commentId, qint64 replyId) { openForm(commentId, replyId, true); }

void CommentsProvider::closeAnswerAndEdit()
{
    closeForm(answerCommentId_, answerReplyId_, &CommentBase::answerOpen);
    closeForm(editCommentId_, editReplyId_, &CommentBase::editOpen);
}

// Serves both kinds of form through a pointer to the flag that Comment and Reply share. The ids
// are references to the provider's own fields, so resetting them here records that no form is
// open.
void CommentsProvider::closeForm(std::optional<qint64>& commentId, std::optional<qint64>& replyId,
                                 bool CommentBase::*open)
{
    // Without an open form nothing is notified, so plain focus changes of the new-comment field
    // cause no redraw.
    if (!commentId)
        return;
    // A reload may have removed the comment or the reply; the ids are reset all the same.
    if (Comment* c = commentById(*commentId)) {
        c->*open = false;
        if (replyId)
            if (Reply* r = c->replyById(*replyId))
                r->*open = false;
    }
    commentId.reset();
    replyId.reset();
    notify();
}

void CommentsProvider::setRepliesExpanded(qint64 commentId, bool expanded)
{
    if (Comment* c = commentById(commentId)) {
        c->repliesExpanded = expanded;
        notify();
    }
}

// ---- opening a comment --------------------------------------------------------------------------

QCoro::Task<void> CommentsProvider::openComment(qint64 commentId, qint64 parentId)
{
    // openComment(57, 12) loads comment 12 and goes to its reply 57. openComment(12, 0) and
    // openComment(12, 12) both mean comment 12 itself.
    const bool namesReply = parentId >= 1 && parentId != commentId;
    const qint64 target = namesReply ? parentId : commentId;
    const std::optional<qint64> reply = namesReply ? std::optional<qint64>(commentId) : std::nullopt;
    // Checked before the generation is raised, so a useless id does not cancel a load that is
    // running.
    if (target <= 0 || isDisposed_)
        co_return;
    const int g = ++loadGeneration_;
    resetPaging();
    co_await loadFlagged(&CommentsProvider::isReloading_, g, target, reply);
}

// Loads the head and, if the target is not in it, page after page up to the target. Then it calls
// `ready` and starts the jump. A newer load or the end of the provider stops it without a jump.
QCoro::Task<void> CommentsProvider::openTarget(qint64 target, int generation, std::function<void()> ready,
                                               std::optional<qint64> reply)
{
    QPointer<CommentsProvider> self = this;
    isOpeningTarget_ = true;
    // loadThroughTarget relies on ids falling down the list to know when to give up, which holds
    // in date order.
    if (order_ != OrderCommentsBy::date)
        order_ = OrderCommentsBy::date;
    Cancelled cancelled = [self, generation] { return !self || self->loadGeneration_ != generation; };
    try {
        co_await loadHead();
        if (cancelled()) {
            if (self)
                isOpeningTarget_ = false;
            co_return;
        }
        if (!commentById(target)) {
            co_await loadThroughTarget(target, cancelled);
            if (cancelled()) {
                if (self)
                    isOpeningTarget_ = false;
                co_return;
            }
        }
    } catch (...) {
        if (self)
            isOpeningTarget_ = false;
        throw;
    }
    isOpeningTarget_ = false;
    // The loading flag falls before the jump, so the list is shown again when the reveal looks for
    // its scroll view.
    ready();
    if (reply)
        jumpToCommentsId(*reply, target);
    else
        jumpToCommentsId(target);
}

// Collects pages from offset 0 in a list of its own and swaps it in only when the target was
// found. A failed page, a cancellation or a missing target leaves the shown list untouched.
QCoro::Task<void> CommentsProvider::loadThroughTarget(qint64 target, Cancelled cancelled)
{
    if (commentById(target))
        co_return;
    QPointer<CommentsProvider> self = this;
    QList<Comment> result;
    QSet<qint64> seen;
    int skip = 0;
    bool end = false;
    std::optional<int> targetAt;
    while (!end) {
        auto chunk = co_await requestChunk(skip, cancelled);
        if (cancelled() || !chunk)
            co_return;
        for (const Comment& c : *chunk) {
            // A comment posted during the walk shifts the offsets, so a page can repeat the last
            // items of the one before.
            if (seen.contains(c.id))
                continue;
            seen.insert(c.id);
            result.append(c);
        }
        if (chunk->size() < kPageSize)
            end = true;
        if (!targetAt) {
            const bool inChunk = std::any_of(chunk->begin(), chunk->end(), [target](const Comment& c) { return c.id == target; });
            if (inChunk)
                for (int i = 0; i < result.size(); ++i)
                    if (result[i].id == target) {
                        // The index refers to the collected list, not to the page, since the tail
                        // is counted from it below.
                        targetAt = i;
                        break;
                    }
        }
        if (!targetAt) {
            // In date order ids fall down the list: past a smaller id the target cannot come.
            if (chunk->isEmpty() || chunk->last().id < target)
                break;
        } else if (result.size() - 1 - *targetAt >= kTargetTail) {
            // Loading goes on until enough comments follow the target: at index 70 of 100
            // collected, 100 - 1 - 70 = 29 follow it, which is compared with kTargetTail.
            break;
        }
        skip += int(chunk->size());
    }
    if (!self || isDisposed_ || !targetAt)
        co_return;
    preserveUiFlags(result);
    comments_ = std::move(result);
    loadedCount_ = int(comments_.size());
    // Only a short page proves the end; after stopping early, scrolling goes on from loadedCount_.
    hasMore_ = !end;
    newListKey();
}

// Asks for one page up to kChunkTries times, with a wait between tries. Only a missing answer is
// tried again; an exception goes straight to the caller.
QCoro::Task<std::optional<QList<Comment>>> CommentsProvider::requestChunk(int skip, Cancelled cancelled)
{
    for (int attempt = 0; attempt < kChunkTries; ++attempt) {
        auto answer = co_await service_.getComments(animeId_, order_, kPageSize, skip);
        // `cancelled` also covers a destroyed provider, so it has to be asked before any member is
        // used again.
        if (cancelled())
            co_return std::nullopt;
        if (answer)
            co_return answer;
        if (attempt + 1 >= kChunkTries)
            break;
        const bool waited = co_await sleepWhileAlive(attempt == 0 ? kFirstRetryMs : kSecondRetryMs, this);
        if (!waited || cancelled())
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

SmoothAutoScrollController* CommentsProvider::revealController() const
{
    // A scroll view that is not shown keeps its position attached: the comments tab stays built
    // but hidden on wide windows, where the inline list is the thread's view. On small windows the
    // tab is the view even while the page still slides over to it.
    const auto inUse = [](const SmoothAutoScrollController* c, bool tab) {
        ScrollPosition* p = c ? c->position() : nullptr;
        if (!p)
            return false;
        const QWidget* view = p->viewportWidget();
        return !view || view->isVisible() || (tab && SizeExtensions::isSm(view->window()->width()));
    };
    // The tab is asked first, so it wins when both views count as in use.
    if (inUse(tabScrollController_, true))
        return tabScrollController_;
    if (inUse(pageScrollController_, false))
        return pageScrollController_;
    return nullptr;
}

// Expands the comment's replies, records which reply to highlight and starts the scroll. A reply
// that is not found falls back to its comment, and an unknown comment does nothing.
void CommentsProvider::jumpToCommentsId(qint64 id, std::optional<qint64> parentId)
{
    Comment* c = commentById(parentId.value_or(id));
    if (!c)
        return;
    const Reply* reply = parentId ? c->replyById(id) : nullptr;
    const std::optional<qint64> replyId = reply ? std::optional<qint64>(reply->id) : std::nullopt;
    bool expandedNow = false;
    if (!c->replies.isEmpty() && !c->repliesExpanded) {
        c->repliesExpanded = true;
        expandedNow = true;
    }
    // Copied before notify, because a listener may change the list and leave `c` dangling; the
    // index is looked up by this id afterwards.
    const qint64 commentId = c->id;
    // Also serves as a token: revealAnchoredReply stops once this names another reply, so a later
    // jump ends an earlier one.
    highlightedReplyId_ = replyId;
    instantExpandCommentId_ = replyId && expandedNow ? std::optional<qint64>(commentId) : std::nullopt;
    notify();
    const int index = indexOfComment(commentId);
    if (index < 0)
        return;
    SmoothAutoScrollController* controller = revealController();
    if (!controller)
        return;
    const int count = int(comments_.size());
    runReveal(controller, index, count, replyId, expandedNow);
}

void CommentsProvider::runReveal(SmoothAutoScrollController* controller, int index, int count,
                                 std::optional<qint64> replyId, bool expandedNow)
{
    if (isDisposed_)
        return;
    isRevealing_ = true;
    // Numbers the reveals, so the end of an earlier one cannot lift the paging stop of a later
    // one.
    const int r = ++revealGeneration_;
    spawn(runRevealLimited(r, revealTask(controller, index, count, replyId, expandedNow)));
}

QCoro::Task<void> CommentsProvider::runRevealLimited(int generation, QCoro::Task<void> task)
{
    QPointer<CommentsProvider> self = this;
    // A reveal that fails or takes too long must still release paging, so errors end here and the
    // code below runs in either case.
    try {
        // The limit ends the wait, not the task: a stuck scroll cannot hold paging for longer.
        co_await withTimeout(std::move(task), kRevealLimitMs);
    } catch (...) {
    }
    if (!self)
        co_return;
    // If reveal 3 ends while 4 is running, nothing happens here; the end of 4 lowers the flag and
    // emits the signal.
    if (revealGeneration_ == generation) {
        isRevealing_ = false;
        emit revealFinished();
        recheckPaging();
    }
}

void CommentsProvider::recheckPaging()
{
    // A reveal often ends with the list standing still within reach of its end, or right at it,
    // where a wheel towards the end has nothing to move and no scroll would ever ask again.
    const auto listeners = scrollListeners_;
    // The loop walks a copy, so controllers may be added or removed meanwhile. Destroyed ones read
    // as null, and the first page started raises isLoadingMore_, which stops the rest.
    for (const auto& [controller, connection] : listeners)
        if (controller)
            onScroll(controller);
}

// Scrolls to the comment's index and then, for a reply, on to the reply itself, whose place is
// known only once its widget exists.
QCoro::Task<void> CommentsProvider::revealTask(QPointer<SmoothAutoScrollController> controller, int index, int count,
                                               std::optional<qint64> replyId, bool expandedNow)
{
    QPointer<CommentsProvider> self = this;
    try {
        if (controller) {
            const qint64 duration = replyId ? kReplyIndexRevealMs : kCommentRevealMs;
            const AutoScrollPosition where = replyId ? AutoScrollPosition::begin : AutoScrollPosition::end;
            // Only a comment whose replies have just opened waits for the expansion. A reply
            // target starts at once, with instantExpandCommentId_ set by the caller.
            const qint64 delay = expandedNow && !replyId ? kExpandWaitMs : 0;
            // The paging rule stays off this controller for as long as its scroll to the index
            // runs, even past the reveal's time limit.
            const ScrollController* key = controller.data();
            // Counted, not just flagged, because a timed-out scroll may overlap the next one: 1,
            // 2, then back to 1 when the first ends, and paging stays off until 0. The key is only
            // compared, so it may outlive the controller.
            ++autoScrolling_[key];
            const auto done = [self, key] {
                if (self && --self->autoScrolling_[key] <= 0) {
                    // onScroll asks only whether an entry exists, so one left at 0 would keep
                    // paging off for this controller.
                    self->autoScrolling_.remove(key);
                    self->recheckPaging();
                }
            };
            try {
                co_await AutoScrollReveal::revealIndex(controller, index, duration, count, where, delay);
            } catch (...) {
                done();
                throw;
            }
            done();
        }
        if (self && replyId)
            co_await revealAnchoredReply(*replyId);
    } catch (...) {
        if (self)
            instantExpandCommentId_.reset();
        throw;
    }
    if (self)
        instantExpandCommentId_.reset();
}

// Waits up to kAnchorPasses frames for the reply's widget to appear, moves near it if it is far
// away, and animates the last stretch.
QCoro::Task<void> CommentsProvider::revealAnchoredReply(qint64 replyId)
{
    QPointer<CommentsProvider> self = this;
    for (int pass = 0; pass < kAnchorPasses; ++pass) {
        co_await scroll_frames::endOfFrame();
        if (!self || isDisposed_ || highlightedReplyId_ != replyId)
            co_return;
        settleLayouts();
        QWidget* element = replyAnchor_;
        if (!element)
            continue;
        if (approachAnchor(element)) {
            co_await scroll_frames::endOfFrame();
            if (!self || isDisposed_ || highlightedReplyId_ != replyId || !replyAnchor_)
                co_return;
            settleLayouts();
            // The jump and the new layout may have replaced the widget, so the anchor is read
            // again before it is measured.
            element = replyAnchor_;
        }
        SmoothAutoScrollController* controller = revealController();
        ScrollPosition* p = controller ? controller->position() : nullptr;
        const auto leading = controller ? controller->leadingOffsetOf(element) : std::nullopt;
        if (!p || !leading)
            co_return;
        // Places the reply's top a share of the viewport below the upper edge, within the scroll
        // limits. If the share were 0.25, an offset of 2000 in a viewport of 800 would give 2000 -
        // 200 = 1800.
        const double target = std::clamp(*leading - kAnchorAlignment * p->viewportDimension(), p->minScrollExtent(),
                                          p->maxScrollExtent());
        QPointer<ScrollPosition> position = p;
        const quint64 id = p->animateTo(target, kAnchorRevealMs, &KitCurves::easeOutCubic);
        co_await scroll_frames::animationEnd(position, id);
        co_return;
    }
}

// The null receiver means all objects, and the event type limits this to layout requests; other
// posted events stay queued.
void CommentsProvider::settleLayouts()
{
    // A frame here ends with its layouts done, as the offsets below need: the replies section that
    // has just opened (and the cards and scroll extents around it) take their sizes now rather
    // than when the posted layout requests come round. Each pass may post the next level's.
    for (int level = 0; level < kLayoutPasses; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Jumps close to the anchor when it is further away than kApproachViewports viewports, so that the
// animation covers a short way only. True means that the view has moved and its layout must be
// settled and measured again.
bool CommentsProvider::approachAnchor(QWidget* element)
{
    SmoothAutoScrollController* controller = revealController();
    ScrollPosition* p = controller ? controller->position() : nullptr;
    if (!p || !p->hasPixels() || !p->hasViewportDimension() || !p->hasContentDimensions())
        return false;
    const auto leading = controller->leadingOffsetOf(element);
    if (!leading)
        return false;
    const double viewport = p->viewportDimension();
    const double target =
        std::clamp(*leading - kAnchorAlignment * viewport, p->minScrollExtent(), p->maxScrollExtent());
    const double reach = kApproachViewports * viewport;
    if (std::abs(target - p->pixels()) <= reach)
        return false;
    // The jump stops short on the side it comes from: for a target of 10000 and a reach of 1600 it
    // lands on 8400 from above and on 11600 from below.
    const double jump = target > p->pixels() ? target - reach : target + reach;
    p->jumpTo(std::clamp(jump, p->minScrollExtent(), p->maxScrollExtent()));
    return true;
}

// ---- push messages ------------------------------------------------------------------------------

void CommentsProvider::initFirebaseCommentListener()
{
    // Cutting the old connection first lets this be called repeatedly without showing a message
    // twice.
    disconnect(pushSubscription_);
    if (isDisposed_)
        return;
    pushSubscription_ = connect(&NotificationService::pushMessaging(), &PushMessaging::messageReceived, this,
                                &CommentsProvider::onPushMessage);
}

void CommentsProvider::onPushMessage(const PushMessage& message)
{
    if (isDisposed_)
        return;
    const auto route = CommentsHooks::instance().currentRouteName();
    if (route && route->startsWith(kFullScreenPlayerRoute) && !SharedPrefs::instance().notificationsInFullscreenPlayer())
        return;
    if (message.data.value(QStringLiteral("animeId")) != QString::number(animeId_))
        return;
    // The sender's id must be present but need not be readable: an unreadable one cannot be the
    // user's own and passes.
    if (!message.data.contains(QStringLiteral("userId")))
        return;
    const auto sender = parseId(message.data.value(QStringLiteral("userId")));
    // The check of user() matters because signedInUserId gives 0 when signed out, which a sender
    // id of "0" would equal.
    if (sender && SharedPrefs::instance().user() && *sender == signedInUserId())
        return;
    const auto parentId = message.data.contains(QStringLiteral("parentId"))
                              ? parseId(message.data.value(QStringLiteral("parentId")))
                              : std::nullopt;
    const auto commentId = message.data.contains(QStringLiteral("commentId"))
                               ? parseId(message.data.value(QStringLiteral("commentId")))
                               : std::nullopt;
    // Both ids must be numbers. A parentId of "0" passes, and openComment then takes the comment
    // as a top-level one.
    if (!parentId || !commentId)
        return;
    QPointer<CommentsProvider> self = this;
    const qint64 c = *commentId;
    const qint64 p = *parentId;
    // The action may run long after this call, so it holds a QPointer and copies of the ids
    // instead of the message.
    CommentsHooks::instance().showAppNotification(message, [self, c, p] {
        if (self)
            self->onRefreshAction(c, p);
    });
}

void CommentsProvider::onRefreshAction(qint64 commentId, qint64 parentId)
{
    if (isDisposed_)
        return;
    VideoPlayerProvider* engine = player_ ? player_->engineState() : nullptr;
    const bool fullscreen = engine && engine->isFullscreen();
    // The page stays as it is while the player is full screen; otherwise the comments tab is
    // brought forward, if there are tabs and another one is shown. The comment is opened in both
    // cases.
    if (!fullscreen && tabController_ && tabController_->length() > 0 && tabController_->index() != kCommentsTabIndex)
        tabController_->animateTo(kCommentsTabIndex, kTabAnimationMs);
    spawn(openComment(commentId, parentId));
}

// ---- scope --------------------------------------------------------------------------------------

CommentsProviderScope::CommentsProviderScope(QObject* host) : QObject(host)
{
    // The lookups below search by this same name, so the two must stay equal.
    setObjectName(QLatin1String(kScopeName));
}

// A host keeps one scope: a second call finds the first and only replaces its holder.
CommentsProviderScope* CommentsProviderScope::attach(QObject* host, CommentsProvider* holder)
{
    auto* scope = object_scope::findOrCreate<CommentsProviderScope>(
        host, kScopeName, [host] { return new CommentsProviderScope(host); });
    scope->holder_ = holder;
    return scope;
}

CommentsProvider* CommentsProviderScope::maybeOf(const QObject* element)
{
    return object_scope::nearestHolder<CommentsProviderScope>(element, kScopeName);
}

CommentsProvider* CommentsProviderScope::of(const QObject* element)
{
    return object_scope::requiredHolder<CommentsProviderScope>(
        element, kScopeName, "CommentsProviderScope::of", "no CommentsProviderScope above this element");
}
