#pragma once
// One event of the iOS native player's per-view event channel ("velmora/native_av_player/events/"
// + view id), read from the event's value: a map dispatched on its member "type". A value that is
// not a map, or a map of another type, gives nothing and is dropped. Times arrive as seconds and
// are kept as whole milliseconds (seconds × 1000, rounded), never negative. Nothing here throws.
#include <QString>
#include <QVariant>
#include <chrono>
#include <optional>

struct IosNativePlayerEvent {
    enum class Kind { state, timeControl, position, duration, pip, size, buffered, ended, volume, error, info };
    using Duration = std::chrono::milliseconds;

    Kind kind = Kind::state;
    bool isPlaying = false;              // state: "isPlaying", false when absent
    std::optional<int> timeControl;      // timeControl: "status" when it is a whole number
    Duration position{0};                // position: "position", 0 when absent
    std::optional<Duration> duration;    // position: "duration" when finite; duration: "duration", 0 when absent
    std::optional<QString> pipState;     // pip: "state"
    bool pipActive = false;              // pip: "active", false when absent
    std::optional<double> aspectRatio;   // size: "aspectRatio" when finite and above 0
    std::optional<double> buffered;      // buffered: "fraction" limited to 0..1
    std::optional<double> volume;        // volume: "value" limited to 0..1 (1.0 when absent)
    QString code;                        // error: "code"
    QString message;                     // error, info: "message"
    QString reason;                      // info: "reason"

    static std::optional<IosNativePlayerEvent> parse(const QVariant& value);

    // Seconds on the channel to whole milliseconds (rounded); nothing for a non-finite value.
    // Limited to 0 .. a range a Duration holds.
    static std::optional<Duration> fromSeconds(double seconds);
    // Whole milliseconds divided by 1000.
    static double toSeconds(Duration d) { return double(d.count()) / 1000.0; }
    // The value when it is a number (integer or real) and finite.
    static std::optional<double> number(const QVariant& v);
};
