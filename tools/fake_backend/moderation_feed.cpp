/*
 * Answers paged requests over an in-memory list of comment ids, building each record only when its
 * page is asked for and stamping it with the trash mark kept in a separate set.
 */
#include "fake_backend/moderation_feed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace fakeserver {

ModerationFeed::ModerationFeed(QList<qint64> newestFirst, Record record)
    : ids_(std::move(newestFirst)), record_(std::move(record))
{
}

void ModerationFeed::addNewest(qint64 id)
{
    ids_.prepend(id);
}

bool ModerationFeed::remove(qint64 id)
{
    // The mark goes with the comment, so an id added again later starts unmarked.
    trash_.remove(id);
    return ids_.removeOne(id);
}

bool ModerationFeed::toggleTrash(qint64 id)
{
    if (!ids_.contains(id))
        return false;
    if (!trash_.remove(id))
        trash_.insert(id);
    return true;
}

FakeAnswer ModerationFeed::answer(const RecordedRequest& request) const
{
    bool skipOk = false, countOk = false;
    const int skip = request.query(QStringLiteral("skip")).toInt(&skipOk);
    int count = request.query(QStringLiteral("count")).toInt(&countOk);
    if (!countOk)
        count = kDefaultPageSize;
    // A missing skip counts as 0 and a non-numeric one gets status 400, while an unreadable count
    // has already become the default page size.
    if ((!skipOk && !request.query(QStringLiteral("skip")).isEmpty()) || skip < 0 || count < 0)
        return FakeAnswer::withStatus(400);
    count = std::min(count, int(kMaxPageSize));
    QJsonArray page;
    for (qsizetype i = skip; i < ids_.size() && page.size() < count; ++i) {
        QJsonObject o = record_(ids_[i]);
        o.insert(QStringLiteral("isTrash"), trash_.contains(ids_[i]));
        page.append(o);
    }
    return FakeAnswer::json(QJsonDocument(page).toJson(QJsonDocument::Compact));
}

} // namespace fakeserver
