/*
 * Turns route names into a key and typed parameters, and reads those parameters back. split() does
 * the URL work for both parse() and pathSegments(), and keyOf() builds on the latter when only the
 * key is needed. parse() stores path values accepted by parseDecimal() as qint64 and the rest as
 * text, and intParameter() and textParameter() rely on that stored type.
 */
#include "navigation/route_name.h"

#include <QUrl>
#include <limits>

#include "utils/url_encoder.h"

namespace route_name_detail {

struct SplitName {
    bool valid = false;
    QStringList segments;
    QString encodedQuery;
    bool hasQuery = false;
};

SplitName split(const QString& name)
{
    SplitName out;
    const QUrl url(name, QUrl::StrictMode);
    if (!url.isValid())
        return out;
    out.valid = true;
    // Split the encoded path so that an encoded "/" inside a segment stays inside it.
    QString path = url.path(QUrl::FullyEncoded);
    if (path.startsWith(QLatin1Char('/')))
        path = path.mid(1);
    if (!path.isEmpty()) {
        // Decoding comes after splitting: "/a%2Fb/c" gives "a/b" and "c", not three segments.
        for (const QString& raw : path.split(QLatin1Char('/')))
            out.segments.append(QUrl::fromPercentEncoding(raw.toUtf8()));
    }
    out.hasQuery = url.hasQuery();
    out.encodedQuery = url.query(QUrl::FullyEncoded);
    return out;
}

} // namespace route_name_detail

namespace RouteName {

std::optional<qint64> parseDecimal(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    if (i >= text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum value fits too.
    constexpr qint64 minValue = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Tests for overflow before it can happen. At -922337203685477580 a further 8 gives
        // exactly the minimum and passes; for 9 the limit is -922337203685477579, so the text is
        // rejected.
        if (value < (minValue + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is
        // rejected here.
        if (value == minValue)
            return std::nullopt;
        value = -value;
    }
    return value;
}

QStringList pathSegments(const QString& name)
{
    return route_name_detail::split(name).segments;
}

ParsedRouteName parse(const std::optional<QString>& name)
{
    ParsedRouteName out;
    const QString text = name.value_or(QString());
    if (text == QLatin1String("/"))
        return out;
    const auto split = route_name_detail::split(text);
    if (!split.valid)
        return out;

    // Must precede the general case, which would read this path as key "/auth" with auth = "vk".
    // The match is exact: a trailing slash adds an empty fourth segment and makes the name Keyed.
    if (split.segments == QStringList{QStringLiteral("auth"), QStringLiteral("vk"), QStringLiteral("callback")}) {
        out.kind = ParsedRouteName::Kind::VkCallback;
        for (const auto& [k, v] : UrlEncoder::parseQuery(split.encodedQuery))
            out.parameters.insert(k, v);
        return out;
    }
    if (split.segments.isEmpty())
        return out;

    out.kind = ParsedRouteName::Kind::Keyed;
    out.key = QLatin1Char('/') + split.segments.first();
    // For "/anime/5114/comment" the loop stores anime = 5114 and stops at i = 2, as "comment" has
    // no value. A name repeated in the path keeps its last value.
    for (qsizetype i = 0; i + 1 < split.segments.size(); i += 2) {
        const QString& value = split.segments[i + 1];
        if (const auto number = parseDecimal(value))
            out.parameters.insert(split.segments[i], QVariant::fromValue<qint64>(*number));
        else
            out.parameters.insert(split.segments[i], value);
    }
    // Query parameters replace same-named path parameters; a repeated query key keeps its last value.
    for (const auto& [k, v] : UrlEncoder::parseQuery(split.encodedQuery))
        out.parameters.insert(k, v);
    return out;
}

QString keyOf(const std::optional<QString>& name)
{
    const QString text = name.value_or(QString());
    if (text == QLatin1String("/"))
        return text;
    // No special case for the callback path here: "/auth/vk/callback" gives "/auth", while parse()
    // leaves its key empty.
    const auto segments = pathSegments(text);
    if (segments.isEmpty())
        return QStringLiteral("/");
    return QLatin1Char('/') + segments.first();
}

std::optional<qint64> intParameter(const RouteParameters& parameters, const QString& name)
{
    const auto it = parameters.constFind(name);
    // Checks the stored type instead of converting, so reply from "?reply=91" is text and yields
    // none, and a missing number is not mistaken for 0.
    if (it == parameters.constEnd() || it->typeId() != QMetaType::LongLong)
        return std::nullopt;
    return it->toLongLong();
}

std::optional<QString> textParameter(const RouteParameters& parameters, const QString& name)
{
    const auto it = parameters.constFind(name);
    if (it == parameters.constEnd())
        return std::nullopt;
    // The original spelling of a path number is not kept: "/anime/007" comes back as "7".
    if (it->typeId() == QMetaType::LongLong)
        return QString::number(it->toLongLong());
    return it->toString();
}

} // namespace RouteName
