/*
 * Fills the comment slots of the TitlePageHosts singleton with factories, so that the page gets
 * its comment widgets as plain QWidget pointers. The comments factory creates the
 * CommentsProvider; the list, tab and card factories read it back from the page context through
 * holderOf and return null when it is not there. Registration has to run before the page asks for
 * these widgets. The skeleton factory alone ignores the context.
 */
#include "anime_description_page/widgets/comments/comments_registration.h"

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/comments_provider.h"
#include "anime_description_page/title_page_hosts.h"
#include "anime_description_page/widgets/comments/comment_cards.h"
#include "anime_description_page/widgets/comments/comment_forms.h"
#include "anime_description_page/widgets/comments/comments_list.h"

namespace comments_registration_detail {
// Gives null both for a page without a thread and for an object of another type, as qobject_cast
// fails on either; each caller tests for it.
CommentsProvider* holderOf(const TitlePageContext& page)
{
    auto* holder = qobject_cast<CommentsProvider*>(page.comments.data());
    // The page's scroll controller: the first load attaches the paging rule to it.
    if (holder && page.scroll)
        holder->setPageScrollController(page.scroll);
    return holder;
}

// Falls back to 0 while the anime provider or its anime is null, so the tab and the card can be
// built without either.
qint64 commentsCount(const TitlePageContext& page)
{
    return page.anime && page.anime->anime ? page.anime->anime->commentsCount : 0;
}
} // namespace comments_registration_detail

using namespace comments_registration_detail;

void registerCommentsScreens()
{
    TitlePageHosts& hosts = TitlePageHosts::instance();
    hosts.comments = [](qint64 animeId, TitleVideoPlayer* player, QObject* parent) -> TitleComments* {
        auto* holder = new CommentsProvider(animeId, player, parent);
        // The widgets below the page find the thread through the scope.
        if (parent)
            CommentsProviderScope::attach(parent, holder);
        return holder;
    };
    hosts.commentsList = [](const TitlePageContext& page) -> QWidget* {
        CommentsProvider* holder = holderOf(page);
        return holder ? new CommentsList(holder, page.scroll, false) : nullptr;
    };
    hosts.commentsTab = [](const TitlePageContext& page) -> QWidget* {
        CommentsProvider* holder = holderOf(page);
        return holder ? new CommentsTab(holder, page.tabs, commentsCount(page)) : nullptr;
    };
    // An inactive page gets no card even when its thread exists.
    hosts.addCommentCard = [](const TitlePageContext& page, bool active) -> QWidget* {
        CommentsProvider* holder = holderOf(page);
        if (!holder || !active)
            return nullptr;
        return new AddCommentCard(holder, false, commentsCount(page));
    };
    hosts.commentsListPlaceholder = [](const TitlePageContext&) -> QWidget* { return new CommentsListPlaceholder; };
}
