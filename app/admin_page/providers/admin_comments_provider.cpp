/*
 * Holds the moderation feed and runs the moderator's actions on it. Pages arrive through
 * fetchComments, which both a reload and the paging rule use, and a generation number tells a
 * current page from an outdated one. An action marks its comment busy with begin, awaits the
 * backend, then looks the comment up again by id before changing it, because the list may have
 * changed during the wait. After each wait the alive watcher is checked before members are
 * touched.
 */
#include "admin_page/providers/admin_comments_provider.h"

#include <QRegularExpression>
#include <algorithm>
#include <QUrl>

#include "utils/build_settings.h"
#include "utils/shared_prefs.h"

namespace admin_comments_provider_detail {

// "@name" for a public t.me link; the link itself for an invite link or anything else.
QString telegramHandle(const QString& url)
{
    const QString segment = QUrl(url).path().section(QLatin1Char('/'), -1);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{3,}$"));
    if (plain.match(segment).hasMatch())
        return QLatin1Char('@') + segment;
    return url;
}

} // namespace admin_comments_provider_detail

QString AdminCommentsProvider::fastReplyText()
{
    const BuildSettings& s = BuildSettings::instance();
    using admin_comments_provider_detail::telegramHandle;
    return QStringLiteral("Привет!👋 В Гугл Плей версии приложения нет ОНЛАЙН ПРОСМОТРА❗ Удали текущую версию и установи "
                          "Вельмора с одного из наших источников:\n")
        + QStringLiteral("Сайт: ") + s.supportReplySiteName + QStringLiteral("\n\n") + QStringLiteral("Телеграмм: ")
        + telegramHandle(s.telegramChannelUrl) + QLatin1Char('\n')
        + QStringLiteral("На все прочие вопросы отвечаем в телеграм чате - ") + telegramHandle(s.telegramChatUrl);
}

AdminCommentsProvider::AdminCommentsProvider(std::unique_ptr<AdministrationService> service,
                                             std::unique_ptr<CommentModerationCalls> comments, SharedPrefs* prefs,
                                             QObject* parent)
    : ChangeNotifier(parent)
    , prefs_(prefs ? *prefs : SharedPrefs::instance())
    , service_(service ? std::move(service) : std::make_unique<AdministrationService>())
    , calls_(comments ? std::move(comments) : CommentModerationCalls::make())
{
    // Must be read before loadComments starts, since a page that lands overwrites the stored id
    // and the previous visit's mark would be lost.
    lastAdminCommentId_ = prefs_.lastAdminCommentId();
    setScroll();
    spawn(loadComments());
}

AdminCommentsProvider::~AdminCommentsProvider() = default;

const FlatComment* AdminCommentsProvider::find(qint64 commentId) const
{
    for (const FlatComment& c : comments_)
        if (c.id == commentId)
            return &c;
    return nullptr;
}

FlatComment* AdminCommentsProvider::findMutable(qint64 commentId)
{
    for (FlatComment& c : comments_)
        if (c.id == commentId)
            return &c;
    return nullptr;
}

QCoro::Task<void> AdminCommentsProvider::loadComments()
{
    // Raised before the list is emptied, so a page still on its way no longer matches and cannot
    // add its comments to the new feed. For that reason a reload need not wait for isLoading_.
    ++generation_;
    skip = 0;
    comments_.clear();
    co_await fetchComments(0);
}

QCoro::Task<void> AdminCommentsProvider::loadMore()
{
    if (isLoading_)
        co_return;
    co_await fetchComments(skip);
}

QCoro::Task<void> AdminCommentsProvider::fetchComments(int from)
{
    const AliveWatcher alive = alive_.watch();
    const quint64 generation = generation_;
    isLoading_ = true;
    notifyListeners();
    auto page = co_await service_->getCommentsFlat(from);
    // isLoading_ is left set on purpose when the generation differs: the newer load owns the flag
    // and clears it itself.
    if (!alive || generation != generation_)
        co_return; // a reload replaced this feed meanwhile
    // A failed page counts as not full, so skip stays as it is. With 100 a page, a full first page
    // puts skip at 0 and the paging rule then asks from 100. If that page brings 30, skip stays at
    // 100 with 130 held; 100 is not 130 − 100, so paging ends.
    lastPageFull_ = page && page->size() >= take;
    if (page)
        comments_ += *page;
    // Deletions meanwhile shortened the feed: the next page starts after what is held.
    if (lastPageFull_)
        skip = int(comments_.size()) - take;
    isLoading_ = false;
    notifyListeners();
    // The feed is newest first, so the first entry has the newest id, also after later pages. An
    // empty feed leaves the stored id alone.
    if (!comments_.isEmpty())
        spawn(prefs_.setLastAdminCommentId(comments_.first().id));
}

bool AdminCommentsProvider::begin(qint64 commentId)
{
    FlatComment* c = findMutable(commentId);
    if (!c || c->isBusy)
        return false;
    c->isBusy = true;
    notifyListeners();
    return true;
}

void AdminCommentsProvider::finish(qint64 commentId)
{
    // The comment may have left the feed during the request; listeners are told either way.
    if (FlatComment* c = findMutable(commentId))
        c->isBusy = false;
    notifyListeners();
}

QCoro::Task<void> AdminCommentsProvider::toggleSpoiler(qint64 commentId)
{
    if (!begin(commentId))
        co_return;
    const AliveWatcher alive = alive_.watch();
    // A copy, because a reload or a new page can move or remove the entry while the request runs.
    // The lookup cannot give null here, as begin has just found the comment.
    const FlatComment c = *find(commentId);
    // The mark has no request of its own: it goes out as an edit with the text unchanged.
    const bool done = calls_ ? co_await calls_->editComment(c.id, c.animeId, c.text, !c.containsSpoilers, c.parentId, c.userId)
                             : false;
    if (!alive)
        co_return;
    if (FlatComment* now = findMutable(commentId); now && done)
        now->containsSpoilers = !c.containsSpoilers;
    finish(commentId);
}

QCoro::Task<void> AdminCommentsProvider::toggleTrash(qint64 commentId)
{
    if (!begin(commentId))
        co_return;
    const AliveWatcher alive = alive_.watch();
    // The request carries just the id, so the new mark is worked out from the value held before
    // it.
    const bool wasTrash = find(commentId)->isTrash;
    const bool done = co_await service_->putCommentTrash(commentId);
    if (!alive)
        co_return;
    if (FlatComment* now = findMutable(commentId); now && done)
        now->isTrash = !wasTrash;
    finish(commentId);
}

QCoro::Task<void> AdminCommentsProvider::deleteComment(qint64 commentId)
{
    if (!begin(commentId))
        co_return;
    const AliveWatcher alive = alive_.watch();
    const bool done = calls_ ? co_await calls_->deleteComment(commentId) : false;
    if (!alive)
        co_return;
    if (done) {
        for (qsizetype i = 0; i < comments_.size(); ++i)
            if (comments_[i].id == commentId) {
                // The entry goes together with its busy mark, so this path does not need finish; a
                // failed deletion does, to free the comment for another try.
                comments_.removeAt(i);
                break;
            }
        // Paging goes on after what is held now (the backend's feed lost the comment too): the
        // paging rule asks for the next page while skip == held − take, below 0 for a first page
        // that lost a comment.
        if (!isLoading_ && lastPageFull_)
            skip = int(comments_.size()) - take;
        notifyListeners();
        co_return;
    }
    finish(commentId);
}

QCoro::Task<bool> AdminCommentsProvider::editComment(qint64 commentId, QString text, bool containsSpoilers)
{
    if (!begin(commentId))
        co_return false;
    const AliveWatcher alive = alive_.watch();
    const FlatComment c = *find(commentId);
    // The text is passed without being moved from, because it is written into the entry once the
    // backend agrees.
    const bool done = calls_ ? co_await calls_->editComment(c.id, c.animeId, text, containsSpoilers, c.parentId, c.userId)
                             : false;
    // The caller still learns the outcome when the provider is gone; just the local update is
    // dropped.
    if (!alive)
        co_return done;
    if (FlatComment* now = findMutable(commentId); now && done) {
        now->text = text;
        now->containsSpoilers = containsSpoilers;
    }
    finish(commentId);
    co_return done;
}

QCoro::Task<bool> AdminCommentsProvider::reply(qint64 animeId, QString text, qint64 commentId, qint64 parentId,
                                               bool containsSpoilers)
{
    if (!begin(commentId))
        co_return false;
    const AliveWatcher alive = alive_.watch();
    // Answers hang under the top-level comment: replying to comment 7 with parent 0 targets 7,
    // replying to comment 9 with parent 7 also targets 7.
    const qint64 target = parentId == 0 ? commentId : parentId;
    const bool done = calls_ ? co_await calls_->addReply(target, animeId, text, containsSpoilers) : false;
    if (!alive)
        co_return done;
    // The new answer is not added to the feed here; it can show up after a reload.
    finish(commentId);
    co_return done;
}
