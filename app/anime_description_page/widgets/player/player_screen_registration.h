#pragma once
// Installs the player's widgets in the title page's registry of hosted widgets (inline section,
// full-page body, mini player, floating player view, full-window web player, dub and trailer rows).
void registerPlayerScreen();
