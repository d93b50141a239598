/*
 * Turns one loosely typed map from the page into a WebPlayerMessage. read picks the kind from the
 * key, then checks the value that kind needs, with times going through pageSeconds and its type
 * test. Bad input is expressed as a kind, not as an exception, so the caller only has to switch on
 * the result.
 */
#include "anime_description_page/providers/player/web_player_message.h"

#include <cmath>
#include <optional>

namespace web_player_message_detail {
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}
} // namespace web_player_message_detail

std::optional<double> WebPlayerMessage::pageSeconds(const QVariant& value)
{
    if (!web_player_message_detail::isNumber(value))
        return std::nullopt;
    const double seconds = value.toDouble();
    // NaN passes both comparisons unnoticed, so isfinite is needed. Both limits are included: 0
    // and 86400 are accepted.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxPageSeconds)
        return std::nullopt;
    return seconds;
}

WebPlayerMessage WebPlayerMessage::read(const QVariantMap& message)
{
    using std::chrono::milliseconds;
    WebPlayerMessage m;
    const QVariant keyValue = message.value(QStringLiteral("key"));
    if (!keyValue.isValid() || keyValue.isNull())
        return m;
    if (keyValue.typeId() != QMetaType::QString) {
        m.kind = Kind::rejected;
        return m;
    }
    m.key = keyValue.toString();
    const QVariant value = message.value(QStringLiteral("value"));
    const bool hasValue = value.isValid() && !value.isNull();
    const QString& key = m.key;
    if (key == QLatin1String("kodik_player_time_update")) {
        const auto seconds = pageSeconds(value);
        m.kind = seconds ? Kind::timeUpdate : Kind::rejected;
        // Positions are cut to whole seconds: 12.9 becomes 12000 ms.
        if (seconds)
            m.time = milliseconds(qint64(std::trunc(*seconds)) * 1000);
    } else if (key == QLatin1String("kodik_player_duration_update")) {
        // Only durations have this exit; a time update without a value fails pageSeconds and is
        // rejected.
        if (!hasValue) {
            m.kind = Kind::durationAbsent;
            return m;
        }
        const auto seconds = pageSeconds(value);
        m.kind = seconds ? Kind::durationUpdate : Kind::rejected;
        // Durations keep milliseconds, rounded: 1440.0406 becomes 1440041 ms.
        if (seconds)
            m.time = milliseconds(std::llround(*seconds * 1000.0));
    } else if (key == QLatin1String("kodik_player_play")) {
        m.kind = Kind::play;
    } else if (key == QLatin1String("kodik_player_pause")) {
        m.kind = Kind::pause;
    } else if (key == QLatin1String("kodik_player_video_ended")) {
        m.kind = Kind::videoEnded;
    } else if (key == QLatin1String("kodik_player_video_started")) {
        m.kind = Kind::videoStarted;
    } else if (key == QLatin1String("player-rendered") || key == QLatin1String("video_started")) {
        m.kind = Kind::loaded;
    } else if (key == QLatin1String("playerLoading")) {
        m.kind = value.typeId() == QMetaType::Bool ? Kind::loading : Kind::rejected;
        // Filled in even for a rejected value, so `flag` means something only when the kind is
        // loading.
        m.flag = value.toBool();
    } else {
        m.kind = Kind::unknown;
    }
    return m;
}
