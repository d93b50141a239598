#pragma once
// The backend's moderation feed, "getCommentsFlat": every comment, newest first, served in pages of
// "count" records from "skip". A comment removed from it leaves the feed at once, so the pages after
// it move up by one; the trash mark of a comment in the feed flips with toggleTrash. Records are
// made when a page is asked for, so a feed may list many comments cheaply.
//
//   fakeserver::ModerationFeed feed({3, 2, 1}, [](qint64 id) { return recordOf(id); });
//   server.setHandler("getCommentsFlat", [&feed](const RecordedRequest& r) { return feed.answer(r); });
//   feed.remove(2); // "skip=1" now starts at comment 1
//
// Shared by the demo backend and the console tests.
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <functional>

#include "fake_backend/fake_backend.h"

namespace fakeserver {

class ModerationFeed {
public:
    // The flat record of comment `id` (its "isTrash" is replaced by the feed's mark).
    using Record = std::function<QJsonObject(qint64 id)>;
    static constexpr int kDefaultPageSize = 100;
    static constexpr int kMaxPageSize = 1000;

    ModerationFeed(QList<qint64> newestFirst, Record record);

    // A comment written just now: the newest of the feed.
    void addNewest(qint64 id);
    // False when `id` is not in the feed.
    bool remove(qint64 id);
    bool toggleTrash(qint64 id);
    bool contains(qint64 id) const { return ids_.contains(id); }
    qsizetype size() const { return ids_.size(); }
    // The feed's ids, newest first.
    const QList<qint64>& ids() const { return ids_; }

    // The answer to "getCommentsFlat": a JSON array of the records from "skip" on.
    FakeAnswer answer(const RecordedRequest& request) const;

private:
    QList<qint64> ids_;
    QSet<qint64> trash_;
    Record record_;
};

} // namespace fakeserver
