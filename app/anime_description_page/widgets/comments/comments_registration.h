#pragma once
// Registers the title page's comment thread with the page: the holder and its list, tab,
// add-comment card and skeleton.
void registerCommentsScreens();
