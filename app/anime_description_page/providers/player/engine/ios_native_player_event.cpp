/*
 * Turns a loosely typed channel value into an event whose fields are already checked and limited,
 * so the controller can apply them directly. parse picks the kind from "type" and fills only the
 * fields of that kind, using number to accept numeric members and fromSeconds to convert times. A
 * bad member either leaves its field empty or at a default, or drops the whole event, depending on
 * the kind.
 */
#include "anime_description_page/providers/player/engine/ios_native_player_event.h"

#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include "utils/variant_number.h"

namespace ios_native_player_event_detail {
constexpr double kMaxMs = 9.0e15; // well inside what a 64-bit millisecond count holds
} // namespace ios_native_player_event_detail

std::optional<double> IosNativePlayerEvent::number(const QVariant& v)
{
    return finiteNumber(v);
}

std::optional<IosNativePlayerEvent::Duration> IosNativePlayerEvent::fromSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    // The limit comes before the cast because converting a double beyond the 64-bit range is
    // undefined. 1.2346 s gives 1235 ms, and -2 s gives 0.
    const double ms = std::clamp(std::round(seconds * 1000.0), 0.0, ios_native_player_event_detail::kMaxMs);
    return Duration(qint64(ms));
}

std::optional<IosNativePlayerEvent> IosNativePlayerEvent::parse(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QString type = map.value(QStringLiteral("type")).toString();
    auto member = [&map](const char* name) { return map.value(QString::fromLatin1(name)); };
    // Empty both for a missing member and for one that is not a finite number; callers that must
    // tell these apart check the map themselves.
    auto seconds = [&](const char* name) -> std::optional<Duration> {
        if (const auto n = number(member(name)))
            return fromSeconds(*n);
        return std::nullopt;
    };
    IosNativePlayerEvent e;
    if (type == QLatin1String("state")) {
        e.kind = Kind::state;
        e.isPlaying = member("isPlaying").typeId() == QMetaType::Bool && member("isPlaying").toBool();
    } else if (type == QLatin1String("timeControl")) {
        e.kind = Kind::timeControl;
        // 2.0 is taken as 2, while 1.5 leaves the status empty. The bound keeps the value within
        // int for the cast.
        if (const auto n = number(member("status")); n && *n == std::trunc(*n) && std::abs(*n) < 1e9)
            e.timeControl = int(*n);
    } else if (type == QLatin1String("position")) {
        e.kind = Kind::position;
        // An unusable position counts as 0 and the event is still delivered, whereas a missing
        // duration stays empty so the receiver can keep its own.
        e.position = seconds("position").value_or(Duration(0));
        e.duration = seconds("duration");
    } else if (type == QLatin1String("duration")) {
        e.kind = Kind::duration;
        e.duration = map.contains(QStringLiteral("duration")) ? seconds("duration") : Duration(0);
        if (!e.duration)
            return std::nullopt; // present but not a finite number: nothing to apply
    } else if (type == QLatin1String("pip")) {
        e.kind = Kind::pip;
        if (member("state").typeId() == QMetaType::QString)
            e.pipState = member("state").toString();
        e.pipActive = member("active").typeId() == QMetaType::Bool && member("active").toBool();
    } else if (type == QLatin1String("size")) {
        e.kind = Kind::size;
        // Without a positive ratio the event is still returned, only with the field empty, and the
        // receiver then changes nothing.
        if (const auto r = number(member("aspectRatio")); r && *r > 0)
            e.aspectRatio = *r;
    } else if (type == QLatin1String("buffered")) {
        e.kind = Kind::buffered;
        // A fraction of 1.2 becomes 1.0; a missing one leaves the field empty.
        if (const auto f = number(member("fraction")))
            e.buffered = std::clamp(*f, 0.0, 1.0);
    } else if (type == QLatin1String("ended")) {
        e.kind = Kind::ended;
    } else if (type == QLatin1String("volume")) {
        e.kind = Kind::volume;
        // Absence means full volume, so it has to be told apart from a value that is present but
        // unreadable.
        if (!map.contains(QStringLiteral("value")))
            e.volume = 1.0;
        else if (const auto v = number(member("value")))
            e.volume = std::clamp(*v, 0.0, 1.0);
        else
            return std::nullopt; // present but not a finite number: nothing to apply
    } else if (type == QLatin1String("error")) {
        e.kind = Kind::error;
        e.code = member("code").toString();
        e.message = member("message").toString();
    } else if (type == QLatin1String("info")) {
        e.kind = Kind::info;
        e.message = member("message").toString();
        e.reason = member("reason").toString();
    } else {
        // A map without "type" also ends here, since its type reads as an empty string.
        return std::nullopt;
    }
    return e;
}
