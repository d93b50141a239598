#pragma once
// The card a library tile (a folder or an episode) is made of: a list card of the tile's content and
// trailing control that fills the tile; a tap and a long press go to the tile's own handlers while
// the tile lives.
#include <QMargins>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "components/item_list_card.h"

template <class Tile>
ItemListCard* fillWithTileCard(Tile* tile, void (Tile::*onTap)(), void (Tile::*onLongPress)(), QWidget* content,
                               QWidget* trailing)
{
    QPointer<Tile> self = tile;
    auto* card = new ItemListCard(
        content,
        [self, onTap] {
            if (self)
                (self.data()->*onTap)();
        },
        [self, onLongPress] {
            if (self)
                (self.data()->*onLongPress)();
        },
        trailing, QMargins(), true, tile);
    auto* outer = new QVBoxLayout(tile);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    return card;
}
