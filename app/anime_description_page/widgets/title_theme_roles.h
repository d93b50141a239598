#pragma once
// Theme roles of the title components that MyTheme holds under another name.
#include <QColor>

#include "utils/my_theme.h"

namespace TitleThemeRoles {
// Poster slots and skeleton blocks.
inline QColor skeletonColor(const MyTheme& t) { return t.cardColor; }
// Second skeleton colour (chips of skeleton cards).
inline QColor skeletonColor2(const MyTheme& t) { return t.shimmerBaseColor; }
// Texts and icons of score-chip skeletons.
inline QColor scorePlaceholderColor(const MyTheme& t) { return t.listCardGradientStart; }
// Borders of boxes in the black theme.
inline QColor edgeColor(const MyTheme& t) { return t.shimmerBaseColor; }
// The box behind the player picture (the letterbox bars and the empty player area).
inline QColor playerBackgroundColor(const MyTheme&) { return QColor(0, 0, 0); }
// The black theme's id.
inline constexpr int kBlackThemeId = 2;
inline constexpr int kLightThemeId = 1;
} // namespace TitleThemeRoles
