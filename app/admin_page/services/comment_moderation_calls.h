#pragma once
// What the moderation feed asks of the comments client: editing a comment in its author's name,
// answering one in the moderator's name and deleting one. The comments client implements it
// (installed by the console's registration); nothing here throws.
#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

class CommentModerationCalls {
public:
    using Factory = std::function<std::unique_ptr<CommentModerationCalls>()>;

    virtual ~CommentModerationCalls() = default;
    // PUT "Comments": the new text and spoiler mark, kept in the author's name. True on 200.
    virtual QCoro::Task<bool> editComment(qint64 id, qint64 animeId, QString text, bool containsSpoilers, qint64 parentId,
                                          qint64 authorId) = 0;
    // POST "Comments": an answer to `parentId` in the moderator's name. True on 200.
    virtual QCoro::Task<bool> addReply(qint64 parentId, qint64 animeId, QString text, bool containsSpoilers) = 0;
    // DELETE "Comments". True on 200.
    virtual QCoro::Task<bool> deleteComment(qint64 id) = 0;

    // The implementation the holders of the run use (set once by the composition root); none:
    // every action fails.
    static void setFactory(Factory factory);
    static std::unique_ptr<CommentModerationCalls> make();
};
