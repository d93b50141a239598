#pragma once
// The four window channels between the runner and the application: names, argument readers and
// handlers, and the runner's events. Platform-neutral: the handlers act on a WindowChannelTarget
// (the main window) and every call gets exactly one reply.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "embedder/binary_messenger.h"
#include "embedder/encodable_value.h"
#include "embedder/method_channel.h"

namespace runner {

inline constexpr const char* kFullscreenChannel = "velmora/window_fullscreen";
inline constexpr const char* kMediaControlsChannel = "velmora/desktop_media_controls";
inline constexpr const char* kWindowThemeChannel = "velmora/window_theme";
inline constexpr const char* kMiniPlayerChannel = "velmora/window_mini_player";

inline constexpr const char* kBadArgs = "bad_args";
inline constexpr const char* kMissingArguments = "Missing arguments.";
inline constexpr const char* kMissingEnabledFlag = "Missing enabled flag.";
inline constexpr const char* kMissingHiddenFlag = "Missing hidden flag.";

// Argument readers over an argument map.
// A flag is read only from a boolean value.
std::optional<bool> ReadFlagArgument(const embedder::EncodableMap& args, const std::string& key);
// int32 as is, int64 by its low 32 bits, double truncated toward zero; otherwise `defaultValue`.
int ReadIntArgument(const embedder::EncodableMap& args, const std::string& key, int defaultValue);
// int32 and int64 converted, double as is; otherwise 0.0.
double ReadDoubleArgument(const embedder::EncodableMap& args, const std::string& key);
// A colour: 32- or 64-bit integer only.
std::optional<int64_t> ReadColorArgument(const embedder::EncodableMap& args,
                                         const std::string& key);

struct TitleBarColors {
    int64_t background = 0; // application form, 0xAARRGGBB
    int64_t foreground = 0;
    bool isLight = false;
};
// The three values of "setTitleBarColor", or nothing when one is absent or of the wrong kind.
std::optional<TitleBarColors> ReadTitleBarColors(const embedder::EncodableMap& args);

// What the handlers ask of the main window.
class WindowChannelTarget {
public:
    virtual ~WindowChannelTarget() = default;
    virtual void SetFullscreen(bool enabled) = 0;
    virtual bool IsFullscreen() const = 0;
    virtual void SetCursorHidden(bool hidden) = 0;
    virtual void SetMediaControlsEnabled(bool enabled) = 0;
    // Called for every "setTitleBarColor" whose argument is a map; `colors` is empty when a value
    // is absent or of the wrong kind (nothing changes then).
    virtual void SetTitleBarColors(const std::optional<TitleBarColors>& colors) = 0;
    virtual void SetMiniPlayer(bool enabled, int width, int height) = 0;
    virtual bool IsMiniPlayer() const = 0;
    virtual void BeginDrag(double dx, double dy) = 0;
    virtual void BeginResize(int edgeMask) = 0;
};

// The handlers: exact, case-sensitive method names; one reply per call.
void HandleFullscreenCall(WindowChannelTarget& target, const embedder::MethodCall& call,
                          const embedder::MethodReply& reply);
void HandleMediaControlsCall(WindowChannelTarget& target, const embedder::MethodCall& call,
                             const embedder::MethodReply& reply);
void HandleWindowThemeCall(WindowChannelTarget& target, const embedder::MethodCall& call,
                           const embedder::MethodReply& reply);
void HandleMiniPlayerCall(WindowChannelTarget& target, const embedder::MethodCall& call,
                          const embedder::MethodReply& reply);

// The four channels opened on the runner's end of the messenger, with their handlers installed in
// the fixed order, and the runner's events (sent without waiting for a reply).
class WindowChannels {
public:
    WindowChannels(embedder::BinaryMessenger& messenger, WindowChannelTarget& target);
    // Releases the channels in the order full screen, media controls, window theme, mini player.
    ~WindowChannels();

    void SendToggleFullscreenRequested() const;
    void NotifyFullscreenChanged(bool isFullscreen) const;
    void NotifyMiniPlayerChanged(bool isMiniPlayer) const;
    void SendPlayPause() const;

private:
    std::unique_ptr<embedder::MethodChannel> fullscreen_;
    std::unique_ptr<embedder::MethodChannel> mediaControls_;
    std::unique_ptr<embedder::MethodChannel> windowTheme_;
    std::unique_ptr<embedder::MethodChannel> miniPlayer_;
};

} // namespace runner
