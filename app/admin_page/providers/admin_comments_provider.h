#pragma once
// The console's moderation feed: all comments, newest first, 100 a page, with the moderator's
// actions on each (spoiler mark, trash, delete, edit, reply). Made when the comments page is built
// and dropped when it leaves the screen.
//
// `lastAdminCommentId` is "last_admin_comment_id_key" as it was when the holder was made (the
// newest comment of the previous visit); every page that lands writes the newest id held now.
//
// A failed page keeps the feed as it is and clears the loading flag, without a message. Each full
// load starts a new generation: a page that lands after a reload (or after the page has left) is
// dropped, so nothing appears twice. A deletion moves the paging position back by one, so the
// next page starts right after the comments held. An action runs once per comment at a time (a second tap while
// one runs is ignored); a failure leaves the comment unchanged and ready for another try.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>

#include "admin_page/models/flat_comment.h"
#include "admin_page/services/administration_service.h"
#include "admin_page/services/comment_moderation_calls.h"
#include "components/infinite_scroll.h"
#include "utils/async.h"
#include "utils/change_notifier.h"

class SharedPrefs;

class AdminCommentsProvider : public ChangeNotifier, public InfiniteScroll {
    Q_OBJECT
public:
    // Starts loading the first page. Null parts: the run's own (a new AdministrationService, the
    // installed comment calls, the process-wide preference store).
    explicit AdminCommentsProvider(std::unique_ptr<AdministrationService> service = nullptr,
                                   std::unique_ptr<CommentModerationCalls> comments = nullptr, SharedPrefs* prefs = nullptr,
                                   QObject* parent = nullptr);
    ~AdminCommentsProvider() override;

    // The moderators' canned support reply (site name and Telegram handles from the build settings).
    static QString fastReplyText();

    const QList<FlatComment>& comments() const { return comments_; }
    bool isLoading() const { return isLoading_; }
    qint64 lastAdminCommentId() const { return lastAdminCommentId_; }
    int length() const override { return int(comments_.size()); }
    const FlatComment* find(qint64 commentId) const;

    // Empties the feed and loads the first page again (pull-to-refresh).
    QCoro::Task<void> loadComments();
    // The paging rule's next page (from `skip`, which the rule has advanced); ignored while a page
    // of the current generation is loading.
    QCoro::Task<void> loadMore() override;

    QCoro::Task<void> toggleSpoiler(qint64 commentId);
    QCoro::Task<void> toggleTrash(qint64 commentId);
    QCoro::Task<void> deleteComment(qint64 commentId);
    // The comment's new text and mark, kept in its author's name. True when the backend took them.
    QCoro::Task<bool> editComment(qint64 commentId, QString text, bool containsSpoilers);
    // An answer in the moderator's name: to `parentId`, or to the comment itself when it is a
    // top-level one (parent 0). True on 200.
    QCoro::Task<bool> reply(qint64 animeId, QString text, qint64 commentId, qint64 parentId, bool containsSpoilers);

private:
    QCoro::Task<void> fetchComments(int from);
    FlatComment* findMutable(qint64 commentId);
    // Marks the comment busy; false when it is unknown or already busy.
    bool begin(qint64 commentId);
    void finish(qint64 commentId);

    SharedPrefs& prefs_;
    std::unique_ptr<AdministrationService> service_;
    std::unique_ptr<CommentModerationCalls> calls_;
    QList<FlatComment> comments_;
    bool isLoading_ = true;
    bool lastPageFull_ = false;
    qint64 lastAdminCommentId_ = 0;
    quint64 generation_ = 0;
    AliveFlag alive_;
};
