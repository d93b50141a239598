#pragma once
// The backend's authorisation of the administration console, on top of a FakeBackend: the console
// methods "getCommentsFlat", "ToggleTrash", "Ban" (POST and DELETE) and "GetUsers" answer 403 to a
// bearer token that is not an administrator's, and "Comments" PUT or DELETE answers 403 when the
// caller is neither an administrator nor the comment's author (the comment id is the query "id").
// Administrators get the answer set for the method (200 with an empty body by default).
//
//   testsupport::FakeAdminBackend admin(backend, {"token-1"});
//   admin.setAnswer("GetUsers", FakeAnswer::json(users));
//   admin.setCommentAuthor(40, "token-7");
#include <QHash>
#include <QSet>
#include <QString>

#include "support/fake_backend.h"

namespace testsupport {

class FakeAdminBackend {
public:
    static const QStringList& consoleMethods();

    FakeAdminBackend(FakeBackend& backend, QSet<QString> adminTokens);

    void setAnswer(const QString& method, const FakeAnswer& answer);
    void setCommentAuthor(qint64 commentId, const QString& token);

    // The bearer token of a recorded request ("" for a guest).
    static QString bearerOf(const RecordedRequest& request);

private:
    FakeAnswer answerFor(const QString& method, const RecordedRequest& request) const;
    FakeBackend& backend_;
    QSet<QString> adminTokens_;
    QHash<QString, FakeAnswer> answers_;
    QHash<qint64, QString> commentAuthors_;
};

} // namespace testsupport
