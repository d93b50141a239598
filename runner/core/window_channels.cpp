/*
 * Translates method calls from the application into calls on a WindowChannelTarget, and window
 * events into messages back. A call reaches the handler of its channel, which picks the method by
 * name, reads the arguments from the map, acts on the target and then replies. The Read functions
 * never reply; they return a default or an empty optional for a missing or unsuitable value.
 * requireMap and requireFlag do reply on failure, so a handler that gets nothing from them must
 * return at once. WindowChannels ties each handler to its channel and holds only a plain pointer
 * to the target.
 */
#include "window_channels.h"

#include "window_geometry.h"

namespace runner {

using embedder::EncodableMap;
using embedder::EncodableValue;
using embedder::MethodCall;
using embedder::MethodReply;

std::optional<bool> ReadFlagArgument(const EncodableMap& args, const std::string& key)
{
    const EncodableValue* v = args.find(key);
    if (!v)
        return std::nullopt;
    // Numbers do not count as flags: an integer 1 gives nothing, just like an absent key.
    if (const auto* b = v->get<bool>())
        return *b;
    return std::nullopt;
}

int ReadIntArgument(const EncodableMap& args, const std::string& key, int defaultValue)
{
    const EncodableValue* v = args.find(key);
    if (!v)
        return defaultValue;
    if (const auto* i = v->get<int32_t>())
        return *i;
    // Keeps the low 32 bits and reads them as signed, without clamping: 4294967297 becomes 1 and
    // 4294967295 becomes -1.
    if (const auto* l = v->get<int64_t>())
        return int32_t(uint32_t(uint64_t(*l) & 0xFFFFFFFFu));
    if (const auto* d = v->get<double>())
        return truncateToInt(*d);
    return defaultValue;
}

double ReadDoubleArgument(const EncodableMap& args, const std::string& key)
{
    const EncodableValue* v = args.find(key);
    if (!v)
        return 0.0;
    if (const auto* i = v->get<int32_t>())
        return double(*i);
    if (const auto* l = v->get<int64_t>())
        return double(*l);
    if (const auto* d = v->get<double>())
        return *d;
    // Absent and non-numeric values both read as zero, so a caller cannot tell them from a real 0.
    // For "edge" that is harmless, as MainWindowCore ignores an edge mask of 0.
    return 0.0;
}

std::optional<int64_t> ReadColorArgument(const EncodableMap& args, const std::string& key)
{
    const EncodableValue* v = args.find(key);
    if (!v)
        return std::nullopt;
    // Both widths are needed: opaque black, 0xFF000000, is 4278190080 and exceeds int32. A
    // negative int32 is sign-extended, which leaves its low 32 bits, the colour itself, unchanged.
    if (const auto* i = v->get<int32_t>())
        return int64_t(*i);
    if (const auto* l = v->get<int64_t>())
        return *l;
    return std::nullopt;
}

std::optional<TitleBarColors> ReadTitleBarColors(const EncodableMap& args)
{
    const auto background = ReadColorArgument(args, "backgroundColor");
    const auto foreground = ReadColorArgument(args, "foregroundColor");
    const auto isLight = ReadFlagArgument(args, "isLight");
    // All three or none, so a title bar is never given a new background with an old text colour.
    if (!background || !foreground || !isLight)
        return std::nullopt;
    return TitleBarColors{*background, *foreground, *isLight};
}

namespace window_channels_detail {

// The argument map of a call that needs one; replies "Missing arguments." otherwise.
const EncodableMap* requireMap(const MethodCall& call, const MethodReply& reply)
{
    const auto* map = call.arguments.get<EncodableMap>();
    // A null result means that the error has already been sent; a second reply by the caller would
    // answer the same call twice.
    if (!map)
        reply.error(kBadArgs, kMissingArguments);
    return map;
}

// The boolean `key` of a call's argument map; replies with the matching error otherwise.
std::optional<bool> requireFlag(const MethodCall& call, const MethodReply& reply, const char* key,
                                const char* missingMessage)
{
    const EncodableMap* args = requireMap(call, reply);
    if (!args)
        return std::nullopt;
    // An absent key and a value that is not boolean end in the same message; only a missing map is
    // reported differently, by requireMap.
    const auto flag = ReadFlagArgument(*args, key);
    if (!flag)
        reply.error(kBadArgs, missingMessage);
    return flag;
}

} // namespace window_channels_detail

using window_channels_detail::requireFlag;
using window_channels_detail::requireMap;

void HandleFullscreenCall(WindowChannelTarget& target, const MethodCall& call,
                          const MethodReply& reply)
{
    if (call.method == "setFullscreen") {
        const auto enabled = requireFlag(call, reply, "enabled", kMissingEnabledFlag);
        if (!enabled)
            return;
        // The target acts before the reply goes out, so with MainWindowCore the
        // "fullscreenChanged" event is sent ahead of the success reply.
        target.SetFullscreen(*enabled);
        return reply.success();
    }
    if (call.method == "isFullscreen")
        return reply.success(EncodableValue(target.IsFullscreen()));
    if (call.method == "setCursorHidden") {
        const auto hidden = requireFlag(call, reply, "hidden", kMissingHiddenFlag);
        if (!hidden)
            return;
        target.SetCursorHidden(*hidden);
        return reply.success();
    }
    reply.notImplemented();
}

void HandleMediaControlsCall(WindowChannelTarget& target, const MethodCall& call,
                             const MethodReply& reply)
{
    if (call.method == "setEnabled") {
        const auto enabled = requireFlag(call, reply, "enabled", kMissingEnabledFlag);
        if (!enabled)
            return;
        target.SetMediaControlsEnabled(*enabled);
        return reply.success();
    }
    // Accepted without any effect, so the application gets success here and not "not implemented".
    if (call.method == "setPlaybackState")
        return reply.success();
    reply.notImplemented();
}

void HandleWindowThemeCall(WindowChannelTarget& target, const MethodCall& call,
                           const MethodReply& reply)
{
    if (call.method == "setTitleBarColor") {
        const EncodableMap* args = requireMap(call, reply);
        if (!args)
            return;
        // An incomplete set of colours is not an error: the target receives an empty optional,
        // which MainWindowCore ignores, and the call still succeeds.
        target.SetTitleBarColors(ReadTitleBarColors(*args));
        return reply.success();
    }
    reply.notImplemented();
}

void HandleMiniPlayerCall(WindowChannelTarget& target, const MethodCall& call,
                          const MethodReply& reply)
{
    if (call.method == "setEnabled") {
        const auto enabled = requireFlag(call, reply, "enabled", kMissingEnabledFlag);
        if (!enabled)
            return;
        // Dereferenced without a check because requireFlag returns a value only when the arguments
        // are a map.
        const EncodableMap& args = *call.arguments.get<EncodableMap>();
        // The size is read when disabling too, but MainWindowCore uses it only on the way in. A
        // call with just "enabled" gets the default width and height.
        target.SetMiniPlayer(*enabled, ReadIntArgument(args, "width", kMiniPlayerDefaultWidth),
                             ReadIntArgument(args, "height", kMiniPlayerDefaultHeight));
        return reply.success();
    }
    if (call.method == "isEnabled")
        return reply.success(EncodableValue(target.IsMiniPlayer()));
    if (call.method == "beginDrag") {
        const EncodableMap* args = requireMap(call, reply);
        if (!args)
            return;
        target.BeginDrag(ReadDoubleArgument(*args, "dx"), ReadDoubleArgument(*args, "dy"));
        return reply.success();
    }
    if (call.method == "beginResize") {
        const EncodableMap* args = requireMap(call, reply);
        if (!args)
            return;
        // Read as a double first so that integers and doubles are both accepted: 5 and 5.9 each
        // give 5. The fraction is cut off, since the target expects a whole mask.
        target.BeginResize(truncateToInt(ReadDoubleArgument(*args, "edge")));
        return reply.success();
    }
    reply.notImplemented();
}

WindowChannels::WindowChannels(embedder::BinaryMessenger& messenger, WindowChannelTarget& target)
{
    // The handlers keep this pointer for as long as the channels live, so the target must outlive
    // them. MainWindowCore meets this by passing itself and owning the channels.
    auto* t = &target;
    fullscreen_ = std::make_unique<embedder::MethodChannel>(messenger, kFullscreenChannel);
    fullscreen_->setMethodCallHandler(
        [t](const MethodCall& call, const MethodReply& reply) { HandleFullscreenCall(*t, call, reply); });
    mediaControls_ = std::make_unique<embedder::MethodChannel>(messenger, kMediaControlsChannel);
    mediaControls_->setMethodCallHandler([t](const MethodCall& call, const MethodReply& reply) {
        HandleMediaControlsCall(*t, call, reply);
    });
    windowTheme_ = std::make_unique<embedder::MethodChannel>(messenger, kWindowThemeChannel);
    windowTheme_->setMethodCallHandler([t](const MethodCall& call, const MethodReply& reply) {
        HandleWindowThemeCall(*t, call, reply);
    });
    miniPlayer_ = std::make_unique<embedder::MethodChannel>(messenger, kMiniPlayerChannel);
    miniPlayer_->setMethodCallHandler([t](const MethodCall& call, const MethodReply& reply) {
        HandleMiniPlayerCall(*t, call, reply);
    });
}

WindowChannels::~WindowChannels()
{
    // Left to themselves, the members would be destroyed in reverse order of declaration, with the
    // mini player first; the explicit resets fix the opposite order.
    fullscreen_.reset();
    mediaControls_.reset();
    windowTheme_.reset();
    miniPlayer_.reset();
}

void WindowChannels::SendToggleFullscreenRequested() const
{
    fullscreen_->invokeMethod("toggleFullscreenRequested", EncodableValue());
}

void WindowChannels::NotifyFullscreenChanged(bool isFullscreen) const
{
    // Carries the new state, so the application need not ask with "isFullscreen" afterwards.
    fullscreen_->invokeMethod("fullscreenChanged",
                              EncodableValue(EncodableMap{{"isFullscreen", isFullscreen}}));
}

void WindowChannels::NotifyMiniPlayerChanged(bool isMiniPlayer) const
{
    miniPlayer_->invokeMethod("miniPlayerChanged",
                              EncodableValue(EncodableMap{{"isMiniPlayer", isMiniPlayer}}));
}

void WindowChannels::SendPlayPause() const
{
    // Sent whether or not media controls are enabled; the caller, OnMediaPlayPause, makes that
    // check.
    mediaControls_->invokeMethod("playPause", EncodableValue());
}

} // namespace runner
