#pragma once
// The one mapping from relation kind to colour, shared by the graph painter and the legend: fixed
// colours for seven kinds, the theme's accent for `sequel` and its muted text colour for `other`.
#include <QColor>

#include "anime_description_page/franchise/models/franchise_relation_type.h"

struct MyTheme;

QColor franchiseRelationColor(FranchiseRelationType type, const MyTheme& theme);
