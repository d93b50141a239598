#pragma once
// What the player's settings panel offers: the video sources ("Источник"), the qualities
// ("Качество") with their names, whether the enhancement row ("Улучшение") shows, and the panel's
// size. The panel is drawn from the page's dubs state and video player state; its open and closed
// state lives in the player interface state.
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

#include "anime_description_page/models/episode_quality.h"
#include "components/app_dropdown.h"

class DubsProvider;
class VideoPlayerProvider;

// A source the panel offers.
struct PlayerSourceOption {
    PlayerType playerType = PlayerType::internal;
    QString label;
    bool isWeb = false;
    bool operator==(const PlayerSourceOption&) const = default;
};

struct PlayerSettingsContentState {
    bool showSourceSelector = false;
    bool showQualitySelector = false;
    bool canConfigureAnimeEnhancement = false;
    bool any() const { return showSourceSelector || showQualitySelector || canConfigureAnimeEnhancement; }
};

class PlayerSectionSettings {
public:
    static constexpr double kPanelWidthWide = 190;
    static constexpr double kPanelWidthSmall = 148;
    static constexpr double kEnhancementWidthFactor = 1.5;
    static constexpr double kMaxHeightWide = 420;
    static constexpr double kMaxHeightSmall = 164;
    static constexpr double kMinHeight = 120;

    static double panelWidthFor(bool wide);
    // The panel's maximum height in a window `windowHeight` high.
    static double maxPanelHeight(double windowHeight, bool wide, bool fullscreenWide, double bottomInset);

    // In this order: the internal studio's own option, then both Kodik options when the studio has
    // a Kodik twin or is not internal. A trailer offers only YouTube; a local file or no studio none.
    static QList<PlayerSourceOption> sourceOptions(const DubsProvider& dubs);
    // Always in the order fhd, hd, sd.
    static QList<EpisodeQuality> qualityOptions(const DubsProvider& dubs, const VideoPlayerProvider& player);
    // "1080p"/"720p"/"480p" for the internal player, one step lower for every other type; empty for
    // any other quality.
    static QString qualityName(EpisodeQuality quality, std::optional<PlayerType> playerType);
    // The label of a source entry: "SR" for a studio named "SOVETROMANTICA" in any case.
    static QString sourceLabel(const QString& label);
    static std::optional<PlayerSourceOption> selectedSource(const QList<PlayerSourceOption>& options,
                                                            std::optional<PlayerType> current);
    // The source dropdown: one entry per option (web sources with the globe icon) and the value
    // of the dub's current type (invalid when none matches).
    static QList<CustomDropdown::Item> sourceItems(const DubsProvider& dubs, QVariant* current);
    // A source entry chosen: switches the player type unless the entry is the current type.
    static void chooseSource(DubsProvider* dubs, VideoPlayerProvider* player, const QVariant& value);
    static PlayerSettingsContentState resolvePlayerSettingsContent(const DubsProvider& dubs,
                                                                   const VideoPlayerProvider& player);
};
