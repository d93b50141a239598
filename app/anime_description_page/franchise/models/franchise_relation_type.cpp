/*
 * Translates relation kinds between the enum, the numbers of the wire format and the texts used
 * for display and keys. The enum's order carries the numbering: index, wire id and the reverse
 * lookup all derive from it, so moving an enumerator changes how answers are read. Reading is
 * tolerant and falls back to the last kind.
 */
#include "anime_description_page/franchise/models/franchise_relation_type.h"

#include <cmath>
#include <optional>

namespace franchise_relation_type_detail {

// A number truncated towards zero; text parsed as a decimal integer; nothing otherwise.
std::optional<qint64> wireInt(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The bound stays below the qint64 limit of about 9.22e18, because casting a double
        // outside that range is undefined.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    if (value.isString()) {
        bool ok = false;
        // Spaces around the digits are accepted, while empty text, trailing letters or an overflow
        // leave ok false.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

} // namespace franchise_relation_type_detail

namespace FranchiseRelation {

int index(FranchiseRelationType type)
{
    return static_cast<int>(type);
}

int id(FranchiseRelationType type)
{
    return index(type) + 1;
}

QString label(FranchiseRelationType type)
{
    // The switch has no default, so compilers that check enum switches can point out a newly added
    // kind; the return after it also serves values outside the enum.
    switch (type) {
    case FranchiseRelationType::prequel:
        return QStringLiteral("Предыстория");
    case FranchiseRelationType::sequel:
        return QStringLiteral("Продолжение");
    case FranchiseRelationType::sameSetting:
        return QStringLiteral("Та же вселенная");
    case FranchiseRelationType::alternative:
        return QStringLiteral("Альтернативная история");
    case FranchiseRelationType::sideStory:
        return QStringLiteral("Побочная история");
    case FranchiseRelationType::fullStory:
        return QStringLiteral("Развёрнутая история");
    case FranchiseRelationType::summary:
        return QStringLiteral("Пересказ");
    case FranchiseRelationType::parentStory:
        return QStringLiteral("Изначальная история");
    case FranchiseRelationType::other:
        break;
    }
    return QStringLiteral("Прочее");
}

QString shownLabel(FranchiseRelationType type)
{
    return label(type).toLower();
}

// Kept apart from the labels, so rewording a label leaves keys built from these names unchanged.
QString name(FranchiseRelationType type)
{
    switch (type) {
    case FranchiseRelationType::prequel:
        return QStringLiteral("prequel");
    case FranchiseRelationType::sequel:
        return QStringLiteral("sequel");
    case FranchiseRelationType::sameSetting:
        return QStringLiteral("sameSetting");
    case FranchiseRelationType::alternative:
        return QStringLiteral("alternative");
    case FranchiseRelationType::sideStory:
        return QStringLiteral("sideStory");
    case FranchiseRelationType::fullStory:
        return QStringLiteral("fullStory");
    case FranchiseRelationType::summary:
        return QStringLiteral("summary");
    case FranchiseRelationType::parentStory:
        return QStringLiteral("parentStory");
    case FranchiseRelationType::other:
        break;
    }
    return QStringLiteral("other");
}

FranchiseRelationType fromId(const QJsonValue& value)
{
    const auto n = franchise_relation_type_detail::wireInt(value);
    if (n) {
        // Compares ids instead of casting the number, so 0, -1 or 10 never becomes an invalid enum
        // value. The number 2.9 truncates to 2 and gives sequel. A kind left out of kAll would
        // read as other.
        for (const FranchiseRelationType t : kAll) {
            if (id(t) == *n)
                return t;
        }
    }
    return FranchiseRelationType::other;
}

} // namespace FranchiseRelation
