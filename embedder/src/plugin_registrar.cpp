/*
 * Keeps one registrar per plugin id, creating it on first request and returning the same one
 * afterwards; ids are listed in creation order.
 */
#include "embedder/plugin_registrar.h"

namespace embedder {

PluginRegistrar& PluginRegistry::registrarForPlugin(const std::string& pluginId)
{
    for (auto& r : registrars_)
        if (r->pluginId() == pluginId)
            return *r;
    // Held by pointer, so references handed out earlier survive growth.
    registrars_.push_back(std::make_unique<PluginRegistrar>(pluginId, messenger_));
    return *registrars_.back();
}

std::vector<std::string> PluginRegistry::registeredPlugins() const
{
    std::vector<std::string> ids;
    ids.reserve(registrars_.size());
    for (const auto& r : registrars_)
        ids.push_back(r->pluginId());
    return ids;
}

} // namespace embedder
