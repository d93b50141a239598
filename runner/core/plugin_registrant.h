#pragma once
// The plugins the runner registers, in their fixed order, each through the registrar of its
// identifier.
#include <array>

#include "embedder/plugin_registrar.h"

namespace runner {

// Identifiers in registration order: deep-link listener, connectivity monitor, Firebase core,
// in-app web view, secure storage, video engine libraries, video output, permission handler,
// system share, URL launcher.
inline constexpr std::array<const char*, 10> kPluginIds = {
    "velmora.deep_links",    "velmora.connectivity",     "velmora.firebase_core",
    "velmora.web_view",      "velmora.secure_storage",   "velmora.video_engine_libs",
    "velmora.video_output",  "velmora.permissions",      "velmora.share",
    "velmora.url_launcher",
};

// Registers the plugins in order. In this build every plugin's work is done inside the
// application library (Qt services: desktop URL handling, network information, the keychain, the
// web engine, libmpv), so the runner side of each plugin only claims its registrar: no channel
// of its own is opened by the runner.
void RegisterPlugins(embedder::PluginRegistry& registry);

} // namespace runner
