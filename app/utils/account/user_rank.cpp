/*
 * Reads, writes and compares one rank record. Colours are the involved part: they may arrive as
 * text or as a number, and both go through the same text parser to become a 32-bit ARGB value.
 * They are written back as a plain number, which that parser reads again. Missing or null colours
 * and owner are kept as empty, but a present one that cannot be read rejects the record.
 */
#include "utils/account/user_rank.h"

#include <QJsonValue>

#include "utils/json_read.h"

namespace user_rank_detail {

// Reads a colour's text form: every "#" becomes "0xff", then "0x…" is hexadecimal and anything
// else decimal (an optional sign first). The low 32 bits are the ARGB value.
std::optional<quint32> parseColorText(QString text)
{
    text = text.trimmed();
    // "#FF8800" becomes "0xffFF8800", an opaque colour. With eight digits, "#80FF8800" becomes
    // "0xff80FF8800", and the cut to 32 bits at the end drops the added ff, leaving 0x80FF8800
    // with its own alpha.
    text.replace(QLatin1Char('#'), QStringLiteral("0xff"));
    bool negative = false;
    QStringView digits(text);
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.front() == QLatin1Char('-');
        digits = digits.mid(1);
    }
    int base = 10;
    if (digits.startsWith(QLatin1String("0x")) || digits.startsWith(QLatin1String("0X"))) {
        base = 16;
        digits = digits.mid(2);
    }
    // Reached by an empty text, a lone sign or a bare "0x".
    if (digits.isEmpty())
        return std::nullopt;
    // Checked by hand because the number conversion alone is more lenient, for example about
    // surrounding blanks. The test against 127 is needed since isDigit also accepts the digits of
    // other scripts.
    for (const QChar c : digits) {
        const bool ok = base == 16 ? (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
                                   : c.isDigit();
        if (!ok || c.unicode() > 127)
            return std::nullopt;
    }
    bool ok = false;
    const quint64 magnitude = digits.toULongLong(&ok, base);
    // Fails when the number does not fit in 64 bits; anything between 32 and 64 bits is accepted
    // and cut below.
    if (!ok)
        return std::nullopt;
    // Unsigned subtraction wraps around, giving the two's complement form of a signed 32-bit
    // colour: -1 becomes 0xffffffff and -16777216 becomes 0xff000000, opaque black.
    const quint64 value = negative ? quint64(0) - magnitude : magnitude;
    return quint32(value & 0xffffffffu);
}

} // namespace user_rank_detail

std::optional<QColor> UserRank::parseColor(const QJsonValue& value)
{
    QString text;
    if (value.isString()) {
        text = value.toString();
    } else if (const auto i = Json::optInt(value)) {
        // Goes through decimal text so that numbers follow the same sign and 32-bit rules:
        // 4278190080 and -16777216 both give opaque black.
        text = QString::number(*i);
    } else {
        return std::nullopt;
    }
    const auto argb = user_rank_detail::parseColorText(text);
    if (!argb)
        return std::nullopt;
    // fromRgba keeps the alpha byte; the QColor constructor taking a QRgb would ignore it and make
    // the colour opaque.
    return QColor::fromRgba(*argb);
}

std::optional<UserRank> UserRank::fromJson(const QJsonObject& json)
{
    UserRank rank;
    const auto rankId = Json::optInt(json, u"rankId");
    const auto nameEng = Json::optString(json, u"nameEng");
    const auto nameRus = Json::optString(json, u"nameRus");
    const auto requiredMMR = Json::optInt(json, u"requiredMMR");
    const auto commentLength = Json::optInt(json, u"commentLength");
    if (!rankId || !nameEng || !nameRus || !requiredMMR || !commentLength)
        return std::nullopt;
    rank.rankId = *rankId;
    rank.nameEng = *nameEng;
    rank.nameRus = *nameRus;
    rank.requiredMMR = *requiredMMR;
    rank.commentLength = *commentLength;

    // Pairs each key with the member it fills, so both colours follow the same rules.
    for (const auto& [key, target] : {std::pair{u"firstColor", &rank.firstColor},
                                      std::pair{u"secondColor", &rank.secondColor}}) {
        const QJsonValue v = json.value(QStringView(key));
        if (v.isUndefined() || v.isNull())
            continue;
        const auto color = parseColor(v);
        if (!color)
            return std::nullopt;
        *target = *color;
    }

    const QJsonValue owner = json.value(u"userId");
    if (!owner.isUndefined() && !owner.isNull()) {
        const auto id = Json::optInt(owner);
        if (!id)
            return std::nullopt;
        rank.userId = *id;
    }
    return rank;
}

namespace user_rank_detail {
QJsonValue colorValue(const std::optional<QColor>& color)
{
    if (!color)
        return QJsonValue::Null;
    // Widened to 64 bits because an opaque colour exceeds the range of a signed 32-bit int: white
    // is written as 4294967295, not as -1.
    return QJsonValue(qint64(color->rgba()));
}
} // namespace user_rank_detail

QJsonObject UserRank::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("rankId"), rankId);
    o.insert(QStringLiteral("nameEng"), nameEng);
    o.insert(QStringLiteral("nameRus"), nameRus);
    o.insert(QStringLiteral("requiredMMR"), requiredMMR);
    o.insert(QStringLiteral("firstColor"), user_rank_detail::colorValue(firstColor));
    o.insert(QStringLiteral("secondColor"), user_rank_detail::colorValue(secondColor));
    o.insert(QStringLiteral("commentLength"), commentLength);
    o.insert(QStringLiteral("userId"), userId ? QJsonValue(*userId) : QJsonValue(QJsonValue::Null));
    return o;
}

QByteArray UserRank::toJsonText() const
{
    // The order of these calls is the order of keys in the text. A field added here belongs in
    // toJson and fromJson as well.
    OrderedJsonWriter w;
    w.add(QStringLiteral("rankId"), rankId)
        .add(QStringLiteral("nameEng"), nameEng)
        .add(QStringLiteral("nameRus"), nameRus)
        .add(QStringLiteral("requiredMMR"), requiredMMR)
        .add(QStringLiteral("firstColor"), user_rank_detail::colorValue(firstColor))
        .add(QStringLiteral("secondColor"), user_rank_detail::colorValue(secondColor))
        .add(QStringLiteral("commentLength"), commentLength)
        .add(QStringLiteral("userId"), userId ? QJsonValue(*userId) : QJsonValue(QJsonValue::Null));
    return w.toJson();
}

bool UserRank::operator==(const UserRank& other) const
{
    // Compares the 8-bit ARGB values, the same ones that are written to JSON, so a colour still
    // equals itself after a round trip. QColor's own comparison also looks at the colour model and
    // the finer 16-bit channels.
    const auto sameColor = [](const std::optional<QColor>& a, const std::optional<QColor>& b) {
        if (a.has_value() != b.has_value())
            return false;
        // Both are empty or both are set at this point, so testing `a` alone is enough before
        // reading `b`.
        return !a || a->rgba() == b->rgba();
    };
    return rankId == other.rankId && nameEng == other.nameEng && nameRus == other.nameRus
        && requiredMMR == other.requiredMMR && sameColor(firstColor, other.firstColor)
        && sameColor(secondColor, other.secondColor) && commentLength == other.commentLength
        && userId == other.userId;
}
