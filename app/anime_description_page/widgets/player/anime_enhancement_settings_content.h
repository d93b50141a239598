#pragma once
// The enhancement view inside the player's settings panel: the engine's status line, the on/off
// switch, the last error, and the engine's presets to choose from. Also the two helpers the
// settings panel uses (the confirmation before enabling and the opening of this view).
#include <QList>
#include <QString>

#include "anime_description_page/providers/player/engine/anime_enhancement.h"

class PlayerInterfaceProvider;

class AnimeEnhancementSettingsContent {
public:
    // The status line of a status record; unknown statuses read "Выключено". ". Может потребоваться
    // перезапуск плеера." follows when the record says a restart may be needed (not for
    // "unsupported").
    static QString statusText(const AnimeEnhancementDebugInfo& info);
    // The preset shown as chosen: "anime-maximum" when the record names it exactly, else the
    // balanced one; the first preset when the wanted one is not offered; the built-in balanced
    // preset when none is offered.
    static AnimeEnhancementPreset selectedPreset(const QString& presetId, const QList<AnimeEnhancementPreset>& presets);
};

class AnimeEnhancementButton {
public:
    // True when enabling may go ahead. This desktop build asks nothing and stores nothing.
    static bool confirmEnableIfNeeded();
    // Opens the enhancement view (nothing opens when the engine cannot enhance).
    static void showSettings(PlayerInterfaceProvider* ui);
};
