/*
 * Puts a handler for each console method on a borrowed FakeBackend and decides every request to
 * them from its bearer token. A refused request gets 403; an allowed one gets the answer stored
 * for the method. The handlers capture this object and look up answers and comment authors when a
 * request arrives, so tests may set these after construction, but the object must outlive the
 * requests.
 */
#include "support/fake_admin_backend.h"

namespace testsupport {

const QStringList& FakeAdminBackend::consoleMethods()
{
    static const QStringList methods{QStringLiteral("getCommentsFlat"), QStringLiteral("ToggleTrash"), QStringLiteral("Ban"),
                                     QStringLiteral("GetUsers"), QStringLiteral("Comments")};
    return methods;
}

FakeAdminBackend::FakeAdminBackend(FakeBackend& backend, QSet<QString> adminTokens)
    : backend_(backend), adminTokens_(std::move(adminTokens))
{
    for (const QString& method : consoleMethods())
        backend_.setHandler(method, [this, method](const RecordedRequest& r) { return answerFor(method, r); });
}

void FakeAdminBackend::setAnswer(const QString& method, const FakeAnswer& answer)
{
    answers_.insert(method, answer);
}

void FakeAdminBackend::setCommentAuthor(qint64 commentId, const QString& token)
{
    commentAuthors_.insert(commentId, token);
}

QString FakeAdminBackend::bearerOf(const RecordedRequest& request)
{
    const QByteArray header = request.header("authorization");
    // The match is case-sensitive and 7 is the length of "Bearer ", so another scheme yields the
    // same empty token as a guest.
    return header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)) : QString();
}

FakeAnswer FakeAdminBackend::answerFor(const QString& method, const RecordedRequest& request) const
{
    const QString token = bearerOf(request);
    bool allowed = adminTokens_.contains(token);
    // Other verbs on "Comments" keep the administrator rule from above. An id with no recorded
    // author looks up an empty string, which an empty token would equal; the isEmpty() test stops
    // a guest from passing that way.
    if (method == QLatin1String("Comments")) {
        // Anyone may write comments; only an administrator or the author edits or deletes one.
        if (request.verb == "POST")
            allowed = !token.isEmpty();
        else if (request.verb == "PUT" || request.verb == "DELETE")
            allowed = allowed || (!token.isEmpty() && commentAuthors_.value(request.query(QStringLiteral("id")).toLongLong()) == token);
    }
    if (!allowed)
        return FakeAnswer::withStatus(403, "Forbidden");
    return answers_.value(method, FakeAnswer::withStatus(200));
}

} // namespace testsupport
