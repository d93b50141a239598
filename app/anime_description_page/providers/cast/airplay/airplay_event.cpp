/*
 * Turns a loosely typed value from the native side into an AirPlayEvent, filling in just the
 * fields that belong to its kind.
 */
#include "anime_description_page/providers/cast/airplay/airplay_event.h"

#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include "utils/variant_number.h"

std::optional<AirPlayEvent> AirPlayEvent::parse(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QString type = map.value(QStringLiteral("type")).toString();
    AirPlayEvent e;
    const auto number = finiteNumber;
    if (type == QLatin1String("routes")) {
        e.kind = Kind::routes;
        const QVariant available = map.value(QStringLiteral("available"));
        // The type check matters because toBool() would also accept the number 1 or the string
        // "true".
        e.available = available.typeId() == QMetaType::Bool && available.toBool();
    } else if (type == QLatin1String("status")) {
        e.kind = Kind::status;
        // A negative or absurd position from the native side is kept within what a Duration holds.
        const double position = number(map.value(QStringLiteral("positionMs"))).value_or(0);
        // Clamping comes before the cast, since converting an out-of-range double to qint64 is
        // undefined. So 1500.7 becomes 1500 and -20 becomes 0.
        e.position = std::chrono::milliseconds(qint64(std::clamp(std::trunc(position), 0.0, 9.0e15)));
        // A missing duration stays empty, which differs from a known duration of 0.
        if (const auto d = number(map.value(QStringLiteral("durationMs"))))
            e.duration = std::chrono::milliseconds(qint64(std::clamp(std::trunc(*d), 0.0, 9.0e15)));
    } else if (type == QLatin1String("disconnected")) {
        e.kind = Kind::disconnected;
    } else if (type == QLatin1String("audioOnly")) {
        e.kind = Kind::audioOnly;
    } else {
        return std::nullopt;
    }
    return e;
}
