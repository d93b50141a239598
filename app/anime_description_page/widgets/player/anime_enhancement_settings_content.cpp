/*
 * Turns the engine's status record and a preset id into what the enhancement view shows, and opens
 * that view. The functions are static and keep no state: the first two depend on their arguments
 * alone, and showSettings() acts through the provider it is given.
 */
#include "anime_description_page/widgets/player/anime_enhancement_settings_content.h"

#include "anime_description_page/providers/player_interface_provider.h"

QString AnimeEnhancementSettingsContent::statusText(const AnimeEnhancementDebugInfo& info)
{
    QString text;
    // The comparison is exact and case-sensitive, so "Applied" would fall through to the last
    // branch.
    if (info.status == u"applied")
        text = QStringLiteral("Активировано");
    else if (info.status == u"failed")
        text = QStringLiteral("Не удалось применить");
    else if (info.status == u"waiting for player")
        text = QStringLiteral("Ожидаем инициализацию плеера");
    else if (info.status == u"unsupported")
        text = QStringLiteral("Не поддерживается текущим плеером / устройством");
    else
        text = QStringLiteral("Выключено");
    // The added sentence brings its own leading full stop because none of the texts above ends
    // with one.
    if (info.mayNeedRestart && info.status != u"unsupported")
        text += QStringLiteral(". Может потребоваться перезапуск плеера.");
    return text;
}

AnimeEnhancementPreset AnimeEnhancementSettingsContent::selectedPreset(const QString& presetId,
                                                                       const QList<AnimeEnhancementPreset>& presets)
{
    // Handled first because the final fallback calls first(), which needs a non-empty list.
    if (presets.isEmpty()) {
        return {QString::fromLatin1(AnimeEnhancementPreset::kBalancedId), QStringLiteral("Сбалансированное"),
                QStringLiteral("Оптимальное улучшение под текущее устройство и качество видео.")};
    }
    // The id is narrowed to one of two before the search, so a preset offered under a third id can
    // be returned only as the first in the list, even when presetId names it.
    const QString wanted = presetId == QLatin1String(AnimeEnhancementPreset::kMaximumId)
        ? QString::fromLatin1(AnimeEnhancementPreset::kMaximumId)
        : QString::fromLatin1(AnimeEnhancementPreset::kBalancedId);
    for (const AnimeEnhancementPreset& p : presets)
        if (p.id == wanted)
            return p;
    return presets.first();
}

bool AnimeEnhancementButton::confirmEnableIfNeeded()
{
    return true;
}

void AnimeEnhancementButton::showSettings(PlayerInterfaceProvider* ui)
{
    if (ui)
        ui->toggleAnimeEnhancementSettings(true);
}
