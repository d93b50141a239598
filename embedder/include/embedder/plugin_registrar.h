#pragma once
// Plugin registration: the runner asks the registry for the registrar of each plugin identifier
// and hands it to the plugin's registration function. The registry records the identifiers in the
// order they were first asked for.
#include <memory>
#include <string>
#include <vector>

#include "embedder/binary_messenger.h"

namespace embedder {

class PluginRegistrar {
public:
    PluginRegistrar(std::string pluginId, BinaryMessenger& messenger)
        : pluginId_(std::move(pluginId)), messenger_(messenger)
    {
    }
    const std::string& pluginId() const { return pluginId_; }
    BinaryMessenger& messenger() const { return messenger_; }

private:
    std::string pluginId_;
    BinaryMessenger& messenger_;
};

class PluginRegistry {
public:
    explicit PluginRegistry(BinaryMessenger& messenger) : messenger_(messenger) {}

    // The registrar of `pluginId`; asking again for the same identifier gives the same registrar.
    PluginRegistrar& registrarForPlugin(const std::string& pluginId);
    // Identifiers in registration order.
    std::vector<std::string> registeredPlugins() const;

private:
    BinaryMessenger& messenger_;
    std::vector<std::unique_ptr<PluginRegistrar>> registrars_;
};

} // namespace embedder
