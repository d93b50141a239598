#pragma once
// The loading page of a title: the finished page's arrangement with skeleton blocks. A record that
// already carries a name (opened from a card) shows its real name, scores and facts at once.
#include <QWidget>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/title_page_hosts.h"

class TabController;

class AnimeDescriptionPagePlaceholder : public QWidget {
    Q_OBJECT
public:
    AnimeDescriptionPagePlaceholder(AnimePtr anime, TabController* tabs, const TitlePageContext& page,
                                    QWidget* parent = nullptr);
    bool showsRealInfo() const { return realInfo_; }
    bool hasCommentsSkeleton() const { return commentsSkeleton_; }

private:
    bool realInfo_ = false;
    bool commentsSkeleton_ = false;
};
