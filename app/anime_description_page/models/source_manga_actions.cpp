#include "anime_description_page/models/source_manga.h"

#include "anime_description_page/services/title_page_services.h"

// What the user does with the source manga (copy its link, open it); kept apart from the record
// and its reader, which need no services.
void SourceManga::copyToClipboard() const
{
    const QUrl link = url();
    if (link.isEmpty())
        return;
    auto& services = TitlePageServices::instance();
    services.copyToClipboard(link.toString());
    services.showSnackBar(TitlePageServices::SnackBar::copiedToClipboard);
}

void SourceManga::openManga() const
{
    const QUrl link = url();
    if (!link.isEmpty())
        TitlePageServices::instance().openExternal(link.toString());
}
