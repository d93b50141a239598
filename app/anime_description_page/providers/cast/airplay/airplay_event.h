#pragma once
// One event of the iOS AirPlay bridge's event channel, read from the event's value: a map whose
// "type" is "routes", "status", "disconnected" or "audioOnly". Anything else (not a map, another
// type) gives nothing. Positions are whole milliseconds, never negative. Nothing here throws.
#include <QVariant>
#include <chrono>
#include <optional>

struct AirPlayEvent {
    enum class Kind { routes, status, disconnected, audioOnly };
    Kind kind = Kind::routes;
    bool available = false;                              // routes: true only for a boolean true
    std::chrono::milliseconds position{0};               // status: "positionMs", whole ms, 0 when absent
    std::optional<std::chrono::milliseconds> duration;   // status: "durationMs" when it is a number

    static std::optional<AirPlayEvent> parse(const QVariant& value);
};
