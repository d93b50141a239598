/*
 * Claims one registrar for each plugin identifier, in array order.
 */
#include "plugin_registrant.h"

namespace runner {

void RegisterPlugins(embedder::PluginRegistry& registry)
{
    for (const char* id : kPluginIds)
        registry.registrarForPlugin(id);
}

} // namespace runner
