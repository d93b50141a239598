#include "anime_description_page/widgets/comments/comments_registration.h"

#include "anime_description_page/providers/comments_provider.h"
#include "anime_description_page/title_page_hosts.h"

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
}
