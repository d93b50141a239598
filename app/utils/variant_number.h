#pragma once
// A number carried by a channel value: integers of every width and finite doubles give their
// value; anything else (text, null, NaN, infinities, maps) gives nothing.
#include <QMetaType>
#include <QVariant>
#include <cmath>
#include <optional>

inline std::optional<double> finiteNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d))
            return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}
