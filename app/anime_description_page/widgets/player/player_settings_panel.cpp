/*
 * Derives the contents and size limits of the player's settings panel from the dubs state and the
 * video player state. The functions are static and keep nothing between calls, so each answer
 * reflects the two providers at that moment. The list of sources is the base for the rest of the
 * source handling: visibility, the dropdown entries and the handling of a choice all rebuild it,
 * and an entry is known only by its position in it. Only choosing a source changes anything, by
 * asking the video player to switch its type.
 */
#include "anime_description_page/widgets/player/player_settings_panel.h"

#include <algorithm>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "components/icons/app_icons.h"
#include "utils/async.h"

double PlayerSectionSettings::panelWidthFor(bool wide)
{
    return wide ? kPanelWidthWide : kPanelWidthSmall;
}

// The floor is applied to the free height before the cap, so a very low window still gets
// kMinHeight even if that is more than it has room for. With fullscreenWide, wide and no inset, a
// 400 high window gives 400 - 96 - 16 = 288, a 600 high one gives 488 capped to 420, and a 200
// high one gives 88 raised to 120.
double PlayerSectionSettings::maxPanelHeight(double windowHeight, bool wide, bool fullscreenWide, double bottomInset)
{
    const double available = std::max(kMinHeight, windowHeight - (fullscreenWide ? 96 : 16) - bottomInset - 16);
    return std::min(wide ? kMaxHeightWide : kMaxHeightSmall, available);
}

QList<PlayerSourceOption> PlayerSectionSettings::sourceOptions(const DubsProvider& dubs)
{
    // The trailer check comes first, so a trailer offers its entry even when no studio is
    // selected.
    if (dubs.trailer)
        return {{PlayerType::internalYoutube, QStringLiteral("YouTube"), false}};
    if (dubs.playerType == PlayerType::localFile || !dubs.currentStudio)
        return {};
    const KodikStudio& studio = *dubs.currentStudio;
    QList<PlayerSourceOption> out;
    if (studio.isInternal)
        out.append({PlayerType::internal, studio.studioName, false});
    // An internal studio with a twin yields three entries at positions 0, 1 and 2. The two Kodik
    // entries share a label and differ only by type and the web flag.
    if (studio.kodikTwin || !studio.isInternal) {
        out.append({PlayerType::internalKodik, QStringLiteral("Kodik"), false});
        out.append({PlayerType::externalKodik, QStringLiteral("Kodik"), true});
    }
    return out;
}

QList<EpisodeQuality> PlayerSectionSettings::qualityOptions(const DubsProvider& dubs, const VideoPlayerProvider& player)
{
    static constexpr EpisodeQuality kOrder[] = {EpisodeQuality::fhd, EpisodeQuality::hd, EpisodeQuality::sd};
    const QList<EpisodeQuality> all{kOrder[0], kOrder[1], kOrder[2]};
    const AnimeEpisodePtr& episode = dubs.currentEpisode;
    if (dubs.playerType == PlayerType::internalKodik) {
        // Until the links are ready the full list is returned, so the selector does not vanish
        // while they load. Once ready, an episode without links, or no episode, gives an empty
        // list.
        if (!player.kodikLinksReady)
            return all;
        QList<EpisodeQuality> out;
        for (EpisodeQuality q : kOrder) {
            const bool present = episode && std::any_of(episode->kodikLinks.begin(), episode->kodikLinks.end(),
                                                        [q](const KodikVideoLink& l) { return l.quality == q; });
            if (present)
                out << q;
        }
        return out;
    }
    const bool animeVost = dubs.currentStudio && dubs.currentStudio->providerType == AnimeDubProviderType::animevost;
    // All three qualities stand in only while the source is resolving or the player is
    // uninitialised, and only as long as no site qualities are known.
    if (animeVost && (player.isResolvingAnimeVostSource || !player.isInitialized())
        && player.animeVostSiteQualities.isEmpty())
        return all;
    QList<EpisodeQuality> out;
    for (EpisodeQuality q : kOrder) {
        bool present = false;
        if (episode) {
            const std::optional<QString>& url = q == EpisodeQuality::fhd ? episode->fhd
                : q == EpisodeQuality::hd                                ? episode->hd
                                                                          : episode->sd;
            // Only the presence of the optional counts here; an address that is present but empty
            // still lists its quality.
            present = url.has_value();
        }
        if (present || (animeVost && player.hasAnimeVostSiteQuality(q)))
            out << q;
    }
    return out;
}

// An absent player type compares unequal to internal, so it gets the lower names: fhd is then
// "720p", not "1080p".
QString PlayerSectionSettings::qualityName(EpisodeQuality quality, std::optional<PlayerType> playerType)
{
    const bool internal = playerType == PlayerType::internal;
    switch (quality) {
    case EpisodeQuality::fhd:
        return internal ? QStringLiteral("1080p") : QStringLiteral("720p");
    case EpisodeQuality::hd:
        return internal ? QStringLiteral("720p") : QStringLiteral("480p");
    case EpisodeQuality::sd:
        return internal ? QStringLiteral("480p") : QStringLiteral("360p");
    default:
        return {};
    }
}

QString PlayerSectionSettings::sourceLabel(const QString& label)
{
    return label.toUpper() == QLatin1String("SOVETROMANTICA") ? QStringLiteral("SR") : label;
}

// With no current type nothing matches and the result is empty.
std::optional<PlayerSourceOption> PlayerSectionSettings::selectedSource(const QList<PlayerSourceOption>& options,
                                                                        std::optional<PlayerType> current)
{
    for (const PlayerSourceOption& o : options)
        if (current == o.playerType)
            return o;
    return std::nullopt;
}

PlayerSettingsContentState PlayerSectionSettings::resolvePlayerSettingsContent(const DubsProvider& dubs,
                                                                               const VideoPlayerProvider& player)
{
    PlayerSettingsContentState s;
    const auto type = dubs.playerType;
    s.showSourceSelector = type != PlayerType::localFile && !sourceOptions(dubs).isEmpty();
    // External Kodik and YouTube must be excluded by type, because qualityOptions has no case for
    // them and would answer from the episode's own addresses.
    s.showQualitySelector = type != PlayerType::localFile && type != PlayerType::externalKodik
        && type != PlayerType::internalYoutube && !qualityOptions(dubs, player).isEmpty();
    s.canConfigureAnimeEnhancement = player.canConfigureAnimeEnhancement();
    return s;
}

QList<CustomDropdown::Item> PlayerSectionSettings::sourceItems(const DubsProvider& dubs, QVariant* current)
{
    const QList<PlayerSourceOption> options = sourceOptions(dubs);
    QList<CustomDropdown::Item> items;
    for (int i = 0; i < options.size(); ++i) {
        items.append({i, sourceLabel(options[i].label),
                      options[i].isWeb ? AppIcons::material(QStringLiteral("globe")) : AppIconData{}});
        // Written only while still invalid, so the caller must pass in an invalid value to get the
        // selection; one that is already valid is left as it was.
        if (current && !current->isValid() && dubs.playerType == options[i].playerType)
            *current = i;
    }
    return items;
}

void PlayerSectionSettings::chooseSource(DubsProvider* dubs, VideoPlayerProvider* player, const QVariant& value)
{
    // An invalid value must stop here, since toInt would turn it into 0 and pick the first source.
    if (!dubs || !player || !value.isValid())
        return;
    // The value is a position assigned by sourceItems, so both functions must take their order
    // from sourceOptions.
    const QList<PlayerSourceOption> options = sourceOptions(*dubs);
    const int i = value.toInt();
    if (i < 0 || i >= options.size() || dubs->playerType == options[i].playerType)
        return;
    spawn(player->setPlayerType(options[i].playerType));
}
