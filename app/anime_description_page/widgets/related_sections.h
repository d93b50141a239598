#pragma once
// The collapsible "Связанные" (related) and "Похожие" (similar) sections of the title page. Both
// show catalogue cards over the entries' own holders; a tap pauses the page's player (closing
// picture-in-picture) and opens the entry's page. The page's own title is shown disabled.
#include <QPointer>
#include <QWidget>

#include "anime_description_page/providers/anime_provider.h"

class AppExpansionTile;

class RelatedAnimeSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCentreDelayMs = 200;
    static constexpr int kCentreAnimationMs = 400;

    RelatedAnimeSection(QList<AnimeProviderPtr> related, qint64 animeId, QWidget* parent = nullptr);
    AppExpansionTile* tile() const { return tile_; }
    // The index of the page's own title in the list, or -1.
    static int currentIndexInRelated(const QList<AnimeProviderPtr>& related, qint64 animeId);
    // Whether the page's own card was centred in the row since the tile last opened.
    bool isCurrentCardCentred() const { return centred_; }

private:
    void centerCurrentCardIfNeeded();
    AppExpansionTile* tile_ = nullptr;
    QList<AnimeProviderPtr> related_;
    qint64 animeId_ = 0;
    bool centred_ = false;
};

class SimilarAnimeSection : public QWidget {
    Q_OBJECT
public:
    explicit SimilarAnimeSection(std::shared_ptr<AnimeProvider> holder, QWidget* parent = nullptr);
    AppExpansionTile* tile() const { return tile_; }
    // A toggle of the tile: loads the similar titles when none are there and none are loading.
    void onToggled();

private:
    std::weak_ptr<AnimeProvider> holder_;
    AppExpansionTile* tile_ = nullptr;
};

// Opens the page of `entry` after pausing the page's player above `element`.
void openTitleFrom(const QObject* element, AnimeProviderPtr entry);
