#include "anime_description_page/franchise/franchise_registration.h"

#include "anime_description_page/franchise/providers/franchise_provider.h"
#include "anime_description_page/franchise/providers/franchise_provider_riverpod.h"
#include "anime_description_page/franchise/widgets/franchise_graph_button.h"
#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/title_page_hosts.h"

namespace franchise_registration_detail {

// The page's franchise state, made on first use as a child of the page (disposed with it), with
// its scope on the page so the widgets below find it.
FranchiseProvider* franchiseOf(const TitlePageContext& page)
{
    if (!page.page || !page.anime || !page.anime->anime)
        return nullptr;
    auto* holder = page.page->findChild<FranchiseProvider*>(QStringLiteral("franchiseProvider"), Qt::FindDirectChildrenOnly);
    if (!holder) {
        holder = new FranchiseProvider(page.anime->anime->animeId, page.page);
        holder->setObjectName(QStringLiteral("franchiseProvider"));
        FranchiseProviderRiverpod::attach(page.page, holder);
    }
    return holder;
}

} // namespace franchise_registration_detail

void registerFranchiseGraph()
{
    TitlePageHosts::instance().franchiseGraphButton = [](const TitlePageContext& page) -> QWidget* {
        if (!franchise_registration_detail::franchiseOf(page))
            return nullptr;
        return new FranchiseGraphButton(page.player);
    };
}
