#pragma once
// Conversions between channel values and QVariant.
//
// To QVariant: null -> invalid QVariant; bool; int32 -> int; int64 -> qlonglong; double; string ->
// QString; uint8 list -> QByteArray; int32 / int64 / float64 lists and lists -> QVariantList;
// maps -> QVariantMap (string keys as they are, other keys by their text form).
// From QVariant: invalid or null -> null; bool; every integer type -> int32 when the value fits,
// else int64 (unsigned values above the int64 range are not representable and become null);
// float and double -> double; QString, QByteArray (as uint8 list), QStringList and QVariantList
// -> list; QVariantMap and QVariantHash -> map with string keys; any other type -> its string
// form when Qt can convert it, else null.
#include <QVariant>

#include "embedder/encodable_value.h"

namespace embedder {

QVariant toQVariant(const EncodableValue& value);
EncodableValue fromQVariant(const QVariant& value);

} // namespace embedder
