/*
 * Picks a colour by a plain switch; the fixed colours ignore the theme, so only the kinds that
 * read from `theme` change when it does.
 */
#include "anime_description_page/franchise/widgets/franchise_relation_colors.h"

#include "utils/my_theme.h"

QColor franchiseRelationColor(FranchiseRelationType type, const MyTheme& theme)
{
    switch (type) {
    case FranchiseRelationType::prequel:
        return QColor(0x7F, 0xB2, 0xFF);
    case FranchiseRelationType::sequel:
        return theme.accentColor;
    case FranchiseRelationType::sameSetting:
        return QColor(0x9B, 0x8C, 0xFF);
    case FranchiseRelationType::alternative:
        return QColor(0xFF, 0x8A, 0x5B);
    case FranchiseRelationType::sideStory:
        return QColor(0x4F, 0xC9, 0xA0);
    case FranchiseRelationType::fullStory:
        return QColor(0x5F, 0xC7, 0xD8);
    case FranchiseRelationType::summary:
        return QColor(0xB6, 0xBC, 0xC2);
    case FranchiseRelationType::parentStory:
        return QColor(0xE1, 0x8B, 0xC8);
    // Falls through to the muted colour after the switch, which also catches a value outside the
    // enum. Without a default label, compilers can warn about a kind added later.
    case FranchiseRelationType::other:
        break;
    }
    return theme.mutedTextColor;
}
