#pragma once
// The platform's native views as the app asks for them (the phone paths host a native player view
// in the widget tree). None exists on this desktop build: a phone platform layer installs its host,
// tests install a scripted one. Without a host a requested view is never created.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class PlatformViewHost {
public:
    // Called once with the platform's id of the new view; never called when creation fails.
    using Created = std::function<void(int viewId)>;

    virtual ~PlatformViewHost() = default;

    // Asks for a native view of `viewType`; `creationParams` are encoded with the standard message
    // codec. The answer may come later, or never.
    virtual void createView(const QString& viewType, const std::vector<uint8_t>& creationParams, Created created) = 0;

    // The installed host, or nullptr (always on this build).
    static PlatformViewHost* instance();
    // Installs `host` (not owned; nullptr removes it).
    static void setInstance(PlatformViewHost* host);
};
